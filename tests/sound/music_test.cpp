// Streamed music: loops, the play command's steps, pause and resume, fades,
// music held in memory, and tracks or data that cannot be played.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "sound_fixture.hpp"

namespace {

using namespace soundtest;

const platform::WaveFormat kMono = pcmFormat(1, 16, 44100);  // blocks of 22050 bytes, a 4-second buffer

// Record 0 is shorter than the buffer; "intro" loops inside the first fill;
// "boss" is longer than the buffer, with a loop start in mid-block.
const Track kShort = {"short.wav", 0, 114660, 0, 114660, kMono};
// The first pass plays all 80000 bytes, then only the 50000 from 30000 on repeat. The track shares
// data bytes with short.wav, which does not matter as both are only read.
const Track kIntro = {"intro.wav", 2000, 80000, 30000, 80000, kMono};
// 150002 / 22050 is about 6.8 blocks, so the jump back lands inside a block, yet on an even byte,
// the start of a 16-bit sample.
const Track kBoss = {"boss.wav", 120000, 441000, 150002, 441000, kMono};
// 2000 bytes follow the end of boss.wav, so a read past its loop end would still find data there
// and not simply stop.
constexpr uint32_t kDataSize = 120000 + 441000 + 2000;

// The first index where two sample runs differ, or -1.
long firstMismatch(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
    size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i)
        if (got[i] != want[i]) return static_cast<long>(i);
    return got.size() == want.size() ? -1 : static_cast<long>(n);
}

class Music : public SoundSystem {
protected:
    // The data file must exist before a stream is started, and the index is set only once the
    // sound system is ready. A failed ASSERT here skips the test body.
    void SetUp() override {
        SoundSystem::SetUp();
        m_dir = std::make_unique<testsupport::TempDir>(true);
        testsupport::writeBytes("qvbgm.dat", makeMusicData(kDataSize));
        startSound();
        ASSERT_TRUE(g_soundCtrl.isReady());
        setIndex({kShort, kIntro, kBoss});
    }

    // Undone in reverse: the sound system goes down while the directory with the data file still
    // exists.
    void TearDown() override {
        SoundSystem::TearDown();
        m_dir.reset();
    }

    // Replaces the whole index, also in mid-test while a stream exists. The ASSERT ends only this
    // helper; the calling test goes on.
    static void setIndex(const std::vector<Track>& tracks) {
        std::vector<uint8_t> index = makeIndex(tracks);
        ASSERT_EQ(g_soundCtrl.setBgmIndex(mallocCopy(index), static_cast<uint32_t>(index.size())), 0);
    }

    // The loading screen's stream, then a play command for the track name.
    void playStreamed(const char* name) {
        // The stream has to be there before the command: without one a play by name is dropped
        // after one frame. Slot -1 means the track is found by its name and streamed from the
        // file.
        ASSERT_EQ(g_soundCtrl.startBgmStream(), 0);
        g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, name, -1);
        ASSERT_EQ(framesUntilEmpty(), 8);  // steps 0 to 7
        ASSERT_TRUE(stream() && stream()->isPlaying());
    }

    // Read afresh on each call, since a close command leaves null here and a later play may build
    // another stream; a kept pointer would go stale.
    static CStreamingSound* stream() { return g_soundCtrl.m_stream.load(); }

    std::unique_ptr<testsupport::TempDir> m_dir;
};

TEST_F(Music, StreamingPlaysTheDataFileInLoopOrder) {
    for (const Track* t : {&kShort, &kIntro, &kBoss}) {
        SCOPED_TRACE(t->name);
        // The first track builds the stream; the others play on the same one, so anything left
        // over from the track before would show in the comparison.
        if (!stream()) playStreamed(t->name.c_str());
        else {
            g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, t->name.c_str(), -1);
            ASSERT_EQ(framesUntilEmpty(), 8);
        }
        StreamReader reader(g_soundCtrl.m_ds);
        // 12 seconds: several laps of each loop, across many refills.
        std::vector<int16_t> got = reader.readSteps(48);
        // 48 steps of 11025 samples are 1058400 bytes: about 9 laps of short.wav, or 19 loops of
        // intro.wav or 2 of boss.wav after their first pass.
        EXPECT_EQ(firstMismatch(got, loopOrder(*t, got.size())), -1);
    }
}

