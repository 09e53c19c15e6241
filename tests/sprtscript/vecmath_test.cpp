// Vector and angle helpers, the timer accessors and the motion record's
// angle setter.
#include <gtest/gtest.h>

#include <cmath>

#include "core/meklib.hpp"

using platform::Vec2;
using platform::Vec3;

TEST(VecMath, AnglesAndDirections) {
    EXPECT_FLOAT_EQ(angleToPoint({0, 0, 0}, {0, 1, 0}), kPi / 2);  // downwards on the screen
    // The direction is (-1, 0), which has to come out as +pi and not -pi.
    EXPECT_FLOAT_EQ(angleToPoint({1, 1, 0}, {0, 1, 0}), kPi);
    EXPECT_FLOAT_EQ(vec2Angle({0, -2}), -kPi / 2);
    EXPECT_FLOAT_EQ(atan2Float(1, 1), kPi / 4);

    float a = 3.0f;
    // 3.5 is past pi, so a full turn comes off and leaves about -2.783. Stepping back gives
    // -3.283, below -pi, and a full turn is added to return to 3.0.
    stepAngle(&a, 0.5f);
    EXPECT_FLOAT_EQ(a, 3.5f - kTwoPi);
    stepAngleBack(&a, 0.5f);
    EXPECT_FLOAT_EQ(a, 3.0f);
    storeNormalizedAngle(&a, 7.0f);
    EXPECT_FLOAT_EQ(a, 7.0f - kTwoPi);

    MoveInf m;
    m.setAngle(-7.0f);
    EXPECT_FLOAT_EQ(m.angle(), -7.0f + kTwoPi);

    Vec3 out{9, 9, 9};
    polarToXYPtr(&out, kPi / 2, 2.0f);
    // The float nearest to pi / 2 has a cosine that is tiny but not zero, hence the tolerance.
    EXPECT_NEAR(out.x, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.z, 9.0f);  // untouched
}

TEST(VecMath, PointOutsideRectTreatsEdgesAsInside) {
    // The rectangle is given by its centre and full size, so 20 by 20 about the origin reaches
    // from -10 to 10 on both axes.
    const struct {
        Vec3 p;
        bool outside;
    } cases[] = {
        {{10, 0, 0}, false}, {{10.5f, 0, 0}, true}, {{-10, 10, 0}, false},
        {{-10.5f, 0, 0}, true}, {{0, -10.5f, 0}, true}, {{0, 10.5f, 0}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(isPointOutsideRect(c.p, 0, 0, 20, 20), c.outside) << c.p.x << "," << c.p.y;
}

TEST(VecMath, VectorArithmetic) {
    // These components and their results are exact in binary, so the comparisons can ask for
    // equality.
    const Vec3 a{1, 2, 3}, b{0.5f, -1, 2};
    const Vec3 sum = vec3Add(a, b);
    EXPECT_EQ(sum, (Vec3{1.5f, 1, 5}));
    EXPECT_EQ(vec3Sub(a, b), (Vec3{0.5f, 3, 1}));
    Vec3 c = a;
    vec3AddTo(&c, b);
    EXPECT_EQ(c, sum);
    vec3ScaleBy(&c, 2);
    EXPECT_EQ(c, (Vec3{3, 2, 10}));
    EXPECT_EQ(vec3Scale(a, -1), (Vec3{-1, -2, -3}));
    EXPECT_EQ(vec3Divide(Vec3{2, 4, 8}, 4), (Vec3{0.5f, 1, 2}));
    EXPECT_EQ(vec3LengthSq(a), 14.0f);
    EXPECT_EQ(vec2LengthSq(Vec2{3, 4}), 25.0f);
    EXPECT_EQ(vec2Length(Vec2{3, 4}), 5.0f);
    const Vec2 two = vec3Add(Vec2{1, 2}, Vec2{3, 4});
    EXPECT_EQ(two.y, 6.0f);
    EXPECT_EQ(vec3Sub(Vec2{1, 2}, Vec2{3, 4}).x, -2.0f);

    // The products are 5.5, -5.5 and 140.25; rounding down instead of cutting the fraction would
    // give -6 for green.
    const ColorBGR k = vec3Scale(ColorBGR{10, -10, 255}, 0.55f);
    EXPECT_EQ(k.blue, 5);
    EXPECT_EQ(k.green, -5);  // toward zero
    EXPECT_EQ(k.red, 140);
    EXPECT_EQ(vec3Add(ColorBGR{1, 2, 3}, ColorBGR{1, 1, 1}).red, 4);
    EXPECT_EQ(vec3Sub(ColorBGR{1, 2, 3}, ColorBGR{1, 1, 1}).green, 1);

    Vec3 v{3, 0, 4};
    // The length is 5, so the components are doubled.
    vec3SetLength(&v, 10);
    EXPECT_FLOAT_EQ(v.x, 6);
    EXPECT_FLOAT_EQ(v.z, 8);
    // A zero vector has no direction to stretch; dividing by its length would give NaN, so it must
    // stay zero.
    Vec3 zero{};
    vec3SetLength(&zero, 10);
    EXPECT_EQ(zero, (Vec3{}));

    platform::Matrix m;
    matrixIdentity(&m);
    EXPECT_EQ(m, platform::Matrix::identity());
}

TEST(VecMath, FloatWrappersAndTruncation) {
    EXPECT_FLOAT_EQ(fmodFloat(7.5f, 2), 1.5f);
    // The remainder takes the sign of the dividend: -7.5 is -3 * 2 - 1.5.
    EXPECT_FLOAT_EQ(fmodFloat(-7.5f, 2), -1.5f);
    EXPECT_FLOAT_EQ(sqrtFloat(2), std::sqrt(2.0f));
    EXPECT_EQ(fabsFloat(-3), 3.0f);
    EXPECT_FLOAT_EQ(acosFloat(-1), kPi);
    // A plain C++ cast is undefined for NaN and for values outside int32, so the helper has to fix
    // them: NaN gives 0 and the rest stop at the nearest limit. -2147483648 is itself in range.
    const struct {
        float in;
        int32_t out;
    } cases[] = {{2.9f, 2}, {-2.9f, -2}, {NAN, 0}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}, {-2147483648.0f, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(truncToInt32(c.in), c.out) << c.in;
}

TEST(VecMath, TimerAccessors) {
    g_gameSpeed.reset();
    TimerInf t;
    t.set(5);
    EXPECT_TRUE(t.changed());
    EXPECT_TRUE(t.isAt(5));
    EXPECT_TRUE(t.isAtLeast(4));
    EXPECT_FALSE(t.isAtLeast(6));
    t.sub(2);
    EXPECT_EQ(t.current(), 3);
    EXPECT_EQ(t.previous(), 5);
    // At half speed sub(2) takes away only 1, so the timer goes from 3 to 2.
    g_gameSpeed.setSpeed(0.5f);
    t.sub(2);
    EXPECT_EQ(t.currentF(), 2.0f);
    // The speed is global and would carry over into later tests.
    g_gameSpeed.reset();
}
