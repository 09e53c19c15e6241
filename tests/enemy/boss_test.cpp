// The native boss behaviours, the death hook, movement animation and the
// bounds on what scripts can spawn, on the real stage objects.
#include <algorithm>
#include <cmath>
#include <string>

#include "enemy_world.hpp"
#include "game/play/enemy_boss.hpp"
#include "game/play/laser.hpp"
#include "sample/sample_enemy.hpp"
#include "sample/sample_stage1.hpp"

using namespace enemytest;

namespace {

const BulletDataInf* bulletAt(float x) {
    for (int i = 0; i < kBulletPoolSize; ++i) {
        const BulletDataInf& b = g_bulletInf->m_records[i];
        if (b.m_state != BULLETSTATE_FREE && std::fabs(b.m_pos.x - x) < 0.01f) return &b;
    }
    return nullptr;
}

int g_deaths = 0;
int32_t countDeath(EnemyInf*) {
    ++g_deaths;
    return 0;
}

}  // namespace

TEST(ArcDamage, SoftensLargeTotals) {
    EXPECT_EQ(softenArcDamage(29), 29);
    EXPECT_EQ(softenArcDamage(30), 30);
    EXPECT_EQ(softenArcDamage(50), 42);   // (150 - 90) / 5 + 30
    EXPECT_EQ(softenArcDamage(100), 54);  // t1 = 72, t2 = (72 - 50) / 5 + 50
    EXPECT_EQ(softenArcDamage(1000), 80);
}

TEST(BossTables, RefuseIndexesBeyondTheirRoutines) {
    for (int32_t n : {0, -1, 7, 1000, INT32_MIN}) EXPECT_EQ(enemyBehaviour(n), nullptr) << n;
    for (int32_t n = 1; n <= 6; ++n) EXPECT_NE(enemyBehaviour(n), nullptr) << n;
    EXPECT_NE(enemyDamageRoutine(1), nullptr);
    EXPECT_EQ(enemyDamageRoutine(2), nullptr);
    EXPECT_NE(enemyCollisionRoutine(1), nullptr);
    EXPECT_EQ(enemyCollisionRoutine(-1), nullptr);
}

TEST_F(EnemyWorld, BulletAttractionPullsOnlyNearBullets) {
    // Two still bullets from fixed origins 32 and 130 pixels to the right.
    ASSERT_NE(startWith("sub main\n0 shooter_reset 0\n0 shooter_speed 0 0.0 0.0\n0 shooter_aim 0 1\n"
                        "0 shooter_origin 0 32.0 100.0\n0 shoot 0\n0 shooter_origin 0 130.0 100.0\n0 shoot 0\n"
                        "0 behaviour 1\n100000 nop\n"),
              nullptr);
    spawn("main", at(0, 100));
    const BulletDataInf* near = bulletAt(32.0f);
    const BulletDataInf* far = bulletAt(130.0f);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_NEAR(near->m_velocity.x, -0.02f, 1e-6f);  // (128 - 32) / 4800 toward the enemy
    EXPECT_NEAR(std::fabs(near->m_angle), kPi, 1e-5f);
    EXPECT_EQ(far->m_velocity.x, 0.0f);
}

TEST_F(EnemyWorld, PointDisplayKeepsItsIndexInTheTable) {
    ASSERT_NE(startWith("sub boss\n0 boss 0\n100000 nop\n"
                        "sub counter\n0 push_i 1\n0 pop_i $-9985\n0 behaviour 2\n100000 nop\n"),
              nullptr);
    EnemyInf* boss = spawn("boss", at(0, 100));
    boss->m_i[3] = 14;
    spawn("counter", at(0, 100));
    EXPECT_EQ(g_gameStateInf.m_score, 30);  // the table's last entry, 300 points
    EXPECT_EQ(boss->m_i[3], 0);             // back to 0 at 15
    // A counter the script put outside the table awards and shows nothing.
    boss->m_i[3] = 99;
    spawn("counter", at(0, 100));
    EXPECT_EQ(g_gameStateInf.m_score, 30);
    EXPECT_EQ(boss->m_i[3], 0);
}

TEST_F(EnemyWorld, ArcDamageSetsTheRingOfTheMainSprite) {
    ASSERT_NE(startWith("sub main\n0 anim 1\n0 sprite 0 3\n0 damage_routine 1\n100000 nop\n"), nullptr);
    EnemyInf* e = spawn("main", at(0, 100, 400));
    frame();
    SprtInf* s = g_sprtCtrl->findSprt(e->m_sprites[0]);
    ASSERT_NE(s, nullptr);
    // Full life: 15/8 pi + pi/8, the whole ring.
    EXPECT_NEAR(std::fabs(s->m_angle.x), 2.0f * kPi, 1e-4f);
    e->m_lifeInf.m_life = 0;
    e->m_flags |= ENEMY_UNDYING;
    frame();
    EXPECT_NEAR(s->m_angle.x, kPi / 8.0f, 1e-5f);
}

