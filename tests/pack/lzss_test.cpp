#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pack/LzssUtil.hpp"
#include "pack_test_util.hpp"

namespace {

using packtest::Block;
using packtest::mixedBytes;
using packtest::randomBytes;
using packtest::toVector;

std::vector<uint8_t> pack(const std::vector<uint8_t>& in) {
    uint32_t len = 0;
    Block b(lzssCompress(in.data(), static_cast<uint32_t>(in.size()), &len));
    EXPECT_TRUE(b);
    return b ? toVector(b.get(), len) : std::vector<uint8_t>{};
}

// Unpacks from an exactly sized heap copy of the stream into an exactly
// sized block, so that the sanitizers see any access past either end.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& stream, uint32_t outSize, uint32_t* produced = nullptr) {
    Block in(static_cast<uint8_t*>(std::calloc(stream.size() ? stream.size() : 1, 1)));
    if (!stream.empty()) std::memcpy(in.get(), stream.data(), stream.size());
    Block out(lzssDecompress(in.get(), static_cast<uint32_t>(stream.size()), outSize, nullptr, produced));
    EXPECT_TRUE(out);
    return out ? toVector(out.get(), outSize) : std::vector<uint8_t>{};
}

// Writes items of the stream format by hand.
struct StreamBuilder {
    std::vector<uint8_t> bytes;
    int bits = 0;
    void put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((v >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
            ++bits;
        }
    }
    StreamBuilder& literal(uint8_t b) {
        put(1, 1);
        put(b, 8);
        return *this;
    }
    StreamBuilder& match(uint32_t pos, uint32_t len) {
        put(0, 1);
        put(pos, 13);
        put(len - 3, 4);
        return *this;
    }
    StreamBuilder& end() {
        put(0, 14);
        return *this;
    }
    // Only the first n bits of the end code.
    StreamBuilder& partialEnd(int n) {
        put(0, n);
        return *this;
    }
};

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Literals 1, 2, ..., n: a run as long as a body that packs badly has.
StreamBuilder literals(int n) {
    StreamBuilder b;
    for (int v = 1; v <= n; ++v) b.literal(static_cast<uint8_t>(v));
    return b;
}

std::vector<uint8_t> countTo(int n, int zeros = 0) {
    std::vector<uint8_t> v;
    for (int k = 1; k <= n; ++k) v.push_back(static_cast<uint8_t>(k));
    v.resize(v.size() + static_cast<size_t>(zeros), 0);
    return v;
}

TEST(Lzss, PacksTheReferenceExamplesByteForByte) {
    struct Case {
        std::string input;
        std::vector<uint8_t> stream;
    } cases[] = {
        {"", {0x00}},
        {"abc", {0xb0, 0xd8, 0xac, 0x60, 0x00}},
        {"aaaaaaaaaa", {0xb0, 0x80, 0x02, 0xc0, 0x00}},
        {"abcabcabcabc", {0xb0, 0xd8, 0xac, 0x60, 0x00, 0xb0, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        EXPECT_EQ(pack(bytesOf(c.input)), c.stream);
        uint32_t produced = 99;
        EXPECT_EQ(unpack(c.stream, static_cast<uint32_t>(c.input.size()), &produced), bytesOf(c.input));
        EXPECT_EQ(produced, c.input.size());
    }
}

TEST(Lzss, ReadsHandWrittenStreams) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        uint32_t outSize;
        std::vector<uint8_t> expected;
        uint32_t produced;
    } cases[] = {
        // The end code's last bits may be missing: bits past the input are 0.
        {"the end code's tail is missing", StreamBuilder().literal('x').literal('y').partialEnd(6).bytes, 2, {'x', 'y'}, 2},
        {"no end code at all before the output is full", StreamBuilder().literal('x').literal('y').bytes, 3,
         {'x', 'y', 0}, 2},
        {"a run from the position just behind the write position",
         StreamBuilder().literal('z').match(1, 5).end().bytes, 6, {'z', 'z', 'z', 'z', 'z', 'z'}, 6},
        {"a match from never-written ring positions gives zeros",
         StreamBuilder().literal(7).match(100, 3).end().bytes, 4, {7, 0, 0, 0}, 4},
        {"a stream asking for more than the output size stops there",
         StreamBuilder().literal('a').match(1, 18).end().bytes, 5, {'a', 'a', 'a', 'a', 'a'}, 5},
        {"literals past the output size are not written",
         StreamBuilder().literal(1).literal(2).literal(3).end().bytes, 2, {1, 2}, 2},
        {"a stream that ends early leaves zeros and says so",
         StreamBuilder().literal(9).end().bytes, 3, {9, 0, 0}, 1},
        {"an empty stream is an end code", {}, 2, {0, 0}, 0},
        {"a long run of literals", literals(20).end().bytes, 20, countTo(20), 20},
        {"a long run of literals, then a match from its start", literals(16).match(1, 4).end().bytes, 20,
         [] { std::vector<uint8_t> v = countTo(16); v.insert(v.end(), {1, 2, 3, 4}); return v; }(), 20},
        {"a long run of literals past the output size", literals(20).end().bytes, 11, countTo(11), 11},
        {"a long run of literals that ends early", literals(14).end().bytes, 20, countTo(14, 6), 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t produced = 99;
        EXPECT_EQ(unpack(c.stream, c.outSize, &produced), c.expected);
        EXPECT_EQ(produced, c.produced);
    }
}

TEST(Lzss, MatchesOfEveryShortDistanceAndLengthRepeatWhatTheyWrite) {
    // Twenty distinct literals, one match of each distance and length, then
    // literals after it (many, or none so that the match ends the block).
    // Each copied byte is the byte dist places before it.
    for (uint32_t dist = 1; dist <= 20; ++dist) {
        for (uint32_t len = 3; len <= 18; ++len) {
            for (int tail : {40, 0}) {
                StreamBuilder sb = literals(20);
                std::vector<uint8_t> expected = countTo(20);
                sb.match(21 - dist, len);  // ring position of output byte 20 - dist
                for (uint32_t k = 0; k < len; ++k) expected.push_back(expected[expected.size() - dist]);
                for (int k = 0; k < tail; ++k) {
                    sb.literal(static_cast<uint8_t>(200 + k));
                    expected.push_back(static_cast<uint8_t>(200 + k));
                }
                sb.end();
                SCOPED_TRACE("distance " + std::to_string(dist) + " length " + std::to_string(len) + " tail " +
                             std::to_string(tail));
                uint32_t produced = 0;
                EXPECT_EQ(unpack(sb.bytes, static_cast<uint32_t>(expected.size()), &produced), expected);
                EXPECT_EQ(produced, expected.size());
            }
        }
    }
}

TEST(Lzss, MatchesReadAcrossTheRingWrap) {
    // 8192 literals fill ring positions 1..8191 and then 0. A match at 8191
    // then reads position 8191, position 0 and position 1, which the match's
    // own first byte has just overwritten.
    StreamBuilder sb;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 8192; ++i) {
        const auto b = static_cast<uint8_t>(i * 7 + 3);
        sb.literal(b);
        expected.push_back(b);
    }
    sb.match(8191, 3).end();
    expected.push_back(expected[8190]);
    expected.push_back(expected[8191]);
    expected.push_back(expected[8190]);
    EXPECT_EQ(unpack(sb.bytes, static_cast<uint32_t>(expected.size())), expected);
}

