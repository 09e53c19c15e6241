// 20,000 sprites of render mode 0 sharing one texture, batched into one draw
// call per frame:
// - BM_BatchQuadsCpu: the CPU time to compute and write the frame's quads
//   (the layer's draw task calling drawSprt for each sprite of its chain,
//   then the flush) on the null device, which draws nothing; also with
//   fewer sprites, whose records stay in the cache;
// - BM_BatchQuadsGl: the same picture on the OpenGL device, presented, with
//   one pixel read back per frame so that the time includes the rendering;
//   frames per second in the "fps" counter;
// - BM_RecordWalkCpu: the yardstick for the first, a walk over 64-byte
//   records holding only what a mode-0 quad needs (position, size, colour,
//   scroll and texture corners), in one array, doing the same per-sprite
//   work: centre floored, edges snapped, culled, texture corners scrolled,
//   six vertices written; BM_RecordWalkPlainCpu the same walk written
//   plainly, with the library's rounding.
//
// Run by hand; without a display set SDL_VIDEODRIVER=offscreen (done here
// when unset).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "../common/temp_archive.hpp"
#include "anm/anmbuilder.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"

namespace {

int kSprites = 20000;
constexpr int kLayer = 0;  // a layer drawn with no preparation

struct Scene {
    bench::TempArchive archive;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<SprtCtrlInf> ctrl;
    // One array, as the manager's pool holds its sprites.
    std::unique_ptr<SprtInf[]> sprites;

    bool open(bool gl) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::unique_ptr<platform::Device> device;
        if (gl) {
            platform::WindowDesc desc;
            desc.title = "sprite_batch";
            window = platform::Window::create(desc);
            if (!window) return false;
            platform::PresentParams params;
            params.interval = platform::PresentInterval::Immediate;
            device = platform::createGlDevice(*window, params);
        } else {
            device = platform::createNullDevice(platform::PresentParams{});
        }
        if (!device) return false;
        g_mother.m_device = std::move(device);
        platform::Device& d = *g_mother.m_device;
        d.setRenderState(platform::RenderState::ZEnable, 0);
        d.setRenderState(platform::RenderState::AlphaBlendEnable, 1);
        d.setRenderState(platform::RenderState::AlphaTestEnable, 1);
        d.setRenderState(platform::RenderState::AlphaRef, 1);
        d.setRenderState(platform::RenderState::AlphaFunc, platform::Cmp::GreaterEqual);

        // A 16 x 16 sprite whose alpha runs across it.
        anmbuild::Texels t;
        t.width = t.height = 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (uint8_t b : {uint8_t(0x40), uint8_t(0xA0), uint8_t(0xFF), uint8_t((x + y) * 8)}) t.bytes.push_back(b);
        anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, t);
        e.sprites = {{0, 0, 16, 16}};
        if (!archive.open("kiro_bench_sprtdraw", {{"bench.anm", anmbuild::build({e}).bytes}}, "bench.dat")) return false;

        ctrl = std::make_unique<SprtCtrlInf>(g_mother.m_device.get());
        g_sprtCtrl = ctrl.get();
        ctrl->loadAnim(0, "bench.anm");
        SprtGroupInf* file = ctrl->anim(0);
        if (!file) return false;
        g_mother.setupCameras();

        std::mt19937 rng(1);
        std::uniform_real_distribution<float> px(8, 632), py(8, 472);
        sprites.reset(new SprtInf[kSprites]);
        for (int k = 0; k < kSprites; ++k) {
            SprtInf& s = sprites[k];
            s.initialize();
            SprtGroupInf::setSprite(&s, file, 0);
            s.m_flags = SPRT_VISIBLE | SPRT_SHOWN;
            s.m_pos = {px(rng), py(rng), 0};
            s.m_layer = kLayer;
            s.m_nextInLayer = k + 1 < kSprites ? &sprites[k + 1] : nullptr;
        }
        ctrl->m_layerHead[kLayer] = &sprites[0];
        return true;
    }

    // One frame's sprite drawing as the frame loop frames it.
    void drawSprites() {
        ctrl->resetSprtBatch();
        ctrl->invalidateSprtRenderState();
        g_mother.selectPixelCamera(1);
        ctrl->drawLayer(kLayer);
        ctrl->flushSprtBatch();
    }

    void close() {
        sprites.reset();
        if (ctrl) ctrl->releaseAnim(0);
        ctrl.reset();
        g_sprtCtrl = nullptr;
        g_mother.m_camera = nullptr;
        g_mother.m_device.reset();
        window.reset();
        archive.close();
    }
};

void BM_BatchQuadsCpu(benchmark::State& state) {
    kSprites = int(state.range(0));
    Scene scene;
    if (!scene.open(false)) {
        state.SkipWithError("cannot set up the scene");
        scene.close();
        return;
    }
    uint32_t draws = 0;
    for (auto _ : state) {
        const uint32_t before = scene.ctrl->m_drawCalls;
        scene.drawSprites();
        draws = scene.ctrl->m_drawCalls - before;
    }
    state.counters["draw_calls"] = draws;
    state.SetItemsProcessed(state.iterations() * kSprites);
    scene.close();
}
BENCHMARK(BM_BatchQuadsCpu)->Arg(500)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The yardstick's record and its quad, written plainly.
struct WalkRecord {
    float x, y, z, w, h;
    uint32_t color;
    float scrollU, scrollV;
    float u[4], v[4];
};
static_assert(sizeof(WalkRecord) == 64);

