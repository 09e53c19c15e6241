// The pause menu and the end-of-run menus, run frame by frame through the
// calc chain with the side panel, the score pop-ups and a game object.

#include <gtest/gtest.h>

#include "pause_fixture.hpp"

namespace pausetest {
namespace {

using Pause = PauseFixture;

// The speed and the pacing class are given values that differ from the menu's, 0.5 and 2, so the
// test can tell that both are replaced while the menu is open and put back afterwards.
TEST_F(Pause, EscFreezesTheStageAndResumeLetsItRunAgain) {
    startPlay();
    ASSERT_NE(SmollScoreInf::create(), nullptr);
    g_smollScoreInf->setTasksActive(true);
    g_smollScoreInf->add(100, platform::Vec3{100.0f, 200.0f, 0.0f}, 0xFFFFFFFFu);
    g_gameSpeed.m_speed = 0.5f;
    frames(2);
    const float before = g_smollScoreInf->m_slots[0].m_pos.y;
    EXPECT_FLOAT_EQ(before, 199.5f);  // two frames at half speed, 0.5 x 0.5 pixel each

    // Empties the sound queue, so the counts below cover only what the pause itself queues.
    clearSound();
    frame(INPUT_PAUSE);
    EXPECT_EQ(state(), PAUSE_OPENING);
    EXPECT_TRUE(halted());
    EXPECT_EQ(playedCount(14), 1);
    ASSERT_EQ(queued(SOUND_CMD_PAUSE).size(), 1u);
    EXPECT_STREQ(queued(SOUND_CMD_PAUSE)[0].m_name, "Pause");
    // The menu runs at normal speed and the menu pacing; the stage keeps
    // what it had.
    EXPECT_FLOAT_EQ(g_gameSpeed.m_speed, 1.0f);
    EXPECT_EQ(g_window.m_pacingClass, 0);
    EXPECT_NE(g_pauseInf->m_menuSprite, 0);
    EXPECT_NE(g_pauseInf->m_backSprite, 0);

    // Read after the opening frame, because the timer has to stand still from here until the
    // resume.
    const int32_t gameFrames = g_gameInf->m_timer.current();
    frames(30);
    EXPECT_EQ(state(), PAUSE_MENU);
    EXPECT_FLOAT_EQ(g_smollScoreInf->m_slots[0].m_pos.y, before) << "nothing behind the game object runs";
    EXPECT_EQ(g_gameInf->m_timer.current(), gameFrames);

    // Resume: confirm on item 0, then the closing state's 12 frames.
    frame(INPUT_SHOT);
    EXPECT_EQ(state(), PAUSE_CLOSING);
    // The limit of 20 leaves room for the 12 closing frames and still fails soon if the menu
    // hangs.
    ASSERT_TRUE(runUntil(PAUSE_IDLE, 20));
    EXPECT_FALSE(halted());
    ASSERT_EQ(queued(SOUND_CMD_RESUME).size(), 1u);
    EXPECT_STREQ(queued(SOUND_CMD_RESUME)[0].m_name, "UnPause");
    EXPECT_FLOAT_EQ(g_gameSpeed.m_speed, 0.5f);
    EXPECT_EQ(g_window.m_pacingClass, 2);
    // The menu object runs ahead of the game object, so the stage already
    // ran in the frame that resumed.
    EXPECT_FLOAT_EQ(g_smollScoreInf->m_slots[0].m_pos.y, before - 0.25f);
    frame();
    EXPECT_FLOAT_EQ(g_smollScoreInf->m_slots[0].m_pos.y, before - 0.5f);
    EXPECT_GT(g_gameInf->m_timer.current(), gameFrames);
}

// The menu reads the stage timer before the game object advances it. Starting at 20, the first
// press sees 20, eight empty frames bring the timer to 29, the second press sees 29 and the third
// sees 30, the first value that allows a pause.
TEST_F(Pause, NoPauseEarlyInTheStageOrInDemoPlay) {
    startPlay(0, 20);
    frame(INPUT_PAUSE);
    EXPECT_EQ(state(), PAUSE_IDLE) << "frame 20 of the stage";
    frames(8);
    frame(INPUT_PAUSE);  // the game object's frame 29 when it runs
    EXPECT_EQ(state(), PAUSE_IDLE);
    frame(INPUT_PAUSE);
    EXPECT_EQ(state(), PAUSE_OPENING) << "frame 30";

    PauseInf::deleteGlobal();
    // The first half left the stage halted by its open menu, and this flag must not carry over
    // into the demo case.
    g_gameInf->m_flags &= ~GameInf::kFlagHaltPause;
    g_gameStateInf.m_flags |= GAME_DEMO;
    // 200 frames are well past the limit of 30, so only the demo flag can be what refuses the
    // pause.
    startPlay(0, 200);
    frame(INPUT_PAUSE);
    EXPECT_EQ(state(), PAUSE_IDLE) << "demo play";
}

// No button is pressed here: the flag alone, seen during one calc frame, opens the same menu as
// Esc.
TEST_F(Pause, ADeviceResetPausesTheGame) {
    startPlay();
    g_mother.setFlag(MOTHER_DEVICE_RESET);
    frame();
    g_mother.clearFlag(MOTHER_DEVICE_RESET);
    EXPECT_EQ(state(), PAUSE_OPENING);
}

TEST_F(Pause, ReturnToTitleAndRestartAskFirstExceptInPlayback) {
    struct Case {
        int32_t replayMode;
        int32_t item;
        int32_t scene;
        bool asks;
    };
    // Items 1 and 3 are return to the title and restart. In playback, restart asks for the
    // replay's start scene instead of a new game, and neither item asks first.
    const Case cases[] = {
        {0, 1, SCENE_TITLE, true},
        {0, 3, SCENE_NEW_GAME, true},
        {1, 1, SCENE_TITLE, false},
        {1, 3, SCENE_REPLAY_START, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.replayMode << " item " << c.item);
        PauseInf::deleteGlobal();
        // The previous row ended with another scene requested; without the reset the check before
        // closing would fail.
        g_mother.m_requestedScene = SCENE_GAME;
        startPlay(c.replayMode);
        g_gameInf->m_flags &= ~GameInf::kFlagHaltPause;
        frame(INPUT_PAUSE);
        ASSERT_TRUE(runUntil(PAUSE_MENU));
        int presses = 0;
        // From item 0, item 3 takes three presses in normal play and two in playback, where item 2
        // is skipped. The bound of 4 ends the loop if the item can't be reached.
        while (index() != c.item && presses < 4) {
            frame(INPUT_DOWN);
            ++presses;
            EXPECT_FALSE(c.replayMode == 1 && index() == 2) << "the save item is skipped in playback";
        }
        EXPECT_EQ(index(), c.item);
        frame(INPUT_SHOT);
        if (c.asks) {
            EXPECT_EQ(state(), PAUSE_CONFIRM);
            // The question is given 31 frames to open before its cursor is read and keys are sent
            // to it.
            frames(31);
            EXPECT_EQ(index(), 1) << "the question starts on no";
            // Moves from no, index 1, up to yes.
            frame(INPUT_UP);
            frame(INPUT_SHOT);
            EXPECT_EQ(state(), PAUSE_AFTER_CONFIRM);
            ASSERT_TRUE(runUntil(PAUSE_CLOSING));
            EXPECT_EQ(index(), c.item) << "back on the menu entry";
        } else {
            EXPECT_EQ(state(), PAUSE_CLOSING);
        }
        // The scene is requested only when the closing state ends, so it must still be the game's
        // here.
        EXPECT_EQ(g_mother.m_requestedScene, SCENE_GAME);
        ASSERT_TRUE(runUntil(PAUSE_IDLE, 20));
        EXPECT_EQ(g_mother.m_requestedScene, c.scene);
    }
}

TEST_F(Pause, AnsweringNoReturnsToTheMenu) {
    startPlay();
    frame(INPUT_PAUSE);
    ASSERT_TRUE(runUntil(PAUSE_MENU));
    frame(INPUT_DOWN);
    frame(INPUT_SHOT);
    frames(31);
    // The cursor hasn't been moved, so this confirms the default answer. The menu comes back on
    // the entry that asked, not on item 0, and the stage stays halted.
    frame(INPUT_SHOT);  // on no
    ASSERT_TRUE(runUntil(PAUSE_MENU));
    EXPECT_EQ(index(), 1);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_GAME);
    EXPECT_TRUE(halted());
}

TEST_F(Pause, ReplayEndMenuSkipsResumeAndSaveAndIgnoresEsc) {
    startPlay(1);
    ReplayInf* r = new ReplayInf();
    r->m_mode = REPLAY_PLAYBACK;
    // The fixture's TearDown destroys the object through this global, so the test doesn't delete
    // it.
    g_replayInf = r;
    r->m_ended = 1;  // the playback read the end record
    frame();
    EXPECT_EQ(state(), PAUSE_REPLAY_END_OPENING);
    EXPECT_TRUE(halted());
    ASSERT_TRUE(runUntil(PAUSE_MENU));
    EXPECT_EQ(index(), 1) << "starts on return to the title";
    frame(INPUT_PAUSE);
    EXPECT_EQ(state(), PAUSE_MENU) << "Esc does nothing here";
    // Up from 1 would land on 0, which is skipped, so the cursor wraps to 3. The next press passes
    // over 2 and returns to 1.
    frame(INPUT_UP);
    EXPECT_EQ(index(), 3) << "resume is skipped";
    frame(INPUT_UP);
    EXPECT_EQ(index(), 1) << "save is skipped";
}

// The side panel reaches the menus through function pointers that are set while the menu object
// exists. Deleting it must null them, or the panel could still call into a menu that is gone.
TEST_F(Pause, TheSidePanelHooksOpenTheMenus) {
    startPlay();
    ASSERT_NE(g_playMenuHooks.openEndOfRunMenu, nullptr);
    g_playMenuHooks.openEndOfRunMenu();
    EXPECT_EQ(state(), PAUSE_END_START);
    EXPECT_TRUE(g_pauseInf->m_pauseFlags & PauseInf::kCleared);
    EXPECT_EQ(g_window.m_pacingClass, 1);
    PauseInf::deleteGlobal();
    EXPECT_EQ(g_playMenuHooks.openEndOfRunMenu, nullptr) << "the hooks go with the menu object";
    EXPECT_EQ(g_playMenuHooks.openReplayEndMenu, nullptr);
}

// ---------------------------------------------------------------------------
// Game over

TEST_F(Pause, GameOverWithAScoreBelowTheRankingGoesStraightToTheMenu) {
    startPlay();
    setRun(0, 1, 5);  // 50 points
    g_gameStateInf.m_stage = 3;
    PauseInf::openGameOverMenu();
    EXPECT_EQ(state(), PAUSE_GAMEOVER_START);
    EXPECT_EQ(g_window.m_pacingClass, 1);
    ASSERT_EQ(queued(SOUND_CMD_PRELOAD).size(), 1u);
    EXPECT_STREQ(queued(SOUND_CMD_PRELOAD)[0].m_name, "bgm/ruvo_17.wav");
    // The index is the number of the track preloaded above; starting the music also marks it as
    // heard.
    EXPECT_EQ(g_scoreInf->m_st.m_musicHeard[17], 1);
    ASSERT_TRUE(runUntil(PAUSE_GAMEOVER_MENU));
    EXPECT_TRUE(g_pauseInf->m_pauseFlags & PauseInf::kNotRanked);
    EXPECT_EQ(g_pauseInf->m_cursor.m_count, 4);
    // Cancel moves onto return to the title; confirm on continue asks for
    // the continue at the current stage.
    frame(INPUT_BOMB);
    EXPECT_EQ(index(), 1);
    // Cancel only moved the cursor to 1, so one step up is continue again.
    frame(INPUT_UP);
    frame(INPUT_SHOT);
    EXPECT_EQ(state(), PAUSE_GAMEOVER_CLOSING);
    ASSERT_TRUE(runUntil(PAUSE_DONE, 20));
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_CONTINUE);
    // Both sprite handles are back to 0 once the menu is done, so none of them is left on screen
    // or used again.
    EXPECT_EQ(g_pauseInf->m_menuSprite, 0);
    EXPECT_EQ(g_pauseInf->m_backSprite, 0);
}

