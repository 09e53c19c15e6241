#pragma once
// The loading screen over a sprite manager on the null device and a task
// manager, with small animation files of its own in a temporary archive.
// Frames are run by hand: texture creation, the calc chain, the draw chain.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "platform/system/thread.hpp"
#include "core/meklib.hpp"
#include "core/mekwave.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "core/mainwindow.hpp"
#include "game/ascii.hpp"
#include "game/loading.hpp"
#include "game/score.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "support/sprite_world.hpp"
#include "support/test_config.hpp"
#include "support/test_support.hpp"
#include "support/wait.hpp"
#include "wave/wavewriter.hpp"

namespace loadtest {

inline anmbuild::Script endScript() { return {anmbuild::instr(SPRTOP_END, 0)}; }

// A file of one 16 x 16 texture with `sprites` sprites and `scripts`
// scripts; script n shows sprite n % sprites and waits.
inline std::vector<uint8_t> anmFile(int sprites, int scripts, int renderTargets = 0) {
    std::vector<anmbuild::Entry> entries = {testsupport::plainAnmEntry(sprites, scripts)};
    for (int k = 0; k < renderTargets; ++k) {
        anmbuild::Entry rt = anmbuild::Entry::generated("@R", 640, 480);
        rt.sprites = {{0, 0, 640, 480}};
        entries.push_back(rt);
    }
    return anmbuild::build(entries).bytes;
}

// A music index of one track of `size` bytes at the start of qvbgm.dat:
// 16-bit mono PCM at 22,050 Hz, looping whole.
inline std::vector<uint8_t> musicIndex(uint32_t size) {
    std::vector<uint8_t> rec;
    for (char ch : std::string("track.wav")) rec.push_back(static_cast<uint8_t>(ch));
    rec.resize(kBgmNameSize, 0);
    wavewrite::put32(rec, 0);
    wavewrite::put32(rec, size);
    wavewrite::put32(rec, 0);
    wavewrite::put32(rec, size);
    wavewrite::putFormat(rec, wavewrite::pcmFormat(1, 16, 22050));
    rec.resize(kBgmFmtSize * 2, 0);  // and the empty record that ends the index
    return rec;
}
constexpr uint32_t kTrackBytes = 22050 * 2;

// The files the loader asks for, by name.
inline std::vector<arcwrite::Entry> dataFiles() {
    return {
        {"qvbgm.fmt", musicIndex(kTrackBytes)},
        {"sig.anm", anmFile(1, 1)},
        {"ascii.anm", anmFile(96, 19)},
        // Two textures, then the render targets as textures 2 and 3.
        {"text.anm", anmFile(2, 83, 2)},
        {"front.anm", anmFile(1, 1)},
        {"bullet.anm", anmFile(1, 1)},
    };
}

inline std::vector<arcwrite::Entry> without(std::vector<arcwrite::Entry> files, const std::string& name) {
    std::erase_if(files, [&](const arcwrite::Entry& e) { return e.name == name; });
    return files;
}

class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { finish(); }

    // What SetUp and TearDown do, for tests that run cases of their own.
    void start() {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
        testsupport::setTestDefaults(g_mother.m_config);
        g_mother.m_config.m_options = 0;
        g_mother.m_scene = SCENE_LOADING;
        g_mother.m_requestedScene = SCENE_LOADING;
        g_mother.m_textAnm = nullptr;
        g_window.m_pacingClass = 0;
        m_device = platform::createNullDevice(platform::PresentParams{});
        ASSERT_NE(m_device, nullptr);
        testsupport::startSpriteWorld(m_device.get(), m_funcCtrl, m_ctrl);
    }
    void finish() {
        if (!m_ctrl) return;
        LoadingInf::deleteGlobal();
        if (m_soundStarted) {
            g_soundCtrl.stopThreads();
            g_soundCtrl.waitThread();
            g_soundCtrl.release();
            CSoundManager::s_openDevice = &platform::SoundDevice::create;
            m_soundStarted = false;
        }
        testsupport::endSpriteWorld(m_ctrl, m_funcCtrl);
        g_mother.m_config.m_options = 0;
        g_log.clear();
    }

    void mount(const std::vector<arcwrite::Entry>& files) {
        const std::string path = (m_dir / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, files), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
    }

    // The sound system as start-up leaves it, over an offline mixer, with a
    // short tone for every effect file in the archive.
    static void addEffects(std::vector<arcwrite::Entry>& files) {
        for (int i = 0; i < kWaveFileCount; ++i) {
            const std::string name = g_waveFileNames[i];
            bool seen = false;
            for (const arcwrite::Entry& e : files) seen = seen || e.name == name;
            if (seen) continue;
            std::vector<uint8_t> samples(2 * 441, 0);
            files.push_back({name, wavewrite::makeWav(wavewrite::pcmFormat(1, 16, 22050), samples)});
        }
    }
    void startSound() {
        CSoundManager::s_openDevice = &platform::SoundDevice::createOffline;
        m_soundStarted = true;
        ASSERT_EQ(g_soundCtrl.startThread(nullptr), 0);
        ASSERT_EQ(g_soundCtrl.startPreloadThread(), 0);
    }

    // One frame as the frame loop runs it.
    void frame() {
        g_sprtCtrl->pollAnimLoad();
        g_funcCtrl->runCalcChain();
        g_funcCtrl->runDrawChain();
    }

    // Runs frames until the condition, which the loader thread brings
    // about, holds; at least one frame. Bounded only against a hang.
    bool runUntil(const std::function<bool()>& done) {
        frame();
        return testsupport::stepUntil(done, [this] { frame(); });
    }

    // Creates the screen and runs frames until its loader has ended.
    LoadingInf* load() {
        LoadingInf* loading = LoadingInf::create();
        EXPECT_NE(loading, nullptr);
        if (!loading) return nullptr;
        EXPECT_TRUE(runUntil([&] { return threadDone(loading); }));
        loading->m_thread.stop();
        return loading;
    }
    // The loader has returned: its thread has ended (a wait that also orders
    // what it wrote before what the test reads).
    static bool threadDone(LoadingInf* loading) { return platform::waitThread(loading->m_thread.m_handle, 0); }

    std::string log() const { return std::string(g_log.m_text, g_log.length()); }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Device> m_device;
    std::unique_ptr<FuncCtrlInf> m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
    bool m_soundStarted = false;
};

}  // namespace loadtest
