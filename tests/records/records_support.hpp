#pragma once
// Packing and unpacking record bodies with the game's own codec and
// scrambling parameters, so that tests can open a written file and build
// damaged ones.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "pack/LzssUtil.hpp"
#include "pack/Scramble.hpp"

namespace records_test {

using Bytes = std::vector<uint8_t>;

// LZSS, then each scrambling pass in order.
inline Bytes packBody(const Bytes& body, std::initializer_list<ScrambleParamInf> passes) {
    uint32_t size = 0;
    uint8_t* p = lzssCompress(body.data(), static_cast<uint32_t>(body.size()), &size);
    for (const ScrambleParamInf& param : passes) scrambleData(param, p, size);
    Bytes out(p, p + size);
    std::free(p);
    return out;
}

// Each unscrambling pass in order, then LZSS into unpacked bytes.
inline Bytes unpackBody(const uint8_t* packed, uint32_t size, uint32_t unpacked,
                        std::initializer_list<ScrambleParamInf> passes) {
    Bytes copy(packed, packed + size);
    for (const ScrambleParamInf& param : passes) unscrambleData(param, copy.data(), size);
    uint32_t produced = 0;
    uint8_t* p = lzssDecompress(copy.data(), size, unpacked, nullptr, &produced);
    Bytes out(p, p + produced);
    std::free(p);
    return out;
}

template <typename T>
T readAt(const Bytes& b, size_t offset) {
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

template <typename T>
void writeAt(Bytes& b, size_t offset, T v) {
    std::memcpy(b.data() + offset, &v, sizeof v);
}

template <typename T>
Bytes bytesOf(const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    return Bytes(p, p + sizeof v);
}

}  // namespace records_test
