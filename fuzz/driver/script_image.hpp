#pragma once
// How the script fuzz targets (the interpreter's and the enemy manager's)
// make a script image of an input. Byte 0 chooses: the rest as it is (the
// resource's own checks), the rest under a valid header forced onto it, or
// a well-formed file of three subs that the target builds around the rest
// (so that its instructions, reshaped, are reached often).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "script/sptformat.hpp"

namespace fuzzscript {

constexpr const char* kSubNames[] = {"a", "b", "main"};  // stored sorted

// `structured(rest, restSize)` makes the well-formed file of mode 2. The
// input has at least its mode byte.
template <typename Structured>
std::vector<uint8_t> scriptImage(const uint8_t* data, size_t size, Structured structured) {
    std::vector<uint8_t> img;
    switch (data[0] % 3) {
    case 0:
        img.assign(data + 1, data + size);
        break;
    case 1:
        img.assign(data + 1, data + size);
        if (img.size() >= scpt::kHeaderSize) {
            std::memcpy(img.data(), scpt::kMagic, 4);
            scpt::put16(img.data() + scpt::kOffVersion, scpt::kVersion);
        }
        break;
    default:
        img = structured(data + 1, size - 1);
        break;
    }
    return img;
}

// After the header (and include area) in `img`: the offsets of the three
// subs, their names and the input as their body, a third of it each on a
// word boundary; then `sub(img, at, end)` for each sub's bytes [at, end).
template <typename Sub>
void appendThreeSubs(std::vector<uint8_t>& img, const uint8_t* data, size_t size, Sub sub) {
    const uint32_t offsetsAt = static_cast<uint32_t>(img.size());
    img.resize(offsetsAt + 3 * scpt::kSubOffsetSize);
    for (const char* n : kSubNames) img.insert(img.end(), n, n + std::strlen(n) + 1);
    while (img.size() % 4 != 0) img.push_back(0);
    const uint32_t body = static_cast<uint32_t>(img.size());
    img.insert(img.end(), data, data + size);
    const uint32_t end = static_cast<uint32_t>(img.size());
    const uint32_t len = end - body;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t at = body + len * i / 3 / 4 * 4;
        const uint32_t subEnd = i == 2 ? end : body + len * (i + 1) / 3 / 4 * 4;
        scpt::put32(img.data() + offsetsAt + 4 * i, at);
        sub(img, at, subEnd);
    }
}

// A string argument at `p` (its length word, then 8 bytes) naming one of
// the three subs, chosen by `pick`.
inline void putSubName(uint8_t* p, uint8_t pick) {
    scpt::put32(p, 8);
    std::memset(p + 4, 0, 8);
    const char* name = kSubNames[pick % 3];
    std::memcpy(p + 4, name, std::strlen(name));
}

// The two arguments of the jump instruction at `p` made short: a signed
// byte of words away, and a small count.
inline void shortenJump(uint8_t* p) {
    scpt::put32(p + 16, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[16])) * 4));
    scpt::put32(p + 20, p[20] % 4);
}

}  // namespace fuzzscript
