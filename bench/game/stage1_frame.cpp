// One frame of sample stage 1 at its busiest (the boss's card, a couple of
// hundred bullets) through the whole calc and draw chains on the null device:
// the game object, every stage object, the sprite manager and the replay
// recorder. Set up as the program does it: the loading screen's loader, then
// the game object's stage loader on the sub-thread.
#include "stage_bench.hpp"

namespace {

using stagebench::liveBullets;
using stagebench::runFrame;

void BM_Stage1BossFrame(benchmark::State& state) {
    stagebench::Stage1 stage;
    if (!stage.start(state, "kiro_bench_stage1")) return;
    GameStateInf& gs = g_gameStateInf;
    // Into the boss's card, shooting and keeping the lives.
    for (int n = 0; n < 2500; ++n) {
        gs.m_lives = 2;
        runFrame(INPUT_SHOT);
    }
    int bullets = 0;
    for (auto _ : state) {
        gs.m_lives = 2;
        runFrame(INPUT_SHOT);
        bullets += liveBullets();
    }
    state.counters["bullets"] = benchmark::Counter(bullets, benchmark::Counter::kAvgIterations);
}
// The card runs about 900 frames from frame ~2220: 600 of them are measured.
BENCHMARK(BM_Stage1BossFrame)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
