// One outlined line of sprite text: four outline passes and the text on top,
// 40 characters in a 32-pixel font, into the renderer's 1024x64 buffer.

#include "platform/text/text_context.hpp"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace platform;

void BM_OutlinedLine(benchmark::State& state, Format format, const char* face) {
    FontSpec fontSpec;
    fontSpec.face = face;
    fontSpec.height = 32;
    fontSpec.weight = 400;
    fontSpec.pitchAndFamily = kFixedPitch | kFamilyRoman;
    TextFont font;
    TextBitmap bitmap;
    if (font.create(fontSpec) != 0 || bitmap.create(1024, 64, format) != 0) {
        state.SkipWithError("no font or bitmap");
        return;
    }
    // Declared after the font and bitmap whose addresses it is given, so it is destroyed before
    // them.
    TextContext dc;
    dc.selectBitmap(&bitmap);
    dc.selectFont(&font);
    const char* line = "Sign of the Seven Lanterns - Night Rains";  // 40 characters
    const size_t length = std::strlen(line);
    for (auto _ : state) {
        // The clear is inside the timed loop, so its cost is part of the result.
        std::memset(bitmap.pixels(), 0, bitmap.size());
        // The outline is the line drawn at the four diagonals, two pixels either way from (20, 2).
        // It has to come before the white pass, which would otherwise be partly covered in black.
        dc.setTextColor(0x000000);
        dc.textOut(22, 4, line, length);
        dc.textOut(18, 4, line, length);
        dc.textOut(22, 0, line, length);
        dc.textOut(18, 0, line, length);
        dc.setTextColor(0xFFFFFF);
        dc.textOut(20, 2, line, length);
        benchmark::DoNotOptimize(bitmap.pixels());
    }
    // Reports the family the font object gives, not the face requested, so a substitution can be
    // seen in the results.
    state.SetLabel(font.family());
}

BENCHMARK_CAPTURE(BM_OutlinedLine, A4R4G4B4, Format::A4R4G4B4, "Courier New")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OutlinedLine, A8R8G8B8, Format::A8R8G8B8, "Courier New")->Unit(benchmark::kMicrosecond);
// Same format as the first run, so only the requested face differs between the two.
BENCHMARK_CAPTURE(BM_OutlinedLine, A4R4G4B4_fallback, Format::A4R4G4B4, "QVSpatial")->Unit(benchmark::kMicrosecond);

}  // namespace