// The count changes when the game object is destroyed with a continue requested, not when the menu
// entry is confirmed. That is why each row goes through the whole menu and then deletes the
// object.
TEST_F(Pause, AContinueCountsOnlyAwayFromTheStartStage) {
    struct Case {
        int32_t startStage, stage, continues;
        int32_t continuesAfter;
        bool continuing;
    };
    const Case cases[] = {
        {1, 3, 0, 1, true},   // elsewhere: one more continue, the continuing flag
        {1, 1, 0, 0, false},  // at the start stage: neither
        {2, 5, 9, 9, true},   // nine at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startStage << " " << c.stage);
        // A game object of its own, made as its creation does but without
        // the stage loader, for the scene change to destroy.
        if (g_gameInf) g_gameInf->removeTasks();
        // Allocated with new because deleteGlobal destroys it; the fixture's own game object is
        // built in place and can't be given to it.
        g_gameInf = new GameInf();
        g_gameInf->m_timer.set(40);
        ASSERT_NE(g_gameInf->addCalcTask(GameInf::onCalc, GameInf::kCalcPriority, true), nullptr);
        if (!g_frontInf) {
            ASSERT_NE(FrontInf::create(), nullptr);
        }
        PauseInf::deleteGlobal();
        ASSERT_NE(PauseInf::create(), nullptr);
        g_pauseInf->enableTasks();
        g_mother.m_requestedScene = SCENE_GAME;
        // The previous row leaves the continuing and reload flags set. Kept, they would make the
        // second row fail and the reload check pass without testing anything.
        g_gameStateInf.m_flags = 0;
        setRun(0, 1, 1, c.continues);
        g_gameStateInf.m_startStage = c.startStage;
        g_gameStateInf.m_stage = c.stage;

        PauseInf::openGameOverMenu();
        ASSERT_TRUE(runUntil(PAUSE_GAMEOVER_MENU));
        frame(INPUT_SHOT);  // continue
        ASSERT_TRUE(runUntil(PAUSE_DONE, 20));
        ASSERT_EQ(g_mother.m_requestedScene, SCENE_CONTINUE);
        // The scene change ends the game object.
        GameInf::deleteGlobal();
        EXPECT_EQ(g_gameStateInf.m_continues, c.continuesAfter);
        EXPECT_EQ((g_gameStateInf.m_flags & GAME_CONTINUING) != 0, c.continuing);
        // The reload flag is expected in all three rows, also at the start stage, where neither
        // the count nor the continuing flag changes.
        EXPECT_TRUE(g_gameStateInf.m_flags & GAME_SAME_STAGE_RELOAD);
    }
}

