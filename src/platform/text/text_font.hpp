#pragma once
// Fonts for the text renderer, over FreeType and fontconfig.
//
// A font is asked for by face name, cell height, weight, pitch and family and
// whether to antialias, and is looked for in this order:
//   1. a font file named after the face ("<face>.ttf") beside the program,
//      then in the current directory;
//   2. the installed face of that name;
//   3. an installed metric-compatible substitute (Courier New: Liberation
//      Mono; Arial: Liberation Sans; Times New Roman: Liberation Serif);
//   4. a fallback: DejaVu Sans Mono, or for a variable-pitch request DejaVu
//      Serif (roman family) or DejaVu Sans; failing those, whatever fontconfig
//      offers for the request.
// Steps 3 and 4 are reported through the text log (setTextLog) and by
// source(). A positive height is the cell height, ascent plus descent, in
// pixels; a negative one the em size.
//
// Fonts are used on one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct FontSpec {
    std::string face;
    int height = 0;
    int weight = 400;            // 100 (thin) .. 900 (black); 400 regular, 700 bold
    uint8_t pitchAndFamily = 0;  // pitch in bits 0-1 (1 fixed, 2 variable), family in bits 4-7
    bool antialias = true;
};

constexpr uint8_t kFixedPitch = 0x01;
constexpr uint8_t kVariablePitch = 0x02;
constexpr uint8_t kFamilyRoman = 0x10;
constexpr uint8_t kFamilySwiss = 0x20;
constexpr uint8_t kFamilyModern = 0x30;

enum class FontSource { None, File, Installed, Substitute, Fallback };

// Receives one line (no line end) when a font falls back or cannot be
// created. The program sends it to its log; with no receiver set the lines
// are dropped.
using TextLogFn = void (*)(const char* line);
void setTextLog(TextLogFn fn);

class TextFont {
public:
    TextFont();
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    // 0, or -1 when no usable font file is found at all or the height is 0.
    // An earlier font is released first.
    int create(const FontSpec& fontSpec);
    void release();
    bool valid() const;

    FontSource source() const;
    const std::string& family() const;  // the family actually used
    const std::string& file() const;    // its font file
    const FontSpec& fontSpec() const;

    // Pixels above and below the baseline; height() = ascent() + descent().
    int ascent() const;
    int descent() const;
    int height() const;

    // Width in pixels of a code page 932 byte string: the sum of its
    // characters' advances.
    int measure(const char* text, size_t length);

    struct Glyph;
    // The rendered character, cached. Null only when the font is not valid.
    const Glyph* glyph(char32_t ch);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// A rendered character: coverage 0..255 per pixel, rows top-down, placed at
// (pen x + left, baseline - top).
struct TextFont::Glyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    int advance = 0;  // whole pixels
    std::unique_ptr<uint8_t[]> coverage;
};

}  // namespace platform
