/*
 * Pins down the byte scrambler in three ways: by stored orders worked out by hand, by which bytes
 * at the end of a buffer stay as they were, and by round trips over many lengths and parameter
 * records. The scrambler works in place, so the helpers build counting buffers and return a
 * changed copy to compare with the plain one. Exact orders matter because a round trip alone would
 * still pass if both directions changed the format in the same way.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "pack/Scramble.hpp"
#include "pack/ScrambleParam.hpp"
#include "pack_test_util.hpp"

namespace {

using packtest::randomBytes;

// Takes the vector by value, so the caller's plain bytes survive the in-place scrambling and can
// be compared with the result.
std::vector<uint8_t> scrambled(std::vector<uint8_t> v, uint8_t start, uint8_t step, int32_t block, int32_t limit) {
    scrambleData(start, v.data(), static_cast<uint32_t>(v.size()), step, block, limit);
    return v;
}

// With the default first value, byte i holds i + 1, so a stored value tells which position it came
// from. Values wrap after 255.
std::vector<uint8_t> iota(size_t n, uint8_t first = 1) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(Scramble, StoresBlocksInterleavedAndReversed) {
    // With a zero key the stored order shows plainly. (An odd last byte of
    // the buffer never takes part, so a 5-byte block needs an even length.)
    EXPECT_EQ(scrambled(iota(10), 0, 0, 5, 10), (std::vector<uint8_t>{5, 3, 1, 4, 2, 10, 8, 6, 9, 7}));
    // An even block follows the same rule: from the last byte back in steps of two (4, 2), then
    // from the one before it (3, 1).
    EXPECT_EQ(scrambled(iota(4), 0, 0, 4, 4), (std::vector<uint8_t>{4, 2, 3, 1}));
    // The key advances by the step after each stored byte, in storage order.
    const uint8_t k = 0x10, s = 0x21;
    // Block and limit are both 5, so one block is processed. Its keys are 0x10, 0x31, 0x52, 0x73
    // and 0x94, making the first stored byte 5 ^ 0x10 = 0x15.
    std::vector<uint8_t> keyed = scrambled(iota(10), k, s, 5, 5);
    EXPECT_EQ(std::vector<uint8_t>(keyed.begin(), keyed.begin() + 5),
              (std::vector<uint8_t>{uint8_t(5 ^ k), uint8_t(3 ^ (k + s)), uint8_t(1 ^ (k + 2 * s)),
                                    uint8_t(4 ^ (k + 3 * s)), uint8_t(2 ^ (k + 4 * s))}));
    EXPECT_EQ(std::vector<uint8_t>(keyed.begin() + 5, keyed.end()), (std::vector<uint8_t>{6, 7, 8, 9, 10}))
        << "the second block starts at the limit";
    // The key runs on from one block to the next: two 4-byte blocks.
    std::vector<uint8_t> two = scrambled(iota(8), 0, 1, 4, 8);
    // The fifth stored byte is 8 ^ 4 = 12; a key that restarted with each block would give 8 ^ 0 =
    // 8.
    EXPECT_EQ(two, (std::vector<uint8_t>{4 ^ 0, 2 ^ 1, 3 ^ 2, 1 ^ 3, 8 ^ 4, 6 ^ 5, 7 ^ 6, 5 ^ 7}));
}

TEST(Scramble, LeavesTheRightBytesAlone) {
    // In the case of 161 bytes, the remainder of 1 is under a quarter of 16 and the length is odd;
    // each holds one byte back, so 159 change. With limit 17 the second block starts at 16, still
    // below it, and runs on to 32.
    struct Case {
        const char* what;
        size_t length;
        int32_t block, limit;
        size_t changedUpTo;  // bytes [0, changedUpTo) are rewritten, the rest kept
    } cases[] = {
        {"length 0", 0, 8, 100, 0},
        {"length 1", 1, 8, 100, 0},
        {"length 2 with a block of 12: the remainder is under a quarter block", 2, 12, 100, 0},
        {"ten blocks and a byte: the last two bytes stay", 10 * 16 + 1, 16, 1000, 10 * 16 - 1},
        {"a remainder of a quarter block or more is a short block", 16 + 5, 16, 1000, 16 + 4},
        {"only blocks that start below the limit", 64, 16, 32, 32},
        {"a block starting below the limit is processed whole", 64, 16, 17, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> plain = iota(c.length);
        std::vector<uint8_t> out = scrambled(plain, 0x55, 0x13, c.block, c.limit);
        for (size_t i = c.changedUpTo; i < c.length; ++i) EXPECT_EQ(out[i], plain[i]) << "byte " << i;
        // The range is compared as a whole, since a single byte may by chance keep its value after
        // the move and the XOR.
        if (c.changedUpTo > 0) {
            EXPECT_NE(std::vector<uint8_t>(out.begin(), out.begin() + c.changedUpTo),
                      std::vector<uint8_t>(plain.begin(), plain.begin() + c.changedUpTo));
        }
        // The whole processed region round-trips, also past a limit that is
        // not a multiple of the block size.
        unscrambleData(0x55, out.data(), static_cast<uint32_t>(out.size()), 0x13, c.block, c.limit);
        EXPECT_EQ(out, plain);
    }
}

TEST(Scramble, RoundTripsEveryLengthWithEveryRecord) {
    std::vector<ScrambleParamInf> records = {ARC_HEADER_PARAM, ARC_DIR_PARAM, REPLAY_PARAM_A, REPLAY_PARAM_B,
                                             SCORE_PARAM_C, {0x00, 0x01, 1, 3}, {0xFF, 0xFF, 7, 21}};
    records.insert(records.end(), std::begin(ARC_ENTRY_PARAM), std::end(ARC_ENTRY_PARAM));
    for (const ScrambleParamInf& p : records) {
        // Every length below 80 is tried, then steps of 37; the odd step makes the longer lengths
        // alternate between even and odd.
        for (size_t n = 0; n < 1200; n += (n < 80 ? 1 : 37)) {
            std::vector<uint8_t> plain = randomBytes(n, static_cast<uint32_t>(n));
            std::vector<uint8_t> v = plain;
            scrambleData(p, v.data(), static_cast<uint32_t>(n));
            unscrambleData(p, v.data(), static_cast<uint32_t>(n));
            ASSERT_EQ(v, plain) << "length " << n << " block " << p.m_blockSize;
        }
    }
}

TEST(Scramble, FixedRecordsAreSound) {
    std::vector<ScrambleParamInf> records = {ARC_HEADER_PARAM, ARC_DIR_PARAM, REPLAY_PARAM_A, REPLAY_PARAM_B,
                                             SCORE_PARAM_C};
    records.insert(records.end(), std::begin(ARC_ENTRY_PARAM), std::end(ARC_ENTRY_PARAM));
    for (const ScrambleParamInf& p : records) {
        EXPECT_NE(p.m_step, 0);
        EXPECT_GE(p.m_blockSize, 4) << "a block must be long enough to reorder";
        EXPECT_GT(p.m_limit, 0);
        // A limit that is a multiple of the block size falls between two blocks, so no full block
        // straddles it.
        if (p.m_limit != SCRAMBLE_WHOLE_BUFFER) {
            EXPECT_EQ(p.m_limit % p.m_blockSize, 0);
        }
    }
    // The 16 header bytes are scrambled whole.
    std::vector<uint8_t> header = iota(16);
    scrambleData(ARC_HEADER_PARAM, header.data(), 16);
    for (size_t i = 0; i < 16; ++i) EXPECT_NE(header[i], i + 1) << "header byte " << i << " kept";
}

TEST(Scramble, BadBlockSizeLeavesTheBufferUnchanged) {
    std::vector<uint8_t> v = iota(32);
    for (int32_t block : {0, -4}) {
        EXPECT_EQ(scrambleData(1, v.data(), 32, 1, block, 32), v.data());
        EXPECT_EQ(v, iota(32));
    }
}

}  // namespace
