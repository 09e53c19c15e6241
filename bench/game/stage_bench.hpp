#pragma once
// What the game benchmarks share: sample stage 1 set up as the program does
// it (the loading screen's loader, then the game object's stage loader on the
// sub-thread) over the null device, recording a replay, and one frame as the
// frame loop runs it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "../common/chains.hpp"
#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "game/gamestate.hpp"
#include "game/loading.hpp"
#include "game/play/bullet.hpp"
#include "game/play/game.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"

namespace stagebench {

// What the frame loop does before the chains: the input of the frame, the
// sound and the sprite files loading in the background.
inline void beginFrame(uint32_t live) {
    g_input.m_livePrev = g_input.m_live;
    g_input.m_live = live;
    g_input.updateLive();
    g_soundCtrl.update();
    g_sprtCtrl->pollAnimLoad();
}

inline void runFrame(uint32_t live) {
    beginFrame(live);
    g_funcCtrl->runCalcChain();
    g_funcCtrl->runDrawChain();
}

// Frames (no input) until done() holds, with generous real time for the
// loader threads.
template <typename Done>
bool runUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        runFrame(0);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline int liveBullets() {
    int n = 0;
    const BulletDataInf* b = g_bulletInf ? g_bulletInf->records() : nullptr;
    for (int i = 0; b && i < kBulletPoolSize; ++i) n += b[i].m_state != BULLETSTATE_FREE ? 1 : 0;
    return n;
}

// The sample data in a folder of its own, the common files loaded, and
// stage 1 loaded by the game object for a fresh run (character 0, shot
// type A, normal difficulty), recording. Skips `state` with the reason and
// returns false when any step fails.
class Stage1 {
public:
    bool start(benchmark::State& state, const char* folder) {
        g_mother.initLocks();
        const int16_t padMap[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
        g_mother.m_config.setDefaults(padMap);
        g_mother.m_config.m_options = 0;
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / folder;
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        const std::string cmd = std::string("'") + MAKE_SAMPLE_BINARY + "' '" + dir.string() + "' > /dev/null";
        if (std::system(cmd.c_str()) != 0 || !g_arcFile.open((dir / "kiroe.dat").c_str())) {
            state.SkipWithError("no sample data");
            return false;
        }
        m_device = platform::createNullDevice(platform::PresentParams{});
        m_chains.open(m_device.get());
        g_soundCtrl.m_initReturned = 1;  // no sound device
        g_mother.m_scene = SCENE_LOADING;
        g_mother.m_requestedScene = SCENE_LOADING;
        LoadingInf* loading = LoadingInf::create();
        if (!loading ||
            !runUntil([&] { return g_scoreInf != nullptr && loading->m_calcTask && loading->m_calcTask->isActive(); })) {
            state.SkipWithError("loading did not end");
            return false;
        }
        loading->m_thread.stop();
        runFrame(0);

        GameStateInf& gs = g_gameStateInf;
        gs.m_character = 0;
        gs.m_shotType = 0;
        gs.m_difficulty = 1;
        gs.m_stage = gs.m_startStage = 1;
        gs.m_flags = 0;
        g_curStage = &g_stageTable[1];
        g_mother.m_freshGame = 1;
        g_mother.m_scene = g_mother.m_requestedScene = SCENE_GAME;
        if (!GameInf::create(REPLAY_RECORD) || !runUntil([] { return g_mother.m_subThread.m_running.load() == 0; })) {
            state.SkipWithError("the stage did not load");
            return false;
        }
        return true;
    }

    ~Stage1() {
        if (g_gameInf) {
            g_mother.m_requestedScene = SCENE_TITLE;
            GameInf::deleteScene();
        }
        LoadingInf::deleteGlobal();
        m_chains.close();
        g_arcFile.close();
    }

private:
    std::unique_ptr<platform::Device> m_device;
    bench::Chains m_chains;
};

}  // namespace stagebench
