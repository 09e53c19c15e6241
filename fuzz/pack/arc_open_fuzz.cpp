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
#include "pack/ResFile.hpp"
#include "pack/_ArcMngr.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    std::vector<uint8_t> file;
    if (data[0] % 2 == 0) {
        file.assign(data + 1, data + size);
    } else {
        if (size < 5) return 0;
        const uint32_t count = uint32_t(data[1]) << 8 | data[2];
        size_t dirLength = size_t(data[3]) << 8 | data[4];
        if (dirLength > size - 5) dirLength = size - 5;
        std::vector<uint8_t> dir(data + 5, data + 5 + dirLength);
        std::vector<uint8_t> body(data + 5 + dirLength, data + size);
        file = arcwrite::assemble(body, dir, count);
    }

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
