/*
 * Converts texels between the packed formats, with 8-bit ARGB as the common middle step.
 * decodePixel widens each stored channel to 8 bits, encodePixel narrows it again, and convertRow
 * runs the two over a row unless both formats are the same. The 0 that bytesPerPixel gives for
 * other formats makes isColorFormat false and convertRow do nothing, so a format added to one
 * switch has to be added to the others that concern it.
 */
#include "platform/gfx/pixel_format.hpp"

#include <cstring>

#include "platform/system/byte_order.hpp"

namespace platform {

namespace {

// Widening by bit repetition maps the top value of n bits to 255.
inline uint32_t widen5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t widen6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t widen4(uint32_t v) { return v * 0x11; }
// The three bits fill the byte as two full copies and their top two bits once more: 5 (101)
// becomes 160 + 20 + 2 = 182 (10110110).
inline uint32_t widen3(uint32_t v) { return (v << 5) | (v << 2) | (v >> 1); }
inline uint32_t widen2(uint32_t v) { return v * 0x55; }
inline uint32_t widen1(uint32_t v) { return v ? 255 : 0; }

// Nearest value of `bits` bits for an 8-bit channel.
inline uint32_t narrow(uint32_t v, uint32_t bits) {
    uint32_t top = (1u << bits) - 1;
    // Adding 127, just under half of 255, rounds to nearest. 132 in 5 bits is (132 * 31 + 127) /
    // 255 = 16, the value widen5 turns into 132, so a widened channel narrows back to itself.
    return (v * top + 127) / 255;
}

inline void store16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

uint32_t bytesPerPixel(Format format) {
    switch (format) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8: return 4;
    case Format::R8G8B8: return 3;
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::A8R3G3B2: return 2;
    case Format::R3G3B2:
    case Format::A8: return 1;
    default: return 0;
    }
}

bool isColorFormat(Format format) { return bytesPerPixel(format) != 0; }

bool hasAlpha(Format format) {
    switch (format) {
    case Format::A8R8G8B8:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::A8R3G3B2:
    case Format::A8: return true;
    default: return false;
    }
}

Color decodePixel(Format format, const uint8_t* s) {
    switch (format) {
    case Format::A8R8G8B8:
        return static_cast<Color>(le::get32(s));
    case Format::X8R8G8B8:
    // The fourth byte of X8R8G8B8 is not read, so the texel is opaque whatever that byte holds.
    case Format::R8G8B8: return makeArgb(255, s[2], s[1], s[0]);
    case Format::R5G6B5: {
        uint32_t v = le::get16(s);
        return makeArgb(255, widen5(v >> 11), widen6((v >> 5) & 63), widen5(v & 31));
    }
    case Format::X1R5G5B5:
    case Format::A1R5G5B5: {
        uint32_t v = le::get16(s);
        uint32_t a = format == Format::A1R5G5B5 ? widen1(v >> 15) : 255;
        return makeArgb(a, widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31));
    }
    case Format::A4R4G4B4: {
        uint32_t v = le::get16(s);
        return makeArgb(widen4(v >> 12), widen4((v >> 8) & 15), widen4((v >> 4) & 15), widen4(v & 15));
    }
    case Format::A8R3G3B2: {
        uint32_t v = le::get16(s);
        return makeArgb(v >> 8, widen3((v >> 5) & 7), widen3((v >> 2) & 7), widen2(v & 3));
    }
    case Format::R3G3B2: {
        uint32_t v = s[0];
        return makeArgb(255, widen3(v >> 5), widen3((v >> 2) & 7), widen2(v & 3));
    }
    case Format::A8: return makeArgb(s[0], 0, 0, 0);
    default: return 0;
    }
}

void encodePixel(Format format, Color c, uint8_t* d) {
    uint32_t a = alphaOf(c), r = redOf(c), g = greenOf(c), b = blueOf(c);
    switch (format) {
    case Format::A8R8G8B8:
        d[0] = static_cast<uint8_t>(b); d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r); d[3] = static_cast<uint8_t>(a);
        break;
    case Format::X8R8G8B8:
        d[0] = static_cast<uint8_t>(b); d[1] = static_cast<uint8_t>(g);
        // The unused byte is set rather than skipped, so the same bytes read as A8R8G8B8 are
        // opaque.
        d[2] = static_cast<uint8_t>(r); d[3] = 0xFF;
        break;
    case Format::R8G8B8:
        d[0] = static_cast<uint8_t>(b); d[1] = static_cast<uint8_t>(g); d[2] = static_cast<uint8_t>(r);
        break;
    case Format::R5G6B5: store16(d, narrow(r, 5) << 11 | narrow(g, 6) << 5 | narrow(b, 5)); break;
    case Format::X1R5G5B5: store16(d, 0x8000 | narrow(r, 5) << 10 | narrow(g, 5) << 5 | narrow(b, 5)); break;
    case Format::A1R5G5B5:
        // The one-bit alpha switches at the middle: 127 gives 0 and 128 gives 1, the same split
        // narrow(a, 1) would make.
        store16(d, (a >= 128 ? 0x8000u : 0u) | narrow(r, 5) << 10 | narrow(g, 5) << 5 | narrow(b, 5));
        break;
    case Format::A4R4G4B4:
        store16(d, narrow(a, 4) << 12 | narrow(r, 4) << 8 | narrow(g, 4) << 4 | narrow(b, 4));
        break;
    case Format::A8R3G3B2: store16(d, a << 8 | narrow(r, 3) << 5 | narrow(g, 3) << 2 | narrow(b, 2)); break;
    case Format::R3G3B2: d[0] = static_cast<uint8_t>(narrow(r, 3) << 5 | narrow(g, 3) << 2 | narrow(b, 2)); break;
    case Format::A8: d[0] = static_cast<uint8_t>(a); break;
    default: break;
    }
}

void convertRow(Format srcFormat, const uint8_t* src, Format dstFormat, uint8_t* dst, uint32_t width) {
    uint32_t sb = bytesPerPixel(srcFormat), db = bytesPerPixel(dstFormat);
    if (sb == 0 || db == 0) return;
    if (srcFormat == dstFormat) {
        // Copying keeps bits that a decode and encode would replace, such as the unused byte of
        // X8R8G8B8, and memmove allows the rows to overlap.
        std::memmove(dst, src, static_cast<size_t>(width) * sb);
        return;
    }
    // Runs from the first texel up, each read in full before it is written. Over the same memory
    // this works when the destination texel is no wider than the source; a wider one would
    // overwrite texels not yet read.
    for (uint32_t i = 0; i < width; ++i) encodePixel(dstFormat, decodePixel(srcFormat, src + i * sb), dst + i * db);
}

}  // namespace platform
