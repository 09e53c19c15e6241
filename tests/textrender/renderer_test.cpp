// The text renderer: its bitmap and fonts, the alpha mask, the edge fill,
// the rows and source rectangle a size gives, outlined, spaced and plain
// prints, and bad positions and rectangles.
#include <climits>
#include <vector>

#include "render_fixture.hpp"

namespace {

// Raw pixels of the top rows at full bitmap width, row after row, so that two prints can be
// compared with a single ==.
std::vector<uint32_t> bufferRows(int rows) {
    const TextRendererInf& r = g_textRenderer;
    const int bytes = r.m_pixelFormat->m_bitsPerPixel / 8;
    std::vector<uint32_t> out;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < r.m_width; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, r.m_buffer + size_t(y) * r.m_stride + size_t(x) * bytes, bytes);
            out.push_back(v);
        }
    return out;
}

// The brightest of the three channels: 0 means pure black, and one comparison bounds all three.
uint32_t rgbMax(uint32_t argb) {
    return std::max({platform::redOf(argb), platform::greenOf(argb), platform::blueOf(argb)});
}

const platform::Rect kLine{0, 0, 256, 18};

}  // namespace

// 66 rows, the 2 x 30 + 6 of the largest size, and one more below them.
TEST_F(TextRenderTest, StartsWithA4R4G4B4BitmapOf67RowsAndTwoFonts) {
    // A reference to the global renderer, so the checks after each createTextDib below see the new
    // state.
    const TextRendererInf& r = g_textRenderer;
    EXPECT_TRUE(r.m_hasDc);
    EXPECT_EQ(r.m_format, 26);
    EXPECT_EQ(r.m_stride, 2048);
    // 1024 pixels of 2 bytes make the stride of 2048. The size counts 66 rows, leaving out the
    // bitmap's 67th.
    EXPECT_EQ(r.m_bufferSize, 2048 * 66);
    EXPECT_EQ(r.m_bitmap.height(), 67);
    EXPECT_EQ(r.m_bitmap.width(), 1024);
    for (int slot = 0; slot < 2; ++slot) {
        ASSERT_TRUE(r.m_fonts[slot].valid()) << slot;
        EXPECT_EQ(r.m_fonts[slot].fontSpec().height, 32);
        EXPECT_EQ(r.m_fonts[slot].fontSpec().pitchAndFamily, 0x11);
    }
    EXPECT_EQ(r.m_fonts[0].fontSpec().face, "QVSpatial");
    EXPECT_EQ(r.m_fonts[0].fontSpec().weight, 400);
    EXPECT_EQ(r.m_fonts[1].fontSpec().face, "Courier New");
    EXPECT_EQ(r.m_fonts[1].fontSpec().weight, 600);
    EXPECT_FALSE(r.m_fonts[2].valid());
    EXPECT_FALSE(r.m_fonts[3].valid());
    // The font service's lines (here at least the stand-in for QVSpatial)
    // reach the log as lines of their own.
    const std::string text = log();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    ASSERT_EQ(createTextDib(21), 0);
    EXPECT_EQ(r.m_stride, 4096);
    EXPECT_EQ(r.m_bufferSize, 4096 * 66);
    // The first bad format meets a working 32-bit bitmap, which shows that a failed call also
    // gives up the bitmap it was to replace.
    for (int32_t bad : {27, -1, 0}) {
        EXPECT_EQ(createTextDib(bad), -1) << bad;
        EXPECT_FALSE(r.m_hasDc);
        EXPECT_EQ(r.m_format, -1);
    }
}

TEST_F(TextRenderTest, WithoutBitmapNothingIsDrawn) {
    auto t = texture(256, 32);
    fillTexture(*t, 0x12345678);
    // With a bitmap, a missing texture or text does no harm.
    drawTextOutlined(0, "x", 0, kLine, 17, 0xFFFFFF, 0, nullptr, 0);
    drawTextPlain(0, kLine, 0, 17, 0xFFFFFF, nullptr, t.get());
    drawTextOutlined(0, nullptr, 0, kLine, 17, 0xFFFFFF, 0, t.get(), 3);
    releaseTextRenderer();
    // Filled again so that the final comparison judges just the calls made after the release,
    // whatever the earlier ones copied into the texture.
    fillTexture(*t, 0x12345678);
    drawTextOutlined(0, "Text", 0, kLine, 17, 0xFFFFFF, 0, t.get(), 0);
    drawTextPlain(0, kLine, 0, 17, 0xFFFFFF, "Text", t.get());
    // These two take no texture and work on the bitmap alone; without one they have to return
    // before touching its memory.
    invertTextAlpha(40);
    fillTransparentEdges(40);
    const Texels after = readTexels(*t);
    for (uint32_t v : after.argb) ASSERT_EQ(v, 0x12345678u);
}

