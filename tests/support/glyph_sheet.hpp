#pragma once
// The glyph sheet of the picture tests' text layers: font 0's characters
// from 32 on, rasterised through the text service into 16 x 16 cells of a
// 256 x 128 sheet (character 32 + n at cell n, row by row), white with the
// coverage as alpha. Each test maps its own sprites onto the cells.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "anm/anmbuilder.hpp"
#include "platform/text/text_bitmap.hpp"
#include "platform/text/text_context.hpp"
#include "platform/text/text_font.hpp"

namespace testsupport {

inline anmbuild::Texels glyphSheet(int characters) {
    platform::TextFont font;
    platform::FontSpec fontSpec;
    fontSpec.face = "DejaVu Sans Mono";
    fontSpec.height = 14;
    fontSpec.pitchAndFamily = platform::kFixedPitch;
    EXPECT_EQ(font.create(fontSpec), 0);
    platform::TextBitmap bitmap;
    bitmap.create(256, 128, platform::Format::A8R8G8B8);
    platform::TextContext dc;
    dc.selectBitmap(&bitmap);
    dc.selectFont(&font);
    dc.setTextColor(0xFFFFFF);
    for (int n = 0; n < characters; ++n) {
        const char c[2] = {char(n + 32), 0};
        dc.textOut(n % 16 * 16, n / 16 * 16, c);
    }
    anmbuild::Texels texels;
    texels.format = anm::kFormatA8R8G8B8;
    texels.width = 256;
    texels.height = 128;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t coverage = bitmap.pixels()[size_t(y) * bitmap.stride() + size_t(x) * 4 + 2];
            texels.bytes.insert(texels.bytes.end(), {0xFF, 0xFF, 0xFF, coverage});
        }
    return texels;
}

}  // namespace testsupport
