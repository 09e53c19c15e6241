#include "core/startup.hpp"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/config.hpp"
#include "core/device_setup.hpp"
#include "core/fileio.hpp"
#include "core/frame.hpp"
#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/snapshot.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "core/mainwindow.hpp"
#include "platform/dialog/imgui_host.hpp"
#include "platform/gfx/window.hpp"
#include "platform/input/input.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/files.hpp"
#include "platform/system/instance_lock.hpp"
#include "platform/system/keyboard_snapshot.hpp"
#include "platform/system/screensaver.hpp"

namespace {

constexpr size_t kOwnPathSize = 261;
constexpr size_t kLinkPathSize = 260;
// Messages taken from the queue at a restart, at most.
constexpr int kRestartMessageTries = 60;

// The extension of the file name in path (after the last separator), or
// none.
const char* extensionOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return std::strrchr(name, '.');
}

bool isShortcut(const char* path) {
    const char* ext = extensionOf(path);
    return ext && strcasecmp(ext, ".lnk") == 0;
}

}  // namespace

uint8_t checkLaunchPath(const char* ownPath, const char* title, const LaunchPathOps& ops) {
    if (!title || !*title) return 0;
    char launch[kOwnPathSize];
    std::snprintf(launch, sizeof launch, "%s", title);
    if (!ops.fileExists(launch) || !extensionOf(launch)) return 0;
    // A cycle of shortcuts ends after a few levels; the path reached then
    // counts as the launch path.
    for (int level = 0; level < kMaxShortcutLevels && isShortcut(launch); ++level) {
        char target[kLinkPathSize] = {};
        if (ops.resolveShortcut(launch, target, sizeof target) != 0) break;
        target[sizeof target - 1] = '\0';
        std::snprintf(launch, sizeof launch, "%s", target);
    }
    return std::strcmp(launch, ownPath ? ownPath : "") != 0 ? 1 : 0;
}

namespace {

bool diskFileExists(const char* path) { return platform::fileSize(path) >= 0; }
// The desktop starts programs without shortcut files.
int noShortcuts(const char* /*path*/, char* /*out*/, size_t /*size*/) { return -1; }

bool fullScreenMode() { return g_window.videoMode() == VIDEO_FULL_SCREEN; }

// Steps 11 to 28 of one engine start: the engine is built, the loop runs,
// the engine is torn down. 0 or 1 end the program, 2 restarts the engine.
int32_t runEngine(const ProgramHooks& hooks) {
    int32_t result = 0;
    g_funcCtrl = new FuncCtrlInf();

    if (openGraphics() != 0) {
        g_log.printError("Cannot create Direct3D object.\r\n");
    } else if (createMainWindow() == 0) {
        initGamepad();
        clearKeyboardState();
        setupDirectInput();
        g_soundCtrl.startThread(g_window.m_window.get());
        if (createDevice() == 0) {
            g_sprtCtrl = new SprtCtrlInf(g_mother.m_device.get());
            platform::Window& window = *g_window.m_window;
            if (fullScreenMode()) {
                window.setInputMethodEnabled(false);
                window.setCursorVisible(false);
            }
            takeClockBaselines();
            window.raise();

            const int32_t registered = hooks.registerSupervisor();
            if (registered == 0) result = runFrameLoop();
            else result = registered == -1 ? 0 : 2;

            g_mother.m_config.m_videoMode = static_cast<uint8_t>(g_window.videoMode());
            if (!fullScreenMode()) {
                int32_t x = 0, y = 0;
                window.position(x, y);
                g_mother.m_config.m_windowX = x;
                g_mother.m_config.m_windowY = y;
            }
            hooks.shutdownSupervisor();
            g_funcCtrl->shutdown();
            delete g_funcCtrl;
            g_funcCtrl = nullptr;
        }
    }

    // The engine teardown, also after a failed start.
    g_soundCtrl.stopThreads();
    g_soundCtrl.waitThread();
    g_soundCtrl.release();
    waitSnapShotWriter();
    delete g_sprtCtrl;
    g_sprtCtrl = nullptr;
    g_mother.releaseRenderTargets();
    g_mother.m_device.reset();
    g_mother.m_d3d = 0;
    releaseDirectInput();
    if (g_window.m_window) {
        g_window.m_window->setCursorVisible(true);
        if (fullScreenMode()) g_window.m_window->setInputMethodEnabled(true);
    }
    destroyMainWindow();
    delete g_funcCtrl;
    g_funcCtrl = nullptr;
    return result;
}

}  // namespace

