// The packer against the binary-tree search it replaced: the stream depends
// on which of several equally long matches the tree yields, so any input
// where the two differ by a byte is a fault (replays and score files are
// compared byte for byte).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lzss_reference_packer.hpp"
#include "pack/LzssUtil.hpp"
#include "pack_test_util.hpp"

namespace {

constexpr uint32_t kRingSize = 8192;

using lzssref::referenceCompress;

std::vector<uint8_t> pack(const std::vector<uint8_t>& in) {
    uint32_t len = 0;
    packtest::Block b(lzssCompress(in.data(), static_cast<uint32_t>(in.size()), &len));
    EXPECT_TRUE(b);
    return b ? packtest::toVector(b.get(), len) : std::vector<uint8_t>{};
}

// Little-endian counters of width bytes from start, stepping by step.
std::vector<uint8_t> counters(size_t n, int width, uint32_t start, uint32_t step) {
    std::vector<uint8_t> v;
    for (uint32_t c = start; v.size() < n; c += step)
        for (int k = 0; k < width; ++k) v.push_back(static_cast<uint8_t>(c >> (8 * k)));
    v.resize(n);
    return v;
}

std::vector<uint8_t> bigEndianCounters(size_t n, int width) {
    std::vector<uint8_t> v;
    for (uint32_t c = 0; v.size() < n; ++c)
        for (int k = width - 1; k >= 0; --k) v.push_back(static_cast<uint8_t>(c >> (8 * k)));
    v.resize(n);
    return v;
}

// Bytes that are each 0 or 1 (or any two values): long shared prefixes
// between many keys, which makes the tree deep.
std::vector<uint8_t> randomBits(size_t n, uint32_t seed, uint8_t zero, uint8_t one) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = (rng() & 1) ? one : zero;
    return v;
}

std::vector<uint8_t> periodic(size_t n, size_t period, uint32_t seed) {
    const std::vector<uint8_t> unit = packtest::randomBytes(period, seed);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = unit[i % period];
    return v;
}

std::vector<uint8_t> run(size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); }

// Random bytes from a small alphabet, with a few exact repeats of earlier
// stretches at random distances.
std::vector<uint8_t> smallAlphabet(size_t n, uint32_t seed, uint32_t letters) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        if (v.size() > 40 && rng() % 4 == 0) {
            const size_t from = v.size() - 1 - rng() % std::min<size_t>(v.size() - 1, 9000);
            const size_t len = rng() % 30;
            for (size_t k = 0; k < len; ++k) v.push_back(v[from + k]);
        } else {
            v.push_back(static_cast<uint8_t>('a' + rng() % letters));
        }
    }
    v.resize(n);
    return v;
}

// Runs of 1 to maxRun bytes of a few values.
std::vector<uint8_t> runs(size_t n, uint32_t seed, uint32_t values, uint32_t maxRun) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) v.insert(v.end(), 1 + rng() % maxRun, static_cast<uint8_t>(rng() % values));
    v.resize(n);
    return v;
}

// 32-bit texels of 64x64 sprites: shaded discs on transparent ground, so
// runs of zeros, pixels repeated with a period of 4 and gradients.
std::vector<uint8_t> texels(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        const int cx = 16 + int(rng() % 32), cy = 16 + int(rng() % 32), r = 8 + int(rng() % 16);
        const uint8_t hue[3] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
        const bool flat = rng() % 2 == 0;  // one colour throughout
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 > r * r) {
                    v.insert(v.end(), 4, 0);
                    continue;
                }
                const int shade = flat ? 255 : 255 - d2 * 160 / (r * r);
                for (int c = 0; c < 3; ++c) v.push_back(static_cast<uint8_t>(hue[c] * shade / 255));
                v.push_back(0xFF);
            }
        }
    }
    v.resize(n);
    return v;
}