TEST(Lzss, RoundTripsDataOfManyLengths) {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 64; ++n) lengths.push_back(n);
    for (size_t n : {100, 255, 256, 1000, 8173, 8191, 8192, 8193, 8210, 20000, 70001}) lengths.push_back(n);
    for (size_t n : lengths) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<uint8_t> in = kind == 0   ? randomBytes(n, static_cast<uint32_t>(n))
                                      : kind == 1 ? mixedBytes(n, static_cast<uint32_t>(n))
                                                  : std::vector<uint8_t>(n, 0);
            SCOPED_TRACE("length " + std::to_string(n) + " kind " + std::to_string(kind));
            std::vector<uint8_t> stream = pack(in);
            ASSERT_LE(stream.size(), std::max<size_t>(2 * n, 2));
            ASSERT_GE(stream.size(), 1u);
            uint32_t produced = 0;
            ASSERT_EQ(unpack(stream, static_cast<uint32_t>(n), &produced), in);
            EXPECT_EQ(produced, n);
        }
    }
}

TEST(Lzss, PeriodicDataPastTheRingSizeRoundTrips) {
    // Periods around the ring size make matches reach back across the wrap
    // and through ring position 0.
    for (size_t period : {3, 17, 8191, 8192, 8193}) {
        std::vector<uint8_t> unit = randomBytes(period, static_cast<uint32_t>(period));
        std::vector<uint8_t> in;
        while (in.size() < 3 * 8192 + 5) in.insert(in.end(), unit.begin(), unit.end());
        SCOPED_TRACE("period " + std::to_string(period));
        std::vector<uint8_t> stream = pack(in);
        EXPECT_EQ(unpack(stream, static_cast<uint32_t>(in.size())), in);
        if (period < 100) {
            // Close to the best the format can do: 18 bytes per 18-bit match.
            EXPECT_LT(stream.size(), in.size() / 7);
        }
    }
}

TEST(Lzss, DecodesIntoTheCallersBlock) {
    std::vector<uint8_t> in = mixedBytes(5000, 1);
    std::vector<uint8_t> stream = pack(in);
    std::vector<uint8_t> out(in.size(), 0xEE);
    uint32_t produced = 0;
    EXPECT_EQ(lzssDecompress(stream.data(), static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(out.size()),
                             out.data(), &produced),
              out.data());
    EXPECT_EQ(produced, in.size());
    EXPECT_EQ(out, in);
}

TEST(Lzss, CorruptStreamsStayInsideTheirBuffers) {
    // Random streams, exactly sized buffers: the sanitizers catch any access
    // outside them; every call must end and report at most the output size.
    for (uint32_t seed = 0; seed < 300; ++seed) {
        std::vector<uint8_t> junk = randomBytes(seed % 97, seed);
        uint32_t produced = 0;
        const uint32_t outSize = (seed * 37) % 300;
        unpack(junk, outSize, &produced);
        EXPECT_LE(produced, outSize);
    }
}

}  // namespace
