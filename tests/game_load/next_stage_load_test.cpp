// A next-stage load with the frame loop running beside it: the kept stage
// objects whose tasks read what the loader builds (the player, the side
// panel) wait for the end of the load, then go on where they were.
#include <gtest/gtest.h>

#include "game/game_world.hpp"

namespace {

using gametest::GameWorld;

// One frame of the frame loop without the sound queue's step: the queue
// keeps what the loader puts into it, so the loader waits at its end (step
// 15) until the test runs the queue.
void frameWithoutSound(uint32_t live) {
    g_input.m_livePrev = g_input.m_live;
    g_input.m_live = live;
    g_input.updateLive();
    g_sprtCtrl->pollAnimLoad();
    g_funcCtrl->runCalcChain();
    g_funcCtrl->runDrawChain();
}

bool loaderRunning() { return g_mother.m_subThread.m_running.load() != 0; }

TEST_F(GameWorld, FramesDuringANextStageLoadLeaveTheKeptObjectsAlone) {
    boot();
    setFreshRun(0);
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    frames(120);  // the player has appeared and moves at will

    leaveForStage(1);
    PlayerInf* player = g_playerInf;
    FrontInf* front = g_frontInf;
    ASSERT_NE(player, nullptr);
    ASSERT_NE(front, nullptr);
    const int32_t playerTimer = player->m_timer.current();

    GameInf* game = GameInf::create(REPLAY_RECORD);
    ASSERT_NE(game, nullptr);
    // Frames while the loader builds the new stage's objects.
    testsupport::stepUntil([] { return CardInf::published() || !loaderRunning(); }, [] { frameWithoutSound(0); });
    ASSERT_NE(CardInf::published(), nullptr);
    {
        // The loader's last steps wait for the sound lock: held here, they
        // cannot end the load under the frames that follow.
        MotherLock guard(LOCK_SOUND);
        ASSERT_TRUE(loaderRunning());
        for (int n = 0; n < 5; ++n) frameWithoutSound(0);
        EXPECT_TRUE(loaderRunning());
    }
    // The player stood still, and the panel's timer stays where its new
    // stage data put it.
    EXPECT_EQ(player->m_timer.current(), playerTimer);
    EXPECT_EQ(front->m_timer.current(), 0);

    testsupport::stepUntil([] { return !loaderRunning(); }, pump);
    ASSERT_FALSE(loaderRunning());
    EXPECT_EQ(game->m_flags & GameInf::kFlagLoadFailed, 0u);
    EXPECT_EQ(g_playerInf, player);
    // Once the load is done, both go on.
    frames(3);
    EXPECT_EQ(player->m_timer.current(), playerTimer + 3);
    EXPECT_EQ(front->m_timer.current(), 3);
}

}  // namespace
