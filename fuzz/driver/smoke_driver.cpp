// Runs a fuzz target over pseudo-random inputs when libFuzzer is not linked.
// Usage: <target> [runs]. Inputs are random bytes of random length; the seed
// is fixed so that a failure repeats.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    std::mt19937 rng(12345);
    std::vector<uint8_t> buf;
    for (long i = 0; i < runs; ++i) {
        size_t len = rng() % (i < runs / 2 ? 64 : 4096);
        buf.resize(len);
        for (auto& b : buf) b = static_cast<uint8_t>(rng());
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    return 0;
}
