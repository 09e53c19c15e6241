// The score file: the defaults of a fresh install, the file image byte for
// byte, the chunk-by-chunk load checks and the writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "game/score.hpp"
#include "records_support.hpp"
#include "support/test_support.hpp"

using namespace records_test;

namespace {

// Used with the unique_ptr in imageOf: the buffer that buildImage returns is released with
// std::free, not with delete.
struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// Builds the file image and copies it into Bytes, so the raw buffer is freed on return. A null
// buffer is a non-fatal failure and gives empty Bytes, so the calling test carries on with an
// empty image.
Bytes imageOf(ScoreInf& s) {
    uint32_t size = 0;
    std::unique_ptr<uint8_t, FreeDeleter> p(s.buildImage(&size));
    EXPECT_TRUE(p);
    return p ? Bytes(p.get(), p.get() + size) : Bytes{};
}

// Records that differ from the defaults in every chunk: play count 100 + i
// in CR chunk i, and a name in the ST chunk.
std::unique_ptr<ScoreInf> markedScore() {
    // A null pointer with size 0 stands for "no file", so the object starts from the defaults and
    // the marks below are the only differences.
    auto s = std::make_unique<ScoreInf>(nullptr, 0);
    for (int i = 0; i < kScoreCrCount; ++i) {
        s->m_cr[i].m_playCount = 100 + static_cast<uint32_t>(i);
        // The slot i % 5 spreads the marks over the difficulties: chunks 0 to 6 use 0, 1, 2, 3, 4,
        // 0, 1. The date has eight different bytes, so a swapped or dropped byte would show.
        // RoundTripIsByteForByte reads it back from chunk 2 at [2][3].
        s->m_cr[i].m_ranking[i % 5][3].m_date = 0x0102030405060708LL;
        s->m_cr[i].m_cards[i].m_attempts = 7;
        std::strcpy(s->m_cr[i].m_cards[i].m_name, "A card");
    }
    // Names are eight characters padded with spaces, and the copy brings no terminator. The tests
    // therefore build their strings with an explicit length of 8.
    std::memcpy(s->m_st.m_name, "MARKED  ", 8);
    // With these marks RoundTripIsByteForByte expects isExtraUnlocked(0) to be true, while
    // FreshInstall expects false. ImageLayout finds the two flags together as the byte 0x11.
    s->m_st.m_endings[6] = SCORE_ENDING_SEEN | SCORE_ENDING_NORMAL_OR_HARDER;
    s->m_st.m_musicHeard[31] = 1;
    return s;
}

// Undoes the packing of an image, taking both sizes from its header. It checks nothing itself, so
// pass it an image whose header is right.
Bytes bodyOf(const Bytes& image) {
    const auto h = readAt<ScoreFileHeaderInf>(image, 0);
    return unpackBody(image.data() + SCORE_HEADER_SIZE, h.m_packedSize, h.m_unpackedSize, {SCORE_PARAM_C});
}

// The reverse of bodyOf: wraps any body in a header that fits it, however broken the chunks inside
// are. This lets a test damage one chunk and still get past the header checks. Chunk checksums are
// not touched, so a caller that edits a chunk and wants it accepted must renew its checksum first.
Bytes imageWithBody(const Bytes& body) {
    const Bytes packed = packBody(body, {SCORE_PARAM_C});
    ScoreFileHeaderInf h{};
    std::memcpy(h.m_tag, "QVS1", 4);
    h.m_version = 2;
    h.m_fixed256 = 256;
    h.m_packedSize = static_cast<uint32_t>(packed.size());
    h.m_unpackedSize = static_cast<uint32_t>(body.size());
    // The file size counts the 24 header bytes too, so 1000 packed bytes would give 1024.
    h.m_fileSize = h.m_packedSize + 24;
    Bytes image(sizeof h + packed.size());
    std::memcpy(image.data(), &h, sizeof h);
    std::memcpy(image.data() + sizeof h, packed.data(), packed.size());
    return image;
}

// Loads an image as the constructor would get it from a file. An empty vector is turned into a
// null pointer explicitly, because data() of an empty vector need not be null.
std::unique_ptr<ScoreInf> parsed(const Bytes& image) {
    return std::make_unique<ScoreInf>(image.empty() ? nullptr : image.data(), static_cast<uint32_t>(image.size()));
}

// Compares the whole header byte for byte, so the three size fields must still be zero. That holds
// for an object on its defaults, but not for one that took its header from a file, as
// RoundTripIsByteForByte shows.
void expectFreshHeader(const ScoreInf& s) {
    ScoreFileHeaderInf fresh{};
    std::memcpy(fresh.m_tag, "QVS1", 4);
    fresh.m_version = 2;
    fresh.m_fixed256 = 256;
    EXPECT_EQ(bytesOf(s.m_header), bytesOf(fresh));
}

TEST(ScoreDefaults, FreshInstall) {
    auto s = std::make_unique<ScoreInf>(nullptr, 0);
    expectFreshHeader(*s);
    for (const ScoreCRInf& cr : s->m_cr) {
        EXPECT_EQ(std::memcmp(cr.m_head.m_tag, "CR", 2), 0);
        EXPECT_EQ(cr.m_head.m_version, 2);
        EXPECT_EQ(cr.m_head.m_size, SCORE_CR_SIZE);
        for (const auto& difficulty : cr.m_ranking) {
            for (int i = 0; i < kScoreRankingSize; ++i) {
                // 1,000,000 points down to 100,000, kept in tens.
                EXPECT_EQ(difficulty[i].m_score, 100000u - 10000u * i);
                EXPECT_EQ(difficulty[i].m_stage, 1);
                EXPECT_EQ(difficulty[i].m_continues, 0);
                EXPECT_EQ(std::string(difficulty[i].m_name, 8), "--------");
                // The byte behind the eight name characters has to be zero, because it ends the
                // name when it is read as a C string.
                EXPECT_EQ(difficulty[i].m_nameEnd, 0);
                EXPECT_EQ(static_cast<int64_t>(difficulty[i].m_date), 0);
            }
        }
        EXPECT_EQ(cr.m_playCount, 0u);
        for (int c = 0; c < kScoreCardCount; ++c) {
            EXPECT_EQ(cr.m_cards[c].m_number, static_cast<uint32_t>(c));
            EXPECT_EQ(cr.m_cards[c].m_captures, 0u);
        }
    }
    // Samples of the card-to-difficulty table as pairs of card number and difficulty. Neighbouring
    // cards such as 53 to 55 have different values, so a table shifted by one entry would fail.
    struct Card {
        int card, difficulty;
    } cards[] = {{0, 2}, {1, 3}, {2, 0}, {3, 1}, {53, 3}, {54, 1}, {55, 2}, {57, 0}, {92, 3},
                 {93, 1}, {96, 0}, {99, 3}, {100, 4}, {112, 4}};
    for (const Card& c : cards) EXPECT_EQ(s->m_cr[3].m_cards[c.card].m_difficulty, c.difficulty) << c.card;

    EXPECT_EQ(std::memcmp(s->m_st.m_tag, "ST", 2), 0);
    EXPECT_EQ(s->m_st.m_size, SCORE_ST_SIZE);
    EXPECT_EQ(std::string(s->m_st.m_name, 8), "        ");
    EXPECT_FALSE(s->m_st.isExtraUnlocked(0));
}

TEST(ScoreDefaults, FillerComesFromTheRandomGenerator) {
    // The copy must be taken before the object is built. It then yields the same numbers that the
    // constructor draws from g_rand, without advancing g_rand itself.
    RandInf expected = g_rand;
    auto a = std::make_unique<ScoreInf>(nullptr, 0);
    // Holds only while the constructor draws nothing from g_rand before the filler and fills it in
    // index order, one getU16 per entry.
    for (uint16_t v : a->m_st.m_filler) ASSERT_EQ(v, expected.getU16());
    // The first object moved g_rand on, so a second one gets other filler. Two default objects are
    // therefore not equal byte for byte.
    auto b = std::make_unique<ScoreInf>(nullptr, 0);
    EXPECT_NE(std::memcmp(a->m_st.m_filler, b->m_st.m_filler, sizeof a->m_st.m_filler), 0);
}

TEST(ScoreFile, ImageLayout) {
    auto s = markedScore();
    const Bytes image = imageOf(*s);
    const auto h = readAt<ScoreFileHeaderInf>(image, 0);
    EXPECT_EQ(std::string(h.m_tag, 4), "QVS1");
    EXPECT_EQ(h.m_version, 2);
    EXPECT_EQ(h.m_fixed256, 256u);
    EXPECT_EQ(h.m_unpackedSize, 126452u);
    EXPECT_EQ(h.m_fileSize, h.m_packedSize + 24);
    EXPECT_EQ(image.size(), h.m_fileSize);

    const Bytes body = bodyOf(image);
    ASSERT_EQ(body.size(), 126452u);
    for (int i = 0; i < kScoreCrCount; ++i) {
        SCOPED_TRACE(i);
        // Chunks lie back to back without padding, CR 0 to 6 and then ST, so chunk i starts at i
        // times the CR size. Seven CR chunks and one ST chunk make up the 126452 bytes.
        const size_t at = static_cast<size_t>(i) * SCORE_CR_SIZE;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[at]), 2), "CR");
        EXPECT_EQ(readAt<uint16_t>(body, at + 2), 2);
        EXPECT_EQ(readAt<uint32_t>(body, at + 8), SCORE_CR_SIZE);
        EXPECT_EQ(readAt<uint32_t>(body, at + 12), static_cast<uint32_t>(i));
        // The checksum sits at bytes 4 to 7 of the chunk, before the range it covers, so storing
        // it does not change the sum.
        EXPECT_EQ(readAt<uint32_t>(body, at + 4), ScoreChunkInf::calcChecksum(&body[at], SCORE_CR_SIZE));
        EXPECT_EQ(readAt<uint32_t>(body, at + 1416), 100u + i);
        // The chunk is the record exactly as held.
        EXPECT_EQ(std::memcmp(&body[at], &s->m_cr[i], SCORE_CR_SIZE), 0);
    }
    const size_t st = 7 * SCORE_CR_SIZE;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[st]), 2), "ST");
    EXPECT_EQ(readAt<uint32_t>(body, st + 8), SCORE_ST_SIZE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[st + 12]), 8), "MARKED  ");
    EXPECT_EQ(readAt<uint32_t>(body, st + 4), ScoreChunkInf::calcChecksum(&body[st], SCORE_ST_SIZE));
    // Offsets are counted from the start of the ST chunk: the endings begin at byte 22 and the
    // music flags at byte 38. The marks from markedScore are entry 6 and entry 31.
    EXPECT_EQ(body[st + 22 + 6], 0x11);
    EXPECT_EQ(body[st + 38 + 31], 1);
    // The checksum covers the size and the name but not the tag or version.
    uint32_t sum = 0;
    // Adds the bytes up by hand instead of calling calcChecksum, so an error in that function
    // cannot hide on both sides of the comparison.
    for (size_t i = st + 8; i < st + SCORE_ST_SIZE; ++i) sum += body[i];
    EXPECT_EQ(readAt<uint32_t>(body, st + 4), sum);
}

