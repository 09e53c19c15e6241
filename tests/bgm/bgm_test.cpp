// The sample music builder: the text form of a track, its synthesis into
// looping 44.1 kHz stereo PCM, the index in the sound system's layout, and
// the music the build made from data/music: a record for every track the
// game asks for and the music room lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bgm/bgmsynth.hpp"
#include "core/mekwave.hpp"
#include "game/gamestate.hpp"
#include "game/menu/title_music.hpp"
#include "platform/system/files.hpp"
#include "sample/sample_extras.hpp"

namespace {

int16_t sampleAt(const bgm::Pcm& pcm, uint32_t frame, int channel) {
    const size_t at = static_cast<size_t>(frame) * 4 + 2 * channel;
    return static_cast<int16_t>(pcm.bytes[at] | pcm.bytes[at + 1] << 8);
}

TEST(BgmIndex, TwoRecordsAndTheEndRecordLaidOutByHand) {
    const std::vector<uint8_t> index =
        bgm::musicIndex({{"kiro_00.wav", 0, 352800, 176400, 352800}, {"a_name_too_long.wav", 352800, 8, 0, 8}});
    // Built from the layout table: name (16, NUL-padded), offset, size, loop
    // start, loop end, then the format (tag 1, 2 channels, 44100 Hz, 176400
    // bytes a second, block align 4, 16 bits, extra size 0) and 2 reserved.
    auto record = [](const char* name, uint32_t offset, uint32_t size, uint32_t loopStart, uint32_t loopEnd) {
        std::vector<uint8_t> r(16, 0);
        std::memcpy(r.data(), name, std::min<size_t>(std::strlen(name), 16));
        for (uint32_t v : {offset, size, loopStart, loopEnd, 0x00020001u, 44100u, 176400u, 0x00100004u})
            for (int k = 0; k < 4; ++k) r.push_back(static_cast<uint8_t>(v >> (8 * k)));
        r.insert(r.end(), {0, 0, 0, 0});
        return r;
    };
    std::vector<uint8_t> expected = record("kiro_00.wav", 0, 352800, 176400, 352800);
    const std::vector<uint8_t> second = record("a_name_too_long.wav", 352800, 8, 0, 8);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.resize(expected.size() + 52, 0);
    ASSERT_EQ(expected.size(), 3 * 52u);
    EXPECT_EQ(index, expected);

    // And as the sound system reads it.
    const BgmFmtInf r = readBgmFmt(index.data());
    EXPECT_EQ(std::string(r.m_name, strnlen(r.m_name, kBgmNameSize)), "kiro_00.wav");
    EXPECT_EQ(r.m_loopStart, 176400u);
    EXPECT_TRUE(isStreamableFormat(r.m_format));
    EXPECT_EQ(quarterSecondBlock(r.m_format), 44100u);
}

TEST(BgmText, BadTracksAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"voice square 0.5 0\nC4:1\n", "no tempo"},
        {"tempo 10\nvoice square 0.5 0\nC4:1\n", "line 1"},
        {"tempo 120\nC4:1\n", "line 2"},
        {"tempo 120\nvoice organ 0.5 0\nC4:1\n", "line 2"},
        {"tempo 120\nvoice square 1.5 0\nC4:1\n", "line 2"},
        {"tempo 120\nvoice square 0.5 0\nH4:1\n", "line 3"},
        {"tempo 120\nvoice square 0.5 0\nC4\n", "line 3"},
        {"tempo 120\nvoice square 0.5 0\nC4:0\n", "line 3"},
        {"tempo 120\nvoice square 0.5 0\nC9:1\n", "line 3"},
        {"tempo 120\nvoice square 0.5 0\n", "no notes"},
        {"tempo 120\nloop 4\nvoice square 0.5 0\nC4:4\n", "loop starts"},
        {"tempo 120\nvoice square 0.5 0\nC4:4\nvoice sine 0.5 0\nC3:3\n", "voice 2"},
    };
    for (const auto& c : cases) {
        bgm::Track t;
        std::string error;
        EXPECT_FALSE(bgm::parse(c.text, &t, &error)) << c.text;
        EXPECT_NE(error.find(c.line), std::string::npos) << c.text << " -> " << error;
    }
    // Sharps are no comments; a word that starts with '#' is.
    bgm::Track t;
    std::string error;
    ASSERT_TRUE(bgm::parse("tempo 60 # one a second\nvoice sine 1 0\nF#4:1 Bb3:1 r:1 # the end\n", &t, &error)) << error;
    ASSERT_EQ(t.voices.size(), 1u);
    ASSERT_EQ(t.voices[0].notes.size(), 3u);
    EXPECT_EQ(t.voices[0].notes[0].midi, 66);
    EXPECT_EQ(t.voices[0].notes[1].midi, 58);
    EXPECT_EQ(t.voices[0].notes[2].midi, -1);
}

