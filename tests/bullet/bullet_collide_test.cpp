// The player collision by class at its boundaries (inside, on the edge,
// outside), the graze once per bullet, and the spawning bullet's grace.
#include "bullet_world.hpp"

using namespace bullettest;

namespace {

class BulletCollide : public BulletWorld {
protected:
    void SetUp() override {
        BulletWorld::SetUp();
        start();
        // The player of character 0: hit box 2 x 2 around (0, 400).
        ASSERT_EQ(g_playerInf->m_hitHalf.x, 1.0f);
        ASSERT_EQ(g_playerInf->m_shotData.m_header.m_hitBoxSize, 2.0f);
        // Vulnerable from the start, so that a hit shows on the player too.
        g_playerInf->m_invulnerableTimer.set(0);
    }
    // A still bullet of `type` at (x, y), after one frame: 1 hit, 2 graze,
    // 0 nothing.
    int outcome(int16_t type, float x, float y) {
        g_bulletInf->clearAll();
        g_playerInf->m_state = PLAYER_NORMAL;
        g_gameStateInf.m_graze = 0;
        BulletDataInf* b = fire(single(type, 0, {x, y, 0.0f}, 0.0f, 0.0f));
        EXPECT_NE(b, nullptr);
        if (!b) return -1;
        frame();
        if (b->m_state == BULLETSTATE_CANCELLING) return 1;
        return g_gameStateInf.m_graze == 1 ? 2 : 0;
    }
};

}  // namespace

TEST_F(BulletCollide, SquareBoxesByTheirHitSize) {
    struct Case {
        int16_t type;
        float x, y;
        int expected;
    };
    const Case cases[] = {
        // Type 3, box 6: touching the player's box at x = 3 + 1 counts.
        {3, 0.0f, 400.0f, 1},
        {3, 4.0f, 400.0f, 1},
        {3, 4.5f, 400.0f, 2},
        {3, 0.0f, 396.0f, 1},
        {3, 0.0f, 395.5f, 2},
        // The graze band reaches 24 beyond the player's box, edge included.
        {3, 25.0f, 400.0f, 2},
        {3, 25.5f, 400.0f, 0},
        {3, 0.0f, 375.0f, 2},
        {3, 0.0f, 374.5f, 0},
        // Type 13 has no size: only a touch of its centre.
        {13, 1.0f, 400.0f, 1},
        {13, 1.25f, 400.0f, 2},
        // Type 17 (large class), box 10.
        {17, 6.0f, 400.0f, 1},
        {17, 6.5f, 400.0f, 2},
        // Types that map no sprites still collide by their box.
        {23, 4.0f, 400.0f, 1},
        {23, 4.5f, 400.0f, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(c.type, c.x, c.y), c.expected) << c.type << " at " << c.x << ", " << c.y;
}

TEST_F(BulletCollide, RoundClassByItsRadius) {
    // Type 26: radius 14. Hit while d^2 < 14^2 + 2^2 = 200; graze while
    // d^2 < 14^2 + (2 + 40)^2 = 1960.
    struct Case {
        int16_t type;
        float x, y;
        int expected;
    };
    const Case cases[] = {
        {26, 0.0f, 400.0f, 1},  {26, 9.0f, 410.0f, 1},   // 181
        {26, 10.0f, 410.0f, 2},                          // 200: on the edge, not a hit
        {26, 41.0f, 414.0f, 2},                          // 1877
        {26, 42.0f, 414.0f, 0},                          // 1960: on the graze edge
        {27, 10.0f, 410.0f, 2},                          // the other round type
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(c.type, c.x, c.y), c.expected) << c.type << " at " << c.x << ", " << c.y;
}

TEST_F(BulletCollide, AHitCancelsIntoTheCancelScript) {
    BulletDataInf* b = fire(single(3, 5, {0.0f, 400.0f, 0.0f}, 0.0f, 0.0f));
    frame();
    EXPECT_EQ(b->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(g_playerInf->m_state, PLAYER_HIT);
    EXPECT_EQ(worldSpritesOfScript(4 + 2 * 5), 1);
    // The cancel animation ends its script, which frees the bullet.
    frames(14);
    EXPECT_EQ(b->m_state, BULLETSTATE_FREE);
    // A round bullet makes no cancel sprite.
    g_playerInf->m_state = PLAYER_NORMAL;
    BulletDataInf* r = fire(single(26, 1, {0.0f, 400.0f, 0.0f}, 0.0f, 0.0f));
    const int before = worldSpritesOfScript(4) + worldSpritesOfScript(6);
    frame();
    EXPECT_EQ(r->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(worldSpritesOfScript(4) + worldSpritesOfScript(6), before);
}

TEST_F(BulletCollide, GrazesOncePerBullet) {
    BulletDataInf* b = fire(single(3, 0, {10.0f, 400.0f, 0.0f}, 0.0f, 0.0f));
    frames(30);
    EXPECT_EQ(g_gameStateInf.m_graze, 1);
    EXPECT_NE(b->m_flags & BULLET_GRAZED, 0u);
    // Another bullet grazes on its own.
    fire(single(3, 0, {-10.0f, 400.0f, 0.0f}, 0.0f, 0.0f));
    frames(5);
    EXPECT_EQ(g_gameStateInf.m_graze, 2);
    // The graze spark of the bullet file.
    EXPECT_GE(worldSpritesOfScript(144), 1);
}

TEST_F(BulletCollide, SpawningBulletCollidesOnlyFromAge8) {
    BulletShooterInf s = single(3, 0, {0.0f, 400.0f, 0.0f}, 0.0f, 0.0f);
    s.m_effects[0] = {0, 0, 5, 0, EXEFFECT_APPEAR, 0};  // a 30-frame appearance
    BulletDataInf* b = fire(s);
    ASSERT_EQ(b->m_state, BULLETSTATE_SPAWNING);
    frames(8);
    EXPECT_EQ(b->m_state, BULLETSTATE_SPAWNING);
    EXPECT_EQ(g_playerInf->m_state, PLAYER_NORMAL);
    frame();
    EXPECT_EQ(b->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(g_playerInf->m_state, PLAYER_HIT);
}

TEST_F(BulletCollide, NoCollisionWithoutItsFlag) {
    BulletDataInf* b = fire(single(3, 0, {0.0f, 400.0f, 0.0f}, 0.0f, 0.0f));
    b->m_flags &= ~BULLET_COLLIDES;
    frames(3);
    EXPECT_EQ(b->m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(g_playerInf->m_state, PLAYER_NORMAL);
    EXPECT_EQ(g_gameStateInf.m_graze, 0);
}
