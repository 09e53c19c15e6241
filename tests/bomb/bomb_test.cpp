// The six bomb kinds on the real stage objects: how a bomb starts and what
// it takes, how long each kind runs, what it cancels, the damage it deals,
// the player's speed and invulnerability, the boss-card rule.

#include <cmath>
#include <cstdlib>
#include <string>

#include "game/play/front.hpp"
#include "game/play/msg.hpp"
#include "player/play_world.hpp"
#include "support/script_text.hpp"

namespace {

using playtest::PlayWorld;

class Bombs : public PlayWorld {
protected:
    void TearDown() override {
        FrontInf::deleteGlobal();
        PlayWorld::TearDown();
        g_curStage = &g_stageTable[0];
    }

    // The player of `type` with its bomb, and the side panel (the player
    // only bombs while one exists).
    PlayerInf* startBomber(int32_t type) {
        g_curStage = &g_stageTable[1];
        m_extraFiles.push_back({g_curStage->m_logoAnm, anmbuild::waitingFile(4)});
        for (const char* msg : g_curStage->m_msgFiles) m_extraFiles.push_back({msg, std::vector<uint8_t>(64, 0)});
        PlayerInf* p = start(type, 100);
        if (!p) return nullptr;
        // Loaded here first: a load on this thread would wait for itself.
        m_ctrl->loadAnim(FrontInf::kAnimSlot, "front.anm");
        m_ctrl->loadAnim(FrontInf::kLogoSlot, g_curStage->m_logoAnm);
        EXPECT_NE(FrontInf::create(), nullptr);
        // Past the stage start's first 30 frames, which cancel every bullet.
        frames(30);
        p->m_invulnerableTimer.set(0);
        return p;
    }

    // A still bullet of type 0 at (x, y).
    static BulletDataInf* bulletAt(float x, float y) {
        BulletShooterInf s;
        s.m_type = 0;
        s.m_color = 0;
        s.m_origin = {x, y, 0.0f};
        s.m_ways = 1;
        s.m_rows = 1;
        s.m_aimMode = AIM_FAN;
        for (int k = 0; k < kBulletPoolSize; ++k) {
            if (g_bulletInf->m_records[k].m_state != BULLETSTATE_FREE) continue;
            g_bulletInf->shoot(s);
            return g_bulletInf->m_records[k].m_state != BULLETSTATE_FREE ? &g_bulletInf->m_records[k] : nullptr;
        }
        return nullptr;
    }
    static bool cancelled(const BulletDataInf* b) {
        return b->m_state == BULLETSTATE_FREE || b->m_state == BULLETSTATE_CANCELLING;
    }

