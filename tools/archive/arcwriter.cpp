/*
 * Lays an archive out in memory, then hands it to the file writer in one piece. build takes each
 * entry through the name and size checks, storeEntry and appendDirRecord, growing a body and a
 * directory side by side, and assemble joins the 16-byte header, the body and the packed
 * directory. Offsets count from the start of the file, so the body must follow the header
 * directly.
 */
#include "archive/arcwriter.hpp"

#include <cstdlib>
#include <cstring>

#include "pack/LzssUtil.hpp"
#include "pack/Scramble.hpp"
#include "pack/ScrambleParam.hpp"
#include "output/tooloutput.hpp"

namespace arcwrite {

namespace {

void putLe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The LZSS stream of data; empty when packing failed.
std::vector<uint8_t> pack(const std::vector<uint8_t>& data) {
    uint32_t length = 0;
    uint8_t* packed = lzssCompress(data.data(), static_cast<uint32_t>(data.size()), &length);
    if (!packed) return {};
    std::vector<uint8_t> out(packed, packed + length);
    std::free(packed);
    return out;
}

void fail(std::string* error, const std::string& why) {
    if (error) *error = why;
}

}  // namespace

bool isValidName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length keeps the NUL in the set. A name with a NUL inside would be cut short by
    // c_str() in storeEntry and by the terminator of its directory record.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::vector<uint8_t> storeEntry(const std::string& name, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> stored = pack(data);
    // Stored as it is exactly when packing would not make it smaller, so a
    // packed entry's two sizes always differ.
    if (stored.empty() || stored.size() >= data.size()) stored = data;
    scrambleData(arcEntryParam(name.c_str()), stored.data(), static_cast<uint32_t>(stored.size()));
    return stored;
}

void appendDirRecord(std::vector<uint8_t>& dir, const std::string& name, uint32_t offset, uint32_t size) {
    // Rounding size + 4 down to a multiple of 4 leaves room for one to four zeros, so a NUL always
    // follows the name: 9 characters take 12 bytes, 4 take 8.
    const size_t field = (name.size() + 4) & ~size_t(3);
    dir.insert(dir.end(), name.begin(), name.end());
    dir.resize(dir.size() + (field - name.size()), 0);
    putLe32(dir, offset);
    putLe32(dir, size);
    putLe32(dir, 0);
}

std::vector<uint8_t> assemble(const std::vector<uint8_t>& body, const std::vector<uint8_t>& dir, uint32_t count) {
    std::vector<uint8_t> packedDir = pack(dir);
    const uint32_t packed = static_cast<uint32_t>(packedDir.size());
    // The reader unscrambles the directory with its packed size as the limit.
    scrambleData(ARC_DIR_PARAM.m_start, packedDir.data(), packed, ARC_DIR_PARAM.m_step, ARC_DIR_PARAM.m_blockSize,
                 static_cast<int32_t>(packed));

    std::vector<uint8_t> header{'Q', 'V', 'A', '1'};
    putLe32(header, static_cast<uint32_t>(dir.size()) + ARC_ADDEND_UNPACKED);
    putLe32(header, packed + ARC_ADDEND_PACKED);
    putLe32(header, count + ARC_ADDEND_COUNT);
    scrambleData(ARC_HEADER_PARAM, header.data(), static_cast<uint32_t>(header.size()));

    // The header has no word for the directory's offset. It can be found only by counting its
    // packed size back from the end of the file, so nothing may follow it.
    std::vector<uint8_t> out;
    out.reserve(header.size() + body.size() + packedDir.size());
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), packedDir.begin(), packedDir.end());
    return out;
}

bool build(const std::vector<Entry>& entries, std::vector<uint8_t>& out, std::string* error) {
    std::vector<uint8_t> body, dir;
    for (const Entry& e : entries) {
        if (!isValidName(e.name)) {
            fail(error, "not a base name: \"" + e.name + "\"");
            return false;
        }
        if (e.data.size() > UINT32_MAX / 2) {
            fail(error, e.name + ": too large");
            return false;
        }
        // Entries lie back to back and their records hold no stored size, which follows only from
        // where the next entry or the directory begins. Stored sizes of 10 and 5 give the offsets
        // 16 and 26.
        const uint64_t offset = 16 + uint64_t(body.size());
        std::vector<uint8_t> stored = storeEntry(e.name, e.data);
        if (offset + stored.size() > UINT32_MAX) {
            fail(error, "the archive would pass 4 GiB");
            return false;
        }
        appendDirRecord(dir, e.name, static_cast<uint32_t>(offset), static_cast<uint32_t>(e.data.size()));
        body.insert(body.end(), stored.begin(), stored.end());
    }
    out = assemble(body, dir, static_cast<uint32_t>(entries.size()));
    // The check in the loop covers the header and the body; the packed directory comes on top of
    // them.
    if (out.size() > UINT32_MAX) {
        fail(error, "the archive would pass 4 GiB");
        return false;
    }
    return true;
}

int writeArchive(const std::string& path, const std::vector<Entry>& entries, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!build(entries, bytes, error)) return -1;
    std::string why;
    if (toolout::writeFile(path, bytes, &why) != 0) {
        fail(error, why);
        return -1;
    }
    return 0;
}

std::vector<uint8_t> archiveFromFuzzInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return {};
    if (data[0] % 2 == 0) return std::vector<uint8_t>(data + 1, data + size);
    if (size < 5) return {};
    const uint32_t count = uint32_t(data[1]) << 8 | data[2];
    size_t dirLength = size_t(data[3]) << 8 | data[4];
    // A length beyond the input is cut to what is left: 01 00 02 00 09 and three more bytes give a
    // count of 2, a directory of 3 bytes and an empty body.
    if (dirLength > size - 5) dirLength = size - 5;
    std::vector<uint8_t> dir(data + 5, data + 5 + dirLength);
    std::vector<uint8_t> body(data + 5 + dirLength, data + size);
    return assemble(body, dir, count);
}

}  // namespace arcwrite
