// On the OpenGL device: the ranking name entry after a game over (the
// ranking rows, the name being typed with its mark, the grid with its
// special cells) and the replay slot list, read back and left as PNG files
// for a person to look at.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "core/textrender.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/menu/pause.hpp"
#include "game/menu/ranking.hpp"
#include "game/score.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "platform/text/text_context.hpp"
#include "support/glyph_sheet.hpp"
#include "support/picture.hpp"
#include "support/sprite_scene.hpp"
#include "support/test_support.hpp"

namespace {

using namespace platform;
using anmbuild::i;
using anmbuild::instr;
using testsupport::Picture;

constexpr uint32_t kBackground = 0xFF182030;

// Text-layer glyphs of font 0: characters 32-127 as sprites 0-95 in 16 x 16
// cells, white with the coverage as alpha; the grid's three special cells
// (codes 0x7F-0x81, sprites 95-97) draw as '<', '>' and '_'.
anmbuild::Entry glyphEntry() {
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, testsupport::glyphSheet(95), "ascii");
    for (int n = 0; n < 120; ++n) {
        int cell = n < 95 ? n : 0;
        if (n == 95) cell = '<' - 32;
        if (n == 96) cell = '>' - 32;
        if (n == 97) cell = '_' - 32;
        e.sprites.push_back({float(cell % 16 * 16), float(cell / 16 * 16), 9, 14});
    }
    for (int n = 0; n < 15; ++n) e.scripts.push_back({instr(SPRTOP_END, 0)});
    return e;
}

// The system text file as the menu uses it: script 75, the background,
// shows the top-left 384 x 448 of a 512 x 512 texture over the play field.
anmbuild::Entry textEntry() {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 512, 512);
    e.sprites = {{0, 0, 384, 448}};
    for (int n = 0; n < 80; ++n)
        e.scripts.push_back(n == 75 ? anmbuild::Script{instr(SPRTOP_SPRITE, 0, {i(0)}),
                                                       instr(SPRTOP_POS, 0, {anmbuild::f(224), anmbuild::f(240), anmbuild::f(0)}),
                                                       instr(SPRTOP_WAIT, 0)}
                                    : anmbuild::Script{instr(SPRTOP_END, 0)});
    return e;
}

// Pixels of the rectangle close to the colour (each channel within 40).
int near(const Picture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = p.at(x, y);
            bool ok = true;
            for (int s = 0; s < 24; s += 8) ok = ok && std::abs(int((c >> s) & 0xFF) - int((colour >> s) & 0xFF)) <= 40;
            n += ok;
        }
    return n;
}

class PausePicture : public testsupport::TextScenePicture {
protected:
    void SetUp() override {
        openScene("pause picture", {{"ascii.anm", anmbuild::build({glyphEntry()}).bytes},
                                    {"text.anm", anmbuild::build({textEntry()}).bytes}});
        if (HasFatalFailure()) return;
        m_ctrl->loadAnim(0, "text.anm");
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        g_gameStateInf = GameStateInf{};
        g_scoreInf = new ScoreInf(nullptr, 0);
        ASSERT_NE(AsciiInf::create(), nullptr);
        ASSERT_NE(PauseInf::create(), nullptr);
    }

    void TearDown() override {
        PauseInf::deleteGlobal();
        AsciiInf::deleteGlobal();
        ScoreInf::deleteGlobal();
        TextScenePicture::TearDown();
        g_gameStateInf = GameStateInf{};
    }

    // One frame of the menu's drawing and the text layer's pass after it.
    Picture draw(const std::string& name) {
        Picture p = drawFrame(kBackground, name, [] {
            PauseInf::onDraw(g_pauseInf);
            AsciiInf::onDraw(g_asciiInf);
        });
        g_asciiInf->removeExpired();
        return p;
    }
};

