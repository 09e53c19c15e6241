// One frame of the sprite manager: 4,000 live sprites, each running a
// one-instruction script, through one world calc and every layer draw task
// on the null device.
#include <benchmark/benchmark.h>

#include <memory>

#include "../common/temp_archive.hpp"
#include "anm/anmbuilder.hpp"
#include "core/sprtanim.hpp"
#include "platform/gfx/device.hpp"

namespace {

// The layers the manager's own draw tasks draw.
constexpr int kDrawnLayers[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 31, 30};

void BM_SpriteFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    anmbuild::Entry e = anmbuild::Entry::generated("@", 64, 64);
    e.sprites = {{0, 0, 16, 16}};
    e.scripts = {{anmbuild::instr(63, 0)}};
    bench::TempArchive archive;
    archive.open("kiro_bench_sprite", {{"bench.anm", anmbuild::build({e}).bytes}}, "bench.dat");

    auto device = platform::createNullDevice(platform::PresentParams{});
    auto ctrl = std::make_unique<SprtCtrlInf>(device.get());
    g_sprtCtrl = ctrl.get();
    ctrl->loadAnim(0, "bench.anm");
    SprtGroupInf* file = ctrl->anim(0);
    for (int k = 0; k < count; ++k) {
        const platform::Vec3 pos{float(k % 384), float(k % 448), 0};
        int32_t id = 0;
        ctrl->createSprt(k % 26, &pos, file, &id, 0, SPRTCREATE_FIELD);
        ctrl->setSpriteById(&id, 0);
    }
    for (auto _ : state) {
        ctrl->calcWorld();
        for (int layer : kDrawnLayers) ctrl->drawLayer(layer);
    }
    state.SetItemsProcessed(state.iterations() * count);

    ctrl->releaseAnim(0);
    ctrl.reset();
    archive.close();
}

}  // namespace

BENCHMARK(BM_SpriteFrame)->Arg(4000)->Unit(benchmark::kMicrosecond);