TEST_F(TextRenderTest, InversionFlipsOnlyTheAlphaBitsOfTheRowsGiven) {
    // The alpha bits are flipped, not set: 0x5 becomes 0xA in the second case. Format 25 has a
    // single alpha bit, so 0x1234 ^ 0x8000 gives 0x9234.
    struct Case {
        int32_t format;
        uint32_t before, after;
    } cases[] = {
        {26, 0x0ABC, 0xFABC},
        {26, 0x5ABC, 0xAABC},
        {21, 0x12345678, 0xED345678},
        {25, 0x1234, 0x9234},
        {23, 0x1234, 0x1234},  // no alpha: nothing to flip
    };
    for (const Case& c : cases) {
        ASSERT_EQ(createTextDib(c.format), 0);
        // Ten rows are 0 to 9, so the pair of pixels straddles the boundary: y 9 is the last row
        // changed and y 10 the first one kept.
        setBufferPixel(7, 9, c.before);
        setBufferPixel(7, 10, c.before);
        invertTextAlpha(10);
        EXPECT_EQ(bufferPixel(7, 9), c.after) << c.format;
        EXPECT_EQ(bufferPixel(7, 10), c.before) << c.format;
    }
}

TEST_F(TextRenderTest, EdgeFillTakesTheMeanOfOpaqueNeighbours) {
    struct Pixel {
        int x, y;
        uint32_t value;
    };
    // Each channel is averaged on its own over the opaque neighbours, and the filled pixel keeps
    // alpha 0. With three neighbours red is (200 + 100 + 51) / 3 = 117, or 0x75. Format 26 halves
    // the mean as well: a single white neighbour gives 15 / 2 = 7 per nibble.
    struct Case {
        const char* what;
        int32_t format;
        std::vector<Pixel> set;
        Pixel check;
        // Rows that may be rewritten. A neighbour just below them is still read, as the case at y
        // 9 shows, but at y 65 there is no further buffer row to read from.
        int rows = 10;
    } cases[] = {
        // Mean 7 of white and black, halved to 3 per nibble.
        {"between white and black", 26, {{10, 5, 0xFFFF}, {12, 5, 0xF000}, {11, 5, 0x0ABC}}, {11, 5, 0x0333}},
        {"one neighbour, halved", 26, {{21, 5, 0xFFFF}, {20, 5, 0x0ABC}}, {20, 5, 0x0777}},
        {"no neighbour: black", 26, {{30, 5, 0x0ABC}}, {30, 5, 0x0000}},
        {"buffer corner", 26, {{1, 0, 0xF0F0}, {0, 0, 0x0123}}, {0, 0, 0x0070}},
        {"neighbour below the rows", 26, {{40, 10, 0xFF00}, {40, 9, 0x0123}}, {40, 9, 0x0700}},
        {"below the rows: untouched", 26, {{41, 9, 0xFF00}, {41, 10, 0x0123}}, {41, 10, 0x0123}},
        {"last buffer row", 26, {{50, 64, 0xF00F}, {50, 65, 0x0123}}, {50, 65, 0x0007}, 66},
        {"32-bit: not halved", 21, {{10, 5, 0xFFC80000}, {12, 5, 0xFF640000}}, {11, 5, 0x00960000}},
        {"32-bit: three, integer mean", 21,
         {{10, 7, 0xFFC80000}, {12, 7, 0xFF640000}, {11, 6, 0xFF330000}}, {11, 7, 0x00750000}},
        {"opaque pixels stay", 21, {{10, 8, 0xFF123456}, {11, 8, 0xFF000000}}, {10, 8, 0xFF123456}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(createTextDib(c.format), 0);
        for (const Pixel& p : c.set) setBufferPixel(p.x, p.y, p.value);
        fillTransparentEdges(c.rows);
        EXPECT_EQ(bufferPixel(c.check.x, c.check.y), c.check.value) << c.what;
    }
}

TEST_F(TextRenderTest, SizeGivesTheRowsProcessedAndTheSourceRectangle) {
    // The size is held to 17 to 30; then 2 x size + 6 rows are processed and 2 x size + 2 are
    // copied. Size 23 gives 52 and 48, while -5 counts as 17 and gives 40 and 36.
    struct Case {
        int size;
        int rows, copied;
    } cases[] = {{0, 40, 36}, {16, 40, 36}, {17, 40, 36}, {23, 52, 48}, {29, 64, 60}, {30, 66, 62}, {31, 66, 62},
                 {-5, 40, 36}, {INT_MAX, 66, 62}};
    auto t = texture(512, 32);
    const uint32_t red = 0x0F00;  // 0x0000FF as A4R4G4B4 with alpha 0
    for (const Case& c : cases) {
        // A plain print of nothing: the processed rows end black, the rest
        // keep the colour the buffer was filled with.
        drawTextPlain(0, {0, 0, 512, 32}, 0, c.size, 0x0000FF, " ", t.get());
        EXPECT_EQ(bufferPixel(100, c.rows - 1), 0u) << c.size;
        // From size 30 on the processed rows take up all 66 rows of the buffer, so there is no row
        // below them to look at.
        if (c.rows < TextRendererInf::kHeight) {
            EXPECT_EQ(bufferPixel(100, c.rows), red) << c.size;
        }
        EXPECT_EQ(textSourceRect({0, 0, 100, 20}, c.size), (platform::Rect{0, 0, 222, c.copied})) << c.size;
    }
    // The source width is twice the target width plus 22, held to 0 to 1024. A width of 500 gives
    // 1022, 501 gives exactly 1024, and the reversed -8 gives 6. The INT_MIN and INT_MAX pairs
    // have a difference that does not fit in 32 bits, yet must still end at the proper limit.
    struct Width {
        platform::Rect target;
        int32_t sourceWidth;
    } widths[] = {{{0, 0, 600, 18}, 1024}, {{0, 0, 501, 18}, 1024}, {{40, 0, 540, 18}, 1022},
                  {{5, 0, 5, 18}, 22},     {{9, 0, 1, 18}, 6},       {{INT_MIN, 0, INT_MAX, 1}, 1024},
                  {{INT_MAX, 0, INT_MIN, 1}, 0}};
    for (const Width& w : widths) EXPECT_EQ(textSourceRect(w.target, 17).right, w.sourceWidth);
}

TEST_F(TextRenderTest, CopyHalvesTheBitmapWithTheTriangleFilter) {
    // 1024 x 36 source rows into 512 x 18: every texel is the mean of a
    // 2 x 2 block of the bitmap; the texels around the rectangle are kept.
    auto t = texture(600, 30);
    fillTexture(*t, 0xFF00FF00);
    // 512 texels ask for 2 x 512 + 22 = 1046 columns, cut to 1024, so the scale is exactly 2 both
    // ways and each texel has a block of its own. The offset of 8,4 shows that the copy starts at
    // the target's corner.
    const platform::Rect target{8, 4, 520, 22};
    drawTextOutlined(0, "Outlined 0123", 3, target, 0, 0xFFFFFF, 0x000000, t.get(), 0);
    const Texels tex = readTexels(*t);
    // Puts the low byte first, as the pixel lies in memory, and widens each 4-bit channel to 8
    // bits.
    auto decode = [](uint32_t raw) {
        const uint8_t b[2] = {uint8_t(raw), uint8_t(raw >> 8)};
        return platform::decodePixel(platform::Format::A4R4G4B4, b);
    };
    int opaque = 0;
    for (uint32_t y = 0; y < tex.height; ++y)
        for (uint32_t x = 0; x < tex.width; ++x) {
            const uint32_t got = tex.at(x, y);
            const bool inside = int(x) >= target.left && int(x) < target.right && int(y) >= target.top &&
                                int(y) < target.bottom;
            if (!inside) {
                ASSERT_EQ(got, 0xFF00FF00u) << x << "," << y;
                continue;
            }
            const int sx = 2 * (int(x) - target.left), sy = 2 * (int(y) - target.top);
            const uint32_t block[4] = {decode(bufferPixel(sx, sy)), decode(bufferPixel(sx + 1, sy)),
                                       decode(bufferPixel(sx, sy + 1)), decode(bufferPixel(sx + 1, sy + 1))};
            uint32_t want = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (uint32_t c : block) sum += (c >> shift) & 0xFF;
                // Adding 2 before the division rounds to the nearest value: three opaque pixels
                // and a clear one give alpha (765 + 2) / 4 = 191.
                want |= ((sum + 2) / 4) << shift;
            }
            ASSERT_EQ(got, want) << x << "," << y;
            opaque += platform::alphaOf(got) == 255;
        }
    // Without this an empty bitmap copied faithfully would pass.
    EXPECT_GT(opaque, 50);

    // A target 600 wide reads the whole bitmap width and no more.
    auto wide = texture(640, 20);
    fillTexture(*wide, 0xFF00FF00);
    drawTextOutlined(0, "Wide", 280, {0, 0, 600, 18}, 17, 0xFFFFFF, 0, wide.get(), 0);
    const Texels w = readTexels(*wide);
    EXPECT_EQ(w.at(0, 0), 0u);     // copied: transparent black
    EXPECT_EQ(w.at(599, 17), 0u);
    EXPECT_EQ(w.at(600, 0), 0xFF00FF00u);
    // x 280 is bitmap column 560, which lands at 560 x 600 / 1024 = 328.
    int first = -1;
    // Columns form the outer loop, so the search stops at the leftmost column with ink in any row.
    // The limits below leave room around 328 for the outline and the shape of the first letter.
    for (uint32_t x = 0; x < 600 && first < 0; ++x)
        for (uint32_t y = 0; y < 18; ++y)
            if (platform::alphaOf(w.at(x, y)) != 0) {
                first = int(x);
                break;
            }
    EXPECT_GE(first, 320);
    EXPECT_LE(first, 332);
}

