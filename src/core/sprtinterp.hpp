#pragma once
// Interpolators: one value moved from a start towards a goal over a number of
// frames, or driven by a velocity, following a frame timer (and so the game
// speed). Every sprite carries ten of them; the stage background moves its
// fog with the same scheme.
//
// Value types: float, platform::Vec2, platform::Vec3, int32_t, ColorBGR and
// FogInf. Integer types compute in floats and store the result truncated
// toward zero.

#include <cstdint>

#include "core/meklib.hpp"

// A fog value: range and colour. The packed colour follows the four float
// channels (bytes blue, green, red, alpha from the lowest) after every
// operation.
struct FogInf {
    float m_start = 0.0f;
    float m_end = 0.0f;
    float m_color[4] = {};  // blue, green, red, alpha
    uint32_t m_packed = 0;

    // Each channel truncated into its byte.
    void packColor();
    FogInf add(const FogInf& o) const;
    FogInf sub(const FogInf& o) const;
    FogInf scale(float s) const;
};

namespace interp_detail {

// The arithmetic of the interpolators runs on a float form of the value:
// the value itself for float types, floats for integers (a colour's three
// channels as a Vec3 of blue, green, red).
inline float toF(float v) { return v; }
inline platform::Vec2 toF(const platform::Vec2& v) { return v; }
inline platform::Vec3 toF(const platform::Vec3& v) { return v; }
inline const FogInf& toF(const FogInf& v) { return v; }
inline float toF(int32_t v) { return static_cast<float>(v); }
inline platform::Vec3 toF(const ColorBGR& v) {
    return {static_cast<float>(v.blue), static_cast<float>(v.green), static_cast<float>(v.red)};
}

template <typename T>
struct FromF;
template <>
struct FromF<float> {
    static float get(float v) { return v; }
};
template <>
struct FromF<platform::Vec2> {
    static platform::Vec2 get(const platform::Vec2& v) { return v; }
};
template <>
struct FromF<platform::Vec3> {
    static platform::Vec3 get(const platform::Vec3& v) { return v; }
};
template <>
struct FromF<FogInf> {
    static FogInf get(const FogInf& v) { return v; }
};
template <>
struct FromF<int32_t> {
    static int32_t get(float v) { return truncToInt32(v); }
};
template <>
struct FromF<ColorBGR> {
    static ColorBGR get(const platform::Vec3& v) { return {truncToInt32(v.x), truncToInt32(v.y), truncToInt32(v.z)}; }
};

inline float add(float a, float b) { return a + b; }
inline float sub(float a, float b) { return a - b; }
inline float scale(float a, float s) { return a * s; }
inline platform::Vec2 add(const platform::Vec2& a, const platform::Vec2& b) { return {a.x + b.x, a.y + b.y}; }
inline platform::Vec2 sub(const platform::Vec2& a, const platform::Vec2& b) { return {a.x - b.x, a.y - b.y}; }
inline platform::Vec2 scale(const platform::Vec2& a, float s) { return {a.x * s, a.y * s}; }
inline platform::Vec3 add(const platform::Vec3& a, const platform::Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline platform::Vec3 sub(const platform::Vec3& a, const platform::Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline platform::Vec3 scale(const platform::Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline FogInf add(const FogInf& a, const FogInf& b) { return a.add(b); }
inline FogInf sub(const FogInf& a, const FogInf& b) { return a.sub(b); }
inline FogInf scale(const FogInf& a, float s) { return a.scale(s); }

}  // namespace interp_detail

// Modes: 7 velocity, 17 velocity with acceleration, 8 cubic Hermite, 1-6 and
// 9-16 eased (calcEase of mode - 1), anything else linear.
template <typename T>
struct InterpInf {
    static constexpr int32_t kVelocity = 7;
    static constexpr int32_t kHermite = 8;
    static constexpr int32_t kAccelerate = 17;

    T m_start{};         // in modes 7 and 17 the running value
    T m_goal{};          // mode 7: the per-frame velocity; mode 17: the acceleration
    T m_startTangent{};  // mode 8
    T m_endTangent{};    // mode 8; in mode 17 the running velocity
    TimerInf m_timer;
    int32_t m_duration = 0;  // 0 stopped; > 0 frames; < 0 never ends
    int32_t m_mode = 0;

    bool isRunning() const { return m_duration != 0; }

    // Starts with the tangents as they are, the timer back at 0.
    void start(int32_t duration, int32_t mode, const T& from, const T& to) {
        m_duration = duration;
        m_mode = mode;
        m_start = from;
        m_goal = to;
        m_timer.reset();
    }
    // The same with both tangents zero.
    void startZeroTangents(int32_t duration, int32_t mode, const T& from, const T& to) {
        m_startTangent = T{};
        m_endTangent = T{};
        start(duration, mode, from, to);
    }
    void stop() { m_duration = 0; }

    // Advances one frame and returns the current value. Call it only while
    // the interpolator runs.
    T step() {
        using namespace interp_detail;
        if (m_duration > 0) {
            m_timer.step();
            if (m_timer.m_current >= m_duration) {
                m_timer.set(m_duration);
                m_duration = 0;
                return (m_mode == kVelocity || m_mode == kAccelerate) ? m_start : m_goal;
            }
        }
        switch (m_mode) {
        case kVelocity:
            m_start = FromF<T>::get(add(toF(m_start), toF(m_goal)));
            return m_start;
        case kAccelerate:
            // The value moves by the velocity it had before this frame's
            // acceleration.
            m_start = FromF<T>::get(add(toF(m_start), toF(m_endTangent)));
            m_endTangent = FromF<T>::get(add(toF(m_endTangent), toF(m_goal)));
            return m_start;
        case kHermite: {
            const float t = m_timer.m_currentF / static_cast<float>(m_duration);
            const float u = t - 1.0f;
            const float v = 1.0f - t;
            const float h00 = (2.0f * t + 1.0f) * (u * u);
            const float h10 = t * (v * v);
            const float h01 = (t * t) * (3.0f - 2.0f * t);
            const float h11 = (t * t) * (t - 1.0f);
            return FromF<T>::get(add(add(add(scale(toF(m_start), h00), scale(toF(m_startTangent), h10)),
                                         scale(toF(m_goal), h01)),
                                     scale(toF(m_endTangent), h11)));
        }
        default: {
            float t = m_timer.m_currentF / static_cast<float>(m_duration);
            if (m_mode >= 1 && m_mode <= 16) t = calcEase(m_mode - 1, t);
            return FromF<T>::get(add(toF(m_start), scale(sub(toF(m_goal), toF(m_start)), t)));
        }
        }
    }
};
