// One calc pass and one draw pass over a chain of 40 active tasks that
// return 1: the pass overhead per task. "per_task" is the time per task.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/funcctrl.hpp"
#include "core/mother.hpp"

namespace {

constexpr int kTasks = 40;

int32_t keepGoing(void* owner) {
    benchmark::DoNotOptimize(owner);
    return CHAIN_NEXT;
}

void fill(FuncCtrlInf& ctrl, bool draw) {
    static int owners[kTasks];
    for (int i = 0; i < kTasks; ++i) {
        if (draw)
            ctrl.addDrawTask(keepGoing, &owners[i], i);
        else
            ctrl.addCalcTask(keepGoing, &owners[i], i);
    }
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.counters["per_task"] =
        benchmark::Counter(kTasks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One pass of the chain that `draw` names, timed. locksLive: the
// supervisor's locks are taken as in the running game.
template <bool draw>
void runPass(benchmark::State& state) {
    bool locksLive = state.range(0) != 0;
    if (locksLive) g_mother.initLocks();
    {
        FuncCtrlInf ctrl;
        fill(ctrl, draw);
        for (auto _ : state) {
            if constexpr (draw)
                benchmark::DoNotOptimize(ctrl.runDrawChain());
            else
                benchmark::DoNotOptimize(ctrl.runCalcChain());
        }
        report(state);
    }
    if (locksLive) g_mother.deleteLocks();
}

void BM_CalcPass(benchmark::State& state) { runPass<false>(state); }
void BM_DrawPass(benchmark::State& state) { runPass<true>(state); }

BENCHMARK(BM_CalcPass)->ArgName("locks")->Arg(1)->Arg(0);
BENCHMARK(BM_DrawPass)->ArgName("locks")->Arg(1)->Arg(0);

}  // namespace
