// On the OpenGL device: the side panel with every field of the game state
// (high score, score with its continue digit, power, point value, graze,
// life and bomb icons with pieces, token slots, the boss bar with its marks
// and the card times), and a second picture with the stage-clear bonus,
// read back and left as PNG files for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "core/textrender.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/score.hpp"
#include "game/play/card.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "msg/msgbuilder.hpp"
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
using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;
using testsupport::Picture;

constexpr uint32_t kBackground = 0xFF202838;

// Text-layer glyphs: font 0's characters 32-127 as sprites 0-95 in 16 x 16
// cells, white with the coverage as alpha; sprites 243-252 are the digits
// again (the panel's digit sprites), every other sprite the blank cell.
anmbuild::Entry glyphEntry() {
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, testsupport::glyphSheet(96), "ascii");
    for (int n = 0; n < 256; ++n) {
        int cell = n < 96 ? n : 0;
        if (n >= 243 && n <= 252) cell = '0' - 32 + (n - 243);
        e.sprites.push_back({float(cell % 16 * 16), float(cell / 16 * 16), 9, 14});
    }
    // Scripts 0-14: hidden, except the bonus digits (5-12) and commas
    // (13, 14) placed in a row.
    for (int n = 0; n < 15; ++n) {
        if (n == 0) {  // the boss marker: placed by the panel
            e.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i('^' - 32)}), instr(SPRTOP_WAIT, 0)});
        } else if (n == 3 || n == 4) {  // the countdown digits
            e.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(243)}),
                                 instr(SPRTOP_POS, 0, {f(n == 3 ? 376.0f : 386.0f), f(23.0f), f(0)}),
                                 instr(SPRTOP_WAIT, 0)});
        } else if (n >= 5) {
            const float x = n <= 12 ? 176.0f + 12.0f * float(n - 5) : (n == 13 ? 194.0f : 230.0f);
            e.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(n <= 12 ? 243 : ',' - 32)}),
                                 instr(SPRTOP_POS, 0, {f(x), f(n <= 12 ? 300.0f : 306.0f), f(0)}),
                                 instr(SPRTOP_WAIT, 0)});
        } else {
            e.scripts.push_back({instr(SPRTOP_END, 0)});
        }
    }
    return e;
}

// The side panel's pictures: 64 x 64 texels in 16 x 16 blocks.
constexpr uint32_t kLifeFull = 0xFFFF60A0, kEmpty = 0xFF505050, kBombFull = 0xFF40D060;
constexpr uint32_t kToken[4] = {0xFF303030, 0xFFE04040, 0xFF40E040, 0xFF4060FF};
constexpr uint32_t kFrame = 0xFFC0C0C0, kBanner = 0xFFE0C040, kPanel = 0xFF304060;

