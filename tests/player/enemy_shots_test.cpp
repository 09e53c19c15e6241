// Shots against real enemies: the damage an enemy takes through its own
// update, the per-frame cap, homing and lock-and-dash targets.

#include <algorithm>

#include "play_world.hpp"
#include "support/script_text.hpp"

namespace {

using playtest::PlayWorld;
using shtbuild::Entry;

class PlayerVsEnemies : public PlayWorld {
protected:
    // The player of type 0 with `entries` at power level 1, and an enemy
    // script whose sub "idle" waits for ever.
    PlayerInf* startWith(const std::vector<Entry>& entries) {
        m_sht[0].tables[1] = entries;
        m_extraFiles.push_back({"stage.ecl", testsupport::assemble("sub idle\n100000 nop\n")});
        PlayerInf* p = start(0, 100);
        if (!p) return nullptr;
        EXPECT_NE(EnemyCtrlInf::create("stage.ecl"), nullptr);
        if (g_enemyCtrlInf) g_enemyCtrlInf->enableTasks();
        // The first enemy after a clear has id 0, which is never alive, so a
        // homing shot would drop it at once; a bystander far off takes it.
        if (g_enemyCtrlInf) enemyAt(-180.0f, 10.0f, 1000);
        p->m_invulnerableTimer.set(100000);  // enemies touching the player change nothing here
        return p;
    }
    static EnemyInf* enemyAt(float x, float y, int32_t life) {
        EnemyParamInf params{};
        params.x = x;
        params.y = y;
        params.life = life;
        return g_enemyCtrlInf->addEnemy("idle", params);
    }
    static Entry shot(int16_t damage, float speed) {
        Entry e;
        e.rate = 15;
        e.damage = damage;
        e.speed = speed;
        e.hitWidth = 8.0f;
        e.hitHeight = 8.0f;
        return e;
    }
};

TEST_F(PlayerVsEnemies, EnemyTakesShotDamageThroughItsUpdate) {
    PlayerInf* p = startWith({shot(10, 16.0f)});
    ASSERT_NE(p, nullptr);
    EnemyInf* e = enemyAt(0.0f, 200.0f, 1000);
    ASSERT_NE(e, nullptr);
    const int32_t id = e->id();
    frames(30, INPUT_SHOT);  // two shots fired, 200 pixels is 13 frames away
    ASSERT_TRUE(g_enemyCtrlInf->isAlive(id));
    EXPECT_EQ(e->m_lifeInf.m_life, 1000 - 2 * 10);
}

TEST_F(PlayerVsEnemies, AtMost80ToOneEnemyAFrame) {
    std::vector<Entry> volley(8, shot(30, 16.0f));
    PlayerInf* p = startWith(volley);
    ASSERT_NE(p, nullptr);
    EnemyInf* e = enemyAt(0.0f, 200.0f, 1000);
    ASSERT_NE(e, nullptr);
    int32_t last = e->m_lifeInf.m_life;
    int32_t biggest = 0;
    for (int k = 0; k < 20; ++k) {
        frame(k == 0 ? uint32_t{INPUT_SHOT} : 0u);
        biggest = std::max(biggest, last - e->m_lifeInf.m_life);
        last = e->m_lifeInf.m_life;
    }
    EXPECT_EQ(biggest, 80);  // eight shots of 30 arrive together
    EXPECT_EQ(e->m_lifeInf.m_life, 1000 - 80);
}

TEST_F(PlayerVsEnemies, HomingShotTurnsToItsTarget) {
    Entry e = shot(1, 4.0f);
    e.angle = -kPi / 2.0f;
    e.spawnFunc = 1;
    e.updateFunc = 1;
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    // An enemy up and to the right, within 256 pixels.
    EnemyInf* target = enemyAt(p->m_pos.x + 150.0f, p->m_pos.y - 150.0f, 100000);
    ASSERT_NE(target, nullptr);
    frame(INPUT_SHOT);
    ShotInf* s = nullptr;
    for (ShotInf& x : p->m_shots)
        if (x.m_state == SHOT_FLYING) s = &x;
    ASSERT_NE(s, nullptr);
    frame();
    EXPECT_EQ(s->m_target, target);
    EXPECT_EQ(s->m_targetId, target->id());
    // Off by pi/4 at first: it slows (not below 4) and turns by 8 % of the
    // difference each frame.
    EXPECT_FLOAT_EQ(s->m_move.m_speed, 4.0f);
    EXPECT_GT(s->m_move.m_angle, -kPi / 2.0f);
    const float before = s->m_move.m_angle;
    frame();
    EXPECT_GT(s->m_move.m_angle, before);
    // A target that stops being a fair target is dropped.
    target->m_flags |= ENEMY_INTANGIBLE;
    frame();
    EXPECT_EQ(s->m_target, nullptr);
}

TEST_F(PlayerVsEnemies, AnEnemyGoingAwayIsForgotten) {
    Entry e = shot(1, 4.0f);
    e.updateFunc = 1;
    PlayerInf* p = startWith({e, e});
    ASSERT_NE(p, nullptr);
    EnemyInf* target = enemyAt(p->m_pos.x, p->m_pos.y - 150.0f, 100000);
    ASSERT_NE(target, nullptr);
    frame(INPUT_SHOT);
    ASSERT_EQ(p->m_shots[0].m_target, target);
    ASSERT_EQ(p->m_shots[1].m_target, target);
    p->m_target = target;
    p->forgetEnemy(target);
    EXPECT_EQ(p->m_target, nullptr);
    EXPECT_EQ(p->m_shots[0].m_target, nullptr);
    EXPECT_EQ(p->m_shots[1].m_target, nullptr);
}

TEST_F(PlayerVsEnemies, HomingWithoutTargetSpeedsUpTo16) {
    Entry e = shot(1, 15.0f);
    e.updateFunc = 1;
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    ShotInf* s = &p->m_shots[0];
    ASSERT_EQ(s->m_state, SHOT_FLYING);
    // The spawn frame ran the update once already: 15.1.
    EXPECT_FLOAT_EQ(s->m_move.m_speed, 15.1f);
    frames(20);
    EXPECT_FLOAT_EQ(s->m_move.m_speed, 16.0f);
}

TEST_F(PlayerVsEnemies, LockAndDashStopsBesideAnEnemyAndLeavesAtSpeed24) {
    Entry e = shot(1, 6.0f);
    e.updateFunc = 3;
    e.hitWidth = 1.0f;
    e.hitHeight = 1.0f;
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    // Left of the shot's path, 60 pixels up: the shot reaches its height
    // after ten frames, within 192 pixels.
    EnemyInf* target = enemyAt(p->m_pos.x - 100.0f, p->m_pos.y - 60.0f, 100000);
    ASSERT_NE(target, nullptr);
    frame(INPUT_SHOT);
    ShotInf* s = &p->m_shots[0];
    int stoppedAt = -1;
    for (int k = 0; k < 30 && stoppedAt < 0; ++k) {
        frame();
        if (s->m_timer.current() >= 1000) stoppedAt = k;
    }
    ASSERT_GE(stoppedAt, 0);
    EXPECT_FLOAT_EQ(s->m_move.m_speed, 0.0f);
    EXPECT_EQ(s->m_lockDirection, 1);  // right of the enemy: it will leave toward pi
    const float y = s->m_move.m_pos.y;
    EXPECT_GE(target->position().y, y - 16.0f);
    EXPECT_LE(target->position().y, y + 32.0f);
    frames(3);
    EXPECT_FLOAT_EQ(s->m_move.m_speed, 0.0f);
    frame();  // timer 1004
    EXPECT_FLOAT_EQ(s->m_move.m_speed, 24.0f);
    EXPECT_FLOAT_EQ(s->m_move.m_angle, kPi);
}

}  // namespace
