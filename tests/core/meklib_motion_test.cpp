/*
 * Checks the frame arithmetic that game objects rely on: timers scaled by a shared speed, easing
 * curves, angle wrapping, Cartesian and polar movement, and the menu cursor. The timers read their
 * factor from g_gameSpeed, which the fixture resets before and after each timer test so that no
 * speed leaks into the next. The other tests fill the fields of local objects and compare the
 * results, with a tolerance where sine and cosine bring in rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/meklib.hpp"

namespace {

class Timers : public ::testing::Test {
protected:
    void SetUp() override { g_gameSpeed.reset(); }
    void TearDown() override { g_gameSpeed.reset(); }
};

TEST_F(Timers, FirstUseInitialises) {
    TimerInf t;
    // Stepping a timer that was never set first starts it at 0 and then counts, hence previous 0
    // and current 1.
    t.step();
    EXPECT_EQ(t.m_previous, 0);
    EXPECT_EQ(t.m_current, 1);
    EXPECT_EQ(t.m_speed, &g_gameSpeed);
    EXPECT_TRUE(t.m_flags & TimerInf::kInitialised);

    TimerInf r;
    r.reset();
    EXPECT_EQ(r.m_previous, -1);
    EXPECT_EQ(r.m_current, 0);
}

TEST_F(Timers, NormalSpeedCountsWholeFrames) {
    // The floats nearest 0.99 and 1.01 inside the open range count whole
    // frames too.
    for (float speed : {1.0f, 1.005f, 0.995f, 0x1.fae148p-1f, 0x1.028f5cp+0f}) {
        g_gameSpeed.m_speed = speed;
        TimerInf t;
        t.set(0);
        EXPECT_EQ(t.m_previous, -1);
        EXPECT_EQ(t.m_current, 0);
        for (int i = 0; i < 3; ++i) t.step();
        EXPECT_EQ(t.m_previous, 2) << speed;
        EXPECT_EQ(t.m_current, 3);
        // Exactly 3: with the factor applied, a speed of 1.005 would have given about 3.015 after
        // three steps.
        EXPECT_EQ(t.m_currentF, 3.0f);
        // 3 + 2.5 is 5.5, and the integer count drops the fraction.
        EXPECT_EQ(t.add(2.5f), 5);  // add ignores the factor near 1
        EXPECT_EQ(t.m_previous, 3);
    }
}

TEST_F(Timers, OtherSpeedsScaleAndTruncate) {
    g_gameSpeed.m_speed = 0.5f;
    TimerInf t;
    t.set(0);
    // The float goes 0.5, then 1.0, so the truncated count stays at 0 for one step before it
    // reaches 1.
    EXPECT_EQ(t.step(), 0);
    EXPECT_EQ(t.step(), 1);
    EXPECT_EQ(t.m_previous, 0);
    EXPECT_EQ(t.m_currentF, 1.0f);
    EXPECT_EQ(t.add(3.0f), 2);  // 1 + 0.5 * 3
    EXPECT_EQ(t.m_currentF, 2.5f);

    // Outside normal speed: the floats nearest 0.99 and 1.01 outside the
    // open range, a little further off, a stop and a reverse.
    for (float speed : {0x1.fae146p-1f, 0x1.028f5ep+0f, 0.98f, 1.02f, 0.0f, -1.0f}) {
        g_gameSpeed.m_speed = speed;
        TimerInf u;
        u.set(5);
        u.step();
        // For 0.98 the float becomes 5.98 and the count stays 5; for -1 both go back to 4.
        EXPECT_EQ(u.m_currentF, 5.0f + speed);
        EXPECT_EQ(u.m_current, static_cast<int32_t>(5.0f + speed));
    }
}

TEST_F(Timers, ExtremeValuesFromDataWrapOrSaturate) {
    // A stage file's jump may set its timer to any 32-bit value.
    TimerInf lowest;
    lowest.set(INT32_MIN);
    EXPECT_EQ(lowest.m_current, INT32_MIN);
    // set puts previous one below current, and one below the lowest value wraps round to the
    // highest.
    EXPECT_EQ(lowest.m_previous, INT32_MAX);

    TimerInf highest;
    highest.set(INT32_MAX);
    // At normal speed the count is stepped as an integer, so it wraps instead of saturating.
    EXPECT_EQ(highest.step(), INT32_MIN);
    EXPECT_EQ(highest.m_previous, INT32_MAX);

    // Away from normal speed the count comes from the float, whose value
    // is past what 32 bits hold.
    g_gameSpeed.m_speed = 2.0f;
    TimerInf fast;
    fast.set(INT32_MAX);
    // As a float, INT32_MAX rounds up to 2147483648. Neighbouring floats there lie at least 128
    // apart, so adding 2, or taking 2 off again in the next line, changes nothing and the
    // conversion saturates.
    EXPECT_EQ(fast.step(), INT32_MAX);
    EXPECT_EQ(fast.add(-1.0f), INT32_MAX);
}

// Modes 0 to 2 are the powers t^2, t^3 and t^4, and 3 to 5 their mirror images, such as 1 - (1 -
// t)^2. Modes 8 to 10 join two halves that are slow at the ends, and 11 to 13 two halves that are
// slow in the middle: mode 11 at 0.25 is (1 - 0.5^2) / 2 = 0.375. Mode 14 is constantly 0 and 15
// constantly 1; numbers outside the table return t itself.
TEST(Ease, Table) {
    struct Case {
        int mode;
        float t;
        float want;
    } cases[] = {
        {0, 0.5f, 0.25f},   {1, 0.5f, 0.125f},  {2, 0.5f, 0.0625f}, {3, 0.5f, 0.75f},
        {4, 0.5f, 0.875f},  {5, 0.5f, 0.9375f}, {6, 0.3f, 0.3f},    {7, 0.3f, 0.3f},
        {8, 0.5f, 0.5f},    {8, 0.25f, 0.125f}, {8, 0.75f, 0.875f}, {9, 0.25f, 0.0625f},
        {9, 0.75f, 0.9375f}, {10, 0.25f, 0.03125f}, {10, 0.75f, 0.96875f},
        {11, 0.25f, 0.375f}, {11, 0.75f, 0.625f}, {12, 0.25f, 0.4375f}, {12, 0.75f, 0.5625f},
        {13, 0.25f, 0.46875f}, {13, 0.75f, 0.53125f},
        {14, 0.0f, 0.0f},   {14, 0.7f, 0.0f},   {14, 1.0f, 0.0f},
        {15, 0.0f, 1.0f},   {15, 0.4f, 1.0f},   {16, 0.4f, 0.4f},   {-1, 0.4f, 0.4f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(calcEase(c.mode, c.t), c.want) << "mode " << c.mode << " t " << c.t;
    // The range stops at 13 because the two constant modes miss one end: 14 gives 0 even at t = 1,
    // and 15 gives 1 even at t = 0.
    for (int mode = 0; mode <= 13; ++mode) {
        if (mode == 6 || mode == 7) continue;
        EXPECT_FLOAT_EQ(calcEase(mode, 0.0f), 0.0f) << mode;
        EXPECT_FLOAT_EQ(calcEase(mode, 1.0f), 1.0f) << mode;
    }
}

TEST(Angles, Wrapping) {
    EXPECT_NEAR(normalizeAngle(7.0f), 0.7168147f, 1e-6);
    // Both ends of the range are kept as they are, so -kPi and kPi are not folded into one value.
    EXPECT_EQ(normalizeAngle(-kPi), -kPi);
    EXPECT_EQ(normalizeAngle(kPi), kPi);
    EXPECT_NEAR(normalizeAngle(-7.0f), -0.7168147f, 1e-6);
    // 1000 radians: only 34 turns come off.
    float big = 1000.0f;
    // The turns are taken off one by one, as each float subtraction rounds; a single subtraction
    // of 34 turns could differ in the last bits and fail the exact comparison.
    for (int i = 0; i < 34; ++i) big -= kTwoPi;
    EXPECT_EQ(normalizeAngle(1000.0f), big);
    EXPECT_GT(normalizeAngle(1000.0f), kPi);
    EXPECT_TRUE(std::isnan(normalizeAngle(NAN)));  // and no endless loop
    EXPECT_NEAR(addAngle(3.0f, 0.5f), 3.5f - kTwoPi, 1e-6);

    // The difference is first minus second, brought into range: 3 - (-3) = 6, and 6 less a full
    // turn is about -0.283, the short way round.
    EXPECT_NEAR(angleDiff(3.0f, -3.0f), -0.2831853f, 1e-6);
    EXPECT_NEAR(angleDiff(-3.0f, 3.0f), 0.2831853f, 1e-6);
    EXPECT_FLOAT_EQ(angleDiff(1.0f, 0.5f), 0.5f);
}

TEST(Angles, PolarAndRotate) {
    platform::Vec2 v = polarToXY(kPi / 2, 2.0f);
    EXPECT_NEAR(v.x, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    platform::Vec2 r = rotate2D({1.0f, 0.0f}, kPi / 2);
    EXPECT_NEAR(r.x, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(r.y, 1.0f);
}

TEST(Motion, CartesianStepSnapsToHundredths) {
    MoveInf m;
    m.m_angle = 0.0f;
    m.m_speed = 1.234567f;
    m.calcVelocity();
    EXPECT_FLOAT_EQ(m.m_vel.x, 1.234567f);
    EXPECT_EQ(m.m_vel.z, 0.0f);
    m.m_pos = {-0.001f, 10.0f, 0.5f};
    m.m_vel.z = 0.333f;
    m.step();
    EXPECT_FLOAT_EQ(m.m_pos.x, 1.23f);     // 1.233567 snapped down
    EXPECT_FLOAT_EQ(m.m_pos.y, 10.0f);
    EXPECT_FLOAT_EQ(m.m_pos.z, 0.833f);    // z is not snapped

    MoveInf n;
    n.m_pos = {-0.005f, 0.0f, 0.0f};
    // The record has no velocity here, yet the step still snaps: -0.005 * 100 is -0.5, whose floor
    // is -1, giving -0.01.
    n.step();
    EXPECT_FLOAT_EQ(n.m_pos.x, -0.01f);    // down, not toward zero
    n.m_vel = {5.0f, 5.0f, 5.0f};
    n.stepPolar();                          // a Cartesian record does not move
    EXPECT_FLOAT_EQ(n.m_pos.x, -0.01f);
}

TEST(Motion, PolarCirclesTheCentre) {
    MoveInf m;
    m.m_flags = MOVE_POLAR;
    m.m_vel = {100.0f, 50.0f, 3.0f};  // the centre
    m.m_angle = kPi - 0.1f;
    m.m_speed = 0.2f;                 // angular speed
    m.m_radius = 10.0f;
    m.m_radiusSpeed = 1.0f;
    // For a polar record this call advances the angle and the radius instead of computing a
    // velocity: the radius goes from 10 to 11, and the angle passes kPi by 0.1.
    m.calcVelocity();
    EXPECT_FLOAT_EQ(m.m_radius, 11.0f);
    EXPECT_NEAR(m.m_angle, -kPi + 0.1f, 1e-5);  // wrapped
    m.step();
    EXPECT_NEAR(m.m_pos.x, std::floor((100.0f + std::cos(m.m_angle) * 11.0f) * 100.0f) / 100.0f, 1e-4);
    EXPECT_NEAR(m.m_pos.y, std::floor((50.0f + std::sin(m.m_angle) * 11.0f) * 100.0f) / 100.0f, 1e-4);
    EXPECT_EQ(m.m_pos.z, 3.0f);

    // An ellipse half as wide, turned a quarter: the long axis is x.
    MoveInf e;
    e.m_flags = MOVE_POLAR | MOVE_ELLIPSE;
    e.m_radius = 10.0f;
    e.m_ellipseScaleX = 0.5f;
    e.m_ellipseAngle = kPi / 2;
    e.m_angle = kPi / 2;  // along the ellipse's own x axis
    // m_angle is measured in the world, not from the turned axis: kPi / 2 less the ellipse's own
    // kPi / 2 is 0, so the scaled radius 10 * 0.5 = 5 applies and points along y. The tolerance of
    // 0.011 covers the snap down to hundredths.
    e.stepPolar();
    EXPECT_NEAR(e.m_pos.x, 0.0f, 0.011f);
    EXPECT_NEAR(e.m_pos.y, 5.0f, 0.011f);
    e.m_angle = kPi;      // along its own y axis, full radius
    e.stepPolar();
    EXPECT_NEAR(e.m_pos.x, -10.0f, 0.011f);
    EXPECT_NEAR(e.m_pos.y, 0.0f, 0.011f);
}

TEST(MenuCursor, MoveWrapsClampsAndSkips) {
    MenuCursorInf c;
    c.m_count = 5;
    c.m_index = 4;
    c.m_wrap = 1;
    EXPECT_EQ(c.move(1), 0);
    EXPECT_EQ(c.move(-1), 4);
    // 4 - 7 is -3, which wraps to 2 among five entries; from there 2 + 13 = 15 wraps to 0.
    EXPECT_EQ(c.move(-7), 2);
    EXPECT_EQ(c.move(13), 0);

    c.m_wrap = 0;
    c.m_index = 4;
    EXPECT_EQ(c.move(1), 4);
    EXPECT_EQ(c.move(-9), 0);

    c.m_wrap = 1;
    c.m_disabled[0] = 1;
    c.m_disabled[1] = 2;
    c.m_disabledCount = 2;
    c.m_index = 0;
    EXPECT_EQ(c.move(1), 3);   // skips 1 and 2
    EXPECT_EQ(c.move(-1), 0);  // and back the other way
}

TEST(MenuCursor, AllDisabledStops) {
    MenuCursorInf c;
    c.m_count = 3;
    c.m_wrap = 1;
    for (int i = 0; i < 3; ++i) c.m_disabled[i] = i;
    c.m_disabledCount = 3;
    c.move(1);  // must return
    // Which entry it stops on is left open; only the index range must hold.
    EXPECT_TRUE(c.m_index >= 0 && c.m_index < 3);

    MenuCursorInf d;  // clamping onto a disabled end
    d.m_count = 3;
    d.m_index = 1;
    d.m_disabled[0] = 2;
    d.m_disabledCount = 1;
    // Without wrapping there is no enabled entry further on, so the cursor may rest on a disabled
    // one.
    EXPECT_EQ(d.move(1), 2);

    MenuCursorInf empty;
    empty.m_index = 3;
    EXPECT_EQ(empty.move(1), 3);
}

TEST(MenuCursor, PushPopAndDepthLimit) {
    MenuCursorInf c;
    c.m_disabledCount = 2;
    // Pushes 0 to 14 fill their own slots and bring the depth to 15, where it stays; pushes 15 and
    // 16 therefore both write slot 15.
    for (int i = 0; i < 17; ++i) {
        c.m_index = i;
        c.m_count = 100 + i;
        c.push();
    }
    EXPECT_EQ(c.m_depth, 15);
    EXPECT_EQ(c.m_disabledCount, 0);
    EXPECT_EQ(c.m_indexStack[15], 16);  // the 17th overwrote the 16th
    c.m_disabledCount = 1;
    // pop lowers the depth before it reads, so it restores slot 14 and the values in slot 15 never
    // come back.
    c.pop();
    EXPECT_EQ(c.m_depth, 14);
    EXPECT_EQ(c.m_index, 14);
    EXPECT_EQ(c.m_count, 114);
    EXPECT_EQ(c.m_disabledCount, 0);
    // More pops than levels: once the depth is 0 the first pushed values, 0 and 100, simply stay.
    for (int i = 0; i < 20; ++i) c.pop();
    EXPECT_EQ(c.m_depth, 0);
    EXPECT_EQ(c.m_index, 0);
    EXPECT_EQ(c.m_count, 100);
}

}  // namespace
