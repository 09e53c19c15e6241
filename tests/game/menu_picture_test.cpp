// The in-game menus of the sample data as the game draws them: the real
// stage objects on the OpenGL device, the picture composed through both
// render targets (the tint a menu gives the field is the final pass's), and
// the menus over what play left on the field: the stage's title banner and
// the difficulty label of a fresh start, a busy field of bullets. The
// pictures are left in the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "field_picture.hpp"
#include "game/loading.hpp"
#include "game/menu/pause.hpp"
#include "game/play/bullet.hpp"
#include "support/picture.hpp"

namespace {

using testsupport::Picture;

// The texts' contrast the menus keep against what is behind them.
constexpr double kLegible = 4.5;

// The sample's menus are centred on the field's middle column.
constexpr uint32_t kMenuLeft = 112, kMenuRight = 336;

class MenuPicture : public gametest::FieldPicture {
protected:
    void SetUp() override {
        FieldPicture::SetUp();
        if (HasFatalFailure()) return;
        boot();
        // The title lets the loading screen's signature go before a game.
        m_ctrl->releaseAnim(LoadingInf::kSignatureSlot);
        // The frame as the game composes it: the supervisor's passes through
        // both render targets, which the loading screen bound before the
        // composition sprites existed.
        g_mother.createComposeSprites();
        g_mother.registerDrawPasses();
        g_mother.releaseRenderTargets();
        g_mother.setupRenderTargets();
        ASSERT_NE(g_mother.m_renderTargetA, nullptr);
    }
    void TearDown() override {
        g_mother.releaseRenderTargets();
        g_mother.deleteComposeSprites();
        FieldPicture::TearDown();
    }

    // Frames of play with `live` held in the first of them, each drawn, as
    // the frame loop runs them.
    void play(int n, uint32_t live = 0) {
        for (int k = 0; k < n; ++k) {
            g_gameStateInf.m_lives = 2;
            g_input.m_livePrev = g_input.m_live;
            g_input.m_live = k == 0 ? live : 0;
            g_input.updateLive();
            pump();
            g_funcCtrl->runCalcChain();
            picture("");
        }
    }
    // Stage 1 played idle up to its first busy moment of the waves.
    void playToABusyField() {
        setFreshRun();
        ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
        for (int n = 0; n < 3000 && liveBullets() < 100; ++n) {
            g_gameStateInf.m_lives = 2;
            calcFrame();
        }
        ASSERT_GE(liveBullets(), 100);
    }
    // The run ends as the player's last death ends it: the menu opens in the
    // player's calc, and the world sprites' calc still runs in that frame.
    void endTheRun() {
        PauseInf::openGameOverMenu();
        m_ctrl->calcWorld();
    }

    static int32_t liveBullets() {
        int32_t n = 0;
        const BulletDataInf* b = g_bulletInf->records();
        for (int32_t i = 0; i < kBulletPoolSize; ++i) n += b[i].m_state != BULLETSTATE_FREE ? 1 : 0;
        return n;
    }
};

// Pixels of the rectangle within `tolerance` of the colour on each channel.
int near(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t rgb, int tolerance) {
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t c = p.at(x, y);
            bool close = true;
            for (int s = 0; s < 24; s += 8)
                close = close && std::abs(int(c >> s & 255) - int(rgb >> s & 255)) <= tolerance;
            n += close;
        }
    return n;
}

// The middle of the pixels of a colour family in a rectangle: the lit
// entries of the sample's menus are yellow (red and green high, blue low).
struct Spot {
    int count = 0;
    double x = 0, y = 0;
};
Spot yellow(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    Spot s;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t c = p.at(x, y);
            if ((c >> 16 & 255) > 200 && (c >> 8 & 255) > 200 && (c & 255) < 150) {
                ++s.count;
                s.x += x;
                s.y += y;
            }
        }
    if (s.count) {
        s.x /= s.count;
        s.y /= s.count;
    }
    return s;
}

// A line of text: its core (the brightest pixels of its rectangle) against
// the middle of what is behind it (the rectangle's median: the glyphs
// cover less than half of it).
double textContrast(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return testsupport::contrastRatio(testsupport::luminancePercentile(p, x0, y0, x1, y1, 98),
                                      testsupport::luminancePercentile(p, x0, y0, x1, y1, 50));
}

// The rows of a menu's texts, 24 pixels apart from the title's; the title
// row is the big font's.
struct Row {
    const char* what;
    uint32_t top, bottom;
};

void expectRowsLegible(const Picture& p, const char* menu, std::initializer_list<Row> rows) {
    for (const Row& r : rows) {
        const double c = textContrast(p, kMenuLeft + 40, r.top, kMenuRight - 40, r.bottom);
        std::printf("%s, %s: contrast %.2f\n", menu, r.what, c);
        EXPECT_GE(c, kLegible) << menu << ": " << r.what;
    }
}

constexpr Row kPauseRows[] = {
    {"title", 158, 180}, {"Resume", 200, 216}, {"Return to Title", 224, 240},
    {"Save Replay", 248, 264}, {"Restart", 272, 288},
};

