// Replay files: the layout written byte for byte, what a load gives the
// playback cursors, the load checks, the demo entries of the archive and
// the file names that must stay inside the replay folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "archive/arcwriter.hpp"
#include "core/mother.hpp"
#include "game/gamestate.hpp"
#include "game/replay.hpp"
#include "pack/_ArcMngr.hpp"
#include "records_support.hpp"
#include "support/test_support.hpp"

using namespace records_test;

namespace {

constexpr int64_t kDate = 1709647629;  // 2024-03-05 14:07:09 UTC

// Kept as byte escapes so that the comparison is with exact bytes, whatever encoding this source
// is read in.
const std::string kInfoHead =
    "\x83\x8d\x83\x94\x83\x40\x81\x5b\x83\x6c \x83\x8a\x83\x76\x83\x8c\x83\x43\x83\x74\x83\x40\x83\x43\x83\x8b\x8f\xee"
    "\x95\xf1\r\n";
const std::string kComment = "\x83\x52\x83\x81\x83\x93\x83\x67\x82\xf0\x8f\x91\x82\xaf\x82\xdc\x82\xb7";

// What was recorded for one stage.
struct StageData {
    ReplayStageDataHeaderInf header;
    std::vector<ReplayInputRecInf> records;
    // One byte for every 30 frames begun, so 95 frames give 4.
    Bytes rates;
};

// The values depend on both stage and frame, so a record that lands in the wrong place or block
// shows up. Stage 4, frame 94 gives 286, 94 and 4. The second field never exceeds 0xFF, so no
// recorded frame can look like the end marker.
ReplayInputRecInf recordOf(int stage, int frame) {
    return {static_cast<uint16_t>(frame * 3 + stage), static_cast<uint16_t>(frame & 0xFF), static_cast<uint16_t>(stage)};
}

class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        // The information text shows the date in local time; a fixed zone makes the expected 14:07
        // hold on every machine. tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        g_mother.initLocks();
        // Tests change the global game state, and a save takes its score from there, so the whole
        // record is kept here and put back in TearDown.
        savedState = g_gameStateInf;
        g_gameStateInf.m_score = 123456;
        g_gameStateInf.m_flags = 0;
    }
    void TearDown() override {
        // Checked after every test, so a path through save or load that returns without releasing
        // the file lock fails the test that took it. It must come before the locks are deleted.
        EXPECT_EQ(g_mother.m_lockDepth[LOCK_FILE], 0);
        g_mother.deleteLocks();
        g_gameStateInf = savedState;
        g_replayInf = nullptr;
    }

    // A recording as the recorder keeps it: headers, and per stage its
    // chunks filled frame by frame, a frame-rate byte every 30 frames.
    std::unique_ptr<ReplayInf> recording(const std::map<int, int>& framesByStage) {
        auto r = std::make_unique<ReplayInf>();
        EXPECT_EQ(r->newHeaders(), 0);
        ReplayDataHeaderInf& d = *r->m_dataHeader;
        d.m_date = kDate;
        d.m_character = 1;
        d.m_shotType = 1;
        d.m_difficulty = 2;
        d.m_lastStage = 4;
        d.m_continues = 1;
        d.m_flags = REPLAY_FLAG_PRACTICE;
        d.m_config.m_version = CONFIG_VERSION;
        d.m_config.m_windowX = -5;
        // The expected data describes the latest recording only; a test that makes a second one
        // can no longer use expectedBody for the first.
        stages.clear();
        for (const auto& [stage, frames] : framesByStage) {
            ReplayStageDataHeaderInf* h = r->newStageHeader(stage);
            h->m_seed = static_cast<uint16_t>(0x1234 + stage);
            h->m_score = stage * 1000;
            h->m_power = 200;
            h->m_lives = 2;
            h->m_tokens[1] = 3;
            h->m_rank = -512;
            h->m_playerX = -128 * 10;
            h->m_flags = REPLAY_STAGE_FRESH_START;
            // The product wraps modulo 2^32, which is well defined for uint32_t. It gives the
            // slots different values, so a shifted or shortened array would be noticed after a
            // load.
            for (int i = 0; i < kReplayCardTimeSlots; ++i) h->m_cardTime[i] = static_cast<uint32_t>(i) * kReplayCardTimeFill;
            r->freeStageChunks(stage);
            // A stage with 0 frames gets its chunk as well, so saving an empty stage is covered
            // too.
            r->startChunk(stage);
            r->m_curStage = stage;
            StageData& data = stages[stage];
            for (int f = 0; f < frames; ++f) {
                // The rate goes in ahead of the record of the same frame, at frames 0, 30, 60 and
                // so on: 1000 frames give 34 rates. The values run from 60 down to 52 and start
                // over at frame 270.
                if (f % kReplayRateInterval == 0) {
                    const auto rate = static_cast<uint8_t>(60 - (f / 30) % 9);
                    r->pushRate(rate);
                    data.rates.push_back(rate);
                }
                r->pushRecord(recordOf(stage, f));
                data.records.push_back(recordOf(stage, f));
            }
        }
        return r;
    }

    // The body a save of the recording must give (the headers as the save
    // completes them).
    Bytes expectedBody(const ReplayInf& r) {
        // Call this after the save, because the save fills in the name, score, counts and sizes of
        // these headers. Stages follow in ascending order, which the map provides, each as header,
        // records, then rates.
        Bytes body = bytesOf(*r.m_dataHeader);
        for (auto& [stage, data] : stages) {
            ReplayStageDataHeaderInf h = *r.m_stageHeaders[stage];
            Bytes block = bytesOf(h);
            for (const ReplayInputRecInf& rec : data.records) {
                const Bytes b = bytesOf(rec);
                block.insert(block.end(), b.begin(), b.end());
            }
            block.insert(block.end(), data.rates.begin(), data.rates.end());
            body.insert(body.end(), block.begin(), block.end());
        }
        return body;
    }

    static Bytes fileBody(const Bytes& file) {
        const auto h = readAt<ReplayFileHeaderInf>(file, 0);
        // The packed body starts right after the 36-byte file header. The passes are undone in the
        // reverse of the order in which fileWithBody applies them: B first, then A.
        return unpackBody(file.data() + 36, h.m_packedSize, h.m_unpackedSize, {REPLAY_PARAM_B, REPLAY_PARAM_A});
    }

    // A file of the body, with this header's tag and version.
    static Bytes fileWithBody(const Bytes& body, const char* tag = "kvrp", uint16_t version = 4) {
        const Bytes packed = packBody(body, {REPLAY_PARAM_A, REPLAY_PARAM_B});
        ReplayFileHeaderInf h{};
        std::memcpy(h.m_tag, tag, 4);
        h.m_version = version;
        h.m_fixed256 = 256;
        h.m_packedSize = static_cast<uint32_t>(packed.size());
        h.m_unpackedSize = static_cast<uint32_t>(body.size());
        // No text blocks are appended, so this offset equals the size of the file. A load has to
        // accept that.
        h.m_userOffset = h.m_packedSize + 36;
        Bytes file(sizeof h + packed.size());
        std::memcpy(file.data(), &h, sizeof h);
        std::memcpy(file.data() + sizeof h, packed.data(), packed.size());
        return file;
    }

    Bytes savedFile(const char* name) { return testsupport::readBytes(dir / "replay" / name); }

    testsupport::TempDir dir{true};
    GameStateInf savedState{};
    std::map<int, StageData> stages;
};

