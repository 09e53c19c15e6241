// The command queue and the start-up threads.
#include <gtest/gtest.h>

#include <string>

#include "archive/arcwriter.hpp"
#include "pack/_ArcMngr.hpp"
#include "sound_fixture.hpp"

namespace {

using namespace soundtest;

// Counts the entries before the first one with command 0, so it is right only while pending
// commands are kept together at the front. The size is tested first, because a full queue has no
// empty entry to stop at.
int queued() {
    int n = 0;
    while (n < kSoundQueueSize && g_soundCtrl.m_queue[n].m_cmd != 0) ++n;
    return n;
}

TEST_F(SoundSystem, AFullQueueDropsTheNextCommandAndEachCommandTakesAFrame) {
    startSound();
    for (int i = 0; i < kSoundQueueSize; ++i) g_soundCtrl.addSoundQueue(SOUND_CMD_VOLUME, "dummy", i);
    g_soundCtrl.addSoundQueue(SOUND_CMD_STOP, "dropped", 99);
    ASSERT_EQ(queued(), kSoundQueueSize);
    for (int i = 0; i < kSoundQueueSize; ++i) {
        EXPECT_EQ(g_soundCtrl.m_queue[i].m_cmd, SOUND_CMD_VOLUME);
        EXPECT_EQ(g_soundCtrl.m_queue[i].m_arg, i);  // in the order they came
    }
    // Without music every command is done in its first step: one a frame.
    for (int frame = 1; frame < kSoundQueueSize; ++frame) {
        // update returns the command that is at the head after its step, not the one it ran. After
        // frame 1 the rest have moved down one place, so entry 0 holds argument 1 and
        // kSoundQueueSize - 1 commands are left.
        EXPECT_EQ(g_soundCtrl.update(), SOUND_CMD_VOLUME);
        EXPECT_EQ(queued(), kSoundQueueSize - frame);
        EXPECT_EQ(g_soundCtrl.m_queue[0].m_arg, frame);
    }
    EXPECT_EQ(g_soundCtrl.update(), 0);
    EXPECT_EQ(g_soundCtrl.update(), 0);
}

TEST_F(SoundSystem, APreloadLetsTheNextCommandRunInTheSameFrame) {
    startSound();
    g_soundCtrl.addSoundQueue(SOUND_CMD_PRELOAD, "bgm/th_01.wav", 3);
    g_soundCtrl.addSoundQueue(SOUND_CMD_PRELOAD, "th_02.wav", 4);
    g_soundCtrl.addSoundQueue(SOUND_CMD_STOP, "dummy", 0);
    g_soundCtrl.addSoundQueue(SOUND_CMD_STOP, "dummy", 0);
    // Both preloads and the first stop in frame 1, the second stop in frame 2.
    EXPECT_EQ(g_soundCtrl.update(), SOUND_CMD_STOP);
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(g_soundCtrl.update(), 0);
    // Streaming mode only remembers the names.
    EXPECT_STREQ(g_soundCtrl.m_bgmSlotName[3], "bgm/th_01.wav");
    EXPECT_STREQ(g_soundCtrl.m_bgmSlotName[4], "th_02.wav");
    EXPECT_EQ(g_soundCtrl.m_bgmPreload[3], nullptr);
}

TEST_F(SoundSystem, NamesAreCutAndUnknownCommandsAndSlotsDoNotStick) {
    startSound();
    std::string longName(300, 'n');
    g_soundCtrl.addSoundQueue(SOUND_CMD_PRELOAD, longName.c_str(), 0);
    // The name is cut to 255 characters when it is queued and still has that length after update
    // has copied it to the slot.
    EXPECT_EQ(std::string(g_soundCtrl.m_queue[0].m_name), longName.substr(0, 255));
    g_soundCtrl.update();
    EXPECT_EQ(std::string(g_soundCtrl.m_bgmSlotName[0]), longName.substr(0, 255));

    // A preload shares its frame with the next command, so these three need two frames: 42 in the
    // first, the preload and the play in the second.
    g_soundCtrl.addSoundQueue(42, "what", 0);
    g_soundCtrl.addSoundQueue(SOUND_CMD_PRELOAD, "x.wav", 16);  // no such slot
    g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "x.wav", 99);
    EXPECT_EQ(framesUntilEmpty(), 2);
}