// The sum is of bytes 8 onwards, carried into 32 bits, for chunks of any
// length: all-0xFF bodies give the largest byte sums, bytes 0-7 are left out.
TEST(ScoreFile, ChunkChecksumOfEveryLength) {
    // The lengths sit on both sides of 8, 16 and 24, where a sum taken in blocks has to deal with
    // left-over bytes. The last one gives 255 * 69992 = 17847960, far more than 16 bits hold.
    // Sizes 0 and 8 have nothing to add and must give 0.
    for (uint32_t size : {0u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 100u, 70000u}) {
        Bytes chunk(size, 0xFF);
        // The first eight bytes get another non-zero value, so counting any of them would make the
        // sum wrong.
        for (size_t i = 0; i < chunk.size() && i < 8; ++i) chunk[i] = 0x7F;
        const uint32_t expected = size > 8 ? 255u * (size - 8) : 0u;
        EXPECT_EQ(ScoreChunkInf::calcChecksum(chunk.data(), size), expected) << size;
    }
    // Bytes of different values in one step: 1 + 2 + ... + 16 = 136.
    Bytes ramp(8);
    for (uint8_t v = 1; v <= 16; ++v) ramp.push_back(v);
    EXPECT_EQ(ScoreChunkInf::calcChecksum(ramp.data(), static_cast<uint32_t>(ramp.size())), 136u);
}