TEST_F(TextRenderTest, OutlinedTextIsWhiteInsideABlackRingOnTransparent) {
    auto t = texture(256, 18);
    drawTextOutlined(0, "HIHO 8", 4, kLine, 17, 0xFFFFFF, 0x000000, t.get(), 0);
    // The bitmap is a mask: alpha fully on or off.
    for (uint32_t v : bufferRows(40)) ASSERT_TRUE((v & 0xF000) == 0 || (v & 0xF000) == 0xF000);

    const Texels tex = readTexels(*t);
    int white = 0, ring = 0;
    for (uint32_t y = 0; y < tex.height; ++y)
        for (uint32_t x = 0; x < tex.width; ++x) {
            const uint32_t c = tex.at(x, y);
            if (platform::alphaOf(c) == 0) {
                EXPECT_EQ(rgbMax(c), 0u) << x << "," << y;  // transparent is black
                continue;
            }
            if (platform::alphaOf(c) == 255 && rgbMax(c) >= 0xF0) ++white;
            // Partly transparent texels come from the filter mixing text with its surroundings, so
            // they say nothing about the ring.
            if (platform::alphaOf(c) < 255) continue;
            // An opaque texel belongs to the ring when it lies on the texture's border or has a
            // fully transparent texel beside, above or below it. The border test comes first
            // because it keeps the neighbour reads inside the texture.
            bool edge = false;
            if (x == 0 || y == 0 || x + 1 == tex.width || y + 1 == tex.height) edge = true;
            else
                edge = platform::alphaOf(tex.at(x - 1, y)) == 0 || platform::alphaOf(tex.at(x + 1, y)) == 0 ||
                       platform::alphaOf(tex.at(x, y - 1)) == 0 || platform::alphaOf(tex.at(x, y + 1)) == 0;
            if (!edge) continue;
            ++ring;
            // Not strictly 0, since the filter may blend a little of the white interior into a
            // ring texel.
            EXPECT_LE(rgbMax(c), 0x40u) << "white at the edge " << x << "," << y;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(ring, 20);
    // Beyond the text everything is transparent.
    for (uint32_t y = 0; y < 18; ++y) EXPECT_EQ(tex.at(250, y), 0u);
}

TEST_F(TextRenderTest, SpacingPlacesTheTextTwoBytesAtATime) {
    auto t = texture(256, 18);
    // Pairs at bitmap x 2 x 10 - 2 + 2 x 40 x k: the second "AB" is the
    // first one moved 80 columns right.
    drawTextOutlined(0, "ABAB", 10, kLine, 17, 0xFFFFFF, 0, t.get(), 40);
    // The pairs start at columns 18 and 98. The window of 8 to 87 holds the whole first pair with
    // its outline, and its copy 80 columns on holds the second; counting ink rules out a match
    // between two empty windows.
    int ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 8; x < 88; ++x) {
            ASSERT_EQ(bufferPixel(x, y), bufferPixel(x + 80, y)) << x << "," << y;
            ink += bufferOpaque(x, y);
        }
    EXPECT_GT(ink, 100);
    // Nothing drawn between or after the pairs.
    for (int y = 0; y < 40; ++y) {
        EXPECT_FALSE(bufferOpaque(80, y));
        EXPECT_FALSE(bufferOpaque(175, y));
    }
    // Without spacing the same string is one run of ink: "ABAB" then covers
    // column 80.
    drawTextOutlined(0, "ABAB", 10, kLine, 17, 0xFFFFFF, 0, t.get(), 0);
    // Any row will do, as a letter need not have ink in column 80 at every height.
    bool covered = false;
    for (int y = 0; y < 40; ++y) covered |= bufferOpaque(80, y);
    EXPECT_TRUE(covered);
}