    // Frames from the one that starts the bomb to the last one it runs in.
    int runBomb(uint32_t held = 0) {
        frame(INPUT_BOMB | held);
        int n = 1;
        while (g_bombInf->isActive() && n < 2000) {
            frame(held);
            ++n;
        }
        return n;
    }
};

TEST_F(Bombs, BombButtonStartsOneBombAndTakesOne) {
    PlayerInf* p = startBomber(4);
    ASSERT_NE(p, nullptr);
    frame(INPUT_BOMB);
    EXPECT_TRUE(g_bombInf->isActive());
    EXPECT_EQ(g_gameStateInf.m_bombs, 2);
    EXPECT_EQ(g_bombInf->kind(), 4);
    // Held or pressed again while it runs: nothing more is taken.
    frames(20, INPUT_BOMB);
    EXPECT_EQ(g_gameStateInf.m_bombs, 2);
    EXPECT_EQ(g_bombInf->start(), -1);
    // Without bombs nothing starts.
    while (g_bombInf->isActive()) frame();
    g_gameStateInf.m_bombs = 0;
    frame(INPUT_BOMB);
    EXPECT_FALSE(g_bombInf->isActive());
}

TEST_F(Bombs, EnemyScriptsCountBombs) {
    for (int32_t type : {0, 3}) {
        ASSERT_NE(startBomber(type), nullptr);
        makeEmptyEnemyManager();
        frame(INPUT_BOMB);
        EXPECT_EQ(g_enemyCtrlInf->m_bombCount, type == 0 ? 2 : 1) << type;
        TearDown();
        SetUp();
    }
}

TEST_F(Bombs, WhileADialogueRunsThePlayerNeitherBombsNorFiresNorIsHit) {
    m_sht[2].tables[1] = {shtbuild::Entry{}};
    PlayerInf* p = startBomber(2);
    ASSERT_NE(p, nullptr);
    g_frontInf->startMsg(0);
    ASSERT_TRUE(g_frontInf->isMsgRunning());
    const int32_t rank = g_gameStateInf.m_rank;
    frames(120, INPUT_BOMB | INPUT_SHOT);
    EXPECT_FALSE(g_bombInf->isActive());
    EXPECT_EQ(g_gameStateInf.m_bombs, 3);
    EXPECT_EQ(liveShots(p), 0);
    EXPECT_LT(p->m_shotTimer.current(), 0);
    EXPECT_EQ(g_gameStateInf.m_rank, rank);
    EXPECT_EQ(hitTestPlayerCircle(p->m_pos, 3.0f), 0);
    EXPECT_EQ(p->m_state, PLAYER_NORMAL);
    // The dialogue over, all of it comes back.
    g_frontInf->m_msg->releaseSprites();
    delete g_frontInf->m_msg;
    g_frontInf->m_msg = nullptr;
    frame(INPUT_SHOT);
    EXPECT_EQ(liveShots(p), 1);
    frame(INPUT_BOMB);
    EXPECT_TRUE(g_bombInf->isActive());
}

TEST_F(Bombs, NoBombWithoutTheSidePanel) {
    PlayerInf* p = start(4, 100);
    ASSERT_NE(p, nullptr);
    frame(INPUT_BOMB);
    EXPECT_FALSE(g_bombInf->isActive());
    EXPECT_EQ(g_gameStateInf.m_bombs, 3);
}

TEST_F(Bombs, HowLongEachKindRuns) {
    // Frames counted from the starting one: kind 1 ends at t = 200, kind 2
    // when t passes 300, kinds 3-5 on the frame after t reaches 160, 240
    // and 400 (their sprites here would run for ever).
    struct Case {
        int32_t type;
        int frames;
    } const cases[] = {{1, 201}, {2, 302}, {3, 162}, {4, 242}, {5, 402}};
    for (const Case& c : cases) {
        ASSERT_NE(startBomber(c.type), nullptr);
        EXPECT_EQ(runBomb(), c.frames) << "kind " << c.type;
        TearDown();
        SetUp();
    }
    // Kind 0 runs while its fountain effect lives.
    ASSERT_NE(startBomber(0), nullptr);
    const int n = runBomb();
    EXPECT_GT(n, 100);
    EXPECT_LT(n, 1000);
}

TEST_F(Bombs, PlayerStaysInvulnerable40FramesAfterTheEnd) {
    PlayerInf* p = startBomber(3);
    ASSERT_NE(p, nullptr);
    runBomb();
    // The last frame of the bomb set 40 again.
    EXPECT_EQ(p->m_invulnerableTimer.current(), 40);
    frames(39);
    EXPECT_EQ(p->m_invulnerableTimer.current(), 1);
    EXPECT_EQ(hitTestPlayerCircle(p->m_pos, 2.0f), 1);
    EXPECT_EQ(p->m_state, PLAYER_NORMAL);
    frame();
    EXPECT_EQ(hitTestPlayerCircle(p->m_pos, 2.0f), 1);
    EXPECT_EQ(p->m_state, PLAYER_HIT);
}

TEST_F(Bombs, SlowKindsAndTheSpeedAfterwards) {
    for (int32_t type : {0, 2}) {
        PlayerInf* p = startBomber(type);
        ASSERT_NE(p, nullptr);
        frame(INPUT_BOMB);
        const int32_t x0 = p->m_ix;
        frame(INPUT_RIGHT);
        EXPECT_EQ(p->m_ix - x0, type == 0 ? 256 : 102) << type;  // 512 x 0.5, x 0.2
        while (g_bombInf->isActive()) frame();
        const int32_t x1 = p->m_ix;
        frame(INPUT_LEFT);
        EXPECT_EQ(x1 - p->m_ix, 512) << type;
        TearDown();
        SetUp();
    }
}

TEST_F(Bombs, BoxDamageByKind) {
    const platform::Vec3 farAbove = {0.0f, 40.0f, 0.0f};
    // Kind 2: every fourth bomb frame, 30 + 20 + 20 in the middle column.
    {
        PlayerInf* p = startBomber(2);
        ASSERT_NE(p, nullptr);
        frame(INPUT_BOMB);  // the bomb ran t = 0 and stepped to 1
        std::vector<int32_t> got;
        for (int k = 0; k < 8; ++k) {
            got.push_back(g_bombInf->hitTest({p->m_pos.x, p->m_pos.y - 100.0f, 0}, 10.0f, 10.0f));
            frame();
        }
        EXPECT_EQ(got, (std::vector<int32_t>{0, 0, 0, 70, 0, 0, 0, 70}));
        // Beside the inner columns only the widest one reaches.
        while (g_bombInf->m_timer.current() % 4 != 0) frame();
        EXPECT_EQ(g_bombInf->hitTest({p->m_pos.x + 100.0f, p->m_pos.y - 100.0f, 0}, 10.0f, 10.0f), 20);
        EXPECT_EQ(g_bombInf->hitTest({p->m_pos.x + 150.0f, p->m_pos.y - 100.0f, 0}, 10.0f, 10.0f), 0);
        TearDown();
        SetUp();
    }
    // Kind 3: from t = 30, enemies at or below the rising line, 16 a frame.
    {
        ASSERT_NE(startBomber(3), nullptr);
        frame(INPUT_BOMB);
        frames(28);  // t = 29
        EXPECT_EQ(g_bombInf->hitTest({0, 440.0f, 0}, 10.0f, 10.0f), 0);
        frame();  // t = 30: the line at 448
        EXPECT_EQ(g_bombInf->hitTest({0, 448.0f, 0}, 10.0f, 10.0f), 16);
        EXPECT_EQ(g_bombInf->hitTest({0, 440.0f, 0}, 10.0f, 10.0f), 0);
        frames(30);  // t = 60: the line at 224
        EXPECT_EQ(g_bombInf->hitTest({0, 230.0f, 0}, 10.0f, 10.0f), 16);
        EXPECT_EQ(g_bombInf->hitTest({0, 220.0f, 0}, 10.0f, 10.0f), 0);
        frames(30);  // t = 90: the whole field
        EXPECT_EQ(g_bombInf->hitTest(farAbove, 10.0f, 10.0f), 16);
        TearDown();
        SetUp();
    }
    // Kind 4: every enemy in the field, 14 a frame; kinds 0, 1, 5 none here.
    {
        ASSERT_NE(startBomber(4), nullptr);
        frame(INPUT_BOMB);
        EXPECT_EQ(g_bombInf->hitTest(farAbove, 10.0f, 10.0f), 14);
        frame();
        EXPECT_EQ(g_bombInf->hitTest(farAbove, 10.0f, 10.0f), 14);
        EXPECT_EQ(g_bombInf->hitTest({0, -1.0f, 0}, 10.0f, 10.0f), 0);
        TearDown();
        SetUp();
    }
    for (int32_t type : {0, 1, 5}) {
        ASSERT_NE(startBomber(type), nullptr);
        frame(INPUT_BOMB);
        frames(5);
        EXPECT_EQ(g_bombInf->hitTest(g_playerInf->m_pos, 100.0f, 100.0f), 0) << type;
        TearDown();
        SetUp();
    }
}

TEST_F(Bombs, BombDamageReachesEnemiesThroughTheShotTest) {
    ASSERT_NE(startBomber(4), nullptr);
    frame(INPUT_BOMB);
    frame();
    EXPECT_EQ(collidePlayerShots({0, 100.0f, 0}, 20.0f, 20.0f), 14);
}

TEST_F(Bombs, CancelsByKind) {
    // Kind 4 clears the whole field.
    {
        ASSERT_NE(startBomber(4), nullptr);
        BulletDataInf* a = bulletAt(-150.0f, 50.0f);
        BulletDataInf* b = bulletAt(150.0f, 300.0f);
        ASSERT_TRUE(a && b);
        frame(INPUT_BOMB);
        EXPECT_TRUE(cancelled(a));
        EXPECT_TRUE(cancelled(b));
        TearDown();
        SetUp();
    }
    // Kind 2 clears columns above the player, not beside them.
    {
        PlayerInf* p = startBomber(2);
        ASSERT_NE(p, nullptr);
        BulletDataInf* above = bulletAt(p->m_pos.x + 100.0f, 100.0f);
        BulletDataInf* beside = bulletAt(p->m_pos.x + 160.0f, 100.0f);
        ASSERT_TRUE(above && beside);
        frame(INPUT_BOMB);
        EXPECT_TRUE(cancelled(above));
        EXPECT_FALSE(cancelled(beside));
        TearDown();
        SetUp();
    }
    // Kind 3 clears what the line has passed.
    {
        ASSERT_NE(startBomber(3), nullptr);
        BulletDataInf* low = bulletAt(0.0f, 300.0f);
        BulletDataInf* high = bulletAt(100.0f, 50.0f);
        ASSERT_TRUE(low && high);
        frame(INPUT_BOMB);
        frames(29);
        EXPECT_FALSE(cancelled(low));
        frames(32);  // t = 61: the line at 216
        EXPECT_TRUE(cancelled(low));
        EXPECT_FALSE(cancelled(high));
        frames(30);
        EXPECT_TRUE(cancelled(high));
        TearDown();
        SetUp();
    }
    // Kind 5 cancels in a circle round where it began, growing.
    {
        PlayerInf* p = startBomber(5);
        ASSERT_NE(p, nullptr);
        const platform::Vec3 origin = p->m_pos;
        BulletDataInf* near = bulletAt(origin.x + 40.0f, origin.y);
        BulletDataInf* far = bulletAt(origin.x, origin.y - 300.0f);
        ASSERT_TRUE(near && far);
        frame(INPUT_BOMB);
        frames(60, INPUT_LEFT);  // the player walks away; the circle stays
        EXPECT_FALSE(cancelled(near));  // r = 16 + 60 x 48 / 180 = 32, plus the bullet's half width
        frames(60);
        EXPECT_TRUE(cancelled(near));   // r = 48
        EXPECT_FALSE(cancelled(far));
        frames(80);                      // t = 201: r = 480
        EXPECT_TRUE(cancelled(far));
        TearDown();
        SetUp();
    }
}

TEST_F(Bombs, KindZeroCancelsAColumnOverThePlayerAndFollowsIt) {
    PlayerInf* p = startBomber(0);
    ASSERT_NE(p, nullptr);
    BulletDataInf* inColumn = bulletAt(p->m_pos.x + 70.0f, 20.0f);
    BulletDataInf* outside = bulletAt(p->m_pos.x + 90.0f, 20.0f);
    ASSERT_TRUE(inColumn && outside);
    frame(INPUT_BOMB);
    EXPECT_EQ(p->m_invulnerableTimer.current(), 40);
    EXPECT_TRUE(cancelled(inColumn));  // the column is 160 wide
    EXPECT_FALSE(cancelled(outside));
    frames(10, INPUT_RIGHT);  // at half speed the column follows, and the fountain with it
    EXPECT_FLOAT_EQ(g_bombInf->m_pos.x, p->m_pos.x);
    SprtInf* fountain = g_sprtCtrl->findSprt(g_bombInf->m_mainSprite);
    ASSERT_NE(fountain, nullptr);
    EXPECT_FLOAT_EQ(fountain->m_pos.x, p->m_pos.x);
    EXPECT_TRUE(cancelled(outside));
}

TEST_F(Bombs, KindOneOrbsCancelAroundThemselves) {
    PlayerInf* p = startBomber(1);
    ASSERT_NE(p, nullptr);
    frame(INPUT_BOMB);
    frames(20);
    const platform::Vec3 orb = g_bombInf->m_orbs[2].m_move.m_pos;
    // The orbs circle the player, 20 pixels out by now.
    const float dx = orb.x - p->m_pos.x, dy = orb.y - p->m_pos.y;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 21.0f, 1.5f);
    BulletDataInf* near = bulletAt(orb.x + 200.0f, orb.y - 250.0f);
    ASSERT_NE(near, nullptr);
    EXPECT_FALSE(cancelled(near));
    // A bullet right on an orb goes at the next frame.
    BulletDataInf* on = bulletAt(g_bombInf->m_orbs[5].m_move.m_pos.x, g_bombInf->m_orbs[5].m_move.m_pos.y);
    ASSERT_NE(on, nullptr);
    frame();
    EXPECT_TRUE(cancelled(on));
    EXPECT_FALSE(cancelled(near));
}