TEST_F(Replay, SaveWritesTheLayoutByteForByte) {
    // Three shapes in one file: a stage longer than one chunk of 900 records, a stage without
    // frames, and a gap in the stage numbers, since stage 3 was not played.
    auto r = recording({{1, 1000}, {2, 0}, {4, 95}});
    ASSERT_EQ(r->save("kiro_03.rpy", "Ab", false), 0);
    const Bytes file = savedFile("kiro_03.rpy");

    const auto h = readAt<ReplayFileHeaderInf>(file, 0);
    EXPECT_EQ(std::string(h.m_tag, 4), "kvrp");
    EXPECT_EQ(h.m_version, 4);
    EXPECT_EQ(h.m_reserved06, 0);
    EXPECT_EQ(h.m_reserved08, 0u);
    EXPECT_EQ(h.m_fixed256, 256u);
    EXPECT_EQ(h.m_userOffset, h.m_packedSize + 36);
    // The data header is 112 bytes, a stage header 160 and a record 6: 112 + 480 + 6034 + 0 + 574
    // = 7200.
    EXPECT_EQ(h.m_unpackedSize, 112u + 3 * 160 + (1000 * 6 + 34) + 0 + (95 * 6 + 4));

    // The completed headers: name, score, counts and sizes.
    const ReplayDataHeaderInf& d = *r->m_dataHeader;
    // The name is filled with spaces to eight characters and followed by a zero, which the
    // explicit length of 9 brings into the comparison.
    EXPECT_EQ(std::string(d.m_name, 9), std::string("Ab      \0", 9));
    EXPECT_EQ(d.m_score, 123456);
    EXPECT_EQ(d.m_stageCount, 3);
    EXPECT_EQ(d.m_slowRate, 0.0f);
    EXPECT_EQ(r->m_stageHeaders[1]->m_recordCount, 1000u);
    EXPECT_EQ(r->m_stageHeaders[1]->m_dataSize, 1000u * 6 + 34);
    EXPECT_EQ(r->m_stageHeaders[2]->m_dataSize, 0u);
    EXPECT_EQ(r->m_stageHeaders[4]->m_dataSize, 95u * 6 + 4);
    EXPECT_EQ(fileBody(file), expectedBody(*r));

    // Then the two text blocks, and nothing after them.
    const std::string info = kInfoHead +
                             "Version 1.00b\r\n"
                             "Name Ab      \r\n"
                             "Date 24/03/05 14:07\r\n"
                             "Chara OstivaB\r\n"
                             "Rank Hard   \r\n"
                             "Stage 1 \x81\x60 4\r\n"
                             "Score 123456\r\n"
                             "Slow Rate 0.00\r\n";
    size_t at = h.m_userOffset;
    for (const auto& [kind, text] : {std::pair<uint32_t, std::string>{0, info}, {1, kComment}}) {
        SCOPED_TRACE(kind);
        ASSERT_LE(at + 12, file.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[at]), 4), "USER");
        const uint32_t length = readAt<uint32_t>(file, at + 4);
        EXPECT_EQ(length % 4, 0u);
        // The length covers the 12-byte block header, the text and its zero, rounded up to four.
        // The 18-byte comment needs 31 and takes 32.
        EXPECT_EQ(length, (12 + text.size() + 1 + 3) / 4 * 4);
        EXPECT_EQ(readAt<uint32_t>(file, at + 8), kind);
        ASSERT_LE(at + length, file.size());
        // This string ends at the first zero byte, so it shows only that the text is terminated in
        // the right place. The loop below checks that the rest of the block is zero as well.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[at + 12])), text);
        for (size_t i = at + 12 + text.size(); i < at + length; ++i) EXPECT_EQ(file[i], 0);
        at += length;
    }
    EXPECT_EQ(at, file.size());
    EXPECT_TRUE(r->m_saved);
}