TEST_F(TextRenderTest, SlotsTwoAndThreeAndBeyondDrawWithSlotZero) {
    auto t = texture(256, 18);
    auto print = [&](int slot) {
        drawTextOutlined(slot, "Mwg", 2, kLine, 17, 0xFFFFFF, 0, t.get(), 0);
        return bufferRows(40);
    };
    // The bitmap is compared, not the texture, so that a difference of a single pixel is not lost
    // in the scaling.
    const std::vector<uint32_t> slot0 = print(0);
    for (int slot : {2, 3, 4, 99, -1}) EXPECT_EQ(print(slot), slot0) << slot;
    // Slot 1 has another font and must look different; otherwise the matches above would also hold
    // for a renderer that ignored the slot.
    EXPECT_NE(print(1), slot0);
}

TEST_F(TextRenderTest, PlainTextIsOneColourWithFilledEdges) {
    auto t = texture(256, 18);
    drawTextPlain(0, kLine, 3, 17, 0x00FF00, "HH", t.get());
    int opaque = 0, edge = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint32_t v = bufferPixel(x, y);
            if (v & 0xF000) {
                ASSERT_EQ(v, 0xF0F0u);
                ++opaque;
            } else if (v) {
                // The text has one colour, so the mean of the neighbours is 15 however many there
                // are, and halving it gives 7. Alpha stays 0, which tells these pixels from the
                // text.
                ASSERT_EQ(v, 0x0070u);  // green halved
                ++edge;
            }
        }
    EXPECT_GT(opaque, 100);
    EXPECT_GT(edge, 20);
    const Texels tex = readTexels(*t);
    // Full alpha needs opaque source pixels throughout, so such a texel can hold nothing but the
    // text colour; the darker edge pixels show up only where alpha is lower.
    for (uint32_t c : tex.argb)
        if (platform::alphaOf(c) == 255) {
            ASSERT_EQ(c, 0xFF00FF00u);
        }
}

