// The Vog on the real stage objects: three tokens picked up by the player
// summon the saucer (an enemy of the enemy manager), it pulls and swallows
// power and point items into its gauge, a full gauge releases an item, and
// its death leaves a reward whose worth the test works out by hand.

#include <cmath>

#include "item/stage_world.hpp"

namespace {

using namespace stagetest;
using platform::Vec3;

constexpr float kUp = -1.5707964f;

class Vog : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        m_player = start();
        ASSERT_NE(m_player, nullptr);
        placePlayer(0.0f, 430.0f);
        frame();
    }
    // Picks up tokens of the kinds at the player, one frame each, then lets
    // the Vog see the third.
    void collectTokens(const std::vector<int32_t>& kinds) {
        for (int32_t kind : kinds) {
            g_itemInf->spawn(kind, m_player->m_pos, 0.0f, 0.0f);
            frame();
        }
        frame();
    }
    EnemyInf* saucer() { return g_vogInf->saucer(); }
    // Kills the saucer by lethal damage in its own damage step, within a few
    // frames (a new enemy skips its next walk and has a frame of immunity).
    void killSaucer() {
        lethalDamage(saucer());
        for (int f = 0; f < 4 && saucer(); ++f) frame();
    }
    PlayerInf* m_player = nullptr;
};

TEST_F(Vog, ThreeEqualTokensSummonTheSaucerOfThatColour) {
    collectTokens({ITEM_TOKEN_RED, ITEM_TOKEN_RED});
    EXPECT_EQ(g_vogInf->m_active, 0);
    collectTokens({ITEM_TOKEN_CYCLE_RED});
    ASSERT_EQ(g_vogInf->m_active, 1);
    EXPECT_EQ(g_vogInf->m_colour, VOG_RED);
    EnemyInf* e = saucer();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_deathCallback, &VogInf::onSaucerDeath);
    // Power 100 is level 1: a life of 1900.
    EXPECT_EQ(e->m_lifeInf.m_maxLife, 1900);
    EXPECT_FLOAT_EQ(e->position().x, 0.0f);
    EXPECT_FLOAT_EQ(e->position().y, 128.0f);
    EXPECT_EQ(g_vogInf->m_life, 720);
    EXPECT_FLOAT_EQ(g_vogInf->m_gauge, 0.0f);
    EXPECT_NE(g_vogInf->m_gaugeSprite, 0);
    // A second request while it flies changes nothing.
    g_vogInf->summon(VOG_BLUE);
    EXPECT_EQ(g_vogInf->m_colour, VOG_RED);
    EXPECT_EQ(g_enemyCtrlInf->count(), 2);  // "main" and the saucer
}

TEST_F(Vog, ThreeDifferentTokensSummonTheRainbowSaucer) {
    collectTokens({ITEM_TOKEN_RED, ITEM_TOKEN_BLUE, ITEM_TOKEN_GREEN});
    EXPECT_EQ(g_vogInf->m_colour, VOG_RAINBOW);
    EXPECT_NE(saucer(), nullptr);
}

TEST_F(Vog, SaucerLifeByPowerLevel) {
    EXPECT_EQ(VogInf::saucerLifeOf(0), 1600);
    EXPECT_EQ(VogInf::saucerLifeOf(1), 1900);
    EXPECT_EQ(VogInf::saucerLifeOf(2), 2100);
    EXPECT_EQ(VogInf::saucerLifeOf(3), 2300);
    EXPECT_EQ(VogInf::saucerLifeOf(4), 2500);
    EXPECT_EQ(VogInf::saucerLifeOf(9), 2500);
    EXPECT_EQ(VogInf::saucerLifeOf(-3), 1600);
}

