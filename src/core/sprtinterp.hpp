#pragma once
// Interpolators: one value moved from a start towards a goal over a number of
// frames, or driven by a velocity, following a frame timer (and so the game
// speed). Every sprite carries ten of them; the stage background moves its
// fog with the same scheme.

#include <cstdint>

#include "core/meklib.hpp"

// A colour as an interpolator moves it: blue, green and red as integers.
struct ColorBGR {
    int32_t blue;
    int32_t green;
    int32_t red;
};

// Modes: 7 velocity, 17 velocity with acceleration, 8 cubic Hermite, 1-6 and
// 9-16 eased, anything else linear.
template <typename T>
struct InterpInf {
    T m_start{};         // in modes 7 and 17 the running value
    T m_goal{};          // mode 7: the per-frame velocity; mode 17: the acceleration
    T m_startTangent{};  // mode 8
    T m_endTangent{};    // mode 8; in mode 17 the running velocity
    TimerInf m_timer;
    int32_t m_duration = 0;  // 0 stopped; > 0 frames; < 0 never ends
    int32_t m_mode = 0;
};