TEST_F(Music, PlayCommandStepsOnlyAfterTheirFrames) {
    ASSERT_EQ(g_soundCtrl.startBgmStream(), 0);
    g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "boss.wav", -1);
    // Steps 0-3 stop, rebuild, open and fill; step 4 starts playback.
    for (int frame = 1; frame <= 4; ++frame) {
        // Each update carries the command one step further and returns its id as long as it stays
        // in the queue.
        EXPECT_EQ(g_soundCtrl.update(), SOUND_CMD_PLAY);
        EXPECT_FALSE(stream()->isPlaying()) << frame;
    }
    EXPECT_EQ(g_soundCtrl.update(), SOUND_CMD_PLAY);
    EXPECT_TRUE(stream()->isPlaying());
    EXPECT_EQ(g_soundCtrl.update(), SOUND_CMD_PLAY);
    EXPECT_EQ(g_soundCtrl.update(), SOUND_CMD_PLAY);
    EXPECT_EQ(g_soundCtrl.update(), 0);  // removed in the eighth frame

    // A stop takes two frames and closes the file.
    g_soundCtrl.addSoundQueue(SOUND_CMD_STOP, "dummy", 0);
    EXPECT_EQ(framesUntilEmpty(), 2);
    EXPECT_FALSE(stream()->isPlaying());
    EXPECT_FALSE(stream()->m_waveFile->isOpen());
}

TEST_F(Music, PauseAndResumeGoOnFromWherePlaybackStopped) {
    playStreamed("boss.wav");
    StreamReader reader(g_soundCtrl.m_ds);
    // 3 seconds before the pause and 6 after it; joined they pass the loop end at 5 seconds, so a
    // resume that lost its place or its loop would mismatch.
    std::vector<int16_t> got = reader.readSteps(12);

    g_soundCtrl.addSoundQueue(SOUND_CMD_PAUSE, "dummy", 0);
    EXPECT_EQ(framesUntilEmpty(), 1);
    EXPECT_FALSE(stream()->isPlaying());
    EXPECT_FALSE(stream()->m_waveFile->isOpen());
    // The paused second is read but not appended to got: it must be silent, and it must not move
    // the place in the track.
    std::vector<int16_t> paused = reader.readSteps(4);
    EXPECT_EQ(std::count(paused.begin(), paused.end(), 0), static_cast<long>(paused.size()));

    g_soundCtrl.addSoundQueue(SOUND_CMD_RESUME, "dummy", 0);
    EXPECT_EQ(framesUntilEmpty(), 1);
    EXPECT_TRUE(stream()->isPlaying());
    std::vector<int16_t> rest = reader.readSteps(24);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(firstMismatch(got, loopOrder(kBoss, got.size())), -1);
}

TEST_F(Music, PauseAndResumeActOnlyInMusicModeOne) {
    playStreamed("short.wav");
    for (uint8_t mode : {0, 2}) {
        // Changed while the music plays: in modes 0 and 2 the pause is still taken from the queue
        // but leaves the stream running.
        soundConfig().m_musicMode = mode;
        g_soundCtrl.addSoundQueue(SOUND_CMD_PAUSE, "dummy", 0);
        EXPECT_EQ(framesUntilEmpty(), 1);
        EXPECT_TRUE(stream()->isPlaying()) << int(mode);
    }
}