TEST_F(Replay, LoadGivesTheCursorsWhatWasRecorded) {
    auto r = recording({{1, 1000}, {2, 0}, {4, 95}});
    // The name has nine characters and is cut to eight. Passing true closes the recording with an
    // end marker, which the save without it above does not write.
    ASSERT_EQ(r->save("kiro_07.rpy", "LONGNAME+", true), 0);

    ReplayInf* loaded = ReplayInf::createFromFile("kiro_07.rpy");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_mode, REPLAY_LOAD_ONLY);
    EXPECT_STREQ(loaded->m_fileName, "kiro_07.rpy");
    EXPECT_EQ(bytesOf(*loaded->m_fileHeader), bytesOf(*r->m_fileHeader));
    EXPECT_EQ(bytesOf(*loaded->m_dataHeader), bytesOf(*r->m_dataHeader));
    EXPECT_EQ(std::string(loaded->m_dataHeader->m_name, 8), "LONGNAME");
    EXPECT_EQ(loaded->m_dataHeader->m_config.m_windowX, -5);
    // The data header is a view into the unpacked body, not a copy, so it is valid only as long as
    // that buffer.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(loaded->m_dataHeader), loaded->m_body);

    // Added after the save, so that the expectation alone gains it; the recorder adds its own
    // marker.
    stages[4].records.push_back({0xFFFF, 0xFFFF, 0xFFFF});  // the end marker closes the last stage
    for (int s = 0; s < kReplayStageCount; ++s) {
        SCOPED_TRACE(s);
        const ReplayRecDataInf& c = loaded->m_cursors[s];
        if (!stages.count(s)) {
            // A stage that was not recorded leaves an empty cursor, so a null header is how
            // playback can tell that the stage is absent. Stage 2, with no frames, still has a
            // header.
            EXPECT_EQ(c.m_header, nullptr);
            EXPECT_EQ(c.m_firstRecord, nullptr);
            continue;
        }
        ASSERT_NE(c.m_header, nullptr);
        EXPECT_EQ(bytesOf(*c.m_header), bytesOf(*r->m_stageHeaders[s]));
        EXPECT_EQ(c.m_header->m_cardTime[19], 19u * 0xDEADDEADu);
        EXPECT_EQ(c.m_frameIndex, -1);
        EXPECT_EQ(c.m_curRecord, c.m_firstRecord);
        EXPECT_EQ(c.m_curRate, c.m_firstRate);
        const StageData& data = stages[s];
        ASSERT_EQ(c.m_header->m_recordCount, data.records.size());
        for (size_t i = 0; i < data.records.size(); ++i) {
            // Blocks can begin at odd offsets because of the rate bytes before them, so records
            // are read through the helper from a byte pointer, six bytes apart, and not through a
            // cast pointer.
            const ReplayInputRecInf rec = readReplayRecord(c.m_firstRecord + 6 * i);
            ASSERT_EQ(bytesOf(rec), bytesOf(data.records[i])) << i;
        }
        EXPECT_EQ(Bytes(c.m_firstRate, c.m_rateEnd), data.rates);
    }
    EXPECT_TRUE(readReplayRecord(loaded->m_cursors[4].m_firstRecord + 6 * 95).isEndMarker());

    // Destroying the replay that the global points to must also clear the global, or it would
    // dangle. Destroying null does nothing.
    g_replayInf = loaded;
    ReplayInf::destroy(loaded);
    EXPECT_EQ(g_replayInf, nullptr);
    ReplayInf::destroy(nullptr);
}

