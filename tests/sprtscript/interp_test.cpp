// Interpolators in every mode, the value types, the timer they follow and
// the fog record.
#include <gtest/gtest.h>

#include <vector>

#include "core/sprtinterp.hpp"

namespace {

// Collects values until the interpolator stops or n steps are done, so a result shorter than n
// gives the real number of steps. The check comes before each step, so the value of the last one
// is included.
template <typename T>
std::vector<T> steps(InterpInf<T>& in, int n) {
    std::vector<T> out;
    for (int k = 0; k < n && in.isRunning(); ++k) out.push_back(in.step());
    return out;
}

// The game speed is global and the timers follow it. Resetting it on both sides keeps the
// half-speed test from slowing the others, even when an assertion leaves that test early.
class InterpTest : public ::testing::Test {
protected:
    void SetUp() override { g_gameSpeed.reset(); }
    void TearDown() override { g_gameSpeed.reset(); }
};

}  // namespace

TEST_F(InterpTest, EveryModeAgainstCalcEase) {
    for (int mode = -3; mode <= 20; ++mode) {
        if (mode == 7 || mode == 8 || mode == 17) continue;  // not eased
        InterpInf<float> in;
        in.start(8, mode, 20.0f, 100.0f);
        for (int k = 1; k < 8; ++k) {
            // Modes outside 1 to 16, negative ones included, keep this linear t.
            float t = float(k) / 8.0f;
            if (mode >= 1 && mode <= 16) t = calcEase(mode - 1, t);  // modes 1-16 are ease modes 0-15
            EXPECT_FLOAT_EQ(in.step(), 20.0f + t * 80.0f) << "mode " << mode << " step " << k;
        }
        // The last step must give the goal exactly, without the rounding of 20 + 1 * 80.
        EXPECT_EQ(in.step(), 100.0f) << mode;
        EXPECT_FALSE(in.isRunning()) << mode;
    }
}

TEST_F(InterpTest, LinearEndsExactlyOnTheGoalAndStops) {
    InterpInf<float> in;
    in.start(10, 0, 0.0f, 10.0f);
    const std::vector<float> got = steps(in, 20);
    ASSERT_EQ(got.size(), 10u);
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(got[k], float(k + 1));
    EXPECT_EQ(got[9], 10.0f);
    EXPECT_EQ(in.m_timer.m_current, 10);
}

TEST_F(InterpTest, VelocityAndAcceleration) {
    InterpInf<float> v;
    // In mode 7 the last argument is a speed: 5 + 2 = 7, then 9, and the third step ends without
    // adding again.
    v.start(3, 7, 5.0f, 2.0f);
    EXPECT_EQ(steps(v, 10), (std::vector<float>{7, 9, 9}));  // the running value at the end, not the goal

    InterpInf<float> a;
    // In mode 17 the speed is added before it grows, so the increments are 0, 1, 2, 3 and 4.
    a.startZeroTangents(6, 17, 0.0f, 1.0f);
    EXPECT_EQ(steps(a, 5), (std::vector<float>{0, 1, 3, 6, 10}));

    // A negative duration never ends.
    InterpInf<int32_t> forever;
    forever.start(-1, 7, 0, 3);
    // A hundred steps of 3 make 300, so the next one returns 303.
    for (int k = 0; k < 100; ++k) forever.step();
    EXPECT_EQ(forever.step(), 303);
    EXPECT_TRUE(forever.isRunning());
}

TEST_F(InterpTest, ANegativeDurationHoldsTheOtherModesAtTheirStart) {
    InterpInf<float> in;
    in.start(-4, 0, 2.0f, 10.0f);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(in.step(), 2.0f);
    // The timer must stand still as well, not just the value.
    EXPECT_EQ(in.m_timer.m_current, 0);
}

