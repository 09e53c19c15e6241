// Items on the real player: every kind's effect on the game state, the
// collection line and the attraction boxes, falling and loss, tokens,
// rewards, the cancel ring under a burst larger than itself, and drops from
// real bullet cancels and enemy deaths.

#include <algorithm>
#include <cmath>
#include <vector>

#include "stage_world.hpp"

namespace {

using stagetest::StageWorld;
using platform::Vec3;

constexpr float kUp = -1.5707964f;

class Items : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        m_player = start();
        ASSERT_NE(m_player, nullptr);
        placePlayer(0.0f, 400.0f);
        frame();  // the boxes follow the player
    }
    // An item of `kind` dropped onto the player, and the frame that takes it.
    // (A cancel item shows only after its delay of up to 3 frames.)
    int32_t pickUpAtPlayer(int32_t kind) {
        const int32_t slot = g_itemInf->spawn(kind, m_player->m_pos, kUp, 0.0f);
        frame();
        for (int f = 0; f < 4 && g_itemInf->item(slot)->m_state != ITEMST_FREE; ++f) frame();
        return slot;
    }
    PlayerInf* m_player = nullptr;
};

// What one pick-up of a kind changes, from the state set up before it.
struct KindCase {
    const char* name;
    int32_t kind;
    int32_t power, lives, lifePieces, bombs, bombPieces, pointValue;  // before
    int32_t dPower, dLives, dLifePieces, dBombs, dBombPieces, dPointValue, dScore, dRank;
};

class ItemKinds : public Items, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ItemKinds, PickUpChangesTheGameState) {
    const KindCase& c = GetParam();
    GameStateInf& gs = g_gameStateInf;
    gs.m_power = c.power;
    gs.m_lives = c.lives;
    gs.m_lifePieces = c.lifePieces;
    gs.m_bombs = c.bombs;
    gs.m_bombPieces = c.bombPieces;
    gs.m_pointValue = c.pointValue;
    gs.m_score = 0;
    gs.m_rank = 0;
    m_player->m_timer.set(1);  // keep the player's own rank step (every 60 frames) away
    pickUpAtPlayer(c.kind);
    EXPECT_EQ(itemsOfKind(c.kind), 0);
    EXPECT_EQ(gs.m_power - c.power, c.dPower);
    EXPECT_EQ(gs.m_lives - c.lives, c.dLives);
    EXPECT_EQ(gs.m_lifePieces - c.lifePieces, c.dLifePieces);
    EXPECT_EQ(gs.m_bombs - c.bombs, c.dBombs);
    EXPECT_EQ(gs.m_bombPieces - c.bombPieces, c.dBombPieces);
    EXPECT_EQ(gs.m_pointValue - c.pointValue, c.dPointValue);
    EXPECT_EQ(gs.m_score, c.dScore);
    EXPECT_EQ(gs.m_rank, c.dRank);
}