// A pause while the stage's title banner and the fresh start's difficulty
// label are up (stage 3 in practice on Easy, stage 1 on Normal): the menu
// and its backdrop lie over both, so no pixel of the banner's blue band or
// of the label's green shows among the menu's texts.
TEST_F(MenuPicture, APauseDuringTheStageBannerDrawsTheMenuAboveTheBannerAndTheLabel) {
    struct Case {
        int32_t stage, difficulty;
        bool practice;
        uint32_t labelRgb;
        const char* name;
    };
    const Case cases[] = {
        {3, 0, true, 0x80FF80, "pause_over_banner_stage3_practice.png"},
        {1, 1, false, 0x80C0FF, "pause_over_banner_stage1.png"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setFreshRun(k.stage);
        g_gameStateInf.m_difficulty = k.difficulty;
        if (k.practice) g_gameStateInf.m_flags |= GAME_PRACTICE;
        ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
        // The banner has faded in by frame 30 and holds; the label holds
        // from frame 10 to 130.
        play(45);
        const Picture before = picture("");
        ASSERT_GT(near(before, kMenuLeft, 180, kMenuRight, 214, 0x203060, 12), 2000) << "the banner is up";
        ASSERT_GT(near(before, 190, 230, 260, 246, k.labelRgb, 40), 20) << "the label is up";
        play(30, INPUT_PAUSE);
        ASSERT_EQ(g_pauseInf->m_state, PAUSE_MENU);
        const Picture p = picture(k.name);
        // Among the menu's texts, from the title to the last item.
        EXPECT_EQ(near(p, kMenuLeft + 16, 156, kMenuRight - 16, 290, 0x203060, 12), 0) << "the banner's band";
        EXPECT_EQ(near(p, kMenuLeft + 16, 156, kMenuRight - 16, 290, k.labelRgb, 40), 0) << "the difficulty label";
        expectRowsLegible(p, k.name, {kPauseRows[0], kPauseRows[1], kPauseRows[2], kPauseRows[3], kPauseRows[4]});
        leaveGame(SCENE_TITLE);
    }
}

// The question after "Return to Title": the cursor moves over its answers
// with up and down (0 yes, 1 no, starting on no), so the answers stand one
// above the other in that order, in the menu's column, and read against
// the menu's backdrop.
TEST_F(MenuPicture, TheConfirmationsAnswersStandOneAboveTheOtherAsTheCursorMovesThem) {
    playToABusyField();
    play(20, INPUT_PAUSE);
    ASSERT_EQ(g_pauseInf->m_state, PAUSE_MENU);
    play(1, INPUT_DOWN);
    play(1, INPUT_SHOT);
    ASSERT_EQ(g_pauseInf->m_state, PAUSE_CONFIRM);
    play(45);
    ASSERT_EQ(g_pauseInf->m_cursor.m_index, 1) << "the question starts on no";
    const Picture onNo = picture("pause_really_no.png");
    play(1, INPUT_UP);
    ASSERT_EQ(g_pauseInf->m_cursor.m_index, 0);
    play(10);
    const Picture onYes = picture("pause_really_yes.png");
    play(1, INPUT_DOWN);
    ASSERT_EQ(g_pauseInf->m_cursor.m_index, 1);
    play(10);
    const Picture backOnNo = picture("");

    // The lit answer, below the menu's four entries in its column.
    auto litAnswer = [](const Picture& p) { return yellow(p, kMenuLeft + 8, 296, kMenuRight - 8, 384); };
    const Spot no = litAnswer(onNo), yes = litAnswer(onYes), no2 = litAnswer(backOnNo);
    ASSERT_GT(no.count, 20);
    ASSERT_GT(yes.count, 20);
    std::printf("the lit answer: no at (%.0f, %.0f), yes at (%.0f, %.0f)\n", no.x, no.y, yes.x, yes.y);
    EXPECT_LT(yes.y + 16, no.y) << "yes (up) above no (down)";
    EXPECT_NEAR(yes.x, no.x, 12) << "in one column";
    EXPECT_NEAR(no2.y, no.y, 1);
    for (const Picture* p : {&onNo, &onYes}) {
        const Spot lit = p == &onNo ? no : yes;
        const uint32_t top = static_cast<uint32_t>(lit.y) - 8;
        const double c = textContrast(*p, kMenuLeft + 40, top, kMenuRight - 40, top + 16);
        std::printf("the lit answer: contrast %.2f\n", c);
        EXPECT_GE(c, kLegible);
    }
    // The question, and the answer that is not lit.
    const double really = textContrast(onNo, kMenuLeft + 40, static_cast<uint32_t>(no.y) - 56,
                                       kMenuRight - 40, static_cast<uint32_t>(no.y) - 40);
    const double other = textContrast(onNo, kMenuLeft + 40, static_cast<uint32_t>(no.y) - 32,
                                      kMenuRight - 40, static_cast<uint32_t>(no.y) - 16);
    std::printf("\"Really?\": contrast %.2f, the other answer %.2f\n", really, other);
    EXPECT_GE(really, kLegible);
    EXPECT_GE(other, kLegible);
}

// The pause menu and the game-over menu over stage 1's busy waves: every
// text reads against what is behind it.
TEST_F(MenuPicture, ThePauseAndGameOverMenusReadOverABusyField) {
    playToABusyField();
    play(20, INPUT_PAUSE);
    ASSERT_EQ(g_pauseInf->m_state, PAUSE_MENU);
    const Picture pause = picture("pause_busy_field.png");
    expectRowsLegible(pause, "pause", {kPauseRows[0], kPauseRows[1], kPauseRows[2], kPauseRows[3], kPauseRows[4]});
    play(1, INPUT_PAUSE);
    play(20);
    ASSERT_EQ(g_pauseInf->m_state, PAUSE_IDLE);

    // A run below every default ranking entry goes straight to the menu.
    g_gameStateInf.m_score = 0;
    endTheRun();
    play(40);
    ASSERT_EQ(g_pauseInf->m_state, PAUSE_GAMEOVER_MENU);
    const Picture over = picture("game_over_busy_field.png");
    expectRowsLegible(over, "game over", {{"title", 158, 180}, {"Continue", 200, 216}, {"Return to Title", 224, 240},
                                          {"Save Replay", 248, 264}, {"Restart", 272, 288}});
}

// The brightest pixel of a rectangle, as the sum of its channels.
uint32_t brightest(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    uint32_t most = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t c = p.at(x, y);
            most = std::max(most, (c >> 16 & 255) + (c >> 8 & 255) + (c & 255));
        }
    return most;
}

