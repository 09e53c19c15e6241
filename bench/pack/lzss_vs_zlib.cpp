// LZSS beside zlib on the same 1 MiB of game-like data: packing (LZSS and
// deflate levels 1 and 6, with their ratios) and unpacking (LZSS and inflate
// of the level-6 stream).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "bench_data.hpp"
#include "pack/LzssUtil.hpp"

namespace {

const std::vector<uint8_t>& data() {
    static const std::vector<uint8_t> d = packbench::gameMix();
    return d;
}

std::vector<uint8_t> deflated(int level) {
    const auto& in = data();
    uLongf len = compressBound(in.size());
    std::vector<uint8_t> out(len);
    compress2(out.data(), &len, in.data(), in.size(), level);
    out.resize(len);
    return out;
}

void BM_LzssCompress(benchmark::State& state) {
    const auto& in = data();
    uint32_t len = 0;
    for (auto _ : state) {
        uint8_t* p = lzssCompress(in.data(), static_cast<uint32_t>(in.size()), &len);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["ratio"] = double(len) / double(in.size());
}
BENCHMARK(BM_LzssCompress)->Unit(benchmark::kMillisecond);

void BM_ZlibDeflate(benchmark::State& state) {
    const auto& in = data();
    std::vector<uint8_t> out(compressBound(in.size()));
    uLongf len = 0;
    for (auto _ : state) {
        len = out.size();
        compress2(out.data(), &len, in.data(), in.size(), static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["ratio"] = double(len) / double(in.size());
}
BENCHMARK(BM_ZlibDeflate)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_LzssDecompress(benchmark::State& state) {
    const auto& in = data();
    uint32_t len = 0;
    uint8_t* stream = lzssCompress(in.data(), static_cast<uint32_t>(in.size()), &len);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        lzssDecompress(stream, len, static_cast<uint32_t>(out.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    if (out != in) state.SkipWithError("LZSS round trip differs");
    std::free(stream);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_LzssDecompress)->Unit(benchmark::kMicrosecond);

void BM_ZlibInflateLevel6(benchmark::State& state) {
    const auto& in = data();
    const std::vector<uint8_t> stream = deflated(6);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        uLongf len = out.size();
        uncompress(out.data(), &len, stream.data(), stream.size());
        benchmark::DoNotOptimize(out.data());
    }
    if (out != in) state.SkipWithError("zlib round trip differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_ZlibInflateLevel6)->Unit(benchmark::kMicrosecond);

}  // namespace
