// Frame timers, easing, angles, the motion record and the menu cursor.
// Everything computes in single precision: replays re-run these exactly.
#include <cmath>

#include "core/meklib.hpp"

using platform::Vec2;

GameSpeedInf g_gameSpeed;

// ---------------------------------------------------------------------------
// Timers

void TimerInf::initialise() {
    if (m_flags & kInitialised) return;
    m_currentF = 0.0f;
    m_current = 0;
    m_previous = kUnset;
    m_speed = &g_gameSpeed;
    m_flags |= kInitialised;
}

// Close to 1 the timer counts whole frames, so that float drift never
// skips or repeats a frame at normal speed.
bool TimerInf::atNormalSpeed() const {
    double s = m_speed->m_speed;
    return s > 0.99 && s < 1.01;
}

void TimerInf::set(int32_t n) {
    initialise();
    m_current = n;
    m_previous = n - 1;
    m_currentF = static_cast<float>(n);
}

void TimerInf::reset() {
    initialise();
    m_current = 0;
    m_currentF = 0.0f;
    m_previous = -1;
}

int32_t TimerInf::step() {
    initialise();
    m_previous = m_current;
    if (atNormalSpeed()) {
        ++m_current;
        m_currentF += 1.0f;
    } else {
        m_currentF += m_speed->m_speed;
        m_current = static_cast<int32_t>(m_currentF);
    }
    return m_current;
}

int32_t TimerInf::add(float x) {
    initialise();
    m_previous = m_current;
    if (atNormalSpeed())
        m_currentF += x;
    else
        m_currentF += m_speed->m_speed * x;
    m_current = static_cast<int32_t>(m_currentF);
    return m_current;
}

// ---------------------------------------------------------------------------
// Easing

float calcEase(int mode, float t) {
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
    if (!(m_flags & MOVE_POLAR)) {
        Vec2 v = polarToXY(m_angle, m_speed);
        m_vel = {v.x, v.y, 0.0f};
    } else {
        m_radius += m_radiusSpeed;
        m_angle = normalizeAngle(normalizeAngle(m_angle + m_speed));
    }
}

void MoveInf::placePolar() {
    Vec2 off;
    if (m_flags & MOVE_ELLIPSE) {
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
    m_pos.x = std::floor(m_pos.x * 100.0f) / 100.0f;
    m_pos.y = std::floor(m_pos.y * 100.0f) / 100.0f;
}

void MoveInf::step() {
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
    if (m_flags & MOVE_POLAR) placePolar();
    snap();
}

// ---------------------------------------------------------------------------
// Menu cursor

void MenuCursorInf::push() {
    m_indexStack[m_depth] = m_index;
    m_countStack[m_depth] = m_count;
    if (m_depth < kDepth - 1) ++m_depth;
    m_disabledCount = 0;
}

void MenuCursorInf::pop() {
    if (m_depth > 0) --m_depth;
    m_index = m_indexStack[m_depth];
    m_count = m_countStack[m_depth];
    m_disabledCount = 0;
}

bool MenuCursorInf::isDisabled(int32_t index) const {
    int32_t n = m_disabledCount < kDepth ? m_disabledCount : kDepth;
    for (int32_t i = 0; i < n; ++i)
        if (m_disabled[i] == index) return true;
    return false;
}

int32_t MenuCursorInf::move(int32_t delta) {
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