TEST_F(TextRenderTest, FarOffPositionsSpacingsAndRectanglesDrawSafely) {
    auto t = texture(64, 32);
    fillTexture(*t, 0xFF0000FF);
    // Measured against a 64 x 32 texture: empty, starting at negative coordinates, one texel too
    // wide, as wide as int allows, and reversed.
    const platform::Rect rects[] = {{0, 0, 0, 0}, {-5, -5, 10, 10}, {0, 0, 65, 18}, {INT_MIN, 0, INT_MAX, 10},
                                    {10, 10, 5, 5}};
    for (const platform::Rect& r : rects) {
        for (int x : {INT_MIN, -1000, INT_MAX})
            for (int spacing : {0, 1, INT_MAX}) {
                // Two bytes at a time, this string is "AB", one two-byte Shift-JIS character and a
                // lone "Z", so spaced printing also meets an odd byte at the end.
                drawTextOutlined(0, "AB\x82\xa0Z", x, r, 17, 0xFFFFFF, 0, t.get(), spacing);
                drawTextPlain(1, r, x, INT_MIN, 0xFFFFFF, "AB", t.get());
            }
    }
    // None of those rectangles lies inside the texture: it is untouched.
    for (uint32_t c : readTexels(*t).argb) ASSERT_EQ(c, 0xFF0000FFu);
    // Text pushed off to the right leaves a transparent copy.
    drawTextOutlined(0, "AB", INT_MAX, {0, 0, 64, 18}, 17, 0xFFFFFF, 0, t.get(), 7);
    EXPECT_EQ(readTexels(*t).at(0, 0), 0u);
}
