#pragma once
// The game object on the sample data set: make_sample writes the archive
// into the test's folder, the loading screen's own loader reads the common
// files from it (system text, glyphs, side panel, bullets, score data) over
// the null device, and the game object then loads stage 1 on the
// supervisor's sub-thread. No sound device: the sound system is the one
// start-up leaves without a device, whose queue empties every frame.
// Frames run as the frame loop runs them: the live input word, the sound
// queue, texture creation, the calc chain, the draw chain.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "archive/arcwriter.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "game/gamestate.hpp"
#include "game/menu/pause.hpp"
#include "game/play/bomb.hpp"
#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/effect.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "game/play/game.hpp"
#include "game/play/item.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"
#include "game/play/smollscore.hpp"
#include "game/play/stage.hpp"
#include "game/play/vog.hpp"
#include "game/replay.hpp"
#include "loading/loading_fixture.hpp"
#include "support/wait.hpp"
#include "pack/_ArcMngr.hpp"

namespace gametest {

// The sample archive's entries, read back through the game's own reader.
inline std::vector<arcwrite::Entry> readArchive(const std::string& path) {
    std::vector<arcwrite::Entry> out;
    ArcMngr arc;
    if (!arc.open(path.c_str())) return out;
    for (int n = 0; n < arc.m_count; ++n) {
        const ARCFILE_INFO* e = &arc.m_entries[n];
        uint8_t* bytes = arc.readEntry(e, nullptr);
        if (!bytes) return {};
        out.push_back({e->m_name, std::vector<uint8_t>(bytes, bytes + e->m_size)});
        std::free(bytes);
    }
    return out;
}

class GameWorld : public loadtest::LoadingTest {
protected:
    void SetUp() override {
        start();
        if (::testing::Test::HasFatalFailure()) return;
        const std::string cmd = std::string("'") + MAKE_SAMPLE_BINARY + "' '" + m_dir.path().string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // Start-up without a sound device.
        g_soundCtrl.m_initReturned = 1;
        g_gameStateInf = GameStateInf{};
        g_replayName[0] = 0;
    }

    void TearDown() override {
        leaveGame(SCENE_TITLE);
        ReplayInf::destroy(g_replayInf);
        g_replayInf = nullptr;
        // What a failed or partial load left behind.
        PauseInf::deleteGlobal();
        BackGroundInf::deleteGlobal();
        delete g_prevBackGroundInf;
        g_prevBackGroundInf = nullptr;
        FrontInf::deleteGlobal();
        PlayerInf::deleteGlobal();
        BulletInf::deleteGlobal();
        ItemInf::deleteGlobal();
        LaserInf::deleteGlobal();
        SmollScoreInf::deleteGlobal();
        VogInf::deleteGlobal();
        EnemyCtrlInf::deleteGlobal();
        EffectInf::deleteGlobal();
        BombInf::deleteGlobal();
        CardInf::deleteGlobal();
        g_mother.m_subThread.stop();
        finish();
        g_arcFile.close();
        g_gameStateInf = GameStateInf{};
        g_gameStateInf.m_difficulty = 1;
        g_gameStateInf.m_powerPerLevel = 1;
        g_input = InputInf{};
        g_soundCtrl.m_initReturned = 0;
        g_replayName[0] = 0;
    }

    std::string archivePath() const { return (m_dir / "kiroe.dat").string(); }

    // Writes the sample archive again without the named entry.
    void removeFile(const std::string& name) {
        std::vector<arcwrite::Entry> files = readArchive(archivePath());
        ASSERT_FALSE(files.empty());
        const size_t before = files.size();
        std::erase_if(files, [&](const arcwrite::Entry& e) { return e.name == name; });
        ASSERT_EQ(files.size() + 1, before) << name;
        ASSERT_EQ(arcwrite::writeArchive(archivePath(), files), 0);
    }

    // The loading screen's job on the sample archive; the title that it
    // asks for is not created.
    void boot() {
        ASSERT_TRUE(g_arcFile.open(archivePath().c_str()));
        ASSERT_NE(load(), nullptr);
        ASSERT_NE(g_scoreInf, nullptr);
        ASSERT_NE(g_mother.m_textAnm, nullptr);
        frame();
        g_mother.m_scene = SCENE_GAME;
        g_mother.m_requestedScene = SCENE_GAME;
    }

    // A fresh run of stage 1 as the title starts one: character 0, shot
    // type A, normal difficulty.
    static void setFreshRun(int32_t stage = 1) {
        GameStateInf& gs = g_gameStateInf;
        gs.m_character = 0;
        gs.m_shotType = 0;
        gs.m_difficulty = 1;
        gs.m_stage = stage;
        gs.m_startStage = stage;
        gs.m_flags = 0;
        g_curStage = &g_stageTable[stage];
        g_mother.m_freshGame = 1;
    }

    // Creates the game object and runs frames until its loader has ended
    // (the loader thread gets generous real time; play frames do not).
    GameInf* startGame(int32_t replayMode) {
        GameInf* game = GameInf::create(replayMode);
        EXPECT_NE(game, nullptr);
        if (!game) return nullptr;
        EXPECT_TRUE(testsupport::stepUntil([] { return g_mother.m_subThread.m_running.load() == 0; }, pump))
            << "the loader hangs";
        return game;
    }

    // The main thread's share of a frame while the loader runs.
    static void pump() {
        g_soundCtrl.update();
        g_sprtCtrl->pollAnimLoad();
    }

    // One frame with `live` as the live input word.
    static void frame(uint32_t live = 0) {
        g_input.m_livePrev = g_input.m_live;
        g_input.m_live = live;
        g_input.updateLive();
        pump();
        g_funcCtrl->runCalcChain();
        g_funcCtrl->runDrawChain();
    }
    static void frames(int n, uint32_t live = 0) {
        for (int k = 0; k < n; ++k) frame(live);
    }

    // The scene switch's leaving of the game: the destructor sees the
    // requested scene.
    static void leaveGame(int32_t scene) {
        if (!g_gameInf) return;
        g_mother.m_requestedScene = scene;
        GameInf::deleteScene();
    }

    // The scene switch's next stage: the old game object goes with the
    // objects it keeps left for the next one, which will load `stage`.
    static void leaveForStage(int32_t stage) {
        leaveGame(SCENE_NEXT_STAGE);
        g_gameStateInf.m_stage = stage;
        g_curStage = &g_stageTable[stage];
        g_mother.m_freshGame = 0;
        g_mother.m_requestedScene = SCENE_GAME;
    }
};

}  // namespace gametest