TEST_F(Bombs, KindOneOrbsExplodeAtTheEnd) {
    PlayerInf* p = startBomber(1);
    ASSERT_NE(p, nullptr);
    frame(INPUT_BOMB);
    ASSERT_NE(g_bombInf->m_orbs, nullptr);
    int active = 0;
    for (int i = 0; i < kBombOrbCount; ++i) active += g_bombInf->m_orbs[i].m_active;
    EXPECT_EQ(active, 8);
    EXPECT_EQ(activeAreas(p), 8);  // one 56-pixel area per orb
    for (int i = 0; i < kBombOrbCount; ++i) {
        ASSERT_NE(g_bombInf->m_orbs[i].m_area, nullptr);
        EXPECT_EQ(g_bombInf->m_orbs[i].m_area->m_cap, 300);
    }
    frames(199);
    EXPECT_TRUE(g_bombInf->isActive());
    frame();
    EXPECT_FALSE(g_bombInf->isActive());
    EXPECT_EQ(g_bombInf->m_orbs, nullptr);
    // The orbs' areas are gone, eight explosion areas run (radius 64 + 8 a frame).
    int explosions = 0;
    for (const DamageAreaInf& a : p->m_damageAreas)
        if ((a.m_flags & DAMAGE_AREA_ACTIVE) && a.m_radiusGrowth == 8.0f) ++explosions;
    EXPECT_EQ(explosions, 8);
    EXPECT_EQ(activeAreas(p), 8);
}

