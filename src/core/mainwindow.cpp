/*
 * Opens the game's window from the configuration, turns its messages into state changes and runs
 * the dialog that picks the video mode. The dialog writes the choice into g_mother.m_config and
 * createMainWindow reads it there, so a choice shapes the window only when the dialog has run
 * first. From then on the mode lives in two bits of g_window.m_modeFlags, which the cursor rule
 * reads. Creation also needs g_mother.m_displayMode filled in, because a windowed position is
 * limited by the desktop size.
 */
#include "core/mainwindow.hpp"

#include <algorithm>
#include <climits>

#include "core/mother.hpp"
#include "platform/system/clock.hpp"

WindowInf g_window;

namespace {

constexpr const char* kWindowTitle = "Orvane Pelagrin - Quorvelin";

constexpr AdaptiveSleepInf kInitialSleep[kPacingClassCount] = {{15, 15, 0}, {12, 12, 0}, {12, 12, 0}, {8, 8, 0}};

bool fullScreen() { return g_window.videoMode() == VIDEO_FULL_SCREEN; }

}  // namespace

// Full screen, the 640 window and any unknown mode share the default case, so both outputs are set
// for every input.
void videoModeClientSize(int mode, int32_t& width, int32_t& height) {
    switch (mode) {
    case VIDEO_WINDOW_960: width = 960; height = 720; break;
    case VIDEO_WINDOW_1280: width = 1280; height = 960; break;
    default: width = 640; height = 480; break;
    }
}

void resetAdaptiveSleep() {
    for (int i = 0; i < kPacingClassCount; ++i) g_window.m_sleep[i] = kInitialSleep[i];
    g_window.m_pacingClass = 0;
}

namespace {

// A stored position may hold any value (kiro.cfg is outside input): the
// window is kept on the desktop, computed wide so that nothing overflows.
// INT32_MIN lets the system choose and stays.
int32_t keepOnDesktop(int32_t pos, int32_t size, uint32_t desktop) {
    if (pos == INT32_MIN) return pos;
    // With a 1920-wide desktop and a 1280-wide window, last is 640: a stored 900 becomes 640 and
    // -50 becomes 0. The max with 0 keeps the clamp's bounds in order when the window is larger
    // than the desktop, which then pins it to 0.
    const int64_t last = std::max<int64_t>(0, static_cast<int64_t>(desktop) - size);
    return static_cast<int32_t>(std::clamp<int64_t>(pos, 0, last));
}

// The sum is formed in 64 bits and held at the int32_t limits, so a far-off window position cannot
// wrap the rectangle's right or bottom edge.
int32_t addClamped(int32_t a, int32_t b) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}

}  // namespace

int createMainWindow() {
    const ConfigInf& config = g_mother.m_config;
    g_window.m_active = 1;
    g_window.m_inactive = 0;

    // Only the low two bits count, which keeps any configured byte within the four modes; 5, for
    // example, is taken as 1.
    const int mode = config.m_videoMode & 3;
    g_mother.m_presentParams.windowed = mode != VIDEO_FULL_SCREEN;
    g_window.setVideoMode(mode);
    // Both conditions must hold for asynchronous presentation. The else branch clears the bit
    // because g_window may still carry it from an earlier call.
    if (config.m_frameSkip == 0 && config.m_latency == 2) g_window.m_modeFlags |= WMODE_ASYNC;
    else g_window.m_modeFlags &= ~WMODE_ASYNC;
    resetAdaptiveSleep();

    platform::WindowDesc desc;
    desc.title = kWindowTitle;
    if (mode == VIDEO_FULL_SCREEN) {
        desc.fullScreen = true;
        desc.x = 0;
        desc.y = 0;
    } else {
        videoModeClientSize(mode, desc.clientWidth, desc.clientHeight);
        desc.x = keepOnDesktop(config.m_windowX, desc.clientWidth, g_mother.m_displayMode.width);
        desc.y = keepOnDesktop(config.m_windowY, desc.clientHeight, g_mother.m_displayMode.height);
    }
    g_window.m_window = platform::Window::create(desc);
    if (!g_window.m_window) {
        // Without a window nothing of the game can be seen: say why, as an
        // error, so that the run ends with status 1 and the log's text on
        // stderr (there is no display to show the log's box on).
        g_log.printError("Cannot open the game window: %s.\r\n", platform::Window::lastError().c_str());
        return 1;
    }

    platform::Window& w = *g_window.m_window;
    int32_t x = 0, y = 0, cw = 0, ch = 0;
    w.position(x, y);
    w.clientSize(cw, ch);
    // The rectangle starts at the window's reported position but spans the client size, as left,
    // top, right, bottom.
    g_mother.m_windowRect = {x, y, addClamped(x, cw), addClamped(y, ch)};
    // Minimising and restoring once brings the new window to the front with
    // the focus.
    w.minimize();
    platform::sleepMs(16);
    w.restore();
    return 0;
}

void destroyMainWindow() {
    if (!g_window.m_window) return;
    g_window.m_window->hide();
    g_window.m_window.reset();
}

