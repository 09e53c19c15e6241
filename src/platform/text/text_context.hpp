#pragma once
// A small drawing context for text, in the manner of a memory device
// context: a bitmap and a font are selected into it, and it draws code page
// 932 byte strings in a text colour with a transparent background.
//
// Drawing touches only the pixels a character covers: each gets the text
// colour blended over what is there by its coverage, and its alpha bits (and
// the unused top bits of the X formats) are cleared. Every other pixel keeps
// its value exactly, so a caller can tell drawn pixels by their alpha.
//
// Used on one thread at a time.

#include "platform/text/text_bitmap.hpp"
#include "platform/text/text_font.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class TextContext {
public:
    // Each returns what was selected before (null or 0 at first).
    TextBitmap* selectBitmap(TextBitmap* bitmap);
    TextFont* selectFont(TextFont* font);
    // The colour is 0x00BBGGRR: red in the low byte.
    uint32_t setTextColor(uint32_t bgr);

    TextBitmap* bitmap() const { return m_bitmap; }
    TextFont* font() const { return m_font; }
    uint32_t textColor() const { return m_color; }

    // Draws the string with its cell's top-left corner at (x, y); what falls
    // outside the bitmap is clipped. 0, or -1 without a valid bitmap and font.
    int textOut(int x, int y, const char* text, size_t length);
    int textOut(int x, int y, const char* text);

    // Width of the string in the selected font, 0 without one.
    int measure(const char* text, size_t length) const;

private:
    TextBitmap* m_bitmap = nullptr;
    TextFont* m_font = nullptr;
    uint32_t m_color = 0;
    std::u32string m_chars;
};

}  // namespace platform