TEST_F(Music, AFadeLowersTheVolumeFrameByFrameAndStopsAtItsEnd) {
    for (int32_t volume : {100, 50}) {
        SCOPED_TRACE(volume);
        soundConfig().m_musicVolume = static_cast<uint8_t>(volume);
        ASSERT_EQ(g_soundCtrl.resetVolume(), 0);
        if (!stream()) playStreamed("short.wav");
        else {
            g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "short.wav", -1);
            ASSERT_EQ(framesUntilEmpty(), 8);
        }
        // Fetched after each play, since its steps include a rebuild. The volume must be back at
        // the unfaded level, although the pass before ended in a fade.
        platform::SoundBuffer* buffer = stream()->m_buffers[0];
        EXPECT_EQ(buffer->volume(), musicAttenuation(volume, 0));

        g_soundCtrl.addSoundQueue(SOUND_CMD_FADE_OUT, "", 2);  // 120 frames
        for (int frame = 1; frame < 120; ++frame) {
            runFrames(1);
            // Integer arithmetic, rounded toward zero: in frame 60 the countdown is 60, and 60 *
            // 5000 / 120 - 5000 gives -2500. The user volume is applied on top.
            int32_t countdown = 120 - frame;
            ASSERT_EQ(buffer->volume(), musicAttenuation(volume, countdown * 5000 / 120 - 5000)) << frame;
            ASSERT_TRUE(buffer->status() & platform::kSoundStatusPlaying) << frame;
        }
        runFrames(1);
        EXPECT_FALSE(buffer->status() & platform::kSoundStatusPlaying);
        EXPECT_EQ(stream()->m_fadeMode, 0);
    }
    // The first and last steps at full volume: -42 and -4959.
    EXPECT_EQ(119 * 5000 / 120 - 5000, -42);
    EXPECT_EQ(1 * 5000 / 120 - 5000, -4959);
}

TEST_F(Music, AFadeOfNoFramesStopsTheMusicAtOnce) {
    playStreamed("short.wav");
    // Zero and negative lengths leave no countdown to divide by or wait for, so one frame must
    // stop the music. Each pass plays the track again, because the fade before stopped it.
    for (int seconds : {0, -3}) {
        g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "short.wav", -1);
        ASSERT_EQ(framesUntilEmpty(), 8);
        platform::SoundBuffer* buffer = stream()->m_buffers[0];
        ASSERT_TRUE(buffer->status() & platform::kSoundStatusPlaying);
        g_soundCtrl.addSoundQueue(SOUND_CMD_FADE_OUT, "", seconds);
        runFrames(1);
        EXPECT_FALSE(buffer->status() & platform::kSoundStatusPlaying) << seconds;
        EXPECT_EQ(stream()->m_fadeMode, 0);
    }
}

TEST_F(Music, VolumeCommandAppliesTheMusicVolume) {
    playStreamed("short.wav");
    g_soundCtrl.m_musicVolume = 50;
    g_soundCtrl.addSoundQueue(SOUND_CMD_VOLUME, "dummy", 0);
    runFrames(1);
    EXPECT_EQ(stream()->m_buffers[0]->volume(), -1250);
    g_soundCtrl.m_musicVolume = 0;
    g_soundCtrl.addSoundQueue(SOUND_CMD_VOLUME, "dummy", 0);
    runFrames(1);
    EXPECT_EQ(stream()->m_buffers[0]->volume(), -10000);
}

TEST_F(Music, CloseStreamEndsTheNotificationThreadAndTakesElevenFrames) {
    playStreamed("short.wav");
    ASSERT_NE(g_soundCtrl.m_hNotifyThread, nullptr);
    g_soundCtrl.addSoundQueue(SOUND_CMD_CLOSE, "dummy", 0);
    EXPECT_EQ(framesUntilEmpty(), 11);  // steps 0 to 10
    EXPECT_EQ(stream(), nullptr);
    EXPECT_EQ(g_soundCtrl.m_hNotifyThread, nullptr);
    EXPECT_EQ(g_soundCtrl.m_hNotificationEvent, nullptr);
    // Without a stream the music commands finish at once.
    for (int cmd : {SOUND_CMD_PLAY, SOUND_CMD_STOP, SOUND_CMD_CLOSE, SOUND_CMD_PAUSE, SOUND_CMD_FADE_OUT})
        g_soundCtrl.addSoundQueue(cmd, "dummy", 1);
    EXPECT_EQ(framesUntilEmpty(), 5);
}