TEST_F(Bombs, KindOneOrbTurningHardSlowsBySevenTenthsNotBelowOne) {
    m_extraFiles.push_back({"stage.ecl", testsupport::assemble("sub idle\n100000 nop\n")});
    ASSERT_NE(startBomber(1), nullptr);
    ASSERT_NE(EnemyCtrlInf::create("stage.ecl"), nullptr);
    g_enemyCtrlInf->enableTasks();
    EnemyParamInf params{};
    params.x = -100.0f;  // straight behind an orb at (0, 200) heading right
    params.y = 200.0f;
    params.life = 1000;
    ASSERT_NE(g_enemyCtrlInf->addEnemy("idle", params), nullptr);
    for (const auto& [speed, slowed] : {std::pair{5.0f, 4.3f}, std::pair{1.5f, 1.0f}}) {
        BombOrbInf orb{};
        orb.m_move.m_pos = {0.0f, 200.0f, 0.0f};
        orb.m_move.m_speed = speed;
        orb.m_timer.set(200);  // homing, long past its leave
        g_bombInf->bombOrbUpdate(&orb);
        EXPECT_NEAR(orb.m_move.m_speed, slowed, 1e-5f) << speed;
    }
}

TEST_F(Bombs, AbortEndsOnlyKindOne) {
    ASSERT_NE(startBomber(1), nullptr);
    frame(INPUT_BOMB);
    frames(10);
    g_bombInf->abort();
    EXPECT_FALSE(g_bombInf->isActive());
    TearDown();
    SetUp();
    ASSERT_NE(startBomber(4), nullptr);
    frame(INPUT_BOMB);
    g_bombInf->abort();
    EXPECT_TRUE(g_bombInf->isActive());
}