anmbuild::Entry panelEntry() {
    const uint32_t blocks[4][4] = {
        {kLifeFull, kEmpty, kLifeFull /* left half */, kBombFull},
        {kToken[0], kToken[1], kToken[2], kToken[3]},
        {kFrame, kBanner, kPanel, kBombFull /* left half */},
        {0, 0, 0, 0},
    };
    anmbuild::Texels t;
    t.format = anm::kFormatA8R8G8B8;
    t.width = 64;
    t.height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t c = blocks[y / 16][x / 16];
            // The partial icons: the right half empty.
            if ((y / 16 == 0 && x / 16 == 2) || (y / 16 == 2 && x / 16 == 3)) c = x % 16 < 8 ? c : kEmpty;
            for (int k = 0; k < 4; ++k) t.bytes.push_back(uint8_t(c >> (8 * k)));
        }
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, t, "front");
    // Sprites: 0 life full, 1 empty, 2 life partial, 3 bomb full, 4-7 token
    // colours 0-3, 8 frame, 9 banner, 10 panel, 11 bomb partial.
    const float blocks16[12][2] = {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {0, 16}, {16, 16},
                                   {32, 16}, {48, 16}, {0, 32}, {16, 32}, {32, 32}, {48, 32}};
    for (const auto& b : blocks16) e.sprites.push_back({b[0] + 1, b[1] + 1, 14, 14});

    auto icon = [](float x, float y, int32_t full, int32_t partial) {
        anmbuild::Script s = {instr(SPRTOP_SPRITE, 0, {i(1)}), instr(SPRTOP_POS, 0, {f(x), f(y), f(0)}),
                              instr(SPRTOP_WAIT, 0), instr(SPRTOP_LABEL, 0, {i(2)}), instr(SPRTOP_SPRITE, 0, {i(full)}),
                              instr(SPRTOP_WAIT, 0), instr(SPRTOP_LABEL, 0, {i(3)}), instr(SPRTOP_SPRITE, 0, {i(1)}),
                              instr(SPRTOP_WAIT, 0)};
        for (int p = 7; p <= 11; ++p) {
            s.push_back(instr(SPRTOP_LABEL, 0, {i(p)}));
            s.push_back(instr(SPRTOP_SPRITE, 0, {i(p == 7 ? 1 : partial)}));
            s.push_back(instr(SPRTOP_WAIT, 0));
        }
        return s;
    };
    auto placed = [](int32_t sprite, float x, float y, float sx, float sy) {
        return anmbuild::Script{instr(SPRTOP_SPRITE, 0, {i(sprite)}), instr(SPRTOP_POS, 0, {f(x), f(y), f(0)}),
                                instr(SPRTOP_SCALE, 0, {f(sx), f(sy)}), instr(SPRTOP_WAIT, 0)};
    };
    for (int n = 0; n < 140; ++n) {
        if (n >= 13 && n <= 20) {
            e.scripts.push_back(icon(504.0f + 16.0f * float(n - 13), 104.0f, 0, 2));
        } else if (n >= 21 && n <= 28) {
            e.scripts.push_back(icon(504.0f + 16.0f * float(n - 21), 128.0f, 3, 11));
        } else if (n == 79) {
            e.scripts.push_back(placed(8, 548.0f, 240.0f, 4.4f, 1.6f));
        } else if (n == 80) {
            anmbuild::Script s = {instr(SPRTOP_SPRITE, 0, {i(4)}), instr(SPRTOP_WAIT, 0)};
            for (int k = 0; k < 3; ++k) {
                s.push_back(instr(SPRTOP_LABEL, 0, {i(7 + k)}));
                s.push_back(instr(SPRTOP_POS, 0, {f(528.0f + 20.0f * float(k)), f(240.0f), f(0)}));
                s.push_back(instr(SPRTOP_WAIT, 0));
            }
            for (int c = 0; c < 4; ++c) {
                s.push_back(instr(SPRTOP_LABEL, 0, {i(10 + c)}));
                s.push_back(instr(SPRTOP_SPRITE, 0, {i(4 + c)}));
                s.push_back(instr(SPRTOP_WAIT, 0));
            }
            e.scripts.push_back(s);
        } else if (n == 78) {
            e.scripts.push_back(placed(10, 240.0f, 212.0f, 7.0f, 3.0f));
        } else if (n >= 53 && n <= 62) {  // boss stars
            e.scripts.push_back(placed(8, 48.0f + 12.0f * float(n - 53), 40.0f, 0.6f, 0.6f));
        } else if (n == 120) {  // the name plate of stage 3
            e.scripts.push_back(placed(9, 300.0f, 40.0f, 6.0f, 0.8f));
        } else if (n == 85 || n == 43) {
            e.scripts.push_back(placed(9, 224.0f, n == 85 ? 176.0f : 280.0f, 10.0f, 1.0f));
        } else {
            e.scripts.push_back({instr(SPRTOP_END, 0)});
        }
    }
    return e;
}

