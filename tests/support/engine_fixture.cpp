/*
 * Gives each engine test the same starting state and lets it control time, keys and the device.
 * Set-up resets the globals, then installs a task-chain manager, a controlled device and a fake
 * clock. The reset must come first, because it drops the device and puts the real clock back.
 * Tear-down deletes the managers and resets again, so nothing passes to the next test. The
 * keyboard helper gains focus through a posted window event and then writes the key table
 * directly.
 */
#include "support/engine_fixture.hpp"

#include "core/input_words.hpp"
#include "core/sprtanim.hpp"
#include "platform/gfx/test_hooks.hpp"
#include "platform/input/input.hpp"
#include "platform/input/keyboard.hpp"
#include "platform/input/keys.hpp"
#include "platform/system/clock.hpp"

namespace enginetest {

double FakeClock::now = 0.0;
std::vector<uint32_t> FakeClock::sleeps;
std::vector<uint32_t> FakeClock::sleepsUs;

FocusedKeyboard::FocusedKeyboard() {
    // Remembered so that the destructor shuts input down only if it was started here.
    m_input = platform::initInput() == 0;
    EXPECT_TRUE(m_input);
    platform::WindowDesc desc;
    desc.title = "keyboard";
    m_window = platform::Window::create(desc);
    if (!m_window) {
        ADD_FAILURE() << "no window";
        return;
    }
    platform::testhooks::postWindowEvent(*m_window, platform::MessageType::ActivateApp, true);
    EXPECT_TRUE(platform::hasKeyboardFocus());
}

FocusedKeyboard::~FocusedKeyboard() {
    // Releases the keys first, so none stays held for a later test.
    hold({});
    m_window.reset();
    if (m_input) platform::shutdownInput();
}

void FocusedKeyboard::hold(const std::vector<uint8_t>& virtualKeys) {
    // Starts all zero, so each call replaces the whole set and unlisted keys are up.
    uint8_t table[256] = {};
    for (uint8_t k : virtualKeys) table[k] = platform::kKeyDown;
    platform::setVirtualKeyState(table);
}

void resetEngineState() {
    g_window = WindowInf{};
    MotherInf& m = g_mother;
    // The targets go while the device still exists.
    m.releaseRenderTargets();
    m.m_device.reset();
    m.m_d3d = 0;
    // Only the lock flag survives, since the locks themselves are not touched here.
    m.m_flags &= MOTHER_LOCKS_LIVE;
    m.m_presentParams = {};
    m.m_windowedParams = {};
    m.m_displayMode = {640, 480, 60, platform::Format::X8R8G8B8};
    m.m_windowRect = {};
    InputInf defaults;
    m.m_config.setDefaults(defaults.m_padMap);
    m.m_scene = 0;
    m.m_requestedScene = 0;
    m.m_previousScene = 0;
    m.m_freshGame = 0;
    m.m_keepRefresh = 0;
    m.m_textAnm = nullptr;
    m.m_fogState = FOG_OFF;
    m.m_clearColor = 0;
    m.setupCameras();
    g_log.clear();
    g_log.m_error = 0;
    g_input = InputInf{};
    g_pacerClock = {getCurrentTime, platform::sleepMs, platform::sleepUs};
}

void EngineTest::SetUp() {
    resetEngineState();
    g_funcCtrl = new FuncCtrlInf();
    platform::PresentParams params;
    auto device = std::make_unique<ControlledDevice>(params);
    // Taken before ownership moves to g_mother; it is valid only until the device is reset.
    m_device = device.get();
    g_mother.m_device = std::move(device);
    g_mother.m_presentParams = m_device->presentParams();
    g_window.setVideoMode(VIDEO_WINDOW_640);
    FakeClock::now = 1.0;
    FakeClock::sleeps.clear();
    FakeClock::sleepsUs.clear();
    g_pacerClock = {FakeClock::read, FakeClock::sleep, FakeClock::sleepUs};
}

void EngineTest::TearDown() {
    delete g_sprtCtrl;
    g_sprtCtrl = nullptr;
    delete g_funcCtrl;
    g_funcCtrl = nullptr;
    resetEngineState();
}

void EngineTest::addCountingTasks() {
    g_funcCtrl->addCalcTask(
        [](void* owner) -> int32_t {
            ++static_cast<EngineTest*>(owner)->calcRuns;
            return CHAIN_NEXT;
        },
        this, 50);
    g_funcCtrl->addDrawTask(
        [](void* owner) -> int32_t {
            ++static_cast<EngineTest*>(owner)->drawRuns;
            return CHAIN_NEXT;
        },
        this, 50);
}

}  // namespace enginetest