// No frame is run: the call itself requests the title, and it neither opens a menu nor halts the
// stage.
TEST_F(Pause, GameOverInPlaybackOnlyReturnsToTheTitle) {
    startPlay(1);
    PauseInf::openGameOverMenu();
    EXPECT_EQ(state(), PAUSE_IDLE);
    EXPECT_FALSE(halted());
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_TITLE);
}

// Player type 2 selects the ranking table and difficulty 1 the list in it, so the new entry is
// looked up at m_cr[2].m_ranking[1][0]. The high score and the panel's displayed score are already
// raised when the name entry opens.
TEST_F(Pause, GameOverRankedTakesTheNameIntoTheRanking) {
    startPlay();
    setRun(2, 1, 5000000, 1);  // 50,000,000 points: first place
    g_gameStateInf.m_stage = 4;
    // Eight blanks stand for no earlier name, so the typed letters alone decide the result. Names
    // are 8 characters padded with blanks, and the checks below pass the length instead of relying
    // on a terminator.
    std::memcpy(g_scoreInf->m_st.m_name, "        ", 8);
    PauseInf::openGameOverMenu();
    ASSERT_TRUE(runUntil(PAUSE_GAMEOVER_RANKING));
    EXPECT_EQ(g_pauseInf->m_rankPlace, 0);
    EXPECT_EQ(g_gameStateInf.m_hiscore, 5000000);
    EXPECT_EQ(m_panel->m_displayedScore, 5000000);
    frames(10);
    typeName("Ann");
    confirmEnd();
    ASSERT_EQ(state(), PAUSE_GAMEOVER_MENU);
    const ScoreRankingInf& first = g_scoreInf->m_cr[2].m_ranking[1][0];
    EXPECT_EQ(std::string(first.m_name, 8), "Ann     ");
    EXPECT_EQ(first.m_score, 5000000u);
    EXPECT_EQ(first.m_stage, 4);
    EXPECT_EQ(first.m_continues, 1);
    EXPECT_EQ(std::string(g_scoreInf->m_st.m_name, 8), "Ann     ") << "kept as the last entered name";
    EXPECT_EQ(g_scoreInf->m_cr[2].m_ranking[1][1].m_score, 100000u) << "the old first place moved down";
}

