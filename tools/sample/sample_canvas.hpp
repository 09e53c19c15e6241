#pragma once
// Pictures of the sample sprite files drawn in code: an A8R8G8B8 canvas and
// a pen that writes text on it through the platform's text service.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "platform/text/text_font.hpp"
#include "wave/wavewriter.hpp"

namespace samplecanvas {

struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    void put(int x, int y, uint32_t rgb, uint32_t alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha == 0) return;
        uint32_t& p = pixels[static_cast<size_t>(y) * width + x];
        if ((p >> 24) >= alpha) return;
        p = alpha << 24 | (rgb & 0xFFFFFF);
    }
    // Mixes over what is there, for text on an opaque picture.
    void blend(int x, int y, uint32_t rgb, uint32_t alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha == 0) return;
        uint32_t& p = pixels[static_cast<size_t>(y) * width + x];
        if ((p >> 24) != 255) return put(x, y, rgb, alpha);
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t a = rgb >> shift & 255, b = p >> shift & 255;
            out |= ((a * alpha + b * (255 - alpha)) / 255) << shift;
        }
        p = out;
    }
    // Straight alpha "over" on a picture of any coverage: the stronger
    // coverage wins its colour.
    void over(int x, int y, uint32_t rgb, uint32_t alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha == 0) return;
        uint32_t& p = pixels[static_cast<size_t>(y) * width + x];
        const uint32_t a0 = p >> 24;
        const uint32_t a = alpha + a0 * (255 - alpha) / 255;
        auto mix = [&](int shift) {
            const uint32_t src = (rgb >> shift) & 0xFF;
            const uint32_t dst = (p >> shift) & 0xFF;
            return a == 0 ? 0u : (src * alpha + dst * a0 * (255 - alpha) / 255) / a;
        };
        p = a << 24 | mix(16) << 16 | mix(8) << 8 | mix(0);
    }
    void fill(int x0, int y0, int w, int h, uint32_t argb) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) put(x, y, argb & 0xFFFFFF, argb >> 24);
    }
    // Replaces what is there (put only ever raises the alpha).
    void set(int x0, int y0, int w, int h, uint32_t argb) {
        for (int y = std::max(y0, 0); y < std::min(y0 + h, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + w, width); ++x)
                pixels[static_cast<size_t>(y) * width + x] = argb;
    }
    anmbuild::Texels texels() const {
        anmbuild::Texels t;
        t.format = anm::kFormatA8R8G8B8;
        t.width = static_cast<uint16_t>(width);
        t.height = static_cast<uint16_t>(height);
        for (uint32_t p : pixels) wavewrite::put32(t.bytes, p);
        return t;
    }
};

// How a pen's glyphs go onto the canvas: Canvas::put, blend or over.
enum class Ink { Put, Blend, Over };

// A bold DejaVu Sans face of the given height.
inline platform::FontSpec boldFont(int height) {
    platform::FontSpec font;
    font.face = "DejaVu Sans";
    font.height = height;
    font.weight = 700;
    return font;
}

// A fixed-pitch DejaVu Sans Mono face of the given height and weight.
inline platform::FontSpec monoFont(int height, int weight) {
    platform::FontSpec font;
    font.face = "DejaVu Sans Mono";
    font.height = height;
    font.weight = weight;
    font.pitchAndFamily = platform::kFixedPitch | platform::kFamilyModern;
    return font;
}

// Text through the platform's text service.
class Pen {
public:
    explicit Pen(int height) : Pen(boldFont(height)) {}
    explicit Pen(const platform::FontSpec& font) { m_ok = m_font.create(font) == 0; }
    bool ok() const { return m_ok; }
    int ascent() const { return m_font.ascent(); }
    int measure(const char* s) { return m_font.measure(s, std::strlen(s)); }
    // Draws s with its cell's top-left corner at (x, y); returns the pen
    // position after it.
    int draw(Canvas& c, int x, int y, const char* s, uint32_t rgb, Ink ink = Ink::Put) {
        const int baseline = y + m_font.ascent();
        for (const char* p = s; *p; ++p) {
            const platform::TextFont::Glyph* g = m_font.glyph(static_cast<unsigned char>(*p));
            if (!g) break;
            for (int row = 0; row < g->rows; ++row)
                for (int col = 0; col < g->width; ++col)
                {
                    const int px = x + g->left + col, py = baseline - g->top + row;
                    const uint32_t a = g->coverage[static_cast<size_t>(row) * g->width + col];
                    if (ink == Ink::Over) c.over(px, py, rgb, a);
                    else if (ink == Ink::Blend) c.blend(px, py, rgb, a);
                    else c.put(px, py, rgb, a);
                }
            x += g->advance;
        }
        return x;
    }

private:
    platform::TextFont m_font;
    bool m_ok = false;
};

}  // namespace samplecanvas
