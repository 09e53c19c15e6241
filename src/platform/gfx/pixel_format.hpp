#pragma once
// Pixel formats of textures and surfaces, and conversion of single texels to
// and from 32-bit ARGB.
//
// Names give the channels from the most significant bit down; texels are
// stored little-endian, so A8R8G8B8 lies in memory as the bytes blue, green,
// red, alpha. A colour value (`Color`) uses the same layout: blue in the low
// byte, then green, red and alpha.

#include <cstdint>

namespace platform {

using Color = uint32_t;

constexpr Color makeArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}
constexpr uint32_t alphaOf(Color c) { return c >> 24; }
constexpr uint32_t redOf(Color c) { return (c >> 16) & 0xFF; }
constexpr uint32_t greenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr uint32_t blueOf(Color c) { return c & 0xFF; }

// The numbers are those the text renderer's format table is keyed by.
enum class Format : uint32_t {
    Unknown = 0,
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    R3G3B2 = 27,
    A8 = 28,
    A8R3G3B2 = 29,
    D16 = 80,  // depth buffers only
};

// Bytes per texel; 0 for Unknown and for depth formats.
uint32_t bytesPerPixel(Format format);
// Formats a texture may have (every colour format above).
bool isColorFormat(Format format);
// Whether the format stores alpha; the others read as opaque.
bool hasAlpha(Format format);

// One texel at `src` as ARGB with 8 bits per channel. Narrow channels are
// widened by repeating their bits (5-bit 31 becomes 255, 16 becomes 132);
// formats without alpha give alpha 255; A8 gives black with its alpha.
Color decodePixel(Format format, const uint8_t* src);
// One ARGB texel written at `dst` in `format`, each channel rounded to the
// nearest value of its width.
void encodePixel(Format format, Color argb, uint8_t* dst);

// Rows of `width` texels from one format to another (same size, no
// scaling). Identical formats are copied byte for byte.
void convertRow(Format srcFormat, const uint8_t* src, Format dstFormat, uint8_t* dst,
                uint32_t width);

}  // namespace platform