void updateCursor() {
    if (!g_window.m_window) return;
    platform::Window& w = *g_window.m_window;
    if (!fullScreen() || g_window.m_inactive) w.setCursorVisible(true);
    else w.setCursorVisible(false);
}

void handleWindowMessage(const platform::WindowMessage& message) {
    switch (message.type) {
    case platform::MessageType::Maximized:
        // A maximised window asks for full screen, applied by the next
        // device reset of the frame loop.
        if (g_window.m_modeFlags & WMODE_LOOP_RUNNING) {
            // Only the mode bits change here, not the configuration, so the stored choice survives
            // a maximise.
            g_window.setVideoMode(VIDEO_FULL_SCREEN);
            g_window.m_modeFlags |= WMODE_CHANGE_PENDING;
        }
        break;
    case platform::MessageType::Close:
        // The window stays; the supervisor ends the program through its
        // quit scene.
        g_mother.setFlag(MOTHER_CLOSE_REQUEST);
        break;
    case platform::MessageType::ActivateApp:
        // Both fields are written before updateCursor, which reads m_inactive to decide whether
        // the pointer shows.
        g_window.m_active = message.active ? 1 : 0;
        g_window.m_inactive = message.active ? 0 : 1;
        updateCursor();
        break;
    case platform::MessageType::MouseButtonDown:
        if (message.button == 1 && g_window.m_window) g_window.m_window->raise();
        break;
    }
}

// ---------------------------------------------------------------------------
// The video-mode dialog

platform::DialogTemplate videoModeDialogTemplate() {
    using platform::ControlKind;
    platform::DialogTemplate t;
    t.title = "Orvane Pelagrin";
    t.width = 119;
    t.height = 95;
    // The four radio buttons carry consecutive ids in the order of the VideoMode values; the
    // dialog procedure computes ids from modes and depends on that.
    t.controls = {
        {platform::DLG_NO_ID, ControlKind::Static, 7, 7, 105, 8, "Select video mode:", 0},
        {IDC_MODE_FULL, ControlKind::RadioButton, 14, 19, 98, 10, "Full screen (640\u00d7480)", platform::CONTROL_GROUP},
        {IDC_MODE_640, ControlKind::RadioButton, 14, 31, 98, 10, "Windowed (640\u00d7480)", 0},
        {IDC_MODE_960, ControlKind::RadioButton, 14, 43, 98, 10, "Windowed (960\u00d7720)", 0},
        {IDC_MODE_1280, ControlKind::RadioButton, 14, 55, 98, 10, "Windowed (1280\u00d7960)", 0},
        {IDC_ALWAYS_ASK, ControlKind::CheckBox, 7, 77, 50, 10, "Always ask", 0},
        {IDC_START, ControlKind::PushButton, 62, 74, 50, 14, "Start", platform::CONTROL_DEFAULT},
    };
    return t;
}

int runVideoModeDialog(platform::DialogHost& host) {
    auto proc = [](platform::Dialog& dialog, platform::DialogMessage message, int id) {
        ConfigInf& config = g_mother.m_config;
        switch (message) {
        case platform::DialogMessage::Init:
            dialog.setCheck(IDC_ALWAYS_ASK, config.hasOption(CFG_OPT_ASK_VIDEO_MODE));
            // Mode 2 gives 204 + 2 = 206, the 960x720 button.
            dialog.setCheck(IDC_MODE_FULL + (config.m_videoMode & 3), true);
            // Marks the dialog as open with no choice made; Start or Close moves it out of this
            // state.
            g_window.m_modeFlags = (g_window.m_modeFlags | WMODE_DIALOG_OPEN) & ~WMODE_DIALOG_CLOSED;
            break;
        case platform::DialogMessage::Command:
            if (id != IDC_START) break;
            if (dialog.isChecked(IDC_ALWAYS_ASK)) config.m_options |= CFG_OPT_ASK_VIDEO_MODE;
            else config.m_options &= ~CFG_OPT_ASK_VIDEO_MODE;
            // If no button is checked, the configured mode stays as it was.
            for (int mode = 0; mode < 4; ++mode)
                if (dialog.isChecked(IDC_MODE_FULL + mode)) config.m_videoMode = static_cast<uint8_t>(mode);
            // Both bits clear is how the caller recognises that Start was pressed.
            g_window.m_modeFlags &= ~(WMODE_DIALOG_CLOSED | WMODE_DIALOG_OPEN);
            dialog.end(IDC_START);
            break;
        case platform::DialogMessage::Close:
            // Only a dialog still waiting for a choice becomes closed without one. A Close message
            // arriving after Start finds both bits clear and leaves them so.
            if ((g_window.m_modeFlags & (WMODE_DIALOG_CLOSED | WMODE_DIALOG_OPEN)) == WMODE_DIALOG_OPEN)
                g_window.m_modeFlags = (g_window.m_modeFlags & ~WMODE_DIALOG_OPEN) | WMODE_DIALOG_CLOSED;
            dialog.end(0);
            break;
        default:
            break;
        }
    };
    return host.runModal(videoModeDialogTemplate(), proc);
}
