// The bullet manager: creation and its failure, the six draw lists, the
// off-field cull with its grace, the near count, the clear and the drawing.
#include <new>

#include "bullet_world.hpp"
#include "game/play/game.hpp"

using namespace bullettest;

namespace {

class BulletManager : public BulletWorld {
protected:
    static BulletDataInf* still(float x, float y, int16_t type = 3, int16_t color = 0) {
        return fire(single(type, color, {x, y, 0.0f}, 0.0f, 0.0f));
    }
};

}  // namespace

TEST_F(BulletManager, CreationRegistersInactiveTasksAndTheSentinel) {
    mount();
    m_ctrl->loadAnim(kBulletAnimSlot, "bullet.anm");
    BulletInf* m = BulletInf::create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_bulletInf, m);
    EXPECT_EQ(m->m_cursor, m->m_records);
    EXPECT_EQ(m->sentinel()->m_state, BULLETSTATE_SENTINEL);
    ASSERT_EQ(m->taskCount(), 2);
    EXPECT_EQ(m->task(0)->m_priority, 21);
    EXPECT_EQ(m->task(1)->m_priority, 31);
    EXPECT_FALSE(m->task(0)->isActive());
    EXPECT_FALSE(m->task(1)->isActive());
    BulletInf::deleteGlobal();
    EXPECT_EQ(g_bulletInf, nullptr);
    // The file slot stays loaded.
    EXPECT_NE(m_ctrl->anim(kBulletAnimSlot), nullptr);
}

TEST_F(BulletManager, MissingFileFailsWithTheLogLine) {
    mount(false);
    EXPECT_EQ(BulletInf::create(), nullptr);
    EXPECT_EQ(g_bulletInf, nullptr);
    EXPECT_NE(std::string(g_log.m_text).find("Enemy bullet data not found. Data is corrupt.\r\n"), std::string::npos);
    EXPECT_EQ(g_log.m_error, 1);
}

TEST_F(BulletManager, ListsByLayerInPoolOrder) {
    start(false);
    BulletDataInf* a = still(0, 100, 3);    // layer 3
    BulletDataInf* b = still(10, 100, 26);  // layer 0
    BulletDataInf* c = still(20, 100, 4);   // layer 3
    BulletDataInf* d = still(30, 100, 0);   // layer 5
    frame();
    EXPECT_EQ(g_bulletInf->m_listedCount, 4);
    EXPECT_EQ(g_bulletInf->m_listHead[0], b);
    EXPECT_EQ(b->m_next, nullptr);
    EXPECT_EQ(g_bulletInf->m_listHead[3], a);
    EXPECT_EQ(a->m_next, c);
    EXPECT_EQ(g_bulletInf->m_listTail[3], c);
    EXPECT_EQ(g_bulletInf->m_listHead[5], d);
    EXPECT_EQ(g_bulletInf->m_listHead[1], nullptr);
    EXPECT_EQ(a->m_age.current(), 1);
}

