#include "pack/_ArcMngr.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pack/File.hpp"
#include "pack/LzssUtil.hpp"
#include "pack/PackTrace.hpp"
#include "pack/ResFile.hpp"
#include "pack/Scramble.hpp"
#include "pack/ScrambleParam.hpp"

ArcMngr g_arcFile;

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kRecordTail = 12;  // offset, unpacked size, reserved

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int lowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// strcmp without regard to ASCII case.
int compareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = lowerAscii(static_cast<unsigned char>(*a));
        const int cb = lowerAscii(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// The most bytes an LZSS stream of n bytes can give: at best every 18 bits
// (one match) yield 18 bytes. A size above it cannot be genuine, and
// checking it first keeps damaged sizes from asking for huge blocks.
uint64_t maxUnpacked(uint64_t packed) { return packed * 8 + 18; }

bool readExactly(Vrel::IFile* file, void* buf, uint32_t n) { return n == 0 || file->read(buf, n) == n; }

}  // namespace

bool ArcMngr::open(const char* fileName) {
    close();
    if (!fileName) return false;
    auto* file = new (std::nothrow) Vrel::File();
    if (!file) return false;
    if (!file->open(fileName, "rb") || !readDirectory(file, fileName)) {
        Vrel::packTrace("info : %s error\r\n", fileName);
        delete file;
        return false;
    }
    Vrel::packTrace("info : %s open arcfile\r\n", fileName);
    return true;
}

bool ArcMngr::openResource(const char* resName) {
    close();
    if (!resName) return false;
    auto* file = new (std::nothrow) Vrel::ResFile();
    if (!file) return false;
    if (!file->open(resName, "rb") || !readDirectory(file, resName)) {
        Vrel::packTrace("info : %s error\r\n", resName);
        delete file;
        return false;
    }
    Vrel::packTrace("info : %s open arcfile\r\n", resName);
    return true;
}

void ArcMngr::freeDirectory() {
    if (m_entries) {
        for (int i = 0; i < m_count; ++i) std::free(m_entries[i].m_name);
    }
    std::free(m_entries);
    std::free(m_index);
    std::free(m_fileName);
    m_entries = nullptr;
    m_index = nullptr;
    m_fileName = nullptr;
    m_count = 0;
}

void ArcMngr::close() {
    if (!m_file && !m_entries) return;
    Vrel::packTrace("info : %s close arcfile\r\n", m_fileName ? m_fileName : "");
    freeDirectory();
    delete m_file;
    m_file = nullptr;
}

// Reads and checks the directory. The directory is outside input: every
// count, name and offset is checked against what the file really holds before
// it is used. On success the archive owns file; on failure nothing is kept.
bool ArcMngr::readDirectory(Vrel::IFile* file, const char* name) {
    const int64_t fileSize = file->getSize();
    if (fileSize < kHeaderSize || fileSize > UINT32_MAX) return false;

    uint8_t header[kHeaderSize];
    if (!file->seek(0, 0) || !readExactly(file, header, kHeaderSize)) return false;
    unscrambleData(ARC_HEADER_PARAM, header, kHeaderSize);
    if (std::memcmp(header, "QVA1", 4) != 0) return false;
    const uint32_t unpacked = readLe32(header + 4) - ARC_ADDEND_UNPACKED;
    const uint32_t packed = readLe32(header + 8) - ARC_ADDEND_PACKED;
    const uint32_t count = readLe32(header + 12) - ARC_ADDEND_COUNT;

    // The directory lies between the header and the end of the file, and
    // every record takes at least 16 bytes (a name field of 4, then 12).
    if (packed > fileSize - kHeaderSize) return false;
    if (unpacked > maxUnpacked(packed)) return false;
    if (count > unpacked / (4 + kRecordTail) || count > INT32_MAX - 1) return false;
    const uint32_t dirStart = static_cast<uint32_t>(fileSize - packed);

    auto* stream = static_cast<uint8_t*>(std::malloc(packed ? packed : 1));
    if (!stream) return false;
    if (!file->seek(dirStart, 0) || !readExactly(file, stream, packed)) {
        std::free(stream);
        return false;
    }
    unscrambleData(ARC_DIR_PARAM.m_start, stream, packed, ARC_DIR_PARAM.m_step, ARC_DIR_PARAM.m_blockSize,
                   static_cast<int32_t>(std::min<uint32_t>(packed, INT32_MAX)));
    uint32_t produced = 0;
    uint8_t* dir = lzssDecompress(stream, packed, unpacked, nullptr, &produced);
    std::free(stream);
    if (!dir) return false;
    if (produced != unpacked) {
        std::free(dir);
        return false;
    }

    auto* entries = static_cast<ARCFILE_INFO*>(std::calloc(size_t(count) + 1, sizeof(ARCFILE_INFO)));
    auto* index = static_cast<uint32_t*>(std::malloc((size_t(count) + 1) * sizeof(uint32_t)));
    bool ok = entries && index;
    uint32_t pos = 0;
    uint32_t prevOffset = kHeaderSize;
    uint32_t made = 0;
    for (; ok && made < count; ++made) {
        // The name must end inside the directory, and its padded field and
        // the 12 bytes after it must fit as well.
        const auto* nul = static_cast<const uint8_t*>(std::memchr(dir + pos, 0, unpacked - pos));
        if (!nul) {
            ok = false;
            break;
        }
        const uint32_t nameLength = static_cast<uint32_t>(nul - (dir + pos));
        const uint64_t field = (uint64_t(nameLength) + 4) & ~uint64_t(3);
        if (pos + field + kRecordTail > unpacked) {
            ok = false;
            break;
        }
        ARCFILE_INFO& e = entries[made];
        const uint8_t* tail = dir + pos + field;
        e.m_offset = readLe32(tail);
        e.m_size = readLe32(tail + 4);
        e.m_reserved = readLe32(tail + 8);
        // Offsets run upwards from the end of the header to the directory.
        if (e.m_offset < prevOffset || e.m_offset > dirStart) {
            ok = false;
            break;
        }
        prevOffset = e.m_offset;
        e.m_name = static_cast<char*>(std::malloc(nameLength + 1));
        if (!e.m_name) {
            ok = false;
            break;
        }
        std::memcpy(e.m_name, dir + pos, nameLength + 1);
        pos += static_cast<uint32_t>(field) + kRecordTail;
    }
    std::free(dir);

    char* nameCopy = ok ? strdup(name) : nullptr;
    if (!ok || !nameCopy) {
        if (entries) {
            for (uint32_t i = 0; i < made; ++i) std::free(entries[i].m_name);
        }
        std::free(entries);
        std::free(index);
        return false;
    }
    entries[count] = ARCFILE_INFO{nullptr, dirStart, 0, 0};

    for (uint32_t i = 0; i < count; ++i) index[i] = i;
    std::sort(index, index + count, [entries](uint32_t a, uint32_t b) {
        const int c = compareNoCase(entries[a].m_name, entries[b].m_name);
        return c != 0 ? c < 0 : a < b;
    });

    m_entries = entries;
    m_index = index;
    m_count = static_cast<int>(count);
    m_fileName = nameCopy;
    m_file = file;
    return true;
}

