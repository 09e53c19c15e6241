// LZSS beside zlib on the same data: packing (the game's packer, the
// installer's packer and deflate levels 1 and 6, with their ratios) and
// unpacking (the game's unpacker, the installer's over memory streams and
// inflate of the level-6 stream). Each benchmark runs over every data set:
// 1 MiB of game-like data, the entries of the sample archive one by one
// (when the build has made it), runs, 16- and 32-bit counters and random
// bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "bench_data.hpp"
#include "bitstream.hpp"
#include "pack/LzssUtil.hpp"
#include "pack/_ArcMngr.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

struct DataSet {
    const char* name;
    std::vector<Bytes> pieces;  // packed one by one
    size_t total = 0;
};

std::vector<Bytes> sampleEntries() {
    std::vector<Bytes> out;
    ArcMngr arc;
    if (!arc.open(KIRO_SAMPLE_ARCHIVE)) return out;
    for (int i = 0; i < arc.m_count; ++i) {
        Bytes b(arc.m_entries[i].m_size);
        if (!b.empty() && arc.readEntry(&arc.m_entries[i], b.data())) out.push_back(std::move(b));
    }
    return out;
}

const std::vector<DataSet>& dataSets() {
    static const std::vector<DataSet> sets = [] {
        std::vector<DataSet> v = {{"game mix", {packbench::gameMix()}},
                                  {"sample archive", sampleEntries()},
                                  {"runs", {packbench::runs()}},
                                  {"16-bit counters", {packbench::counters(2)}},
                                  {"32-bit counters", {packbench::counters(4)}},
                                  {"random", {packbench::randomBytes()}}};
        for (DataSet& d : v)
            for (const Bytes& b : d.pieces) d.total += b.size();
        return v;
    }();
    return sets;
}
constexpr int kSets = 6;

// Selects the benchmark's data set; false (and the benchmark skipped) when
// it is empty.
const DataSet* dataSet(benchmark::State& state) {
    const DataSet& d = dataSets()[static_cast<size_t>(state.range(0))];
    state.SetLabel(d.name);
    if (d.total == 0) {
        state.SkipWithError("no data (build the sample archive first)");
        return nullptr;
    }
    return &d;
}

void finish(benchmark::State& state, const DataSet& d, size_t packed) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.total));
    if (packed) state.counters["ratio"] = double(packed) / double(d.total);
}

// Packs or unpacks between two memory streams, as the installer's archive
// does.
Bytes throughStreams(const Bytes& in, uint32_t size, bool packing) {
    StreamInf* src = memStreamOpen(const_cast<uint8_t*>(in.data()), in.size(), MEMSTREAM_READ);
    StreamInf* dst = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    if (packing) lzssPackStream(src, dst);
    else lzssUnpackStream(src, dst, size);
    size_t n = 0;
    const uint8_t* p = memStreamBuffer(dst, &n);
    Bytes out(p, p + n);
    streamClose(src);
    streamClose(dst);
    return out;
}

Bytes gamePack(const Bytes& in) {
    uint32_t len = 0;
    uint8_t* p = lzssCompress(in.data(), static_cast<uint32_t>(in.size()), &len);
    Bytes out(p, p + len);
    std::free(p);
    return out;
}

Bytes installerPack(const Bytes& in) { return throughStreams(in, 0, true); }

Bytes deflate(const Bytes& in, int level) {
    uLongf len = compressBound(in.size());
    Bytes out(len);
    compress2(out.data(), &len, in.data(), in.size(), level);
    out.resize(len);
    return out;
}

// Packs every piece of the set per iteration.
template <typename Pack>
void packBench(benchmark::State& state, Pack pack) {
    const DataSet* d = dataSet(state);
    if (!d) return;
    size_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (const Bytes& in : d->pieces) packed += pack(in).size();
    }
    finish(state, *d, packed);
}

// Unpacks every piece of the set per iteration, from streams packed once.
template <typename Pack, typename Unpack>
void unpackBench(benchmark::State& state, Pack pack, Unpack unpack) {
    const DataSet* d = dataSet(state);
    if (!d) return;
    std::vector<Bytes> streams, outs;
    for (const Bytes& in : d->pieces) {
        streams.push_back(pack(in));
        outs.emplace_back(in.size());
    }
    for (auto _ : state) {
        for (size_t i = 0; i < streams.size(); ++i) {
            unpack(streams[i], outs[i]);
            benchmark::DoNotOptimize(outs[i].data());
        }
    }
    if (outs != d->pieces) state.SkipWithError("round trip differs");
    finish(state, *d, 0);
}

void BM_LzssCompress(benchmark::State& state) { packBench(state, gamePack); }
BENCHMARK(BM_LzssCompress)->DenseRange(0, kSets - 1)->Unit(benchmark::kMillisecond);

void BM_InstallerPack(benchmark::State& state) { packBench(state, installerPack); }
BENCHMARK(BM_InstallerPack)->DenseRange(0, kSets - 1)->Unit(benchmark::kMillisecond);

void BM_ZlibDeflate(benchmark::State& state) {
    const int level = static_cast<int>(state.range(1));
    packBench(state, [level](const Bytes& in) { return deflate(in, level); });
}
BENCHMARK(BM_ZlibDeflate)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kSets - 1, 1), {1, 6}})
    ->Unit(benchmark::kMillisecond);

void BM_LzssDecompress(benchmark::State& state) {
    unpackBench(state, gamePack, [](const Bytes& stream, Bytes& out) {
        lzssDecompress(stream.data(), static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(out.size()),
                       out.data());
    });
}
BENCHMARK(BM_LzssDecompress)->DenseRange(0, kSets - 1)->Unit(benchmark::kMicrosecond);

// Includes the copy out of the output stream.
void BM_InstallerUnpack(benchmark::State& state) {
    unpackBench(state, installerPack, [](const Bytes& stream, Bytes& out) {
        out = throughStreams(stream, static_cast<uint32_t>(out.size()), false);
    });
}
BENCHMARK(BM_InstallerUnpack)->DenseRange(0, kSets - 1)->Unit(benchmark::kMicrosecond);

void BM_ZlibInflateLevel6(benchmark::State& state) {
    unpackBench(state, [](const Bytes& in) { return deflate(in, 6); }, [](const Bytes& stream, Bytes& out) {
        uLongf len = out.size();
        uncompress(out.data(), &len, stream.data(), stream.size());
    });
}
BENCHMARK(BM_ZlibInflateLevel6)->DenseRange(0, kSets - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