TEST_F(Pause, EndOfRunAfterTheExtraStagePlaysAgainAtStageSeven) {
    startPlay();
    // A score of 1 is too low for the ranking, so the run goes to the end menu without a name
    // entry.
    setRun(0, 4, 1);
    g_gameStateInf.m_stage = 7;
    g_gameStateInf.m_startStage = 7;
    PauseInf::openEndOfRunMenu();
    ASSERT_TRUE(runUntil(PAUSE_END_MENU));
    EXPECT_EQ(g_pauseInf->m_cursor.m_count, 3);
    // Two steps down reach index 2, the last of the three entries, which plays again.
    frame(INPUT_DOWN);
    frame(INPUT_DOWN);
    frame(INPUT_SHOT);
    ASSERT_TRUE(runUntil(PAUSE_DONE, 20));
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_NEW_GAME);
    EXPECT_EQ(g_gameStateInf.m_stage, 7);
    EXPECT_EQ(g_gameStateInf.m_startStage, 7);
    // The current stage pointer must agree with the stage number, so it has to lead to entry 7 of
    // the table and not to the first stage.
    EXPECT_EQ(g_curStage, &g_stageTable[7]);
}

// A game over stores the stage it happened in, so a cleared extra stage needs the value 8 to
// differ from a run lost in stage 7. The run's own stage must read 7 again afterwards, since
// playing again relies on it.
TEST_F(Pause, AClearedExtraStageIsRankedAsStageEight) {
    startPlay();
    setRun(1, 4, 2000000);
    g_gameStateInf.m_stage = 7;
    PauseInf::openEndOfRunMenu();
    ASSERT_TRUE(runUntil(PAUSE_END_RANKING));
    EXPECT_EQ(g_scoreInf->m_cr[1].m_ranking[4][0].m_stage, 8);
    EXPECT_EQ(g_gameStateInf.m_stage, 7) << "only for the insert";
}

TEST_F(Pause, AFinishedPracticeRaisesThePracticeRecordAndIsNotRanked) {
    startPlay();
    setRun(0, 2, 777);
    g_gameStateInf.m_stage = 3;
    g_gameStateInf.m_flags |= GAME_PRACTICE;
    // Difficulty 2 and stage 3 match the run set up above. The old record of 500 is below the
    // run's 777, so it has to be replaced.
    g_scoreInf->m_cr[0].practice(2, 3).m_score = 500;
    PauseInf::openGameOverMenu();  // practice: the end-of-run menu
    EXPECT_EQ(state(), PAUSE_END_START);
    // The end menu is reached without stopping at a ranking state, as a practice run has no name
    // to enter.
    ASSERT_TRUE(runUntil(PAUSE_END_MENU));
    EXPECT_EQ(g_scoreInf->m_cr[0].practice(2, 3).m_score, 777u);
    EXPECT_EQ(g_scoreInf->m_cr[0].m_ranking[2][9].m_score, 10000u) << "the ranking is untouched";
}

}  // namespace
}  // namespace pausetest
