/*
 * Draws code page 932 text into a bitmap by blending each glyph's coverage with the pixels below
 * it. A textOut call converts the text colour to the bitmap's channel widths, decodes the string
 * into m_chars, then moves a pen along the baseline and hands each glyph to the blitter for 2- or
 * 4-byte pixels. The selected bitmap and font are held as plain pointers that the context never
 * frees, so they must stay alive while selected.
 */
#include "platform/text/text_context.hpp"

#include "platform/system/byte_order.hpp"
#include "platform/text/cp932.hpp"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Where the colour channels of a format lie. Every bit outside them (alpha,
// or unused) is cleared in a drawn pixel.
struct Layout {
    int redShift, redBits;
    int greenShift, greenBits;
    int blueShift, blueBits;
};

bool layoutOf(Format format, Layout& out) {
    switch (format) {
    case Format::X8R8G8B8:
    case Format::A8R8G8B8: out = {16, 8, 8, 8, 0, 8}; return true;
    case Format::X1R5G5B5:
    case Format::A1R5G5B5: out = {10, 5, 5, 5, 0, 5}; return true;
    case Format::R5G6B5: out = {11, 5, 5, 6, 0, 5}; return true;
    case Format::A4R4G4B4: out = {8, 4, 4, 4, 0, 4}; return true;
    default: return false;
    }
}

// An 8-bit channel value to the nearest value of a narrower channel.
uint32_t narrow(uint32_t v8, int bits) {
    const uint32_t max = (1u << bits) - 1;
    // Adding 127 rounds to nearest: 128 in 5 bits is (128 * 31 + 127) / 255 = 16, and 255 gives
    // the full 31.
    return (v8 * max + 127) / 255;
}

struct Channel {
    int shift;
    uint32_t max;
    uint32_t text;  // the text colour in this channel's width
};

template <int Bytes>
uint32_t load(const uint8_t* p) {
    if constexpr (Bytes == 4)
        return le::get32(p);
    else
        return le::get16(p);
}

template <int Bytes>
void store(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    if constexpr (Bytes == 4) {
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

template <int Bytes>
void blitGlyph(TextBitmap& bitmap, const Channel (&ch)[3], uint32_t fullPixel, const TextFont::Glyph& g,
               int gx, int gy) {
    // Clips the glyph to the bitmap in glyph coordinates: with gx = -3 drawing starts at glyph
    // column 3. The loops below rely on this and check no bounds themselves.
    const int x0 = std::max(0, -gx), x1 = std::min(g.width, bitmap.width() - gx);
    const int y0 = std::max(0, -gy), y1 = std::min(g.rows, bitmap.height() - gy);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* cov = g.coverage.get() + static_cast<size_t>(y) * g.width;
        uint8_t* row = bitmap.pixels() + static_cast<size_t>(gy + y) * bitmap.stride();
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = cov[x];
            if (c == 0) continue;
            uint8_t* p = row + static_cast<size_t>(gx + x) * Bytes;
            // Full coverage would blend to exactly the text colour, so the ready-made pixel is
            // stored without reading the old one.
            if (c == 255) {
                store<Bytes>(p, fullPixel);
                continue;
            }
            const uint32_t old = load<Bytes>(p);
            uint32_t out = 0;
            for (const Channel& k : ch) {
                const uint32_t d = (old >> k.shift) & k.max;
                // Weighted mean per channel: old 31, text 0 and coverage 128 give (31 * 127 + 0 +
                // 127) / 255 = 15.
                out |= ((d * (255 - c) + k.text * c + 127) / 255) << k.shift;
            }
            store<Bytes>(p, out);
        }
    }
}

}  // namespace

TextBitmap* TextContext::selectBitmap(TextBitmap* bitmap) {
    TextBitmap* old = m_bitmap;
    m_bitmap = bitmap;
    return old;
}

TextFont* TextContext::selectFont(TextFont* font) {
    TextFont* old = m_font;
    m_font = font;
    return old;
}

uint32_t TextContext::setTextColor(uint32_t bgr) {
    const uint32_t old = m_color;
    m_color = bgr & 0x00FFFFFF;
    return old;
}

int TextContext::textOut(int x, int y, const char* text) {
    return textOut(x, y, text, text ? std::strlen(text) : 0);
}

int TextContext::textOut(int x, int y, const char* text, size_t length) {
    if (!m_bitmap || !m_bitmap->valid() || !m_font || !m_font->valid()) return -1;
    Layout layout;
    if (!layoutOf(m_bitmap->format(), layout)) return -1;
    const Channel ch[3] = {
        {layout.redShift, (1u << layout.redBits) - 1, narrow(m_color & 0xFF, layout.redBits)},
        {layout.greenShift, (1u << layout.greenBits) - 1, narrow((m_color >> 8) & 0xFF, layout.greenBits)},
        {layout.blueShift, (1u << layout.blueBits) - 1, narrow((m_color >> 16) & 0xFF, layout.blueBits)},
    };
    const uint32_t fullPixel = ch[0].text << ch[0].shift | ch[1].text << ch[1].shift | ch[2].text << ch[2].shift;

    // decodeCp932 appends, so the last call's characters must go first.
    m_chars.clear();
    if (text) decodeCp932(text, length, m_chars);
    const int baseline = y + m_font->ascent();
    int pen = x;
    for (char32_t c : m_chars) {
        const TextFont::Glyph* g = m_font->glyph(c);
        // A null glyph ends the string early, yet textOut still returns 0.
        if (!g) break;
        if (g->coverage) {
            // The glyph's top counts upwards from the baseline: y = 10, ascent 12 and top 9 put
            // its first row at 10 + 12 - 9 = 13.
            const int gx = pen + g->left, gy = baseline - g->top;
            if (m_bitmap->bytesPerPixel() == 4)
                blitGlyph<4>(*m_bitmap, ch, fullPixel, *g, gx, gy);
            else
                blitGlyph<2>(*m_bitmap, ch, fullPixel, *g, gx, gy);
        }
        // Glyphs without coverage still move the pen.
        pen += g->advance;
    }
    return 0;
}

int TextContext::measure(const char* text, size_t length) const {
    return m_font && text ? m_font->measure(text, length) : 0;
}

}  // namespace platform