// What play left on the field's last layers is dimmed under the pause with
// the rest of the field: the notice of a recorded run's first stage.
TEST_F(MenuPicture, ThePauseDimsWhatPlayLeftOnTheFieldsLastLayers) {
    setFreshRun();
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    play(45);
    const uint32_t lit = brightest(picture("pause_notice_in_play.png"), 150, 430, 300, 450);
    play(30, INPUT_PAUSE);
    ASSERT_EQ(g_pauseInf->m_state, PAUSE_MENU);
    const uint32_t paused = brightest(picture("pause_notice_paused.png"), 150, 430, 300, 450);
    std::printf("\"Recording a replay\": brightest %u in play, %u paused\n", lit, paused);
    EXPECT_GT(lit, 600u);
    EXPECT_LT(paused, lit / 2);
}

// After a game over on stage 1's busy waves the ranking table and the name
// grid read against what is behind them: every row at 4.5:1 or more, and
// nothing of the field between them (under the table, beside the grid)
// shows bright enough to take the grey letters below 4.5:1.
TEST_F(MenuPicture, TheRankingAndItsNameGridReadOverABusyField) {
    playToABusyField();
    g_gameStateInf.m_score = 5000000;  // 50,000,000 points: the first place
    endTheRun();
    play(30);
    ASSERT_EQ(g_pauseInf->m_state, PAUSE_GAMEOVER_RANKING);
    ASSERT_EQ(g_pauseInf->m_rankPlace, 0);
    g_pauseInf->m_name.type('K');
    g_pauseInf->m_name.type('i');
    play(2);
    const Picture p = picture("ranking_busy_field.png");

    struct Area {
        std::string what;
        uint32_t x0, y0, x1, y1;
    };
    // The title, the ten rows from (48, 96) 18 apart, the grid's seven rows
    // from (112, 320) 18 apart, 13 cells of 16 pixels.
    std::vector<Area> texts = {{"\"Score Ranking!!\"", 150, 64, 300, 78}};
    for (uint32_t r = 0; r < 10; ++r)
        texts.push_back({"ranking row " + std::to_string(r + 1), 48, 96 + 18 * r, 400, 110 + 18 * r});
    for (uint32_t r = 0; r < 7; ++r)
        texts.push_back({"grid row " + std::to_string(r + 1), 112, 320 + 18 * r, 320, 334 + 18 * r});
    double greyCore = 1.0;
    for (const Area& a : texts) {
        const double core = testsupport::luminancePercentile(p, a.x0, a.y0, a.x1, a.y1, 98);
        const double c =
            testsupport::contrastRatio(core, testsupport::luminancePercentile(p, a.x0, a.y0, a.x1, a.y1, 50));
        std::printf("ranking, %s: contrast %.2f\n", a.what.c_str(), c);
        EXPECT_GE(c, kLegible) << a.what;
        // The first place is the run's, in yellow; the rest are grey.
        if (a.what != "ranking row 1") greyCore = std::min(greyCore, core);
    }
    // Where no letter is: under the table, beside the grid.
    const Area behind[] = {{"under the table", 48, 280, 400, 316},
                           {"left of the grid", 48, 320, 104, 446},
                           {"right of the grid", 328, 320, 400, 446}};
    for (const Area& a : behind) {
        const double c =
            testsupport::contrastRatio(greyCore, testsupport::luminancePercentile(p, a.x0, a.y0, a.x1, a.y1, 99));
        std::printf("ranking, the grey letters over the brightest of the field %s: %.2f\n", a.what.c_str(), c);
        EXPECT_GE(c, kLegible) << a.what;
    }
}

}  // namespace
