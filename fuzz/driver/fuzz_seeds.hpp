#pragma once
// Seeds of a fuzz target: valid inputs of its format, built with the
// project's own builders, so that a fuzzing run starts deep in the reader
// instead of at its first check. Each target defines fuzzSeeds() beside
// LLVMFuzzerTestOneInput; the build writes them to <target>_seeds/ beside
// the target (seed_main.cpp) and the smoke driver runs them.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct FuzzSeed {
    std::string name;            // file name in the seed folder
    std::vector<uint8_t> bytes;  // the input, as LLVMFuzzerTestOneInput takes it
};

std::vector<FuzzSeed> fuzzSeeds();

// A seed of a mode byte followed by bytes.
inline FuzzSeed fuzzSeed(std::string name, uint8_t mode, const std::vector<uint8_t>& rest) {
    FuzzSeed s{std::move(name), std::vector<uint8_t>(rest.size() + 1)};
    s.bytes[0] = mode;
    if (!rest.empty()) std::memcpy(s.bytes.data() + 1, rest.data(), rest.size());
    return s;
}
