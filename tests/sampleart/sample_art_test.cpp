// The sample data's painted pictures, left in the test output folder to be
// looked at: the three portraits, the title's background and its logo.
#include <gtest/gtest.h>

#include "sample/sample_art.hpp"
#include "support/picture.hpp"

namespace {

using samplecanvas::Canvas;

testsupport::Picture pictureOf(const Canvas& c) {
    testsupport::Picture p;
    p.width = static_cast<uint32_t>(c.width);
    p.height = static_cast<uint32_t>(c.height);
    p.argb = c.pixels;
    return p;
}

uint32_t alphaAt(const Canvas& c, int x, int y) { return c.pixels[static_cast<size_t>(y) * c.width + x] >> 24; }

float brightness(const Canvas& c, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = c.pixels[static_cast<size_t>(y) * c.width + x];
            sum += (p >> 16 & 255) + (p >> 8 & 255) + (p & 255);
        }
    return static_cast<float>(sum / (3.0 * (x1 - x0) * (y1 - y0)));
}

}  // namespace

// Each portrait fills its card but for the rounded corners, and no two
// characters look alike.
TEST(SampleArt, ThreePortraitsOnTheirCards) {
    constexpr int kW = 96, kH = 144;
    Canvas sheet(3 * kW + 3 * 2 * kW, 2 * kH);
    for (int k = 0; k < 3; ++k) {
        sampleart::portrait(sheet, k * kW, 0, kW, kH, k);
        sampleart::portrait(sheet, 3 * kW + k * 2 * kW, 0, 2 * kW, 2 * kH, k);
    }
    testsupport::savePng(pictureOf(sheet), "sample_portraits.png");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(alphaAt(sheet, k * kW, 0), 0u) << k;
        EXPECT_EQ(alphaAt(sheet, k * kW + kW / 2, kH / 2), 255u) << k;
        EXPECT_EQ(alphaAt(sheet, k * kW + kW / 2, kH - 2), 255u) << k;
    }
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            int differing = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (sheet.pixels[static_cast<size_t>(y) * sheet.width + a * kW + x] !=
                        sheet.pixels[static_cast<size_t>(y) * sheet.width + b * kW + x])
                        ++differing;
            EXPECT_GT(differing, kW * kH / 2) << a << " and " << b;
        }
}

// The title's picture is opaque, and the part under the main menu is darker
// than the moonlit sky above it.
TEST(SampleArt, TitleBackgroundAndLogo) {
    Canvas c(640, 480 + 128);
    sampleart::titleBackground(c, 0, 0);
    ASSERT_TRUE(sampleart::logo(c, 0, 480, 320, 128, "kiro", 80));
    testsupport::savePng(pictureOf(c), "sample_title_art.png");
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 5) ASSERT_EQ(alphaAt(c, x, y), 255u) << x << "," << y;
    EXPECT_LT(brightness(c, 440, 220, 560, 440), brightness(c, 520, 10, 640, 130) * 0.6f);
    EXPECT_GT(alphaAt(c, 160, 480 + 64), 0u);
}