// Four power levels: full power is 400. Point value 10000 hundredths = 100 points. The player stands at y 400,
// below the collection line: a point item is worth
// (75 - 75 x (400 - 128) / 450) / 10 x 10 = (75 - 45) = 30 points, 3 tens.
INSTANTIATE_TEST_SUITE_P(
    Table, ItemKinds,
    ::testing::Values(
        //       name             kind pw  lv lp bm bp pv     dPw dLv dLp dBm dBp dPv    dSc dRank
        KindCase{"power", 1, 150, 2, 0, 3, 0, 10000, 1, 0, 0, 0, 0, 0, 0, 0},
        KindCase{"powerLevel", 1, 199, 2, 0, 3, 0, 10000, 1, 0, 0, 0, 0, 0, 0, 12},
        KindCase{"powerFull", 1, 400, 2, 0, 3, 0, 10000, 0, 0, 0, 0, 0, 0, 1, 0},
        KindCase{"pointLow", 2, 100, 2, 0, 3, 0, 10000, 0, 0, 0, 0, 0, 0, 3, 0},
        KindCase{"bigPower", 3, 150, 2, 0, 3, 0, 10000, 100, 0, 0, 0, 0, 0, 0, 24},
        KindCase{"bigPowerFull", 3, 400, 2, 0, 3, 0, 10000, 0, 0, 0, 0, 0, 20000, 0, 0},
        KindCase{"bigPowerFullCapped", 3, 400, 2, 0, 3, 0, 40000, 0, 0, 0, 0, 0, 10000, 0, 0},
        KindCase{"lifePieceNoneHeld", 4, 100, 2, 0, 3, 0, 10000, 0, 0, 2, 0, 0, 0, 0, 256},
        KindCase{"lifePieceOneHeld", 4, 100, 2, 1, 3, 0, 10000, 0, 0, 1, 0, 0, 0, 0, 256},
        KindCase{"bombPiece", 5, 100, 2, 0, 3, 0, 10000, 0, 0, 0, 0, 2, 0, 0, 256},
        KindCase{"life", 6, 100, 2, 0, 3, 0, 10000, 0, 1, 0, 0, 0, 0, 0, 256},
        KindCase{"lifeAtMost8", 6, 100, 8, 0, 3, 0, 10000, 0, 0, 0, 0, 0, 0, 0, 256},
        KindCase{"bomb", 7, 100, 2, 0, 3, 0, 10000, 0, 0, 0, 1, 0, 0, 0, 256},
        KindCase{"bombAtMost9", 7, 100, 2, 0, 9, 0, 10000, 0, 0, 0, 0, 0, 0, 0, 256},
        KindCase{"fullPower", 8, 150, 2, 0, 3, 0, 10000, 250, 0, 0, 0, 0, 0, 0, 12},
        KindCase{"fullPowerAtFull", 8, 400, 2, 0, 3, 0, 10000, 0, 0, 0, 0, 0, 10000, 0, 0},
        KindCase{"cancel", 9, 100, 2, 0, 3, 0, 10000, 0, 0, 0, 0, 0, 10, 1, 0},
        KindCase{"cancelCapped", 9, 100, 2, 0, 3, 0, 50000, 0, 0, 0, 0, 0, 0, 1, 0},
        KindCase{"outside0", 0, 150, 2, 0, 3, 0, 10000, 0, 0, 0, 0, 0, 0, 0, 0},
        KindCase{"outside19", 19, 150, 2, 0, 3, 0, 10000, 0, 0, 0, 0, 0, 0, 0, 0},
        KindCase{"outsideNegative", -40, 150, 2, 0, 3, 0, 10000, 0, 0, 0, 0, 0, 0, 0, 0},
        KindCase{"outsideHuge", INT32_MAX, 150, 2, 0, 3, 0, 10000, 0, 0, 0, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST_F(Items, KindsOutsideTheTableAreRegularItemsWithoutAnEffect) {
    // The sample's bullet file has 248 scripts: kind 19 has both its sprites
    // (184 and 204), kind 70 only the main one (235), the others none.
    struct Case {
        int32_t kind, mainScript, indicatorScript;
    };
    const Case cases[] = {{0, 165, 185},          {-1, 164, 184},         {19, 184, 204}, {70, 235, -1},
                          {1000, -1, -1},         {INT32_MIN, -1, -1},    {INT32_MAX, -1, -1}};
    int32_t expectedSlot = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(g_itemInf->spawn(c.kind, Vec3{0, 100, 0}, kUp, 1.0f), expectedSlot) << c.kind;
        const ItemDataInf* item = g_itemInf->item(expectedSlot++);
        EXPECT_EQ(item->m_state, ITEMST_FALLING) << c.kind;
        EXPECT_EQ(item->m_kind, c.kind);
        EXPECT_NEAR(item->m_vel.y, -1.0f, 1e-5f);
        EXPECT_EQ(item->m_glowId, 0);
        EXPECT_EQ(item->m_sprite.m_flags & SPRT_VISIBLE ? item->m_sprite.m_scriptIndex : -1, c.mainScript) << c.kind;
        EXPECT_EQ(item->m_indicator.m_flags & SPRT_VISIBLE ? item->m_indicator.m_scriptIndex : -1, c.indicatorScript)
            << c.kind;
    }
    frames(3);
    drawFrame();
    EXPECT_EQ(g_itemInf->countLive(), 7);
    // Picked up: freed with the common sound and nothing else (the table of
    // kinds above checks the game state).
    testsupport::clearEffectBatch();
    const int32_t slot = pickUpAtPlayer(1000);
    EXPECT_EQ(g_itemInf->item(slot)->m_state, ITEMST_FREE);
    EXPECT_GT(testsupport::effectRequest(38), 0);
}

TEST_F(Items, PointItemIsWorthMoreAboveTheLineAndWhenCollected) {
    GameStateInf& gs = g_gameStateInf;
    // At the bottom of the field: a = 75, (75 - 75 x 320 / 450) = 75 - 53 = 22
    // -> 20 points, a quarter of pv or less.
    placePlayer(0.0f, 448.0f);
    frame();
    gs.m_score = 0;
    pickUpAtPlayer(ITEM_POINT);
    EXPECT_EQ(gs.m_score, 2);
    // Above the line: the whole point value, 100 points.
    placePlayer(0.0f, 100.0f);
    frame();
    gs.m_score = 0;
    pickUpAtPlayer(ITEM_POINT);
    EXPECT_EQ(gs.m_score, 10);
    // No point value: 10 points.
    gs.m_pointValue = 50;
    gs.m_score = 0;
    pickUpAtPlayer(ITEM_POINT);
    EXPECT_EQ(gs.m_score, 1);
}

TEST_F(Items, AboveTheCollectionLineEveryFallingItemFliesToThePlayer) {
    GameStateInf& gs = g_gameStateInf;
    placePlayer(0.0f, 100.0f);
    frame();
    const int32_t slot = g_itemInf->spawn(ITEM_POINT, Vec3{150.0f, 400.0f, 0.0f}, kUp, 0.0f);
    ItemDataInf* it = g_itemInf->item(slot);
    frame();
    EXPECT_EQ(it->m_state, ITEMST_COLLECTED);
    EXPECT_FLOAT_EQ(it->m_collectSpeed, kPlayerItemPullSpeed[0]);  // 5: the shot data's pull speed
    // It speeds up by 0.2 a frame, never beyond 12, and arrives.
    float maxStep = 0.0f;
    int framesTaken = 0;
    gs.m_score = 0;
    while (it->m_state != ITEMST_FREE && framesTaken < 200) {
        const Vec3 before = it->m_pos;
        frame();
        ++framesTaken;
        if (it->m_state != ITEMST_FREE) {
            const float dx = it->m_pos.x - before.x, dy = it->m_pos.y - before.y;
            maxStep = std::max(maxStep, std::sqrt(dx * dx + dy * dy));
            EXPECT_LE(it->m_collectSpeed, 12.0f + 1e-4f);
        }
    }
    EXPECT_EQ(it->m_state, ITEMST_FREE);
    EXPECT_LE(maxStep, 12.0f + 1e-3f);
    EXPECT_GT(maxStep, 5.0f);
    // Collected, it counts in full: 100 points.
    EXPECT_EQ(gs.m_score, 10);
}

TEST_F(Items, AttractionBoxIsWiderWhileFocused) {
    // Character 0: item box 60 (attraction +-30, pick-up +-15), focused 100 (+-50).
    const int32_t nearSlot = g_itemInf->spawn(ITEM_POWER, Vec3{25.0f, 400.0f, 0.0f}, kUp, 0.0f);
    const int32_t farSlot = g_itemInf->spawn(ITEM_POWER, Vec3{-40.0f, 400.0f, 0.0f}, kUp, 0.0f);
    frame();
    ItemDataInf* nearIt = g_itemInf->item(nearSlot);
    ItemDataInf* farIt = g_itemInf->item(farSlot);
    EXPECT_EQ(nearIt->m_state, ITEMST_ATTRACTED);
    EXPECT_FLOAT_EQ(nearIt->m_collectSpeed, kPlayerItemPullSpeed[0] / 3.0f);
    EXPECT_EQ(farIt->m_state, ITEMST_FALLING);
    frames(6, 0x8);  // focus held (it counts after 4 frames)
    EXPECT_EQ(farIt->m_state == ITEMST_ATTRACTED || farIt->m_state == ITEMST_FREE, true);
}

TEST_F(Items, FallingItemStopsDriftingAndIsLostBelowTheField) {
    const int32_t slot = g_itemInf->spawn(ITEM_POWER, Vec3{-150.0f, 440.0f, 0.0f}, -kPi / 4.0f, 2.0f);
    ItemDataInf* it = g_itemInf->item(slot);
    bool sawFall = false;
    for (int f = 0; f < 200 && it->m_state != ITEMST_FREE; ++f) {
        frame();
        if (it->m_state == ITEMST_FREE) break;
        if (it->m_vel.y >= 0.0f) {
            sawFall = true;
            EXPECT_EQ(it->m_vel.x, 0.0f);
        }
        EXPECT_LE(it->m_vel.y, 2.0f);
    }
    EXPECT_TRUE(sawFall);
    EXPECT_EQ(it->m_state, ITEMST_FREE);
    EXPECT_EQ(g_gameStateInf.m_power, 100);
}

TEST_F(Items, FullRangeRefusesQuietly) {
    for (int32_t i = 0; i < ItemInf::kRegularCount; ++i)
        ASSERT_EQ(g_itemInf->spawn(ITEM_POWER, Vec3{0, 50, 0}, kUp, 0.0f), i);
    EXPECT_EQ(g_itemInf->spawn(ITEM_POWER, Vec3{0, 50, 0}, kUp, 0.0f), ItemInf::kRegularCount);
    for (int32_t i = 0; i < ItemInf::kSpecialCount; ++i)
        ASSERT_EQ(g_itemInf->spawn(ITEM_TOKEN_RED, Vec3{0, 200, 0}, 0.0f, 0.0f), ItemInf::kSpecialFirst + i);
    EXPECT_EQ(g_itemInf->spawn(ITEM_REWARD_BOTH, Vec3{0, 200, 0}, 0.0f, 0.0f),
              ItemInf::kSpecialFirst + ItemInf::kSpecialCount);
    EXPECT_EQ(g_itemInf->countLive(), ItemInf::kRegularCount + ItemInf::kSpecialCount);
}

TEST_F(Items, SlotsFreedAcrossTheRangeAreTakenAgainLowestFirst) {
    // Lost ones at both sides of the 64-slot boundaries among items that
    // keep rising; the rest must all move in the frame that frees those.
    const std::vector<int32_t> lost = {5, 63, 64, 127, 128};
    for (int32_t i = 0; i < 130; ++i) {
        const bool goes = std::find(lost.begin(), lost.end(), i) != lost.end();
        ASSERT_EQ(g_itemInf->spawn(ITEM_POWER, Vec3{0.0f, goes ? 480.0f : 300.0f, 0.0f}, kUp, 1.0f), i);
    }
    frame();
    for (int32_t i = 0; i < 130; ++i) {
        const ItemDataInf* it = g_itemInf->item(i);
        if (std::find(lost.begin(), lost.end(), i) != lost.end()) {
            EXPECT_EQ(it->m_state, ITEMST_FREE) << i;
        } else {
            EXPECT_EQ(it->m_state, ITEMST_FALLING) << i;
            EXPECT_FLOAT_EQ(it->m_pos.y, 299.0f) << i;
        }
    }
    for (int32_t slot : lost) EXPECT_EQ(g_itemInf->spawn(ITEM_POINT, Vec3{0, 300, 0}, kUp, 1.0f), slot);
    EXPECT_EQ(g_itemInf->spawn(ITEM_POINT, Vec3{0, 300, 0}, kUp, 1.0f), 130);
}

TEST_F(Items, CancelRingWrapsUnderABurstLargerThanItself) {
    // 3,000 cancelled bullets in one frame: the ring holds 2,048, the rest
    // find their slot busy and are dropped; nothing lands outside the ring.
    int32_t refused = 0;
    for (int32_t n = 0; n < 3000; ++n) {
        const Vec3 at{float(n % 300) - 150.0f, 100.0f + float(n % 7), 0.0f};
        const int32_t slot = g_itemInf->spawn(ITEM_CANCEL, at, kCancelItemAngle, kCancelItemSpeed);
        if (slot == ItemInf::kSlotCount) {
            ++refused;
            continue;
        }
        ASSERT_GE(slot, ItemInf::kCancelFirst);
        ASSERT_LT(slot, ItemInf::kSlotCount);
    }
    EXPECT_EQ(refused, 3000 - ItemInf::kCancelCount);
    EXPECT_EQ(g_itemInf->m_cancelCursor, 3000 % ItemInf::kCancelCount);
    EXPECT_EQ(itemsOfKind(ITEM_CANCEL), ItemInf::kCancelCount);
    for (int32_t i = 0; i < ItemInf::kCancelFirst; ++i) EXPECT_EQ(g_itemInf->m_items[i].m_state, ITEMST_FREE);
    // Delays by how many came before in the frame: cursor & 3 for the first
    // 256, then (& 7) + 4, (& 15) + 8 and (& 31) + 16 beyond 1,024.
    const ItemDataInf* ring = &g_itemInf->m_items[ItemInf::kCancelFirst];
    EXPECT_EQ(ring[255].m_delay, 3);
    EXPECT_EQ(ring[256].m_delay, 4);
    EXPECT_EQ(ring[511].m_delay, 11);
    EXPECT_EQ(ring[512].m_delay, 8);
    EXPECT_EQ(ring[1023].m_delay, 23);
    EXPECT_EQ(ring[1024].m_delay, 16);
    EXPECT_EQ(ring[2047].m_delay, 47);
    int32_t maxDelay = 0;
    for (int32_t i = 0; i < ItemInf::kCancelCount; ++i) maxDelay = std::max(maxDelay, ring[i].m_delay);
    EXPECT_EQ(maxDelay, 47);
    // After 48 frames every one of them shows; the next frame's count starts at 0.
    frames(48);
    for (int32_t i = 0; i < ItemInf::kCancelCount; ++i) EXPECT_NE(ring[i].m_state, ITEMST_DELAYED) << i;
    EXPECT_EQ(g_itemInf->m_cancelSpawnedThisFrame, 0);
}

TEST_F(Items, CancelItemsRiseThenFlyToThePlayerAndRaiseThePointValue) {
    GameStateInf& gs = g_gameStateInf;
    const int32_t slot = g_itemInf->spawn(ITEM_CANCEL, Vec3{100.0f, 200.0f, 0.0f}, kCancelItemAngle, kCancelItemSpeed);
    ItemDataInf* it = g_itemInf->item(slot);
    EXPECT_EQ(it->m_state, ITEMST_DELAYED);
    EXPECT_EQ(it->m_delay, (slot - ItemInf::kCancelFirst) & 3);
    const int32_t pv = gs.m_pointValue;
    for (int f = 0; f < 300 && it->m_state != ITEMST_FREE; ++f) frame();
    EXPECT_EQ(it->m_state, ITEMST_FREE);
    EXPECT_EQ(gs.m_pointValue, pv + 10);
}

TEST_F(Items, RealBulletCancelLeavesCancelItems) {
    BulletShooterInf sh;
    sh.m_type = 3;
    sh.m_color = 2;
    sh.m_origin = {0.0f, 150.0f, 0.0f};
    sh.m_ways = 30;
    sh.m_rows = 1;
    sh.m_aimMode = AIM_RING;
    sh.m_speed1 = 0.5f;
    sh.m_transitionSound = -1;
    sh.m_firstEffect = 18;
    g_bulletInf->shoot(sh);
    frames(3);
    g_bulletInf->cancelInCircle(Vec3{0.0f, 150.0f, 0.0f}, 100.0f, 1, 0);
    EXPECT_EQ(itemsOfKind(ITEM_CANCEL), 30);
}

TEST_F(Items, TokensAlternateAndBounceThenFlyOff) {
    const int32_t a = g_itemInf->spawn(ITEM_TOKEN_BLUE, Vec3{0.0f, 250.0f, 0.0f}, 0.0f, 0.0f);
    const int32_t b = g_itemInf->spawn(ITEM_TOKEN_BLUE, Vec3{0.0f, 250.0f, 0.0f}, 0.0f, 0.0f);
    ItemDataInf* ta = g_itemInf->item(a);
    ItemDataInf* tb = g_itemInf->item(b);
    EXPECT_EQ(ta->m_state, ITEMST_TOKEN);
    // The first (odd count) goes down-left, the second down-right, at 1.5.
    EXPECT_LT(ta->m_vel.x, 0.0f);
    EXPECT_GT(tb->m_vel.x, 0.0f);
    EXPECT_GT(ta->m_vel.y, 0.0f);
    EXPECT_NEAR(ta->m_vel.x * ta->m_vel.x + ta->m_vel.y * ta->m_vel.y, 2.25f, 1e-4f);
    placePlayer(0.0f, 60.0f);  // out of their way
    float minY = 1e9f, maxY = -1e9f, minX = 1e9f, maxX = -1e9f;
    for (int f = 0; f < 1199; ++f) {
        frame();
        minY = std::min(minY, ta->m_pos.y);
        maxY = std::max(maxY, ta->m_pos.y);
        minX = std::min(minX, ta->m_pos.x);
        maxX = std::max(maxX, ta->m_pos.x);
    }
    EXPECT_EQ(ta->m_state, ITEMST_TOKEN);
    EXPECT_GE(minY, 158.0f);
    EXPECT_LE(maxY, 372.0f);
    EXPECT_GE(minX, -178.0f);
    EXPECT_LE(maxX, 178.0f);
    // From age 1200 they fly on and are lost off the field, rank - 4.
    for (int f = 0; f < 400 && (ta->m_state != ITEMST_FREE || tb->m_state != ITEMST_FREE); ++f) frame();
    EXPECT_EQ(ta->m_state, ITEMST_FREE);
    EXPECT_EQ(tb->m_state, ITEMST_FREE);
    const int32_t c = g_itemInf->spawn(ITEM_TOKEN_RED, Vec3{0.0f, 250.0f, 0.0f}, 0.0f, 0.0f);
    ItemDataInf* tc = g_itemInf->item(c);
    tc->m_age.set(1300);
    tc->m_pos = {207.5f, 250.0f, 0.0f};
    tc->m_vel = {1.5f, 0.0f, 0.0f};
    g_gameStateInf.m_rank = 0;
    m_player->m_timer.set(1);
    frame();
    EXPECT_EQ(tc->m_state, ITEMST_FREE);
    EXPECT_EQ(g_gameStateInf.m_rank, -4);
}

TEST_F(Items, TokensFillTheSlotsAndAFourthRaisesThePointValue) {
    GameStateInf& gs = g_gameStateInf;
    pickUpAtPlayer(ITEM_TOKEN_RED);
    EXPECT_EQ(gs.m_tokens.m_slots[0], 1);
    pickUpAtPlayer(ITEM_TOKEN_CYCLE_BLUE);
    EXPECT_EQ(gs.m_tokens.m_slots[1], 2);
    pickUpAtPlayer(ITEM_TOKEN_GREEN);
    EXPECT_EQ(gs.m_tokens.m_count, 3);
    EXPECT_EQ(gs.m_tokens.m_summoned, -1);  // three different: rainbow
    // With three held (the saucer has them now) a token is worth 1000 points
    // of point value.
    VogInf::deleteGlobal();  // no saucer to empty the slots
    gs.m_pointValue = 10000;
    pickUpAtPlayer(ITEM_TOKEN_RED);
    EXPECT_EQ(gs.m_pointValue, 50000);  // +100,000 hundredths, capped at the maximum
}

TEST_F(Items, RewardValuesByScoreMode) {
    GameStateInf& gs = g_gameStateInf;
    struct Case {
        int32_t mode, powerCount, intFactor;
        float floatFactor;
        int32_t score;  // tens
        int32_t power;
    } cases[] = {
        // mode 1: floor(100 x 3 x 2.0) + 100 x 5 = 1100 points; three power collections
        {1, 3, 5, 2.0f, 110, 103},
        // mode 2: floor(100 x 5 x 2.5) = 1250 -> 1250 points
        {2, 0, 5, 2.5f, 125, 100},
        // mode 3 with a factor giving 1234.5: rounded down to 1230
        {3, 0, 7, 1.7636f, 123, 100},
        // mode -1 with nothing swallowed: at least 10 points
        {-1, 0, 0, 4.0f, 1, 100},
        // mode 0: nothing but the sound
        {0, 4, 4, 4.0f, 0, 100},
    };
    for (const Case& c : cases) {
        gs.m_score = 0;
        gs.m_power = 100;
        const int32_t slot = g_itemInf->spawn(ITEM_REWARD_BOTH, Vec3{m_player->m_pos.x, m_player->m_pos.y, 0}, kUp, 0.0f);
        ItemDataInf* it = g_itemInf->item(slot);
        ASSERT_EQ(it->m_state, ITEMST_REWARD);
        it->m_rewardScoreMode = c.mode;
        it->m_rewardPowerCount = c.powerCount;
        it->m_rewardIntFactor = c.intFactor;
        it->m_rewardFloatFactor = c.floatFactor;
        frame();
        EXPECT_EQ(it->m_state, ITEMST_FREE) << c.mode;
        EXPECT_EQ(gs.m_score, c.score) << c.mode;
        EXPECT_EQ(gs.m_power, c.power) << c.mode;
    }
}

TEST_F(Items, HugeRewardsSaturate) {
    GameStateInf& gs = g_gameStateInf;
    struct Case {
        int32_t mode, intFactor;
        float floatFactor;
    } cases[] = {{1, INT32_MAX, 1e30f}, {2, INT32_MAX, 1e30f}, {3, 5, std::nanf("")}};
    const int32_t expect[] = {INT32_MAX / 10, 2147483640 / 10, 1};
    int n = 0;
    for (const Case& c : cases) {
        gs.m_score = 0;
        const int32_t slot = g_itemInf->spawn(ITEM_REWARD_BOTH, m_player->m_pos, kUp, 0.0f);
        ItemDataInf* it = g_itemInf->item(slot);
        it->m_rewardScoreMode = c.mode;
        it->m_rewardIntFactor = c.intFactor;
        it->m_rewardFloatFactor = c.floatFactor;
        frame();
        EXPECT_EQ(it->m_state, ITEMST_FREE);
        EXPECT_EQ(gs.m_score, expect[n++]) << c.mode;
    }
}

TEST_F(Items, EnemyDeathDropsItemsThePlayerCollects) {
    EnemyParamInf params = enemytest::at(0.0f, 100.0f, 10);
    params.item = ITEM_BIG_POWER;
    EnemyInf* e = g_enemyCtrlInf->addEnemy("main", params);
    ASSERT_NE(e, nullptr);
    lethalDamage(e);
    frames(3);  // its first update ran at the spawn, then a frame of immunity
    EXPECT_EQ(itemsOfKind(ITEM_BIG_POWER), 1);
    placePlayer(0.0f, 100.0f);  // above the line: it flies here
    for (int f = 0; f < 120 && itemsOfKind(ITEM_BIG_POWER) != 0; ++f) frame();
    EXPECT_EQ(itemsOfKind(ITEM_BIG_POWER), 0);
    EXPECT_EQ(g_gameStateInf.m_power, 200);
}

TEST_F(Items, ClearAllEmptiesEverySlotAndTheCounters) {
    for (int n = 0; n < 10; ++n) g_itemInf->spawn(ITEM_CANCEL, Vec3{0, 100, 0}, kUp, 0.6f);
    g_itemInf->spawn(ITEM_POWER, Vec3{0, 100, 0}, kUp, 0.6f);
    g_itemInf->spawn(ITEM_TOKEN_RED, Vec3{0, 200, 0}, kUp, 0.6f);
    // A reward's body and a life item's sparkle are world sprites of their
    // own: they go with their items.
    std::vector<int32_t> worldSprites;
    for (int32_t kind : {ITEM_REWARD_BOTH, ITEM_LIFE}) {
        const int32_t id = g_itemInf->item(g_itemInf->spawn(kind, Vec3{0, 150, 0}, kUp, 0.0f))->m_glowId;
        ASSERT_NE(id, 0) << kind;
        ASSERT_NE(g_sprtCtrl->findSprt(id), nullptr) << kind;
        worldSprites.push_back(id);
    }
    g_itemInf->clearAll();
    frame();
    for (int32_t id : worldSprites) EXPECT_EQ(g_sprtCtrl->findSprt(id), nullptr) << id;
    EXPECT_EQ(g_itemInf->countLive(), 0);
    EXPECT_EQ(g_itemInf->m_cancelCursor, 0);
    EXPECT_EQ(g_itemInf->m_tokensSpawned, 0);
}

TEST_F(Items, DrawShowsTheIndicatorAboveTheField) {
    const int32_t above = g_itemInf->spawn(ITEM_POWER, Vec3{0.0f, -20.0f, 0.0f}, kUp, 0.0f);
    const int32_t inside = g_itemInf->spawn(ITEM_POWER, Vec3{50.0f, 200.0f, 0.0f}, kUp, 0.0f);
    frame();
    drawFrame();
    EXPECT_EQ(g_itemInf->item(above)->m_shownAsIndicator, 1);
    EXPECT_EQ(g_itemInf->item(inside)->m_shownAsIndicator, 0);
    // At screen y 24, fading in by how far above it is.
    const ItemDataInf* it = g_itemInf->item(above);
    EXPECT_FLOAT_EQ(it->m_indicator.m_pos.y, 24.0f);
    const float sy = it->m_pos.y + 16.0f;
    EXPECT_EQ(it->m_indicator.m_color >> 24, static_cast<uint32_t>(255.0f * std::min(1.0f, (8.0f - sy) / 32.0f)));
}

}  // namespace

namespace {

using stagetest::StageWorld;
using platform::Vec3;

class Tokens : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        m_player = start();
        ASSERT_NE(m_player, nullptr);
        placePlayer(-150.0f, 430.0f);  // far from the tokens
        frame();
    }
    ItemDataInf* token(int32_t kind, Vec3 at) { return g_itemInf->item(g_itemInf->spawn(kind, at, 0.0f, 0.0f)); }
    PlayerInf* m_player = nullptr;
};