TEST_F(Replay, SecondSaveWritesTheSameBlocks) {
    auto r = recording({{3, 40}});
    ASSERT_EQ(r->save("kiro_01.rpy", "NAME", true), 0);
    ASSERT_EQ(r->save("kiro_02.rpy", "NAME", true), 0);
    const Bytes first = fileBody(savedFile("kiro_01.rpy"));
    EXPECT_EQ(fileBody(savedFile("kiro_02.rpy")), first);
    // The first save appends the marker to the recording itself and sets m_saved. The second save
    // must not append another: 40 frames plus one marker stay at 41 records, with rates from
    // frames 0 and 30.
    EXPECT_EQ(r->m_stageHeaders[3]->m_recordCount, 41u);  // one end marker, counted once
    EXPECT_EQ(r->m_stageHeaders[3]->m_dataSize, 41u * 6 + 2);
    // The end marker is the last record, and the only one.
    const size_t records = 112 + 160;
    for (int i = 0; i < 41; ++i) {
        EXPECT_EQ(readReplayRecord(&first[records + 6 * i]).isEndMarker(), i == 40) << i;
    }
}

TEST_F(Replay, ChunksHoldNineHundredRecords) {
    // Exactly one chunk's worth: 900 records and 900 / 30 = 30 rates. The last record fills the
    // chunk, and the following one is linked in at once.
    auto r = recording({{1, 900}});
    const ReplayFrameDataInf* c = r->m_chunks[1].m_first;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_recordPos, 900);
    EXPECT_EQ(c->m_ratePos, 30);
    ASSERT_NE(c->m_next, nullptr);  // the next chunk waits for the 901st record
    EXPECT_EQ(c->m_next->m_recordPos, 0);
    EXPECT_EQ(r->m_curChunk, c->m_next);
    EXPECT_EQ(r->m_chunkCount, 2);
    r->pushRecord({1, 2, 3});
    EXPECT_EQ(c->m_next->m_recordPos, 1);
    EXPECT_EQ(c->m_next->m_prev, c);

    // Freeing the stage also drops the current chunk; otherwise the next pushRecord would write
    // into freed memory.
    r->freeStageChunks(1);
    EXPECT_EQ(r->m_chunks[1].m_first, nullptr);
    EXPECT_EQ(r->m_curChunk, nullptr);
    r->pushRecord({1, 2, 3});  // nothing to record into: ignored
    // Stage numbers run from 0 to 7, so 8 and -1 are just outside at either end, and both calls
    // return null without creating anything.
    EXPECT_EQ(r->startChunk(8), nullptr);
    EXPECT_EQ(r->newStageHeader(-1), nullptr);
}

