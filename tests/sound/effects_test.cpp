// Sound effects: the per-frame batch, stop requests, the volume formulas and
// the buffers made at start-up.
#include <gtest/gtest.h>

#include "sound_fixture.hpp"

namespace {

using namespace soundtest;

class Effects : public SoundSystem {
protected:
    void SetUp() override {
        SoundSystem::SetUp();
        startSound();
        ASSERT_TRUE(g_soundCtrl.isReady());
    }

    static bool playing(int id) {
        platform::SoundBuffer* b = g_soundCtrl.m_se[id].m_buffer;
        return b && (b->status() & platform::kSoundStatusPlaying);
    }
};

TEST_F(Effects, StartUpMakesEveryBufferAndSharesRepeatedFiles) {
    EXPECT_NE(std::string(g_log.m_text).find("DirectSound initialized normally.\r\n"), std::string::npos);
    for (int id = 0; id < kSoundEffectCount; ++id) {
        ASSERT_NE(g_soundCtrl.m_se[id].m_buffer, nullptr) << id;
        EXPECT_EQ(g_soundCtrl.m_se[id].m_id, id);
        EXPECT_EQ(g_soundCtrl.m_se[id].m_row->m_id, id);
    }
    // The images are freed once their buffers exist.
    for (int i = 0; i < kWaveFileCount; ++i) EXPECT_EQ(g_soundCtrl.m_waveImage[i], nullptr) << i;

    // se_tan00 serves 22, 25 and 28 from one block of data.
    auto data = [](int id) {
        void* p = nullptr;
        uint32_t n = 0;
        g_soundCtrl.m_se[id].m_buffer->lock(0, 0, &p, &n, nullptr, nullptr, platform::kSoundLockEntireBuffer);
        g_soundCtrl.m_se[id].m_buffer->unlock(p, n, nullptr, 0);
        return p;
    };
    EXPECT_EQ(data(22), data(25));
    EXPECT_EQ(data(22), data(28));
    EXPECT_NE(data(22), data(23));
}

TEST_F(Effects, ManyRequestsInAFrameStartTheEffectOnceWithTheMeanOfTheFirst128Pans) {
    // 64 pans of 1000 and 64 of -250 (mean 375), then 72 more that no
    // longer count.
    for (int i = 0; i < 64; ++i) g_soundCtrl.playSEPan(5, 192.0f);
    for (int i = 0; i < 64; ++i) g_soundCtrl.playSEPan(5, -48.0f);
    for (int i = 0; i < 72; ++i) g_soundCtrl.playSEPan(5, -192.0f);
    EXPECT_EQ(g_soundCtrl.m_batchIds[0], 5);
    EXPECT_EQ(g_soundCtrl.m_batchIds[1], -1);
    EXPECT_EQ(g_soundCtrl.m_batchCounts[0], 128);

    g_soundCtrl.update();
    EXPECT_TRUE(playing(5));
    EXPECT_EQ(g_soundCtrl.m_se[5].m_buffer->pan(), 375);
    EXPECT_EQ(g_soundCtrl.m_se[5].m_pan, 375);
    EXPECT_EQ(g_soundCtrl.m_batchIds[0], -1);  // the batch is empty again

    // A request in a later frame starts it again from the beginning.
    render(500);
    EXPECT_GT(g_soundCtrl.m_se[5].m_buffer->currentPosition(), 0u);
    g_soundCtrl.playSE(5);
    g_soundCtrl.update();
    EXPECT_EQ(g_soundCtrl.m_se[5].m_buffer->currentPosition(), 0u);
    EXPECT_EQ(g_soundCtrl.m_se[5].m_buffer->pan(), 0);
}

TEST_F(Effects, PanFollowsThePlayFieldPosition) {
    struct Case {
        float x;
        int32_t pan;
    } cases[] = {{0.0f, 0}, {96.0f, 500}, {-192.0f, -1000}, {100.0f, 520}, {-100.0f, -520}, {1.0e9f, 10000}};
    for (const Case& c : cases) {
        g_soundCtrl.playSEPan(7, c.x);
        g_soundCtrl.update();
        EXPECT_EQ(g_soundCtrl.m_se[7].m_buffer->pan(), c.pan) << c.x;
    }
}

TEST_F(Effects, AThirteenthDistinctEffectInAFrameIsDropped) {
    for (int id = 10; id < 23; ++id) g_soundCtrl.playSE(id);
    g_soundCtrl.update();
    for (int id = 10; id < 22; ++id) EXPECT_TRUE(playing(id)) << id;
    EXPECT_FALSE(playing(22));
}

TEST_F(Effects, StopAndPlayRequestsOfOneFrame) {
    struct Case {
        const char* requests;  // p: play at x = 192, s: stop
        bool playing;
    } cases[] = {
        {"ps", false},
        {"sp", true},  // the play replaces the stop; its pan is not kept
        {"s", false},
        {"sps", false},
        {"spp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requests);
        // Playing beforehand, with a pan of its own.
        g_soundCtrl.playSEPan(21, -96.0f);
        g_soundCtrl.update();
        ASSERT_TRUE(playing(21));
        for (const char* r = c.requests; *r; ++r) {
            if (*r == 'p')
                g_soundCtrl.playSEPan(21, 192.0f);
            else
                g_soundCtrl.stopSE(21);
        }
        g_soundCtrl.update();
        EXPECT_EQ(playing(21), c.playing);
        if (c.playing) {
            EXPECT_EQ(g_soundCtrl.m_se[21].m_buffer->pan(), std::string(c.requests) == "spp" ? 1000 : 0);
        } else {
            EXPECT_EQ(g_soundCtrl.m_se[21].m_wasPlaying, 1);
        }
        g_soundCtrl.stopSE(-1);
    }
}

TEST_F(Effects, LoopingEffectsLoopAndStopAllActsAtOnce) {
    g_soundCtrl.playSE(21);
    g_soundCtrl.playSE(54);
    g_soundCtrl.playSE(3);
    g_soundCtrl.update();
    EXPECT_TRUE(g_soundCtrl.m_se[21].m_buffer->status() & platform::kSoundStatusLooping);
    EXPECT_TRUE(g_soundCtrl.m_se[54].m_buffer->status() & platform::kSoundStatusLooping);
    EXPECT_FALSE(g_soundCtrl.m_se[3].m_buffer->status() & platform::kSoundStatusLooping);

    render(22050);  // a second: the plain effect has ended, the loops go on
    EXPECT_TRUE(playing(21));
    EXPECT_FALSE(playing(3));

    g_soundCtrl.stopSE(-1);  // not batched: no update needed
    for (int id : {21, 54}) {
        EXPECT_FALSE(playing(id));
        EXPECT_EQ(g_soundCtrl.m_se[id].m_wasPlaying, 1);
    }
    EXPECT_EQ(g_soundCtrl.m_se[3].m_wasPlaying, 0);
}

TEST_F(Effects, IdsOutsideTheTableAreIgnored) {
    for (int id : {-2, 60, 1000, INT32_MIN}) {
        g_soundCtrl.playSE(id);
        g_soundCtrl.playSEPan(id, 10.0f);
        g_soundCtrl.stopSE(id);
    }
    EXPECT_EQ(g_soundCtrl.m_batchIds[0], -1);
    g_soundCtrl.update();
}

TEST_F(Effects, WithTheEffectSwitchOffRequestsAreKeptButNotPlayed) {
    soundConfig().m_seSwitch = 0;
    g_soundCtrl.playSE(9);
    g_soundCtrl.update();
    g_soundCtrl.update();
    EXPECT_FALSE(playing(9));
    EXPECT_EQ(g_soundCtrl.m_batchIds[0], 9);

    soundConfig().m_seSwitch = 1;
    g_soundCtrl.update();
    EXPECT_TRUE(playing(9));
}

// The engine start leaves the batch free (ids -1) before the initialisation
// thread gets to it: held off here by the sound lock, which it clears the
// batch under, the start-up's record already takes a request.
TEST_F(SoundSystem, TheBatchIsFreeFromTheEngineStartOn) {
    {
        MotherLock guard(LOCK_SOUND);
        ASSERT_EQ(g_soundCtrl.startThread(nullptr), 0);
        for (int i = 0; i < kSeBatchSize; ++i) EXPECT_EQ(g_soundCtrl.m_batchIds[i], -1) << i;
        g_soundCtrl.playSE(5);
        EXPECT_EQ(g_soundCtrl.m_batchIds[0], 5);
        EXPECT_EQ(g_soundCtrl.m_batchCounts[0], 1);
    }
    for (int i = 0; i < kWaveFileCount; ++i) g_soundCtrl.storeWaveImage(i, nullptr, 0);
    g_soundCtrl.resetVolume();
}

// Frames request effects while the initialisation thread clears the batch:
// both sides take the sound lock (the thread sanitizer run checks it).
TEST_F(SoundSystem, EffectRequestsDuringStartUpShareTheBatchWithTheInitialisation) {
    ASSERT_EQ(g_soundCtrl.startThread(nullptr), 0);
    for (int n = 0; n < 200; ++n) {
        g_soundCtrl.playSEPan(n % kSoundEffectCount, 10.0f);
        g_soundCtrl.stopSE((n + 7) % kSoundEffectCount);
    }
    for (int i = 0; i < kWaveFileCount; ++i) g_soundCtrl.storeWaveImage(i, nullptr, 0);
    g_soundCtrl.resetVolume();
    EXPECT_EQ(g_soundCtrl.m_initReturned.load(), 1);
}

TEST(SoundVolume, FormulasOfTheUserVolumes) {
    struct Case {
        int32_t volume;
        int32_t attenuation;
        int32_t effect;  // cube
        int32_t music;   // square
    } cases[] = {
        {0, 0, -10000, -10000},      {0, -1900, -10000, -10000}, {100, -1900, -1900, -1900},
        {100, 0, 0, 0},              {50, 0, -625, -1250},       {50, -1900, -2288, -2675},
        {20, 0, -2560, -3200},       {80, -500, -536, -680},     {150, -300, -300, -300},
        {255, -3000, -3000, -3000},  {1, 0, -4852, -4901},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seAttenuation(c.volume, c.attenuation), c.effect) << c.volume << " " << c.attenuation;
        EXPECT_EQ(musicAttenuation(c.volume, c.attenuation), c.music) << c.volume << " " << c.attenuation;
    }
}

TEST_F(Effects, EffectsPlayAtTheConfiguredVolume) {
    EXPECT_EQ(g_soundCtrl.m_seVolume, 80);  // taken from the configuration
    soundConfig().m_seVolume = 50;
    ASSERT_EQ(g_soundCtrl.resetVolume(), 0);
    g_soundCtrl.playSE(0);
    g_soundCtrl.playSE(17);
    g_soundCtrl.update();
    EXPECT_EQ(g_soundCtrl.m_se[0].m_buffer->volume(), -2288);
    EXPECT_EQ(g_soundCtrl.m_se[17].m_buffer->volume(), -625);

    soundConfig().m_seVolume = 0;
    ASSERT_EQ(g_soundCtrl.resetVolume(), 0);
    g_soundCtrl.playSE(0);
    g_soundCtrl.update();
    EXPECT_EQ(g_soundCtrl.m_se[0].m_buffer->volume(), -10000);
}

}  // namespace