TEST_F(PausePicture, RankingNameEntryAfterAGameOver) {
    GameStateInf& gs = g_gameStateInf;
    gs.m_difficulty = 1;
    gs.m_score = 1234567;  // 12,345,670 points
    gs.m_continues = 2;
    gs.m_stage = 4;
    const int32_t place = insertScoreRanking();
    ASSERT_EQ(place, 0);
    PauseInf& p = *g_pauseInf;
    p.m_state = PAUSE_GAMEOVER_RANKING;
    p.m_rankPlace = place;
    p.m_name.start(nullptr);
    p.m_name.type('K');
    p.m_name.type('i');
    p.m_name.type('r');
    p.m_name.m_grid.m_index = 30;  // 'e', column 4 of row 2
    const Picture pic = draw("pause_ranking.png");
    // The title line and the ten rows in grey, the place in yellow.
    EXPECT_GT(near(pic, 48, 64, 400, 80, 0xFFFFFF), 40) << "\"Score Ranking!!\"";
    EXPECT_GT(near(pic, 48, 96, 300, 110, 0xFFFF00), 100) << "the new first place";
    EXPECT_GT(near(pic, 48, 114, 300, 128, 0x808080), 100) << "the second row";
    EXPECT_GT(near(pic, 48, 258, 300, 272, 0x808080), 100) << "the tenth row";
    // The grid from (112, 320): 13 columns of 16 pixels, 7 rows of 18; the
    // selected cell in yellow.
    EXPECT_GT(near(pic, 112 + 16 * 4, 320 + 18 * 2, 112 + 16 * 5, 320 + 18 * 3, 0xFFFF00), 5);
    EXPECT_EQ(near(pic, 112 + 16 * 5, 320 + 18 * 2, 112 + 16 * 6, 320 + 18 * 3, 0xFFFF00), 0);
    EXPECT_GT(near(pic, 112, 320, 112 + 16 * 13, 320 + 18 * 7, 0x808080), 500);
}

TEST_F(PausePicture, TheFrozenPlayFieldIsCopiedIntoTheBackground) {
    g_mother.m_textAnm = m_ctrl->anim(0);
    PauseInf& p = *g_pauseInf;
    p.freeze(0);
    ASSERT_NE(p.m_backSprite, 0);
    m_funcCtrl.runCalcChain();  // the sprite's script takes its picture
    // The frame the menu opened in: a play field of one colour with a band.
    Device* d = m_device;
    g_mother.setupCameras();
    g_mother.selectCamera(1);
    ASSERT_EQ(d->beginScene(), 0);
    d->clear(0, nullptr, ClearFlag::Target, 0xFF2060C0u, 1.0f);
    const Rect band{32, 200, 416, 240};
    d->clear(1, &band, ClearFlag::Target, 0xFFE0A020u, 1.0f);
    PauseInf::onDraw(g_pauseInf);
    d->endScene();
    EXPECT_EQ(p.m_grabPending, 0);
    g_mother.m_textAnm = nullptr;

    // A later frame: whatever is behind, the background shows the copy.
    m_ctrl->invalidateSprtRenderState();
    ASSERT_EQ(d->beginScene(), 0);
    d->clear(0, nullptr, ClearFlag::Target, kBackground, 1.0f);
    m_ctrl->drawSprt(m_ctrl->findSprt(p.m_backSprite));
    m_ctrl->flushSprtBatch();
    d->endScene();
    const Picture pic = testsupport::readBackBuffer(*d);
    testsupport::savePng(pic, "pause_background.png");
    EXPECT_GT(near(pic, 40, 30, 400, 180, 0x2060C0), 40000) << "the play field's colour";
    EXPECT_GT(near(pic, 40, 205, 400, 235, 0xE0A020), 9000) << "the band, where it was";
    EXPECT_GT(near(pic, 420, 30, 640, 480, kBackground), 90000) << "nothing outside the field";
}

TEST_F(PausePicture, ReplaySlotListWithAnEmptyAndASelectedRow) {
    PauseInf& p = *g_pauseInf;
    p.m_state = PAUSE_SLOTS;
    p.m_cursor.m_count = PauseInf::kReplaySlots;
    p.m_cursor.m_index = 3;
    const Picture pic = draw("pause_slots.png");
    EXPECT_GT(near(pic, 48, 64 + 15 * 3, 400, 64 + 15 * 4, 0xFFFF00), 100) << "the selected row";
    EXPECT_GT(near(pic, 48, 64, 400, 79, 0x808080), 100) << "an empty slot";
    EXPECT_GT(near(pic, 48, 64 + 15 * 24, 400, 64 + 15 * 25, 0x808080), 100) << "slot 25";
}

}  // namespace
