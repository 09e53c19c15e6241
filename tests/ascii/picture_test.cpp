// On the OpenGL device: an outlined line printed into a sprite's texture and
// a score drawn by the text layer, read back from the back buffer and left
// as a PNG file for a person to look at.
#include <algorithm>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/textrender.hpp"
#include "game/ascii.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "platform/text/text_context.hpp"
#include "sample/sample_ascii.hpp"
#include "support/glyph_sheet.hpp"
#include "support/picture.hpp"
#include "support/sprite_scene.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace platform;

constexpr uint32_t kBackground = 0xFF203050;

// Font-0 glyphs for the characters 32-127: sprite n is character n + 32 in
// a 16 x 16 cell at (n % 16, n / 16), 9 x 14 of it used; white with the
// coverage as alpha. The other sprites of the file show the blank cell.
anmbuild::Entry glyphEntry() {
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, testsupport::glyphSheet(96), "ascii");
    for (int n = 0; n < 263; ++n) {
        const int cell = n < 96 ? n : 0;
        e.sprites.push_back({float(cell % 16 * 16), float(cell / 16 * 16), 9, 14});
    }
    e.scripts = {{anmbuild::instr(-1, 0)}};
    return e;
}

anmbuild::Entry cardEntry() {
    anmbuild::Entry e = anmbuild::Entry::generated("@card", 256, 32);
    e.sprites = {{0, 0, 256, 18}};
    e.scripts = {{anmbuild::instr(-1, 0)}};
    return e;
}

using testsupport::Picture;
using testsupport::readBackBuffer;
using testsupport::savePng;

// Pixels of a rectangle that are near white, and near black.
std::pair<int, int> whiteAndBlack(const Picture& p, int x0, int y0, int x1, int y1) {
    int white = 0, black = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = p.at(x, y);
            const uint32_t lo = std::min({redOf(c), greenOf(c), blueOf(c)});
            const uint32_t hi = std::max({redOf(c), greenOf(c), blueOf(c)});
            white += lo >= 0xE0;
            black += hi <= 0x18;
        }
    return {white, black};
}

class TextPicture : public testsupport::TextScenePicture {
protected:
    void TearDown() override {
        AsciiInf::deleteGlobal();
        TextScenePicture::TearDown();
    }
};

}  // namespace

TEST_F(TextPicture, OutlinedSpriteTextAndAScore) {
    ASSERT_NO_FATAL_FAILURE(openScene("text picture", {{"ascii.anm", anmbuild::build({glyphEntry()}).bytes},
                                                       {"card.anm", anmbuild::build({cardEntry()}).bytes}}));
    Device* device = m_device;
    std::unique_ptr<SprtCtrlInf>& ctrl = m_ctrl;
    ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
    ctrl->loadAnim(7, "card.anm");
    SprtGroupInf* card = ctrl->anim(7);
    ASSERT_NE(card, nullptr);
    AsciiInf* layer = AsciiInf::create();
    ASSERT_NE(layer, nullptr);

    // The fixed states the game draws sprites with.
    testsupport::spriteDrawStates(*device, *ctrl);

    // A card name as a sprite script prints it, on a sprite placed by its
    // top-left corner.
    SprtInf name;
    name.initialize();
    ASSERT_EQ(SprtGroupInf::setSprite(&name, card, 0), 0);
    name.m_flags |= 1u << SPRT_HANCHOR_SHIFT | 1u << SPRT_VANCHOR_SHIFT;
    name.m_pos = {32, 40, 0};
    name.printText(0, 0xFFFFFF, 0x000000, 2, 0, "%s", "Sign of the Seven Lanterns");

    // A score at twice the size with shadows, and a line below it.
    layer->m_scale = {2.0f, 2.0f};
    layer->m_shadow = 1;
    layer->addText("SCORE", {32, 100, 0});
    layer->addCommaNumber(1234567, {140, 100, 0});
    layer->m_scale = {1.0f, 1.0f};
    layer->m_shadow = 0;
    layer->m_color = 0xFFFFFF80;
    layer->addFormatText({32, 140, 0}, "Hi %09d", 98765);
    layer->m_color = 0xFFFFFFFF;

    ASSERT_EQ(device->beginScene(), 0);
    device->clear(0, nullptr, ClearFlag::Target, kBackground, 1.0f);
    EXPECT_EQ(ctrl->drawSprt(&name), 0);
    AsciiInf::onDraw(layer);
    ctrl->flushSprtBatch();
    device->endScene();
    const Picture p = readBackBuffer(*device);
    // The text layer's pass ends on camera 1, the whole screen.
    EXPECT_EQ(g_mother.m_cameraIndex, 1);
    savePng(p, "text_layer.png");

    // The card name: white glyphs in a black ring.
    const auto [nameWhite, nameBlack] = whiteAndBlack(p, 32, 40, 288, 58);
    EXPECT_GT(nameWhite, 100);
    EXPECT_GT(nameBlack, 100);
    // The score: white glyphs and their shadows, the background at half
    // brightness.
    const auto [scoreWhite, scoreBlack] = whiteAndBlack(p, 32, 100, 400, 132);
    EXPECT_GT(scoreWhite, 200);
    EXPECT_EQ(scoreBlack, 0);
    int shadow = 0;
    for (int y = 100; y < 134; ++y)
        for (int x = 32; x < 400; ++x) {
            const uint32_t c = p.at(x, y);
            shadow += blueOf(c) >= 0x20 && blueOf(c) <= 0x30 && redOf(c) <= 0x14;
        }
    EXPECT_GT(shadow, 50);
    // The yellow line: red and green, little blue.
    int yellow = 0;
    for (int y = 140; y < 154; ++y)
        for (int x = 32; x < 160; ++x) {
            const uint32_t c = p.at(x, y);
            yellow += redOf(c) >= 0xE0 && greenOf(c) >= 0xE0 && blueOf(c) < 0xA0;
        }
    EXPECT_GT(yellow, 50);
    // Everywhere else the background.
    EXPECT_EQ(p.at(600, 400) & 0xFFFFFF, kBackground & 0xFFFFFF);
    EXPECT_EQ(p.at(20, 80) & 0xFFFFFF, kBackground & 0xFFFFFF);
}

