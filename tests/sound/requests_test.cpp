// The supervisor's music requests: each puts its sound commands on the
// queue (nothing runs them here), and a play marks its track as heard
// through the game's hook.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"

namespace {

struct Queued {
    int cmd;
    std::string name;
    int arg;
    bool operator==(const Queued&) const = default;
};

std::vector<int32_t> g_heard;

class MusicRequests : public ::testing::Test {
protected:
    void SetUp() override {
        clearQueue();
        m_options = g_mother.m_config.m_options;
        g_mother.m_config.m_options = 0;
        m_hook = g_markMusicHeard;
        g_markMusicHeard = [](int32_t track) { g_heard.push_back(track); };
        g_heard.clear();
        g_gameSpeed.reset();
    }
    void TearDown() override {
        clearQueue();
        g_mother.m_config.m_options = m_options;
        g_markMusicHeard = m_hook;
        g_gameSpeed.reset();
    }
    static void clearQueue() { std::memset(g_soundCtrl.m_queue, 0, sizeof g_soundCtrl.m_queue); }
    static std::vector<Queued> queue() {
        std::vector<Queued> out;
        for (const SoundQueueInf& q : g_soundCtrl.m_queue)
            if (q.m_cmd != SOUND_CMD_NONE) out.push_back({q.m_cmd, q.m_name, q.m_arg});
        return out;
    }

    uint32_t m_options = 0;
    MusicHeardHook m_hook = nullptr;
};

TEST_F(MusicRequests, LoadReplacesTheThreeCharactersAfterTheLastDot) {
    struct Case {
        const char* name;
        const char* queued;
    };
    const Case cases[] = {
        {"bgm/kiro_01.mid", "bgm/kiro_01.wav"},
        {"bgm/kiro_01.midi", "bgm/kiro_01.wavi"},  // only three are replaced
        {"bgm/a.b.ogg", "bgm/a.b.wav"},
        {"bgm/kiro_01.wav", "bgm/kiro_01.wav"},
        {"bgm/short.m", "bgm/short.wav"},  // a short extension is completed
        {"bgm/none", "bgm/none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearQueue();
        g_mother.loadBgm(1, c.name);
        EXPECT_EQ(queue(), (std::vector<Queued>{{SOUND_CMD_PRELOAD, c.queued, 1}}));
    }
}

TEST_F(MusicRequests, PlayQueuesTheStreamCloseOnlyForMusicInMemoryAndMarksTheTrackHeard) {
    g_mother.playBgm(1, 17);
    EXPECT_EQ(queue(), (std::vector<Queued>{{SOUND_CMD_PLAY, "dummy", 1}}));
    EXPECT_EQ(g_heard, (std::vector<int32_t>{17}));

    clearQueue();
    g_mother.m_config.m_options = CFG_OPT_BGM_IN_MEMORY;
    g_mother.playBgm(0, 0);
    EXPECT_EQ(queue(), (std::vector<Queued>{{SOUND_CMD_CLOSE, "dummy", 0}, {SOUND_CMD_PLAY, "dummy", 0}}));
    EXPECT_EQ(g_heard, (std::vector<int32_t>{17, 0}));

    // Without the game's hook a play still queues its commands.
    clearQueue();
    g_markMusicHeard = nullptr;
    g_mother.m_config.m_options = 0;
    g_mother.playBgm(0, 3);
    EXPECT_EQ(queue(), (std::vector<Queued>{{SOUND_CMD_PLAY, "dummy", 0}}));
}

TEST_F(MusicRequests, StopClosesTheStreamForMusicInMemoryElseStops) {
    g_mother.stopMusic();
    g_mother.m_config.m_options = CFG_OPT_BGM_IN_MEMORY;
    g_mother.stopMusic();
    EXPECT_EQ(queue(), (std::vector<Queued>{{SOUND_CMD_STOP, "dummy", 0}, {SOUND_CMD_CLOSE, "dummy", 0}}));
}

TEST_F(MusicRequests, FadeOutDividesBySlowGameSpeedsAndTruncates) {
    struct Case {
        float speed;
        float seconds;
        int queued;
    };
    const Case cases[] = {
        {1.0f, 3.5f, 3},   // 3.5 / 1 truncated
        {0.5f, 3.5f, 7},   // slowed: 7 seconds of game time
        {0.25f, 1.0f, 4},
        {0.0f, 3.5f, 3},   // a stopped game does not divide
        {2.0f, 3.5f, 3},   // nor does a fast one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        clearQueue();
        g_gameSpeed.m_speed = c.speed;
        g_mother.fadeOutBgm(c.seconds);
        EXPECT_EQ(queue(), (std::vector<Queued>{{SOUND_CMD_FADE_OUT, "", c.queued}}));
    }
}

TEST_F(MusicRequests, FadeOutTimeOfADataFileOutsideTheArgumentsRangeIsHeldAtItsEnds) {
    // Dialogue and ending files give the time as a float of their own: one
    // that is not a number fades at once, one beyond what the argument
    // holds fades for the longest (or shortest) time it can say.
    struct Case {
        float seconds;
        int queued;
    };
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0},
        {1e10f, INT32_MAX},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {-1e10f, INT32_MIN},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {2147483520.0f, 2147483520},  // the largest float below 2^31 is kept
        {-2.5f, -2},                  // within the range: truncated as before
    };
    g_gameSpeed.m_speed = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        clearQueue();
        g_mother.fadeOutBgm(c.seconds);
        EXPECT_EQ(queue(), (std::vector<Queued>{{SOUND_CMD_FADE_OUT, "", c.queued}}));
    }
}

}  // namespace
