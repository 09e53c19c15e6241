/*
 * Builds animation scripts, as lists of timed instructions, for an expanding ring, a flying spark
 * and a whole bomb. The ring and spark scripts end by themselves; the bomb's main script starts
 * them by number as its children, and all four go into the caller's list. No state is kept between
 * calls. Random values are drawn when a spark script runs, so one script serves a whole burst.
 */
#include "sample/sample_effects.hpp"

#include "core/sprtlib.hpp"

namespace sampleeffects {

namespace {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;
using anmbuild::varF;

// The masks drop everything above the low 24 bits: 0xFF90B8 splits into 255, 144 and 184.
int32_t red(uint32_t rgb) { return static_cast<int32_t>(rgb >> 16 & 255); }
int32_t green(uint32_t rgb) { return static_cast<int32_t>(rgb >> 8 & 255); }
int32_t blue(uint32_t rgb) { return static_cast<int32_t>(rgb & 255); }

constexpr int32_t kF0 = SPRTVAR_F0, kF1 = SPRTVAR_F0 + 1, kF2 = SPRTVAR_F0 + 2, kF3 = SPRTVAR_F0 + 3;
constexpr int32_t kEaseOut = 5;  // the interpolators' cubic ease-out
constexpr int32_t kSegments = 48;

}  // namespace

// The circle keeps radius `from` and only its scale grows, so `from` must not be zero: 12 to 150
// is a scale of 12.5.
Script ring(uint32_t rgb, float from, float to, int16_t frames, uint8_t flash) {
    // A fan from the centre colour to the rim colour: the centre is white at
    // `flash` and fades first, the rim keeps its colour and fades as it goes.
    // (No sprite record: the script itself shows it.)
    return {
        instr(SPRTOP_VISIBLE, 0, {i(1)}),
        instr(SPRTOP_CIRCLE, 0, {f(from), i(kSegments)}),
        instr(SPRTOP_BLEND, 0, {i(1)}),
        instr(SPRTOP_COLOR, 0, {i(255), i(255), i(255)}),
        instr(SPRTOP_ALPHA, 0, {i(flash)}),
        instr(SPRTOP_COLOR2, 0, {i(red(rgb)), i(green(rgb)), i(blue(rgb))}),
        instr(SPRTOP_ALPHA2, 0, {i(255)}),
        instr(SPRTOP_SCALE_TO, 0, {i(frames), i(kEaseOut), f(to / from), f(to / from)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(frames / 3), i(0), i(0)}),
        instr(SPRTOP_ALPHA2_TO, 0, {i(frames), i(0), i(0)}),
        instr(SPRTOP_END, frames),
    };
}

Script spark(int32_t sprite, uint32_t rgb, float near, float far, int16_t frames, float scale) {
    // The free generator is chosen before the first random read. One stored angle feeds both
    // cosine and sine, so the goal lies exactly F1 from the start: a draw of 0.5 between 30 and
    // 180 gives 105.
    return {
        instr(SPRTOP_FREE_RANDOM, 0, {i(1)}),
        instr(SPRTOP_SPRITE, 0, {i(sprite)}),
        instr(SPRTOP_BLEND, 0, {i(1)}),
        instr(SPRTOP_COLOR, 0, {i(red(rgb)), i(green(rgb)), i(blue(rgb))}),
        // F0 a direction, F1 a distance; F2, F3 the goal.
        instr(SPRTOP_FSET, 0, {varF(kF0), varF(SPRTVAR_RAND_ANGLE)}),
        instr(SPRTOP_FSET, 0, {varF(kF1), varF(SPRTVAR_RAND_UNIT)}),
        instr(SPRTOP_FMUL, 0, {varF(kF1), f(far - near)}),
        instr(SPRTOP_FADD, 0, {varF(kF1), f(near)}),
        instr(SPRTOP_COS, 0, {varF(kF2), varF(kF0)}),
        instr(SPRTOP_SIN, 0, {varF(kF3), varF(kF0)}),
        instr(SPRTOP_FMUL, 0, {varF(kF2), varF(kF1)}),
        instr(SPRTOP_FMUL, 0, {varF(kF3), varF(kF1)}),
        instr(SPRTOP_MOVE_TO, 0, {i(frames), i(kEaseOut), varF(kF2), varF(kF3), f(0)}),
        instr(SPRTOP_ANGLE_SPEED, 0, {f(0), f(0), f(0.25f)}),
        instr(SPRTOP_SCALE, 0, {f(scale), f(scale)}),
        instr(SPRTOP_SCALE_TO, 0, {i(frames), i(0), f(scale * 0.1875f), f(scale * 0.1875f)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(frames), i(0), i(0)}),
        instr(SPRTOP_END, frames),
    };
}

// The list grows only as far as the spark's slot, so `main` must fit within that or the existing
// size. It must also differ from the three child slots, which are written after it.
void addBomb(std::vector<Script>& scripts, int32_t main, int32_t first, const Bomb& b) {
    const int32_t flash = first, rings = first + 1, sparks = first + 2;
    if (static_cast<size_t>(sparks) >= scripts.size()) scripts.resize(static_cast<size_t>(sparks) + 1);
    Script s = {
        instr(SPRTOP_SPRITE, 0, {i(b.sprite)}),
        instr(SPRTOP_BLEND, 0, {i(1)}),
        instr(SPRTOP_SCALE, 0, {f(0.2f), f(0.2f)}),
        instr(SPRTOP_SCALE_TO, 0, {i(30), i(0), f(b.scale), f(b.scale)}),
        instr(SPRTOP_ANGLE_SPEED, 0, {f(0), f(0), f(0.05f)}),
        instr(SPRTOP_CHILD, 0, {i(flash)}),
    };
    for (int k = 0; k < 16; ++k) s.push_back(instr(SPRTOP_CHILD, 0, {i(sparks)}));
    // ringEvery must be above zero for the loop to end. With 120 frames and 30 between rings, they
    // start at 0, 30, 60 and 90.
    for (int16_t t = 0; t < b.frames; t = static_cast<int16_t>(t + b.ringEvery)) {
        s.push_back(instr(SPRTOP_CHILD, t, {i(rings)}));
        // The second burst shares a ring's time, so it needs a ringEvery that divides 30 and more
        // than 30 frames.
        if (t == 30)
            for (int k = 0; k < 16; ++k) s.push_back(instr(SPRTOP_CHILD, t, {i(sparks)}));
    }
    s.push_back(instr(SPRTOP_ALPHA_TO, b.frames, {i(20), i(0), i(0)}));
    s.push_back(instr(SPRTOP_END, static_cast<int16_t>(b.frames + 20)));
    s.push_back(instr(SPRTOP_LABEL, 0, {i(1)}));
    s.push_back(instr(SPRTOP_ALPHA_TO, 0, {i(16), i(0), i(0)}));
    s.push_back(instr(SPRTOP_END, 16));
    scripts[static_cast<size_t>(main)] = s;
    // The children's sizes follow the main sprite's scale (a fifth at
    // first, `scale` after 30 frames), so they are given in its units.
    scripts[static_cast<size_t>(flash)] = ring(0xFFFFFF, 40.0f, 160.0f, 24, 255);
    // Dividing by the scale cancels the main sprite's growth: at scale 2, radii 32 to 100 show as
    // 64 to 200.
    scripts[static_cast<size_t>(rings)] = ring(b.rgb, 16.0f / b.scale * 4.0f, 200.0f / b.scale, 40, 0);
    scripts[static_cast<size_t>(sparks)] = spark(b.spark, b.rgb, 30.0f, 180.0f, 40);
}

}  // namespace sampleeffects