TEST_F(Vog, ItPullsAndSwallowsPowerAndPointItemsAfterSixtyFrames) {
    collectTokens({ITEM_TOKEN_BLUE, ITEM_TOKEN_BLUE, ITEM_TOKEN_BLUE});
    ASSERT_NE(saucer(), nullptr);
    // Before 60 frames an item falls as usual.
    const int32_t early = g_itemInf->spawn(ITEM_POWER, Vec3{60.0f, 200.0f, 0.0f}, kUp, 0.0f);
    frame();
    EXPECT_EQ(g_itemInf->item(early)->m_state, ITEMST_FALLING);
    frames(60);
    EXPECT_EQ(g_itemInf->item(early)->m_state == ITEMST_VOG || g_itemInf->item(early)->m_state == ITEMST_FREE, true);
    // Three power and two point items, and a bomb the saucer leaves alone.
    for (int n = 0; n < 3; ++n) g_itemInf->spawn(ITEM_POWER, Vec3{-80.0f + 10.0f * n, 250.0f, 0.0f}, kUp, 0.0f);
    for (int n = 0; n < 2; ++n) g_itemInf->spawn(ITEM_POINT, Vec3{80.0f - 10.0f * n, 250.0f, 0.0f}, kUp, 0.0f);
    const int32_t bomb = g_itemInf->spawn(ITEM_BOMB, Vec3{20.0f, 250.0f, 0.0f}, kUp, 0.0f);
    for (int f = 0; f < 200 && (itemsOfKind(ITEM_POWER) + itemsOfKind(ITEM_POINT)) > 0; ++f) frame();
    EXPECT_EQ(itemsOfKind(ITEM_POWER), 0);
    EXPECT_EQ(itemsOfKind(ITEM_POINT), 0);
    EXPECT_EQ(g_vogInf->m_powerCount, 4);
    EXPECT_EQ(g_vogInf->m_pointCount, 2);
    // Stage 1: 0.032 - 0.002 = 0.03 a swallowed item.
    EXPECT_NEAR(g_vogInf->m_gauge, 6 * 0.03f, 1e-5f);
    EXPECT_NE(g_itemInf->item(bomb)->m_state, ITEMST_VOG);
}

TEST_F(Vog, GaugeStepsByStageAndAFullGaugeReleasesTheColoursItem) {
    collectTokens({ITEM_TOKEN_RED, ITEM_TOKEN_RED, ITEM_TOKEN_RED});
    ASSERT_NE(saucer(), nullptr);
    g_gameStateInf.m_stage = 6;  // 0.032 - 0.012 = 0.02: fifty items fill it
    for (int n = 0; n < 49; ++n) g_vogInf->collectItem(ITEM_POWER);
    EXPECT_LT(g_vogInf->m_gauge, 1.0f);
    EXPECT_EQ(itemsOfKind(ITEM_LIFE_PIECE), 0);
    g_vogInf->collectItem(ITEM_POINT);
    EXPECT_FLOAT_EQ(g_vogInf->m_gauge, 1.0f);
    EXPECT_EQ(itemsOfKind(ITEM_LIFE_PIECE), 1);
    // Later items still count but release nothing more.
    g_vogInf->collectItem(ITEM_POWER);
    EXPECT_EQ(g_vogInf->m_powerCount, 50);
    EXPECT_EQ(g_vogInf->m_pointCount, 1);
    EXPECT_EQ(itemsOfKind(ITEM_LIFE_PIECE), 1);
    // Tokens of kinds 10..12 add 0.1.
}

TEST_F(Vog, FullGaugeItemByColour) {
    struct Case {
        std::vector<int32_t> tokens;
        int32_t released;  // 0: none
    };
    const Case cases[] = {
        {{ITEM_TOKEN_BLUE, ITEM_TOKEN_BLUE, ITEM_TOKEN_BLUE}, 0},
        {{ITEM_TOKEN_GREEN, ITEM_TOKEN_GREEN, ITEM_TOKEN_GREEN}, ITEM_BOMB},
        // Rainbow: a token of the colour in the third slot (green: 15).
        {{ITEM_TOKEN_RED, ITEM_TOKEN_BLUE, ITEM_TOKEN_GREEN}, ITEM_TOKEN_CYCLE_GREEN},
    };
    for (const Case& c : cases) {
        collectTokens(c.tokens);
        ASSERT_NE(saucer(), nullptr);
        const int32_t before = c.released ? itemsOfKind(c.released) : 0;
        const int32_t live = g_itemInf->countLive();
        for (int n = 0; n < 10; ++n) g_vogInf->collectItem(ITEM_TOKEN_RED);  // 0.1 each
        EXPECT_FLOAT_EQ(g_vogInf->m_gauge, 1.0f);
        if (c.released) {
            EXPECT_EQ(itemsOfKind(c.released), before + 1);
        } else {
            EXPECT_EQ(g_itemInf->countLive(), live);
        }
        // Gone without a death (its script ended): the tokens are cleared.
        saucer()->m_flags |= ENEMY_DELETE;
        frames(2);
        EXPECT_EQ(g_vogInf->m_active, 0);
        EXPECT_EQ(g_vogInf->m_enemyId, 0);
        EXPECT_EQ(g_gameStateInf.m_tokens.m_count, 0);
        g_itemInf->clearAll();
    }
}

