#pragma once
// Little-endian fields of file images and packed records: the one set of
// reads and writes every format uses (animation and script files, WAV
// images, texels, script parameters). Unaligned addresses are fine.

#include <bit>
#include <cstdint>

namespace le {

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t getS32(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }
inline float getF32(const uint8_t* p) { return std::bit_cast<float>(get32(p)); }

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putS32(uint8_t* p, int32_t v) { put32(p, static_cast<uint32_t>(v)); }
inline void putF32(uint8_t* p, float f) { put32(p, std::bit_cast<uint32_t>(f)); }

}  // namespace le