TEST_F(EnemyWorld, LaserBreakUpWithoutAStepDoesNotLoop) {
    ASSERT_NE(startWith("sub main\n0 shooter_reset 0\n0 laser_shape 0 64.0 64.0 0.0 8.0\n0 laser_line 0\n"
                        "0 push_f nanf\n0 pop_f $-9981.0\n0 behaviour 5\n"
                        "0 push_f -4.0\n0 pop_f $-9981.0\n0 behaviour 5\n100000 nop\n"),
              nullptr);
    spawn("main", at(0, 100));
    EXPECT_EQ(g_laserInf->count(), 1);  // nothing broke up
    EXPECT_EQ(liveBullets(), 0);
}

TEST_F(EnemyWorld, TheDeathHookRunsAtTheEndOfDeath) {
    ASSERT_NE(startWith("sub main\n100000 nop\n"), nullptr);
    EnemyInf* e = spawn("main", at(0, 100, 5));
    e->m_deathCallback = countDeath;
    g_deaths = 0;
    g_playerInf->addDamageArea({0, 100, 0}, 32.0f, 0.0f, 30, 150);
    for (int k = 0; k < 10 && g_enemyCtrlInf->firstEnemy() != nullptr; ++k) frame();
    EXPECT_EQ(g_enemyCtrlInf->firstEnemy(), nullptr);
    EXPECT_EQ(g_deaths, 1);
}

