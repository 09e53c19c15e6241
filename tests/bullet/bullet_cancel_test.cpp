// Cancels: which bullets each one takes, protection, the cancel items
// counted, the off-field case, the manager's rectangle and the boss cards
// that weaken them.
#include "bullet_world.hpp"

using namespace bullettest;

namespace {

// Every test gets a fresh world from SetUp and cancels its bullets at the exact positions it
// passed in, so bounds can be checked to half a pixel. Most bounds come as a pair, one bullet on
// the limit and one just past it.
class BulletCancel : public BulletWorld {
protected:
    void SetUp() override {
        BulletWorld::SetUp();
        start(false);
    }
    // Type 3 is the default because the expected numbers rest on its size: a 6 wide hit box adds 3
    // to a reach, and a 16 x 16 sprite decides what counts as off the field.
    static BulletDataInf* still(float x, float y, int16_t type = 3, int16_t color = 0) {
        return fire(single(type, color, {x, y, 0.0f}, 0.0f, 0.0f));
    }
    // Sets only CARD_RUNNING. The cancels look at the flag as well as the number, so a test can
    // switch the card rule off through either one. The ASSERT needs a helper that returns void.
    static void startCard(int32_t number) {
        ASSERT_NE(CardInf::create(), nullptr);
        g_cardInf->m_cardFlags = CARD_RUNNING;
        g_cardInf->m_cardNumber = number;
    }
};

}  // namespace

