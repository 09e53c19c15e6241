#include "core/frame.hpp"

#include <cmath>

#include "core/device_setup.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/services.hpp"
#include "core/snapshot.hpp"
#include "core/sprtanim.hpp"
#include "core/mainwindow.hpp"
#include "platform/system/clock.hpp"

using platform::DeviceStatus;
using platform::PresentInterval;

void (*g_fpsMeasure)() = nullptr;
void (*g_cardRecordTime)() = nullptr;

namespace {

uint64_t g_framesRun = 0;

void flushBatch() {
    if (g_sprtCtrl) g_sprtCtrl->flushSprtBatch();
}

// Release render targets and render-target textures, then the reset itself.
DeviceStatus releaseAndReset(const platform::PresentParams& params) {
    g_mother.releaseRenderTargets();
    releaseAnimRenderTargets();
    return g_mother.m_device->reset(params);
}

// What a successful reset rebuilds: render states, render-target textures
// and the supervisor's render targets.
void rebuildAfterReset() {
    g_mother.m_presentParams = g_mother.m_device->presentParams();
    setRenderStates();
    recreateAnimRenderTargets();
    g_mother.setupRenderTargets();
}

// A failed present rebuilds the device on the spot with the parameters in
// use. When that reset fails the targets stay released: the loop's own reset
// makes them again once the device can be reset.
void rebuildAfterFailedPresent() {
    if (releaseAndReset(g_mother.m_presentParams) == DeviceStatus::Ok) rebuildAfterReset();
}

// The present steps every pacer shares (checkSnapShot runs the sprite
// manager's screen grabs first).
void presentCommon() {
    checkSnapShot();
    if (g_mother.m_device->present() != DeviceStatus::Ok) rebuildAfterFailedPresent();
    if (g_fpsMeasure) g_fpsMeasure();
    if (g_cardRecordTime) g_cardRecordTime();
}

double systemNow() { return getCurrentTime(); }

}  // namespace

PacerClockInf g_pacerClock = {systemNow, platform::sleepMs, platform::sleepUs};

uint64_t framesRun() { return g_framesRun; }

double getCurrentTime() {
    MotherLock guard(LOCK_SCENE);
    if (g_window.m_perfFrequency > 0) {
        const auto counts = static_cast<int64_t>(platform::perfCounter()) - g_window.m_perfBase;
        const double t = static_cast<double>(counts) / static_cast<double>(g_window.m_perfFrequency);
        if (t < g_window.m_clockFloor) g_window.m_clockFloor = t;
        return t - g_window.m_clockFloor;
    }
    return static_cast<double>(platform::tickCountMs()) / 1000.0;
}

void takeClockBaselines() {
    g_window.m_clockFloor = 0.0;
    const double t = g_pacerClock.now();
    g_window.m_deadline = t;
    g_window.m_frameStart = t;
    g_window.m_prevFrameStart = t;
    const double u = g_pacerClock.now();
    g_window.m_presentStart = u;
    g_window.m_lastPresentEnd = u;
}

Pacer choosePacer() {
    if (g_window.m_modeFlags & WMODE_ASYNC) return Pacer::Async;
    if (g_mother.m_presentParams.interval == PresentInterval::One && g_mother.m_config.m_frameSkip == 0)
        return Pacer::Vsync;
    return Pacer::Timer;
}

int32_t runOneFrame(void (*present)()) {
    flushBatch();
    g_mother.selectPixelCamera(1);
    ++g_framesRun;
    const int32_t calc = g_funcCtrl->runCalcChain();
    if (calc == 0) {
        g_mother.m_subThread.stop();
        return 1;
    }
    if (calc == -1) {
        g_mother.m_subThread.stop();
        return 2;
    }
    ++g_window.m_frameSkipCount;
    if (g_window.m_frameSkipCount >= g_mother.m_config.m_frameSkip + 1) {
        platform::Device& d = *g_mother.m_device;
        d.beginScene();
        spriteResetBatch();
        g_mother.m_fogState = FOG_INVALID;
        g_mother.disableFog();
        g_funcCtrl->runDrawChain();
        flushBatch();
        d.setTexture(0, nullptr);
        d.endScene();
        g_window.m_frameSkipCount = 0;
        present();
    }
    return 0;
}

