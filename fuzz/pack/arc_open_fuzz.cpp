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
#include "archive_seeds.hpp"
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

std::vector<FuzzSeed> fuzzSeeds() { return archiveSeeds(); }