TEST(ScoreFile, RoundTripIsByteForByte) {
    auto a = markedScore();
    const Bytes first = imageOf(*a);
    auto b = parsed(first);
    EXPECT_EQ(bytesOf(b->m_header), Bytes(first.begin(), first.begin() + 24));
    // The compared records include the checksum fields. They agree because imageOf(*a) ran first:
    // building an image leaves the checksums in the records of the object as well.
    EXPECT_EQ(std::memcmp(b->m_cr, a->m_cr, sizeof a->m_cr), 0);
    EXPECT_EQ(bytesOf(b->m_st), bytesOf(a->m_st));
    EXPECT_TRUE(b->m_st.isExtraUnlocked(0));
    EXPECT_EQ(static_cast<int64_t>(b->m_cr[2].m_ranking[2][3].m_date), 0x0102030405060708LL);
    // Writing again gives the same file.
    EXPECT_EQ(imageOf(*b), first);
    // Building an image twice from one object must not change the result, although the first build
    // wrote checksums into the records.
    EXPECT_EQ(imageOf(*a), first);
}

// Which chunks a damaged body still gives: CR 0-6, then ST.
TEST(ScoreFile, ChunksLoadOneByOne) {
    auto marked = markedScore();
    // The damage is done to the unpacked body, which is packed again afterwards. A flipped byte
    // thus reaches the chunk checks instead of upsetting the unpacking.
    const Bytes good = bodyOf(imageOf(*marked));
    auto cr = [](int i) { return static_cast<size_t>(i) * SCORE_CR_SIZE; };
    const size_t st = cr(7);
    // Call this after all other edits to the chunk: the sum covers the size at byte 8 and the
    // index at byte 12.
    auto fixChecksum = [](Bytes& b, size_t at, uint32_t size) {
        writeAt<uint32_t>(b, at + 4, ScoreChunkInf::calcChecksum(&b[at], size));
    };

    // A bad checksum or version costs one chunk, since its size still leads to the next. A bad
    // tag, index or size ends the walk, and the later chunks stay on defaults. For the size past
    // the body, 19004 bytes remain from the start of CR 6 (17908 + 1096), and the case writes
    // 19005.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* loaded;  // one letter per chunk: L loaded, d default
        bool whole = false;  // every byte belonged to a valid chunk
    } cases[] = {
        {"intact", [](Bytes&) {}, "LLLLLLLL", true},
        {"a ranking byte flipped", [&](Bytes& b) { b[cr(2) + 16 + 5] ^= 0x40; }, "LLdLLLLL"},
        {"a card name byte flipped", [&](Bytes& b) { b[cr(6) + 1636 + 3] ^= 1; }, "LLLLLLdL"},
        {"version 1", [&](Bytes& b) { writeAt<uint16_t>(b, cr(3) + 2, 1); }, "LLLdLLLL"},
        {"ST checksum off by one", [&](Bytes& b) { writeAt<uint32_t>(b, st + 4, readAt<uint32_t>(b, st + 4) + 1); },
         "LLLLLLLd"},
        {"ST version 3", [&](Bytes& b) { writeAt<uint16_t>(b, st + 2, 3); }, "LLLLLLLd"},
        {"index 7 ends the walk", [&](Bytes& b) { writeAt<uint32_t>(b, cr(4) + 12, 7); }, "LLLLdddd"},
        {"unknown tag ends the walk", [&](Bytes& b) { b[cr(3)] = 'X'; }, "LLLddddd"},
        {"size below the head ends the walk", [&](Bytes& b) { writeAt<uint32_t>(b, cr(5) + 8, 15); }, "LLLLLddd"},
        {"size past the body ends the walk", [&](Bytes& b) { writeAt<uint32_t>(b, cr(6) + 8, 17909 + 1096); },
         "LLLLLLdd"},
        {"chunks in another order", [&](Bytes& b) {
             // Puts ST in front of the CR chunks. They still land in their own slots, because the
             // index field decides the place and not the position in the body.
             Bytes moved(b.begin() + st, b.end());
             moved.insert(moved.end(), b.begin(), b.begin() + st);
             b = moved;
         }, "LLLLLLLL", true},
        {"a chunk of another size is stepped over", [&](Bytes& b) {
             // A well-formed CR chunk in tag, version, index 0 and checksum, but 32 bytes long.
             // The walk moves on by those 32 bytes and finds the real chunks behind it. Everything
             // loads, yet the file counts as damaged because these bytes belonged to no valid
             // chunk.
             Bytes small(32, 0);
             small[0] = 'C';
             small[1] = 'R';
             writeAt<uint16_t>(small, 2, 2);
             writeAt<uint32_t>(small, 8, 32);
             fixChecksum(small, 0, 32);
             b.insert(b.begin(), small.begin(), small.end());
         }, "LLLLLLLL"},
        {"cut inside the ST head", [&](Bytes& b) { b.resize(st + 10); }, "LLLLLLLd"},
        {"cut inside CR 4", [&](Bytes& b) { b.resize(cr(4) + 500); }, "LLLLdddd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes body = good;
        c.damage(body);
        auto s = parsed(imageWithBody(body));
        for (int i = 0; i < kScoreCrCount; ++i) {
            const bool loaded = c.loaded[i] == 'L';
            // The play count tells the two outcomes apart: 100 + i came from the file, 0 is the
            // default.
            EXPECT_EQ(s->m_cr[i].m_playCount, loaded ? 100u + i : 0u) << "CR " << i;
        }
        EXPECT_EQ(std::string(s->m_st.m_name, 8), c.loaded[7] == 'L' ? "MARKED  " : "        ");
        EXPECT_EQ(s->m_damaged, !c.whole);
    }

    // The later duplicate of chunk 1 lands in slot 0.
    Bytes body = good;
    // A copy of chunk 1 with its index changed to 0 goes to the end of the body. The index is part
    // of the sum, so the checksum must be renewed or the copy would be refused. Slot 0 is filled
    // twice, and the later chunk wins with 101 instead of 100.
    Bytes dup(body.begin() + cr(1), body.begin() + cr(2));
    writeAt<uint32_t>(dup, 12, 0);
    fixChecksum(dup, 0, SCORE_CR_SIZE);
    body.insert(body.end(), dup.begin(), dup.end());
    EXPECT_EQ(parsed(imageWithBody(body))->m_cr[0].m_playCount, 101u);
}

