// Movement by the game input word: straight and diagonal speeds, focused
// and unfocused, the field edges, and when focus may engage.

#include <cstdlib>
#include <limits>

#include "play_world.hpp"

namespace {

using playtest::PlayWorld;

class PlayerMovement : public PlayWorld {};

TEST_F(PlayerMovement, SpeedsByDirectionAndFocus) {
    // Speeds 4, 2, 3, 1.5 pixels: 512, 256, 384, 192 in 1/128 pixel.
    struct Case {
        uint32_t input;
        int32_t dx, dy;
    } const cases[] = {
        {INPUT_RIGHT, 512, 0},
        {INPUT_LEFT, -512, 0},
        {INPUT_UP, 0, -512},
        {INPUT_DOWN, 0, 512},
        {INPUT_UP | INPUT_LEFT, -384, -384},
        {INPUT_UP | INPUT_RIGHT, 384, -384},
        {INPUT_DOWN | INPUT_LEFT, -384, 384},
        {INPUT_DOWN | INPUT_RIGHT, 384, 384},
        {INPUT_RIGHT | INPUT_FOCUS, 256, 0},
        {INPUT_UP | INPUT_FOCUS, 0, -256},
        {INPUT_UP | INPUT_LEFT | INPUT_FOCUS, -192, -192},
        {INPUT_DOWN | INPUT_RIGHT | INPUT_FOCUS, 192, 192},
        // Up and down together: the first match in the order is up+left...
        // with neither side, down wins over up.
        {INPUT_UP | INPUT_DOWN, 0, 512},
        {0, 0, 0},
    };
    PlayerInf* p = start(0);
    ASSERT_NE(p, nullptr);
    frames(4);  // focus engages from the fifth frame after the reset
    for (const Case& c : cases) {
        p->m_ix = 0;
        p->m_iy = 30000;
        frame(c.input);
        EXPECT_EQ(p->m_ix, c.dx) << std::hex << c.input;
        EXPECT_EQ(p->m_iy, 30000 + c.dy) << std::hex << c.input;
        EXPECT_FLOAT_EQ(p->m_pos.x, float(c.dx) / 128.0f);
    }
}

TEST_F(PlayerMovement, HeldAtTheFieldEdges) {
    PlayerInf* p = start(2);
    ASSERT_NE(p, nullptr);
    frames(200, INPUT_LEFT | INPUT_UP);
    EXPECT_EQ(p->m_ix, -23552);
    EXPECT_EQ(p->m_iy, 4096);
    EXPECT_FLOAT_EQ(p->m_pos.x, -184.0f);
    EXPECT_FLOAT_EQ(p->m_pos.y, 32.0f);
    frames(200, INPUT_RIGHT | INPUT_DOWN);
    EXPECT_FLOAT_EQ(p->m_pos.x, 184.0f);
    EXPECT_FLOAT_EQ(p->m_pos.y, 432.0f);
}

TEST_F(PlayerMovement, FocusWaitsFourFramesAfterTheStageReset) {
    PlayerInf* p = start(4);
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 4; ++k) {
        const int32_t before = p->m_ix;
        frame(INPUT_RIGHT | INPUT_FOCUS);
        EXPECT_EQ(p->m_ix - before, 512) << "frame " << k;
        EXPECT_EQ(p->m_focused, 0);
        EXPECT_EQ(p->m_focusSprite, 0);
    }
    const int32_t before = p->m_ix;
    frame(INPUT_RIGHT | INPUT_FOCUS);
    EXPECT_EQ(p->m_ix - before, 256);
    EXPECT_EQ(p->m_focused, 1);
    EXPECT_NE(g_sprtCtrl->findSprt(p->m_focusSprite), nullptr);
    frame(INPUT_RIGHT);
    EXPECT_EQ(p->m_focused, 0);
    EXPECT_EQ(p->m_focusSprite, 0);
}

TEST_F(PlayerMovement, SpeedMultiplierAndGameSpeedScaleTheStep) {
    PlayerInf* p = start(0);
    ASSERT_NE(p, nullptr);
    p->m_speedMultiplier = 0.5f;  // as a bomb sets it before the player's calc
    p->m_state = PLAYER_NORMAL;
    p->move();
    // 512 x 0.5 per axis would be wrong for no input; with right held:
    g_input.m_game = INPUT_RIGHT;
    const int32_t x0 = p->m_ix;
    p->move();
    EXPECT_EQ(p->m_ix - x0, 256);
    p->m_speedMultiplier = 1.0f;
    g_gameSpeed.setSpeed(0.5f);
    const int32_t x1 = p->m_ix;
    p->move();
    EXPECT_EQ(p->m_ix - x1, 256);  // step 512, velocity 512 x 0.5
    g_gameSpeed.reset();
}

}  // namespace

namespace {

class PlayerBadNumbers : public playtest::PlayWorld {};

// Speeds, offsets and shot values far outside anything real (or not numbers)
// must not overflow an integer position or break a frame.
TEST_F(PlayerBadNumbers, ExtremeFileValuesStayBounded) {
    shtbuild::ShtFile& f = m_sht[0];
    f.speed[0] = 3.0e38f;
    f.speed[1] = std::numeric_limits<float>::quiet_NaN();
    f.speed[2] = -3.0e38f;
    f.speed[3] = std::numeric_limits<float>::infinity();
    for (int r = 0; r < sht::kOptionRowCount; ++r) f.rows[size_t(r)] = {1.0e30f, -std::numeric_limits<float>::infinity()};
    shtbuild::Entry e;
    e.rate = 1;
    e.offsetX = std::numeric_limits<float>::quiet_NaN();
    e.angle = 1.0e30f;
    e.speed = std::numeric_limits<float>::infinity();
    e.hitWidth = std::numeric_limits<float>::quiet_NaN();
    for (int t = 0; t < 10; ++t) f.tables[size_t(t)] = {e};
    PlayerInf* p = start(0, 400);
    ASSERT_NE(p, nullptr);
    for (uint32_t input : {uint32_t{INPUT_RIGHT}, uint32_t{INPUT_UP | INPUT_LEFT}, uint32_t{INPUT_DOWN | INPUT_FOCUS}})
        frames(20, input | INPUT_SHOT);
    EXPECT_GE(p->m_ix, kPlayerMinX);
    EXPECT_LE(p->m_ix, kPlayerMaxX);
    EXPECT_GE(p->m_iy, kPlayerMinY);
    EXPECT_LE(p->m_iy, kPlayerMaxY);
    for (const OptionInf& o : p->m_options) {
        EXPECT_LE(std::abs(o.m_offsetX), kMaxOptionOffset);
        EXPECT_LE(std::abs(o.m_focusOffsetY), kMaxOptionOffset);
    }
    collidePlayerShots(p->m_pos, 50.0f, 50.0f);
}

}  // namespace
