// Vectors and matrices: the builders against values worked out by hand,
// and the conventions (row vectors, left-handed, depth 0..1, y down).

#include "platform/gfx/math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace {

using namespace platform;

constexpr float kPi = 3.14159265f;

void expectNear(const Vec3& got, const Vec3& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(Math, VectorsAndNormaliseOfZero) {
    Vec3 a{1, 2, 3}, b{4, 5, 6};
    EXPECT_EQ(a + b, (Vec3{5, 7, 9}));
    EXPECT_EQ(b - a, (Vec3{3, 3, 3}));
    EXPECT_EQ(a * 2.0f, (Vec3{2, 4, 6}));
    EXPECT_EQ(dot(a, b), 32.0f);
    // Left-handed: x × y = z.
    EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), (Vec3{0, 0, 1}));
    EXPECT_EQ(normalize({3, 0, 4}), (Vec3{0.6f, 0, 0.8f}));
    EXPECT_EQ(normalize({0, 0, 0}), (Vec3{0, 0, 0}));
    EXPECT_EQ(length({3, 4, 0}), 5.0f);
}

TEST(Math, RotationsTurnTheLeftHandedWay) {
    // Row vectors: p × M. A quarter turn about z takes x to y, about x takes
    // y to z, about y takes z to x.
    expectNear(transformCoord({1, 0, 0}, matrixRotationZ(kPi / 2)), {0, 1, 0});
    expectNear(transformCoord({0, 1, 0}, matrixRotationX(kPi / 2)), {0, 0, 1});
    expectNear(transformCoord({0, 0, 1}, matrixRotationY(kPi / 2)), {1, 0, 0});
}

TEST(Math, MultiplyAppliesTheLeftMatrixFirst) {
    Matrix move = Matrix::identity();
    move.m[3][0] = 10;  // translation in row 3
    Matrix turn = matrixRotationZ(kPi / 2);
    // Move then turn: (1,0,0) → (11,0,0) → (0,11,0).
    expectNear(transformCoord({1, 0, 0}, move * turn), {0, 11, 0});
    // Turn then move: (1,0,0) → (0,1,0) → (10,1,0).
    expectNear(transformCoord({1, 0, 0}, turn * move), {10, 1, 0});
    EXPECT_EQ(Matrix::identity() * turn, turn);
}

