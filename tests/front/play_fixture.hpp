#pragma once
// The side panel, the dialogue runner and the boss cards over a sprite
// manager on the null device and a task manager, with small animation files
// and dialogue files of their own in a temporary archive. Frames are run by
// hand, one calc of the object under test at a time.
//
// Shared by tests/front, tests/msg and tests/card.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/score.hpp"
#include "game/play/card.hpp"
#include "game/play/front.hpp"
#include "game/play/game.hpp"
#include "game/play/msg.hpp"
#include "msg/msgbuilder.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "support/sprite_world.hpp"
#include "support/test_support.hpp"

namespace playtest {

using testsupport::plainAnm;

// Sizes of the test files: enough scripts for every number the panel,
// the runner and the cards use.
constexpr int kFrontScripts = 140;
constexpr int kAsciiSprites = 256;  // glyph 243 + digit
constexpr int kTextScripts = 80;

inline std::string msgNameOf(int stage, int playerType) { return g_stageTable[stage].m_msgFiles[playerType]; }

// The dialogue file of a text form.
inline std::vector<uint8_t> msgFile(const std::string& text) {
    std::vector<msgbuild::Script> scripts;
    std::string error;
    EXPECT_EQ(msgbuild::parse(text, &scripts, &error), 0) << error;
    return msgbuild::build(scripts).bytes;
}

class PlayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
        g_mother.m_scene = SCENE_GAME;
        g_mother.m_requestedScene = SCENE_GAME;
        g_mother.m_freshGame = 1;
        g_gameSpeed.reset();
        resetGameState();
        clearInput();
        clearSound();
        g_playMenuHooks = {&onEndOfRunMenu, &onReplayEndMenu};
        s_endOfRunMenus = 0;
        s_replayEndMenus = 0;
        m_device = platform::createNullDevice(platform::PresentParams{});
        ASSERT_NE(m_device, nullptr);
        testsupport::startSpriteWorld(m_device.get(), m_funcCtrl, m_ctrl);
        g_scoreInf = new ScoreInf(nullptr, 0);
    }

    void TearDown() override {
        clearGameObject();
        CardInf::deleteGlobal();
        FrontInf::deleteGlobal();
        AsciiInf::deleteGlobal();
        ScoreInf::deleteGlobal();
        testsupport::endSpriteWorld(m_ctrl, m_funcCtrl);
        g_playMenuHooks = {};
        g_log.clear();
        resetGameState();
    }

    static void resetGameState() {
        g_gameStateInf = GameStateInf{};
        GameStateInf& gs = g_gameStateInf;
        gs.m_difficulty = 1;
        gs.m_stage = 1;
        gs.m_powerPerLevel = 100;
        gs.m_maxPower = 400;
        gs.m_power = 100;
        gs.m_lives = 2;
        gs.m_bombs = 3;
        g_curStage = &g_stageTable[1];
        g_gameStatePanel = nullptr;
    }

    static void clearInput() {
        g_input.m_game = 0;
        g_input.m_gamePressed = 0;
    }

    // The sound system's requests as the tests read them: no effect, no
    // command.
    static void clearSound() { testsupport::clearSoundRequests(); }
    // How often effect id was requested since clearSound.
    static int playedCount(int id) { return testsupport::effectRequest(id); }
    // The queued music commands of one kind.
    static std::vector<SoundQueueInf> queued(int cmd) { return testsupport::queuedSound(cmd); }

    // The files every test archive holds, plus the dialogue file of stages
    // 0-7 for player type 0.
    std::vector<arcwrite::Entry> baseFiles(const std::vector<uint8_t>& msg) const {
        std::vector<arcwrite::Entry> files = {
            {"front.anm", plainAnm(4, kFrontScripts)},
            {"ascii.anm", plainAnm(kAsciiSprites, 20)},
            {"text.anm", plainAnm(4, kTextScripts)},
            {"bullet.anm", plainAnm(4, 140)},
        };
        for (int s = 0; s < kStageCount; ++s) {
            const std::string logo = g_stageTable[s].m_logoAnm;
            bool seen = false;
            for (const arcwrite::Entry& e : files) seen = seen || e.name == logo;
            if (!seen) files.push_back({logo, plainAnm(2, 4)});
            const std::string name = msgNameOf(s, 0);
            seen = false;
            for (const arcwrite::Entry& e : files) seen = seen || e.name == name;
            if (!seen) files.push_back({name, msg});
        }
        return files;
    }

    void mount(const std::vector<arcwrite::Entry>& files) {
        const std::string path = (m_dir / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, files), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
    }

    // The files the loading screen loads, and the stage's logo, are in
    // their slots before the panel is made (loaded here on the main thread,
    // where the loaders' wait for the texture step would not return).
    void loadSlots() {
        m_ctrl->loadAnim(0, "text.anm");
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        m_ctrl->loadAnim(FrontInf::kAnimSlot, "front.anm");
        m_ctrl->loadAnim(6, "bullet.anm");
        loadLogo();
    }
    void loadLogo() { m_ctrl->loadAnim(FrontInf::kLogoSlot, g_curStage->m_logoAnm); }

    // Archive, slots, text layer and side panel, with a dialogue file.
    FrontInf* makePanel(const std::vector<uint8_t>& msg) {
        mount(baseFiles(msg));
        loadSlots();
        EXPECT_NE(AsciiInf::create(), nullptr);
        FrontInf* front = FrontInf::create();
        EXPECT_NE(front, nullptr);
        return front;
    }

    // One run of the side panel's calc task.
    static void calcPanel() { FrontInf::onCalc(g_frontInf); }

    SprtInf* sprite(int32_t id) const { return testsupport::spriteOf(*m_ctrl, id); }
    bool gone(int32_t id) const { return testsupport::spriteGone(*m_ctrl, id); }
    int pending(int32_t id) const { return testsupport::pendingInterrupt(*m_ctrl, id); }

    // A game object that records (replay mode 0) or plays back (1). Only
    // its replay mode is read by the side panel, the runner and the cards,
    // so its stage loader is never started and its stage objects are the
    // test's own: it is built in place and forgotten, never torn down.
    void setGameObject(int32_t replayMode) {
        g_gameInf = new (m_gameStorage) GameInf();
        g_gameInf->m_replayMode = replayMode;
    }
    void clearGameObject() { g_gameInf = nullptr; }

    static void onEndOfRunMenu() { ++s_endOfRunMenus; }
    static void onReplayEndMenu() { ++s_replayEndMenus; }
    static inline int s_endOfRunMenus = 0;
    static inline int s_replayEndMenus = 0;

    alignas(GameInf) unsigned char m_gameStorage[sizeof(GameInf)] = {};
    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Device> m_device;
    std::unique_ptr<FuncCtrlInf> m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
};

}  // namespace playtest
