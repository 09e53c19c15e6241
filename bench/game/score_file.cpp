// The score file read from its image in memory (unscrambling, unpacking and
// the chunk walk with its checksums) and the body written back, on a fresh
// file, whose body packs to a few kilobytes, and on one whose records are
// all filled, whose body packs badly and unpacks as long runs of literals.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/score.hpp"

namespace {

// The records past every chunk head filled with bytes of the benchmark's own
// generator.
void fillRecords(ScoreInf& s) {
    uint32_t x = 12345;
    auto fill = [&x](void* chunk, uint32_t size) {
        auto* p = static_cast<uint8_t*>(chunk);
        for (uint32_t i = SCORE_CHUNK_HEAD_SIZE; i < size; ++i) {
            x = x * 1664525u + 1013904223u;
            p[i] = static_cast<uint8_t>(x >> 24);
        }
    };
    for (ScoreCRInf& cr : s.m_cr) fill(&cr, SCORE_CR_SIZE);
    fill(&s.m_st, SCORE_ST_SIZE);
}

std::vector<uint8_t> imageOf(ScoreInf& s) {
    uint32_t size = 0;
    uint8_t* image = s.buildImage(&size);
    std::vector<uint8_t> out(image, image + size);
    std::free(image);
    return out;
}

void readImage(benchmark::State& state, bool filled) {
    auto source = std::make_unique<ScoreInf>(nullptr, 0);
    if (filled) fillRecords(*source);
    const std::vector<uint8_t> image = imageOf(*source);
    std::unique_ptr<ScoreInf> read;
    for (auto _ : state) {
        read = std::make_unique<ScoreInf>(image.data(), static_cast<uint32_t>(image.size()));
        benchmark::DoNotOptimize(read.get());
    }
    if (read->m_damaged || std::memcmp(read->m_cr, source->m_cr, sizeof read->m_cr) != 0)
        state.SkipWithError("the score file did not read back whole");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SCORE_BODY_SIZE));
    state.counters["packed"] = double(image.size());
}

void BM_ScoreReadFresh(benchmark::State& state) { readImage(state, false); }
BENCHMARK(BM_ScoreReadFresh)->Unit(benchmark::kMicrosecond);

void BM_ScoreReadFilled(benchmark::State& state) { readImage(state, true); }
BENCHMARK(BM_ScoreReadFilled)->Unit(benchmark::kMicrosecond);

void BM_ScoreBuildBody(benchmark::State& state) {
    auto s = std::make_unique<ScoreInf>(nullptr, 0);
    fillRecords(*s);
    for (auto _ : state) {
        uint32_t size = 0;
        uint8_t* body = s->buildBody(&size);
        benchmark::DoNotOptimize(body);
        std::free(body);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SCORE_BODY_SIZE));
}
BENCHMARK(BM_ScoreBuildBody)->Unit(benchmark::kMicrosecond);

}  // namespace