TEST_F(Music, MusicHeldInMemoryPlaysThePreloadedTrack) {
    soundConfig().m_options |= CFG_OPT_BGM_IN_MEMORY;
    std::snprintf(g_soundCtrl.m_bgmFileName, sizeof g_soundCtrl.m_bgmFileName, "qvbgm.dat");

    g_soundCtrl.addSoundQueue(SOUND_CMD_PRELOAD, "bgm/boss.wav", 2);
    // Only the track's own 441000 bytes are held in slot 2, taken from offset 120000; the bgm/
    // path is dropped when the index is searched.
    EXPECT_EQ(framesUntilEmpty(), 1);
    ASSERT_NE(g_soundCtrl.m_bgmPreload[2], nullptr);
    ASSERT_EQ(g_soundCtrl.m_bgmPreloadSize[2], kBoss.size);
    std::vector<uint8_t> data = makeMusicData(kDataSize);
    EXPECT_EQ(std::memcmp(g_soundCtrl.m_bgmPreload[2], data.data() + kBoss.offset, kBoss.size), 0);
    uint8_t* image = g_soundCtrl.m_bgmPreload[2];
    g_soundCtrl.addSoundQueue(SOUND_CMD_PRELOAD, "bgm/boss.wav", 2);  // the same name: kept as it is
    runFrames(1);
    EXPECT_EQ(g_soundCtrl.m_bgmPreload[2], image);

    // What playBgm queues: close the stream, then play the slot.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        g_soundCtrl.addSoundQueue(SOUND_CMD_CLOSE, "dummy", 0);
        g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "dummy", 2);
        // A close takes one frame without a stream and eleven with one, which gives totals of 1 +
        // 21 = 22 and 11 + 21 = 32. No startBgmStream is called: the play builds its own stream,
        // and the slot, not the name "dummy", picks the track.
        const int closeFrames = round == 0 ? 1 : 11;  // no stream the first time
        EXPECT_EQ(framesUntilEmpty(), closeFrames + 21);  // play: steps 0 to 20
        ASSERT_TRUE(stream() && stream()->isPlaying());
        EXPECT_EQ(g_soundCtrl.m_bgmPreloadSlot, 2);
        EXPECT_TRUE(stream()->m_waveFile->m_fromMemory);
        StreamReader reader(g_soundCtrl.m_ds);
        // Round 1 reads 14 steps, pauses, then reads 18, so both rounds compare 32 steps or 8
        // seconds, past the loop end at 5.
        std::vector<int16_t> got = reader.readSteps(round == 0 ? 32 : 14);
        if (round == 1) {
            // Pause and resume keep the place in the image too.
            g_soundCtrl.addSoundQueue(SOUND_CMD_PAUSE, "dummy", 0);
            g_soundCtrl.addSoundQueue(SOUND_CMD_RESUME, "dummy", 0);
            // Pause and resume are both queued, but this frame handles only the first, so the
            // paused state can be looked at before the next frame resumes.
            runFrames(1);
            EXPECT_FALSE(stream()->isPlaying());
            std::vector<int16_t> paused = reader.readSteps(2);
            EXPECT_EQ(std::count(paused.begin(), paused.end(), 0), static_cast<long>(paused.size()));
            runFrames(1);
            EXPECT_TRUE(stream()->isPlaying());
            std::vector<int16_t> rest = reader.readSteps(18);
            got.insert(got.end(), rest.begin(), rest.end());
        }
        EXPECT_EQ(firstMismatch(got, loopOrder(kBoss, got.size(), kBoss.size)), -1);
    }
}

TEST_F(Music, MusicModeZeroKeepsPreloadedTracksFromStarting) {
    soundConfig().m_options |= CFG_OPT_BGM_IN_MEMORY;
    soundConfig().m_musicMode = 0;
    std::snprintf(g_soundCtrl.m_bgmFileName, sizeof g_soundCtrl.m_bgmFileName, "qvbgm.dat");
    g_soundCtrl.addSoundQueue(SOUND_CMD_PRELOAD, "short.wav", 0);
    g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "dummy", 0);
    // One frame clears the queue of both. The slot is filled all the same; only the stream is not
    // built.
    EXPECT_EQ(framesUntilEmpty(), 1);
    EXPECT_NE(g_soundCtrl.m_bgmPreload[0], nullptr);
    EXPECT_EQ(stream(), nullptr);
}