// The nearest whole number (ties to even) by adding and taking away 2^23.
float nearestWhole(float v) {
    const float t = std::copysign(8388608.0f, v);
    return std::fabs(v) < 8388608.0f ? (v + t) - t : v;
}

float floorWhole(float v) {
    const float r = nearestWhole(v);
    return r > v ? r - 1.0f : r;
}

void walkQuad(const WalkRecord& r, const platform::Viewport& vp, sprtVERTEXC*& out) {
    const float x0 = nearestWhole(floorWhole(r.x - r.w / 2)) - 0.5f, x1 = nearestWhole(floorWhole(r.x - r.w / 2) + r.w) - 0.5f;
    const float y0 = nearestWhole(floorWhole(r.y - r.h / 2)) - 0.5f, y1 = nearestWhole(floorWhole(r.y - r.h / 2) + r.h) - 0.5f;
    if (float(vp.x) > x1 || float(vp.y) > y1 || float(vp.x + vp.width) < x0 || float(vp.y + vp.height) < y0) return;
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    sprtVERTEXC corner[4];
    for (int k = 0; k < 4; ++k) corner[k] = {xs[k], ys[k], r.z, 1.0f, r.color, r.u[k] + r.scrollU, r.v[k] + r.scrollV};
    static constexpr int kCorner[6] = {0, 1, 2, 1, 2, 3};
    for (int k : kCorner) std::memcpy(out++, &corner[k], sizeof(sprtVERTEXC));
}

using WalkQuad = void (*)(const WalkRecord&, const platform::Viewport&, sprtVERTEXC*&);

// The walk over range(0) records, the quad written by Quad (a template
// argument, so that it is inlined as a written-out loop would be).
template <WalkQuad Quad>
void walkRecords(benchmark::State& state) {
    const int n = int(state.range(0));
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> px(8, 632), py(8, 472);
    std::vector<WalkRecord> records(static_cast<size_t>(n));
    for (WalkRecord& r : records) r = {px(rng), py(rng), 0, 16, 16, 0xFFFFFFFF, 0, 0, {0, 1, 0, 1}, {0, 0, 1, 1}};
    std::unique_ptr<sprtVERTEXC[]> batch(new sprtVERTEXC[6 * static_cast<size_t>(n)]);
    const platform::Viewport vp{0, 0, 640, 480, 0, 1};
    for (auto _ : state) {
        sprtVERTEXC* out = batch.get();
        for (const WalkRecord& r : records) Quad(r, vp, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_RecordWalkCpu(benchmark::State& state) { walkRecords<walkQuad>(state); }
BENCHMARK(BM_RecordWalkCpu)->Arg(500)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The same walk written plainly: the library's floor and nearest whole
// number, one instruction each with SSE4.1 (a machine without it skips the
// case), no branch on which way a coordinate rounds, and the vertices
// copied as records. The emulation above branches on the rounding, a coin
// toss the branch predictor loses half the time, twice a sprite.
[[gnu::target("sse4.1")]] void plainWalkQuad(const WalkRecord& r, const platform::Viewport& vp,
                                             sprtVERTEXC*& out) {
    const float left = std::floor(r.x - r.w / 2), top = std::floor(r.y - r.h / 2);
    const float x0 = std::nearbyint(left) - 0.5f, x1 = std::nearbyint(left + r.w) - 0.5f;
    const float y0 = std::nearbyint(top) - 0.5f, y1 = std::nearbyint(top + r.h) - 0.5f;
    if (float(vp.x) > x1 || float(vp.y) > y1 || float(vp.x + vp.width) < x0 || float(vp.y + vp.height) < y0) return;
    const sprtVERTEXC corner[4] = {{x0, y0, r.z, 1.0f, r.color, r.u[0] + r.scrollU, r.v[0] + r.scrollV},
                                   {x1, y0, r.z, 1.0f, r.color, r.u[1] + r.scrollU, r.v[1] + r.scrollV},
                                   {x0, y1, r.z, 1.0f, r.color, r.u[2] + r.scrollU, r.v[2] + r.scrollV},
                                   {x1, y1, r.z, 1.0f, r.color, r.u[3] + r.scrollU, r.v[3] + r.scrollV}};
    out[0] = corner[0];
    out[1] = corner[1];
    out[2] = corner[2];
    out[3] = corner[1];
    out[4] = corner[2];
    out[5] = corner[3];
    out += 6;
}

void BM_RecordWalkPlainCpu(benchmark::State& state) {
    if (!__builtin_cpu_supports("sse4.1")) {
        state.SkipWithError("no SSE4.1");
        return;
    }
    walkRecords<plainWalkQuad>(state);
}
BENCHMARK(BM_RecordWalkPlainCpu)->Arg(500)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_BatchQuadsGl(benchmark::State& state) {
    Scene scene;
    if (!scene.open(true)) {
        state.SkipWithError("no OpenGL device");
        scene.close();
        return;
    }
    platform::Device& d = *g_mother.m_device;
    auto frame = [&] {
        d.beginScene();
        d.clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF000000, 1.0f);
        scene.drawSprites();
        d.endScene();
        d.present();
        const platform::Rect one{0, 0, 1, 1};
        platform::LockedRect lr;
        if (d.backBuffer()->lock(lr, &one, platform::LockFlag::ReadOnly) == 0) d.backBuffer()->unlock();
    };
    frame();
    for (auto _ : state) frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    scene.close();
}
BENCHMARK(BM_BatchQuadsGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
