// The scramble pair round trip with fuzzed parameters: bytes 0-5 give the
// start key, the step, the block size and the limit; the rest is the buffer.
// Scrambling then unscrambling, and the reverse, give the buffer back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pack/Scramble.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > (1u << 20)) return 0;
    const uint8_t start = data[0], step = data[1];
    // Block sizes up to 4096 (0 included, which must leave the buffer alone),
    // limits of either sign.
    const int32_t block = (int32_t(data[2]) << 8 | data[3]) % 4097;
    const int32_t limit = static_cast<int16_t>(uint16_t(data[4]) << 8 | data[5]);
    const uint32_t n = static_cast<uint32_t>(size - 6);
    auto* buf = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(buf, data + 6, n);

    scrambleData(start, buf, n, step, block, limit);
    unscrambleData(start, buf, n, step, block, limit);
    if (n && std::memcmp(buf, data + 6, n) != 0) std::abort();
    unscrambleData(start, buf, n, step, block, limit);
    scrambleData(start, buf, n, step, block, limit);
    if (n && std::memcmp(buf, data + 6, n) != 0) std::abort();
    std::free(buf);
    return 0;
}
