#pragma once
// A sprite manager on the null device and a task manager, a temporary
// archive with the text layer's glyphs, the system text file and whatever
// a test adds, fresh score data and the text layer. The test runs in a
// folder two levels below a temporary root, so "../../data" is the root's
// data folder. Frames run as the frame loop runs them: texture creation,
// the live input word with its edges and repeats, the calc chain, the draw
// chain.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/score.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "support/sprite_world.hpp"
#include "support/test_config.hpp"
#include "support/test_support.hpp"
#include "support/wait.hpp"

namespace menuworld {

namespace fs = std::filesystem;

using testsupport::plainAnm;

inline void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class MenuWorld : public ::testing::Test {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
        testsupport::setTestDefaults(g_mother.m_config);
        g_mother.m_config.m_options = 0;
        g_input = InputInf{};
        g_mother.m_requestedScene = 0;
        g_gameStateInf = GameStateInf{};
        m_prevCwd = fs::current_path();
        fs::create_directories(m_root.path() / "run" / "here");
        fs::create_directories(m_root.path() / "data");
        fs::current_path(m_root.path() / "run" / "here");
        clearEffectBatch();
        m_device = platform::createNullDevice(platform::PresentParams{});
        ASSERT_NE(m_device, nullptr);
        testsupport::startSpriteWorld(m_device.get(), m_funcCtrl, m_ctrl);
    }

    void TearDown() override {
        destroyObjects();
        AsciiInf::deleteGlobal();
        ScoreInf::deleteGlobal();
        g_mother.m_textAnm = nullptr;
        testsupport::endSpriteWorld(m_ctrl, m_funcCtrl);
        g_gameStateInf = GameStateInf{};
        g_curStage = &g_stageTable[0];
        g_mother.m_requestedScene = 0;
        clearEffectBatch();
        fs::current_path(m_prevCwd);
        g_log.clear();
    }

    // The test's own objects, deleted before the world goes.
    virtual void destroyObjects() {}

    // The archive with the glyphs, the system text file and the extra
    // entries; the text layer and the score data.
    void mount(std::vector<arcwrite::Entry> extra = {}) {
        std::vector<arcwrite::Entry> files = {{"ascii.anm", plainAnm(96, 21)}, {"text.anm", plainAnm(2, 50)}};
        for (auto& e : extra) files.push_back(std::move(e));
        const std::string path = (m_root.path() / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, files), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
        m_ctrl->loadAnim(0, "text.anm");
        g_mother.m_textAnm = m_ctrl->anim(0);
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        ASSERT_NE(AsciiInf::create(), nullptr);
        if (!g_scoreInf) g_scoreInf = new ScoreInf(nullptr, 0);
    }

    // One frame with this live input word.
    void frame(uint32_t word = 0) {
        m_ctrl->pollAnimLoad();
        g_input.m_livePrev = g_input.m_live;
        g_input.m_live = word;
        g_input.updateLive();
        if (g_asciiInf) g_asciiInf->m_textCount = 0;
        m_funcCtrl->runCalcChain();
        m_funcCtrl->runDrawChain();
    }
    void frames(int n, uint32_t word = 0) {
        for (int i = 0; i < n; ++i) frame(word);
    }
    // A key pressed for one frame and released for one.
    void press(uint32_t bit) {
        frame(bit);
        frame();
    }
    // Frames until the condition holds, waiting on worker threads between
    // them; bounded only against a hang.
    template <class Cond>
    bool waitFor(Cond cond) {
        return testsupport::stepUntil(cond, [this] { frame(); });
    }

    // The texts the text layer queued in the last frame.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        if (!g_asciiInf) return out;
        for (int i = 0; i < g_asciiInf->m_textCount; ++i) out.emplace_back(g_asciiInf->m_texts[i].m_text);
        return out;
    }
    bool shows(const std::string& text) const {
        for (const std::string& t : texts())
            if (t == text) return true;
        return false;
    }
    // Where the text layer queued a text (x, y), or (-1, -1).
    platform::Vec3 where(const std::string& text) const {
        for (int i = 0; g_asciiInf && i < g_asciiInf->m_textCount; ++i)
            if (text == g_asciiInf->m_texts[i].m_text) return g_asciiInf->m_texts[i].m_pos;
        return {-1.0f, -1.0f, 0.0f};
    }

    // The sound system's batch of effect requests of this frame, emptied.
    static void clearEffectBatch() { testsupport::clearEffectBatch(); }
    // +n plays, -1 a stop request of the effect in the batch; 0 none.
    static int32_t effectRequest(int32_t id) { return testsupport::effectRequest(id); }

    fs::path dataDir() const { return m_root.path() / "data"; }

    testsupport::TempDir m_root{false};
    fs::path m_prevCwd;
    std::unique_ptr<platform::Device> m_device;
    std::unique_ptr<FuncCtrlInf> m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
};

}  // namespace menuworld
