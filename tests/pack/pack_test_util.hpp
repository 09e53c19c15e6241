#pragma once
// Helpers shared by the pack tests.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace packtest {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeDeleter>;

inline std::vector<uint8_t> toVector(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Data with repeats at many distances: words from a small vocabulary, runs
// and random bytes, so the packer uses both literals and matches.
inline std::vector<uint8_t> mixedBytes(size_t n, uint32_t seed) {
    static const char* words[] = {"enemy ", "bullet ", "laser ", "stage ", "boss ", "card ", "\r\n", "item "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        switch (rng() % 4) {
        case 0:
        case 1:
            for (const char* w = words[rng() % 8]; *w; ++w) v.push_back(static_cast<uint8_t>(*w));
            break;
        case 2: v.insert(v.end(), rng() % 40, static_cast<uint8_t>(rng())); break;
        default:
            for (int k = rng() % 8; k > 0; --k) v.push_back(static_cast<uint8_t>(rng()));
        }
    }
    v.resize(n);
    return v;
}

}  // namespace packtest
