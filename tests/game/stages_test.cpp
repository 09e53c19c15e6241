// Stages 2-7 of the sample data: after stage 1's clear the run moves on to
// stage 2, and every later stage loads and reaches its own stage clear when
// played without input (the player keeps its lives, so no game-over menu
// halts play): the boss arrives, its card runs until it times out and the
// closing dialogue's stage-clear instruction ends the stage.
#include <gtest/gtest.h>

#include "game_world.hpp"

namespace {

using gametest::GameWorld;

// The fixture with its frame step open to the helpers below.
class SampleStages : public GameWorld {
public:
    using GameWorld::frame;
};

struct StageRun {
    int32_t bossIn = 0, cardIn = 0, cardEndIn = 0, clearIn = 0;
};

// Plays idle frames until the side panel shows the stage clear (or the next
// stage is asked for), at most `limit` frames.
StageRun playIdle(int32_t limit) {
    StageRun r;
    for (int32_t n = 1; n <= limit && r.clearIn == 0; ++n) {
        g_gameStateInf.m_lives = 2;
        SampleStages::frame();
        if (r.bossIn == 0 && g_enemyCtrlInf->m_boss[0]) r.bossIn = n;
        if (r.cardIn == 0 && g_cardInf->isRunning()) r.cardIn = n;
        if (r.cardIn && r.cardEndIn == 0 && !g_cardInf->isRunning()) r.cardEndIn = n;
        if ((g_frontInf->m_panelFlags & FRONT_STAGE_CLEAR_WAIT) || g_mother.m_requestedScene == SCENE_NEXT_STAGE)
            r.clearIn = n;
    }
    return r;
}

TEST_F(SampleStages, AfterStageOnesClearTheRunPlaysStageTwoToItsOwnClear) {
    boot();
    setFreshRun();
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    int32_t n = 0;
    for (; n < 8000 && g_mother.m_requestedScene != SCENE_NEXT_STAGE; ++n) {
        g_gameStateInf.m_lives = 2;
        frame();
    }
    ASSERT_EQ(g_mother.m_requestedScene, SCENE_NEXT_STAGE);
    EXPECT_EQ(g_gameStateInf.m_stage, 2);
    EXPECT_EQ(g_curStage, &g_stageTable[2]);

    // The scene switch's next stage.
    leaveGame(SCENE_NEXT_STAGE);
    g_mother.m_freshGame = 0;
    g_mother.m_requestedScene = SCENE_GAME;
    GameInf* game = startGame(REPLAY_RECORD);
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->m_flags & GameInf::kFlagLoadFailed, 0u) << log();
    EXPECT_EQ(game->m_stageNumber, 2);

    // Stage 2's "main" spawns the boss at its frame 600 of the stage.
    int32_t bossIn = 0, bossStageFrame = 0, clearIn = 0;
    for (n = 1; n <= 4000 && clearIn == 0; ++n) {
        g_gameStateInf.m_lives = 2;
        frame();
        if (bossIn == 0 && g_enemyCtrlInf->m_boss[0]) {
            bossIn = n;
            bossStageFrame = g_gameStateInf.m_stageFrame;
        }
        if (g_mother.m_requestedScene == SCENE_NEXT_STAGE) clearIn = n;
    }
    EXPECT_GE(bossStageFrame, 600);
    EXPECT_LT(bossStageFrame, 610);
    ASSERT_NE(clearIn, 0);
    // Opening dialogue (60 frames in), at most 300 frames of the first
    // phase, the 600-frame card, the closing dialogue and the clear wait.
    EXPECT_GT(clearIn, bossIn + 60 + 600);
    EXPECT_LT(clearIn, bossIn + 60 + 300 + 600 + 1000);
    EXPECT_EQ(g_gameStateInf.m_stage, 3);
    EXPECT_EQ(g_log.m_error, 0) << log();
}

// Each later stage started on its own, as the title's practice start does.
TEST_F(SampleStages, EveryLaterSampleStageReachesItsStageClearPlayedIdle) {
    for (int32_t stage = 3; stage <= 7; ++stage) {
        SCOPED_TRACE(stage);
        if (stage > 3) {
            TearDown();
            SetUp();
        }
        boot();
        setFreshRun(stage);
        GameInf* game = startGame(REPLAY_RECORD);
        ASSERT_NE(game, nullptr);
        ASSERT_EQ(game->m_flags & GameInf::kFlagLoadFailed, 0u) << log();
        const StageRun r = playIdle(4000);
        EXPECT_GE(r.bossIn, 600);
        EXPECT_LT(r.bossIn, 610);
        EXPECT_GT(r.cardIn, r.bossIn + 60);
        // The card times out after 600 frames.
        EXPECT_GE(r.cardEndIn, r.cardIn + 590);
        EXPECT_LE(r.cardEndIn, r.cardIn + 610);
        ASSERT_NE(r.clearIn, 0);
        EXPECT_GT(r.clearIn, r.cardEndIn);
        EXPECT_EQ(g_log.m_error, 0) << log();
    }
}

}  // namespace