const ARCFILE_INFO* ArcMngr::findEntry(const char* name) const {
    if (!m_entries || !name) return nullptr;
    const uint32_t* begin = m_index;
    const uint32_t* end = m_index + m_count;
    const uint32_t* it = std::lower_bound(begin, end, name, [this](uint32_t i, const char* key) {
        return compareNoCase(m_entries[i].m_name, key) < 0;
    });
    if (it == end || compareNoCase(m_entries[*it].m_name, name) != 0) return nullptr;
    return &m_entries[*it];
}

uint32_t ArcMngr::getEntrySize(const char* name) const {
    const ARCFILE_INFO* e = findEntry(name);
    return e ? e->m_size : 0;
}

uint8_t* ArcMngr::readEntry(const char* name, uint8_t* out) {
    const ARCFILE_INFO* e = m_file ? findEntry(name) : nullptr;
    if (!e) {
        Vrel::packTrace("info : %s not found\r\n", name ? name : "");
        Vrel::packTrace("info : %s error\r\n", name ? name : "");
        return nullptr;
    }
    return readEntry(e, out);
}

uint8_t* ArcMngr::readEntry(const ARCFILE_INFO* entry, uint8_t* out) {
    if (!m_file || !entry || entry < m_entries || entry >= m_entries + m_count) return nullptr;
    const uint32_t stored = storedSize(entry);
    const uint32_t size = entry->m_size;
    const bool packedEntry = stored != size;
    if (packedEntry && size > maxUnpacked(stored)) {
        Vrel::packTrace("info : %s error\r\n", entry->m_name);
        return nullptr;
    }

    // An entry stored as it is goes straight into the caller's block.
    uint8_t* raw = !packedEntry && out ? out : static_cast<uint8_t*>(std::malloc(stored ? stored : 1));
    if (!raw) return nullptr;
    auto dropRaw = [&] {
        if (raw != out) std::free(raw);
    };
    if (!m_file->seek(entry->m_offset, 0) || !readExactly(m_file, raw, stored)) {
        Vrel::packTrace("info : %s error\r\n", entry->m_name);
        dropRaw();
        return nullptr;
    }
    unscrambleData(arcEntryParam(entry->m_name), raw, stored);
    if (!packedEntry) return raw;

    uint32_t produced = 0;
    uint8_t* result = lzssDecompress(raw, stored, size, out, &produced);
    dropRaw();
    if (result && produced != size) {
        // A stream that ends early is damage, not a short entry.
        if (result != out) std::free(result);
        result = nullptr;
    }
    if (!result) Vrel::packTrace("info : %s error\r\n", entry->m_name);
    return result;
}