TEST_F(BulletManager, CullAfterTheGraceOffTheField) {
    start(false);
    // 16 x 16 boxes: x = 200 touches the right edge from outside; above the
    // field the cull leaves 64 pixels.
    BulletDataInf* right = still(200.0f, 100.0f);
    BulletDataInf* inside = still(199.0f, 100.0f);
    BulletDataInf* top = still(0.0f, -72.0f);
    BulletDataInf* high = still(0.0f, -71.0f);
    BulletDataInf* below = still(0.0f, 456.0f);
    frames(10);
    EXPECT_EQ(liveBullets(), 5);
    frame();
    EXPECT_EQ(right->m_state, BULLETSTATE_FREE);
    EXPECT_EQ(inside->m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(top->m_state, BULLETSTATE_FREE);
    EXPECT_EQ(high->m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(below->m_state, BULLETSTATE_FREE);
}

TEST_F(BulletManager, NoCurrentSpriteNoCull) {
    start(false);
    BulletDataInf* b = still(300.0f, 100.0f);
    b->m_sprite.m_sprite = nullptr;
    frames(20);
    EXPECT_EQ(b->m_state, BULLETSTATE_LIVE);
}

TEST_F(BulletManager, ProtectionFallsOnceAFrameWithoutEffects) {
    start(false);
    BulletShooterInf s = single(3, 0, {0, 100, 0}, 0.0f, 0.0f);
    s.m_effects[0] = {0, 0, 5, 0, EXEFFECT_PROTECT, 0};
    s.m_effects[1] = {0, 0, 3, 0, EXEFFECT_DELAY, 0};
    BulletDataInf* b = fire(s);
    EXPECT_EQ(b->m_protection, 5);
    frame();  // the delay runs: once in the effects pass, once after the move
    EXPECT_EQ(b->m_protection, 3);
}

TEST_F(BulletManager, CountNearWeighsBySpriteWidth) {
    start(false);
    still(0, 100, 3);   // 16 wide: 1
    still(5, 100, 17);  // 32 wide: 4
    still(0, 105, 26);  // 64 wide: 10
    still(0, 140, 3);   // too far
    BulletDataInf* c = still(-5, 100, 3);
    g_bulletInf->cancelBullet(c);  // cancelling bullets do not count
    EXPECT_EQ(g_bulletInf->countNear({0, 100, 0}, 10.0f), 15);
    // A corner of the hit box is enough: (0, 140)'s top corners lie 37 away.
    EXPECT_EQ(g_bulletInf->countNear({0, 100, 0}, 37.5f), 16);
}

TEST_F(BulletManager, ClearAllEmptiesThePool) {
    start(false);
    for (int k = 0; k < 10; ++k) still(-50.0f + 10 * k, 100.0f);
    BulletDataInf* c = still(0, 200);
    c->m_id = 9;
    g_bulletInf->cancelBullet(c);
    EXPECT_GE(worldSpritesOfScript(4), 1);
    g_bulletInf->clearAll();
    EXPECT_EQ(liveBullets(), 0);
    EXPECT_EQ(g_bulletInf->sentinel()->m_state, BULLETSTATE_SENTINEL);
    EXPECT_EQ(g_bulletInf->m_cursor, g_bulletInf->m_records);
    EXPECT_EQ(c->m_id, 0);
    // The bullet file's sprites go with it.
    frame();
    EXPECT_EQ(worldSpritesOfScript(4), 0);
}

TEST_F(BulletManager, DrawPlacesAndTurnsTheSprites) {
    start(false);
    BulletDataInf* rice = still(10.0f, 20.0f, 4);  // its script turns with the heading
    rice->m_angle = 0.5f;
    BulletDataInf* ball = still(-10.0f, 30.0f, 0);
    frame();
    EXPECT_EQ(g_bulletInf->draw(), 1);
    EXPECT_FLOAT_EQ(rice->m_sprite.m_pos.x, 234.0f);
    EXPECT_FLOAT_EQ(rice->m_sprite.m_pos.y, 36.0f);
    EXPECT_NE(rice->m_sprite.m_flags & SPRT_TURN_WITH_OWNER, 0u);
    EXPECT_NEAR(rice->m_sprite.m_angle.z, 0.5f + kPi / 2, 1e-6);
    EXPECT_FLOAT_EQ(ball->m_sprite.m_pos.x, 214.0f);
    EXPECT_EQ(ball->m_sprite.m_angle.z, 0.0f);
}

namespace {

// The game object's flag word is all the bullets read of it: one made in
// place, never run or destroyed (its teardown belongs to the scene switch).
struct GameFlags {
    alignas(GameInf) unsigned char storage[sizeof(GameInf)];
    explicit GameFlags(uint32_t flags) {
        GameInf* game = new (storage) GameInf();
        game->m_flags = flags;
        g_gameInf = game;
    }
    ~GameFlags() { g_gameInf = nullptr; }
    GameFlags(const GameFlags&) = delete;
    GameFlags& operator=(const GameFlags&) = delete;
};

}  // namespace

TEST_F(BulletManager, GameFlagsFreezeOrStopTheBullets) {
    start(false);
    BulletDataInf* b = fire(single(3, 0, {0, 100, 0}, 0.0f, 2.0f));
    frame();
    ASSERT_FLOAT_EQ(b->m_pos.x, 2.0f);
    ASSERT_EQ(b->m_age.current(), 1);
    {
        // 0x2 with 0x400: still, but listed, drawn and aged.
        GameFlags game(0x2 | 0x400);
        frames(3);
        EXPECT_FLOAT_EQ(b->m_pos.x, 2.0f);
        EXPECT_EQ(b->m_age.current(), 4);
        EXPECT_EQ(g_bulletInf->m_listedCount, 1);
        EXPECT_EQ(g_bulletInf->m_listHead[3], b);
    }
    {
        // 0x2 alone changes nothing.
        GameFlags game(0x2);
        frame();
        EXPECT_FLOAT_EQ(b->m_pos.x, 4.0f);
    }
    for (uint32_t flags : {0x1u, 0x4u}) {
        // Nothing happens at all, not even the ages.
        GameFlags game(flags);
        g_bulletInf->m_listedCount = 99;
        frames(2);
        EXPECT_FLOAT_EQ(b->m_pos.x, 4.0f) << flags;
        EXPECT_EQ(b->m_age.current(), 5) << flags;
        EXPECT_EQ(g_bulletInf->m_listedCount, 99) << flags;
    }
    {
        // 0x4 also stops the drawing: the sprites keep their old place.
        frame();
        g_bulletInf->draw();
        EXPECT_FLOAT_EQ(b->m_sprite.m_pos.x, 230.0f);
        GameFlags game(0x4);
        b->m_pos.x = 50.0f;
        g_bulletInf->draw();
        EXPECT_FLOAT_EQ(b->m_sprite.m_pos.x, 230.0f);
    }
}
