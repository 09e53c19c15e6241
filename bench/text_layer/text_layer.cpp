// Sprite text and the text layer, per frame on the null device (CPU only):
// one 40-character outlined line printed into a sprite's texture (and the
// filtered copy that ends it, alone), and a full queue of 320 ten-character
// texts queued, drawn and expired.

#include <benchmark/benchmark.h>

#include <vector>

#include "../common/chains.hpp"
#include "../common/temp_archive.hpp"
#include "anm/anmbuilder.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/textrender.hpp"
#include "game/ascii.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/image.hpp"

namespace {

const char* const kLine = "Sign of the Seven Lanterns - Night Rains";  // 40 characters

void BM_OutlinedLineIntoSprite(benchmark::State& state) {
    auto device = platform::createNullDevice(platform::PresentParams{});
    if (initTextRenderer() != 0) {
        state.SkipWithError("no text bitmap");
        return;
    }
    if (state.range(0) == 32) createTextDib(21);
    // A sprite whose record covers 512 x 18 texels of a 512 x 64 texture.
    SprtGroupTexInf tex;
    tex.m_texture = device->createTexture(512, 64, 1, platform::Usage::None, platform::Format::A8R8G8B8,
                                          platform::Pool::Managed);
    SprtDataInf record{};
    record.m_tex = &tex;
    record.m_right = 512;
    record.m_bottom = 18;
    record.m_width = 512;
    record.m_height = 18;
    SprtInf sprite;
    sprite.initialize();
    sprite.m_sprite = &record;
    for (auto _ : state) sprite.printText(0, 0xFFFFFF, 0x000000, 0, 0, "%s", kLine);
    state.SetLabel(g_textRenderer.m_fonts[0].family());
    releaseTextRenderer();
    deleteTextFonts();
    platform::setTextLog(nullptr);
}
BENCHMARK(BM_OutlinedLineIntoSprite)->Arg(16)->Arg(32)->ArgName("bitmap_bits")->Unit(benchmark::kMicrosecond);

// The last step of that print alone: the triangle-filtered copy of the
// 1024 x 36 source into the sprite's 512 x 18 texels.
void BM_TriangleCopyOfALine(benchmark::State& state) {
    auto device = platform::createNullDevice(platform::PresentParams{});
    auto texture = device->createTexture(512, 64, 1, platform::Usage::None, platform::Format::A8R8G8B8,
                                         platform::Pool::Managed);
    std::vector<uint16_t> source(1024 * 64, 0xF888);
    const platform::Rect target{0, 0, 512, 18};
    for (auto _ : state)
        platform::loadSurfaceFromMemory(*texture->surfaceLevel(0), &target, source.data(), platform::Format::A4R4G4B4,
                                        2048, textSourceRect(target, 17), platform::ImageFilter::Triangle);
}
BENCHMARK(BM_TriangleCopyOfALine)->Unit(benchmark::kMicrosecond);

void BM_FullTextQueue(benchmark::State& state) {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 512, 256);
    for (int n = 0; n < 263; ++n) e.sprites.push_back({float(n % 32 * 16), float(n / 32 * 16), 8, 14});
    e.scripts = {{anmbuild::instr(-1, 0)}};
    bench::TempArchive archive;
    if (!archive.open("bench_text_layer", {{"ascii.anm", anmbuild::build({e}).bytes}})) {
        state.SkipWithError("no archive");
        return;
    }
    auto device = platform::createNullDevice(platform::PresentParams{});
    bench::Chains chains;
    chains.open(device.get());
    g_mother.setupCameras();
    g_mother.selectCamera(1);
    chains.ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
    AsciiInf* layer = AsciiInf::create();
    if (!layer) {
        state.SkipWithError("no text layer");
        return;
    }
    layer->m_shadow = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < AsciiInf::kQueueSize; ++i)
            layer->addText("0123456789", {float(i % 16 * 40), float(i / 16 * 24), 0.0f});
        AsciiInf::onDraw(layer);
        AsciiInf::onDrawPanel(layer);
        AsciiInf::onCalc(layer);
        chains.ctrl->resetSprtBatch();
    }
    state.SetItemsProcessed(state.iterations() * AsciiInf::kQueueSize);
    AsciiInf::deleteGlobal();
    chains.close();
    archive.close();
}
BENCHMARK(BM_FullTextQueue)->Arg(0)->Arg(1)->ArgName("shadow")->Unit(benchmark::kMicrosecond);

}  // namespace