TEST_F(Tokens, GlowShowsTheTokenThatWouldCompleteASummon) {
    VogTokenInf& t = g_gameStateInf.m_tokens;
    t.push(1);
    t.push(1);
    ItemDataInf* red = token(ITEM_TOKEN_RED, Vec3{0.0f, 250.0f, 0.0f});
    ItemDataInf* blue = token(ITEM_TOKEN_BLUE, Vec3{50.0f, 250.0f, 0.0f});
    frame();
    EXPECT_NE(red->m_glowId, 0);   // red, red + red: a red summon
    EXPECT_EQ(blue->m_glowId, 0);  // red, red + blue: nothing
    // Red, blue held: only green completes three different ones.
    t.clear();
    t.push(1);
    t.push(2);
    ItemDataInf* green = token(ITEM_TOKEN_GREEN, Vec3{-50.0f, 250.0f, 0.0f});
    frame();
    EXPECT_EQ(red->m_glowId, 0);
    EXPECT_EQ(blue->m_glowId, 0);
    EXPECT_NE(green->m_glowId, 0);
}

TEST_F(Tokens, BlinkingTokenChangesColourAndStopsNearThePlayer) {
    ItemDataInf* t = token(ITEM_TOKEN_CYCLE_RED, Vec3{0.0f, 250.0f, 0.0f});
    frames(150);
    EXPECT_EQ(t->m_kind, ITEM_TOKEN_CYCLE_RED);
    frames(2);
    EXPECT_EQ(t->m_kind, ITEM_TOKEN_CYCLE_BLUE);
    // Within 60 pixels of the player its blink and age stand still.
    placePlayer(t->m_pos.x + 40.0f, std::max(t->m_pos.y, 160.0f));
    frame();
    const int32_t age = t->m_age.current(), blink = t->m_blink.current();
    frames(5);
    if (t->m_state == ITEMST_TOKEN) {
        const float dx = t->m_pos.x - m_player->m_pos.x, dy = t->m_pos.y - m_player->m_pos.y;
        if (dx * dx + dy * dy <= 3600.0f) {
            EXPECT_EQ(t->m_near, 1);
            EXPECT_EQ(t->m_age.current(), age);
            EXPECT_EQ(t->m_blink.current(), blink);
        }
    }
}

TEST_F(Tokens, PulledItemFallsAgainWhenTheSaucerHasGone) {
    const int32_t slot = g_itemInf->spawn(ITEM_POWER, Vec3{0.0f, 200.0f, 0.0f}, -kPi / 2.0f, 0.0f);
    ItemDataInf* it = g_itemInf->item(slot);
    it->m_state = ITEMST_VOG;
    frame();
    EXPECT_EQ(it->m_state, ITEMST_FALLING);
    EXPECT_EQ(it->m_vel.x, 0.0f);
}

}  // namespace
