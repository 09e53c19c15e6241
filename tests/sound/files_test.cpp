// The two formats the sound system reads from outside: WAV images and the
// music index.
#include <gtest/gtest.h>

#include <string>

#include "sound_fixture.hpp"

namespace {

using namespace soundtest;

// The size in the header comes from the caller, not from the body, so a chunk can claim more than
// it holds: 400 sample bytes under a size of 401 make the "data past the end" case.
std::vector<uint8_t> chunk(const char* tag, const std::vector<uint8_t>& body, uint32_t size) {
    std::vector<uint8_t> out;
    putTag(out, tag);
    put32(out, size);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
std::vector<uint8_t> chunk(const char* tag, const std::vector<uint8_t>& body) {
    return chunk(tag, body, static_cast<uint32_t>(body.size()));
}

// Chunks are joined in the order given, so a test decides whether data comes before fmt. Another
// form tag, such as "AVI ", keeps the RIFF header valid in front of a type the parser must refuse.
std::vector<uint8_t> riff(const std::vector<std::vector<uint8_t>>& chunks, const char* form = "WAVE") {
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    put32(out, 0);  // the RIFF size is not read
    putTag(out, form);
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// extra appends zero bytes after the format fields; with 2 the 16-byte body becomes the 18-byte
// fmt chunk, which must parse the same.
std::vector<uint8_t> fmtBody(const platform::WaveFormat& f, size_t extra = 0) {
    std::vector<uint8_t> out;
    putFormat(out, f);
    out.resize(out.size() + extra, 0);
    return out;
}

TEST(WaveImage, ChunksAreFoundAndCheckedAgainstTheImage) {
    const platform::WaveFormat f = pcmFormat(2, 16, 22050);
    const std::vector<uint8_t> samples(400, 7);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int result;
    } cases[] = {
        {"plain", makeWav(f, samples), WAVE_OK},
        {"chunks before, an 18-byte fmt, junk after",
         [&] {
             auto w = riff({chunk("LIST", std::vector<uint8_t>(10, 1)), chunk("fmt ", fmtBody(f, 2)),
                            chunk("data", samples)});
             w.insert(w.end(), {'j', 'u', 'n', 'k', 0xff});  // a cut chunk after both: not read
             return w;
         }(),
         WAVE_OK},
        {"data before fmt", riff({chunk("data", samples), chunk("fmt ", fmtBody(f))}), WAVE_OK},
        {"empty", {}, WAVE_NOT_RIFF},
        {"three bytes", {'R', 'I', 'F'}, WAVE_NOT_RIFF},
        {"not RIFF", [&] {
             auto w = makeWav(f, samples);
             w[3] = 'X';
             return w;
         }(),
         WAVE_NOT_RIFF},
        {"header only", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, WAVE_NOT_WAVE},
        {"not WAVE", riff({chunk("fmt ", fmtBody(f)), chunk("data", samples)}, "AVI "), WAVE_NOT_WAVE},
        {"no fmt", riff({chunk("data", samples)}), WAVE_NOT_WAVE},
        {"no data", riff({chunk("fmt ", fmtBody(f))}), WAVE_NOT_WAVE},
        {"fmt too short", riff({chunk("fmt ", std::vector<uint8_t>(14, 1)), chunk("data", samples)}), WAVE_NOT_WAVE},
        {"data past the end", riff({chunk("fmt ", fmtBody(f)), chunk("data", samples, 401)}), WAVE_NOT_WAVE},
        {"huge chunk size", riff({chunk("LIST", {}, 0xFFFFFFFF), chunk("fmt ", fmtBody(f)), chunk("data", samples)}),
         WAVE_NOT_WAVE},
        {"chunk header cut", [&] {
             auto w = riff({chunk("fmt ", fmtBody(f))});
             // Five of the eight bytes of a chunk header. A cut tail like this does no harm after
             // both chunks, but here data is still wanted, so the image fails.
             w.insert(w.end(), {'d', 'a', 't', 'a', 4});
             return w;
         }(),
         WAVE_NOT_WAVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveChunksInf w{};
        // Each image in a block of its own size, so that reading past it shows.
        std::vector<uint8_t> exact(c.image);
        exact.shrink_to_fit();
        // An empty image goes in as a null pointer with size 0, and the parser has to answer
        // WAVE_NOT_RIFF without reading through it.
        ASSERT_EQ(parseWaveImage(exact.empty() ? nullptr : exact.data(), static_cast<uint32_t>(exact.size()), &w),
                  c.result);
        if (c.result != WAVE_OK) continue;
        EXPECT_EQ(w.m_format.channels, 2);
        EXPECT_EQ(w.m_format.samplesPerSec, 22050u);
        EXPECT_EQ(w.m_format.blockAlign, 4);
        EXPECT_EQ(w.m_format.bitsPerSample, 16);
        EXPECT_EQ(w.m_dataSize, 400u);
        // Each sample byte is 7, so this shows m_data pointing at the body and not at the chunk's
        // tag or size.
        EXPECT_EQ(w.m_data[0], 7);
    }
}

class BgmIndex : public ::testing::Test {
protected:
    // g_soundCtrl is global and outlives the test, so the index is taken away again before the
    // next one.
    void TearDown() override { g_soundCtrl.setBgmIndex(nullptr, 0); }

    static int set(const std::vector<uint8_t>& image) {
        return g_soundCtrl.setBgmIndex(mallocCopy(image), static_cast<uint32_t>(image.size()));
    }
};

TEST_F(BgmIndex, RecordsEndAtTheFirstEmptyNameOrTheImageEnd) {
    const platform::WaveFormat f = pcmFormat(2, 16, 44100);
    const Track a = {"th_01.wav", 0, 100, 0, 100, f};
    const Track b = {"th_02.wav", 100, 200, 40, 200, f};
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int result;
        int count;
    } cases[] = {
        {"two and the empty record", makeIndex({a, b}), 0, 2},
        {"no closing record", makeIndex({a, b}, false), 0, 2},
        {"second record cut short", [&] {
             auto i = makeIndex({a, b}, false);
             // One whole record and 30 bytes of the next: the fragment is not counted, so the
             // result is one track and no error.
             i.resize(kBgmFmtSize + 30);
             return i;
         }(),
         0, 1},
        {"empty", {}, -1, 0},
        {"shorter than a record", std::vector<uint8_t>(51, 'x'), -1, 0},
        {"first name empty", makeIndex({}), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = c.image;
        EXPECT_EQ(set(image), c.result);
        EXPECT_EQ(g_soundCtrl.m_bgmCount, c.count);
        BgmFmtInf r;
        // The count is also the first index past the end, which must be refused; with an empty
        // index that is record 0.
        EXPECT_EQ(g_soundCtrl.bgmRecord(c.count, &r), false);
        if (c.count == 0) continue;
        ASSERT_TRUE(g_soundCtrl.bgmRecord(0, &r));
        EXPECT_EQ(r.m_size, 100u);
        EXPECT_EQ(r.m_format.channels, 2);
        EXPECT_EQ(r.m_format.samplesPerSec, 44100u);
        EXPECT_EQ(r.m_format.blockAlign, 4);
        if (c.count < 2) continue;
        ASSERT_TRUE(g_soundCtrl.bgmRecord(1, &r));
        EXPECT_EQ(r.m_offset, 100u);
        EXPECT_EQ(r.m_loopStart, 40u);
        EXPECT_EQ(r.m_loopEnd, 200u);
    }
}

TEST_F(BgmIndex, TracksAreFoundByTheirBaseName) {
    const platform::WaveFormat f = pcmFormat(2, 16, 44100);
    // A name of all 16 bytes has no terminator in the record.
    ASSERT_EQ(set(makeIndex({{"th_00.wav", 0, 4, 0, 4, f},
                             {"th_01.wav", 0, 4, 0, 4, f},
                             {"sixteen_chars_ab", 0, 4, 0, 4, f},
                             {"th_03.wav", 0, 4, 0, 4, f}})),
              0);
    struct Case {
        const char* name;
        int index;
    } cases[] = {
        {"th_01.wav", 1},          {"bgm/th_01.wav", 1},        {"..\\bgm\\th_03.wav", 3},
        {"a/b/c/th_03.wav", 3},    {"sixteen_chars_ab", 2},     {"sixteen_chars_abc", 0},
        {"sixteen_chars_a", 0},    {"TH_01.WAV", 0},            {"th_01.wa", 0},
        {"x\\y/th_01.wav", 1},     {"x/y\\th_01.wav", 0},       {"", 0},
        {nullptr, 0},
    };
    // Index 0 is also the answer for a name that is not found, null and empty included. A slash
    // takes precedence over a backslash: x\y/th_01.wav is cut to th_01.wav, while x/y\th_01.wav is
    // cut to y\th_01.wav and misses.
    for (const Case& c : cases) EXPECT_EQ(g_soundCtrl.findBgm(c.name), c.index) << (c.name ? c.name : "null");
}

TEST(BgmTrack, FormatAndPlacementChecks) {
    platform::WaveFormat f = pcmFormat(2, 16, 44100);
    EXPECT_TRUE(isStreamableFormat(f));
    EXPECT_TRUE(isStreamableFormat(pcmFormat(1, 8, 11025)));
    EXPECT_FALSE(isStreamableFormat(pcmFormat(3, 16, 44100)));
    EXPECT_FALSE(isStreamableFormat(pcmFormat(2, 24, 44100)));
    platform::WaveFormat odd = f;
    odd.blockAlign = 2;
    EXPECT_FALSE(isStreamableFormat(odd));
    EXPECT_EQ(quarterSecondBlock(f), 44100u);
    // A second is 22050 * 4 = 88200 bytes and a quarter 22050, which is not a multiple of the
    // 4-byte frame and is rounded down to 22048.
    EXPECT_EQ(quarterSecondBlock(pcmFormat(2, 16, 22050)), 22048u);  // whole frames
    EXPECT_EQ(quarterSecondBlock(odd), 0u);

    // m_size stays 0: the placement is judged by offset and loop points alone. Loop points count
    // from the track's start, so the end to compare with the data size is offset plus loopEnd.
    auto record = [&](uint32_t offset, uint32_t loopStart, uint32_t loopEnd) {
        BgmFmtInf r{};
        r.m_offset = offset;
        r.m_loopStart = loopStart;
        r.m_loopEnd = loopEnd;
        r.m_format = f;
        return r;
    };
    EXPECT_TRUE(isTrackInside(record(0, 0, 1000), 1000));
    // 500 + 500 ends exactly at the data size and is still inside; one byte more in the next check
    // is not.
    EXPECT_TRUE(isTrackInside(record(500, 100, 500), 1000));
    EXPECT_FALSE(isTrackInside(record(501, 0, 500), 1000));
    EXPECT_FALSE(isTrackInside(record(2000, 0, 1), 1000));
    // In 32 bits 0xFFFFFF00 + 0x200 wraps to 0x100, which would look inside 1000 bytes, so a plain
    // sum is not enough to refuse this record.
    EXPECT_FALSE(isTrackInside(record(0xFFFFFF00u, 0, 0x200), 1000));
    EXPECT_FALSE(isTrackInside(record(0, 500, 500), 1000));
    EXPECT_FALSE(isTrackInside(record(0, 0, 0), 1000));
}

}  // namespace