TEST_F(SoundSystem, WithoutASoundDeviceCommandsAreDroppedAndRequestsDoNothing) {
    // A lambda without captures converts to the plain function pointer s_openDevice. It needs no
    // undoing here, since TearDown puts the real device function back even when an assertion
    // fails.
    CSoundManager::s_openDevice = [](platform::SoundDevice** d) {
        *d = nullptr;
        return -1;
    };
    startSound();
    EXPECT_NE(std::string(g_log.m_text).find("Failed to initialize DirectSound object.\r\n"), std::string::npos);
    EXPECT_FALSE(g_soundCtrl.isReady());
    EXPECT_EQ(g_soundCtrl.resetVolume(), -1);

    for (int i = 0; i < 5; ++i) g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "dummy", 0);
    EXPECT_EQ(g_soundCtrl.update(), 0);
    EXPECT_EQ(queued(), 0);
    g_soundCtrl.playSE(3);
    g_soundCtrl.stopSE(-1);
    g_soundCtrl.stopSE(4);
    EXPECT_EQ(g_soundCtrl.update(), 0);
    EXPECT_EQ(g_soundCtrl.startBgmStream(), -1);
}

TEST_F(SoundSystem, CommandsWaitUntilTheInitialisationHasReturned) {
    ASSERT_EQ(g_soundCtrl.startThread(nullptr), 0);
    // The initialisation waits for the effect images, which have not come.
    g_soundCtrl.addSoundQueue(SOUND_CMD_VOLUME, "dummy", 0);
    // 0 does not mean an empty queue here: update leaves the command where it is until the
    // initialisation has returned.
    EXPECT_EQ(g_soundCtrl.update(), 0);
    EXPECT_EQ(queued(), 1);

    for (int i = 0; i < kWaveFileCount; ++i) {
        std::vector<uint8_t> bytes = effectWav(i);
        g_soundCtrl.storeWaveImage(i, mallocCopy(bytes), static_cast<uint32_t>(bytes.size()));
    }
    // The flag is set on the initialisation thread, so the test has to wait for it after the last
    // image; an update called earlier could still find the start-up running.
    ASSERT_TRUE(waitFor([] { return g_soundCtrl.m_initReturned.load() != 0; }));
    EXPECT_EQ(g_soundCtrl.update(), 0);
    EXPECT_EQ(queued(), 0);
}

