// Frames per second of the OpenGL device on this machine's renderer:
// 20,000 textured, alpha-blended 16×16 sprites in one batched draw per
// frame at 640×480, then present. Each frame ends by reading one pixel back
// so that the time includes the rendering, not only its queueing.
//
// Run by hand; without a display set SDL_VIDEODRIVER=offscreen (done here
// when unset).

#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "quad_vertex.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace platform;

using gfxbench::kFvf;
using gfxbench::Vtx;

// The sprite and the device are made from the members declared before them. Destruction runs in
// reverse order, so the texture goes before its device and the device before its window.
struct Scene {
    std::unique_ptr<Window> window;
    std::unique_ptr<Device> device;
    std::unique_ptr<Texture> sprite;
    std::vector<Vtx> batch;

    // Gives false when the window or the device can't be made. It appends to the batch, so call it
    // once for each Scene. The states set at the end stay in force for every later draw; frame()
    // sets none itself.
    bool open(PresentInterval interval) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WindowDesc desc;
        desc.title = "gl_quads";
        window = Window::create(desc);
        if (!window) return false;
        PresentParams params;
        params.interval = interval;
        device = createGlDevice(*window, params);
        if (!device) return false;
        sprite = device->createTexture(16, 16, 1, Usage::None, Format::A8R8G8B8, Pool::Managed);
        LockedRect lr;
        sprite->lock(0, lr, nullptr, 0);
        // Alpha climbs along the diagonal from 0 at the top left to (15 + 15) * 8 = 240 at the
        // bottom right, so it fits the top byte without overflow. Rows are stepped by the pitch,
        // which may be wider than 16 texels.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                    static_cast<uint32_t>((x + y) * 8) << 24 | 0xFFA040;
        sprite->unlock(0);

        // The fixed seed gives the same sprite positions on every run, so timings can be compared.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> px(0, 624), py(0, 464);
        for (int i = 0; i < 20000; ++i) {
            // A draw of 100.7 becomes 99.5, and the quad then spans 99.5 to 115.5. The limits 624
            // and 464 are the window's size less the 16 pixels of a sprite.
            float x = std::floor(px(rng)) - 0.5f, y = std::floor(py(rng)) - 0.5f;
            Vtx a{x, y, 0, 1, 0xFFFFFFFF, 0, 0}, b{x + 16, y, 0, 1, 0xFFFFFFFF, 1, 0};
            Vtx c{x, y + 16, 0, 1, 0xFFFFFFFF, 0, 1}, d{x + 16, y + 16, 0, 1, 0xFFFFFFFF, 1, 1};
            // Two triangles sharing the edge b-c, six vertices per sprite and 120,000 in all.
            // BM_GlSmallDrawsWithStateChanges steps through the batch by this six.
            batch.insert(batch.end(), {a, b, c, b, c, d});
        }
        device->setRenderState(RenderState::ZEnable, 0);
        device->setRenderState(RenderState::AlphaBlendEnable, 1);
        device->setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        device->setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
        // Drops pixels whose alpha comes out as 0 before they are blended.
        device->setRenderState(RenderState::AlphaTestEnable, 1);
        device->setRenderState(RenderState::AlphaRef, 1);
        device->setRenderState(RenderState::AlphaFunc, Cmp::GreaterEqual);
        // The vertex colour is opaque white, so modulating by it leaves the texel's own values.
        device->setStageState(0, StageState::ColorArg2, TexArg::Diffuse);
        device->setStageState(0, StageState::AlphaOp, TexOp::Modulate);
        device->setStageState(0, StageState::AlphaArg2, TexArg::Diffuse);
        device->setSamplerState(0, SamplerState::MagFilter, TexFilter::Linear);
        device->setSamplerState(0, SamplerState::MinFilter, TexFilter::Linear);
        device->setTexture(0, sprite.get());
        device->setVertexFormat(kFvf);
        return true;
    }

    void frame() {
        device->beginScene();
        device->clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000, 1.0f);
        // 120,000 vertices make 40,000 triangles, sent from memory again in each frame.
        device->drawUser(PrimitiveType::TriangleList, static_cast<uint32_t>(batch.size() / 3), batch.data(), sizeof(Vtx));
        device->endScene();
        device->present();
    }

    void finish() {
        Rect one{0, 0, 1, 1};
        LockedRect lr;
        // Unlock only follows a lock that returned 0.
        if (device->backBuffer()->lock(lr, &one, LockFlag::ReadOnly) == 0) device->backBuffer()->unlock();
    }
};

void BM_TwentyThousandBlendedSprites(benchmark::State& state) {
    Scene scene;
    if (!scene.open(PresentInterval::Immediate)) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    // One untimed frame, so that first-use work stays out of the measurement.
    scene.frame();
    scene.finish();
    for (auto _ : state) {
        scene.frame();
        scene.finish();
    }
    // As a rate, the count is divided by the elapsed time, which UseRealTime makes wall time;
    // processor time would miss waiting for the renderer.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TwentyThousandBlendedSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

// The layer's CPU side on the OpenGL device: many small draws with a state
// change before each, no readback (the renderer works in the background).
void BM_GlSmallDrawsWithStateChanges(benchmark::State& state) {
    Scene scene;
    if (!scene.open(PresentInterval::Immediate)) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const uint32_t blends[] = {Blend::InvSrcAlpha, Blend::One};
    uint32_t i = 0;
    for (auto _ : state) {
        // The factor alternates with each draw, so no call repeats the value already set.
        scene.device->setRenderState(RenderState::DestBlend, blends[i++ & 1]);
        // The counter has already moved on here: the first draw takes sprite 1, and at 20,000 it
        // wraps to sprite 0. The offset therefore stays inside the batch.
        scene.device->drawUser(PrimitiveType::TriangleList, 2, scene.batch.data() + (i % 20000) * 6, sizeof(Vtx));
        // Every 1,024 draws one readback lets the renderer catch up, which bounds the queued work.
        if ((i & 1023) == 0) scene.finish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GlSmallDrawsWithStateChanges);

}  // namespace