TEST_F(Replay, InformationStageLine) {
    // The line depends on the first and last recorded stage and on the last stage reached, where 8
    // and 9 mean that the run was cleared. With 7 to 7 and 8 the text is Extra Stage Clear; a
    // single stage is named without a range.
    struct Case {
        int first, last, lastStage;
        const char* line;
    } cases[] = {
        {7, 7, 7, "Extra Stage\r\n"},
        {7, 7, 8, "Extra Stage Clear\r\n"},
        {1, 4, 4, "Stage 1 \x81\x60 4\r\n"},
        {3, 3, 3, "Stage 3\r\n"},
        {1, 6, 8, "Stage All Clear\r\n"},
        {3, 6, 9, "Stage All Clear\r\n"},
    };
    ReplayDataHeaderInf d{};
    // Eight characters fill the name with no terminator copied; the zeroed record supplies the
    // byte after them.
    std::memcpy(d.m_name, "ABCDEFGH", 8);
    d.m_date = kDate;
    d.m_score = 1234567;
    d.m_slowRate = 3.456f;
    d.m_character = 2;
    d.m_difficulty = 4;
    for (const Case& c : cases) {
        d.m_lastStage = c.lastStage;
        char text[512];
        ASSERT_GT(formatReplayInfo(d, c.first, c.last, text, sizeof text), 0);
        const std::string expected = kInfoHead + "Version 1.00b\r\nName ABCDEFGH\r\nDate 24/03/05 14:07\r\n" +
                                     "Chara PirelA \r\nRank Extra  \r\n" + c.line + "Score 1234567\r\nSlow Rate 3.46\r\n";
        EXPECT_EQ(text, expected);
    }
    // A buffer that is too small is reported with -1; the text is not silently cut.
    char small[16];
    EXPECT_EQ(formatReplayInfo(d, 1, 1, small, sizeof small), -1);
}

TEST_F(Replay, LoadChecks) {
    auto r = recording({{1, 70}, {2, 31}, {3, 5}});
    ASSERT_EQ(r->save("kiro_04.rpy", "x", false), 0);
    const Bytes good = savedFile("kiro_04.rpy");
    // The first block starts at 112, so the second is at 112 + 160 + 420 + 3 = 695 and the third
    // at 695 + 160 + 186 + 2 = 1043. The rates follow from the frames: 70 frames give 3, 31 give
    // 2.
    const size_t block2 = 112 + 160 + 70 * 6 + 3;
    const size_t block3 = block2 + 160 + 31 * 6 + 2;

    // Returns its argument unchanged; it only turns the lambda into the same type that inBody
    // returns.
    auto atFile = [](std::function<void(Bytes&)> f) { return f; };
    // Unpacks the body, changes it and packs it again with matching sizes in the file header. The
    // change then reaches the checks on the body and is not already caught as a damaged stream.
    auto inBody = [&](std::function<void(Bytes&)> f) {
        return std::function<void(Bytes&)>([=](Bytes& file) {
            Bytes b = fileBody(file);
            f(b);
            file = fileWithBody(b);
        });
    };
    // In the file, the version is at offset 4, the packed size at 28 and the unpacked size at 32.
    // In the body, the stage count is at 88, followed by character, shot type, difficulty and last
    // stage at 92 to 104. Several cases sit one step past a limit: 111 bytes where 112 are needed,
    // or 32 records, 192 bytes, in a block that holds 188.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        int result;
    } cases[] = {
        {"as written", atFile([](Bytes&) {}), 0},
        {"without its text blocks", atFile([&](Bytes& f) { f.resize(36 + readAt<uint32_t>(f, 28)); }), 0},
        {"repacked", inBody([](Bytes&) {}), 0},
        {"another tag", atFile([](Bytes& f) { f[3] = 'q'; }), -1},
        {"version 3", atFile([](Bytes& f) { writeAt<uint16_t>(f, 4, 3); }), -1},
        {"version 5", atFile([](Bytes& f) { writeAt<uint16_t>(f, 4, 5); }), -1},
        {"shorter than the header", atFile([](Bytes& f) { f.resize(35); }), -1},
        {"empty", atFile([](Bytes& f) { f.clear(); }), -1},
        {"cut inside the packed body", atFile([](Bytes& f) { f.resize(36 + readAt<uint32_t>(f, 28) - 1); }), -1},
        {"packed size past the file", atFile([](Bytes& f) { writeAt<uint32_t>(f, 28, 0xFFFFFFFFu); }), -1},
        {"unpacked size below the data header", atFile([](Bytes& f) { writeAt<uint32_t>(f, 32, 111); }), -1},
        {"unpacked size the codec cannot give", atFile([](Bytes& f) { writeAt<uint32_t>(f, 32, 0x7FFFFFFFu); }), -1},
        {"unpacked size one more than the stream", atFile([](Bytes& f) { writeAt<uint32_t>(f, 32, readAt<uint32_t>(f, 32) + 1); }), -1},
        {"stage number 8", inBody([=](Bytes& b) { writeAt<uint16_t>(b, block2, 8); }), -1},
        {"data size past the body", inBody([=](Bytes& b) { writeAt<uint32_t>(b, block3 + 8, 5 * 6 + 1 + 1); }), -1},
        {"records past the data size", inBody([=](Bytes& b) { writeAt<uint32_t>(b, block2 + 4, 32); }), -1},
        {"more blocks than the body holds", inBody([](Bytes& b) { writeAt<int32_t>(b, 88, 4); }), -1},
        {"fewer blocks than the body holds", inBody([](Bytes& b) { writeAt<int32_t>(b, 88, 2); }), 0},
        {"character 3", inBody([](Bytes& b) { writeAt<int32_t>(b, 92, 3); }), -1},
        {"shot type 2", inBody([](Bytes& b) { writeAt<int32_t>(b, 96, 2); }), -1},
        {"difficulty 5", inBody([](Bytes& b) { writeAt<int32_t>(b, 100, 5); }), -1},
        {"difficulty -1", inBody([](Bytes& b) { writeAt<int32_t>(b, 100, -1); }), -1},
        {"last stage 9", inBody([](Bytes& b) { writeAt<int32_t>(b, 104, 9); }), 0},
        {"last stage 10", inBody([](Bytes& b) { writeAt<int32_t>(b, 104, 10); }), -1},
        {"no data header", atFile([](Bytes& f) { f = fileWithBody(Bytes(100, 0)); }), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        c.change(file);
        ReplayInf loaded;
        ASSERT_EQ(loaded.loadImage(file.data(), static_cast<uint32_t>(file.size()), true), c.result);
        if (c.result == 0) {
            EXPECT_NE(loaded.m_dataHeader, nullptr);
            EXPECT_NE(loaded.m_cursors[1].m_header, nullptr);
        } else {
            // After a refusal no pointer may remain, not even from parts that were read before the
            // failing check, because callers test these pointers to see what is loaded.
            EXPECT_EQ(loaded.m_dataHeader, nullptr);
            EXPECT_EQ(loaded.m_fileHeader, nullptr);
            for (const ReplayRecDataInf& cur : loaded.m_cursors) EXPECT_EQ(cur.m_header, nullptr);
        }
    }

    // The same file from disk; a failed load keeps nothing from before.
    ReplayInf fromDisk;
    ASSERT_EQ(fromDisk.load("kiro_04.rpy"), 0);
    // Forty bytes hold the whole file header but only four of the packed body. The same object
    // loaded well just before, so the nulls below show that the old replay was dropped.
    testsupport::writeBytes(dir / "replay" / "kiro_04.rpy", Bytes(good.begin(), good.begin() + 40));
    EXPECT_EQ(fromDisk.load("kiro_04.rpy"), -1);
    EXPECT_EQ(fromDisk.m_dataHeader, nullptr);
    EXPECT_EQ(fromDisk.m_cursors[1].m_header, nullptr);
    EXPECT_EQ(ReplayInf::createFromFile("kiro_04.rpy"), nullptr);
    EXPECT_EQ(ReplayInf::createFromFile("kiro_25.rpy"), nullptr);  // missing
}