anmbuild::Entry hiddenEntry(int scripts) {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 16, 16);
    e.sprites = {{0, 0, 16, 16}};
    for (int n = 0; n < scripts; ++n) e.scripts.push_back({instr(SPRTOP_END, 0)});
    return e;
}

// Pixels of the rectangle near the colour (each channel within 24).
int near(const Picture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = p.at(x, y);
            n += std::abs(int(redOf(c)) - int(redOf(colour))) <= 24 &&
                 std::abs(int(greenOf(c)) - int(greenOf(colour))) <= 24 &&
                 std::abs(int(blueOf(c)) - int(blueOf(colour))) <= 24;
        }
    return n;
}
int white(const Picture& p, int x0, int y0, int x1, int y1) { return near(p, x0, y0, x1, y1, 0xFFFFFFFF); }

class FrontPicture : public testsupport::TextScenePicture {
protected:
    void SetUp() override {
        std::vector<msgbuild::Script> scripts(1);
        scripts[0].push_back(msgbuild::op(0, MSG_END));
        const std::vector<uint8_t> msg = msgbuild::build(scripts).bytes;
        openScene("side panel picture", {{"ascii.anm", anmbuild::build({glyphEntry()}).bytes},
                                         {"front.anm", anmbuild::build({panelEntry()}).bytes},
                                         {"text.anm", anmbuild::build({hiddenEntry(80)}).bytes},
                                         {"st03logo.anm", anmbuild::build({hiddenEntry(4)}).bytes},
                                         {"st03_00a.msg", msg}});
        if (HasFatalFailure()) return;
        m_ctrl->loadAnim(0, "text.anm");
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        m_ctrl->loadAnim(FrontInf::kAnimSlot, "front.anm");

        g_gameStateInf = GameStateInf{};
        GameStateInf& gs = g_gameStateInf;
        gs.m_stage = 3;
        g_curStage = &g_stageTable[3];
        m_ctrl->loadAnim(FrontInf::kLogoSlot, "st03logo.anm");
        gs.m_difficulty = 1;
        gs.m_hiscore = 9876543;
        gs.m_score = 1234567;
        gs.m_continues = 2;
        gs.m_power = 250;
        gs.m_powerPerLevel = 100;
        gs.m_maxPower = 400;
        gs.m_pointValue = 1234567;
        gs.m_graze = 321;
        gs.m_lives = 3;
        gs.m_lifePieces = 2;
        gs.m_bombs = 2;
        gs.m_bombPieces = 4;
        gs.m_tokens.m_slots[0] = 1;
        gs.m_tokens.m_slots[1] = 2;
        gs.m_tokens.m_slots[2] = 3;
        g_mother.m_scene = SCENE_GAME;
        g_mother.m_freshGame = 0;
        g_scoreInf = new ScoreInf(nullptr, 0);

        ASSERT_NE(AsciiInf::create(), nullptr);
        m_front = FrontInf::create();
        ASSERT_NE(m_front, nullptr);
        m_front->startStage();
        m_front->showTokens(-1);
        FrontInf::onCalc(m_front);  // the panel sprites take their interrupts
    }

    void TearDown() override {
        CardInf::deleteGlobal();
        FrontInf::deleteGlobal();
        EnemyCtrlInf::deleteGlobal();
        AsciiInf::deleteGlobal();
        ScoreInf::deleteGlobal();
        TextScenePicture::TearDown();
        g_gameStateInf = GameStateInf{};
        g_curStage = &g_stageTable[0];
    }

    // One frame of the panel's drawing: its id sprites of layer 23, the
    // icons (59) and the numbers (44) with the text layer's pass 1 after.
    Picture draw(const std::vector<int32_t>& sprites, const std::string& name) {
        Picture p = drawFrame(kBackground, name, [&] {
            for (int32_t id : sprites)
                if (SprtInf* s = m_ctrl->findSprt(id)) m_ctrl->drawSprt(s);
            FrontInf::onDrawNumbers(m_front);
            FrontInf::onDrawIcons(m_front);
            AsciiInf::onDrawPanel(g_asciiInf);
        });
        g_asciiInf->removeExpired();
        return p;
    }

