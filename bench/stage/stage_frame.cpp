// One frame of the stage background on the null device: 400 quads in view
// with fog (400 instances of a one-quad object, spread over the field and
// 300 to 1500 units deep), through one calc and both draw passes. The
// second figure spreads the instances over the twelve layers and three
// times as wide, so that most of them are culled by their projected box.
#include <benchmark/benchmark.h>

#include "../common/chains.hpp"
#include "../common/temp_archive.hpp"
#include "anm/anmbuilder.hpp"
#include "core/mother.hpp"
#include "core/sprtlib.hpp"
#include "game/gamestate.hpp"
#include "game/play/stage.hpp"
#include "platform/gfx/device.hpp"
#include "std/stdbuilder.hpp"

namespace {

// With spread off there is one object on layer 0; with it on there is one per layer. Objects are
// pushed in layer order, so an object's index equals its layer.
stdbuild::Stage benchStage(int quads, bool spread) {
    using stdbuild::Arg;
    stdbuild::Stage s;
    s.anim = "bench.anm";
    stdbuild::Object o;
    o.size[0] = o.size[1] = 32;
    o.size[2] = 4;
    stdbuild::Quad q;
    q.width = q.height = 32;
    o.quads = {q};
    const int layers = spread ? stdfile::kLayerCount : 1;
    for (int layer = 0; layer < layers; ++layer) {
        o.layer = static_cast<int8_t>(layer);
        s.objects.push_back(o);
    }
    for (int k = 0; k < quads; ++k) {
        stdbuild::Instance i;
        // Deals the instances round the objects in turn: with twelve layers, instance 13 uses
        // object 1.
        i.object = static_cast<int16_t>(k % layers);
        // Twenty depths 60 units apart: k = 0 gives 300 and k = 19 gives 1440, after which the row
        // repeats.
        const float z = 300.0f + float(k % 20) * 60.0f;
        // The integer division gives one column per twenty instances, so 400 quads fill columns 0
        // to 19, centred on 9.5. Scaling by z keeps a column at the same viewing angle at every
        // depth: column 0 at z = 300 sits at x = -85.5, or -256.5 when spread.
        i.pos[0] = (float(k / 20) - 9.5f) * z * (spread ? 0.09f : 0.03f);
        i.pos[1] = (float(k % 7) - 3.0f) * z * 0.05f;
        i.pos[2] = z;
        s.instances.push_back(i);
    }
    s.script = {
        {0, stdfile::OP_POS, {Arg::real(0), Arg::real(0), Arg::real(0)}},
        {0, stdfile::OP_DIR, {Arg::real(0), Arg::real(0), Arg::real(1)}},
        {0, stdfile::OP_FOV, {Arg::real(0.8f)}},
        {0, stdfile::OP_FOG, {Arg::integer(0xFF6080A0), Arg::real(300), Arg::real(1500)}},
        {0, stdfile::OP_STOP, {}},
    };
    return s;
}

void BM_StageFrame(benchmark::State& state) {
    const int quads = static_cast<int>(state.range(0));
    const bool spread = state.range(1) != 0;
    anmbuild::Entry e = anmbuild::Entry::generated("@", 64, 64);
    e.sprites = {{0, 0, 32, 32}};
    e.scripts = {{anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(0)}),
                  anmbuild::instr(SPRTOP_RENDER_MODE, 0, {anmbuild::i(8)}), anmbuild::instr(SPRTOP_WAIT, 0)}};
    bench::TempArchive archive;
    archive.open("kiro_bench_stage",
                 {{"bench.anm", anmbuild::build({e}).bytes}, {"bench.std", stdbuild::build(benchStage(quads, spread))}},
                 "bench.dat");

    g_mother.m_device = platform::createNullDevice(platform::PresentParams{});
    g_mother.setupCameras();
    bench::Chains chains;
    chains.open(g_mother.m_device.get());
    SprtCtrlInf* ctrl = chains.ctrl.get();
    ctrl->createUnitQuad();
    g_gameStateInf.m_stage = 0;
    ctrl->loadAnim(3, "bench.anm");
    BackGroundInf* b = BackGroundInf::create("bench.std");
    if (!b) {
        state.SkipWithError("the stage did not load");
        return;
    }
    b->setupQuads();
    // One calc ahead of the loop keeps the cost of the first pass out of the timing.
    BackGroundInf::onCalc(b);
    for (auto _ : state) {
        BackGroundInf::onCalc(b);
        BackGroundInf::onDraw(b);
        BackGroundInf::onDrawOver(b);
        ctrl->resetSprtBatch();
    }
    // Counts bit 0 of the flags as the last iteration left them, so the figure describes one frame
    // and not a sum over the run.
    int drawn = 0;
    for (int k = 0; k < b->m_data.m_instanceCount; ++k) drawn += b->m_data.m_instances[k].m_flags & 1;
    state.counters["drawn"] = drawn;
    // Culled instances count as items too, so the two runs compare per instance submitted, not per
    // quad drawn.
    state.SetItemsProcessed(state.iterations() * quads);

    // Teardown runs from user to used: the stage goes before the sprites and unit quad, and the
    // device last, since the chains were opened on its raw pointer.
    BackGroundInf::deleteGlobal();
    ctrl->releaseAnim(3);
    ctrl->releaseUnitQuad();
    chains.close();
    g_mother.m_camera = nullptr;
    g_mother.m_device.reset();
    archive.close();
}

}  // namespace

BENCHMARK(BM_StageFrame)->Args({400, 0})->Args({400, 1})->Unit(benchmark::kMicrosecond);