struct RewardCase {
    const char* name;
    std::vector<int32_t> tokens;
    int32_t power, points;
    float gauge;
    int32_t rewardKind;       // 0: none
    float factor;
    int32_t value;            // of the message; -1: no message
    std::vector<int32_t> extras;  // items that drop besides the reward
};

class VogRewards : public Vog, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(VogRewards, DeathLeavesTheRewardAndItsMessage) {
    const RewardCase& c = GetParam();
    collectTokens(c.tokens);
    ASSERT_NE(saucer(), nullptr);
    g_vogInf->m_powerCount = c.power;
    g_vogInf->m_pointCount = c.points;
    g_vogInf->m_gauge = c.gauge;
    const Vec3 at = saucer()->position();
    g_itemInf->clearAll();
    killSaucer();
    // The break-up enemy takes the saucer's place beside "main".
    EXPECT_EQ(g_enemyCtrlInf->count(), 2);
    if (c.rewardKind) {
        ASSERT_EQ(itemsOfKind(c.rewardKind), 1);
        const ItemDataInf* r = nullptr;
        for (const ItemDataInf& it : g_itemInf->m_items)
            if (it.m_state != ITEMST_FREE && it.m_kind == c.rewardKind) r = &it;
        EXPECT_EQ(r->m_rewardPowerCount, c.power);
        EXPECT_EQ(r->m_rewardIntFactor, c.points);
        EXPECT_EQ(r->m_rewardScoreMode, g_vogInf->m_colour);
        EXPECT_FLOAT_EQ(r->m_rewardFloatFactor, c.factor);
    } else {
        EXPECT_EQ(itemsOfKind(ITEM_REWARD_POWER) + itemsOfKind(ITEM_REWARD_POINT) + itemsOfKind(ITEM_REWARD_BOTH), 0);
    }
    if (c.value >= 0) {
        EXPECT_EQ(g_vogInf->m_msgValue, c.value);
        EXPECT_FLOAT_EQ(g_vogInf->m_msgMultiplier, c.factor);
        EXPECT_GT(g_vogInf->m_msgTime, 110);
        EXPECT_FLOAT_EQ(g_vogInf->m_msgPos.x, at.x + 224.0f);
    } else {
        EXPECT_EQ(g_vogInf->m_msgTime, 0);
    }
    for (int32_t kind : c.extras) EXPECT_GE(itemsOfKind(kind), 1) << kind;
    frame();
    EXPECT_EQ(g_vogInf->m_active, 0);
    EXPECT_EQ(g_gameStateInf.m_tokens.m_count, 0);
}

// pv = 100 points. Red below full power: 3 x 100 x 1 + 100 x 2 = 500. Blue
// at gauge 0.5: factor 6, 100 x 2 x 6 = 1200; full: 8; at 0.25: 2 + 2 = 4.
// Green: 100 x 4 x 2 = 800. Rainbow at 0.5: factor 3, 5 x 100 x 3 = 1500.
INSTANTIATE_TEST_SUITE_P(
    Table, VogRewards,
    ::testing::Values(
        RewardCase{"red", {10, 10, 10}, 3, 2, 0.2f, ITEM_REWARD_BOTH, 1.0f, 500, {ITEM_LIFE_PIECE, ITEM_TOKEN_CYCLE_RED}},
        RewardCase{"redPowerOnly", {10, 10, 10}, 3, 0, 0.2f, ITEM_REWARD_POWER, 1.0f, 300, {ITEM_LIFE_PIECE}},
        RewardCase{"blueHalf", {11, 11, 11}, 0, 2, 0.5f, ITEM_REWARD_POINT, 6.0f, 1200, {ITEM_TOKEN_CYCLE_BLUE}},
        RewardCase{"blueFull", {11, 11, 11}, 1, 2, 1.0f, ITEM_REWARD_BOTH, 8.0f, 1600, {ITEM_TOKEN_CYCLE_BLUE}},
        RewardCase{"blueQuarter", {11, 11, 11}, 0, 2, 0.25f, ITEM_REWARD_POINT, 4.0f, 800, {}},
        RewardCase{"green", {12, 12, 12}, 0, 4, 0.0f, ITEM_REWARD_POINT, 2.0f, 800, {ITEM_BOMB_PIECE, ITEM_TOKEN_CYCLE_GREEN}},
        RewardCase{"rainbowHalf", {10, 11, 12}, 1, 5, 0.5f, ITEM_REWARD_BOTH, 3.0f, 1500, {ITEM_TOKEN_CYCLE_GREEN}},
        RewardCase{"rainbowNoPoints", {10, 11, 12}, 2, 0, 0.0f, ITEM_REWARD_POWER, 2.0f, -1, {}},
        // Nothing swallowed: no reward, no message, the colour's items still drop.
        RewardCase{"redEmpty", {10, 10, 10}, 0, 0, 0.0f, 0, 1.0f, -1, {ITEM_LIFE_PIECE, ITEM_TOKEN_CYCLE_RED}}),
    [](const ::testing::TestParamInfo<RewardCase>& info) { return std::string(info.param.name); });

