// Drawing text into each bitmap format: what is covered, in which colour,
// and that only covered pixels change.

#include "platform/text/text_context.hpp"

#include "platform/gfx/png_write.hpp"
#include "platform/system/byte_order.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Returns the stored pixel as one number, low byte first: 32 bits for a 4-byte format, otherwise
// 16. The row offset uses the stride, not the width, because a row may end in padding. Nothing
// checks x and y, so both must lie inside the bitmap.
uint32_t pixelAt(const TextBitmap& bm, int x, int y) {
    const uint8_t* p = bm.pixels() + static_cast<size_t>(y) * bm.stride() + static_cast<size_t>(x) * bm.bytesPerPixel();
    return bm.bytesPerPixel() == 4 ? le::get32(p) : le::get16(p);
}

// Stores the value low byte first, so that pixelAt reads the same number back: 0x90C8 goes in as
// C8 90. In a 2-byte format the upper half of the value is dropped. Row padding is not written.
void fill(TextBitmap& bm, uint32_t value) {
    for (int y = 0; y < bm.height(); ++y)
        for (int x = 0; x < bm.width(); ++x) {
            uint8_t* p = bm.pixels() + static_cast<size_t>(y) * bm.stride() + static_cast<size_t>(x) * bm.bytesPerPixel();
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            if (bm.bytesPerPixel() == 4) {
                p[2] = static_cast<uint8_t>(value >> 16);
                p[3] = static_cast<uint8_t>(value >> 24);
            }
        }
}

// A channel is read as (pixel >> shift) & max. In R5G6B5 the pixel 0x4417 gives red 8, green 32
// and blue 23.
struct Channels {
    int shift[3];  // red, green, blue
    uint32_t max[3];
};

struct FormatCase {
    const char* name;
    Format format;
    // Having the alpha bits set here is what makes it visible that drawing clears them.
    uint32_t background;  // alpha (or unused) bits all set
    // Each channel is scaled to the format's range and rounded to nearest, not just shifted down:
    // blue 0xC0 in five bits is 192 * 31 / 255 = 23.3, so 23, where a plain shift by 3 would give
    // 24.
    uint32_t textPixel;   // the text colour 0x00C08040 in this format, alpha clear
    uint32_t otherBits;   // bits outside the colour channels
    Channels channels;
};

// Text colour 0x00C08040 is red 0x40, green 0x80, blue 0xC0.
const FormatCase kFormats[] = {
    {"X8R8G8B8", Format::X8R8G8B8, 0xFF203040, 0x004080C0, 0xFF000000, {{16, 8, 0}, {255, 255, 255}}},
    {"A8R8G8B8", Format::A8R8G8B8, 0xFF203040, 0x004080C0, 0xFF000000, {{16, 8, 0}, {255, 255, 255}}},
    {"X1R5G5B5", Format::X1R5G5B5, 0x90C8, 0x2217, 0x8000, {{10, 5, 0}, {31, 31, 31}}},
    {"R5G6B5", Format::R5G6B5, 0x2104, 0x4417, 0x0000, {{11, 5, 0}, {31, 63, 31}}},
    {"A1R5G5B5", Format::A1R5G5B5, 0x90C8, 0x2217, 0x8000, {{10, 5, 0}, {31, 31, 31}}},
    {"A4R4G4B4", Format::A4R4G4B4, 0xF234, 0x048B, 0xF000, {{8, 4, 0}, {15, 15, 15}}},
};

constexpr uint32_t kTextColor = 0x00C08040;

// The context is handed pointers to the font and the bitmap. It is declared after both, so it is
// destroyed before them.
class DrawTest : public ::testing::Test {
protected:
    // A failed create marks the test as failed but returns only from this helper, not from the
    // test that called it.
    void makeFont(bool antialias, int height = 32) {
        FontSpec fontSpec;
        fontSpec.face = "DejaVu Sans Mono";
        fontSpec.height = height;
        fontSpec.pitchAndFamily = kFixedPitch | kFamilyModern;
        fontSpec.antialias = antialias;
        ASSERT_EQ(font.create(fontSpec), 0);
    }
    TextFont font;
    TextBitmap bitmap;
    TextContext dc;
};