// Bytes behind a whole file are no records: the records load, and the file
// counts as damaged, so that it is kept beside the next one.
TEST(ScoreFile, BytesBehindAWholeFileLoadTheRecordsAndMarkItDamaged) {
    auto marked = markedScore();
    Bytes image = imageOf(*marked);
    EXPECT_FALSE(parsed(image)->m_damaged);
    // One extra byte makes the image longer than the file size in its header, which is enough to
    // mark it damaged.
    image.push_back(0);
    auto s = parsed(image);
    for (int i = 0; i < kScoreCrCount; ++i) EXPECT_EQ(s->m_cr[i].m_playCount, 100u + i);
    EXPECT_TRUE(s->m_damaged);
}

TEST(ScoreFile, ForeignOrBrokenFilesGiveTheDefaults) {
    auto marked = markedScore();
    const Bytes good = imageOf(*marked);
    // Here the whole file is refused, unlike the single chunks in ChunksLoadOneByOne. The offsets
    // are those of the header: version at 8, packed size at 16, unpacked size at 20. The packed
    // size 0xFFFFFFF0 is chosen to wrap: adding the 24 header bytes in 32 bits gives 8, which
    // would look as if it fitted.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"no file", [](Bytes& b) { b.clear(); }},
        {"shorter than the header", [](Bytes& b) { b.resize(23); }},
        {"another tag", [](Bytes& b) { b[3] = '2'; }},
        {"version 1", [](Bytes& b) { writeAt<uint16_t>(b, 8, 1); }},
        {"version 3", [](Bytes& b) { writeAt<uint16_t>(b, 8, 3); }},
        {"cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"packed size past the file", [](Bytes& b) { writeAt<uint32_t>(b, 16, 0xFFFFFFF0u); }},
        {"unpacked size the codec cannot give", [](Bytes& b) { writeAt<uint32_t>(b, 20, 0x7FFFFFFFu); }},
        {"unscrambled body", [&](Bytes& b) {
             // Takes the body from the undamaged image and packs it with other parameters than the
             // loader uses. The packed size is corrected in the header, so the refusal does not
             // come from that field.
             Bytes body = bodyOf(good);
             Bytes packed = packBody(body, {});
             b.resize(24);
             writeAt<uint32_t>(b, 16, static_cast<uint32_t>(packed.size()));
             b.insert(b.end(), packed.begin(), packed.end());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = good;
        c.damage(image);
        auto s = parsed(image);
        for (const ScoreCRInf& cr : s->m_cr) EXPECT_EQ(cr.m_playCount, 0u);
        EXPECT_EQ(std::string(s->m_st.m_name, 8), "        ");
        // The header of this one case is left out of the comparison, since it may already have
        // been taken over when the body fails. The records must be defaults all the same.
        if (std::string(c.name) != "unscrambled body") expectFreshHeader(*s);
        // Only an empty image holds no records that the defaults replace.
        EXPECT_EQ(s->m_damaged, !image.empty());
    }
}

TEST(ScoreFile, CountersSaturate) {
    // The sum is limited without wrapping: 5 + 0xFFFFFFFF would be 4 in 32 bits, but the result
    // must be the cap. 99990 + 50 would be 100040 and stops at 99999. A value already above the
    // cap is not pulled down to it.
    struct Case {
        uint32_t value, add, cap, expected;
    } cases[] = {
        {0, 1, kScoreMaxCount, 1},
        {99998, 1, kScoreMaxCount, 99999},
        {99999, 1, kScoreMaxCount, 99999},
        {99990, 50, kScoreMaxCount, 99999},
        {215999990, 60, kScoreMaxPlayTime, 215999999},
        {5, 0xFFFFFFFFu, kScoreMaxPlayTime, 215999999},
        {300000, 1, kScoreMaxCount, 300000},  // already past the cap: left alone
    };
    for (const Case& c : cases) {
        uint32_t v = c.value;
        addCapped(v, c.add, c.cap);
        EXPECT_EQ(v, c.expected) << c.value << " + " << c.add;
    }
}

// Gives each test its own directory, working locks and an empty log. The object under test is
// either the global one from create() or a local one from markedScore(); both save to the same
// file name.
class ScoreSave : public ::testing::Test {
protected:
    void SetUp() override {
        // The locks must exist before the first save, which uses LOCK_FILE.
        g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
    }
    void TearDown() override {
        // Checked before the locks are deleted: every save in the test, failed ones included, must
        // have given the file lock back.
        EXPECT_EQ(g_mother.m_lockDepth[LOCK_FILE], 0);
        g_mother.deleteLocks();
        // Some tests use just a local object, so this also runs when there is no global one.
        ScoreInf::deleteGlobal();
    }
    testsupport::TempDir dir{true};
};

TEST_F(ScoreSave, SavedFileReadsBack) {
    ASSERT_NE(ScoreInf::create(), nullptr);  // no file yet: the defaults
    EXPECT_EQ(g_scoreInf->m_cr[0].m_playCount, 0u);
    expectFreshHeader(*g_scoreInf);
    g_scoreInf->m_cr[4].m_playCount = 12;
    std::memcpy(g_scoreInf->m_st.m_name, "NAME    ", 8);
    ASSERT_EQ(g_scoreInf->save(), 0);
    const Bytes written = testsupport::readBytes(dir / "scorekiro.dat");
    EXPECT_EQ(written, imageOf(*g_scoreInf));
    EXPECT_FALSE(std::filesystem::exists(dir / "scorekiro.dat.tmp"));

    // Dropping the object makes sure that the values checked next come from the file and not from
    // memory.
    ScoreInf::deleteGlobal();
    EXPECT_EQ(g_scoreInf, nullptr);
    ASSERT_NE(ScoreInf::create(), nullptr);
    EXPECT_EQ(g_scoreInf->m_cr[4].m_playCount, 12u);
    EXPECT_EQ(std::string(g_scoreInf->m_st.m_name, 8), "NAME    ");
    EXPECT_EQ(imageOf(*g_scoreInf), written);
    // Neither the missing file at the first start nor a normal save and load may write to the log.
    EXPECT_EQ(g_log.length(), 0);
}

// The records that a damaged file held are the player's: the first save
// over it keeps its bytes beside it (an older copy is replaced), later saves
// leave that copy alone, and a file that read whole is not copied.
TEST_F(ScoreSave, AFileThatDidNotReadWholeIsKeptBesideBeforeTheFirstSave) {
    namespace fs = std::filesystem;
    auto marked = markedScore();
    const Bytes good = imageOf(*marked);
    const char* const kKeptLine = "Score data is corrupt. The old file is kept as scorekiro.dat.bad\r\n";
    // Four kinds of damage at different depths: the length, the packed data, the header and a
    // single chunk. The first save must keep the old file in each case, even in the last, where
    // the other chunks still load.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"cut by an eighth", [](Bytes& b) { b.resize(b.size() * 7 / 8); }},
        {"a packed byte flipped", [](Bytes& b) { b[24 + (b.size() - 24) / 2] ^= 0x10; }},
        {"a foreign header", [](Bytes& b) { b[0] = 'X'; }},
        {"one chunk damaged", [](Bytes& b) {
             Bytes body = bodyOf(b);
             body[SCORE_CR_SIZE + 100] ^= 1;  // inside CR 1: its checksum fails
             b = imageWithBody(body);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = good;
        c.damage(damaged);
        testsupport::writeBytes(dir / "scorekiro.dat", damaged);
        // Stands for the copy of an earlier run. It must be replaced, so finding these three bytes
        // afterwards would mean that the damaged file was lost.
        testsupport::writeBytes(dir / "scorekiro.dat.bad", {9, 9, 9});  // from an earlier run
        g_log.clear();
        ASSERT_NE(ScoreInf::create(), nullptr);
        // Makes the new file differ from the old one, and gives the check after the loop a value
        // to look for.
        g_scoreInf->m_cr[0].m_playCount = 5;
        ASSERT_EQ(g_scoreInf->save(), 0);
        // The copy has to be the exact bytes from disk, not a new image built from the records
        // that could be read.
        EXPECT_EQ(testsupport::readBytes(dir / "scorekiro.dat.bad"), damaged);
        EXPECT_EQ(testsupport::readBytes(dir / "scorekiro.dat"), imageOf(*g_scoreInf));
        EXPECT_EQ(std::string(g_log.m_text, g_log.length()), kKeptLine);
        // Keeping the old file is reported as a notice and does not raise the error flag, unlike a
        // failed write.
        EXPECT_EQ(g_log.m_error, 0);

        // A marker in place of the copy: if the second save copied again, the marker would be
        // gone. The log must also still hold the notice just once.
        testsupport::writeBytes(dir / "scorekiro.dat.bad", {7});
        ASSERT_EQ(g_scoreInf->save(), 0);
        EXPECT_EQ(testsupport::readBytes(dir / "scorekiro.dat.bad"), (Bytes{7}));
        EXPECT_EQ(std::string(g_log.m_text, g_log.length()), kKeptLine);
        // The next round needs a new object that reads its own damaged file, since keeping the
        // copy is tied to the first save after a load.
        ScoreInf::deleteGlobal();
    }

    // The file it wrote reads whole: nothing more is kept.
    fs::remove(dir / "scorekiro.dat.bad");
    ASSERT_NE(ScoreInf::create(), nullptr);
    EXPECT_EQ(g_scoreInf->m_cr[0].m_playCount, 5u);
    ASSERT_EQ(g_scoreInf->save(), 0);
    EXPECT_FALSE(fs::exists(dir / "scorekiro.dat.bad"));

    // When the copy cannot be written, neither is the file it would keep.
    ScoreInf::deleteGlobal();
    Bytes damaged = good;
    damaged.resize(5000);
    testsupport::writeBytes(dir / "scorekiro.dat", damaged);
    // A directory under the copy's name makes writing the copy fail. The save must then give up
    // before it touches the score file, or the damaged original would be lost.
    fs::create_directory(dir / "scorekiro.dat.bad");
    ASSERT_NE(ScoreInf::create(), nullptr);
    g_log.clear();
    EXPECT_EQ(g_scoreInf->save(), -1);
    EXPECT_EQ(testsupport::readBytes(dir / "scorekiro.dat"), damaged);
    EXPECT_EQ(std::string(g_log.m_text, g_log.length()), "error : Cannot write score file.\r\n");
}

TEST_F(ScoreSave, FailedWriteIsLoggedAndKeepsTheOldFile) {
    auto s = markedScore();
    ASSERT_EQ(s->save(), 0);
    const Bytes before = testsupport::readBytes(dir / "scorekiro.dat");
    // The new image now differs from the saved one, so the comparison below would notice a
    // replaced file.
    s->m_cr[0].m_playCount = 1;
    {
        // The disk fills up after 100 bytes of the new file.
        testsupport::FileSizeLimit full(100);
        EXPECT_EQ(s->save(), -1);
    }
    EXPECT_EQ(testsupport::readBytes(dir / "scorekiro.dat"), before);
    EXPECT_EQ(std::string(g_log.m_text, g_log.length()), "error : Cannot write score file.\r\n");
    EXPECT_EQ(g_log.m_error, 1);
    // Nothing is left beside it.
    int files = 0;
    // Counts the regular files in the directory: the score file alone may remain, so the
    // half-written one must have been removed under whatever name it had.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(ScoreSave, AFileInTheWayThatAPlainWriteWouldNotReplaceStays) {
    namespace fs = std::filesystem;
    auto s = markedScore();
    // A link in the file's place and one planted where a fixed temporary
    // name would be: neither target is written, the links stay links.
    testsupport::writeBytes(dir / "target", {1, 2, 3});
    fs::create_symlink(dir / "target", dir / "scorekiro.dat");
    EXPECT_EQ(s->save(), -1);
    EXPECT_TRUE(fs::is_symlink(dir / "scorekiro.dat"));
    EXPECT_EQ(testsupport::readBytes(dir / "target"), (Bytes{1, 2, 3}));
    EXPECT_EQ(std::string(g_log.m_text, g_log.length()), "error : Cannot write score file.\r\n");

    fs::remove(dir / "scorekiro.dat");
    // The save must succeed although this name is taken, so it may neither write through the link
    // nor depend on the name being free.
    fs::create_symlink(dir / "target", dir / "scorekiro.dat.tmp");
    g_log.clear();
    EXPECT_EQ(s->save(), 0);
    EXPECT_EQ(testsupport::readBytes(dir / "target"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(fs::is_symlink(dir / "scorekiro.dat.tmp"));
    EXPECT_FALSE(fs::is_symlink(dir / "scorekiro.dat"));
    EXPECT_EQ(g_log.length(), 0);
}

TEST_F(ScoreSave, AnUnreadableOrReadOnlyFileKeepsItsRecords) {
    // The superuser passes file permission checks, so the refusals expected below would not
    // happen.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    namespace fs = std::filesystem;
    auto s = markedScore();
    ASSERT_EQ(s->save(), 0);
    const Bytes before = testsupport::readBytes(dir / "scorekiro.dat");

    // Read-only: a plain write would fail, so the file stays.
    fs::permissions(dir / "scorekiro.dat", fs::perms::owner_read);
    s->m_cr[0].m_playCount = 7;
    EXPECT_EQ(s->save(), -1);
    fs::permissions(dir / "scorekiro.dat", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(testsupport::readBytes(dir / "scorekiro.dat"), before);

    // Unreadable at start: the defaults read instead must not replace it.
    fs::permissions(dir / "scorekiro.dat", fs::perms::owner_write);
    ScoreInf::deleteGlobal();
    // An unreadable file does not stop the start: create() still returns an object, and the
    // refusal comes with the save.
    ASSERT_NE(ScoreInf::create(), nullptr);
    g_log.clear();
    EXPECT_EQ(g_scoreInf->save(), -1);
    EXPECT_EQ(std::string(g_log.m_text, g_log.length()), "error : Cannot write score file.\r\n");
    // Read permission has to be back before the test can compare the bytes.
    fs::permissions(dir / "scorekiro.dat", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(testsupport::readBytes(dir / "scorekiro.dat"), before);
}

}  // namespace