TEST_F(Vog, RewardPickedUpByThePlayerPaysByItsMode) {
    collectTokens({ITEM_TOKEN_RED, ITEM_TOKEN_RED, ITEM_TOKEN_RED});
    g_vogInf->m_powerCount = 3;
    g_vogInf->m_pointCount = 2;
    placePlayer(0.0f, 200.0f);  // below the saucer, clear of its body
    g_gameStateInf.m_score = 0;
    killSaucer();
    for (int f = 0; f < 300 && itemsOfKind(ITEM_REWARD_BOTH) != 0; ++f) frame();
    EXPECT_EQ(itemsOfKind(ITEM_REWARD_BOTH), 0);
    // Mode 1 (red): floor(100 x 3 x 1.0) + 100 x 2 = 500 points, 50 tens,
    // and three power collections; the life piece and the token may also
    // have been caught, worth nothing to the score.
    EXPECT_GE(g_gameStateInf.m_score, 50);
    EXPECT_GE(g_gameStateInf.m_power, 103);
}

TEST_F(Vog, TheSaucerIsToldToLeaveBeforeItsTimeRunsOut) {
    collectTokens({ITEM_TOKEN_GREEN, ITEM_TOKEN_GREEN, ITEM_TOKEN_GREEN});
    EnemyInf* e = saucer();
    ASSERT_NE(e, nullptr);
    frame();
    EXPECT_EQ(e->m_i[3], -999);
    // Age 420 = 720 - 300: leave. (The calc reads the age, then steps it.)
    while (g_vogInf->m_age.current() < 420) frame();
    EXPECT_EQ(e->m_i[3], -999);
    frame();
    EXPECT_EQ(e->m_i[3], 999);
    frame();
    EXPECT_EQ(e->m_i[3], 999);  // later frames leave it
}

TEST_F(Vog, ABossSendsItAwayAtOnce) {
    collectTokens({ITEM_TOKEN_GREEN, ITEM_TOKEN_GREEN, ITEM_TOKEN_GREEN});
    EnemyInf* e = saucer();
    ASSERT_NE(e, nullptr);
    EnemyInf* boss = g_enemyCtrlInf->addEnemy("main", enemytest::at(0.0f, 60.0f, 1000));
    g_enemyCtrlInf->m_boss[0] = boss;
    boss->m_flags |= ENEMY_BOSS;
    frame();
    EXPECT_EQ(e->m_i[3], 999);
    g_enemyCtrlInf->m_boss[0] = nullptr;
}

TEST_F(Vog, AngleToTheSaucer) {
    EXPECT_FLOAT_EQ(g_vogInf->angleToVog(Vec3{10, 10, 0}), 0.0f);
    collectTokens({ITEM_TOKEN_RED, ITEM_TOKEN_RED, ITEM_TOKEN_RED});
    ASSERT_NE(saucer(), nullptr);
    const Vec3 s = saucer()->position();
    EXPECT_FLOAT_EQ(g_vogInf->angleToVog(s), kPi / 2.0f);
    EXPECT_NEAR(g_vogInf->angleToVog(Vec3{s.x - 10.0f, s.y, 0}), 0.0f, 1e-6f);
    EXPECT_NEAR(g_vogInf->angleToVog(Vec3{s.x, s.y + 10.0f, 0}), -kPi / 2.0f, 1e-6f);
}

TEST_F(Vog, DrawsItsCountersAndMessageWithoutATextLayer) {
    collectTokens({ITEM_TOKEN_RED, ITEM_TOKEN_RED, ITEM_TOKEN_RED});
    frames(70);
    drawFrame();
    killSaucer();
    drawFrame();
    frame();
    drawFrame();
}

}  // namespace