TEST_F(InterpTest, HermiteUsesBothTangents) {
    InterpInf<platform::Vec3> in;
    // The tangents are set before start, which has to leave them in place.
    in.m_startTangent = {4, 0, 0};
    in.m_endTangent = {0, 8, 0};
    in.start(4, 8, {0, 0, 0}, {10, 10, 0});
    for (int k = 1; k < 4; ++k) {
        const float t = k / 4.0f;
        // The start is the zero vector, so its own weight is left out. At t = 0.5, x is 0.125 * 4
        // + 0.5 * 10 = 5.5 and y is 5 - 0.125 * 8 = 4.
        const float h10 = t * (1 - t) * (1 - t), h01 = t * t * (3 - 2 * t), h11 = t * t * (t - 1);
        const platform::Vec3 p = in.step();
        EXPECT_NEAR(p.x, h10 * 4 + h01 * 10, 1e-5) << k;
        EXPECT_NEAR(p.y, h01 * 10 + h11 * 8, 1e-5) << k;
    }
    EXPECT_EQ(in.step().x, 10.0f);
}

TEST_F(InterpTest, IntegerTypesTruncateTowardZero) {
    InterpInf<int32_t> alpha;
    alpha.start(4, 0, 255, 0);
    EXPECT_EQ(steps(alpha, 10), (std::vector<int32_t>{191, 127, 63, 0}));

    InterpInf<ColorBGR> color;
    // The channels are listed blue, green, red, so red runs from -10 to 10 and passes 0 at the
    // second step.
    color.start(4, 0, {0, 255, -10}, {10, 0, 10});
    const ColorBGR c = color.step();
    EXPECT_EQ(c.blue, 2);    // 2.5
    EXPECT_EQ(c.green, 191); // 191.25
    EXPECT_EQ(c.red, -5);    // -5.0
    const ColorBGR d = color.step();
    EXPECT_EQ(d.red, 0);
}

TEST_F(InterpTest, AtHalfSpeedTenFramesTakeTwenty) {
    g_gameSpeed.m_speed = 0.5f;
    InterpInf<float> in;
    in.start(10, 0, 0.0f, 10.0f);
    const std::vector<float> got = steps(in, 100);
    ASSERT_EQ(got.size(), 20u);
    EXPECT_FLOAT_EQ(got[0], 0.5f);
    EXPECT_EQ(got.back(), 10.0f);
}

TEST_F(InterpTest, StartingRestartsTheTimerAndStopKeepsTheValue) {
    InterpInf<platform::Vec2> in;
    in.start(4, 0, {0, 0}, {4, 8});
    in.step();
    in.step();
    // Restarted after two of four steps: the next step must give 8 / 4 = 2 again, not the third
    // value, 6.
    in.start(4, 0, {0, 0}, {4, 8});
    EXPECT_EQ(in.m_timer.m_current, 0);
    EXPECT_EQ(in.m_timer.m_previous, -1);
    EXPECT_FLOAT_EQ(in.step().y, 2.0f);
    in.stop();
    EXPECT_FALSE(in.isRunning());
}

TEST_F(InterpTest, FogChannelsArePackedAfterEveryOperation) {
    FogInf a;
    a.m_start = 100;
    a.m_end = 200;
    a.m_color[0] = 10.9f;   // blue
    a.m_color[1] = 20.0f;
    a.m_color[2] = 255.5f;  // red
    a.m_color[3] = 256.0f;  // alpha: truncated into its byte
    a.packColor();
    EXPECT_EQ(a.m_packed, 0x00FF140Au);
    const FogInf doubled = a.scale(2.0f);
    EXPECT_EQ(doubled.m_end, 400.0f);
    // The floats are doubled, not the packed bytes: blue 10.9 becomes 21.8 and packs as 0x15,
    // where doubling the byte would give 0x14.
    EXPECT_EQ(doubled.m_packed, 0x00FF2815u);
    EXPECT_EQ(doubled.sub(a).m_packed, a.m_packed);
    EXPECT_EQ(a.add(a).m_start, 200.0f);

    FogInf goal;
    goal.m_start = 300;
    goal.m_color[0] = 110.9f;
    goal.m_color[3] = 255.0f;
    // Alpha then runs from 0 to 255, and its half, 127.5, packs as 127.
    a.m_color[3] = 0.0f;
    InterpInf<FogInf> in;
    in.start(2, 0, a, goal);
    const FogInf half = in.step();
    EXPECT_FLOAT_EQ(half.m_start, 200.0f);
    EXPECT_FLOAT_EQ(half.m_color[0], 60.9f);
    EXPECT_EQ(half.m_packed & 0xFF, 60u);
    EXPECT_EQ(half.m_packed >> 24, 127u);
    EXPECT_EQ(in.step().m_packed, goal.m_packed);
}
