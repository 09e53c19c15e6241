#pragma once
// Text printed into textures: the sprite text of the sprite manager (card
// names, music titles, dialogue lines).
//
// One renderer draws the text with the platform text service into a bitmap
// of 1024 x 66 pixels at twice the target resolution, turns what was drawn
// into an alpha mask, gives the transparent pixels next to the text the
// colour of their drawn neighbours (so that filtering does not darken the
// edges), and copies the result scaled down with the triangle filter into
// the rectangle of a texture. Main thread only.
//
// Colours are 0x00BBGGRR values (red in the low byte).

#include <cstdint>

#include "platform/gfx/device.hpp"
#include "platform/text/text_bitmap.hpp"
#include "platform/text/text_context.hpp"
#include "platform/text/text_font.hpp"

// One pixel format the bitmap can have: its format number, bits per pixel
// and channel masks.
struct TextPixelFormatInf {
    int32_t m_format;
    int32_t m_bitsPerPixel;
    uint32_t m_alphaMask, m_redMask, m_greenMask, m_blueMask;
};

// The formats in the order they are looked up, ended by format -1.
extern const TextPixelFormatInf g_textPixelFormats[];

struct TextRendererInf {
    static constexpr int kWidth = 1024;
    // 2 x size + 6 rows are processed: the rows of the largest size, 30,
    // which the hints print their largest tips in.
    static constexpr int kMinSize = 17;
    static constexpr int kMaxSize = 30;
    static constexpr int kHeight = 2 * kMaxSize + 6;
    // The bitmap is made one row taller than the rows the renderer works
    // on: drawing may reach the row below them, which is never read.
    static constexpr int kBitmapRows = kHeight + 1;
    static constexpr int kFontSlots = 4;

    // The drawing context; the bitmap is selected into it while m_hasDc.
    platform::TextContext m_dc;
    platform::TextBitmap m_bitmap;
    platform::TextBitmap* m_previousBitmap = nullptr;
    bool m_hasDc = false;

    int32_t m_format = -1;
    const TextPixelFormatInf* m_pixelFormat = nullptr;
    uint8_t* m_buffer = nullptr;
    int32_t m_stride = 0;      // bytes per row
    int32_t m_bufferSize = 0;  // m_stride x kHeight
    int32_t m_width = kWidth;
    int32_t m_height = kHeight;

    // Slots 0 and 1 are created at start-up; 2 and 3 are never created and
    // draw with slot 0's font.
    platform::TextFont m_fonts[kFontSlots];
};

extern TextRendererInf g_textRenderer;

// Creates the bitmap in A4R4G4B4, or in A8R8G8B8 when that fails, then font
// slots 0 and 1, and sends the text service's font lines to the log. 0, or
// -1 when no bitmap could be made (the renderer then draws nothing).
int initTextRenderer();

// Releases any earlier bitmap and makes a zeroed one in `format`; -1 for a
// format the table does not have.
int createTextDib(int32_t format);

// Releases the bitmap (the state returns to format -1). The fonts stay.
void releaseTextRenderer();

// Deletes the four font slots.
void deleteTextFonts();

// Prints `text` (code page 932 bytes) outlined into `target` of the
// texture's level 0: `x` is the pen start in target pixels; with spacing
// s > 0 the text is placed two bytes at a time, 2 x s bitmap pixels apart.
// Font slots above 3 mean slot 3.
void drawTextOutlined(int fontSlot, const char* text, int x, const platform::Rect& target, int size,
                      uint32_t textColor, uint32_t outlineColor, platform::Texture* texture, int spacing);

// Prints `text` in one colour, without outline, into `target`.
void drawTextPlain(int fontSlot, const platform::Rect& target, int x, int size, uint32_t color,
                   const char* text, platform::Texture* texture);

// The part of the bitmap a print of `size` copies into `target`: twice the
// target's width plus 22 (at most the bitmap's 1024) by 2 x size + 2 rows,
// after the size has been brought into 17..29.
platform::Rect textSourceRect(const platform::Rect& target, int size);

// The steps of a print, on the first `rows` rows of the bitmap (clamped to
// the 66 it works on).
// Flips every pixel's alpha bits.
void invertTextAlpha(int rows);
// Every pixel with alpha 0 takes the mean colour of its opaque 4-neighbours
// (one: its colour; none: black), halved per channel in A4R4G4B4; alpha
// stays 0.
void fillTransparentEdges(int rows);