void adaptSleep(AdaptiveSleepInf& record, int32_t slack) {
    if (record.m_sleep < slack) {
        if (++record.m_streak >= 15) {
            if (record.m_sleep < record.m_limit) ++record.m_sleep;
            record.m_streak = 0;
        }
    } else {
        record.m_sleep = slack < 0 ? 0 : slack;
        record.m_streak = 0;
    }
}

// ---------------------------------------------------------------------------
// Asynchronous pacer

int32_t runFrameAsync() {
    while (g_window.m_frameStart > g_window.m_deadline) g_window.m_deadline += kFrameTime;
    return runOneFrame(presentAsync);
}

void presentAsync() {
    const double now = g_pacerClock.now();
    const auto slack =
        static_cast<int32_t>((g_window.m_lastPresentEnd + kFrameTime - now) * 1000.0 - kAsyncSlackMargin);
    AdaptiveSleepInf& record = g_window.m_sleep[g_window.m_pacingClass & (kPacingClassCount - 1)];
    adaptSleep(record, slack);
    g_window.m_slack = slack < 0 ? 0 : slack;

    // A present that waited for the raster starts where its refresh does:
    // taken from a wake-up that came late, the next sleep floor would be
    // measured from a late moment and lateness would add up frame after
    // frame until a refresh was lost.
    double lateForBlank = 0.0;
    if (now - g_window.m_presentStart < kAsyncLateTime) {
        // Until the sleep floor, in whole milliseconds as 1-ms steps would
        // end, but in one sleep.
        for (double left = g_window.m_presentStart + kAsyncSleepFloor - g_pacerClock.now(); left > 0.0;
             left = g_window.m_presentStart + kAsyncSleepFloor - g_pacerClock.now())
            g_pacerClock.sleep(static_cast<uint32_t>(std::ceil(left * 1000.0)));
        // Then until the scan-out starts a new picture (the device sleeps
        // until the blank its raster status would report).
        lateForBlank = g_mother.m_device->waitForVBlank();
    } else if (record.m_sleep > 0) {
        --record.m_sleep;
    }

    g_window.m_presentStart = g_pacerClock.now() - lateForBlank;
    presentCommon();
    if (record.m_sleep > 0) g_pacerClock.sleep(static_cast<uint32_t>(record.m_sleep));
    g_window.m_lastPresentEnd = g_pacerClock.now();
}

// ---------------------------------------------------------------------------
// Timer pacer

int32_t runFrameTimer() {
    const double now = g_pacerClock.now();
    g_window.m_frameStart = now;
    if (now < g_window.m_prevFrameStart) g_window.m_deadline = now;
    g_window.m_prevFrameStart = now;
    const double left = g_window.m_deadline - now;
    if (left >= kTimerSleepThreshold) {
        g_pacerClock.sleep(1);
    } else if (left > 0.0) {
        // The last stretch is slept to just past the deadline (1 ms at
        // most), not polled: the next pass finds the deadline passed, as
        // the polling passes would.
        const double us = std::ceil(left * 1e6) + 1.0;
        g_pacerClock.sleepUs(static_cast<uint32_t>(us < 1000.0 ? us : 1000.0));
    }
    if (!(now > g_window.m_deadline)) return 0;
    // Missed frames are dropped: the game slows down rather than running
    // several frames in a row.
    while (g_window.m_deadline < now) g_window.m_deadline += kFrameTime;
    return runOneFrame(presentTimer);
}

void presentTimer() { presentCommon(); }

// ---------------------------------------------------------------------------
// Vertical-sync pacer

int32_t runFrameVsync() { return runOneFrame(presentVsync); }

void presentVsync() {
    if (g_mother.m_config.m_latency == 1) {
        const double now = g_pacerClock.now();
        const double since = now - g_window.m_lastPresentEnd;
        if (since > 0.0 && since < kFrameTime) {
            const auto ms = static_cast<int32_t>((g_window.m_lastPresentEnd + kFrameTime - now) * 1000.0 -
                                                 kVsyncSlackMargin);
            if (ms > 0) g_pacerClock.sleep(static_cast<uint32_t>(ms));
        }
    }
    g_window.m_presentStart = g_pacerClock.now();
    presentCommon();
    // Where the device keeps the refresh itself, the present ends at the
    // blank it went out in: taken from a wake-up that came late, the next
    // sleep would end late too and the lateness would add up frame after
    // frame until a refresh was lost.
    g_window.m_lastPresentEnd = g_pacerClock.now() - g_mother.m_device->lastPresentLateness();
}

