#pragma once
// Vectors, matrices, rectangles and viewports of the graphics layer: small
// value types and the few matrix builders the game needs.
//
// Conventions, the same everywhere in the layer:
// - left-handed coordinates, x right, y up in world space, z into the screen;
// - row vectors: a point p is transformed as p × M, so a chain reads
//   world × view × projection from left to right, and the translation sits in
//   row 3 (m[3][0], m[3][1], m[3][2]);
// - depth after projection runs from 0 (near) to 1 (far);
// - screen coordinates have y downwards, pixel centres on integers.
//
// Everything is computed in float with plain sums in a fixed order, so that
// a replay recomputes the same bits.

#include <cstdint>

namespace platform {

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
};

inline Vec3 operator+(Vec3 a, const Vec3& b) { return a += b; }
inline Vec3 operator-(Vec3 a, const Vec3& b) { return a -= b; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return a *= s; }
inline Vec3 operator*(float s, Vec3 a) { return a *= s; }
inline bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

float dot(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
float length(const Vec3& v);
float lengthSquared(const Vec3& v);
// Unit vector in the direction of v; a zero vector gives the zero vector.
Vec3 normalize(const Vec3& v);

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// A 4×4 matrix, m[row][column].
struct Matrix {
    float m[4][4] = {};

    static Matrix identity();
    float& operator()(int row, int col) { return m[row][col]; }
    float operator()(int row, int col) const { return m[row][col]; }
};

bool operator==(const Matrix& a, const Matrix& b);
// a × b: apply a first, then b.
Matrix operator*(const Matrix& a, const Matrix& b);

// View matrix of an eye at `eye` looking at `at`, `up` giving the top.
Matrix matrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
// Perspective projection: vertical field of view in radians, aspect
// width / height, near and far planes (depth 0 at near, 1 at far).
Matrix matrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
// Rotations by `angle` radians; looking along the axis towards the origin,
// positive angles turn clockwise (the left-handed rule).
Matrix matrixRotationX(float angle);
Matrix matrixRotationY(float angle);
Matrix matrixRotationZ(float angle);

// p × m with the result divided by its w (a point through a projection).
Vec3 transformCoord(const Vec3& p, const Matrix& m);
// (p, 1) × m without the division.
Vec4 transform(const Vec3& p, const Matrix& m);

// Integer rectangle, right and bottom exclusive.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
};

// Whether r is a non-empty rectangle that lies within width x height.
inline bool rectInside(const Rect& r, uint32_t width, uint32_t height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<uint32_t>(r.right) <= width && static_cast<uint32_t>(r.bottom) <= height;
}

inline bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The part of a render target that drawing and clearing reach, with the
// depth range that projected depth 0..1 maps to.
struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

inline bool operator==(const Viewport& a, const Viewport& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.minZ == b.minZ && a.maxZ == b.maxZ;
}

// Screen position of a world point: through world, view and projection,
// divided by w, then placed in the viewport (x right, y down, z in
// minZ..maxZ).
Vec3 project(const Vec3& p, const Viewport& viewport, const Matrix& projection,
             const Matrix& view, const Matrix& world);
// The same through world × view × projection multiplied once beforehand,
// for many points seen by one camera: the same bits as the call above.
Vec3 project(const Vec3& p, const Viewport& viewport, const Matrix& worldViewProjection);

// Four floats in the lanes of a vector register, and a mask of four lanes
// (all bits set where a comparison holds).
using Lanes4 = float __attribute__((vector_size(16)));
using LaneMask4 = int32_t __attribute__((vector_size(16)));

// Four points through one product at once, x, y and z of point k in lane k,
// each with the same bits as the call above: the sums and quotients are
// those of four calls, worked out in the four lanes. In line, so that points
// made one float at a time go into the registers without a trip through
// memory.
inline void project(Lanes4 x, Lanes4 y, Lanes4 z, const Viewport& viewport, const Matrix& m, Lanes4& sx, Lanes4& sy,
                    Lanes4& sz) {
    // Column j of p x M, summed as transform sums it.
    const auto column = [&](int j) { return x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j]; };
    const Lanes4 tx = column(0), ty = column(1), tz = column(2), tw = column(3);
    // transformCoord keeps a point whose w is 0 undivided.
    const LaneMask4 undivided = tw == 0.0f;
    const auto divided = [&](Lanes4 t) {
        const Lanes4 q = t / tw;
        return (Lanes4)(((LaneMask4)t & undivided) | ((LaneMask4)q & ~undivided));
    };
    const float w = static_cast<float>(viewport.width);
    const float h = static_cast<float>(viewport.height);
    sx = static_cast<float>(viewport.x) + (1.0f + divided(tx)) * w / 2.0f;
    sy = static_cast<float>(viewport.y) + (1.0f - divided(ty)) * h / 2.0f;
    sz = viewport.minZ + divided(tz) * (viewport.maxZ - viewport.minZ);
}

}  // namespace platform
