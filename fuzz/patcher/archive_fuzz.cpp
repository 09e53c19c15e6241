// The installer's archive reader over a fuzzed archive: every entry is read,
// then copied raw and through entry streams into a new archive, which the
// game's reader must read back with the same bytes.
//
// Byte 0 chooses how the rest is taken. Even: the rest is the archive file as
// it is. Odd: bytes 1-2 are the record count, bytes 3-4 the length L of a
// plain directory that follows, and the bytes after it the entries' stored
// bytes; the archive is assembled with the real header, packing and
// scrambling, so the fuzzer reaches the directory checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/arcwriter.hpp"
#include "archive_seeds.hpp"
#include "datarchive.hpp"
#include "pack/ResFile.hpp"
#include "pack/_ArcMngr.hpp"
#include "stream.hpp"

namespace {

std::vector<uint8_t> readAll(StreamInf* s) {
    std::vector<uint8_t> out;
    uint8_t chunk[4096];
    for (size_t n; (n = streamRead(chunk, 1, sizeof chunk, s)) > 0;) out.insert(out.end(), chunk, chunk + n);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file = arcwrite::archiveFromFuzzInput(data, size);
    if (file.empty()) return 0;  // an empty stream is a new archive, not a read

    StreamInf* in = memStreamOpen(file.data(), file.size(), MEMSTREAM_READ);
    ArchiveInf* src = in ? datOpen(in, 1) : nullptr;
    if (!src) {
        streamClose(in);
        return 0;
    }
    StreamInf* out = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    ArchiveInf* dst = datOpen(out, 1);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> copied;
    int index = 0;
    while (const char* name = archiveNextName(src)) {
        StreamInf* e = archiveOpenEntry(src, name, ARCENTRY_READ);
        if (!e) continue;
        std::vector<uint8_t> bytes = readAll(e);
        streamClose(e);
        // Every other entry goes through a new entry stream (packed anew),
        // the rest as stored bytes.
        const bool packAnew = index++ % 2 == 0;
        const std::string copyName = std::string(name) + (packAnew ? "~" : "");
        const int r = packAnew
                          ? [&] {
                                StreamInf* w = archiveOpenEntry(dst, copyName.c_str(), 0x16);
                                if (!w) return -1;
                                if (!bytes.empty()) streamWrite(bytes.data(), 1, bytes.size(), w);
                                return streamClose(w);
                            }()
                          : archiveCopyEntry(src, dst, name, copyName.c_str());
        if (r == 0) copied.push_back({copyName, bytes});
    }
    archiveClose(src);
    streamClose(in);
    if (archiveClose(dst) != 0) std::abort();

    size_t outSize = 0;
    const uint8_t* image = memStreamBuffer(out, &outSize);
    const Vrel::ResourceInf table[] = {{"OUT", image, static_cast<uint32_t>(outSize)}};
    Vrel::setResourceTable(table, 1);
    ArcMngr arc;
    if (!arc.openResource("OUT") || arc.m_count != static_cast<int>(copied.size())) std::abort();
    for (int i = 0; i < arc.m_count; ++i) {
        const ARCFILE_INFO* e = &arc.m_entries[i];
        if (copied[i].first != e->m_name || copied[i].second.size() != e->m_size) std::abort();
        uint8_t* bytes = arc.readEntry(e, nullptr);
        if (!bytes || (e->m_size && std::memcmp(bytes, copied[i].second.data(), e->m_size) != 0)) std::abort();
        std::free(bytes);
    }
    arc.close();
    Vrel::setResourceTable(nullptr, 0);
    streamClose(out);
    return 0;
}

std::vector<FuzzSeed> fuzzSeeds() { return archiveSeeds(); }