TEST(BgmSynth, LengthLoopPointsPitchPanAndSilence) {
    // Two seconds at 120 beats a minute: a beat of C4, a beat of rest, two
    // beats of A4, all on the left; the loop starts at beat 2 (one second).
    bgm::Track t;
    std::string error;
    ASSERT_TRUE(bgm::parse("tempo 120\nloop 2\nvoice square 0.5 -1\nC4:1 r:1 A4:2\n", &t, &error)) << error;
    const bgm::Pcm pcm = bgm::synthesise(t);
    ASSERT_EQ(pcm.bytes.size(), 88200u * 4);
    EXPECT_EQ(pcm.loopEnd, 88200u * 4);
    EXPECT_EQ(pcm.loopStart, 44100u * 4);
    EXPECT_GT(pcm.loopEnd, pcm.loopStart);
    int32_t loudest = 0, rightLoudest = 0, restLoudest = 0, crossings = 0;
    for (uint32_t f = 0; f < 88200; ++f) {
        const int16_t l = sampleAt(pcm, f, 0), r = sampleAt(pcm, f, 1);
        loudest = std::max<int32_t>(loudest, std::abs(l));
        rightLoudest = std::max<int32_t>(rightLoudest, std::abs(r));
        if (f >= 22050 && f < 44100) restLoudest = std::max<int32_t>(restLoudest, std::abs(l));
        if (f > 44100 && (sampleAt(pcm, f - 1, 0) < 0) != (l < 0)) ++crossings;
    }
    // Half volume of the 0.8 full scale.
    EXPECT_NEAR(loudest, 0.5 * 0.8 * 32767, 2);
    EXPECT_EQ(rightLoudest, 0);
    EXPECT_EQ(restLoudest, 0);
    // A4 for one second: 440 periods, two crossings each.
    EXPECT_NEAR(crossings, 880, 4);
    // Each note fades in and out, so the loop joins at silence.
    EXPECT_EQ(sampleAt(pcm, 0, 0), 0);
    EXPECT_LT(std::abs(sampleAt(pcm, 44100, 0)), 100);
    EXPECT_LT(std::abs(sampleAt(pcm, 88199, 0)), 100);
}

// The record of a name in an index image, or null.
const uint8_t* findRecord(const std::vector<uint8_t>& index, const std::string& name) {
    for (size_t at = 0; at + kBgmFmtSize <= index.size() && index[at] != 0; at += kBgmFmtSize)
        if (std::string(reinterpret_cast<const char*>(&index[at]), strnlen(reinterpret_cast<const char*>(&index[at]), kBgmNameSize)) == name)
            return &index[at];
    return nullptr;
}

// "bgm/kiro_00.wav" or "bgm/kiro_00.mid" -> "kiro_00.wav", as the sound
// system looks a name up.
std::string recordName(const std::string& asked) {
    std::string base = asked.substr(asked.find_last_of('/') + 1);
    return base.substr(0, base.size() - 4) + ".wav";
}