// Only the header and the packed body it announces are read from disk: a
// replay with a huge tail still loads, and a huge file of zeros (sparse,
// no blocks on the disk) is refused, neither one read into memory.
TEST_F(Replay, AHugeFileIsNotReadWhole) {
    constexpr uint64_t kHuge = uint64_t{1} << 30;
    auto r = recording({{1, 70}});
    ASSERT_EQ(r->save("kiro_05.rpy", "x", false), 0);
    ASSERT_TRUE(testsupport::growSparse(dir / "replay" / "kiro_05.rpy", kHuge));
    ASSERT_TRUE(testsupport::growSparse(dir / "replay" / "kiro_06.rpy", kHuge));
    // Peak memory never falls, so it is taken after the save and the two large files are made.
    // What the loads add must stay below 64 MiB, far less than the 1 GiB of either file.
    const long before = testsupport::peakMemoryKiB();
    ReplayInf loaded;
    EXPECT_EQ(loaded.load("kiro_05.rpy"), 0);
    EXPECT_NE(loaded.m_cursors[1].m_header, nullptr);
    EXPECT_EQ(loaded.load("kiro_06.rpy"), -1);
    EXPECT_LT(testsupport::peakMemoryKiB() - before, 64 * 1024) << "a file was read whole";
}

TEST_F(Replay, StageBlockCount) {
    // Seven blocks, stages 0-6; the stored count decides how many are read.
    auto r = recording({{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}});
    ASSERT_EQ(r->save("kiro_05.rpy", "x", false), 0);
    const Bytes body = fileBody(savedFile("kiro_05.rpy"));
    // Up to seven the stored count is used as it is, a larger one reads six blocks, and a negative
    // one reads none. Unused blocks at the end are no error. The blocks hold stages 0 to 6 in
    // order, so the first c.read cursors are filled.
    struct Case {
        int32_t stored;
        int read;
    } cases[] = {{7, 7}, {8, 6}, {100, 6}, {3, 3}, {0, 0}, {-4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Bytes b = body;
        writeAt<int32_t>(b, 88, c.stored);
        const Bytes file = fileWithBody(b);
        ReplayInf loaded;
        ASSERT_EQ(loaded.loadImage(file.data(), static_cast<uint32_t>(file.size()), true), 0);
        for (int s = 0; s < kReplayStageCount; ++s) EXPECT_EQ(loaded.m_cursors[s].m_header != nullptr, s < c.read) << s;
    }
}

TEST_F(Replay, DemosComeFromTheArchiveUnchecked) {
    auto r = recording({{1, 10}});
    ASSERT_EQ(r->save("kiro_06.rpy", "demo", false), 0);
    Bytes demo = savedFile("kiro_06.rpy");
    std::memcpy(demo.data(), "XXXX", 4);  // neither tag nor version is looked at
    writeAt<uint16_t>(demo, 4, 9);
    const std::string archive = (dir / "kiroe.dat").string();
    ASSERT_EQ(arcwrite::writeArchive(archive, {{"demo0.rpy", demo}}), 0);
    ASSERT_TRUE(g_arcFile.open(archive.c_str()));
    // A disk file of that name is not what a demo reads.
    std::filesystem::create_directories(dir / "replay" / "demo");
    // This copy has a good tag and version, unlike the archive entry. Finding XXXX in the loaded
    // header therefore proves which of the two was read.
    testsupport::writeBytes(dir / "replay" / "demo" / "demo0.rpy", savedFile("kiro_06.rpy"));

    // The demo flag selects the archive. With it cleared below, the same name is refused although
    // the file lies in the replay folder, because it contains a directory.
    g_gameStateInf.m_flags = GAME_DEMO;
    ReplayInf* loaded = ReplayInf::createFromFile("demo/demo0.rpy");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::string(loaded->m_fileHeader->m_tag, 4), "XXXX");
    EXPECT_EQ(std::string(loaded->m_dataHeader->m_name, 8), "demo    ");
    EXPECT_EQ(loaded->m_cursors[1].m_header->m_recordCount, 10u);
    ReplayInf::destroy(loaded);
    EXPECT_EQ(ReplayInf::createFromFile("demo/demo1.rpy"), nullptr);

    g_gameStateInf.m_flags = 0;
    EXPECT_EQ(ReplayInf::createFromFile("demo/demo0.rpy"), nullptr);
    g_arcFile.close();
}

