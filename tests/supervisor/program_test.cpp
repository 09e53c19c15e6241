// The whole program in this process, on the OpenGL device under the
// offscreen driver, with a test scene in the scene table where the loading
// screen goes.
#include "support/engine_fixture.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/supervisor.hpp"
#include "core/config.hpp"
#include "core/device_setup.hpp"
#include "core/input_words.hpp"
#include "core/startup.hpp"
#include "game/scene.hpp"
#include "platform/dialog/scripted_host.hpp"
#include "platform/gfx/test_hooks.hpp"
#include "platform/input/input.hpp"
#include "platform/input/keyboard.hpp"
#include "platform/input/keys.hpp"
#include "support/test_support.hpp"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// The test scene: counts its frames and pictures; after closeAfter frames
// it asks the window to close (as its close button does), or requests the
// engine restart when restartAfter frames have passed in the first start.
struct TestScene {
    int starts = 0;
    int frames = 0;
    int pictures = 0;
    int closeAfter = 10;
    int restartAfter = 0;
    bool quitWithRestart = false;  // a quit comes as the first start is torn down
    int signalWithRestart = 0;     // a signal raised as the first start is torn down
    bool presentedWithResetBit = false;
    funcChainInf* calc = nullptr;
    funcChainInf* draw = nullptr;
};
TestScene g_scene;
char g_loading;

int32_t sceneCalc(void*) {
    ++g_scene.frames;
    if (g_scene.starts == 1 && g_scene.restartAfter && g_scene.frames == g_scene.restartAfter) {
        g_mother.m_config.m_seVolume = 33;
        g_mother.requestScene(SCENE_RESTART);
    } else if (g_scene.frames == g_scene.closeAfter && g_window.m_window) {
        platform::testhooks::postWindowEvent(*g_window.m_window, platform::MessageType::Close);
    }
    return CHAIN_NEXT;
}

int32_t sceneDraw(void*) {
    ++g_scene.pictures;
    return CHAIN_NEXT;
}

LoadingInf* createTestScene() {
    ++g_scene.starts;
    g_scene.frames = 0;
    g_scene.calc = g_funcCtrl->addCalcTask(sceneCalc, nullptr, 10);
    g_scene.draw = g_funcCtrl->addDrawTask(sceneDraw, nullptr, 55);
    return reinterpret_cast<LoadingInf*>(&g_loading);
}

void deleteTestScene() {
    if (!g_scene.calc) return;
    g_funcCtrl->deleteChain(g_scene.calc);
    g_funcCtrl->deleteChain(g_scene.draw);
    g_scene.calc = g_scene.draw = nullptr;
}

int32_t registerSupervisor() { return supervisor::registerChain(); }
void shutdownSupervisor() {
    // The frame loop of the first start has ended: what comes now is left
    // for the old window.
    if (g_scene.quitWithRestart && g_scene.starts == 1) platform::testhooks::postQuitEvent();
    if (g_scene.signalWithRestart && g_scene.starts == 1) raise(g_scene.signalWithRestart);
    supervisor::shutdown();
}

std::string readText(const fs::path& p) {
    const std::vector<uint8_t> b = testsupport::readBytes(p);
    return std::string(b.begin(), b.end());
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetEngineState();
        g_scene = TestScene{};
        g_sceneTable = {};
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        // A configuration that does not ask for the video mode: windowed.
        ConfigInf cfg;
        cfg.setDefaults(g_input.m_padMap);
        cfg.m_options = 0;
        cfg.m_videoMode = VIDEO_WINDOW_640;
        writeConfig(cfg);
    }
    void TearDown() override {
        g_sceneTable = {};
        g_deviceFactory = createWindowDevice;
        resetEngineState();
    }
    void writeConfig(const ConfigInf& cfg) {
        const auto* p = reinterpret_cast<const uint8_t*>(&cfg);
        testsupport::writeBytes(dir / "kiro.cfg", std::vector<uint8_t>(p, p + sizeof cfg));
    }
    ConfigInf readConfig() {
        ConfigInf cfg{};
        const std::vector<uint8_t> b = testsupport::readBytes(dir / "kiro.cfg");
        EXPECT_EQ(b.size(), sizeof cfg);
        if (b.size() == sizeof cfg) std::memcpy(&cfg, b.data(), sizeof cfg);
        return cfg;
    }
    int run(platform::DialogHost* host = nullptr) {
        ProgramHooks hooks{registerSupervisor, shutdownSupervisor, host};
        return runProgram(hooks);
    }
    void useTestScene() {
        g_sceneTable.createLoading = createTestScene;
        g_sceneTable.deleteLoading = deleteTestScene;
    }

    testsupport::TempDir dir{true};
};

TEST_F(ProgramTest, WithASceneTheLoopRunsPresentsAndStopsOnACloseRequest) {
    useTestScene();
    // No data archive here: the run logs an error and reports it.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(g_scene.starts, 1);
    EXPECT_GE(g_scene.frames, g_scene.closeAfter);
    // The first picture comes in the fifth frame; every frame after it is
    // drawn (frame skip 0), the last one ends before drawing.
    EXPECT_EQ(g_scene.pictures, g_scene.frames - 4);
    EXPECT_EQ(g_scene.calc, nullptr) << "the quit scene deletes the scene object";
    EXPECT_FALSE(g_window.m_window);
    EXPECT_FALSE(g_mother.m_device);
    EXPECT_EQ(g_funcCtrl, nullptr);

    const std::string log = readText(dir / "log.txt");
    EXPECT_EQ(log.rfind(kLogHeader, 0), 0u) << log;
    EXPECT_NE(log.find("Using T&L HAL!\r\n"), std::string::npos);
    EXPECT_NE(log.find("DirectInput initialized normally.\r\n"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 3), " \r\n");
    const ConfigInf cfg = readConfig();
    EXPECT_TRUE(isConfigImageValid(reinterpret_cast<const uint8_t*>(&cfg), sizeof cfg));
    EXPECT_EQ(cfg.m_videoMode, VIDEO_WINDOW_640);
    EXPECT_NE(cfg.m_windowX, INT32_MIN) << "the window position is stored at exit";
}