TEST(SampleMusic, EveryTrackTheGameAndTheMusicRoomNameLoopsInTheBuiltData) {
    std::vector<uint8_t> index, data;
    ASSERT_EQ(platform::readWholeFile(std::string(KIRO_SAMPLE_MUSIC_DIR) + "/qvbgm.fmt", index), 0);
    ASSERT_EQ(platform::readWholeFile(std::string(KIRO_SAMPLE_MUSIC_DIR) + "/qvbgm.dat", data), 0);
    std::set<std::string> names = {"bgm/kiro_01.wav", "bgm/ruvo_17.wav", "bgm/kiro_20.wav"};
    for (const StageTableInf& row : g_stageTable) {
        names.insert(row.m_stageBgm);
        names.insert(row.m_bossBgm);
    }
    std::string comments;
    ASSERT_TRUE(sampleextras::musicComments(&comments));
    std::vector<MusicTrackInf> tracks(MusicRoomInf::kMaxTracks);
    const int32_t listed = parseMusicComments(reinterpret_cast<const uint8_t*>(comments.data()),
                                              static_cast<uint32_t>(comments.size()), tracks.data(),
                                              MusicRoomInf::kMaxTracks);
    std::set<std::string> roomNames;
    for (int32_t n = 0; n < listed; ++n) roomNames.insert(recordName(tracks[n].m_file));
    std::set<std::string> gameNames;
    for (const std::string& n : names) gameNames.insert(recordName(n));
    EXPECT_EQ(roomNames, gameNames) << "the music room lists the tracks the game plays";
    EXPECT_EQ(index.size(), (gameNames.size() + 1) * kBgmFmtSize);

    uint32_t next = 0;
    int32_t withIntro = 0, whole = 0;
    for (size_t at = 0; at + kBgmFmtSize <= index.size() && index[at] != 0; at += kBgmFmtSize) {
        const BgmFmtInf r = readBgmFmt(&index[at]);
        SCOPED_TRACE(std::string(r.m_name, strnlen(r.m_name, kBgmNameSize)));
        EXPECT_EQ(r.m_offset, next);  // back to back
        next = r.m_offset + r.m_size;
        EXPECT_TRUE(isTrackInside(r, data.size()));
        EXPECT_TRUE(isStreamableFormat(r.m_format));
        EXPECT_EQ(r.m_format.channels, 2);
        EXPECT_EQ(r.m_format.bitsPerSample, 16);
        EXPECT_EQ(r.m_format.samplesPerSec, 44100u);
        EXPECT_GT(r.m_loopEnd, r.m_loopStart);
        EXPECT_EQ(r.m_loopEnd, r.m_size);
        (r.m_loopStart > 0 ? withIntro : whole) += 1;
        EXPECT_EQ(r.m_loopStart % 4, 0u);
        // A few seconds each.
        EXPECT_GE(r.m_size, 2u * 176400);
        EXPECT_LE(r.m_size, 16u * 176400);
        // The loop joins at silence: near zero at its start and its end.
        if (isTrackInside(r, data.size()) && r.m_loopEnd >= 4) {
            for (uint32_t at : {r.m_offset + r.m_loopStart, r.m_offset + r.m_loopEnd - 4})
                for (int c = 0; c < 2; ++c) {
                    const int16_t v = static_cast<int16_t>(data[at + 2 * c] | data[at + 2 * c + 1] << 8);
                    EXPECT_LT(std::abs(v), 400) << "byte " << at - r.m_offset;
                }
        }
    }
    EXPECT_EQ(next, data.size());
    // Both kinds of loop: from the start, and after an intro played once.
    EXPECT_GT(withIntro, 0);
    EXPECT_GT(whole, 0);
    for (const std::string& n : gameNames) EXPECT_NE(findRecord(index, n), nullptr) << n;
}

}  // namespace