TEST_F(BulletCancel, CircleAddsHalfTheHitWidth) {
    // Type 3: hit width 6, so a radius of 10 reaches 13 from the point.
    BulletDataInf* in = still(13.0f, 100.0f);
    BulletDataInf* out = still(13.5f, 100.0f);
    // 16 pixels from the centre, so type 3 would be missed here (10 + 3 = 13), but half of this
    // type's width gives 10 + 7 = 17.
    BulletDataInf* big = still(0.0f, 116.0f, 26);  // width 14: reaches 17
    // The last two arguments ask for items and for respect of protection. The result is 0 although
    // two bullets are taken, so it can't be used as a count of cancels.
    EXPECT_EQ(g_bulletInf->cancelInCircle({0.0f, 100.0f, 0.0f}, 10.0f, 1, 0), 0);
    EXPECT_EQ(in->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(out->m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(big->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(cancelItems(), 2);
    // The cancelling bullets are never taken again.
    g_bulletInf->cancelInCircle({0.0f, 100.0f, 0.0f}, 10.0f, 1, 0);
    EXPECT_EQ(cancelItems(), 2);
    // Without items.
    g_bulletInf->cancelInCircleAlt({0.0f, 100.0f, 0.0f}, 20.0f, 0, 0);
    EXPECT_EQ(out->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(cancelItems(), 2);
}

TEST_F(BulletCancel, ProtectionByArgument) {
    BulletDataInf* p = still(0.0f, 100.0f);
    p->m_protection = 5;
    g_bulletInf->cancelInCircle({0.0f, 100.0f, 0.0f}, 50.0f, 0, 1);
    EXPECT_EQ(p->m_state, BULLETSTATE_LIVE);
    g_bulletInf->cancelInColumn({0.0f, 200.0f, 0.0f}, 50.0f, 0, 1);
    EXPECT_EQ(p->m_state, BULLETSTATE_LIVE);
    g_bulletInf->cancelAll(1);
    EXPECT_EQ(p->m_state, BULLETSTATE_LIVE);
    // The bombs' rectangle always respects it.
    g_bulletInf->cancelInRect({0.0f, 100.0f, 0.0f}, {100.0f, 100.0f}, 1);
    EXPECT_EQ(p->m_state, BULLETSTATE_LIVE);
    // Same bullet and circle as in the first call, with only the protection argument changed. This
    // shows that protection, not reach, kept the bullet live.
    g_bulletInf->cancelInCircle({0.0f, 100.0f, 0.0f}, 50.0f, 0, 0);
    EXPECT_EQ(p->m_state, BULLETSTATE_CANCELLING);
}

TEST_F(BulletCancel, ColumnTakesTheBandAboveThePoint) {
    BulletDataInf* a = still(-20.0f, 100.0f);
    // The column tests the bullet's centre alone. If half the hit width were added as in the
    // circle, the reach would be 23 and this bullet would go too.
    BulletDataInf* b = still(20.5f, 100.0f);
    BulletDataInf* c = still(0.0f, 200.0f);
    // The lower bound is inclusive: y = 200 is taken and 200.5 is not.
    BulletDataInf* d = still(0.0f, 200.5f);
    g_bulletInf->cancelInColumn({0.0f, 200.0f, 0.0f}, 20.0f, 1, 0);
    EXPECT_EQ(a->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(b->m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(c->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(d->m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(cancelItems(), 2);
}

TEST_F(BulletCancel, RectangleByTheBulletsCentre) {
    // The size is the full extent, so the rectangle spans x -50..50 and y 50..150. This centre is
    // exactly on a corner, and the bounds are inclusive.
    BulletDataInf* edge = still(50.0f, 150.0f);
    BulletDataInf* out = still(52.0f, 100.0f);  // its box overlaps, its centre does not lie inside
    g_bulletInf->cancelInRect({0.0f, 100.0f, 0.0f}, {100.0f, 100.0f}, 1);
    EXPECT_EQ(edge->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(out->m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(cancelItems(), 1);
}

TEST_F(BulletCancel, JustOffTheFieldVanishesWithoutSpriteOrItem) {
    BulletDataInf* b = still(0.0f, -8.0f);  // the 16 x 16 box touches y = 0 from above
    // Its box spans y -15..1, so one pixel row is in the field and it gets the normal cancel with
    // a sprite.
    BulletDataInf* c = still(0.0f, -7.0f);
    const int sprites = worldSpritesOfScript(4);
    g_bulletInf->cancelInCircle({0.0f, 0.0f, 0.0f}, 30.0f, 1, 0);
    EXPECT_EQ(b->m_state, BULLETSTATE_CANCELLING);
    EXPECT_NE(b->m_flags & BULLET_FREE_NEXT, 0u);
    EXPECT_EQ(c->m_flags & BULLET_FREE_NEXT, 0u);
    EXPECT_EQ(worldSpritesOfScript(4), sprites + 1);  // c's only
    // c's 4 x 4 box reaches below y = 0 only by... nothing: its item is
    // dropped only when that box is not wholly outside.
    EXPECT_EQ(cancelItems(), 0);
    // BULLET_FREE_NEXT is acted on in the next frame; until then the record still reads as
    // cancelling.
    frame();
    EXPECT_EQ(b->m_state, BULLETSTATE_FREE);
    EXPECT_EQ(c->m_state, BULLETSTATE_CANCELLING);
}

TEST_F(BulletCancel, CancelBulletOnlyTakesLiveOrSpawning) {
    BulletDataInf* b = still(0.0f, 100.0f);
    EXPECT_EQ(g_bulletInf->cancelBullet(b), 1);
    EXPECT_EQ(b->m_age.current(), 0);
    // The interrupt is only pending, as no frame has run the sprite since the cancel.
    EXPECT_EQ(b->m_sprite.m_pendingInterrupt, 1);
    EXPECT_EQ(g_bulletInf->cancelBullet(b), 0);
    EXPECT_EQ(g_bulletInf->cancelBullet(&g_bulletInf->m_records[1999]), 0);
}

TEST_F(BulletCancel, AllWithoutItems) {
    for (int k = 0; k < 50; ++k) still(-100.0f + 4.0f * k, 200.0f);
    BulletShooterInf s = single(3, 0, {0.0f, 300.0f, 0.0f}, 0.0f, 0.0f);
    // The appear effect makes this the bullet that is still spawning, so cancelAll has to take 50
    // + 1 = 51.
    s.m_effects[0] = {0, 0, 5, 0, EXEFFECT_APPEAR, 0};
    BulletDataInf* spawning = fire(s);
    g_bulletInf->cancelAll(0);
    EXPECT_EQ(bulletsInState(BULLETSTATE_CANCELLING), 51);
    EXPECT_EQ(spawning->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(cancelItems(), 0);
}

TEST_F(BulletCancel, ManagerRectangleAtZeroTakesWhatTouchesTheTopCentre) {
    // The manager's rectangle hasn't been set here and acts as the single point (0, 0). Unlike
    // cancelInRect, this test uses the hit box, and touching is enough: 3 - 3 = 0 is in, 3.5 - 3 =
    // 0.5 is out.
    BulletDataInf* touch = still(3.0f, 0.0f, 3, 5);  // box x 0..6 touches (0, 0)
    BulletDataInf* miss = still(3.5f, 0.0f);
    BulletDataInf* prot = still(-3.0f, 3.0f, 3, 9);
    prot->m_protection = 10;
    g_bulletInf->cancelInManagerRect(1);
    EXPECT_NE(touch->m_flags & BULLET_FREE_NEXT, 0u);
    EXPECT_EQ(touch->m_state, BULLETSTATE_LIVE);  // no cancelling state, no interrupt
    EXPECT_EQ(miss->m_flags & BULLET_FREE_NEXT, 0u);
    EXPECT_NE(prot->m_flags & BULLET_FREE_NEXT, 0u);  // protection is ignored
    // Items without the field test, and a tinted burst each (16-wide sprites).
    EXPECT_EQ(cancelItems(), 2);
    EXPECT_EQ(worldSpritesOfScript(kBulletRectCancelScript), 2);
    std::vector<uint32_t> tints;
    // The high byte is masked off so that only the tint is compared, and either list order is
    // accepted below.
    for (SprtNode* n = m_ctrl->m_worldHead; n; n = n->next)
        if (n->sprite->m_scriptIndex == kBulletRectCancelScript) tints.push_back(n->sprite->m_color & 0x00FFFFFFu);
    ASSERT_EQ(tints.size(), 2u);
    EXPECT_TRUE((tints[0] == 0x1010ffu && tints[1] == 0x10ff10u) || (tints[1] == 0x1010ffu && tints[0] == 0x10ff10u));
    frame();
    EXPECT_EQ(touch->m_state, BULLETSTATE_FREE);
    EXPECT_EQ(miss->m_state, BULLETSTATE_LIVE);
}

TEST_F(BulletCancel, ManagerRectangleWhereItIsSet) {
    g_bulletInf->m_cancelRectCentre = {100.0f, 200.0f, 0.0f};
    // A full size again: half of 20 puts the right edge at 110.
    g_bulletInf->m_cancelRectSize = {20.0f, 20.0f};
    BulletDataInf* in = still(113.0f, 200.0f);   // 110 + 3
    BulletDataInf* out = still(113.5f, 200.0f);
    g_bulletInf->cancelInManagerRect(0);
    EXPECT_NE(in->m_flags & BULLET_FREE_NEXT, 0u);
    EXPECT_EQ(out->m_flags & BULLET_FREE_NEXT, 0u);
    EXPECT_EQ(cancelItems(), 0);
}

TEST_F(BulletCancel, BossCards96To99WeakenTheCancels) {
    startCard(97);
    BulletDataInf* near = still(33.0f, 100.0f);  // 30 + 3
    // The reduced reach is 90 / 3 + 3 = 33, so 34 stays live, though the full radius would have
    // taken it easily.
    BulletDataInf* far = still(34.0f, 100.0f);
    g_bulletInf->cancelAll(0);
    g_bulletInf->cancelInManagerRect(1);
    EXPECT_EQ(near->m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(near->m_flags & BULLET_FREE_NEXT, 0u);
    // A radius of 90 acts as 30.
    g_bulletInf->cancelInCircle({0.0f, 100.0f, 0.0f}, 90.0f, 0, 0);
    EXPECT_EQ(near->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(far->m_state, BULLETSTATE_LIVE);
    // The rectangle keeps its size.
    g_bulletInf->cancelInRect({0.0f, 100.0f, 0.0f}, {100.0f, 100.0f}, 0);
    EXPECT_EQ(far->m_state, BULLETSTATE_CANCELLING);
    // Other cards, or no running card, change nothing.
    g_cardInf->m_cardNumber = 95;
    // x = 80 is inside the full half width of 90 but far outside a third of it, so taking it
    // proves that card 95 doesn't weaken the column.
    BulletDataInf* a = still(80.0f, 300.0f);
    g_bulletInf->cancelInColumn({0.0f, 400.0f, 0.0f}, 90.0f, 0, 0);
    EXPECT_EQ(a->m_state, BULLETSTATE_CANCELLING);
    g_cardInf->m_cardNumber = 99;
    // The number 99 is in the weakening range, but without CARD_RUNNING it has no effect and
    // cancelAll works again.
    g_cardInf->m_cardFlags = 0;
    still(0.0f, 50.0f);
    g_bulletInf->cancelAll(0);
    EXPECT_EQ(bulletsInState(BULLETSTATE_LIVE), 0);
}
