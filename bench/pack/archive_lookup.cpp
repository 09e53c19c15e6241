// Opening an archive of 2,000 entries and looking each of them up once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/arcwriter.hpp"
#include "bench_data.hpp"
#include "pack/_ArcMngr.hpp"

namespace {

constexpr int kEntries = 2000;

// The number makes each name unique. For example, 7 is odd and 7 % 6 is 1, which gives
// "Stg0007.ecl".
std::string entryName(int i) {
    static const char* ext[] = {".anm", ".ecl", ".std", ".msg", ".wav", ".sht"};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%04d%s", i % 2 ? "Stg" : "data_", i, ext[i % 6]);
    return buf;
}

void BM_ArchiveOpenAndLookUpAll(benchmark::State& state) {
    const std::vector<uint8_t> mix = packbench::gameMix();
    std::vector<arcwrite::Entry> entries;
    std::vector<std::string> asked;
    for (int i = 0; i < kEntries; ++i) {
        // Spreads the pieces over the mix: entry 200 starts at 1,583,800 - 1,044,480 = 539,320.
        // The 4,096 bytes held back cover the longest piece, 64 + 1,999 = 2,063 bytes, so no copy
        // runs past the end.
        const size_t at = (size_t(i) * 7919) % (mix.size() - 4096);
        entries.push_back({entryName(i), std::vector<uint8_t>(mix.begin() + long(at), mix.begin() + long(at) + 64 + i % 2000)});
        std::string a = entryName(i);
        // Asks in capitals for names stored with small letters, so an exact comparison would find
        // none of them.
        for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        asked.push_back(a);
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-arc-" + std::to_string(getpid()) + ".dat")).string();
    if (arcwrite::writeArchive(path, entries) != 0) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    ArcMngr arc;
    // One iteration is an open, 2,000 lookups and a close.
    for (auto _ : state) {
        if (!arc.open(path.c_str())) {
            state.SkipWithError("cannot open the archive");
            // Leaves only the loop, so the temporary file is still removed below.
            break;
        }
        for (const std::string& name : asked) benchmark::DoNotOptimize(arc.findEntry(name.c_str()));
        arc.close();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ArchiveOpenAndLookUpAll)->Unit(benchmark::kMillisecond);

}  // namespace
