/*
 * Computes the vector products, camera matrices and projections that carry a world point to the
 * screen. The builders each return a fresh matrix, operator* chains them, and a point then passes
 * through transform, transformCoord and project, each built on the one before. No state is kept
 * between calls. The sums keep their written order because regrouping float additions can change
 * the last bits.
 */
#include "platform/gfx/math.hpp"

#include <cmath>

namespace platform {

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float lengthSquared(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

float length(const Vec3& v) { return std::sqrt(lengthSquared(v)); }

Vec3 normalize(const Vec3& v) {
    float len = length(v);
    // Avoids dividing by zero. Components so small that their squares underflow to 0 end here as
    // well.
    if (len == 0.0f) return {};
    return {v.x / len, v.y / len, v.z / len};
}

Matrix Matrix::identity() {
    Matrix r;
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
    return r;
}

bool operator==(const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (a.m[i][j] != b.m[i][j]) return false;
    return true;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

// The camera's axes go into the columns, and the last row moves the eye to the origin. With eye
// (0,0,-5), at (0,0,0) and up (0,1,0) the axes are the world's own and m[3][2] is 5, so the target
// lies at depth 5. When eye equals at, all three axes come out as zero vectors.
Matrix matrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
    Vec3 zAxis = normalize(at - eye);
    Vec3 xAxis = normalize(cross(up, zAxis));
    Vec3 yAxis = cross(zAxis, xAxis);
    Matrix r = Matrix::identity();
    r.m[0][0] = xAxis.x; r.m[0][1] = yAxis.x; r.m[0][2] = zAxis.x;
    r.m[1][0] = xAxis.y; r.m[1][1] = yAxis.y; r.m[1][2] = zAxis.y;
    r.m[2][0] = xAxis.z; r.m[2][1] = yAxis.z; r.m[2][2] = zAxis.z;
    r.m[3][0] = -dot(xAxis, eye);
    r.m[3][1] = -dot(yAxis, eye);
    r.m[3][2] = -dot(zAxis, eye);
    return r;
}

Matrix matrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    float xScale = yScale / aspect;
    // Starts from zeros, not identity: m[3][3] has to stay 0 so that w is the view-space z alone.
    Matrix r;
    r.m[0][0] = xScale;
    r.m[1][1] = yScale;
    // With zNear 1 and zFar 101 this is 1.01 and m[3][2] is -1.01: z 1 gives 0, and z 101 gives
    // 101 / 101 = 1 after the division by w.
    r.m[2][2] = zFar / (zFar - zNear);
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    return r;
}

Matrix matrixRotationX(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r = Matrix::identity();
    r.m[1][1] = c; r.m[1][2] = s;
    r.m[2][1] = -s; r.m[2][2] = c;
    return r;
}

Matrix matrixRotationY(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r = Matrix::identity();
    r.m[0][0] = c; r.m[0][2] = -s;
    r.m[2][0] = s; r.m[2][2] = c;
    return r;
}

Matrix matrixRotationZ(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r = Matrix::identity();
    r.m[0][0] = c; r.m[0][1] = s;
    r.m[1][0] = -s; r.m[1][1] = c;
    return r;
}

Vec4 transform(const Vec3& p, const Matrix& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2],
            p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3]};
}

Vec3 transformCoord(const Vec3& p, const Matrix& m) {
    Vec4 t = transform(p, m);
    if (t.w == 0.0f) return {t.x, t.y, t.z};
    return {t.x / t.w, t.y / t.w, t.z / t.w};
}

Vec3 project(const Vec3& p, const Viewport& viewport, const Matrix& projection,
             const Matrix& view, const Matrix& world) {
    return project(p, viewport, world * view * projection);
}

Vec3 project(const Vec3& p, const Viewport& viewport, const Matrix& worldViewProjection) {
    Vec3 c = transformCoord(p, worldViewProjection);
    float w = static_cast<float>(viewport.width);
    float h = static_cast<float>(viewport.height);
    // In a 640x480 viewport at 0,0 the point c = (0, 0) lands on (320, 240) and c.y = 1 on row 0.
    // Nothing is clamped, so points outside the view give positions outside the viewport.
    return {static_cast<float>(viewport.x) + (1.0f + c.x) * w / 2.0f,
            static_cast<float>(viewport.y) + (1.0f - c.y) * h / 2.0f,
            viewport.minZ + c.z * (viewport.maxZ - viewport.minZ)};
}

}  // namespace platform
