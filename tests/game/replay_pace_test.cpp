// A replay ends with the score of the run it recorded however its frames are
// drawn: the last stage of the sample data played to its clear (the boss,
// the dialogue after it, the all-clear bonus, the items collected at the
// clear) with every frame drawn, then played back from the file with every
// frame drawn, with only every third frame drawn (the frame skip, at each
// of its three phases against the stage's start) and with the skip key
// held. Score and graze are compared every 60 stage frames and at the end.
// The playback ends where the all-clear bonus is given (the menu at the
// replay's end freezes the game there), while the run it recorded goes on
// through the all-clear countdown to the ending and collects the items
// still flying to the player: the replay's score is the run's at the bonus.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "game_world.hpp"

namespace {

using gametest::GameWorld;

constexpr int32_t kMaxFrames = 30000;  // far beyond the stage's length

// The recorded input of stage frame n: the shot held, let go one frame in
// twelve (which also moves the dialogue on), weaving over the lower field.
uint32_t scriptedInput(int32_t n) {
    if (n < 40) return INPUT_DOWN;
    const uint32_t weave = (n / 50) % 2 == 0 ? INPUT_LEFT : INPUT_RIGHT;
    return n % 12 == 11 ? weave : INPUT_SHOT | weave;
}

struct Pace {
    const char* name;
    int32_t drawEvery;  // 1: every frame; 3: the frame skip of 2
    int32_t phase;      // which frame of the stage's first drawEvery is drawn
    bool skipKey;       // the fast-forward key held
};

struct RunEnd {
    int32_t score = -1, graze = -1, lives = -1, stageFrame = -1;
    std::map<int32_t, std::pair<int32_t, int32_t>> course;  // stage frame -> score, graze
    int32_t bonusFrame = -1, bonusScore = -1, bonusGraze = -1;  // after the all-clear bonus's frame
    int32_t itemsAtBonus = 0;                                     // items still live then
};

class ReplayPace : public GameWorld {
protected:
    // The generator is left as it was found: later cases that do not seed
    // it play on from there.
    void SetUp() override {
        m_savedRand = g_rand;
        GameWorld::SetUp();
    }
    void TearDown() override {
        GameWorld::TearDown();
        g_rand = m_savedRand;
    }
    decltype(g_rand) m_savedRand{};

    // One pass of the frame loop; the draw chain only when `draw`.
    static void pass(uint32_t live, bool draw) {
        g_input.m_livePrev = g_input.m_live;
        g_input.m_live = live;
        g_input.updateLive();
        pump();
        g_funcCtrl->runCalcChain();
        if (draw) g_funcCtrl->runDrawChain();
    }

    // The run never ends in a game over: on its last life it is given two
    // again, from the game state alone, so its playback meets the same.
    static void keepLives() {
        if (g_gameStateInf.m_lives < 1) g_gameStateInf.m_lives = 2;
    }

    static void note(RunEnd& r) {
        const GameStateInf& gs = g_gameStateInf;
        // The bonus turns the side panel's score extends off.
        if (r.bonusFrame < 0 && g_frontInf && (g_frontInf->m_panelFlags & FRONT_NO_EXTENDS)) {
            r.bonusFrame = gs.m_stageFrame;
            r.bonusScore = gs.m_score;
            r.bonusGraze = gs.m_graze;
            r.itemsAtBonus = g_itemInf ? g_itemInf->m_liveCount : 0;
        }
        if (gs.m_stageFrame % 60 == 0 && !r.course.count(gs.m_stageFrame))
            r.course[gs.m_stageFrame] = {gs.m_score, gs.m_graze};
    }

    static void finish(RunEnd& r) {
        r.score = g_gameStateInf.m_score;
        r.graze = g_gameStateInf.m_graze;
        r.lives = g_gameStateInf.m_lives;
        r.stageFrame = g_gameStateInf.m_stageFrame;
    }

    static void freshRun() {
        setFreshRun(6);
        g_gameStateInf.m_difficulty = 0;
        g_gameStateInf.m_character = 1;
        g_gameStateInf.m_shotType = 1;
    }