namespace {

// The box of the pixels in a band that differ from the background.
struct Ink {
    int left = 100000, top = 100000, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
Ink inkIn(const Picture& p, int x0, int y0, int x1, int y1) {
    Ink ink;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = p.at(x, y);
            if (std::max({redOf(c), greenOf(c), blueOf(c)}) < 0x90) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

}  // namespace

// One line of the sample's own glyphs at scales 0.6, 1 and 2, and the side
// panel's power reading with its hundredths at 0.6: every glyph takes its
// cell at the line's scale and steps by 9 x scale, from the line's top-left
// corner.
TEST_F(TextPicture, OneLineAtThreeScalesWithTheSampleGlyphs) {
    const std::vector<uint8_t> ascii = sampleascii::asciiAnm();
    ASSERT_FALSE(ascii.empty());
    ASSERT_NO_FATAL_FAILURE(openScene("scaled text", {{"ascii.anm", ascii}}));
    m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
    AsciiInf* layer = AsciiInf::create();
    ASSERT_NE(layer, nullptr);
    testsupport::spriteDrawStates(*m_device, *m_ctrl);

    const float scales[3] = {0.6f, 1.0f, 2.0f};
    const float tops[3] = {40.0f, 80.0f, 120.0f};
    for (int k = 0; k < 3; ++k) {
        layer->m_scale = {scales[k], scales[k]};
        layer->addText("8888", {100.0f, tops[k], 0.0f});
    }
    layer->m_scale = {1.0f, 1.0f};
    layer->addText("2.", {540.0f, 152.0f, 0.0f});
    layer->m_scale = {0.6f, 0.6f};
    layer->addText("50", {560.0f, 159.0f, 0.0f});
    layer->m_scale = {1.0f, 1.0f};
    // The name grid's delete, end and space keys, 16 pixels apart as the
    // grid places them.
    for (int k = 0; k < 3; ++k) {
        const char key[2] = {static_cast<char>(0x7F + k), 0};
        layer->addText(key, {300.0f + 16.0f * static_cast<float>(k), 300.0f, 0.0f});
    }

    ASSERT_EQ(m_device->beginScene(), 0);
    m_device->clear(0, nullptr, ClearFlag::Target, kBackground, 1.0f);
    AsciiInf::onDraw(layer);
    m_ctrl->flushSprtBatch();
    m_device->endScene();
    const Picture p = readBackBuffer(*m_device);
    savePng(p, "text_scales.png");

    Ink ink[3];
    for (int k = 0; k < 3; ++k) {
        const int top = static_cast<int>(tops[k]);
        ink[k] = inkIn(p, 90, top - 4, 200, top + 32);
        // Four glyphs stepping 9 x scale from x 100, each 8 x 14 x scale.
        EXPECT_GE(ink[k].left, 100) << scales[k];
        EXPECT_LE(ink[k].right, 100 + static_cast<int>(27.0f * scales[k] + 8.0f * scales[k])) << scales[k];
        EXPECT_GE(ink[k].top, top) << scales[k];
        EXPECT_LE(ink[k].bottom, top + static_cast<int>(14.0f * scales[k])) << scales[k];
    }
    // The ink scales with the line: 0.6 and 2 times that of scale 1, give
    // or take a pixel of snapping.
    for (int k : {0, 2}) {
        EXPECT_NEAR(ink[k].height(), ink[1].height() * scales[k], 1.5) << scales[k];
        EXPECT_NEAR(ink[k].width(), ink[1].width() * scales[k], 2.0) << scales[k];
    }
    // The hundredths sit on the whole digits' line: their ink ends within a
    // pixel or two of the bottom of the "2".
    const Ink whole = inkIn(p, 540, 148, 549, 170), hundredths = inkIn(p, 560, 148, 575, 170);
    EXPECT_NEAR(hundredths.bottom, whole.bottom, 2);
    // The digits fill their 8 x 14 cell, so the whole "2" takes its 14 rows
    // and the hundredths 0.6 x 14 = 8.4 of them: 8 whole rows, and two
    // digits 0.6 x 8 = 4.8 wide 0.6 x 9 = 5.4 apart, about 10 columns.
    EXPECT_EQ(whole.height(), 14);
    EXPECT_GE(hundredths.height(), 8);
    EXPECT_GE(hundredths.width(), 9);
    // Each key is a small mark of its own cell, not a picture of the file's.
    for (int k = 0; k < 3; ++k) {
        const int x = 300 + 16 * k;
        const Ink key = inkIn(p, x - 2, 290, x + 15, 340);
        EXPECT_GT(key.right, 0) << k;
        EXPECT_GE(key.left, x) << k;
        EXPECT_LE(key.right, x + 14) << k;
        EXPECT_LE(key.bottom, 314) << k;
    }
}