// Draws the same text in each format, then sorts the pixels of the whole bitmap into untouched,
// fully covered and partly covered. Scanning everything also catches ink that lands away from the
// text.
TEST_F(DrawTest, CoveredPixelsTakeTheTextColourAndLoseTheirAlphaBits) {
    makeFont(true);
    const char* text = "Kiro %9";
    for (const FormatCase& fc : kFormats) {
        SCOPED_TRACE(fc.name);
        ASSERT_EQ(bitmap.create(240, 64, fc.format), 0);
        fill(bitmap, fc.background);
        dc.selectBitmap(&bitmap);
        dc.selectFont(&font);
        dc.setTextColor(kTextColor);
        const int x = 8, y = 10;
        ASSERT_EQ(dc.textOut(x, y, text), 0);
        const int width = dc.measure(text, std::strlen(text));
        ASSERT_GT(width, 0);

        int changed = 0, full = 0, partial = 0;
        for (int py = 0; py < bitmap.height(); ++py)
            for (int px = 0; px < bitmap.width(); ++px) {
                const uint32_t v = pixelAt(bitmap, px, py);
                // Where a format has alpha bits, a drawn pixel has them clear and so cannot equal
                // the background. R5G6B5 has none, so there a faintly covered pixel that rounds
                // back to the background counts as untouched.
                if (v == fc.background) continue;
                ++changed;
                ASSERT_EQ(v & fc.otherBits, 0u) << "alpha bits left at " << px << "," << py;
                // Ink may overhang the measured width by up to two pixels on either side, but
                // vertically it has to stay inside the font's cell.
                ASSERT_GE(px, x - 2);
                ASSERT_LT(px, x + width + 2);
                ASSERT_GE(py, y);
                ASSERT_LT(py, y + font.height());
                if (v == fc.textPixel) {
                    ++full;
                    continue;
                }
                ++partial;
                // A partly covered pixel lies between the old colour and the
                // text colour in every channel.
                for (int k = 0; k < 3; ++k) {
                    const uint32_t got = (v >> fc.channels.shift[k]) & fc.channels.max[k];
                    const uint32_t was = (fc.background >> fc.channels.shift[k]) & fc.channels.max[k];
                    const uint32_t ink = (fc.textPixel >> fc.channels.shift[k]) & fc.channels.max[k];
                    // In R5G6B5 the background red is 4 and the text red 8, so a blended red must
                    // lie in 4..8. Taking min and max keeps the check valid if a colour is changed
                    // so that the text is the darker one.
                    ASSERT_GE(got, std::min(was, ink)) << "channel " << k << " at " << px << "," << py;
                    ASSERT_LE(got, std::max(was, ink)) << "channel " << k << " at " << px << "," << py;
                }
            }
        // Low bounds rather than exact counts: they show that the loop really met both kinds of
        // pixel, without depending on the exact glyph shapes.
        EXPECT_GT(full, 100);
        EXPECT_GT(partial, 20) << "antialiased edges";
        EXPECT_EQ(changed, full + partial);
    }
}

// With no blending there are just two legal values, the background and the exact text pixel, so
// one in-between value fails the test.
TEST_F(DrawTest, WithoutAntialiasingEveryCoveredPixelIsTheTextColour) {
    makeFont(false);
    for (const FormatCase& fc : kFormats) {
        SCOPED_TRACE(fc.name);
        ASSERT_EQ(bitmap.create(200, 64, fc.format), 0);
        fill(bitmap, fc.background);
        dc.selectBitmap(&bitmap);
        dc.selectFont(&font);
        dc.setTextColor(kTextColor);
        ASSERT_EQ(dc.textOut(4, 4, "Wg#"), 0);
        int changed = 0;
        for (int py = 0; py < bitmap.height(); ++py)
            for (int px = 0; px < bitmap.width(); ++px) {
                const uint32_t v = pixelAt(bitmap, px, py);
                if (v == fc.background) continue;
                ++changed;
                ASSERT_EQ(v, fc.textPixel) << px << "," << py;
            }
        EXPECT_GT(changed, 100);
    }
}

