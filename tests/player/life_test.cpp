// Hits, death, respawn and invulnerability, the collision tests others
// call, grazes and the rank step.

#include "game/menu/pause.hpp"
#include "play_world.hpp"

namespace {

using playtest::PlayWorld;

// Follows the player from a hit through dying and respawn, and checks the collision answers and
// the files it is created from. Both fixtures stand on PlayWorld: start() mounts an archive and
// makes the managers and the player, then a test sets the player's fields or g_gameStateInf by
// hand and steps the calc chain with frame(). The collision functions answer 0 for nothing, 1 for
// a hit and 2 for a graze. A hit on a vulnerable player leads through the hit, dying and appear
// states back to normal, and the tests count frames to pin each change.
class PlayerLife : public PlayWorld {
protected:
    // Power 300 gives three options. start() leaves 120 frames of invulnerability, so the timer is
    // cleared after it; otherwise the hits in these tests would be consumed without changing the
    // state.
    PlayerInf* startVulnerable(int32_t type = 0) {
        PlayerInf* p = start(type, 300);
        if (p) p->m_invulnerableTimer.set(0);
        return p;
    }
};

TEST_F(PlayerLife, InvulnerablePlayerConsumesBulletsButIsNotHit) {
    PlayerInf* p = start(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_invulnerableTimer.current(), 120);
    EXPECT_EQ(hitTestPlayerCircle(p->m_pos, 3.0f), 1);
    EXPECT_EQ(hitTestPlayerRect(p->m_pos, 4.0f, 4.0f), 1);
    EXPECT_EQ(p->m_state, PLAYER_NORMAL);
    // A beam gives 0 to an invulnerable player; the plain geometry says 1.
    const platform::Vec3 below = {p->m_pos.x, p->m_pos.y + 50.0f, 0.0f};
    // y grows downward, so the angle -pi/2 points up, and a length of 100 from 50 pixels below
    // reaches past the player.
    EXPECT_EQ(hitTestPlayerBeam(below, -kPi / 2.0f, 10.0f, 100.0f), 0);
    EXPECT_EQ(testPlayerBeam(below, -kPi / 2.0f, 10.0f, 100.0f), 1);
    EXPECT_EQ(p->m_state, PLAYER_NORMAL);
}

TEST_F(PlayerLife, HitDieRespawnAndAppear) {
    PlayerInf* p = startVulnerable();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_optionCount, 3);
    frame();
    const platform::Vec3 at = p->m_pos;
    ASSERT_EQ(hitTestPlayerCircle(at, 3.0f), 1);
    EXPECT_EQ(p->m_state, PLAYER_HIT);
    EXPECT_EQ(p->m_invulnerableTimer.current(), 6);
    // While hit, the tests give nothing.
    EXPECT_EQ(hitTestPlayerCircle(at, 3.0f), 0);
    // Hit-state frames 0 to 7; the life goes on frame 8.
    frames(8);
    // The hit came between frames, so these eight calls ran hit frames 0 to 7; the ninth is the
    // one that takes the life.
    EXPECT_EQ(p->m_state, PLAYER_HIT);
    EXPECT_EQ(g_gameStateInf.m_lives, 2);
    frame();
    EXPECT_EQ(p->m_state, PLAYER_DYING);
    EXPECT_EQ(g_gameStateInf.m_lives, 1);
    EXPECT_EQ(g_gameStateInf.m_rank, -1024);
    EXPECT_EQ(p->m_optionCount, 0);
    // The frame that takes the life already counts the new timer down once. It is dying frame 0,
    // which the frame counts below build on.
    EXPECT_EQ(p->m_invulnerableTimer.current(), 179);
    // Dying frame 3: one power level lost, seven power items, options rebuilt.
    const int32_t items = g_itemInf->countLive();
    frames(3);
    EXPECT_EQ(g_gameStateInf.m_power, 200);
    EXPECT_EQ(g_itemInf->countLive(), items + 7);
    EXPECT_EQ(p->m_optionCount, 2);
    // Respawn on dying frame 30.
    frames(26);
    EXPECT_EQ(p->m_state, PLAYER_DYING);
    // Taken one frame before the respawn, so that the difference shows the one damage area the
    // respawn adds.
    const int32_t areas = activeAreas(p);
    frame();
    EXPECT_EQ(p->m_state, PLAYER_APPEAR);
    EXPECT_EQ(activeAreas(p), areas + 1);
    EXPECT_FLOAT_EQ(p->m_deathPos.x, at.x);
    EXPECT_FLOAT_EQ(p->m_deathPos.y, at.y);
    // Positions are in 1/128 pixel: 480 x 128 = 61440.
    EXPECT_EQ(p->m_iy, 61440);
    EXPECT_EQ(p->m_invulnerableTimer.current(), 279);
    EXPECT_EQ(g_gameStateInf.m_bombs, 3);  // 3 bombs are kept
    // Appear: from 480 up to 400 pixels over 60 frames.
    frame();
    // The way is 80 pixels, or 10240 units. The first step is 10240 / 60 = 170 in whole numbers.
    EXPECT_EQ(p->m_iy, 61440 - 10240 / 60);
    frames(29);
    // The product is taken before the division, so rounding does not add up: 30 frames give
    // exactly 5120, where 30 steps of 170 would give 5100.
    EXPECT_EQ(p->m_iy, 61440 - 30 * 10240 / 60);
    frames(29);
    EXPECT_EQ(p->m_state, PLAYER_APPEAR);
    EXPECT_EQ(p->m_iy, 61440 - 59 * 10240 / 60);
    frame(INPUT_RIGHT);  // frame 60 goes on into the normal state at once
    EXPECT_EQ(p->m_state, PLAYER_NORMAL);
    EXPECT_EQ(p->m_ix, 512);
    EXPECT_EQ(p->m_iy, 51200);
    // Still invulnerable: 280 frames from the respawn.
    EXPECT_GT(p->m_invulnerableTimer.current(), 0);
    EXPECT_EQ(hitTestPlayerCircle(p->m_pos, 3.0f), 1);
    EXPECT_EQ(p->m_state, PLAYER_NORMAL);
    // The respawn frame and the 60 appear frames have used 61 of the 280, so 219 more bring the
    // timer to exactly 0.
    frames(280 - 61);
    EXPECT_EQ(p->m_invulnerableTimer.current(), 0);
    EXPECT_EQ(hitTestPlayerCircle(p->m_pos, 3.0f), 1);
    EXPECT_EQ(p->m_state, PLAYER_HIT);
}

