// 16 curve lasers of 64 points circling inside the field and 32 straight
// lasers (16 line, 16 infinite at full width), tested against the player,
// through one calc and one draw of the laser manager on the null device:
// - BM_LaserFrame: calc and draw (the batch flushed and rewound);
// - BM_LaserCalc and BM_LaserDraw: each half alone.
// Every laser stays for the whole run.
//
// Run by hand (release build).
#include <benchmark/benchmark.h>

#include "../common/stage_world.hpp"

namespace {

using platform::Vec3;

void fill() {
    for (int k = 0; k < 16; ++k) {
        LaserParamInf b{};
        LaserCurveParamInf& c = b.curve;
        c.m_origin = {-150.0f + float(k % 4) * 100.0f, 80.0f + float(k / 4) * 90.0f, 0.0f};
        c.m_angle = float(k) * 0.4f;
        c.m_speed = 2.0f;
        c.m_width = 12.0f;
        c.m_type = static_cast<int16_t>(k % 8);
        c.m_colour = static_cast<int16_t>(k % 16);
        c.m_pointCount = 64;
        c.m_spawnSound = c.m_transitionSound = -1;
        // A turn for ever: a circle of radius 40.
        c.m_effects[0] = ExEffectInf{0.0f, 0.05f, 1 << 30, 0, EXEFFECT_TURN, 0};
        g_laserInf->spawn(b, LASER_CURVE);
    }
    for (int k = 0; k < 16; ++k) {
        LaserParamInf b{};
        LaserLineParamInf& l = b.line;
        l.m_origin = {-180.0f, 30.0f + float(k) * 12.0f, 0.0f};
        l.m_angle = 0.1f;
        l.m_initialLength = l.m_fullLength = 300.0f;
        l.m_width = 16.0f;
        l.m_type = 7;
        l.m_colour = static_cast<int16_t>(k % 16);
        l.m_spawnSound = l.m_transitionSound = -1;
        g_laserInf->spawn(b, LASER_LINE);
    }
    for (int k = 0; k < 16; ++k) {
        LaserParamInf b{};
        LaserInfiniteParamInf& l = b.infinite;
        l.m_origin = {-180.0f + float(k) * 22.0f, 0.0f, 0.0f};
        l.m_angle = 1.4f;
        l.m_initialLength = l.m_fullLength = 400.0f;
        l.m_fullWidth = 24.0f;
        l.m_growthSpeed = 8.0f;
        l.m_warnFrames = 0;
        l.m_widenFrames = 1;
        l.m_fullFrames = 1 << 30;
        l.m_narrowFrames = 10;
        l.m_type = 7;
        l.m_colour = static_cast<int16_t>(k % 16);
        l.m_spawnSound = -1;
        g_laserInf->spawn(b, LASER_INFINITE);
    }
    // Past the appearance, with full ribbons.
    for (int f = 0; f < 70; ++f) LaserInf::onCalc(g_laserInf);
}

bool openWorld(stagebench::World& w, benchmark::State& state) {
    if (!w.open("kiro_bench_laser")) {
        state.SkipWithError("set-up failed");
        return false;
    }
    fill();
    if (g_laserInf->count() != 48) {
        state.SkipWithError("lasers lost");
        return false;
    }
    return true;
}

void BM_LaserFrame(benchmark::State& state) {
    stagebench::World w;
    if (!openWorld(w, state)) return;
    for (auto _ : state) {
        LaserInf::onCalc(g_laserInf);
        LaserInf::onDraw(g_laserInf);
        stagebench::World::endDraw();
    }
    state.counters["lasers"] = g_laserInf->count();
    w.close();
}
BENCHMARK(BM_LaserFrame)->Unit(benchmark::kMicrosecond);

void BM_LaserCalc(benchmark::State& state) {
    stagebench::World w;
    if (!openWorld(w, state)) return;
    for (auto _ : state) LaserInf::onCalc(g_laserInf);
    state.counters["lasers"] = g_laserInf->count();
    w.close();
}
BENCHMARK(BM_LaserCalc)->Unit(benchmark::kMicrosecond);

void BM_LaserDraw(benchmark::State& state) {
    stagebench::World w;
    if (!openWorld(w, state)) return;
    for (auto _ : state) {
        LaserInf::onDraw(g_laserInf);
        stagebench::World::endDraw();
    }
    state.counters["lasers"] = g_laserInf->count();
    w.close();
}
BENCHMARK(BM_LaserDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