TEST_F(DrawTest, TextOutsideTheBitmapIsClippedAndRowPaddingUntouched) {
    makeFont(true);
    // 201 pixels of 2 bytes: each row ends in 2 bytes of padding.
    ASSERT_EQ(bitmap.create(201, 40, Format::A4R4G4B4), 0);
    // 201 * 2 = 402 bytes, rounded up to a multiple of four.
    ASSERT_EQ(bitmap.stride(), 404);
    // Unlike fill(), this also marks the padding, so a write past the last pixel of a row shows up
    // below.
    std::memset(bitmap.pixels(), 0xAB, bitmap.size());
    dc.selectBitmap(&bitmap);
    dc.selectFont(&font);
    dc.setTextColor(0xFFFFFF);
    // In order: cut at the left and top, cut at the right and bottom, only the last rows of the
    // cell visible in the right corner, far off to the left, far off below, and only the top row
    // of the cell on the bitmap's last row. Text that misses the bitmap still returns 0.
    for (auto [x, y] : {std::pair{-12, -15}, {180, 20}, {190, -30}, {-400, 0}, {1000, 1000}, {60, 39}})
        ASSERT_EQ(dc.textOut(x, y, "MWMW"), 0);
    int changed = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        const uint8_t* row = bitmap.pixels() + static_cast<size_t>(y) * bitmap.stride();
        EXPECT_EQ(row[402], 0xAB);
        EXPECT_EQ(row[403], 0xAB);
        // Drawing clears the four alpha bits, which are 0xA in the untouched value 0xABAB, so a
        // drawn pixel differs whatever its colour.
        for (int x = 0; x < 201; ++x) changed += pixelAt(bitmap, x, y) != 0xABAB;
    }
    EXPECT_GT(changed, 100);
}

// A positive height asks for the whole cell, ascent plus descent, so the font must report exactly
// that number.
TEST_F(DrawTest, CellHeightIsAscentPlusDescentAndHoldsTheGlyphs) {
    for (int height : {16, 17, 29, 32, 48}) {
        SCOPED_TRACE(height);
        makeFont(true, height);
        EXPECT_EQ(font.height(), height);
        EXPECT_EQ(font.ascent() + font.descent(), height);
        EXPECT_GT(font.ascent(), font.descent());
        ASSERT_EQ(bitmap.create(160, 64, Format::A8R8G8B8), 0);
        dc.selectBitmap(&bitmap);
        dc.selectFont(&font);
        dc.setTextColor(0xFFFFFF);
        ASSERT_EQ(dc.textOut(0, 0, "Hgj"), 0);
        // y grows downwards, so the lowest ink has the largest y. These start values make the
        // checks below fail if nothing was drawn.
        int lowest = -1, highest = 64;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 160; ++x)
                if (pixelAt(bitmap, x, y) != 0) {
                    lowest = std::max(lowest, y);
                    highest = std::min(highest, y);
                }
        EXPECT_LT(lowest, height) << "descenders stay in the cell";
        EXPECT_GE(lowest, font.ascent()) << "descenders reach below the baseline";
        // Integer division: for height 16 the topmost ink must be in rows 0 to 4.
        EXPECT_LT(highest, height / 3) << "capitals reach near the top";
    }
    // A negative height is the em size, which is less than the cell.
    makeFont(true, -32);
    EXPECT_GT(font.height(), 32);
}

// Needs no bitmap, since measuring uses the selected font alone. The face has a fixed pitch, which
// is why four narrow letters are as wide as four wide ones.
TEST_F(DrawTest, MeasureIsTheSumOfAdvances) {
    makeFont(true);
    dc.selectFont(&font);
    const int one = dc.measure("M", 1);
    ASSERT_GT(one, 10);
    EXPECT_EQ(dc.measure("iiii", 4), 4 * one);
    EXPECT_EQ(dc.measure("MMMM", 4), 4 * one);
    EXPECT_EQ(dc.measure("", 0), 0);
    // A double-byte character is one character, not two.
    EXPECT_EQ(dc.measure("\x81\x40", 2), dc.measure("\x81\x40\x81\x40", 4) / 2);

    dc.selectFont(nullptr);
    EXPECT_EQ(dc.measure("M", 1), 0);
    // A bitmap is selected here so that the missing font is the one reason left for textOut to
    // fail.
    ASSERT_EQ(bitmap.create(16, 16, Format::A8R8G8B8), 0);
    dc.selectBitmap(&bitmap);
    EXPECT_EQ(dc.textOut(0, 0, "M"), -1);
}

