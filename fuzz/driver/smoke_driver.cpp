// Runs a fuzz target when libFuzzer is not linked. Usage:
//   <target> [runs] [seed folder]
// Every seed is run as it is and with a few bytes changed, then `runs`
// inputs of random bytes of random length. The random source is seeded
// with a constant so that a failure repeats.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int kChangedCopies = 4;

std::vector<std::vector<uint8_t>> readSeeds(const char* folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

// The target sees a block of exactly the input's size.
void runOne(const std::vector<uint8_t>& input) {
    std::vector<uint8_t> exact(input);
    exact.shrink_to_fit();
    LLVMFuzzerTestOneInput(exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    std::mt19937 rng(12345);
    if (argc > 2) {
        const std::vector<std::vector<uint8_t>> seeds = readSeeds(argv[2]);
        if (seeds.empty()) return 1;  // a seed folder that the build did not fill
        for (const std::vector<uint8_t>& seed : seeds) {
            runOne(seed);
            for (int copy = 0; copy < kChangedCopies && !seed.empty(); ++copy) {
                std::vector<uint8_t> changed = seed;
                for (int k = 1 + static_cast<int>(rng() % 8); k > 0; --k) changed[rng() % changed.size()] = uint8_t(rng());
                runOne(changed);
            }
        }
    }
    std::vector<uint8_t> buf;
    for (long i = 0; i < runs; ++i) {
        size_t len = rng() % (i < runs / 2 ? 64 : 4096);
        buf.resize(len);
        for (auto& b : buf) b = static_cast<uint8_t>(rng());
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    return 0;
}
