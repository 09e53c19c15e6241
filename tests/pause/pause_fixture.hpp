#pragma once
// The menu object over the side panel's world (tests/front/play_fixture.hpp):
// sprite manager on the null device, task manager, a temporary archive with
// the panel's sprite file (the menus are its scripts) and the system text
// file, the score data, and a game object built in place whose calc task
// runs at its priority in the chain. Frames run the whole calc chain with
// the live input's pressed bits of that frame.

#include <gtest/gtest.h>

#include <string>

#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/mainwindow.hpp"
#include "front/play_fixture.hpp"
#include "game/menu/pause.hpp"
#include "game/menu/ranking.hpp"
#include "game/play/game.hpp"
#include "game/play/smollscore.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"

namespace pausetest {

class PauseFixture : public playtest::PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        if (::testing::Test::HasFatalFailure()) return;
        g_window.m_pacingClass = 2;
        g_replayInf = nullptr;
        m_panel = makePanel(playtest::msgFile("script\n0 end\n"));
        ASSERT_NE(m_panel, nullptr);
        g_mother.m_textAnm = m_ctrl->anim(0);
        g_mother.m_requestedScene = SCENE_GAME;
    }

    void TearDown() override {
        PauseInf::deleteGlobal();
        SmollScoreInf::deleteGlobal();
        ReplayInf::destroy(g_replayInf);
        g_replayInf = nullptr;
        if (g_gameInf) g_gameInf->removeTasks();
        g_mother.m_textAnm = nullptr;
        g_window.m_pacingClass = 0;
        PlayFixture::TearDown();
    }

    // A game object of the replay mode whose calc task runs in the chain,
    // `frames` frames into its stage; and the menu object, enabled as the
    // stage start does.
    PauseInf* startPlay(int32_t replayMode = 0, int32_t frames = 40) {
        if (g_gameInf) g_gameInf->removeTasks();
        setGameObject(replayMode);
        g_gameInf->m_timer.set(frames);
        EXPECT_NE(g_gameInf->addCalcTask(GameInf::onCalc, GameInf::kCalcPriority, true), nullptr);
        PauseInf* p = PauseInf::create();
        EXPECT_NE(p, nullptr);
        if (p) p->enableTasks();
        return p;
    }

    // One frame of the calc chain with these live bits newly pressed.
    void frame(uint32_t pressed = 0) {
        g_input.m_livePressed = pressed;
        g_input.m_liveRepeat = 0;
        g_input.m_live = pressed;
        m_funcCtrl->runCalcChain();
        g_input.m_livePressed = 0;
        g_input.m_live = 0;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames until the menu reaches the state (at most `limit`).
    bool runUntil(int32_t state, int limit = 200) {
        for (int i = 0; i < limit; ++i) {
            if (g_pauseInf && g_pauseInf->m_state == state) return true;
            frame();
        }
        return g_pauseInf && g_pauseInf->m_state == state;
    }

    static bool halted() { return g_gameInf && (g_gameInf->m_flags & GameInf::kFlagHaltPause) != 0; }
    static int32_t state() { return g_pauseInf ? g_pauseInf->m_state : -1; }
    static int32_t index() { return g_pauseInf ? g_pauseInf->m_cursor.m_index : -1; }

    // A run of the game state: player type, difficulty, score in tens.
    static void setRun(int32_t type, int32_t difficulty, int32_t score, int32_t continues = 0) {
        GameStateInf& gs = g_gameStateInf;
        gs.m_character = type / 2;
        gs.m_shotType = type % 2;
        gs.m_difficulty = difficulty;
        gs.m_score = score;
        gs.m_continues = continues;
    }

    // Types a name on the grid: walks the cursor to each character's cell
    // with right presses and confirms it.
    void typeName(const std::string& text) {
        for (char ch : text) {
            const char* at = std::strchr(kNameAlphabet, ch);
            const int32_t cell = ch == ' ' ? kNameCellSpace : static_cast<int32_t>(at - kNameAlphabet);
            g_pauseInf->m_name.m_grid.m_index = cell;
            frame(INPUT_SHOT);
        }
    }
    void confirmEnd() {
        g_pauseInf->m_name.m_grid.m_index = kNameCellEnd;
        frame(INPUT_SHOT);
    }

    FrontInf* m_panel = nullptr;
};

}  // namespace pausetest
