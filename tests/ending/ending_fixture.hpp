#pragma once
// The ending over a sprite manager on the null device and a task manager,
// with its scripts (built with tools/msg's builder) and picture files in a
// temporary archive. A frame builds one pending texture as the supervisor
// does, then runs the calc chain with the live input of that frame.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/screen.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/menu/ending.hpp"
#include "game/menu/title.hpp"
#include "game/scene.hpp"
#include "game/score.hpp"
#include "msg/msgbuilder.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/system/clock.hpp"
#include "support/sprite_world.hpp"
#include "support/test_support.hpp"
#include "support/wait.hpp"

namespace endingtest {

using testsupport::plainAnm;

// Instructions of the ending scripts.
inline msgbuild::Instr op(uint16_t time, uint8_t code) { return msgbuild::op(time, code); }
inline msgbuild::Instr opInt(uint16_t time, uint8_t code, int32_t v) { return msgbuild::opInt(time, code, v); }
inline msgbuild::Instr opInts(uint16_t time, uint8_t code, std::vector<int32_t> values) {
    msgbuild::Instr in = msgbuild::op(time, code);
    for (int32_t v : values) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        in.args.insert(in.args.end(), b, b + 4);
    }
    return in;
}
inline msgbuild::Instr opName(uint16_t time, uint8_t code, const std::string& name, std::vector<int32_t> before = {}) {
    msgbuild::Instr in = opInts(time, code, before);
    in.args.insert(in.args.end(), name.begin(), name.end());
    in.args.push_back(0);
    return in;
}
inline msgbuild::Instr text(uint16_t time, const std::string& plain) { return msgbuild::opText(time, ENDING_TEXT, plain); }
// A script file of one script.
inline std::vector<uint8_t> script(const msgbuild::Script& s) { return msgbuild::build({s}).bytes; }

class EndingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
        g_gameSpeed.reset();
        g_gameStateInf = GameStateInf{};
        g_gameStateInf.m_difficulty = 1;
        g_input = InputInf{};
        clearSound();
        g_screenEffectCancel = 0;
        m_device = platform::createNullDevice(platform::PresentParams{});
        ASSERT_NE(m_device, nullptr);
        testsupport::startSpriteWorld(m_device.get(), m_funcCtrl, m_ctrl);
        g_scoreInf = new ScoreInf(nullptr, 0);
        g_mother.m_scene = SCENE_ENDING;
        g_mother.m_requestedScene = SCENE_ENDING;
    }

    void TearDown() override {
        EndingInf::deleteGlobal();
        // A test that ends at the title leaves its loader thread running:
        // it goes before the sprite manager it reads.
        TitleInf::deleteGlobal();
        AsciiInf::deleteGlobal();
        ScoreInf::deleteGlobal();
        g_mother.m_textAnm = nullptr;
        testsupport::endSpriteWorld(m_ctrl, m_funcCtrl);
        g_gameStateInf = GameStateInf{};
        g_gameStateInf.m_difficulty = 1;
        g_input = InputInf{};
        g_sceneTable.createEnding = nullptr;
        g_sceneTable.deleteEnding = nullptr;
    }

    static void clearSound() { testsupport::clearSoundRequests(); }
    static int playedCount(int id) { return testsupport::effectRequest(id); }
    static std::vector<SoundQueueInf> queued(int cmd) { return testsupport::queuedSound(cmd); }

    // The archive: the system text file, the text layer's file, two
    // picture files and the given scripts; then the slots the loading
    // screen fills.
    void mount(const std::vector<arcwrite::Entry>& scripts) {
        std::vector<arcwrite::Entry> files = {
            {"text.anm", plainAnm(4, 80)},
            {"ascii.anm", plainAnm(8, 20)},
            {"front.anm", plainAnm(2, 4)},
            {"pic0.anm", plainAnm(2, 6)},
            {"pic1.anm", plainAnm(2, 6)},
        };
        for (const arcwrite::Entry& e : scripts) files.push_back(e);
        const std::string path = (m_dir / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, files), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
        m_ctrl->loadAnim(0, "text.anm");
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        m_ctrl->loadAnim(5, "front.anm");  // another owner's slot
        g_mother.m_textAnm = m_ctrl->anim(0);
        if (!g_asciiInf) {
            ASSERT_NE(AsciiInf::create(), nullptr);
        }
    }

    // The run: player type and continues.
    static void setRun(int32_t type, int32_t continues, int32_t difficulty = 1) {
        g_gameStateInf.m_character = type / 2;
        g_gameStateInf.m_shotType = type % 2;
        g_gameStateInf.m_continues = continues;
        g_gameStateInf.m_difficulty = difficulty;
    }

    // One frame: a pending texture step, then the calc chain, with the
    // live bits held (and newly pressed where `pressed` says).
    void frame(uint32_t held = 0, uint32_t pressed = 0) {
        m_ctrl->pollAnimLoad();
        g_input.m_live = held | pressed;
        g_input.m_livePressed = pressed;
        m_funcCtrl->runCalcChain();
        g_input.m_live = 0;
        g_input.m_livePressed = 0;
    }
    // Frames until the ending asks for the name entry (at most `limit`);
    // the number of frames run, or -1.
    int runToEnd(int limit = 5000, uint32_t held = 0) {
        for (int i = 0; i < limit; ++i) {
            if (g_mother.m_requestedScene == SCENE_NAME_ENTRY) return i;
            frame(held);
        }
        return g_mother.m_requestedScene == SCENE_NAME_ENTRY ? limit : -1;
    }
    // Until no picture is loading; a picture load takes the worker thread
    // and a few texture steps of the main thread. Bounded only against a
    // hang.
    bool waitForPicture() {
        return testsupport::stepUntil(
            [] { return !(g_endingInf->m_msg->m_runnerFlags.load() & EndingMsgInf::kPictureLoading); },
            [this] { m_ctrl->pollAnimLoad(); });
    }

    SprtInf* sprite(int32_t id) const { return testsupport::spriteOf(*m_ctrl, id); }
    bool gone(int32_t id) const { return testsupport::spriteGone(*m_ctrl, id); }
    int pending(int32_t id) const { return testsupport::pendingInterrupt(*m_ctrl, id); }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Device> m_device;
    std::unique_ptr<FuncCtrlInf> m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
};

}  // namespace endingtest