    FrontInf* m_front = nullptr;
};

TEST_F(FrontPicture, EveryFieldOfTheGameState) {
    // The boss bar at 60% with two marks, and the card times of a card that
    // ran 754 frames (12.56 s) with a recorded real time of 12.34 s.
    m_front->m_barShown = 0.6f;
    m_front->m_barMarks[0] = {0.8f, 0xFFFF4040u};
    m_front->m_barMarks[1] = {0.3f, 0xFF40FF40u};
    CardInf* card = CardInf::create();
    ASSERT_NE(card, nullptr);
    card->m_lastCardFrames = 754;
    card->m_encodedTime = CardInf::encodeCardTime(12, 34);
    m_front->showNotice(FRONT_NOTICE_NO_BONUS, 0);
    const Picture p = draw({m_front->m_cardTimeSprite}, "front_panel.png");

    // Right-aligned numbers end at x 620: high score 98,765,430, score
    // 12,345,672, power, point value 12,340, graze 321.
    for (int y : {48, 72, 152, 176, 200}) EXPECT_GT(white(p, 520, y, 621, y + 14), 12) << "row " << y;
    // The power: "2." from x 540, "/4." from x 574.
    EXPECT_GT(white(p, 540, 152, 558, 166), 5);
    EXPECT_GT(white(p, 574, 152, 600, 166), 5);
    EXPECT_EQ(white(p, 621, 40, 640, 220), 0);
    // Three full life icons, one of two pieces, the rest empty.
    EXPECT_GT(near(p, 500, 100, 544, 110, kLifeFull), 150);
    EXPECT_GT(near(p, 548, 98, 552, 110, kLifeFull), 10);
    EXPECT_GT(near(p, 556, 98, 560, 110, kEmpty), 10);
    EXPECT_GT(near(p, 564, 98, 630, 110, kEmpty), 150);
    EXPECT_EQ(near(p, 564, 98, 630, 110, kLifeFull), 0);
    // Two bombs and a partial one.
    EXPECT_GT(near(p, 500, 122, 528, 134, kBombFull), 100);
    EXPECT_GT(near(p, 532, 122, 536, 134, kBombFull), 10);
    // The token slots in their colours, inside the frame.
    EXPECT_GT(near(p, 522, 234, 534, 246, kToken[1]), 50);
    EXPECT_GT(near(p, 542, 234, 554, 246, kToken[2]), 50);
    EXPECT_GT(near(p, 562, 234, 574, 246, kToken[3]), 50);
    // The boss bar: white from x 40 to 238 (0.6 x 330), its marks drawn over it.
    EXPECT_GT(near(p, 40, 22, 238, 25, 0xFFFFFFFF) + near(p, 40, 22, 238, 25, 0xFFFF4040) +
                  near(p, 40, 22, 238, 25, 0xFF40FF40),
              300);
    EXPECT_GT(near(p, 40, 22, 138, 25, 0xFF40FF40), 100);
    EXPECT_EQ(near(p, 242, 20, 400, 27, 0xFFFFFFFF), 0);
    // The card times: the game time in white, the recorded one in grey.
    EXPECT_GT(white(p, 180, 192, 290, 206), 20);
    EXPECT_GT(near(p, 180, 208, 290, 222, 0xFF808080), 20);
}

