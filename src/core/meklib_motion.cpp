// Frame timers, easing, angles, the motion record and the menu cursor.
// Everything computes in single precision: replays re-run these exactly.
#include <cmath>

#include "core/meklib.hpp"

using platform::Vec2;

// firstUse points m_speed of a timer at this one object, so a change here reaches all the timers
// set up that way.
GameSpeedInf g_gameSpeed;

// ---------------------------------------------------------------------------
// Timers

void TimerInf::firstUse() {
    m_currentF = 0.0f;
    m_current = 0;
    // kUnset marks a timer that has not counted yet; set and reset replace it with the number just
    // below the current one.
    m_previous = kUnset;
    m_speed = &g_gameSpeed;
    m_flags |= kInitialised;
}

void TimerInf::set(int32_t n) {
    // This has to come first: a first-use setup that ran after the assignments would put the count
    // back to 0.
    initialise();
    m_current = n;
    // The previous count sits one below the new one, so set(10) leaves 9 here and the two differ
    // at once.
    m_previous = wrapSub(n, 1);
    m_currentF = static_cast<float>(n);
}

void TimerInf::reset() {
    initialise();
    m_current = 0;
    m_currentF = 0.0f;
    m_previous = -1;
}

// ---------------------------------------------------------------------------
// Easing

float calcEase(int mode, float t) {
    // Doubled time for the two-part modes 8 to 13: b below 1 is the first half of the move, the
    // rest is the second. t is not clamped in any mode.
    const float b = 2.0f * t;
    switch (mode) {
    case 0: return t * t;
    case 1: return t * t * t;
    case 2: return t * t * t * t;
    case 3: {
        float u = 1.0f - t;
        return 1.0f - u * u;
    }
    case 4: {
        float u = 1.0f - t;
        return 1.0f - u * u * u;
    }
    case 5: {
        float u = 1.0f - t;
        return 1.0f - u * u * u * u;
    }
    case 8: {
        // Slow at both ends, fast in the middle: t = 0.25 gives b = 0.5 and 0.125, t = 0.75 gives
        // u = 0.5 and 0.875. Both halves meet at 0.5.
        if (b < 1.0f) return b * b / 2.0f;
        float u = 2.0f - b;
        return (2.0f - u * u) / 2.0f;
    }
    case 9: {
        if (b < 1.0f) return b * b * b / 2.0f;
        float u = 2.0f - b;
        return (2.0f - u * u * u) / 2.0f;
    }
    case 10: {
        if (b < 1.0f) return b * b * b * b / 2.0f;
        float u = 2.0f - b;
        return (2.0f - u * u * u * u) / 2.0f;
    }
    case 11: {
        // The reverse of mode 8, fast at both ends and slowest in the middle: t = 0.25 gives 0.375
        // and t = 0.75 gives 0.625.
        if (b < 1.0f) {
            float u = 1.0f - b;
            return 0.5f - u * u / 2.0f;
        }
        float u = b - 1.0f;
        return 0.5f + u * u / 2.0f;
    }
    case 12: {
        if (b < 1.0f) {
            float u = 1.0f - b;
            return 0.5f - u * u * u / 2.0f;
        }
        float u = b - 1.0f;
        return 0.5f + u * u * u / 2.0f;
    }
    case 13: {
        if (b < 1.0f) {
            float u = 1.0f - b;
            return 0.5f - u * u * u * u / 2.0f;
        }
        float u = b - 1.0f;
        return 0.5f + u * u * u * u / 2.0f;
    }
    // Holds the start value even at t = 1, while mode 15 is at the end value from the first frame.
    case 14: return 0.0f;
    case 15: return 1.0f;
    default: return t;  // 6, 7 and unknown modes
    }
}

// ---------------------------------------------------------------------------
// Angles

float normalizeAngle(float a) {
    // One budget of 34 corrections for both directions, so that a huge or
    // non-finite angle cannot loop for ever.
    int n = 0;
    // Both bounds are left alone, so pi and -pi can each come back. 7.0 takes one turn and becomes
    // about 0.717. NaN fails both comparisons and is returned as it came.
    while (a > kPi && n < 34) {
        a -= kTwoPi;
        ++n;
    }
    while (a < -kPi && n < 34) {
        a += kTwoPi;
        ++n;
    }
    return a;
}

float addAngle(float a, float b) { return normalizeAngle(a + b); }

