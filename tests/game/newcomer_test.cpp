// How far a newcomer gets in stage 1 of the sample data: the simple dodging
// player of dodger.hpp plays fresh runs with the lives a run starts with,
// frame by frame on the game object, on Easy and on Normal, each with a few
// random seeds (the random aims and speeds differ). On Easy it reaches the
// boss every time with a life left; Normal costs it more lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "dodger.hpp"
#include "game_world.hpp"
#include "support/stage_counts.hpp"

namespace {

using gametest::GameWorld;

struct Outcome {
    int32_t bossIn = 0;  // frame the stage's boss arrived in, 0: never
    int32_t lost = 0;    // lives lost before that (or before the game over)
    std::string misses;  // the frames lives were lost in
    int32_t maxBullets = 0;
};

class Newcomer : public GameWorld {
protected:
    // A fresh run of stage 1 at the difficulty, played by the dodger until
    // the boss arrives or the game is over.
    Outcome play(int32_t difficulty, uint16_t seed) {
        Outcome o;
        setFreshRun();
        g_gameStateInf.m_difficulty = difficulty;
        g_mother.m_requestedScene = SCENE_GAME;
        g_rand.setSeed(seed);
        if (!startGame(REPLAY_RECORD)) return o;
        gametest::Dodger dodger;
        int32_t arrivals = 0, lives = g_gameStateInf.m_lives;
        bool hadBoss = false;
        for (int32_t n = 1; n <= 8000 && o.bossIn == 0 && g_gameStateInf.m_lives >= 0; ++n) {
            frame(dodger.input());
            const GameStateInf& gs = g_gameStateInf;
            if (gs.m_lives < lives) {
                o.lost += lives - gs.m_lives;
                o.misses += " " + std::to_string(n);
            }
            lives = gs.m_lives;
            o.maxBullets = std::max(o.maxBullets, testsupport::liveBullets());
            // The second boss to arrive is the stage's boss (the first is
            // the mid-boss).
            const bool boss = g_enemyCtrlInf->m_boss[0] != nullptr;
            arrivals += boss && !hadBoss ? 1 : 0;
            hadBoss = boss;
            if (arrivals == 2) o.bossIn = n;
        }
        std::printf("difficulty %d, seed %04x: %s, %d lives lost (frames%s), at most %d bullets\n", difficulty, seed,
                    o.bossIn ? ("the boss in frame " + std::to_string(o.bossIn)).c_str() : "no boss", o.lost,
                    o.misses.c_str(), o.maxBullets);
        leaveGame(SCENE_TITLE);
        return o;
    }
};

TEST_F(Newcomer, ReachesTheBossOfEasyStageOneWithALifeLeftAndLosesMoreOnNormal) {
    boot();
    int32_t lostOnEasy = 0, lostOnNormal = 0;
    for (uint16_t seed : {0x2B1D, 0x51C3, 0x7E05}) {
        SCOPED_TRACE(seed);
        const Outcome easy = play(0, seed);
        EXPECT_NE(easy.bossIn, 0) << "every life lost before the boss";
        lostOnEasy += easy.lost;
        lostOnNormal += play(1, seed).lost;
    }
    EXPECT_GT(lostOnNormal, lostOnEasy);
    EXPECT_EQ(g_log.m_error, 0) << log();
}

}  // namespace
