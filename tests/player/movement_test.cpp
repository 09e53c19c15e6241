// Movement by the game input word: straight and diagonal speeds, focused
// and unfocused, the field edges, and when focus may engage.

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