int runProgram(const ProgramHooks& hooks) {
    // Once per process.
    g_window.m_instance = nullptr;
    platform::ignoreFileSizeLimitSignal();
    platform::timerResolutionBegin(1);
    g_mother.initLocks();
    g_log.print("%s", kLogHeader);
    // The input service runs for the whole process: the start-up keyboard
    // test reads it, and it turns an interrupt into a close request.
    const bool inputStarted = platform::initInput() == 0;

    bool configLoaded = false;
    bool screenSaverOff = false;
    platform::InstanceLock instance;
    const int lock = instance.acquire(kInstanceName);
    if (lock == 1) {
        g_log.printError("Cannot start twice.\r\n");
    } else {
        g_window.m_launchedElsewhere = checkLaunchPath("", "", {diskFileExists, noShortcuts});
        if (lock == 0) {
            g_mother.m_instance = g_window.m_instance;
            platform::inhibitScreenSaver();
            screenSaverOff = true;
            g_window.m_perfFrequency = static_cast<int64_t>(platform::perfFrequency());
            g_window.m_perfBase = static_cast<int64_t>(platform::perfCounter());

            if (loadConfig(g_mother.m_config, g_input.m_padMap, g_mother.m_keepRefresh) == 0) {
                configLoaded = true;
                bool start = true;
                const bool shift = platform::keyboardSnapshot().shift;
                if (g_mother.m_config.hasOption(CFG_OPT_ASK_VIDEO_MODE) || shift) {
                    if (hooks.dialogHost) {
                        runVideoModeDialog(*hooks.dialogHost);
                    } else {
                        platform::ImGuiDialogHost host;
                        runVideoModeDialog(host);
                    }
                    start = (g_window.m_modeFlags & (WMODE_DIALOG_CLOSED | WMODE_DIALOG_OPEN)) == 0;
                }
                if (start) {
                    g_window.setVideoMode(g_mother.m_config.m_videoMode);
                    while (runEngine(hooks) == 2) {
                        // What is still queued was meant for the window just
                        // destroyed (a close clicked during the teardown):
                        // the next window does not get it.
                        int taken = 0;
                        while (taken < kRestartMessageTries && platform::dispatchPendingMessage()) ++taken;
                        // A termination signal ends the program whatever it
                        // was doing, even when its quit event was drained
                        // above or the loop took it while the restart was
                        // under way; the log of this start is kept.
                        if (platform::takeTerminationSignal()) break;
                        // A restart keeps the configuration in memory.
                        g_log.clear();
                        g_log.print("Option modified; restart required.\r\n");
                        g_mother.clearFlag(MOTHER_CLOSE_REQUEST);
                    }
                }
            }
        }
    }

    // The final steps.
    if (configLoaded) writeFile(CONFIG_FILE_NAME, &g_mother.m_config, sizeof g_mother.m_config);
    platform::timerResolutionEnd(1);
    g_log.writeLog();
    g_mother.deleteLocks();
    if (screenSaverOff) platform::restoreScreenSaver();
    if (inputStarted) platform::shutdownInput();
    instance.release();
    // A launcher or script sees a failed run as one: every error the run
    // logged (and showed in the box) makes the exit status 1.
    return g_log.m_error ? 1 : 0;
}
