#include "script/sptresource.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "script/sptformat.hpp"

namespace {

// Byte-wise comparison as unsigned bytes (strcmp compares that way).
bool nameLess(const SptSubEntryInf& e, const char* name) {
    return std::strcmp(e.name, name) < 0;
}

}  // namespace

SptResourceInf::~SptResourceInf() {
    delete[] m_subTable;
}

int SptResourceInf::addScript(const void* imageIn, uint32_t size) {
    const uint8_t* image = static_cast<const uint8_t*>(imageIn);
    if (m_fileCount >= MAX_FILES || image == nullptr || size < scpt::kHeaderSize) return -1;
    if (std::memcmp(image + scpt::kOffMagic, scpt::kMagic, 4) != 0) return -1;
    if (scpt::get16(image + scpt::kOffVersion) != scpt::kVersion) return -1;

    // Everything the table will point at must lie inside the image: the
    // offsets, every name with its terminating zero, every sub header.
    const uint32_t includeSize = scpt::get16(image + scpt::kOffIncludeSize);
    const uint32_t count = scpt::get16(image + scpt::kOffSubCount);
    const uint64_t offsetsAt = scpt::kHeaderSize + uint64_t{includeSize};
    const uint64_t namesAt = offsetsAt + uint64_t{count} * scpt::kSubOffsetSize;
    if (namesAt > size) return -1;

    SptSubEntryInf* table = new (std::nothrow) SptSubEntryInf[m_subCount + count];
    if (table == nullptr) return -1;
    std::copy(m_subTable, m_subTable + m_subCount, table);

    const int file = m_fileCount;
    uint64_t nameAt = namesAt;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t offset = scpt::get32(image + offsetsAt + uint64_t{j} * scpt::kSubOffsetSize);
        const void* end = nameAt < size ? std::memchr(image + nameAt, 0, size - nameAt) : nullptr;
        if (end == nullptr || uint64_t{offset} + scpt::kSubHeaderSize > size) {
            delete[] table;
            return -1;
        }
        const char* name = reinterpret_cast<const char*>(image + nameAt);
        table[m_subCount + j] = {name, image + offset, file, offset};
        nameAt = static_cast<const uint8_t*>(end) - image + 1;
    }

    if (m_subCount == 0) {
        // The first file's names are stored sorted; sorting them again costs
        // nothing for a valid file and keeps lookups sound for one that is not.
        std::stable_sort(table, table + count, [](const SptSubEntryInf& a, const SptSubEntryInf& b) {
            return std::strcmp(a.name, b.name) < 0;
        });
    } else {
        // Each new name goes in front of the first entry that is not smaller
        // (an equal name therefore lands before the existing one).
        for (uint32_t j = 0; j < count; ++j) {
            const SptSubEntryInf entry = table[m_subCount + j];
            SptSubEntryInf* end = table + m_subCount + j;
            SptSubEntryInf* at = std::lower_bound(table, end, entry.name, nameLess);
            std::move_backward(at, end, end + 1);
            *at = entry;
        }
    }

    delete[] m_subTable;
    m_subTable = table;
    m_subCount += static_cast<int32_t>(count);
    m_images[file] = image;
    m_imageSizes[file] = size;
    ++m_fileCount;
    if (includeSize != 0) parseIncludes(image + scpt::kHeaderSize, includeSize);
    return file;
}

int SptResourceInf::parseIncludes(const uint8_t*, uint32_t) {
    return 0;
}

const SptSubEntryInf* SptResourceInf::findSubEntry(const char* name) const {
    if (name == nullptr) return nullptr;
    int32_t low = 0;
    int32_t high = m_subCount - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const int c = std::strcmp(name, m_subTable[middle].name);
        if (c == 0) return &m_subTable[middle];
        if (c < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

const uint8_t* SptResourceInf::findSub(const char* name) const {
    const SptSubEntryInf* e = findSubEntry(name);
    return e != nullptr ? e->address + scpt::kSubHeaderSize : nullptr;
}

const SptSubEntryInf* SptResourceInf::subEntry(int i) const {
    return i >= 0 && i < m_subCount ? &m_subTable[i] : nullptr;
}

const uint8_t* SptResourceInf::image(int i) const {
    return i >= 0 && i < m_fileCount ? m_images[i] : nullptr;
}

uint32_t SptResourceInf::imageSize(int i) const {
    return i >= 0 && i < m_fileCount ? m_imageSizes[i] : 0;
}