TEST_F(Bombs, KindFiveDamageAreas) {
    PlayerInf* p = startBomber(5);
    ASSERT_NE(p, nullptr);
    frame(INPUT_BOMB);
    ASSERT_EQ(activeAreas(p), 1);
    const DamageAreaInf* first = nullptr;
    for (const DamageAreaInf& a : p->m_damageAreas)
        if (a.m_flags & DAMAGE_AREA_ACTIVE) first = &a;
    EXPECT_EQ(first->m_damage, 13);
    frames(180);
    int blasts = 0;
    for (const DamageAreaInf& a : p->m_damageAreas)
        if ((a.m_flags & DAMAGE_AREA_ACTIVE) && a.m_damage == 80) ++blasts;
    EXPECT_EQ(blasts, 1);
}

TEST_F(Bombs, CardRuleOnABomb) {
    for (int32_t age : {10, 60}) {
        ASSERT_NE(startBomber(4), nullptr);
        ASSERT_NE(CardInf::create(), nullptr);
        g_cardInf->m_cardFlags = CARD_RUNNING | CARD_CAPTURABLE;
        g_cardInf->m_bonus = 500000;
        g_cardInf->m_cardTimer.set(age);
        frame(INPUT_BOMB);
        if (age < 60) {
            EXPECT_EQ(g_cardInf->m_cardFlags, uint32_t{CARD_RUNNING | CARD_CAPTURABLE | CARD_BOMB_USED});
            EXPECT_EQ(g_cardInf->m_bonus, 500000);
        } else {
            EXPECT_EQ(g_cardInf->m_cardFlags, uint32_t{CARD_RUNNING});
            EXPECT_EQ(g_cardInf->m_bonus, 0);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Bombs, KindFiveStillRunningAtTeardownGivesPower) {
    ASSERT_NE(startBomber(5), nullptr);
    frame(INPUT_BOMB);
    g_gameStateInf.m_maxPower = 400;
    const int32_t power = g_gameStateInf.m_power;
    BombInf::deleteGlobal();
    EXPECT_EQ(g_gameStateInf.m_power, power + 10);
}

}  // namespace
