// The layer's own CPU cost, measured on the null device: a draw call from
// memory, a draw from a vertex buffer, and state changes. A draw call must
// cost less than 1 µs.

#include "platform/gfx/device.hpp"
#include "quad_vertex.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace platform;

using gfxbench::kFvf;
using gfxbench::Vtx;

void BM_DrawUserQuad(benchmark::State& state) {
    auto device = createNullDevice(PresentParams{});
    device->setVertexFormat(kFvf);
    std::vector<Vtx> quad(6, Vtx{0, 0, 0, 1, 0xFFFFFFFF, 0, 0});
    for (auto _ : state) {
        benchmark::DoNotOptimize(device->drawUser(PrimitiveType::TriangleList, 2, quad.data(), sizeof(Vtx)));
    }
}
BENCHMARK(BM_DrawUserQuad);

void BM_DrawFromVertexBuffer(benchmark::State& state) {
    auto device = createNullDevice(PresentParams{});
    auto vb = device->createVertexBuffer(4 * 20, VertexFormat::Xyz | VertexFormat::Tex1, Pool::Managed);
    device->setVertexFormat(VertexFormat::Xyz | VertexFormat::Tex1);
    device->setStreamSource(vb.get(), 0, 20);
    for (auto _ : state) benchmark::DoNotOptimize(device->draw(PrimitiveType::TriangleStrip, 0, 2));
}
BENCHMARK(BM_DrawFromVertexBuffer);

void BM_RenderStateChange(benchmark::State& state) {
    auto device = createNullDevice(PresentParams{});
    uint32_t i = 0;
    for (auto _ : state) device->setRenderState(RenderState::DestBlend, (i++ & 1) ? Blend::One : Blend::InvSrcAlpha);
}
BENCHMARK(BM_RenderStateChange);

void BM_TextureAndStageChangeThenDraw(benchmark::State& state) {
    // What a sprite batch flush costs the layer when its state changed: two
    // blend factors, the texture factor, the texture and a draw.
    auto device = createNullDevice(PresentParams{});
    auto a = device->createTexture(16, 16, 1, Usage::None, Format::A8R8G8B8, Pool::Managed);
    auto b = device->createTexture(16, 16, 1, Usage::None, Format::A8R8G8B8, Pool::Managed);
    device->setVertexFormat(kFvf);
    std::vector<Vtx> quad(6, Vtx{0, 0, 0, 1, 0xFFFFFFFF, 0, 0});
    uint32_t i = 0;
    for (auto _ : state) {
        bool odd = (i++ & 1) != 0;
        device->setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        device->setRenderState(RenderState::DestBlend, odd ? Blend::One : Blend::InvSrcAlpha);
        device->setRenderState(RenderState::TextureFactor, odd ? 0xFF808080u : 0xFFFFFFFFu);
        device->setTexture(0, odd ? a.get() : b.get());
        benchmark::DoNotOptimize(device->drawUser(PrimitiveType::TriangleList, 2, quad.data(), sizeof(Vtx)));
    }
}
BENCHMARK(BM_TextureAndStageChangeThenDraw);

}  // namespace