TEST_F(Music, TracksThatDoNotFitTheDataFileAreNotPlayed) {
    platform::WaveFormat threeChannels = pcmFormat(3, 16, 44100);
    platform::WaveFormat badAlign = kMono;
    badAlign.blockAlign = 4;
    platform::WaveFormat notPcm = kMono;
    notPcm.formatTag = 3;
    struct Case {
        const char* what;
        Track track;
    } cases[] = {
        {"offset past the end", {"bad.wav", kDataSize + 2, 100, 0, 100, kMono}},
        {"loop end past the end", {"bad.wav", 1000, kDataSize, 0, kDataSize, kMono}},
        {"loop start after loop end", {"bad.wav", 1000, 5000, 6000, 5000, kMono}},
        {"loop start at loop end", {"bad.wav", 1000, 5000, 5000, 5000, kMono}},
        {"empty track", {"bad.wav", 1000, 0, 0, 0, kMono}},
        {"three channels", {"bad.wav", 0, 6000, 0, 6000, threeChannels}},
        {"block align", {"bad.wav", 0, 6000, 0, 6000, badAlign}},
        {"not PCM", {"bad.wav", 0, 6000, 0, 6000, notPcm}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Record 0 stays good because a stream is built on the first record; the bad track comes
        // second and is met only when played.
        setIndex({kShort, c.track});
        if (!stream()) {
            ASSERT_EQ(g_soundCtrl.startBgmStream(), 0);
        }
        g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "bad.wav", -1);
        EXPECT_EQ(framesUntilEmpty(), 4);  // the fill at step 3 fails
        EXPECT_FALSE(stream()->isPlaying());
        // The stream still plays good tracks afterwards.
        g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "short.wav", -1);
        EXPECT_EQ(framesUntilEmpty(), 8);
        EXPECT_TRUE(stream()->isPlaying());
    }
}

TEST_F(Music, AStreamIsNotBuiltOnABadFirstRecordOrWithoutTheDataFile) {
    const Track badFirst = {"bad.wav", 0, 6000, 0, 6000, pcmFormat(3, 16, 44100)};
    setIndex({badFirst, kShort});
    // short.wav in second place does not help: the format of record 0 decides whether a stream can
    // be built.
    EXPECT_EQ(g_soundCtrl.startBgmStream(), -1);
    EXPECT_EQ(stream(), nullptr);
    EXPECT_EQ(g_soundCtrl.m_hNotifyThread, nullptr);  // no thread left waiting

    setIndex({kShort});
    std::filesystem::remove("qvbgm.dat");
    EXPECT_EQ(g_soundCtrl.startBgmStream(), -1);
    EXPECT_EQ(g_soundCtrl.m_hNotifyThread, nullptr);
    g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "short.wav", -1);
    EXPECT_EQ(framesUntilEmpty(), 1);
}

TEST_F(Music, DataThatRunsOutWhilePlayingBecomesSilence) {
    playStreamed("boss.wav");
    StreamReader reader(g_soundCtrl.m_ds);
    std::vector<int16_t> got = reader.readSteps(4);
    EXPECT_EQ(firstMismatch(got, loopOrder(kBoss, got.size())), -1);
    // The data file is cut to nothing under the open stream: every read,
    // also right after a rewind to the loop start, now gives nothing.
    std::filesystem::resize_file("qvbgm.dat", 0);
    std::vector<int16_t> later = reader.readSteps(24);  // a refill that spun would time out here
    // 24 steps are 6 seconds, longer than the 4 the buffer holds, so the last second, 44100
    // samples, can hold only silence.
    ASSERT_EQ(later.size(), 24u * 11025);
    // The buffer still held nearly four seconds of data; then silence.
    EXPECT_EQ(std::count(later.end() - 44100, later.end(), 0), 44100);
    // A new play of the track fills silence too, and returns.
    g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "boss.wav", -1);
    // The usual eight frames: empty reads do not count as a failed fill, unlike a track whose
    // record does not fit the file.
    EXPECT_EQ(framesUntilEmpty(), 8);
}

}  // namespace
