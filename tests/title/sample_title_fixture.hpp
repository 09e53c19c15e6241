#pragma once
// The real title on the whole sample data set (make_sample's archive with
// the demo replays the build recorded), switched by the supervisor's own
// scene switch into the game object and back. No sound device: the sound
// queue empties every frame, as the supervisor's calc empties it, so a stage
// loader never waits for it.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "game/play/game.hpp"
#include "platform/system/thread.hpp"
#include "title/title_fixture.hpp"

namespace titletest {

class SampleTitleTest : public TitleTest {
protected:
    void SetUp() override {
        TitleTest::SetUp();
        if (HasFatalFailure()) return;
        const std::string cmd = std::string(MAKE_SAMPLE_BINARY) + " " + m_dir.path().string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(g_arcFile.open((m_dir.path() / "kiroe.dat").string().c_str()));
        m_ctrl->loadAnim(0, "text.anm");
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        m_ctrl->loadAnim(5, "front.anm");
        m_ctrl->loadAnim(6, "bullet.anm");
        g_mother.m_textAnm = m_ctrl->anim(0);
        ASSERT_NE(AsciiInf::create(), nullptr);
        g_scoreInf = new ScoreInf(nullptr, 0);
        m_realSwitch = true;
        // Start-up without a sound device: the queue empties every frame.
        g_soundCtrl.m_initReturned = 1;
    }
    void TearDown() override {
        // A title whose loader still waits for the main thread to take its
        // sprite files is let finish first: its destructor waits for it.
        testsupport::stepUntil([] { return !g_titleInf || platform::waitThread(g_titleInf->m_loader.m_handle, 0); },
                               [this] { m_ctrl->pollAnimLoad(); });
        g_mother.m_requestedScene = SCENE_QUIT;
        supervisor::switchScene();
        g_mother.m_subThread.stop();
        g_soundCtrl.m_initReturned = 0;
        TitleTest::TearDown();
    }

    // One frame as the supervisor's calc runs it: the sound queue first.
    void step(uint32_t word = 0) {
        g_soundCtrl.update();
        frame(word);
    }

    // Frames of the main menu until the scene switch has made the demo's
    // game object; 0 when none came within the limit.
    int idleUntilDemo(int limit) {
        for (int n = 1; n <= limit; ++n) {
            step();
            if (g_gameInf) return n;
        }
        return 0;
    }
    // Frames until the title is back in its main menu (its loader thread
    // gets real time to switch the calc task on).
    bool untilMainMenu() {
        return testsupport::stepUntil([] { return g_titleInf && g_titleInf->m_state == TITLE_MAIN; },
                                      [this] { step(); });
    }
    // Frames until the game object has loaded its stage (frames run on
    // meanwhile, as the frame loop runs them).
    bool untilLoaded() {
        const bool ended = testsupport::stepUntil(
            [] { return !g_gameInf || g_mother.m_subThread.m_running.load() == 0; }, [this] { step(); });
        return ended && g_gameInf && (g_gameInf->m_flags & (GameInf::kFlagLoading | GameInf::kFlagLoadFailed)) == 0;
    }
    std::string logText() const { return std::string(g_log.m_text, g_log.length()); }
};

}  // namespace titletest
