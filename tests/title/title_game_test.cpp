// From the title into play on the whole sample data set: the supervisor's
// own scene switch replaces the title by the game object, whose stage
// loader builds stage 1 (a new game) or the chosen stage of a replay.
#include "title/sample_title_fixture.hpp"

#include <cstdlib>

#include "game/play/game.hpp"
#include "game/play/player.hpp"

namespace {

using namespace titletest;

class TitleGameTest : public SampleTitleTest {};

TEST_F(TitleGameTest, StartLeadsThroughTheSceneSwitchIntoStageOne) {
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2));
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_DIFFICULTY, 2));
    press(INPUT_DOWN);  // Hard
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_CHARACTER, 2));
    press(INPUT_DOWN);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_SHOT, 2));
    press(INPUT_SHOT);
    for (int i = 0; i < 80 && g_titleInf; ++i) frame();
    EXPECT_EQ(g_titleInf, nullptr);
    ASSERT_NE(g_gameInf, nullptr);
    EXPECT_EQ(g_gameInf->m_replayMode, REPLAY_RECORD);
    ASSERT_TRUE(untilLoaded()) << std::string(g_log.m_text, g_log.length());
    EXPECT_NE(g_playerInf, nullptr);
    EXPECT_EQ(g_gameStateInf.m_stage, 1);
    EXPECT_EQ(g_gameStateInf.m_difficulty, 2);
    EXPECT_EQ(g_gameStateInf.m_character, 1);
    frames(30);
    EXPECT_EQ(g_mother.m_scene, SCENE_GAME);
    EXPECT_EQ(g_log.m_error, 0) << std::string(g_log.m_text, g_log.length());
}

TEST_F(TitleGameTest, AChosenReplayPlaysBackFromItsStage) {
    fs::create_directories("replay");
    // The sample data holds every file of stage 1.
    writeReplay("kiro_05.rpy", {1, 3}, 0, 1, 1);
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2));
    g_titleInf->m_cursor.m_index = TITLE_ITEM_REPLAY;
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_REPLAY, 2));
    ASSERT_TRUE(testsupport::stepUntil([] { return g_titleInf->m_listReady.load() != 0; }, [this] { frame(); }));
    for (int i = 0; i < 4; ++i) press(INPUT_DOWN);  // slot 5
    press(INPUT_SHOT);
    ASSERT_EQ(sub(), 4);
    frames(14);
    press(INPUT_DOWN);
    EXPECT_EQ(index(), 2) << "stage 3";
    press(INPUT_UP);
    press(INPUT_SHOT);  // stage 1
    for (int i = 0; i < 80 && g_titleInf; ++i) frame();
    EXPECT_EQ(g_titleInf, nullptr);
    ASSERT_NE(g_gameInf, nullptr);
    EXPECT_EQ(g_gameInf->m_replayMode, REPLAY_PLAYBACK);
    ASSERT_TRUE(untilLoaded()) << std::string(g_log.m_text, g_log.length());
    EXPECT_EQ(g_gameStateInf.m_stage, 1);
    EXPECT_EQ(g_gameStateInf.m_shotType, 1);
    ASSERT_NE(g_replayInf, nullptr);
    EXPECT_STREQ(g_replayInf->m_fileName, "kiro_05.rpy");
    frames(30);
    EXPECT_EQ(g_mother.m_scene, SCENE_GAME);
}

}  // namespace
