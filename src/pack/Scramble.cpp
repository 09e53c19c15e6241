#include "pack/Scramble.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The scrambled region: an odd last byte never takes part, nor does a
// remainder shorter than a quarter block; a longer remainder (less an odd
// byte) is a short last block.
uint32_t regionLength(uint32_t length, uint32_t blockSize) {
    uint32_t r = length % blockSize;
    uint32_t x = r < blockSize / 4 ? r : 0;
    uint32_t cut = (length % 2) + x;
    return length > cut ? length - cut : 0;
}

// Within a block of n bytes, stored byte t holds the plain byte at
// n - 1 - 2t for the first ceil(n/2) bytes (last, third-last, ...) and then
// n - 2 - 2(t - ceil(n/2)) (second-last, fourth-last, ...).
template <bool kScramble>
uint8_t* run(uint8_t start, uint8_t* buf, uint32_t length, uint8_t step, int32_t blockSize, int32_t limit) {
    if (!buf || blockSize <= 0) return buf;
    const uint32_t bs = static_cast<uint32_t>(blockSize);
    const uint32_t region = regionLength(length, bs);
    if (region == 0 || limit <= 0) return buf;
    const uint32_t lim = static_cast<uint32_t>(limit);

    // Blocks never overlap, so a copy of one block at a time covers every
    // byte a block rewrites, also a block that reaches past the limit.
    auto* tmp = static_cast<uint8_t*>(std::malloc(std::min(bs, region)));
    if (!tmp) return buf;

    uint8_t key = start;
    for (uint32_t off = 0; off < region && off < lim; off += bs) {
        const uint32_t n = std::min(bs, region - off);
        uint8_t* block = buf + off;
        std::memcpy(tmp, block, n);
        const uint32_t half = (n + 1) / 2;
        uint32_t t = 0;
        for (; t < half; ++t, key = static_cast<uint8_t>(key + step)) {
            const uint32_t pos = n - 1 - 2 * t;
            if (kScramble) block[t] = tmp[pos] ^ key;
            else block[pos] = tmp[t] ^ key;
        }
        for (; t < n; ++t, key = static_cast<uint8_t>(key + step)) {
            const uint32_t pos = n - 2 - 2 * (t - half);
            if (kScramble) block[t] = tmp[pos] ^ key;
            else block[pos] = tmp[t] ^ key;
        }
        if (off > UINT32_MAX - bs) break;  // the next block would start past 4 GiB
    }
    std::free(tmp);
    return buf;
}

}  // namespace

uint8_t* scrambleData(uint8_t start, uint8_t* buf, uint32_t length, uint8_t step, int32_t blockSize,
                      int32_t limit) {
    return run<true>(start, buf, length, step, blockSize, limit);
}

uint8_t* unscrambleData(uint8_t start, uint8_t* buf, uint32_t length, uint8_t step, int32_t blockSize,
                        int32_t limit) {
    return run<false>(start, buf, length, step, blockSize, limit);
}