TEST_F(Replay, FileNamesStayInTheReplayFolder) {
    auto r = recording({{1, 10}});
    ASSERT_EQ(r->save("kiro_08.rpy", "x", false), 0);
    const Bytes good = savedFile("kiro_08.rpy");
    // A valid replay waits at the place the first name points to, so a refusal there cannot come
    // from a missing or damaged file. The later comparison shows that save did not overwrite it
    // either.
    testsupport::writeBytes(dir / "outside.rpy", good);
    testsupport::writeBytes(dir / "replay" / "outside.rpy", good);

    const std::string tooLong(300, 'a');
    // Both kinds of slash are refused, as are the empty name and the two dot names. tooLong is a
    // named string because the list keeps only its pointer.
    for (const char* name : {"../outside.rpy", "sub/kiro_01.rpy", "..\\outside.rpy", "", ".", "..", tooLong.c_str()}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(r->save(name, "x", false), -1);
        EXPECT_EQ(ReplayInf::createFromFile(name), nullptr);
    }
    EXPECT_EQ(r->save(nullptr, "x", false), -1);
    EXPECT_EQ(ReplayInf::createFromFile(nullptr), nullptr);
    EXPECT_EQ(testsupport::readBytes(dir / "outside.rpy"), good);
    // A refused save must not leave behind the directory that the name asked for.
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
    EXPECT_FALSE(std::filesystem::exists(dir / "replay" / "sub"));

    ReplayInf* inside = ReplayInf::createFromFile("outside.rpy");
    ASSERT_NE(inside, nullptr);
    ReplayInf::destroy(inside);
}