TEST(Math, LookAtAndPerspective) {
    // An eye at -10 on z looking at the origin: camera space is world space
    // moved 10 along z.
    Matrix view = matrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    expectNear(transformCoord({1, 2, 3}, view), {1, 2, 13});
    // Looking along +x from the origin: world z is camera -x... the camera's
    // right is cross(up, forward).
    Matrix side = matrixLookAtLH({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    expectNear(transformCoord({5, 0, 0}, side), {0, 0, 5});
    expectNear(transformCoord({0, 0, -1}, side), {1, 0, 0});

    // Perspective: near plane to depth 0, far plane to 1, the edge of the
    // field of view to ±1.
    Matrix proj = matrixPerspectiveFovLH(kPi / 2, 2.0f, 1, 101);
    EXPECT_NEAR(transformCoord({0, 0, 1}, proj).z, 0.0f, 1e-6f);
    EXPECT_NEAR(transformCoord({0, 0, 101}, proj).z, 1.0f, 1e-6f);
    expectNear(transformCoord({0, 50, 50}, proj), {0, 1, transformCoord({0, 0, 50}, proj).z});
    expectNear(transformCoord({100, 0, 50}, proj), {1, 0, transformCoord({0, 0, 50}, proj).z});
    EXPECT_FLOAT_EQ(proj.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(proj.m[3][3], 0.0f);
}

TEST(Math, ProjectPlacesPointsInTheViewportWithYDown) {
    // The game's default camera: world (x, -y, 0) is screen pixel (x, y).
    Vec3 eye{320, -240, -240 / std::tan(kPi / 12)};
    Matrix view = matrixLookAtLH(eye, {320, -240, 0}, {0, 1, 0});
    Matrix proj = matrixPerspectiveFovLH(kPi / 6, 4.0f / 3.0f, 100, 10000);
    Viewport vp{0, 0, 640, 480, 0, 1};
    expectNear(project({320, -240, 0}, vp, proj, view, Matrix::identity()), {320, 240, project({320, -240, 0}, vp, proj, view, Matrix::identity()).z}, 1e-3f);
    Vec3 corner = project({0, 0, 0}, vp, proj, view, Matrix::identity());
    EXPECT_NEAR(corner.x, 0.0f, 1e-2f);
    EXPECT_NEAR(corner.y, 0.0f, 1e-2f);
    Vec3 p = project({100, -50, 0}, vp, proj, view, Matrix::identity());
    EXPECT_NEAR(p.x, 100.0f, 1e-2f);
    EXPECT_NEAR(p.y, 50.0f, 1e-2f);
    EXPECT_GT(p.z, 0.0f);
    EXPECT_LT(p.z, 1.0f);
    // A viewport offset moves the result with it.
    Viewport field{32, 16, 384, 448, 0, 1};
    Vec3 q = project({0, 0, 1000}, field, matrixPerspectiveFovLH(kPi / 2, 384.0f / 448.0f, 1, 2000), Matrix::identity(), Matrix::identity());
    EXPECT_NEAR(q.x, 32 + 192, 1e-3f);
    EXPECT_NEAR(q.y, 16 + 224, 1e-3f);
}

// Four points at once: each as the one-point call gives it, bit for bit,
// through a camera's product (in front of the eye, behind it, on its plane
// where w is 0, far off, NaN and infinity), and two worked by hand.
TEST(Math, FourPointsProjectAsFourCallsDo) {
    const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    const Viewport field{32, 16, 384, 448, 0, 1};
    Lanes4 x, y, z, sx, sy, sz;
    // By hand, with w = 1 and with w = 0 (kept undivided): (0.5, -0.5, 0.25)
    // lands at 32 + 1.5 x 384 / 2 = 320, 16 + 1.5 x 448 / 2 = 352, depth 0.25.
    Matrix flat = Matrix::identity();
    flat.m[3][3] = 0;
    for (const Matrix& m : {Matrix::identity(), flat}) {
        project(Lanes4{} + 0.5f, Lanes4{} - 0.5f, Lanes4{} + 0.25f, field, m, sx, sy, sz);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(sx[k], 320.0f);
            EXPECT_EQ(sy[k], 352.0f);
            EXPECT_EQ(sz[k], 0.25f);
        }
    }

    const Vec3 eye{10, 200, -300};
    const Matrix camera = matrixLookAtLH(eye, {0, 0, 500}, {0, 1, 0}) *
                          matrixPerspectiveFovLH(kPi / 3, 384.0f / 448.0f, 30, 1800);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3 points[] = {{0, 0, 500},      {-120.5f, 33.25f, 900}, {64, -16, 1799}, {0, 0, 0},
                           {10, 200, -300},  {10, 200, -400},        {1e30f, -1e30f, 5}, {3, 4, -1000},
                           {nan, 1, 2},      {inf, 0, 100},          {0, -inf, 100},     {-0.0f, -0.0f, -0.0f}};
    static_assert(std::size(points) % 4 == 0);
    for (size_t first = 0; first < std::size(points); first += 4) {
        for (int k = 0; k < 4; ++k) {
            x[k] = points[first + k].x;
            y[k] = points[first + k].y;
            z[k] = points[first + k].z;
        }
        project(x, y, z, field, camera, sx, sy, sz);
        for (int k = 0; k < 4; ++k) {
            const Vec3 one = project(points[first + k], field, camera);
            EXPECT_EQ(bits(sx[k]), bits(one.x)) << "point " << first + k;
            EXPECT_EQ(bits(sy[k]), bits(one.y)) << "point " << first + k;
            EXPECT_EQ(bits(sz[k]), bits(one.z)) << "point " << first + k;
        }
    }
}

}  // namespace