    // Records the stage to the ending's request and saves the replay.
    RunEnd record(const char* file) {
        RunEnd r;
        freshRun();
        g_rand.setSeed(0x6A21);
        GameInf* game = startGame(REPLAY_RECORD);
        EXPECT_NE(game, nullptr);
        if (!game) return r;
        for (int32_t n = 0; n < kMaxFrames && g_mother.m_requestedScene == SCENE_GAME; ++n) {
            pass(scriptedInput(g_gameStateInf.m_stageFrame), true);
            keepLives();
            note(r);
        }
        EXPECT_EQ(g_mother.m_requestedScene, SCENE_ENDING) << "the recorded run never reached its ending";
        finish(r);
        EXPECT_NE(g_replayInf, nullptr);
        if (g_replayInf) {
            EXPECT_EQ(g_replayInf->save(file, "TESTER", false), 0);
        }
        leaveGame(SCENE_TITLE);
        return r;
    }

    // Plays the file back at the pace until the menu at the replay's end
    // opens.
    RunEnd playBack(const char* file, const Pace& pace) {
        RunEnd r;
        g_gameStateInf = GameStateInf{};
        freshRun();
        g_rand.setSeed(0x1111);
        g_mother.m_requestedScene = SCENE_GAME;
        std::snprintf(g_replayName, sizeof g_replayName, "%s", file);
        GameInf* game = startGame(REPLAY_PLAYBACK);
        EXPECT_NE(game, nullptr);
        if (!game) return r;
        for (int32_t n = 0; n < kMaxFrames && g_mother.m_requestedScene == SCENE_GAME; ++n) {
            if (g_pauseInf && g_pauseInf->m_state != PAUSE_IDLE) break;
            pass(pace.skipKey ? uint32_t{INPUT_SKIP} : 0u, n % pace.drawEvery == pace.phase);
            keepLives();
            note(r);
        }
        EXPECT_TRUE(g_pauseInf && g_pauseInf->m_state != PAUSE_IDLE) << pace.name << ": the replay never ended";
        // Under the menu the game stands still: nothing more is scored.
        const int32_t atEnd = g_gameStateInf.m_score;
        for (int32_t n = 0; n < 60; ++n) pass(pace.skipKey ? uint32_t{INPUT_SKIP} : 0u, n % pace.drawEvery == 0);
        EXPECT_EQ(g_gameStateInf.m_score, atEnd) << pace.name << ": scored under the menu at the replay's end";
        finish(r);
        leaveGame(SCENE_TITLE);
        return r;
    }
};

TEST_F(ReplayPace, TheLastStagePlayedBackAtAnyPaceEndsWithTheRecordedScore) {
    boot();
    const RunEnd rec = record("pace.rpy");
    ASSERT_GE(rec.bonusFrame, 0) << "the recorded run gave no all-clear bonus";
    // Items were still on their way at the bonus, and the run collected
    // them before its ending: its score there is above the replay's end.
    EXPECT_GT(rec.itemsAtBonus, 0);
    EXPECT_GT(rec.score, rec.bonusScore);
    const Pace paces[] = {
        {"every frame drawn", 1, 0, false},
        {"every third frame drawn, phase 0", 3, 0, false},
        {"every third frame drawn, phase 1", 3, 1, false},
        {"every third frame drawn, phase 2", 3, 2, false},
        {"skip key held", 1, 0, true},
    };
    for (const Pace& pace : paces) {
        const RunEnd back = playBack("pace.rpy", pace);
        for (const auto& [frame, values] : back.course) {
            const auto it = rec.course.find(frame);
            if (it == rec.course.end()) continue;
            EXPECT_EQ(values, it->second) << pace.name << ": score and graze at stage frame " << frame;
        }
        EXPECT_EQ(back.stageFrame, rec.bonusFrame) << pace.name;
        EXPECT_EQ(back.bonusFrame, rec.bonusFrame) << pace.name;
        EXPECT_EQ(back.score, rec.bonusScore) << pace.name;
        EXPECT_EQ(back.graze, rec.bonusGraze) << pace.name;
        g_mother.m_requestedScene = SCENE_GAME;
    }
}

}  // namespace
