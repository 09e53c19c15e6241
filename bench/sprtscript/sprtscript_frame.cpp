// One frame of sprite-script steps: 4,000 sprites, each running a loop that
// moves, turns and fades it with three interpolations at a time, through the
// world calc task and as embedded instances stepped one by one; and embedded
// instances that show their sprite and wait, as bullets and items do, as
// many as stay in the cache and as many as do not.
#include <benchmark/benchmark.h>

#include <memory>

#include "../common/temp_archive.hpp"
#include "anm/anmbuilder.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "platform/gfx/device.hpp"

namespace {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;

constexpr int kSprites = 4000;

// Out and back over 120 frames, eased moves, linear turns and fades.
anmbuild::Script loopScript() {
    return {
        instr(SPRTOP_SPRITE, 0, {i(0)}),
        instr(SPRTOP_MOVE_TO, 0, {i(60), i(4), f(100), f(50), f(0)}),
        instr(SPRTOP_ANGLE_TO, 0, {i(60), i(0), f(0), f(0), f(3)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(60), i(0), i(0)}),
        instr(SPRTOP_MOVE_TO, 60, {i(60), i(4), f(0), f(0), f(0)}),
        instr(SPRTOP_ANGLE_TO, 60, {i(60), i(0), f(0), f(0), f(0)}),
        instr(SPRTOP_ALPHA_TO, 60, {i(60), i(0), i(255)}),
        instr(SPRTOP_JUMP, 120, {i(12), i(0)}),  // back to the first move
    };
}

// A bullet's script: its sprite, then waiting for an interrupt.
anmbuild::Script waitScript() { return {instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_WAIT, 0)}; }

class Fixture {
public:
    Fixture() {
        anmbuild::Entry e = anmbuild::Entry::generated("@", 64, 64);
        e.sprites = {{0, 0, 16, 16}};
        e.scripts = {loopScript(), waitScript()};
        m_archive.open("kiro_bench_sprtscript", {{"bench.anm", anmbuild::build({e}).bytes}}, "bench.dat");
        m_device = platform::createNullDevice(platform::PresentParams{});
        m_ctrl = std::make_unique<SprtCtrlInf>(m_device.get());
        g_sprtCtrl = m_ctrl.get();
        m_ctrl->loadAnim(0, "bench.anm");
        m_file = m_ctrl->anim(0);
    }
    ~Fixture() {
        m_ctrl->releaseAnim(0);
        m_ctrl.reset();
        g_sprtCtrl = nullptr;
        m_archive.close();
    }

    bench::TempArchive m_archive;
    std::unique_ptr<platform::Device> m_device;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
    SprtGroupInf* m_file = nullptr;
};

void BM_ScriptFrameWorldCalc(benchmark::State& state) {
    Fixture fx;
    for (int k = 0; k < kSprites; ++k) {
        const platform::Vec3 pos{float(k % 384), float(k % 448), 0};
        int32_t id = 0;
        fx.m_ctrl->createSprt(k % 26, &pos, fx.m_file, &id, 0, SPRTCREATE_FIELD);
    }
    for (auto _ : state) fx.m_ctrl->calcWorld();
    state.SetItemsProcessed(state.iterations() * kSprites);
}

// Embedded instances running script n, stepped one by one.
void embeddedFrames(benchmark::State& state, int count, int32_t n) {
    Fixture fx;
    auto sprites = std::make_unique<SprtInf[]>(count);
    for (int k = 0; k < count; ++k) {
        sprites[k].initialize();
        SprtGroupInf::setScript(fx.m_file, &sprites[k], n);
    }
    for (auto _ : state)
        for (int k = 0; k < count; ++k) benchmark::DoNotOptimize(sprites[k].runScript());
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_ScriptFrameEmbedded(benchmark::State& state) { embeddedFrames(state, kSprites, 0); }

void BM_ScriptFrameEmbeddedWaiting(benchmark::State& state) {
    embeddedFrames(state, static_cast<int>(state.range(0)), 1);
}

}  // namespace

BENCHMARK(BM_ScriptFrameWorldCalc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFrameEmbedded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFrameEmbeddedWaiting)->Arg(400)->Arg(4000)->Unit(benchmark::kMicrosecond);