TEST(TextBitmapTest, FormatsStridesAndRejectedRequests) {
    struct Case {
        Format format;
        int width;
        int stride;
    };
    // Strides are rounded up to four bytes: three 2-byte pixels take 6 bytes and get 8, five take
    // 10 and get 12.
    const Case cases[] = {
        {Format::X8R8G8B8, 1024, 4096}, {Format::A8R8G8B8, 3, 12},   {Format::X1R5G5B5, 1024, 2048},
        {Format::R5G6B5, 3, 8},         {Format::A1R5G5B5, 5, 12},   {Format::A4R4G4B4, 1024, 2048},
    };
    TextBitmap bm;
    // One object is created again and again, so create must replace the size and format it had
    // before.
    for (const Case& c : cases) {
        ASSERT_EQ(bm.create(c.width, 64, c.format), 0);
        EXPECT_EQ(bm.stride(), c.stride);
        EXPECT_EQ(bm.size(), static_cast<size_t>(c.stride) * 64);
        EXPECT_EQ(bm.format(), c.format);
        for (size_t i = 0; i < bm.size(); ++i) ASSERT_EQ(bm.pixels()[i], 0);
    }
    // A refused create does not keep the earlier bitmap: the object was valid after the loop and
    // is not afterwards.
    EXPECT_EQ(bm.create(64, 64, Format::R8G8B8), -1);
    EXPECT_FALSE(bm.valid());
    EXPECT_EQ(bm.create(64, 64, Format::A8), -1);
    EXPECT_EQ(bm.create(0, 64, Format::A8R8G8B8), -1);
    EXPECT_EQ(bm.create(64, -1, Format::A8R8G8B8), -1);
}

// An outlined line as the sprite text draws it (four outline passes, then
// the text), left as a picture for a person to look at.
TEST_F(DrawTest, OutlinedLinePicture) {
    // The checks cover only that drawing and writing succeed; how the line looks is left to the
    // viewer.
    FontSpec fontSpec;
    fontSpec.face = "Courier New";
    fontSpec.height = 32;
    fontSpec.weight = 600;
    fontSpec.pitchAndFamily = kFixedPitch | kFamilyRoman;
    ASSERT_EQ(font.create(fontSpec), 0);
    ASSERT_EQ(bitmap.create(1024, 64, Format::A8R8G8B8), 0);
    dc.selectBitmap(&bitmap);
    dc.selectFont(&font);
    const char* line = "Card: Sign of the Seven Lanterns";
    dc.setTextColor(0x000000);
    // The passes start at (22,4), (18,4), (22,0) and (18,0), two pixels diagonally from the white
    // text at (20,2). The white text has to come last, or the passes would cover it.
    for (auto [dx, dy] : {std::pair{2, 4}, {-2, 4}, {2, 0}, {-2, 0}}) ASSERT_EQ(dc.textOut(20 + dx, dy, line), 0);
    dc.setTextColor(0xFFFFFF);
    ASSERT_EQ(dc.textOut(20, 2, line), 0);

    // Drawn pixels have alpha 0; turn them opaque for the picture.
    std::vector<uint8_t> rgba(1024 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint32_t v = pixelAt(bitmap, x, y);
            uint8_t* o = &rgba[(static_cast<size_t>(y) * 1024 + x) * 4];
            // The pixel holds red in bits 16 to 23 and blue in the lowest byte, while the picture
            // wants the bytes in the order red, green, blue, alpha.
            o[0] = static_cast<uint8_t>(v >> 16);
            o[1] = static_cast<uint8_t>(v >> 8);
            o[2] = static_cast<uint8_t>(v);
            o[3] = v ? 255 : 0;
        }
    const std::string path = (testsupport::outputDir() / "text-outlined-line.png").string();
    EXPECT_TRUE(platform::writePngFile(path, 1024, 64, rgba.data()));
}

}  // namespace
