// Options: how many, where (rows by player type and power level, focused
// and unfocused), how they follow, retract and come back.

#include "play_world.hpp"

namespace {

using playtest::PlayWorld;

// Checks where the options stand and how they move, using shot files whose rows all have different
// offsets, so that a wrong row shows up as a wrong position. start() builds the options from the
// power, and the tests compare their fields with the row helpers below or with the player's
// position. Offsets are given in pixels in the files and held in 1/128 pixel by the options.
// Movement is checked frame by frame, because each step depends on the distance left.
class PlayerOptions : public PlayWorld {};

// The rows of the test files: unfocused row r at (10 + r, -r) for r < 10,
// focused row r at (-(20 + r), 2r); unfocused rows 10-19 are focused rows 0-9.
platform::Vec3 unfocusedRow(int32_t r) {
    if (r < 10) return {10.0f + float(r), -float(r), 0};
    // Row 13, for example, is focused row 3 and gives (-23, 6).
    return {-(20.0f + float(r - 10)), 2.0f * float(r - 10), 0};
}
platform::Vec3 focusedRow(int32_t r) { return {-(20.0f + float(r)), 2.0f * float(r), 0}; }

TEST_F(PlayerOptions, CountAndRowsPerLevelAndPlayerType) {
    // Level n uses n rows, placed after those of the lower levels: 0, 1, 3 and 6. Types 1 and 5
    // start ten rows further on; types 2 and 3 use the first rows at every level.
    const int32_t startRows[kPlayerTypeCount][4] = {{0, 1, 3, 6},     {10, 11, 13, 16}, {0, 0, 0, 0},
                                                    {0, 0, 0, 0},     {0, 1, 3, 6},     {10, 11, 13, 16}};
    for (int32_t type = 0; type < kPlayerTypeCount; ++type) {
        for (int32_t level = 1; level <= 4; ++level) {
            PlayerInf* p = start(type, level * 100);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->m_optionCount, level) << type << " " << level;
            for (int32_t i = 0; i < kOptionCount; ++i) {
                const OptionInf& o = p->m_options[i];
                if (i >= level) {
                    EXPECT_EQ(o.m_state, OPTION_OFF);
                    continue;
                }
                const int32_t row = startRows[type][level - 1] + i;
                const platform::Vec3 u = unfocusedRow(row), f = focusedRow(row);
                EXPECT_EQ(o.m_state, OPTION_ON);
                EXPECT_EQ(o.m_offsetX, int32_t(u.x * 128.0f)) << type << " " << level << " " << i;
                EXPECT_EQ(o.m_offsetY, int32_t(u.y * 128.0f)) << type << " " << level << " " << i;
                EXPECT_EQ(o.m_focusOffsetX, int32_t(f.x * 128.0f)) << type << " " << level << " " << i;
                EXPECT_EQ(o.m_focusOffsetY, int32_t(f.y * 128.0f)) << type << " " << level << " " << i;
                // Right after the start the options stand at their unfocused places, without
                // having to follow there.
                EXPECT_EQ(o.m_x, p->m_ix + o.m_offsetX);
                EXPECT_EQ(o.m_y, p->m_iy + o.m_offsetY);
                EXPECT_NE(g_sprtCtrl->findSprt(o.m_sprite), nullptr);
                EXPECT_EQ(g_sprtCtrl->findSprt(o.m_fullPowerSprite) != nullptr, level == 4);
            }
            TearDown();
            SetUp();
        }
    }
}

TEST_F(PlayerOptions, PowerChangesRebuildThem) {
    PlayerInf* p = start(0, 100);
    ASSERT_NE(p, nullptr);
    g_gameStateInf.m_power = 250;
    p->updateOptions();
    EXPECT_EQ(p->m_optionCount, 2);
    // 250 - 300 would be negative; the power stops at 100, which keeps one option.
    p->losePower(300);
    EXPECT_EQ(g_gameStateInf.m_power, 100);  // never below one level
    p->updateOptions();
    EXPECT_EQ(p->m_optionCount, 1);
    EXPECT_EQ(p->m_options[1].m_state, OPTION_OFF);
}

TEST_F(PlayerOptions, FollowByThirtyPercentThenJump) {
    PlayerInf* p = start(0, 100);
    ASSERT_NE(p, nullptr);
    frame();  // the snap of the rebuild is taken
    const OptionInf& o = p->m_options[0];
    // Row 0 lies 10 pixels to the right: 10 x 128 = 1280.
    ASSERT_EQ(o.m_x, p->m_ix + 1280);
    frame(INPUT_RIGHT);  // the player moves 512: the option 30 % of it
    // 512 x 30 / 100 is 153 in whole numbers, which leaves the option 359 behind.
    EXPECT_EQ(o.m_x, p->m_ix - 512 + 1280 + 512 * 30 / 100);
    int steps = 1;
    int32_t remaining = p->m_ix + 1280 - o.m_x;
    while (remaining != 0 && steps < 100) {
        // Below 4 units, 30 percent rounds to 0 and the option would never arrive, so it takes the
        // rest at once. From 359 the distances run 252, 177, 124 and so on down to 3, then 0.
        const int32_t expect = remaining * 30 / 100 == 0 ? remaining : remaining * 30 / 100;
        const int32_t before = o.m_x;
        frame();
        EXPECT_EQ(o.m_x - before, expect);
        remaining = p->m_ix + 1280 - o.m_x;
        ++steps;
    }
    EXPECT_EQ(remaining, 0);
    EXPECT_LT(steps, 30);
}

TEST_F(PlayerOptions, FocusMovesThemToTheFocusedRows) {
    PlayerInf* p = start(0, 200);
    ASSERT_NE(p, nullptr);
    // Long enough for the focus delay and the approach; the jump at the end makes the positions
    // match exactly.
    frames(40, INPUT_FOCUS);
    for (int i = 0; i < 2; ++i) {
        const OptionInf& o = p->m_options[i];
        EXPECT_EQ(o.m_x, p->m_ix + o.m_focusOffsetX) << i;
        EXPECT_EQ(o.m_y, p->m_iy + o.m_focusOffsetY) << i;
    }
}

TEST_F(PlayerOptions, RetractTakesThemInAndOff) {
    PlayerInf* p = start(0, 100);
    ASSERT_NE(p, nullptr);
    p->m_playerFlags |= PLAYER_RETRACT;
    // The option stays on through 29 frames and goes off on the 30th.
    frames(29);
    EXPECT_EQ(p->m_options[0].m_state, OPTION_ON);
    frame();
    EXPECT_EQ(p->m_options[0].m_state, OPTION_OFF);
    EXPECT_EQ(p->m_optionCount, 0);
    // The power is still 100, so clearing the flag and rebuilding gives one option again.
    p->resetForStage();  // the next stage brings them back
    EXPECT_EQ(p->m_playerFlags & PLAYER_RETRACT, 0u);
    EXPECT_EQ(p->m_optionCount, 1);
    EXPECT_EQ(p->m_options[0].m_state, OPTION_ON);
}

}  // namespace
