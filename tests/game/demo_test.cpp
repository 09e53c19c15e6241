// Demo play as the title starts it: a replay from the archive played back
// with the demo flag. The game words are the replay's, so the recorded run's
// own shots must not end the demo; the viewer's keys (the live input) do.
#include <gtest/gtest.h>

#include <cstdio>

#include "game_world.hpp"
#include "support/test_support.hpp"

namespace {

using gametest::GameWorld;

class DemoPlay : public GameWorld {
protected:
    // Records 300 frames of stage 1 that shoot from frame 30 on and puts the
    // replay into the archive as "demo.rpy".
    void recordDemo() {
        boot();
        setFreshRun();
        ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
        for (int n = 0; n < 300; ++n) frame(n < 30 ? 0u : static_cast<uint32_t>(INPUT_SHOT));
        ASSERT_NE(g_replayInf, nullptr);
        ASSERT_EQ(g_replayInf->save("demo.rpy", "TESTER", false), 0);
        leaveGame(SCENE_TITLE);
        g_arcFile.close();
        std::vector<arcwrite::Entry> files = gametest::readArchive(archivePath());
        ASSERT_FALSE(files.empty());
        files.push_back({"demo.rpy", testsupport::readBytes(m_dir / "replay" / "demo.rpy")});
        ASSERT_EQ(arcwrite::writeArchive(archivePath(), files), 0);
        ASSERT_TRUE(g_arcFile.open(archivePath().c_str()));
    }

    GameInf* startDemo() {
        g_gameStateInf = GameStateInf{};
        setFreshRun();
        g_gameStateInf.m_flags = GAME_DEMO;
        std::snprintf(g_replayName, sizeof g_replayName, "%s", "demo.rpy");
        g_mother.m_requestedScene = SCENE_GAME;
        GameInf* game = startGame(REPLAY_PLAYBACK);
        EXPECT_TRUE(game && (game->m_flags & GameInf::kFlagLoadFailed) == 0);
        return game;
    }

    // The frame in which the title is asked for, 0 none within `limit`.
    static int32_t runUntilTitle(int32_t limit, int32_t pressIn = 0, uint32_t key = 0) {
        for (int32_t n = 1; n <= limit; ++n) {
            frame(n == pressIn ? key : 0);
            if (g_mother.m_requestedScene == SCENE_TITLE) return n;
        }
        return 0;
    }
};

TEST_F(DemoPlay, TheRecordedRunsShotsDoNotEndTheDemo) {
    recordDemo();
    ASSERT_NE(startDemo(), nullptr);
    EXPECT_EQ(runUntilTitle(280), 0);
    // The replay's shots reached the player.
    EXPECT_NE(g_input.m_game & INPUT_SHOT, 0u);
}

TEST_F(DemoPlay, AViewersKeyEndsTheDemoOnItsFrame) {
    recordDemo();
    ASSERT_NE(startDemo(), nullptr);
    EXPECT_EQ(runUntilTitle(280, 100, INPUT_ENTER), 100);
}

}  // namespace
