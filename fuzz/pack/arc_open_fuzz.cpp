// ArcMngr::open over a fuzzed archive, then every entry read, into a new
// block and into an exactly sized block of the caller's.
//
// Byte 0 chooses how the rest is taken. Even: the rest is the archive file as
// it is. Odd: bytes 1-2 are the record count, bytes 3-4 the length L of a
// plain directory that follows, and the bytes after it the entries' stored
// bytes; the archive is assembled from them with the real header, packing and
// scrambling, so the fuzzer reaches the directory checks without having to
// invert the scrambling.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/arcwriter.hpp"
#include "fuzz_seeds.hpp"
#include "pack/ResFile.hpp"
#include "pack/_ArcMngr.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file = arcwrite::archiveFromFuzzInput(data, size);

    const Vrel::ResourceInf table[] = {{"ARC", file.data(), static_cast<uint32_t>(file.size())}};
    Vrel::setResourceTable(table, 1);
    ArcMngr arc;
    if (arc.openResource("ARC")) {
        for (int i = 0; i < arc.m_count; ++i) {
            const ARCFILE_INFO* e = &arc.m_entries[i];
            std::free(arc.readEntry(e, nullptr));
            if (e->m_size <= (1u << 22)) {
                auto* out = static_cast<uint8_t*>(std::malloc(e->m_size ? e->m_size : 1));
                arc.readEntry(e, out);
                std::free(out);
            }
            if (arc.findEntry(e->m_name) == nullptr) std::abort();  // every name is found
        }
        arc.close();
    }
    Vrel::setResourceTable(nullptr, 0);
    return 0;
}

// A packed archive of our writer as it is (mode 0), and the same entries
// as a plain directory and stored bytes for the writer to assemble (mode 1).
std::vector<FuzzSeed> fuzzSeeds() {
    const std::vector<arcwrite::Entry> entries = {
        {"front.anm", std::vector<uint8_t>(700, 0x41)},
        {"e01.msg", {'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o'}},
        {"empty.txt", {}},
    };
    std::vector<uint8_t> archive;
    arcwrite::build(entries, archive);
    std::vector<uint8_t> body, dir;
    for (const arcwrite::Entry& e : entries) {
        const std::vector<uint8_t> stored = arcwrite::storeEntry(e.name, e.data);
        arcwrite::appendDirRecord(dir, e.name, 16 + static_cast<uint32_t>(body.size()), static_cast<uint32_t>(e.data.size()));
        body.insert(body.end(), stored.begin(), stored.end());
    }
    std::vector<uint8_t> parts = {0, static_cast<uint8_t>(entries.size()), static_cast<uint8_t>(dir.size() >> 8),
                                  static_cast<uint8_t>(dir.size())};
    parts.insert(parts.end(), dir.begin(), dir.end());
    parts.insert(parts.end(), body.begin(), body.end());
    return {fuzzSeed("archive.dat", 0, archive), fuzzSeed("parts.bin", 1, parts)};
}
