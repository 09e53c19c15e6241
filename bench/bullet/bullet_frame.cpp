// 2,000 live bullets of mixed types and effects (turning, bouncing, stepped
// turns, homing, still ones with a delay), tested against a player, through
// one calc and one draw of the bullet manager on the null device:
// - BM_BulletFrame: calc and draw (with the batch flushed and rewound);
// - BM_BulletCalc and BM_BulletDraw: each half alone.
// The pool stays full: the bullets keep inside the field.
//
// Run by hand (release build).
#include <benchmark/benchmark.h>

#include "../common/stage_world.hpp"

namespace {

struct World : stagebench::Field {
    bool open() {
        if (!openFiles("kiro_bench_bullet", stagebench::fieldFiles())) return false;
        if (!BulletInf::create() || !PlayerInf::create()) return false;
        standPlayer(0, 420 * 128);
        fill();
        return g_bulletInf->m_records[kBulletPoolSize - 1].m_state != BULLETSTATE_FREE;
    }

    // 2,000 bullets in a grid over the field, types and effects in turn.
    static void fill() {
        const int16_t types[] = {0, 3, 4, 6, 7, 9, 10, 12, 17, 19, 23, 26, 28, 30};
        for (int k = 0; k < kBulletPoolSize; ++k) {
            BulletShooterInf s;
            s.m_type = types[k % 14];
            s.m_color = static_cast<int16_t>(k % 8);
            s.m_origin = {-120.0f + static_cast<float>(k % 50) * 5.0f, 80.0f + static_cast<float>(k / 50) * 6.0f, 0.0f};
            s.m_angle1 = static_cast<float>(k) * 0.37f;
            s.m_speed1 = 0.5f + static_cast<float>(k % 5) * 0.2f;
            s.m_ways = 1;
            s.m_rows = 1;
            s.m_aimMode = AIM_FAN;
            ExEffectInf& e = s.m_effects[0];
            switch (k % 5) {
            case 0: e = {0.0f, 0.02f, 1 << 30, 0, EXEFFECT_TURN, 0}; break;
            case 1: e = {-999.0f, 0.0f, 1 << 30, 15, EXEFFECT_BOUNCE, 0}; break;
            case 2: e = {0.3f, -999.0f, 40, 1 << 30, EXEFFECT_STEP_TURN, 0}; break;
            case 3: e = {0.01f, 0.0f, 1 << 30, 0, EXEFFECT_HOMING, 0}; s.m_speed1 = 0.0f; break;
            default: e = {0.0f, 0.0f, 1 << 30, 0, EXEFFECT_DELAY, 0}; s.m_speed1 = 0.0f; break;
            }
            // The moving ones also bounce off every edge, so the pool stays full.
            s.m_effects[1] = {-999.0f, 0.0f, 1 << 30, 15, EXEFFECT_BOUNCE, 1};
            g_bulletInf->shoot(s);
        }
    }

    void close() {
        PlayerInf::deleteGlobal();
        BulletInf::deleteGlobal();
        closeFiles();
    }

    static void draw() {
        g_bulletInf->draw();
        endDraw();
    }
};

bool openWorld(World& w, benchmark::State& state) {
    if (w.open()) return true;
    state.SkipWithError("set-up failed");
    return false;
}

void report(benchmark::State& state) {
    state.counters["live"] = static_cast<double>(kBulletPoolSize - [] {
        int n = 0;
        for (int k = 0; k < kBulletPoolSize; ++k) n += g_bulletInf->m_records[k].m_state == BULLETSTATE_FREE;
        return n;
    }());
}

void BM_BulletFrame(benchmark::State& state) {
    World w;
    if (!openWorld(w, state)) return;
    for (auto _ : state) {
        g_bulletInf->calc();
        World::draw();
    }
    report(state);
    w.close();
}
BENCHMARK(BM_BulletFrame)->Unit(benchmark::kMicrosecond);

void BM_BulletCalc(benchmark::State& state) {
    World w;
    if (!openWorld(w, state)) return;
    for (auto _ : state) g_bulletInf->calc();
    report(state);
    w.close();
}
BENCHMARK(BM_BulletCalc)->Unit(benchmark::kMicrosecond);

void BM_BulletDraw(benchmark::State& state) {
    World w;
    if (!openWorld(w, state)) return;
    g_bulletInf->calc();
    for (auto _ : state) World::draw();
    report(state);
    w.close();
}
BENCHMARK(BM_BulletDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