// The preload names the file it could not read, once; the effects it never
// came to are not reported as missing.
TEST_F(SoundSystem, AMissingEffectFileIsNamedOnceAndEndsTheLoadingWithoutHangingStartUp) {
    const char* const prefix = "error : Sound file cannot be read. Data validation ";
    struct Case {
        int missing;  // the first file the archive lacks; -1: no archive at all
        const char* name;
    } cases[] = {{-1, "se_plst00.wav"}, {5, "se_tan00.wav"}};
    // Case 5 archives files 0 to 4, so file 5, se_tan00.wav, is the first that cannot be read;
    // without an archive that is already file 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp ran once for both cases, so the log and the error flag of the first have to be
        // cleared by hand before lines are counted.
        g_log.clear();
        g_log.m_error = 0;
        testsupport::TempDir dir;
        if (c.missing >= 0) {
            std::vector<arcwrite::Entry> files;
            for (int i = 0; i < c.missing; ++i) files.push_back({g_waveFileNames[i], effectWav(i)});
            const std::string path = (dir.path() / "kiroe.dat").string();
            ASSERT_EQ(arcwrite::writeArchive(path, files), 0);
            ASSERT_TRUE(g_arcFile.open(path.c_str()));
        }
        ASSERT_EQ(g_soundCtrl.startThread(nullptr), 0);
        ASSERT_EQ(g_soundCtrl.startPreloadThread(), 0);
        EXPECT_EQ(g_soundCtrl.resetVolume(), 0);  // returns: both threads have ended
        // Closed only after resetVolume has returned, when the preload thread no longer reads from
        // the archive, and before dir goes out of scope with the file in it.
        g_arcFile.close();
        const std::string log = g_log.m_text;
        const std::string line = std::string(prefix) + c.name + "\r\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // One line, and it names the missing file.
        int lines = 0;
        for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) ++lines;
        EXPECT_EQ(lines, 1) << log;
        EXPECT_EQ(log.find("DirectSound initialized normally."), std::string::npos);
        EXPECT_EQ(g_log.m_error, 1);

        // The device is there; the queue still runs.
        EXPECT_TRUE(g_soundCtrl.isReady());
        g_soundCtrl.addSoundQueue(SOUND_CMD_STOP, "dummy", 0);
        EXPECT_EQ(framesUntilEmpty(), 1);
        g_soundCtrl.playSE(0);
        g_soundCtrl.update();
        // Stop, wait, release is the order TearDown uses too. It runs them again after the last
        // case, so each must accept a system that is already shut down.
        g_soundCtrl.stopThreads();
        g_soundCtrl.waitThread();
        g_soundCtrl.release();
    }
}

TEST_F(SoundSystem, BadEffectImagesEndTheLoadingWithTheirLogLines) {
    struct Case {
        int file;  // the bad image
        std::vector<uint8_t> (*image)(int);
        const char* line;
        // Effect numbers are not file numbers: damage to file 2 leaves effect 2 as the first
        // without a buffer, damage to file 1 leaves effect 3.
        int firstMissing;  // the first effect without a buffer
    } cases[] = {
        {0, [](int i) { return i == 0 ? std::vector<uint8_t>{'R', 'I', 'F'} : effectWav(i); },
         "Not a WAV file: se_plst00.wav\r\n", 0},
        {2,
         [](int i) {
             auto w = effectWav(i);
             // Byte 8 starts the WAVE tag of the RIFF header, so the sizes stay right and just the
             // form type is wrong.
             if (i == 2) w[8] = 'X';
             return w;
         },
         "Not a WAV file? se_pldead00.wav\r\n", 2},
        {1,
         [](int i) {
             auto w = effectWav(i);
             if (i == 1) w.resize(w.size() - 1);  // the data chunk runs past the end
             return w;
         },
         "Not a WAV file? se_enep00.wav\r\n", 3},
        {2,
         [](int i) {
             // A format the device cannot play: 24-bit samples.
             return i == 2 ? makeWav(pcmFormat(1, 24, 22050), std::vector<uint8_t>(300, 1)) : effectWav(i);
         },
         nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        g_log.clear();
        startSound(c.image);
        std::string log = g_log.m_text;
        // The 24-bit image is a well-formed WAV file that the device refuses, so no parser line is
        // expected for it; the general error below is required in each case.
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
        std::string error = std::string("error : Sound file cannot be read. Data validation ") +
                            g_waveFileNames[c.file] + "\r\n";
        EXPECT_NE(log.find(error), std::string::npos) << log;
        for (int id = 0; id < c.firstMissing; ++id) EXPECT_NE(g_soundCtrl.m_se[id].m_buffer, nullptr) << id;
        EXPECT_EQ(g_soundCtrl.m_se[c.firstMissing].m_buffer, nullptr);
        // The effects loaded before it work; the rest are silent.
        g_soundCtrl.playSE(0);
        g_soundCtrl.playSE(59);
        g_soundCtrl.update();
        if (c.firstMissing > 0) {
            EXPECT_TRUE(g_soundCtrl.m_se[0].m_buffer->status() & platform::kSoundStatusPlaying);
        }
        g_soundCtrl.stopThreads();
        g_soundCtrl.waitThread();
        g_soundCtrl.release();
    }
}

}  // namespace