TEST_F(ProgramTest, RestartKeepsTheConfigurationInMemoryAndStartsTheLogAnew) {
    useTestScene();
    g_scene.restartAfter = 3;
    // The missing archive's error of the first start stays counted.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(g_scene.starts, 2);
    const std::string log = readText(dir / "log.txt");
    EXPECT_EQ(log.rfind("Option modified; restart required.\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("Using T&L HAL!\r\n"), std::string::npos);
    EXPECT_EQ(readConfig().m_seVolume, 33);
}

// What was left in the queue for the old window goes with it: a quit queued
// as the restart begins does not close the new window.
TEST_F(ProgramTest, RestartDrainsWhatWasQueuedForTheOldWindow) {
    useTestScene();
    g_scene.restartAfter = 3;
    g_scene.quitWithRestart = true;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(g_scene.starts, 2);
    // The new start runs until its own close request.
    EXPECT_GE(g_scene.frames, g_scene.closeAfter);
}

// A termination signal ends the program whatever it is doing: one that
// comes while a restart tears the engine down ends it instead of the
// restart, and the log of the start it ended is kept.
TEST_F(ProgramTest, ATerminationSignalDuringARestartEndsTheProgram) {
    useTestScene();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        resetEngineState();
        g_scene = TestScene{};
        g_scene.restartAfter = 3;
        g_scene.signalWithRestart = signal;
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(g_scene.starts, 1);
        const std::string log = readText(dir / "log.txt");
        EXPECT_EQ(log.rfind(kLogHeader, 0), 0u) << log;
        EXPECT_EQ(log.find("Option modified; restart required."), std::string::npos) << log;
        EXPECT_EQ(readConfig().m_seVolume, 33) << "the configuration is written as at any end";
    }
}

TEST_F(ProgramTest, WithoutSceneObjectsTheProgramQuitsThroughSceneThree) {
    EXPECT_EQ(run(), 1);
    const std::string log = readText(dir / "log.txt");
    EXPECT_EQ(log.rfind(kLogHeader, 0), 0u);
    EXPECT_NE(log.find("Using T&L HAL!\r\n"), std::string::npos);
    EXPECT_EQ(g_mother.m_scene, SCENE_QUIT);
}

std::unique_ptr<platform::Device> noDevice(DeviceKind, const platform::PresentParams&) { return nullptr; }

TEST_F(ProgramTest, FailedDeviceCreationStillTearsDownAndWritesConfigAndLog) {
    g_deviceFactory = noDevice;
    fs::remove(dir / "kiro.cfg");
    ConfigInf cfg;
    cfg.setDefaults(g_input.m_padMap);
    cfg.m_options = 0;
    cfg.m_videoMode = VIDEO_WINDOW_960;
    cfg.m_musicVolume = 7;
    writeConfig(cfg);
    EXPECT_EQ(run(), 1);
    const std::string log = readText(dir / "log.txt");
    EXPECT_NE(log.find("Failed to initialize Direct3D. Cannot play game.\r\n"), std::string::npos);
    EXPECT_FALSE(g_window.m_window);
    EXPECT_EQ(g_mother.m_d3d, 0u);
    EXPECT_EQ(readConfig().m_musicVolume, 7);
}

// SHIFT held at start-up shows the video-mode dialog with the ask option
// off: "Start" goes on in the chosen mode, the close button ends the
// program, and both write the configuration and the log.
TEST_F(ProgramTest, ShiftAtStartShowsTheVideoModeDialog) {
    ASSERT_EQ(platform::initInput(), 0);
    uint8_t keys[256] = {};
    keys[platform::vkey::Shift] = platform::kKeyDown;
    keys[platform::vkey::LeftShift] = platform::kKeyDown;
    platform::setVirtualKeyState(keys);

    platform::ScriptedDialogHost closing;
    closing.close();
    // Closing the dialog is no error.
    EXPECT_EQ(run(&closing), 0);
    EXPECT_FALSE(closing.leftOpen());
    EXPECT_EQ(closing.delivered().front().dialog, "Orvane Pelagrin");
    std::string log = readText(dir / "log.txt");
    EXPECT_EQ(log.find("Using T&L HAL!"), std::string::npos) << "no engine start";
    EXPECT_EQ(readConfig().m_videoMode, VIDEO_WINDOW_640);

    resetEngineState();
    platform::setVirtualKeyState(keys);
    platform::ScriptedDialogHost starting;
    starting.click(IDC_MODE_960).click(IDC_START);
    EXPECT_EQ(run(&starting), 1);
    log = readText(dir / "log.txt");
    EXPECT_NE(log.find("Using T&L HAL!"), std::string::npos);
    EXPECT_EQ(readConfig().m_videoMode, VIDEO_WINDOW_960);
    EXPECT_FALSE(readConfig().hasOption(CFG_OPT_ASK_VIDEO_MODE));

    const uint8_t none[256] = {};
    platform::setVirtualKeyState(none);
    platform::shutdownInput();
}

}  // namespace
}  // namespace enginetest
