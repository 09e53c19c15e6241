// Stage 1 of the sample data from its first frame to its stage clear on the
// game object, the stage played without input (the player keeps its lives,
// so no game-over menu halts play): the waves fire, the mid-boss comes and
// goes, the boss holds its dialogue, fires, runs its two cards until they
// time out and leaves with its items, the closing dialogue asks for the next
// stage.
#include <gtest/gtest.h>

#include "game_world.hpp"

namespace {

using gametest::GameWorld;

TEST_F(GameWorld, SampleStageOnePlaysFromItsFirstFrameToItsStageClear) {
    boot();
    setFreshRun();
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    int32_t firstBullets = 0, firstItems = 0, bossIn = 0, dialogueIn = 0, cardIn = 0, cardEndIn = 0, bossGoneIn = 0,
            clearIn = 0;
    int32_t maxEnemies = 0, arrivals = 0;
    bool hadBoss = false;
    for (int32_t n = 1; n <= 8000 && clearIn == 0; ++n) {
        g_gameStateInf.m_lives = 2;
        frame();
        int32_t enemies = 0;
        for (EnemyInf* e = g_enemyCtrlInf->firstEnemy(); e; e = e->m_node.m_next ? e->m_node.m_next->m_enemy : nullptr)
            ++enemies;
        maxEnemies = std::max(maxEnemies, enemies);
        const BulletDataInf* b = g_bulletInf->records();
        for (int32_t i = 0; i < kBulletPoolSize && firstBullets == 0; ++i)
            if (b[i].m_state != BULLETSTATE_FREE) firstBullets = n;
        if (firstItems == 0 && g_itemInf->countLive() > 0) firstItems = n;
        // The second boss to arrive is the stage's boss (the first is the
        // mid-boss).
        const bool boss = g_enemyCtrlInf->m_boss[0] != nullptr;
        arrivals += boss && !hadBoss ? 1 : 0;
        hadBoss = boss;
        if (bossIn == 0 && boss && arrivals == 2) bossIn = n;
        if (dialogueIn == 0 && bossIn && g_frontInf->isMsgRunning()) dialogueIn = n;
        if (cardIn == 0 && g_cardInf->isRunning()) cardIn = n;
        if (cardIn && cardEndIn == 0 && !g_cardInf->isRunning()) cardEndIn = n;
        if (bossIn && bossGoneIn == 0 && !g_enemyCtrlInf->m_boss[0]) bossGoneIn = n;
        if (g_mother.m_requestedScene == SCENE_NEXT_STAGE) clearIn = n;
    }
    // The first pair fires 40 frames after its spawn at 60.
    EXPECT_GT(firstBullets, 60);
    EXPECT_LT(firstBullets, 130);
    EXPECT_GE(maxEnemies, 5);  // "main" and a wave of four or more
    EXPECT_NE(firstItems, 0);
    // "main" spawns the boss at its frame 2200, which its wait for the
    // mid-boss (at most 660 frames from its frame 1500) holds back.
    EXPECT_GE(bossIn, 2200);
    EXPECT_LT(bossIn, 2200 + 700);
    // The dialogue starts when the boss is in place, 60 frames later.
    EXPECT_GE(dialogueIn, bossIn + 55);
    EXPECT_LT(dialogueIn, bossIn + 70);
    // The first phase lasts at most 450 frames after the dialogue, the two
    // cards 750 each, one after the other.
    EXPECT_GT(cardIn, dialogueIn);
    EXPECT_LE(cardIn, dialogueIn + 450 + 300);
    EXPECT_GE(cardEndIn, cardIn + 1490);
    EXPECT_LE(cardEndIn, cardIn + 1510);
    EXPECT_GE(bossGoneIn, cardEndIn);
    // The closing dialogue, then the side panel's clear display and its wait.
    ASSERT_NE(clearIn, 0);
    EXPECT_GT(clearIn, bossGoneIn);
    // One to two minutes of play.
    EXPECT_GT(clearIn, 60 * 60);
    EXPECT_LT(clearIn, 120 * 60);
    EXPECT_EQ(g_log.m_error, 0) << log();
    std::printf("stage 1: bullets from %d, items %d, boss %d, dialogue %d, card %d-%d, boss gone %d, clear %d\n",
                firstBullets, firstItems, bossIn, dialogueIn, cardIn, cardEndIn, bossGoneIn, clearIn);
}

}  // namespace
