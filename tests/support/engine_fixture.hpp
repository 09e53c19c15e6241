#pragma once
// Shared pieces of the engine tests: a clean supervisor and window block, a
// fake clock for the pacers, counting tasks, and a device whose present,
// reset and cooperative level can be made to fail.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.hpp"
#include "core/funcctrl.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/mainwindow.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "support/forwarding_device.hpp"

namespace enginetest {

// A clock that only moves when told to or when slept on.
struct FakeClock {
    static double now;
    static std::vector<uint32_t> sleeps;
    static std::vector<uint32_t> sleepsUs;
    static double read() { return now; }
    static void sleepUs(uint32_t us) {
        sleepsUs.push_back(us);
        now += us / 1e6;
    }
    static void sleep(uint32_t ms) {
        sleeps.push_back(ms);
        now += ms / 1000.0;
    }
};

// A device that forwards to the null device, with present, reset and the
// cooperative level under the test's control.
class ControlledDevice : public testsupport::ForwardingDevice {
public:
    explicit ControlledDevice(const platform::PresentParams& params)
        : ForwardingDevice(platform::createNullDevice(params)) {}

    platform::DeviceStatus presentResult = platform::DeviceStatus::Ok;
    platform::DeviceStatus resetResult = platform::DeviceStatus::Ok;
    platform::DeviceStatus cooperativeLevel = platform::DeviceStatus::Ok;
    // With statusChecks > 0 the cooperative level is reported that many
    // times, Ok afterwards; with 0 always.
    int statusChecks = 0;
    int checks = 0;
    // A successful reset makes the device cooperative again.
    bool resetRestores = true;
    // Resets that still fail with resetResult before they succeed (-1: all).
    int failingResets = -1;
    bool rejectA8R8G8B8 = false;
    int presents = 0;
    int resets = 0;

    platform::DeviceStatus present() override {
        ++presents;
        m_inner->present();
        return presentResult;
    }
    platform::DeviceStatus reset(const platform::PresentParams& params) override {
        ++resets;
        if (resetResult != platform::DeviceStatus::Ok && failingResets != 0) {
            if (failingResets > 0) --failingResets;
            return resetResult;
        }
        const platform::DeviceStatus status = m_inner->reset(params);
        if (status == platform::DeviceStatus::Ok && resetRestores) {
            cooperativeLevel = platform::DeviceStatus::Ok;
            statusChecks = 0;
        }
        return status;
    }
    platform::DeviceStatus checkCooperativeLevel() override {
        ++checks;
        if (statusChecks > 0 && --statusChecks == 0) {
            const platform::DeviceStatus s = cooperativeLevel;
            cooperativeLevel = platform::DeviceStatus::Ok;
            return s;
        }
        return cooperativeLevel;
    }
    int checkTextureFormat(platform::Format f) const override {
        if (rejectA8R8G8B8 && f == platform::Format::A8R8G8B8) return -1;
        return m_inner->checkTextureFormat(f);
    }
};

// The keyboard as the input layer reads it: the input service runs, a window
// has the focus, and hold() sets which virtual keys are down.
class FocusedKeyboard {
public:
    FocusedKeyboard();
    ~FocusedKeyboard();
    void hold(const std::vector<uint8_t>& virtualKeys);
    platform::Window& window() { return *m_window; }

private:
    bool m_input = false;
    std::unique_ptr<platform::Window> m_window;
};

// Puts the supervisor, the window block, the log and the task chains back
// to their program-start state (the locks stay as they are).
void resetEngineState();

// A fixture with a clean engine state, a task-chain manager and a fake
// clock; the device is a ControlledDevice over the null device.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ControlledDevice& device() { return *m_device; }
    std::string logText() const { return std::string(g_log.m_text, static_cast<size_t>(g_log.length())); }

    // A calc task that counts its calls and a draw task that counts the
    // presented pictures.
    int calcRuns = 0;
    int drawRuns = 0;
    void addCountingTasks();

    ControlledDevice* m_device = nullptr;
};

}  // namespace enginetest