// ---------------------------------------------------------------------------
// The loop

int resetDevice() {
    g_window.m_resetCountdown = 10;
    const bool pending = (g_window.m_modeFlags & WMODE_CHANGE_PENDING) != 0;
    const int mode = g_window.videoMode();
    platform::PresentParams params = g_mother.m_presentParams;
    if (pending) {
        const bool async = (g_window.m_modeFlags & WMODE_ASYNC) != 0;
        if (mode != VIDEO_FULL_SCREEN) {
            params.backBufferFormat = g_mother.m_displayMode.format;
            params.fullScreenRefreshRate = 0;
            params.interval = !async && g_mother.m_displayMode.refreshRate == 60 ? PresentInterval::One
                                                                                 : PresentInterval::Immediate;
            params.windowed = true;
        } else {
            // The window comes back where it was when the mode returns to a
            // window.
            if (g_mother.m_presentParams.windowed) {
                g_mother.m_windowedParams = g_mother.m_presentParams;
                if (g_window.m_window) {
                    int32_t x = 0, y = 0, w = 0, h = 0;
                    g_window.m_window->position(x, y);
                    g_window.m_window->clientSize(w, h);
                    g_mother.m_windowRect = {x, y, x + w, y + h};
                }
            }
            params.fullScreenRefreshRate = 60;
            params.interval = async ? PresentInterval::Immediate : PresentInterval::One;
            params.windowed = false;
            params.backBufferFormat =
                g_mother.m_config.m_colorMode == 1 ? platform::Format::R5G6B5 : platform::Format::X8R8G8B8;
        }
    }

    const DeviceStatus status = releaseAndReset(params);
    if (status == DeviceStatus::Lost) return 0;
    if (status != DeviceStatus::Ok) return -1;
    g_mother.m_presentParams = g_mother.m_device->presentParams();
    setRenderStates();
    recreateAnimRenderTargets();
    g_mother.setFlag(MOTHER_DEVICE_RESET);

    if (pending) {
        if (g_window.m_window) {
            platform::Window& w = *g_window.m_window;
            if (mode != VIDEO_FULL_SCREEN) {
                int32_t cw = 0, ch = 0;
                videoModeClientSize(mode, cw, ch);
                w.setWindowed(cw, ch, g_mother.m_windowRect.left, g_mother.m_windowRect.top);
                w.show();
                w.setInputMethodEnabled(true);
            } else {
                w.setInputMethodEnabled(false);
                g_window.m_inactive = 0;
            }
        }
        updateCursor();
        g_window.m_modeFlags &= ~WMODE_CHANGE_PENDING;
    }
    g_mother.setupRenderTargets();
    return 0;
}

int32_t runFrameLoop() {
    g_window.m_modeFlags |= WMODE_LOOP_RUNNING;
    g_window.m_frameSkipCount = -4;
    int32_t result = 0;
    for (;;) {
        platform::WindowMessage message;
        if (g_window.m_window && g_window.m_window->peekMessage(message)) {
            handleWindowMessage(message);
            continue;
        }
        const DeviceStatus status = g_mother.m_device->checkCooperativeLevel();
        const bool pending = (g_window.m_modeFlags & WMODE_CHANGE_PENDING) != 0;
        if (status == DeviceStatus::Ok && !pending) {
            const uint64_t before = g_framesRun;
            int32_t r = 0;
            switch (choosePacer()) {
            case Pacer::Async: r = runFrameAsync(); break;
            case Pacer::Vsync: r = runFrameVsync(); break;
            case Pacer::Timer: r = runFrameTimer(); break;
            }
            if (r != 0) {
                result = r;
                break;
            }
            // The reset bit is for the tasks of the frame after a reset; a
            // pass of the timer pacer that ran no frame keeps it.
            if (g_framesRun != before) g_mother.clearFlag(MOTHER_DEVICE_RESET);
            continue;
        }
        if (status == DeviceStatus::NotReset || status == DeviceStatus::Ok) {
            if (resetDevice() != 0) {
                result = 0;
                break;
            }
            continue;
        }
        // Lost: no frame runs and no task advances until it can be reset.
    }
    g_window.m_modeFlags &= ~WMODE_LOOP_RUNNING;
    return result;
}
