#pragma once
// The program's window and the messages it receives.
//
// The window is created ready for the OpenGL device. Its events reach the
// game as messages, taken one at a time with peekMessage, so that the frame
// loop can dispatch a pending message instead of running a frame. The
// window has no menu: Alt and F10 reach the keyboard like any other key.

#include "platform/gfx/device.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A position that lets the system place the window.
constexpr int32_t kWindowPositionDefault = static_cast<int32_t>(0x80000000u);

// The threads a software rasteriser is asked to draw with (at most one a
// core), unless the user's environment names its own number.
constexpr int kSoftwareRasteriserThreads = 4;

struct WindowDesc {
    std::string title;
    int32_t clientWidth = 640;
    int32_t clientHeight = 480;
    int32_t x = kWindowPositionDefault;
    int32_t y = kWindowPositionDefault;
    bool fullScreen = false;  // full screen on the desktop's own resolution
};

enum class MessageType : uint8_t {
    Close,        // the user asked to close the window (it stays open)
    ActivateApp,  // the window gained (active) or lost the focus
    Maximized,    // the window was maximised: a request for full screen
    MouseButtonDown,
};

struct WindowMessage {
    MessageType type = MessageType::Close;
    bool active = false;  // ActivateApp
    int32_t button = 0;   // MouseButtonDown: 1 left, 2 middle, 3 right
};

// Every window of the programs (the game's, the dialogs') follows this one
// rule. Once SDL's video part has started: empty when its windows can be
// seen, else why not, for the user. Without a driver named in
// SDL_VIDEODRIVER, SDL falls back to one that shows nothing (offscreen,
// dummy) when no X11 or Wayland display can be opened, and a program would
// run unseen; named on purpose (headless runs, tests), such a driver is used.
std::string noDisplayReason();

class Window {
public:
    // Null when the window cannot be created (no display, no video driver,
    // no OpenGL); lastError() then tells why.
    static std::unique_ptr<Window> create(const WindowDesc& desc);
    // Why the last create() failed ("" after one that succeeded).
    static const std::string& lastError();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Takes the next pending message; false when none is pending. Events
    // that are no message of the game's (key presses, mouse motion) are
    // passed over here; the input layer reads the keyboard state itself.
    bool peekMessage(WindowMessage& out);

    // Leaves full screen (if needed) and gives the window this client size
    // at (x, y), or where it is when x is kWindowPositionDefault.
    void setWindowed(int32_t clientWidth, int32_t clientHeight, int32_t x, int32_t y);
    // Full screen on the desktop's resolution, and back to the window.
    void setFullScreen();
    void leaveFullScreen();
    bool isFullScreen() const;

    // Top-left corner of the client area on the desktop.
    void position(int32_t& x, int32_t& y) const;
    void clientSize(int32_t& width, int32_t& height) const;
    // Size of the drawing area in pixels (differs from the client size on
    // scaled desktops and in full screen).
    void drawableSize(int32_t& width, int32_t& height) const;

    void show();
    void hide();
    void minimize();
    void restore();
    // Brings the window to the front and gives it the focus.
    void raise();
    // The cursor shows over a window and hides in full screen while the
    // window has the focus; the window keeps to that by itself as the mode
    // and the focus change. These set and read it directly.
    void setCursorVisible(bool visible);
    bool isCursorVisible() const;
    // Switches the input method (text composition) on or off.
    void setInputMethodEnabled(bool enabled);

    // The SDL window, for the other services of the platform layer.
    void* nativeHandle() const { return m_window; }

private:
    Window() = default;
    void updateCursor();

    void* m_window = nullptr;
    bool m_videoStarted = false;
    bool m_focused = true;
};

// Takes one event pending in the program's queue, whichever window it was
// for, and lets it go as a window that no longer exists would: the program
// drains the queue this way between destroying its window and making the
// next one. False when none was pending.
bool dispatchPendingMessage();

// The desktop's display mode (size, refresh rate, format); 60 Hz when the
// system does not say. -1 when there is no display.
int desktopDisplayMode(DisplayMode& out);

}  // namespace platform