TEST_F(EnemyWorld, MovementAnimationFollowsTheDirection) {
    ASSERT_NE(startWith("sub main\n0 anim 1\n0 sprite_moving 0 10\n0 dir_abs 3.1415927 1.0\n3 stop\n100000 nop\n"),
              nullptr);
    EnemyInf* e = spawn("main", at(0, 100));
    frame();  // moving left: main script + 1
    SprtInf* s = g_sprtCtrl->findSprt(e->m_sprites[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_scriptIndex, 11);
    frames(3);  // stopped at frame 3: from -1 to 0 is + 3
    s = g_sprtCtrl->findSprt(e->m_sprites[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_scriptIndex, 13);
}

TEST_F(EnemyWorld, ASubThatSpawnsItselfAtOnceIsBounded) {
    ASSERT_NE(startWith("sub self\n0 spawn_rel \"self\" 0.0 0.0 10 0 0\n100000 nop\n"), nullptr);
    spawn("self", at(0, 100));
    EXPECT_EQ(g_enemyCtrlInf->m_count, EnemyCtrlInf::kMaxSpawnDepth);
    frames(3);
    EXPECT_EQ(g_enemyCtrlInf->m_count, EnemyCtrlInf::kMaxSpawnDepth);
}

TEST_F(EnemyWorld, TheLiveEnemiesAreBounded) {
    // Every enemy spawns one more each frame: the count doubles until the
    // manager's bound stops it.
    ASSERT_NE(startWith("sub breed\nloop:\n0 spawn_rel \"breed\" 0.0 0.0 10 0 0\n1 jump :loop 0\n"), nullptr);
    spawn("breed", at(0, 100));
    frames(20);
    EXPECT_LE(g_enemyCtrlInf->m_count, EnemyCtrlInf::kMaxEnemies + EnemyCtrlInf::kMaxSpawnDepth);
    EXPECT_GE(g_enemyCtrlInf->m_count, EnemyCtrlInf::kMaxEnemies);
}

// Enemies that kill all on their first frame, spawn after spawn: every
// enemy dies once and leaves one death effect, however often the kill
// reaches it before it goes (299 x 300 / 2 kills are asked for here).
TEST_F(EnemyWorld, KillAllOnEveryFirstFrameKillsEachEnemyOnce) {
    auto deathEffects = [] {
        int n = 0;
        for (SprtNode* p = g_sprtCtrl->m_worldHead; p; p = p->next) n += p->sprite->m_file == g_enemyCtrlInf->anim(0);
        return n;
    };
    std::string text = "sub root\n";
    for (int n = 0; n < 300; ++n) text += "0 spawn_rel \"k\" 0.0 0.0 10 0 0\n";
    text += "9999 nop\nsub k\n0 kill_enemies\n9999 nop\n";
    ASSERT_NE(startWith(text), nullptr);
    ASSERT_NE(g_enemyCtrlInf->anim(0), nullptr) << "the death effects' file";
    const int before = deathEffects();
    spawn("root", at(0, 100));
    // Each spawn kills the one before it; the root and the last are listed
    // only after their own kills.
    EXPECT_EQ(deathEffects() - before, 299);
    frames(3);
    EXPECT_EQ(g_enemyCtrlInf->m_count, 2);
}

// Contexts that each stay below their own bound but together take more
// steps than a frame allows: those past the frame's budget are ended in the
// first frame, and the frames after run the rest in full.
TEST_F(EnemyWorld, TheScriptStepsOfAFrameAreBounded) {
    constexpr int kSpinners = 30;
    constexpr int kStepsPerSpin = 2 * 24000 + 3;  // under a context's own bound
    static_assert(kStepsPerSpin < SptBaseInf::MAX_STEPS_PER_FRAME);
    static_assert(kSpinners * kStepsPerSpin > SptFrameBudget::STEPS);
    std::string text = "sub root\n";
    for (int n = 0; n < kSpinners; ++n) text += "0 start \"spin\"\n";
    text += "9999 nop\n"
            "sub spin\n0 enter 4\nagain:\n0 push_i 24000\n0 pop_i $0\n"
            "top:\n0 dec $0\n0 jnz :top 0\n1 jump :again 0\n";
    ASSERT_NE(startWith(text), nullptr);
    EnemyInf* e = spawn("root", at(0, 100));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->asyncContextCount(), kSpinners);
    frames(1);
    ASSERT_EQ(g_enemyCtrlInf->firstEnemy(), e);
    const int32_t left = e->asyncContextCount();
    EXPECT_GT(left, 0);
    EXPECT_LE(left, SptFrameBudget::STEPS / kStepsPerSpin + 1);
    frames(3);
    ASSERT_EQ(g_enemyCtrlInf->firstEnemy(), e);
    EXPECT_EQ(e->asyncContextCount(), left);
    EXPECT_EQ(SptFrameBudget::left(), -1) << "no budget is left open after the frame";
}

// The sample data's stage script: pairs of enemies come down and fire.
TEST_F(EnemyWorld, TheSampleStageScriptSendsEnemiesThatFire) {
    for (auto& [name, bytes] : sampleenemy::enemyFiles()) m_extraFiles.push_back({name, bytes});
    ASSERT_EQ(m_extraFiles.size(), 15u);
    ASSERT_NE(start(0), nullptr);
    m_ctrl->loadAnim(8, "stgenm01.anm");
    EnemyCtrlInf* m = EnemyCtrlInf::create("stage01.ecl");
    ASSERT_NE(m, nullptr);
    m->enableTasks();
    ASSERT_NE(m->addEnemy("main", EnemyParamInf{}), nullptr);
    frames(110);
    EXPECT_EQ(m->m_count, 3);  // "main" and its first pair
    EXPECT_GE(liveBullets(), 10);
    frames(400);
    EXPECT_GE(m->m_lastId, 8);
    EXPECT_LE(m->m_count, 7);  // the pairs leave again
}

// Each laser spawn leaves the laser's id on the stack, where the script takes
// it into a variable: stage 1's laser carriers, mid-boss and boss cards end
// every frame with an empty stack however many lasers they fire.
TEST_F(EnemyWorld, TheSampleStageOnesLaserFiringSubsKeepTheirStacksEmpty) {
    std::vector<arcwrite::Entry> stages;
    ASSERT_EQ(samplestage1::addFiles(stages), 0);
    for (const arcwrite::Entry& e : stages)
        if (e.name == "stage01.ecl") m_extraFiles.push_back(e);
    m_extraFiles.push_back({"stgenm01.anm", sampleenemy::enemyFiles().front().second});
    ASSERT_EQ(m_extraFiles.size(), 2u);
    ASSERT_NE(start(0), nullptr);
    m_ctrl->loadAnim(8, "stgenm01.anm");
    EnemyCtrlInf* m = EnemyCtrlInf::create("stage01.ecl");
    ASSERT_NE(m, nullptr);
    m->enableTasks();
    const char* const subs[] = {"midboss", "liner", "beamer", "curler", "boss_card1", "boss_card2"};
    for (const char* sub : subs) ASSERT_NE(spawn(sub, at(0, 100, 1000000)), nullptr) << sub;
    const int32_t firstId = g_laserInf->m_nextId;
    int32_t fullest = 0;
    for (int f = 0; f < 700; ++f) {
        frame();
        for (EnemyInf* e = m->firstEnemy(); e; e = e->m_node.m_next ? e->m_node.m_next->m_enemy : nullptr)
            fullest = std::max(fullest, e->mainContext()->stackPointer());
    }
    EXPECT_GE(g_laserInf->m_nextId - firstId, 40);  // lasers fired
    EXPECT_EQ(fullest, 0);
}