TEST_F(FrontPicture, StageClearBonus) {
    g_gameStateInf.m_score = 0;
    m_front->showStageClear();
    m_front->showNotice(FRONT_NOTICE_BONUS, 4560000);
    const Picture p = draw({m_front->m_stageClearSprite, m_front->m_noticeSprite}, "front_stage_clear.png");
    // 3,000,000 centred on x 224 at y 200, over the banner.
    EXPECT_GT(white(p, 180, 200, 270, 214), 12);
    EXPECT_GT(near(p, 160, 170, 290, 182, kBanner), 500);
    // The bonus digits of the notice (4,560,000: seven digits from script 6 on).
    int digits = 0;
    for (int k = 0; k < FrontInf::kBonusDigitCount; ++k) {
        SprtInf& d = m_front->m_bonusDigits[k];
        if (d.m_file) ++digits;
    }
    EXPECT_EQ(digits, 7);
}

TEST_F(FrontPicture, BossBarCountdownPlateStarsAndMarker) {
    // A boss at 60% of its life, 8.50 s left in its phase, three stars, in
    // section 24 of stage 3; the player 100 pixels to its right.
    g_gameStateInf.m_sectionId = 24;
    ASSERT_NE(EnemyCtrlInf::create("none.ecl"), nullptr);
    EnemyInf* boss = new EnemyInf("boss");
    boss->m_flags |= ENEMY_BOSS;
    boss->m_lifeInf.m_life = 600;
    boss->m_lifeInf.m_maxLife = 1000;
    boss->m_final.m_pos = {-100.0f, 120.0f, 0.0f};
    g_enemyCtrlInf->m_boss[0] = boss;
    m_front->m_bossStars = 3;
    m_front->m_bossCountdown = 8;
    m_front->m_bossCountdownHundredths = 50;
    for (int i = 0; i < 30; ++i) FrontInf::onCalc(m_front);
    EXPECT_FLOAT_EQ(m_front->m_barShown, 0.6f);
    ASSERT_NE(m_ctrl->findSprt(m_front->m_namePlateSprite), nullptr);
    EXPECT_EQ(m_ctrl->findSprt(m_front->m_namePlateSprite)->m_scriptIndex, 120);
    std::vector<int32_t> sprites = {m_front->m_namePlateSprite};
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(m_ctrl->findSprt(m_front->m_bossStarSprites[k]), nullptr) << k;
        sprites.push_back(m_front->m_bossStarSprites[k]);
    }
    EXPECT_EQ(m_front->m_bossStarSprites[3], 0);
    // The marker sits under the boss at the bottom edge, opaque: the player
    // is 100 pixels away.
    const SprtInf& marker = m_front->m_panelSprites[FrontInf::kBossMarker];
    EXPECT_FLOAT_EQ(marker.m_pos.x, 124.0f);
    EXPECT_FLOAT_EQ(marker.m_pos.y, 480.0f);
    EXPECT_EQ(marker.m_color >> 24, 255u);
    EXPECT_EQ(m_front->m_panelSprites[FrontInf::kCountdownDigit0].m_spriteIndex, 243 + 0);
    EXPECT_EQ(m_front->m_panelSprites[FrontInf::kCountdownDigit0 + 1].m_spriteIndex, 243 + 8);
    m_front->m_barMarks[0] = {0.4f, 0xFF40A0FFu};
    const Picture p = draw(sprites, "front_boss.png");

    // The bar to x 238, its mark to x 172; the countdown "08.50".
    EXPECT_GT(near(p, 40, 22, 172, 25, 0xFF40A0FF), 100);
    EXPECT_GT(near(p, 172, 22, 238, 25, 0xFFFFFFFF), 50);
    EXPECT_GT(white(p, 370, 16, 420, 36), 20);
    EXPECT_GT(near(p, 280, 34, 320, 46, kBanner), 100);
    EXPECT_GT(near(p, 40, 34, 80, 46, kFrame), 30);

    delete boss;
    EXPECT_EQ(g_enemyCtrlInf->m_boss[0], nullptr);
    FrontInf::onCalc(m_front);  // without a boss the bar goes and the plate leaves
    EXPECT_EQ(m_front->m_barShown, 0.0f);
    EXPECT_EQ(m_front->m_namePlateSprite, 0);
}

}  // namespace