// Random bytes with long copies of earlier stretches, from distances that
// reach to the window's far end and past it.
std::vector<uint8_t> copies(size_t n, uint32_t seed) {
    static const size_t distances[] = {19, 20, 37, 100, 4000, 8100, 8119, 8120, 8121, 8140,
                                       8155, 8160, 8165, 8170, 8172, 8173, 8174, 8180, 8191};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v = packtest::randomBytes(9000, seed);
    while (v.size() < n) {
        const size_t distance = distances[rng() % (sizeof distances / sizeof *distances)];
        for (size_t k = 36 + rng() % 200; k > 0; --k) v.push_back(v[v.size() - distance]);
        for (size_t k = rng() % 4; k > 0; --k) v.push_back(static_cast<uint8_t>(rng()));
    }
    v.resize(n);
    return v;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<Case> cases() {
    std::vector<Case> c = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"one zero byte", {0}},
        {"two bytes", {1, 2}},
        {"three equal", run(3, 7)},
        {"eighteen zeros", run(18, 0)},
        {"nineteen zeros", run(19, 0)},
        {"run of zeros past the ring", run(3 * kRingSize + 5, 0)},
        {"run of 0xff", run(20000, 0xff)},
        {"8-bit counters", counters(40000, 1, 0, 1)},
        {"16-bit counters", counters(70000, 2, 0, 1)},
        {"16-bit counters from 0xff00", counters(30000, 2, 0xff00, 1)},
        {"32-bit counters", counters(70000, 4, 0, 1)},
        {"32-bit counters stepping 7", counters(50000, 4, 123456, 7)},
        {"32-bit counters counting down", counters(50000, 4, 0xffffffffu, 0xffffffffu)},
        {"big-endian 16-bit counters", bigEndianCounters(60000, 2)},
        {"big-endian 32-bit counters", bigEndianCounters(60000, 4)},
        {"random bytes", packtest::randomBytes(50000, 1)},
        {"random bits", randomBits(50000, 2, 0, 1)},
        {"random bits of 0x00 and 0xff", randomBits(30000, 3, 0, 0xff)},
        {"three letters", smallAlphabet(60000, 4, 3)},
        {"two letters", smallAlphabet(40000, 5, 2)},
        {"mixed", packtest::mixedBytes(100000, 6)},
        {"mixed short", packtest::mixedBytes(700, 7)},
        {"random then zeros", concat(packtest::randomBytes(9000, 8), run(9000, 0))},
        {"zeros then counters", concat(run(100, 0), counters(20000, 2, 0, 1))},
        {"runs of four values", runs(200000, 9, 4, 300)},
        {"short runs of two values", runs(60000, 10, 2, 40)},
        {"texels", texels(150000, 11)},
        {"texels then text", concat(texels(40000, 12), packtest::mixedBytes(40000, 13))},
        {"copies from near and far", copies(120000, 14)},
    };
    // Repeats of every short period, and the runs and repeats of a period
    // that begin amid other bytes.
    for (size_t period = 4; period <= 40; ++period)
        if (period != 17 && period != 18 && period != 19)
            c.push_back({"period " + std::to_string(period), periodic(3 * kRingSize + 333, period, uint32_t(period))});
    for (size_t period = 1; period <= 20; ++period) {
        std::vector<uint8_t> v = packtest::randomBytes(50, uint32_t(100 + period));
        for (int piece = 0; piece < 300; ++piece)
            v = concat(concat(v, periodic(19 + (piece * 7) % 90, period, uint32_t(piece))),
                       packtest::randomBytes(1 + piece % 5, uint32_t(piece)));
        c.push_back({"pieces of period " + std::to_string(period), v});
    }
    // A run that ends with the input at every distance of the last keys.
    for (uint32_t n = 1; n <= 60; ++n)
        c.push_back({"run ending the input after " + std::to_string(n), concat(packtest::randomBytes(30, n), run(n, 5))});
    // Ends of input about the wrap of the packer's own ring, twice the
    // stream's.
    for (uint32_t n : {16366u, 16383u, 16384u, 16385u, 16401u, 16402u, 32768u, 32786u})
        c.push_back({"mixed of " + std::to_string(n), packtest::mixedBytes(n, n)});
    for (uint32_t n : {16383u, 16384u, 16385u, 16402u, 24576u, 24594u})
        c.push_back({"texels of " + std::to_string(n), texels(n, n)});
    for (size_t period : {1u, 2u, 3u, 17u, 18u, 19u, 255u, 8173u, 8174u, 8175u, 8190u, 8191u, 8192u, 8193u, 8210u})
        c.push_back({"period " + std::to_string(period), periodic(3 * kRingSize + 333, period, uint32_t(period))});
    // The end of the input at every distance from the ring's wrap, where
    // keys past the input are the ring's old bytes.
    for (uint32_t n : {8170u, 8173u, 8174u, 8175u, 8176u, 8191u, 8192u, 8193u, 8209u, 8210u, 8211u, 16384u, 16400u})
        c.push_back({"mixed of " + std::to_string(n), packtest::mixedBytes(n, n)});
    for (uint32_t n = 1; n <= 40; ++n) c.push_back({"random of " + std::to_string(n), packtest::randomBytes(n, n)});
    for (uint32_t n = 1; n <= 40; ++n) c.push_back({"period 3 of " + std::to_string(n), periodic(n, 3, n)});
    return c;
}

TEST(LzssPacker, WritesTheSameBytesAsTheTreeSearch) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> expected = referenceCompress(c.data.data(), static_cast<uint32_t>(c.data.size()));
        EXPECT_EQ(pack(c.data), expected);
    }
}

TEST(LzssPacker, WritesTheSameBytesAsTheTreeSearchOnRandomMixtures) {
    // Pieces of every kind above, glued at random, so that prefixes fill,
    // empty and refill while the tree keeps its history.
    std::mt19937 rng(99);
    for (int round = 0; round < 30; ++round) {
        std::vector<uint8_t> in;
        const size_t target = 1000 + rng() % 60000;
        while (in.size() < target) {
            const size_t n = 1 + rng() % 6000;
            const uint32_t seed = rng();
            switch (rng() % 9) {
            case 0: in = concat(in, run(n, static_cast<uint8_t>(seed))); break;
            case 1: in = concat(in, counters(n, 1 + int(seed % 4), seed, 1 + seed % 3)); break;
            case 2: in = concat(in, packtest::randomBytes(n, seed)); break;
            case 3: in = concat(in, randomBits(n, seed, static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed >> 16))); break;
            case 4: in = concat(in, smallAlphabet(n, seed, 2 + seed % 5)); break;
            case 5: in = concat(in, periodic(n, 1 + seed % 40, seed)); break;
            case 6: in = concat(in, runs(n, seed, 1 + seed % 4, 1 + seed % 100)); break;
            case 7: in = concat(in, texels(n, seed)); break;
            default: in = concat(in, packtest::mixedBytes(n, seed)); break;
            }
        }
        SCOPED_TRACE(round);
        EXPECT_EQ(pack(in), referenceCompress(in.data(), static_cast<uint32_t>(in.size())));
    }
}

}  // namespace