TEST_F(Replay, UserIdOfAUserFile) {
    auto r = recording({{2, 4}});
    ASSERT_EQ(r->save("kiro_udAB12.rpy", "x", false), 0);
    ASSERT_EQ(r->save("kiro_u.rpy", "x", false), 0);
    struct Case {
        const char* name;
        // The id is up to four characters starting at index 7 of the file name. In kiro_udAB12.rpy
        // that is AB12; in the shorter kiro_u.rpy it falls on the extension and gives rpy.
        const char* id;
    } cases[] = {{"kiro_udAB12.rpy", "AB12"}, {"kiro_u.rpy", "rpy"}};
    for (const Case& c : cases) {
        ReplayInf* loaded = ReplayInf::createFromFile(c.name);
        ASSERT_NE(loaded, nullptr);
        char id[5];
        loaded->userId(id);
        EXPECT_STREQ(id, c.id);
        ReplayInf::destroy(loaded);
    }
}

TEST_F(Replay, FailedWriteKeepsTheOldFile) {
    auto r = recording({{1, 10}});
    ASSERT_EQ(r->save("kiro_09.rpy", "first", false), 0);
    const Bytes before = savedFile("kiro_09.rpy");
    {
        // The limit lets the 36-byte header through and stops the write inside the packed body.
        // The inner scope lifts it again before the file is read back and the later saves run.
        testsupport::FileSizeLimit full(40);
        EXPECT_EQ(r->save("kiro_09.rpy", "second", false), -1);
    }
    EXPECT_EQ(savedFile("kiro_09.rpy"), before);

    // A recording whose first save failed keeps its counts for the next.
    auto again = recording({{1, 10}});
    // A directory that already has the file's name makes this save fail.
    std::filesystem::create_directory(dir / "replay" / "kiro_10.rpy");
    EXPECT_EQ(again->save("kiro_10.rpy", "x", true), -1);
    // The end marker was added before the write failed, and m_saved records that. The next save
    // then counts 10 frames and one marker, not two.
    EXPECT_TRUE(again->m_saved);
    ASSERT_EQ(again->save("kiro_11.rpy", "x", true), 0);
    EXPECT_EQ(again->m_stageHeaders[1]->m_recordCount, 11u);
}

// Playback puts a stage header's values straight into the game state: a file
// whose values no game can hold is refused when it is loaded.
TEST_F(Replay, AStageHeaderOutsideTheGamesRangesIsRefused) {
    // Several values are one past what a load accepts, such as power 401 or rank 1025, so a limit
    // that is too wide by one is noticed.
    struct Case {
        const char* what;
        void (*spoil)(ReplayInf&);
    } cases[] = {
        {"score past the cap", [](ReplayInf& r) { r.m_stageHeaders[1]->m_score = 1000000000; }},
        {"negative score", [](ReplayInf& r) { r.m_stageHeaders[1]->m_score = -1; }},
        {"ten lives", [](ReplayInf& r) { r.m_stageHeaders[1]->m_lives = 10; }},
        {"five bomb pieces", [](ReplayInf& r) { r.m_stageHeaders[1]->m_bombPieces = 5; }},
        {"power 401", [](ReplayInf& r) { r.m_stageHeaders[1]->m_power = 401; }},
        {"rank 1025", [](ReplayInf& r) { r.m_stageHeaders[1]->m_rank = 1025; }},
        {"ten continues", [](ReplayInf& r) { r.m_stageHeaders[1]->m_continues = 10; }},
        {"token colour 4", [](ReplayInf& r) { r.m_stageHeaders[1]->m_tokens[2] = 4; }},
        {"graze past the cap", [](ReplayInf& r) { r.m_stageHeaders[1]->m_graze = 100000000; }},
        {"video mode 4", [](ReplayInf& r) { r.m_dataHeader->m_config.m_videoMode = 4; }},
        {"frame skip 3", [](ReplayInf& r) { r.m_dataHeader->m_config.m_frameSkip = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = recording({{1, 10}});
        c.spoil(*r);
        // The save itself does not check the ranges and must succeed, so that the refusal below
        // comes from the load.
        ASSERT_EQ(r->save("kiro_20.rpy", "x", true), 0);
        ReplayInf* loaded = ReplayInf::createFromFile("kiro_20.rpy");
        EXPECT_EQ(loaded, nullptr);
        // Normally this is null and nothing happens; it frees the replay if a load succeeds
        // against expectation.
        ReplayInf::destroy(loaded);
    }
    // The same recording unspoilt loads.
    auto r = recording({{1, 10}});
    // The control case: with the same frames and file name but no changed value the load works, so
    // the refusals above come from the changed values.
    ASSERT_EQ(r->save("kiro_20.rpy", "x", true), 0);
    ReplayInf* loaded = ReplayInf::createFromFile("kiro_20.rpy");
    EXPECT_NE(loaded, nullptr);
    ReplayInf::destroy(loaded);
}

}  // namespace
