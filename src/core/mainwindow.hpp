#pragma once
// The main window and the window and frame-timing block g_window: the
// window, the application's focus state, the mode flags with the video mode,
// the clock baselines and the pacers' state. Also the window procedure and
// the video-mode dialog shown at start-up.

#include <cstdint>
#include <memory>

#include "platform/dialog/dialog.hpp"
#include "platform/gfx/window.hpp"

// Mode flags of g_window.
enum WindowModeFlag : uint32_t {
    WMODE_LOOP_RUNNING = 0x1,    // maximise requests are honoured only then
    WMODE_CHANGE_PENDING = 0x2,  // a video-mode change waits for the next reset
    WMODE_VIDEO_SHIFT = 2,       // bits 2-3: the video mode
    WMODE_VIDEO_MASK = 0xC,
    WMODE_ASYNC = 0x10,          // asynchronous presentation
    WMODE_DIALOG_CLOSED = 0x20,  // the video-mode dialog was closed without a choice
    WMODE_DIALOG_OPEN = 0x40,    // the video-mode dialog is up and nothing was chosen yet
};

enum VideoMode : int {
    VIDEO_FULL_SCREEN = 0,  // 640x480
    VIDEO_WINDOW_640 = 1,
    VIDEO_WINDOW_960 = 2,
    VIDEO_WINDOW_1280 = 3,
};

constexpr int kPacingClassCount = 4;

// The asynchronous pacer's sleep after a present, one record per pacing
// class, adapted to the slack left in the frame.
struct AdaptiveSleepInf {
    int32_t m_limit;
    int32_t m_sleep;   // milliseconds
    int32_t m_streak;  // presented frames in a row with slack above the sleep
};

struct WindowInf {
    std::unique_ptr<platform::Window> m_window;
    void* m_instance = nullptr;
    uint32_t m_active = 0;    // the application has the focus
    uint32_t m_inactive = 0;  // its negation
    int8_t m_frameSkipCount = 0;
    int64_t m_perfFrequency = 0;
    int64_t m_perfBase = 0;
    uint32_t m_modeFlags = 0;
    uint32_t m_resetCountdown = 0;  // 10 after every device reset, counted down by the supervisor
    // Seconds of getCurrentTime.
    double m_frameStart = 0.0;
    double m_prevFrameStart = 0.0;
    double m_deadline = 0.0;
    double m_clockFloor = 0.0;
    double m_lastPresentEnd = 0.0;
    double m_presentStart = 0.0;
    int32_t m_slack = 0;  // milliseconds, never below 0
    int32_t m_pacingClass = 0;
    AdaptiveSleepInf m_sleep[kPacingClassCount] = {};
    // Set when the program was started through another path than its own
    // file; a full-screen device then keeps the display's refresh rate.
    uint8_t m_launchedElsewhere = 0;

    int videoMode() const { return static_cast<int>((m_modeFlags & WMODE_VIDEO_MASK) >> WMODE_VIDEO_SHIFT); }
    void setVideoMode(int mode) {
        m_modeFlags = (m_modeFlags & ~WMODE_VIDEO_MASK) | ((static_cast<uint32_t>(mode) & 3u) << WMODE_VIDEO_SHIFT);
    }
};

extern WindowInf g_window;

// The client size of a video mode (640x480 for full screen).
void videoModeClientSize(int mode, int32_t& width, int32_t& height);

// The pacing records as they start: {15, 15, 0}, {12, 12, 0}, {12, 12, 0},
// {8, 8, 0}, and pacing class 0.
void resetAdaptiveSleep();

// Creates the main window for the configured video mode at the configured
// position and sets the mode flags from the configuration: 0, or 1 when the
// window cannot be created.
int createMainWindow();
// Hides, moves away and destroys the window.
void destroyMainWindow();

// The window procedure: one message taken from the window.
void handleWindowMessage(const platform::WindowMessage& message);
// The cursor rule: shown in a window and while inactive in full screen,
// hidden in full screen while active.
void updateCursor();

// The video-mode dialog: ticks "Always ask" and selects the configured mode;
// "Start" stores both into the configuration. Returns the host's result;
// the program ends when WMODE_DIALOG_CLOSED or WMODE_DIALOG_OPEN is still
// set afterwards.
platform::DialogTemplate videoModeDialogTemplate();
int runVideoModeDialog(platform::DialogHost& host);

// Control ids of the video-mode dialog.
enum VideoModeDialogId : int {
    IDC_ALWAYS_ASK = 202,
    IDC_MODE_FULL = 204,
    IDC_MODE_640 = 205,
    IDC_MODE_960 = 206,
    IDC_MODE_1280 = 207,
    IDC_START = 208,
};
