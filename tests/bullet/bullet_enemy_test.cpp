// Bullets fired by real shooters from a real enemy script (the assembler's
// text form): a pattern flies, accelerates by its effect command and is
// cancelled into items by the script, whose circle also reaches the
// cancellable enemy in it; a reset shooter's aimed bullet grazes the player once,
// then hits it.
#include <cmath>

#include "bullet_world.hpp"
#include "game/play/enemy.hpp"
#include "support/script_text.hpp"

using namespace bullettest;

namespace {

using testsupport::assemble;

// Shooter 0: a ring (aim mode 2) of 8 type-3 colour-5 bullets at speed 3
// aimed at the player, each accelerating by 0.05 for 30 frames; fired at
// time 10, everything around the enemy cancelled with items at time 30.
const char* const kScript =
    "anim \"enemy1.anm\"\n"
    "sub gunner\n"
    "0 shooter_reset 0\n"
    "0 shooter_type 0 3 5\n"
    "0 shooter_speed 0 3.0 3.0\n"
    "0 shooter_ways 0 8 1\n"
    "0 shooter_aim 0 2\n"
    "0 shooter_angle 0 0.0 0.0\n"
    "0 shooter_effect 0 0 0 4 30 0 0.05 -999.0\n"
    "10 shoot 0\n"
    "30 cancel_items 1000.0\n"
    "100000 nop\n"
    "sub idle\n"
    "100000 nop\n"
    "sub sniper\n"
    "0 shooter_reset 0\n"
    "1 shoot 0\n"
    "100000 nop\n";

class BulletEnemy : public BulletWorld {
protected:
    void SetUp() override {
        BulletWorld::SetUp();
        m_extra.push_back({"stage.ecl", assemble(kScript)});
        m_extra.push_back({"enemy1.anm", anmbuild::waitingFile(40)});
    }
    void TearDown() override {
        EnemyCtrlInf::deleteGlobal();
        BulletWorld::TearDown();
    }
};

}  // namespace

TEST_F(BulletEnemy, AScriptFiresFliesAndCancelsIntoItems) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    m_ctrl->loadAnim(8, "enemy1.anm");
    ASSERT_NE(EnemyCtrlInf::create("stage.ecl"), nullptr);
    g_enemyCtrlInf->enableTasks();
    EnemyParamInf p{};
    p.x = 0.0f;
    p.y = 100.0f;
    p.life = 100;
    ASSERT_NE(g_enemyCtrlInf->addEnemy("gunner", p), nullptr);
    EnemyParamInf q{};
    q.x = 40.0f;
    q.y = 120.0f;
    q.life = 100;
    EnemyInf* target = g_enemyCtrlInf->addEnemy("idle", q);
    ASSERT_NE(target, nullptr);
    target->m_flags |= ENEMY_AREA_CANCEL;
    const int32_t targetId = target->m_id;  // the enemy is gone once it dies

    int fired = -1;
    for (int f = 0; f < 20 && fired < 0; ++f) {
        frame();
        if (liveBullets() > 0) fired = f;
    }
    ASSERT_GE(fired, 0) << "the script never fired";
    ASSERT_EQ(liveBullets(), 8);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(g_bulletInf->m_records[j].m_age.current(), 1) << j;
    // A ring aimed at the player straight below: pi/2 + j x pi/4.
    for (int j = 0; j < 8; ++j) {
        const BulletDataInf& b = g_bulletInf->m_records[j];
        EXPECT_EQ(b.m_type, 3);
        EXPECT_EQ(b.m_color, 5);
        const double expected = std::remainder(3.14159265358979 / 2 + j * 3.14159265358979 / 4, 2 * 3.14159265358979);
        EXPECT_NEAR(std::remainder(b.m_angle - expected, 2 * 3.14159265358979), 0.0, 1e-5) << j;
        EXPECT_EQ(b.m_activeEffects, EXEFFECT_ACCEL);
    }
    // The enemies run before the bullets, so the frame of the shot already
    // moved them once: 3.05, and ten frames later 3.55.
    EXPECT_NEAR(g_bulletInf->m_records[0].m_speed, 3.05f, 1e-4);
    frames(10);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(g_bulletInf->m_records[j].m_speed, 3.55f, 1e-4) << j;

    // At time 30 the script cancels around itself: every bullet (all still
    // inside the field) leaves a cancel item, and the cancellable enemy in
    // the circle dies.
    for (int f = 0; f < 20 && bulletsInState(BULLETSTATE_CANCELLING) == 0; ++f) frame();
    EXPECT_EQ(bulletsInState(BULLETSTATE_CANCELLING), 8);
    EXPECT_EQ(cancelItems(), 8 + 1);  // the enemy's cancel item beside the bullets'
    EXPECT_EQ(worldSpritesOfScript(4 + 2 * 5), 8);
    // The area kill: the cancellable enemy in the circle takes the cancel's
    // damage (it is gone, or going, by its own rule).
    if (EnemyInf* e = g_enemyCtrlInf->findById(targetId)) {
        EXPECT_LE(e->m_lifeInf.m_life, 0);
    }
    // The cancel animations end, and the pool is empty again.
    frames(20);
    EXPECT_EQ(liveBullets(), 0);
}

TEST_F(BulletEnemy, AnAimedShotGrazesOnceThenHits) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    g_playerInf->m_invulnerableTimer.set(0);
    m_ctrl->loadAnim(8, "enemy1.anm");
    ASSERT_NE(EnemyCtrlInf::create("stage.ecl"), nullptr);
    g_enemyCtrlInf->enableTasks();
    EnemyParamInf p{};
    p.x = 0.0f;
    p.y = 300.0f;
    p.life = 100;
    ASSERT_NE(g_enemyCtrlInf->addEnemy("sniper", p), nullptr);
    // One bullet at speed 2 straight down; the player's box is 2 x 2 at
    // (0, 400): the graze band begins at y 375, the hit at y 396.
    BulletDataInf* b = nullptr;
    int grazedAt = -1, hitAt = -1;
    for (int f = 0; f < 80 && hitAt < 0; ++f) {
        frame();
        if (!b && liveBullets() == 1) b = &g_bulletInf->m_records[0];
        if (b && grazedAt < 0 && g_gameStateInf.m_graze == 1) grazedAt = f;
        if (b && b->m_state == BULLETSTATE_CANCELLING) hitAt = f;
    }
    ASSERT_NE(b, nullptr);
    ASSERT_GE(grazedAt, 0);
    ASSERT_GE(hitAt, 0);
    EXPECT_EQ(g_gameStateInf.m_graze, 1);
    EXPECT_EQ(g_playerInf->m_state, PLAYER_HIT);
    // 21 pixels lie between the first graze and the hit: 10 or 11 frames.
    EXPECT_GE(hitAt - grazedAt, 10);
    EXPECT_LE(hitAt - grazedAt, 11);
}
