// Every item slot live (600 regular items of kinds 1-8 falling, 16 tokens
// bouncing, 2,048 cancel items flying), tested against the player's boxes,
// through one calc and one draw of the item manager on the null device:
// - BM_ItemFrame: calc and draw (the batch flushed and rewound);
// - BM_ItemCalc and BM_ItemDraw: each half alone;
// - BM_ItemCalcFew: the calc with 32 cancel items flying and the other
//   slots free, as in most of a stage; BM_ItemCalcNone: with none at all.
// Items the player catches are put back outside the timing.
//
// Run by hand (release build).
#include <benchmark/benchmark.h>

#include "../common/stage_world.hpp"

namespace {

using platform::Vec3;

void fill() {
    ItemInf* items = g_itemInf;
    // As at a stage start: the bullets' clear takes every sprite of the
    // bullet file (the items' glows too), then the items are emptied.
    g_bulletInf->clearAll();
    items->clearAll();
    // The sprite manager's own calc removes the sprites marked for deletion.
    g_sprtCtrl->calcWorld();
    for (int k = 0; k < ItemInf::kRegularCount; ++k)
        items->spawn(1 + k % 8, Vec3{-180.0f + float(k % 60) * 6.0f, 20.0f + float(k / 60) * 8.0f, 0.0f},
                     -1.5707964f, 1.0f);
    for (int k = 0; k < ItemInf::kSpecialCount; ++k)
        items->spawn(ITEM_TOKEN_RED + k % 6, Vec3{-150.0f + float(k) * 18.0f, 250.0f, 0.0f}, 0.0f, 0.0f);
    for (int k = 0; k < ItemInf::kCancelCount; ++k)
        items->spawn(ITEM_CANCEL, Vec3{-180.0f + float(k % 64) * 5.6f, 150.0f + float(k / 64) * 4.0f, 0.0f},
                     kCancelItemAngle, kCancelItemSpeed);
    // Past the longest delay every cancel item shows.
    for (int f = 0; f < 48; ++f) ItemInf::onCalc(items);
}

void keepFull(benchmark::State& state) {
    if (g_itemInf->m_liveCount >= ItemInf::kSlotCount) return;
    state.PauseTiming();
    fill();
    state.ResumeTiming();
}

bool openWorld(stagebench::World& w, benchmark::State& state) {
    if (!w.open("kiro_bench_item")) {
        state.SkipWithError("set-up failed");
        return false;
    }
    fill();
    return true;
}

void BM_ItemFrame(benchmark::State& state) {
    stagebench::World w;
    if (!openWorld(w, state)) return;
    for (auto _ : state) {
        keepFull(state);
        ItemInf::onCalc(g_itemInf);
        ItemInf::onDraw(g_itemInf);
        stagebench::World::endDraw();
    }
    state.counters["live"] = g_itemInf->m_liveCount;
    w.close();
}
BENCHMARK(BM_ItemFrame)->Unit(benchmark::kMicrosecond);

void BM_ItemCalc(benchmark::State& state) {
    stagebench::World w;
    if (!openWorld(w, state)) return;
    for (auto _ : state) {
        keepFull(state);
        ItemInf::onCalc(g_itemInf);
    }
    state.counters["live"] = g_itemInf->m_liveCount;
    w.close();
}
BENCHMARK(BM_ItemCalc)->Unit(benchmark::kMicrosecond);

// Few items: a burst of 32 cancel items, renewed outside the timing once
// any has gone.
constexpr int kFewItems = 32;

void fillFew() {
    g_bulletInf->clearAll();
    g_itemInf->clearAll();
    g_sprtCtrl->calcWorld();
    for (int k = 0; k < kFewItems; ++k)
        g_itemInf->spawn(ITEM_CANCEL, Vec3{-160.0f + float(k) * 10.0f, 300.0f, 0.0f}, kCancelItemAngle,
                         kCancelItemSpeed);
    ItemInf::onCalc(g_itemInf);  // counts them
}

void BM_ItemCalcFew(benchmark::State& state) {
    stagebench::World w;
    if (!openWorld(w, state)) return;
    fillFew();
    for (auto _ : state) {
        if (g_itemInf->m_liveCount < kFewItems) {
            state.PauseTiming();
            fillFew();
            state.ResumeTiming();
        }
        ItemInf::onCalc(g_itemInf);
    }
    state.counters["live"] = g_itemInf->m_liveCount;
    w.close();
}
BENCHMARK(BM_ItemCalcFew)->Unit(benchmark::kMicrosecond);

void BM_ItemCalcNone(benchmark::State& state) {
    stagebench::World w;
    if (!openWorld(w, state)) return;
    g_itemInf->clearAll();
    for (auto _ : state) ItemInf::onCalc(g_itemInf);
    state.counters["live"] = g_itemInf->m_liveCount;
    w.close();
}
BENCHMARK(BM_ItemCalcNone)->Unit(benchmark::kMicrosecond);

void BM_ItemDraw(benchmark::State& state) {
    stagebench::World w;
    if (!openWorld(w, state)) return;
    ItemInf::onCalc(g_itemInf);
    for (auto _ : state) {
        ItemInf::onDraw(g_itemInf);
        stagebench::World::endDraw();
    }
    state.counters["live"] = g_itemInf->countLive();
    w.close();
}
BENCHMARK(BM_ItemDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
