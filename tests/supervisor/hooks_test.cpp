// The hooks the game installs into the engine at start-up.
#include <gtest/gtest.h>

#include <cstring>

#include "core/mother.hpp"
#include "core/sound.hpp"
#include "game/ascii.hpp"
#include "game/score.hpp"
#include "game/supervisor.hpp"

namespace {

TEST(SupervisorHooks, APlayedTrackIsMarkedHeardInTheScoreData) {
    const MusicHeardHook savedHook = g_markMusicHeard;
    const AsciiCameraFn savedCamera = g_asciiSelectCamera;
    g_markMusicHeard = nullptr;
    g_asciiSelectCamera = nullptr;
    supervisor::installHooks();
    EXPECT_NE(g_markMusicHeard, nullptr);
    EXPECT_NE(g_asciiSelectCamera, nullptr);

    // Without score data a play marks nothing and does not fail.
    ASSERT_EQ(g_scoreInf, nullptr);
    g_mother.playBgm(0, 17);

    g_scoreInf = new ScoreInf(nullptr, 0);
    g_mother.playBgm(0, 17);
    g_mother.playBgm(1, 0);
    g_mother.playBgm(0, 32);  // past the 32 flags
    g_mother.playBgm(0, -1);
    for (int t = 0; t < kScoreMusicCount; ++t) EXPECT_EQ(g_scoreInf->m_st.m_musicHeard[t], t == 0 || t == 17) << t;
    ScoreInf::deleteGlobal();

    std::memset(g_soundCtrl.m_queue, 0, sizeof g_soundCtrl.m_queue);
    g_markMusicHeard = savedHook;
    g_asciiSelectCamera = savedCamera;
}

}  // namespace