TEST_F(PlayerLife, RespawnRestoresTwoBombsOnlyBelowTwo) {
    for (int32_t bombs : {0, 1, 2, 3}) {
        PlayerInf* p = startVulnerable();
        ASSERT_NE(p, nullptr);
        g_gameStateInf.m_bombs = bombs;
        p->hit();
        // Nine frames take the player from the hit to dying frame 0, and 30 more to the respawn.
        frames(9 + 30);
        EXPECT_EQ(p->m_state, PLAYER_APPEAR) << bombs;
        // The count is raised to 2, not increased by 2: 0 and 1 become 2, while 2 and 3 stay.
        EXPECT_EQ(g_gameStateInf.m_bombs, bombs < 2 ? 2 : bombs) << bombs;
        // A fresh world for the next pass. The SetUp after the last pass is matched by the
        // fixture's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(PlayerLife, CounterBombOnFrameSevenSavesTheLife) {
    // The first and the last hit frame on which a bomb still saves the life, then the frame on
    // which the life goes.
    for (int32_t bombFrame : {0, 7, 8}) {
        PlayerInf* p = startVulnerable();
        ASSERT_NE(p, nullptr);
        p->hit();
        frames(bombFrame);
        frame(INPUT_BOMB);
        if (bombFrame < 8) {
            EXPECT_EQ(p->m_state, PLAYER_NORMAL) << bombFrame;
            EXPECT_EQ(g_gameStateInf.m_lives, 2) << bombFrame;
            EXPECT_EQ(g_gameStateInf.m_bombs, 2) << bombFrame;
            EXPECT_TRUE(g_bombInf->isActive()) << bombFrame;
            // The same value for a bomb on frame 0 and on frame 7, so the counter does not carry
            // on from the hit frames.
            EXPECT_EQ(p->m_timer.current(), 61) << bombFrame;
        } else {
            EXPECT_EQ(p->m_state, PLAYER_DYING) << bombFrame;
            EXPECT_EQ(g_gameStateInf.m_lives, 1) << bombFrame;
            EXPECT_EQ(g_gameStateInf.m_bombs, 3) << bombFrame;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PlayerLife, CounterBombNeedsABomb) {
    PlayerInf* p = startVulnerable();
    ASSERT_NE(p, nullptr);
    g_gameStateInf.m_bombs = 0;
    p->hit();
    frames(3, INPUT_BOMB);
    EXPECT_FALSE(g_bombInf->isActive());
    // Three and six frames make the nine after which the life is lost, although the bomb key was
    // held all the time.
    frames(6, INPUT_BOMB);
    EXPECT_EQ(p->m_state, PLAYER_DYING);
}

TEST_F(PlayerLife, LastLifeOpensTheGameOverMenuOnDyingFrame30) {
    PlayerInf* p = startVulnerable();
    ASSERT_NE(p, nullptr);
    // The game over menu belongs to the pause object, which start() does not make. TearDown does
    // not delete it either, so the test does so at its end.
    ASSERT_NE(PauseInf::create(), nullptr);
    g_gameStateInf.m_lives = 0;
    p->hit();
    frames(9 + 29);
    EXPECT_EQ(g_pauseInf->m_state, PAUSE_IDLE);
    frame();
    EXPECT_EQ(g_pauseInf->m_state, PAUSE_GAMEOVER_START);
    EXPECT_EQ(p->m_state, PLAYER_DYING);  // no respawn
    EXPECT_EQ(g_gameStateInf.m_lives, -1);
    PauseInf::deleteGlobal();
}

TEST_F(PlayerLife, MissesAreCountedForTheEnemyScripts) {
    PlayerInf* p = startVulnerable();
    ASSERT_NE(p, nullptr);
    makeEmptyEnemyManager();
    // Any value but 0 would do; it lets the reset at the miss be seen.
    g_enemyCtrlInf->m_framesSinceMiss = 77;
    p->hit();
    frames(9);
    EXPECT_EQ(g_enemyCtrlInf->m_missCount, 1);
    EXPECT_EQ(g_enemyCtrlInf->m_framesSinceMiss, 0);
}

TEST_F(PlayerLife, UntouchableAndDialogueGuards) {
    PlayerInf* p = startVulnerable();
    ASSERT_NE(p, nullptr);
    p->m_playerFlags |= PLAYER_UNTOUCHABLE;
    EXPECT_EQ(hitTestPlayerCircle(p->m_pos, 3.0f), 0);
    EXPECT_EQ(hitTestPlayerRect(p->m_pos, 3.0f, 3.0f), 0);
    EXPECT_EQ(p->m_state, PLAYER_NORMAL);
    p->m_playerFlags &= ~PLAYER_UNTOUCHABLE;
    // The same rectangle now hits, so the 0 above came from the flag and not from the position.
    EXPECT_EQ(hitTestPlayerRect(p->m_pos, 3.0f, 3.0f), 1);
    EXPECT_EQ(p->m_state, PLAYER_HIT);
}

TEST_F(PlayerLife, CollisionGeometry) {
    PlayerInf* p = start(0);  // hit size 2: half 1
    ASSERT_NE(p, nullptr);
    p->m_playerFlags |= PLAYER_UNTOUCHABLE;  // the geometry without effects: graze answers still come
    const platform::Vec3 c = p->m_pos;
    // Rectangles: touching counts; graze within 24 pixels of the box on both axes.
    EXPECT_EQ(hitTestPlayerRect({c.x + 25.0f, c.y, 0}, 2.0f, 2.0f), 2);
    EXPECT_EQ(hitTestPlayerRect({c.x + 25.5f, c.y, 0}, 2.0f, 2.0f), 0);
    // Each axis is tested by itself: the straight distance here is about 26.9, yet both axes are
    // in range.
    EXPECT_EQ(hitTestPlayerRect({c.x + 10.0f, c.y + 25.0f, 0}, 2.0f, 2.0f), 2);
    EXPECT_EQ(hitTestPlayerRect({c.x + 10.0f, c.y + 26.0f, 0}, 2.0f, 2.0f), 0);
    // Circles: d^2 < r^2 + s^2 hits, d^2 < r^2 + (s + max(r / 2.5, 40))^2 grazes.
    // r = 4, s = 2: graze below d^2 = 16 + 42^2 = 1780 (d 42.19).
    EXPECT_EQ(hitTestPlayerCircle({c.x + 42.25f, c.y, 0}, 4.0f), 0);
    EXPECT_EQ(hitTestPlayerCircle({c.x + 42.1f, c.y, 0}, 4.0f), 2);
    EXPECT_EQ(hitTestPlayerCircle({c.x + 4.4f, c.y, 0}, 4.0f), 0);  // a hit, held back by the guard
    // r = 200: g = 80, graze below d^2 = 40000 + 82^2 (d 216.2).
    EXPECT_EQ(hitTestPlayerCircle({c.x + 210.0f, c.y, 0}, 200.0f), 2);
    EXPECT_EQ(hitTestPlayerCircle({c.x + 217.0f, c.y, 0}, 200.0f), 0);
    // Beams along +x from the origin: width 10, length 100; margins 16.
    const platform::Vec3 o = {c.x - 50.0f, c.y, 0};
    EXPECT_EQ(testPlayerBeam(o, 0.0f, 10.0f, 100.0f), 1);
    EXPECT_EQ(testPlayerBeam({o.x, o.y - 5.5f, 0}, 0.0f, 10.0f, 100.0f), 1);  // 5.5 - 1 within 5
    EXPECT_EQ(testPlayerBeam({o.x, o.y - 6.5f, 0}, 0.0f, 10.0f, 100.0f), 2);
    // 21.5 is over 5 + 16 = 21. Less the player's half size it would be 20.5 and still graze, so
    // the graze margin counts from the player's centre.
    EXPECT_EQ(testPlayerBeam({o.x, o.y - 21.5f, 0}, 0.0f, 10.0f, 100.0f), 0);
    EXPECT_EQ(testPlayerBeam({c.x + 1.5f, c.y, 0}, 0.0f, 10.0f, 100.0f), 2);  // just behind the origin
    // 100.5 along the beam, less the half size of 1, is 99.5 and within the length; one pixel
    // further gives 100.5 and only grazes.
    EXPECT_EQ(testPlayerBeam({c.x - 100.5f, c.y, 0}, 0.0f, 10.0f, 100.0f), 1);
    EXPECT_EQ(testPlayerBeam({c.x - 101.5f, c.y, 0}, 0.0f, 10.0f, 100.0f), 2);  // just past the end
    EXPECT_EQ(testPlayerBeam({c.x, c.y - 50.0f, 0}, kPi / 2.0f, 10.0f, 100.0f), 1);
    // Directions toward the player.
    EXPECT_FLOAT_EQ(angleToPlayer({c.x, c.y - 10.0f, 0}), kPi / 2.0f);
    EXPECT_FLOAT_EQ(angleToPlayer({c.x + 10.0f, c.y, 0}), kPi);
    // A point on the player itself has no direction. atan2 of two zeros would give 0, so straight
    // down is an answer of its own.
    EXPECT_FLOAT_EQ(angleToPlayer(c), kPi / 2.0f);
}

TEST_F(PlayerLife, GrazeCountsAndPointValue) {
    PlayerInf* p = start(0);
    ASSERT_NE(p, nullptr);
    // 50 below the maximum of 50000 that setRun() gives.
    g_gameStateInf.m_pointValue = 49950;
    const platform::Vec3 at = {p->m_pos.x + 10.0f, p->m_pos.y, 0};
    addGraze(&at);
    EXPECT_EQ(g_gameStateInf.m_graze, 1);
    EXPECT_EQ(g_gameStateInf.m_pointValue, 50000);  // capped
    // Without a position the graze is still counted.
    addGraze(nullptr);
    EXPECT_EQ(g_gameStateInf.m_graze, 2);
    g_gameStateInf.m_graze = kMaxGraze;
    addGraze(nullptr);
    EXPECT_EQ(g_gameStateInf.m_graze, kMaxGraze);
}

TEST_F(PlayerLife, RankRisesEverySixtyFrames) {
    PlayerInf* p = start(0);
    ASSERT_NE(p, nullptr);
    frames(59);
    EXPECT_EQ(g_gameStateInf.m_rank, 0);
    frame();
    EXPECT_EQ(g_gameStateInf.m_rank, 1);
    frames(120);
    EXPECT_EQ(g_gameStateInf.m_rank, 3);
}

TEST_F(PlayerLife, InvulnerabilityFlashesOnEveryThirdFrame) {
    PlayerInf* p = start(0);
    ASSERT_NE(p, nullptr);
    int flashes = 0;
    for (int k = 0; k < 30; ++k) {
        frame();
        if (p->m_sprite.m_flags & SPRT_USE_COLOR2) {
            ++flashes;
            EXPECT_EQ(p->m_sprite.m_color2, 0xFF0000FFu);
        }
    }
    EXPECT_EQ(flashes, 10);
    p->m_invulnerableTimer.set(0);
    // Three frames are one full flash period, so a flash left running would have had its turn.
    frames(3);
    EXPECT_EQ(p->m_sprite.m_flags & SPRT_USE_COLOR2, 0u);
}

}  // namespace

namespace {

class PlayerData : public playtest::PlayWorld {};

TEST_F(PlayerData, DamagedShotDataFailsTheCreationWithItsLogLine) {
    // Must be set before mount(), which builds the shot files from m_sht.
    m_sht[0].tableCount = 9;  // not 2 x (4 + 1)
    mount();
    // Filled beforehand, so that the check at the end can tell a released slot from one never
    // loaded.
    m_ctrl->loadAnim(kPlayerSpriteSlot, "pl00.anm");
    setRun(0, 100);
    EXPECT_EQ(PlayerInf::create(), nullptr);
    EXPECT_EQ(g_playerInf, nullptr);
    EXPECT_NE(std::string(g_log.m_text, size_t(g_log.length())).find("Player data not found. Data is corrupt.\r\n"),
              std::string::npos);
    EXPECT_EQ(m_ctrl->anim(kPlayerSpriteSlot), nullptr);  // the slot is released again
}

TEST_F(PlayerData, MissingSpriteFileFailsTheCreation) {
    mount();
    setRun(2, 100);
    m_frontFiles.clear();
    // pl01.anm is in the archive but unreadable as an animation file.
    m_frontFiles.push_back({"pl01.anm", std::vector<uint8_t>(16, 0xEE)});
    // The archive is written again under the same path, now with the bad file in front, where the
    // lookup finds it first.
    g_arcFile.close();
    mount();
    EXPECT_EQ(PlayerInf::create(), nullptr);
}

TEST_F(PlayerData, SameStageReloadKeepsTheShotData) {
    PlayerInf* p = start(0, 100);
    ASSERT_NE(p, nullptr);
    const uint8_t* image = p->m_shotData.m_image;
    // Set before the delete, which looks at this flag to decide whether the shot data and sprite
    // slot are kept.
    g_gameStateInf.m_flags |= GAME_SAME_STAGE_RELOAD;
    PlayerInf::deleteGlobal();
    EXPECT_NE(m_ctrl->anim(kPlayerSpriteSlot), nullptr);  // the slot stays
    // The next player takes the kept image even when the file is gone.
    g_arcFile.close();
    p = PlayerInf::create();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_shotData.m_image, image);
    // TearDown deletes the player before it resets the game state, so the flag has to be cleared
    // here for that delete to release what was kept.
    g_gameStateInf.m_flags = 0;
}

TEST_F(PlayerData, PerCharacterSizesReplaceTheFile) {
    for (int32_t type : {0, 2, 4}) {
        PlayerInf* p = start(type, 100);
        ASSERT_NE(p, nullptr);
        const int c = type / 2;
        EXPECT_FLOAT_EQ(p->m_shotData.m_header.m_hitBoxSize, kPlayerHitSize[c]);
        EXPECT_FLOAT_EQ(p->itemPullSpeed(), kPlayerItemPullSpeed[c]);
        EXPECT_EQ(g_gameStateInf.m_maxPower, 400);
        EXPECT_EQ(g_gameStateInf.m_powerPerLevel, 100);
        // The boxes are checked after a frame has run with the character's sizes.
        frame();
        EXPECT_FLOAT_EQ(p->m_hitBox.m_max.x - p->m_hitBox.m_min.x, kPlayerHitSize[c]);
        EXPECT_FLOAT_EQ(p->m_itemAttractBox.m_max.x - p->m_itemAttractBox.m_min.x, kPlayerItemSize[c]);
        EXPECT_FLOAT_EQ(p->m_itemCollectBox.m_max.x - p->m_itemCollectBox.m_min.x, kPlayerItemSize[c] * 0.5f);
        EXPECT_FLOAT_EQ(p->m_itemAttractFocusBox.m_max.x - p->m_itemAttractFocusBox.m_min.x,
                        kPlayerFocusItemSize[c]);
        TearDown();
        SetUp();
    }
}

TEST_F(PlayerData, ARealBulletGrazesOnce) {
    PlayerInf* p = start(0, 100);
    ASSERT_NE(p, nullptr);
    frames(30);  // past the stage start's cancels
    // A bullet passing 12 pixels beside the player, top to bottom.
    BulletShooterInf s;
    s.m_origin = {p->m_pos.x + 12.0f, p->m_pos.y - 100.0f, 0.0f};
    s.m_angle1 = kPi / 2.0f;
    s.m_speed1 = 4.0f;
    s.m_ways = 1;
    s.m_rows = 1;
    s.m_aimMode = AIM_FAN;
    g_bulletInf->shoot(s);
    // At 4 pixels a frame the bullet draws level after 25 frames and is in graze range for several
    // frames, but must count once.
    frames(60);
    EXPECT_EQ(g_gameStateInf.m_graze, 1);
    EXPECT_EQ(p->m_state, PLAYER_NORMAL);
}

}  // namespace
