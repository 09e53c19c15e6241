#pragma once
// The title over a sprite manager on the null device and a task manager,
// with the sample data's title sprite files in a temporary archive, fresh
// score data and a text layer. The test runs in a temporary folder (the
// replay menu reads "replay/" there). Frames run as the frame loop runs
// them: texture creation, the live input word of that frame with its edges
// and repeats, the calc chain, the draw chain; a scene the title asks for
// is taken as the scene switch takes it (the title is destroyed).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sound.hpp"
#include "core/sprtlib.hpp"
#include "core/mainwindow.hpp"
#include "game/supervisor.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/menu/title.hpp"
#include "game/replay.hpp"
#include "game/scene.hpp"
#include "game/score.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/input/keyboard.hpp"
#include "sample/sample_title.hpp"
#include "support/sprite_world.hpp"
#include "support/test_config.hpp"
#include "support/test_support.hpp"
#include "support/wait.hpp"

namespace titletest {

namespace fs = std::filesystem;

using testsupport::plainAnm;

// A replay recording with the given stages (a few frames each), written as
// replay/<name> in the current folder; its bytes.
inline std::vector<uint8_t> writeReplay(const char* name, std::initializer_list<int> stages, int32_t character = 1,
                                        int32_t shot = 0, int32_t difficulty = 2) {
    ReplayInf r;
    EXPECT_EQ(r.newHeaders(), 0);
    ReplayDataHeaderInf& d = *r.m_dataHeader;
    d.m_date = 1700000000;
    d.m_character = character;
    d.m_shotType = shot;
    d.m_difficulty = difficulty;
    d.m_lastStage = 4;
    d.m_score = 4321;
    d.m_continues = 1;
    d.m_config.m_version = CONFIG_VERSION;
    for (int stage : stages) {
        ReplayStageDataHeaderInf* h = r.newStageHeader(stage);
        h->m_score = stage * 1000;
        h->m_continues = 0;
        r.startChunk(stage);
        r.m_curStage = stage;
        for (int f = 0; f < 40; ++f) {
            if (f % kReplayRateInterval == 0) r.pushRate(60);
            r.pushRecord({0, 0, 0});
        }
    }
    EXPECT_EQ(r.save(name, "Tester", true), 0);
    return testsupport::readBytes(fs::path("replay") / name);
}

class TitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
        testsupport::setTestDefaults(g_mother.m_config);
        g_mother.m_config.m_options = 0;
        g_input = InputInf{};
        g_mother.m_scene = SCENE_TITLE;
        g_mother.m_requestedScene = SCENE_TITLE;
        g_window.m_pacingClass = 2;
        g_window.m_inactive = 0;
        g_gameStateInf = GameStateInf{};
        g_gameStateInf.m_difficulty = 1;
        g_titleReturn = 0;
        g_titleLastDifficulty = 1;
        g_titleLastCharacter = 0;
        g_titleLastShotType = 0;
        g_titleLastPracticeStage = 0;
        g_titleReplayPlace = 0;
        g_replayName[0] = 0;
        const uint8_t none[256] = {};
        platform::setVirtualKeyState(none);
        // The null device, unless a picture test put a real one in place.
        if (!g_mother.m_device) m_device = platform::createNullDevice(platform::PresentParams{});
        platform::Device* device = g_mother.m_device ? g_mother.m_device.get() : m_device.get();
        ASSERT_NE(device, nullptr);
        testsupport::startSpriteWorld(device, m_funcCtrl, m_ctrl);
    }

    void TearDown() override {
        TitleInf::deleteGlobal();
        AsciiInf::deleteGlobal();
        ScoreInf::deleteGlobal();
        g_titlePadButtons = getPadButtons;
        g_mother.m_textAnm = nullptr;
        testsupport::endSpriteWorld(m_ctrl, m_funcCtrl);
        g_gameStateInf = GameStateInf{};
        g_gameStateInf.m_difficulty = 1;
        g_curStage = &g_stageTable[0];
        g_window.m_pacingClass = 0;
        const uint8_t none[256] = {};
        platform::setVirtualKeyState(none);
        g_log.clear();
    }

    // The archive with the sample title files, the system text and the
    // text layer's glyphs, and any extra entries (one of a name already
    // there takes its place); then the text layer and the score data as the
    // loading screen leaves them.
    void mount(std::vector<arcwrite::Entry> extra = {}) {
        std::vector<arcwrite::Entry> files = {
            {"ascii.anm", plainAnm(96, 21)},
            {"text.anm", plainAnm(2, 40)},
        };
        for (auto& [name, bytes] : sampletitle::titleFiles()) files.push_back({name, bytes});
        for (auto& e : extra) {
            auto same = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.name == e.name; });
            if (same != files.end()) same->data = std::move(e.data);
            else files.push_back(std::move(e));
        }
        const std::string path = (m_dir.path() / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, files), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
        // Loaded here at once, as the loading screen's thread leaves them.
        m_ctrl->loadAnim(0, "text.anm");
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        g_mother.m_textAnm = m_ctrl->anim(0);
        ASSERT_NE(AsciiInf::create(), nullptr);
        if (!g_scoreInf) g_scoreInf = new ScoreInf(nullptr, 0);
    }

    // Creates the title and runs frames until its loader has switched the
    // calc task on.
    TitleInf* start() {
        EXPECT_EQ(g_sceneTable.createTitle(), 0);
        TitleInf* t = g_titleInf;
        EXPECT_NE(t, nullptr);
        if (!t) return nullptr;
        testsupport::stepUntil(
            [t] { return (t->task(0) && t->task(0)->isActive()) || g_mother.m_requestedScene != SCENE_TITLE; },
            [this] { m_ctrl->pollAnimLoad(); });
        EXPECT_TRUE(t->task(0) && t->task(0)->isActive());
        t->m_loader.stop();
        return t;
    }

    // One frame with this live input word.
    void frame(uint32_t word = 0) {
        m_ctrl->pollAnimLoad();
        g_input.m_livePrev = g_input.m_live;
        g_input.m_live = word;
        g_input.updateLive();
        m_funcCtrl->runCalcChain();
        m_funcCtrl->runDrawChain();
        if (g_asciiInf) g_asciiInf->removeExpired();
        if (m_realSwitch) {
            supervisor::switchScene();
            m_scene = g_mother.m_scene;
        } else if (g_mother.m_requestedScene != SCENE_TITLE && g_titleInf) {
            m_scene = g_mother.m_requestedScene;
            TitleInf::deleteGlobal();
        }
    }
    void frames(int n, uint32_t word = 0) {
        for (int i = 0; i < n; ++i) frame(word);
    }
    // A key pressed for one frame and released for one.
    void press(uint32_t bit) {
        frame(bit);
        frame();
    }
    // Frames until the title is in the state and sub-state (at most limit).
    bool runUntil(int32_t state, int32_t sub, int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            if (g_titleInf && g_titleInf->m_state == state && g_titleInf->m_subState == sub) return true;
            frame();
        }
        return g_titleInf && g_titleInf->m_state == state && g_titleInf->m_subState == sub;
    }
    // The title started (after mount) and its player-data screen ready for
    // input.
    bool openPlayerData() {
        if (!start() || !runUntil(TITLE_MAIN, 2)) return false;
        g_titleInf->m_cursor.m_index = TITLE_ITEM_DATA;
        press(INPUT_SHOT);
        return runUntil(TITLE_DATA, 2);
    }
    // The main menu ready for input.
    TitleInf* startToMenu() {
        mount();
        TitleInf* t = start();
        EXPECT_TRUE(runUntil(TITLE_MAIN, 2));
        return t;
    }
    // The texts the text layer holds now.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        if (!g_asciiInf) return out;
        for (int i = 0; i < g_asciiInf->m_textCount; ++i) out.emplace_back(g_asciiInf->m_texts[i].m_text);
        return out;
    }
    // Runs one more calc and draw without ageing the texts, for reading them.
    std::vector<std::string> drawnTexts() {
        g_asciiInf->m_textCount = 0;
        TitleInf::onDraw(g_titleInf);
        return texts();
    }
    static int32_t state() { return g_titleInf ? g_titleInf->m_state : -1; }
    static int32_t sub() { return g_titleInf ? g_titleInf->m_subState : -1; }
    static int32_t index() { return g_titleInf ? g_titleInf->m_cursor.m_index : -1; }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Device> m_device;
    std::unique_ptr<FuncCtrlInf> m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
    int32_t m_scene = SCENE_TITLE;
    // The scene switch of the supervisor itself takes the requests.
    bool m_realSwitch = false;
};

}  // namespace titletest