// Signed turn from b to a by the shorter way: a = 3 and b = -3 differ by 6, which becomes about
// -0.283. Only one full turn is corrected, so both angles should already be normalized. Folding
// the turn into b first fixes the rounding order; rewriting it as d - kTwoPi could change the last
// bit, and with it a replay.
float angleDiff(float a, float b) {
    float d = a - b;
    if (d > kPi) return a - (b + kTwoPi);
    if (b - a > kPi) return a - (b - kTwoPi);
    return d;
}

Vec2 polarToXY(float angle, float length) { return {std::cos(angle) * length, std::sin(angle) * length}; }

Vec2 rotate2D(Vec2 v, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// ---------------------------------------------------------------------------
// Motion

void MoveInf::calcVelocity() {
    // Without MOVE_POLAR the speed is a length along m_angle. With it the speed is the turn per
    // call, and m_vel is left alone because placePolar uses it as the centre of the orbit.
    if (!(m_flags & MOVE_POLAR)) {
        Vec2 v = polarToXY(m_angle, m_speed);
        m_vel = {v.x, v.y, 0.0f};
    } else {
        m_radius += m_radiusSpeed;
        // Each call has its own budget of 34 turns, so two calls can take off up to 68. For an
        // angle already in range the second changes nothing.
        m_angle = normalizeAngle(normalizeAngle(m_angle + m_speed));
    }
}

void MoveInf::placePolar() {
    Vec2 off;
    if (m_flags & MOVE_ELLIPSE) {
        // The angle is measured from the ellipse's own axis, the x offset is stretched there, and
        // the result is turned back. With m_ellipseAngle 0, radius 10 and scale 2, angle 0 gives
        // (20, 0) and a quarter turn gives about (0, 10).
        float a = normalizeAngle(normalizeAngle(angleDiff(m_angle, m_ellipseAngle)));
        off = polarToXY(a, m_radius);
        off.x *= m_ellipseScaleX;
        off = rotate2D(off, m_ellipseAngle);
    } else {
        off = polarToXY(m_angle, m_radius);
    }
    m_pos = {m_vel.x + off.x, m_vel.y + off.y, m_vel.z};
}

// Positions snap down to hundredths of a pixel (z excepted).
void MoveInf::snap() {
    // Floor goes towards minus infinity, not towards zero: 1.239 becomes 1.23, but -1.231 becomes
    // -1.24.
    m_pos.x = std::floor(m_pos.x * 100.0f) / 100.0f;
    m_pos.y = std::floor(m_pos.y * 100.0f) / 100.0f;
}

void MoveInf::step() {
    // A polar position is worked out afresh from centre, angle and radius, so snapping errors do
    // not add up. The angle and radius themselves advance only in calcVelocity.
    if (m_flags & MOVE_POLAR) {
        placePolar();
    } else {
        m_pos.x += m_vel.x;
        m_pos.y += m_vel.y;
        m_pos.z += m_vel.z;
    }
    snap();
}

void MoveInf::stepPolar() {
    // Unlike step, this does not add m_vel when MOVE_POLAR is off; the position is then only
    // snapped.
    if (m_flags & MOVE_POLAR) placePolar();
    snap();
}

// ---------------------------------------------------------------------------
// Menu cursor

void MenuCursorInf::push() {
    m_indexStack[m_depth] = m_index;
    m_countStack[m_depth] = m_count;
    // The depth stops at kDepth - 1, which keeps the next push inside both stacks.
    if (m_depth < kDepth - 1) ++m_depth;
    // The disabled list is not saved on the stack. It is emptied here and again in pop, so a menu
    // has to disable its entries anew after either call.
    m_disabledCount = 0;
}

void MenuCursorInf::pop() {
    if (m_depth > 0) --m_depth;
    m_index = m_indexStack[m_depth];
    m_count = m_countStack[m_depth];
    m_disabledCount = 0;
}

bool MenuCursorInf::isDisabled(int32_t index) const {
    // The count is capped at kDepth, so the search never looks at more than kDepth entries.
    int32_t n = m_disabledCount < kDepth ? m_disabledCount : kDepth;
    for (int32_t i = 0; i < n; ++i)
        if (m_disabled[i] == index) return true;
    return false;
}

int32_t MenuCursorInf::move(int32_t delta) {
    // An empty menu leaves the index alone; this also keeps the modulo below from dividing by
    // zero.
    if (m_count <= 0) return m_index;
    // With every entry disabled, give up after count tries at the last one.
    for (int32_t tries = 0; tries < m_count; ++tries) {
        m_index += delta;
        if (m_index >= m_count) {
            if (m_wrap)
                m_index %= m_count;
            else
                m_index = m_count - 1;
        }
        // Wraps from below without negating the index itself, which would overflow for the
        // smallest integer. With 5 entries, -1 gives 4 - 0 = 4 and -7 gives 4 - 6 % 5 = 3.
        if (m_index < 0) {
            if (m_wrap)
                m_index = m_count - 1 - (-(m_index + 1)) % m_count;
            else
                m_index = 0;
        }
        if (!isDisabled(m_index)) break;
    }
    return m_index;
}

void MoveInf::setAngle(float a) { m_angle = normalizeAngle(normalizeAngle(a)); }

// ---------------------------------------------------------------------------
// Vector and angle helpers

using platform::Vec3;

Vec3 vec3Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec2 vec3Add(const Vec2& a, const Vec2& b) { return {a.x + b.x, a.y + b.y}; }
ColorBGR vec3Add(const ColorBGR& a, const ColorBGR& b) {
    return {wrapAdd(a.blue, b.blue), wrapAdd(a.green, b.green), wrapAdd(a.red, b.red)};
}
Vec3 vec3Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec2 vec3Sub(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
ColorBGR vec3Sub(const ColorBGR& a, const ColorBGR& b) {
    return {wrapSub(a.blue, b.blue), wrapSub(a.green, b.green), wrapSub(a.red, b.red)};
}
void vec3AddTo(Vec3* a, const Vec3& b) { *a = vec3Add(*a, b); }
Vec3 vec3Scale(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
ColorBGR vec3Scale(const ColorBGR& v, float s) {
    return {truncToInt32(static_cast<float>(v.blue) * s), truncToInt32(static_cast<float>(v.green) * s),
            truncToInt32(static_cast<float>(v.red) * s)};
}
void vec3ScaleBy(Vec3* v, float s) { *v = vec3Scale(*v, s); }
// One division and three multiplications; the last bit can differ from dividing each component, so
// the form matters to replays.
Vec3 vec3Divide(const Vec3& v, float s) { return vec3Scale(v, 1.0f / s); }
float vec3LengthSq(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float vec2LengthSq(const Vec2& v) { return v.x * v.x + v.y * v.y; }
float vec2Length(const Vec2& v) { return std::sqrt(vec2LengthSq(v)); }
void vec3SetLength(Vec3* v, float s) { *v = platform::normalize(*v) * s; }

// Only x and y count; z is ignored.
float angleToPoint(const Vec3& a, const Vec3& b) { return std::atan2(b.y - a.y, b.x - a.x); }
float vec2Angle(const Vec2& v) { return std::atan2(v.y, v.x); }
float atan2Float(float y, float x) { return std::atan2(y, x); }

// Leaves out->z as it was.
void polarToXYPtr(Vec3* out, float angle, float length) {
    out->x = std::cos(angle) * length;
    out->y = std::sin(angle) * length;
}

void storeNormalizedAngle(float* out, float a) { *out = normalizeAngle(a); }
void stepAngle(float* angle, float d) { *angle = normalizeAngle(*angle + d); }
void stepAngleBack(float* angle, float d) { *angle = normalizeAngle(*angle - d); }

// Left, right, top, bottom, in this order; the first edge crossed decides.
bool isPointOutsideRect(const Vec3& p, float cx, float cy, float w, float h) {
    // cx and cy are the centre, and a point on an edge counts as inside: with cx = 100 and w = 50,
    // both 75 and 125 are in.
    if (p.x < cx - w / 2.0f) return true;
    if (p.x > cx + w / 2.0f) return true;
    if (p.y < cy - h / 2.0f) return true;
    if (p.y > cy + h / 2.0f) return true;
    return false;
}

float sinFloat(float x) { return std::sin(x); }
float cosFloat(float x) { return std::cos(x); }
float tanFloat(float x) { return std::tan(x); }
float acosFloat(float x) { return std::acos(x); }
float atanFloat(float x) { return std::atan(x); }
float sqrtFloat(float x) { return std::sqrt(x); }
float fabsFloat(float x) { return std::fabs(x); }
float fmodFloat(float x, float y) {
    // The quotient is cut towards zero, so the result takes the sign of x: -7 and 3 give q = -2
    // and -1. The quotient is rounded to float first, so results can differ from std::fmod.
    const float q = std::trunc(x / y);
    return x - q * y;
}
void matrixIdentity(platform::Matrix* m) { *m = platform::Matrix::identity(); }
