/*
 * Opens and drives an SDL window and turns SDL events into window messages. Window::create starts
 * the video subsystem, checks that the driver can show something, sets the OpenGL attributes and
 * only then makes the window; a failure leaves its reason in g_windowError for lastError.
 * peekMessage drains the event queue and keeps m_focused, which together with the full-screen
 * state decides whether the cursor shows. SDL counts subsystem starts, so each successful start
 * here is matched by one quit. The test hooks push events into the same queue that peekMessage
 * reads.
 */
#include "platform/gfx/window.hpp"
#include "platform/gfx/test_hooks.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

SDL_Window* sdl(void* w) { return static_cast<SDL_Window*>(w); }

int sdlPosition(int32_t p) { return p == kWindowPositionDefault ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : p; }

// Looks at the bit count alone: 16 bits is taken as R5G6B5, any other depth as X8R8G8B8.
Format formatOfPixels(uint32_t sdlFormat) {
    return SDL_BITSPERPIXEL(sdlFormat) == 16 ? Format::R5G6B5 : Format::X8R8G8B8;
}

// Mesa's software rasteriser starts a thread for every core and wakes each
// of them for every render pass, a few times a frame. A 640x480 picture
// keeps four of them busy; the rest only add wake-ups, paid for by the
// thread that draws (over half of an idle frame's cost with 15 of them).
// The variable is read when the driver opens its screen, at the first
// OpenGL window; a value the user set stays, and other drivers ignore it.
void limitSoftwareRasteriserThreads() {
    const int threads = std::clamp(SDL_GetCPUCount(), 1, kSoftwareRasteriserThreads);
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
}

std::string g_windowError;

}  // namespace

// An empty result means that the driver shows something or that SDL_VIDEODRIVER names one, in
// which case even "dummy" is accepted. Call it with the video subsystem running: before that SDL
// reports no current driver, which counts as showing nothing.
std::string noDisplayReason() {
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (named && *named) return {};
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool showsNothing = !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                              std::strcmp(driver, "evdev") == 0;
    if (!showsNothing) return {};
    return std::string("no display can be opened (set DISPLAY or WAYLAND_DISPLAY; the fallback video driver \"") +
           (driver ? driver : "none") + "\" shows nothing)";
}

const std::string& Window::lastError() { return g_windowError; }

std::unique_ptr<Window> Window::create(const WindowDesc& desc) {
    limitSoftwareRasteriserThreads();
    g_windowError.clear();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g_windowError = std::string("no display can be opened (") + SDL_GetError() + ")";
        return nullptr;
    }
    g_windowError = noDisplayReason();
    if (!g_windowError.empty()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The context the OpenGL device asks for; the attributes apply to
    // windows created after them. The default framebuffer needs no depth:
    // the device draws into a back buffer of its own.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    // With high DPI allowed the drawable can have more pixels than the client area has units, so
    // clientSize and drawableSize may differ.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* w = SDL_CreateWindow(desc.title.c_str(), sdlPosition(desc.x), sdlPosition(desc.y),
                                     desc.clientWidth, desc.clientHeight, flags);
    if (!w) {
        g_windowError = std::string("the window cannot be created (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<Window> window(new Window());
    // From here on the Window owns the SDL window and the video reference, and its destructor
    // releases both, the window first.
    window->m_window = w;
    window->m_videoStarted = true;
    window->updateCursor();
    return window;
}

Window::~Window() {
    if (m_window) SDL_DestroyWindow(sdl(m_window));
    if (m_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Takes events off the queue until one can be reported, and returns false when none is left.
// Events of other windows and of kinds not handled here are dropped on the way, not kept for a
// later call.
bool Window::peekMessage(WindowMessage& out) {
    SDL_Event e;
    uint32_t id = SDL_GetWindowID(sdl(m_window));
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            // A quit event carries no window id, so it is reported without the id check. SDL by
            // default sends one after the close event of its last window, so one click can give
            // two Close messages.
            out = {MessageType::Close, false, 0};
            return true;
        case SDL_WINDOWEVENT:
            // This break leaves the switch only; the loop goes on to the next event.
            if (e.window.windowID != id) break;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: out = {MessageType::Close, false, 0}; return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
                m_focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                updateCursor();
                out = {MessageType::ActivateApp, m_focused, 0};
                return true;
            case SDL_WINDOWEVENT_MAXIMIZED: out = {MessageType::Maximized, false, 0}; return true;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.windowID != id) break;
            out = {MessageType::MouseButtonDown, false, e.button.button};
            return true;
        default: break;
        }
    }
    return false;
}

void Window::setWindowed(int32_t clientWidth, int32_t clientHeight, int32_t x, int32_t y) {
    SDL_Window* w = sdl(m_window);
    // Full screen and maximised state are left first, so that the size and position below apply to
    // an ordinary window.
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(w, 0);
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(w);
    SDL_SetWindowSize(w, clientWidth, clientHeight);
    // Both coordinates have to be given: x = 100 with y at the default leaves the window unmoved.
    if (x != kWindowPositionDefault && y != kWindowPositionDefault) SDL_SetWindowPosition(w, x, y);
    updateCursor();
}

void Window::setFullScreen() {
    SDL_SetWindowFullscreen(sdl(m_window), SDL_WINDOW_FULLSCREEN_DESKTOP);
    updateCursor();
}

void Window::leaveFullScreen() {
    if (isFullScreen()) SDL_SetWindowFullscreen(sdl(m_window), 0);
    updateCursor();
}

// Hides the cursor while the window is full screen and has the focus, and shows it otherwise. A
// change of either has to be followed by this call, and a state set through setCursorVisible lasts
// until the next one. SDL keeps one cursor state for the program, not one per window.
void Window::updateCursor() { setCursorVisible(!(isFullScreen() && m_focused)); }

// SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test finds the
// desktop mode used here.
bool Window::isFullScreen() const { return (SDL_GetWindowFlags(sdl(m_window)) & SDL_WINDOW_FULLSCREEN) != 0; }

void Window::position(int32_t& x, int32_t& y) const {
    int ix = 0, iy = 0;
    SDL_GetWindowPosition(sdl(m_window), &ix, &iy);
    x = ix;
    y = iy;
}

void Window::clientSize(int32_t& width, int32_t& height) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl(m_window), &w, &h);
    width = w;
    height = h;
}

void Window::drawableSize(int32_t& width, int32_t& height) const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(sdl(m_window), &w, &h);
    width = w;
    height = h;
}

void Window::show() { SDL_ShowWindow(sdl(m_window)); }
void Window::hide() { SDL_HideWindow(sdl(m_window)); }
void Window::minimize() { SDL_MinimizeWindow(sdl(m_window)); }
void Window::restore() { SDL_RestoreWindow(sdl(m_window)); }
void Window::raise() { SDL_RaiseWindow(sdl(m_window)); }
void Window::setCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }
bool Window::isCursorVisible() const { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

void Window::setInputMethodEnabled(bool enabled) {
    if (enabled) SDL_StartTextInput();
    else SDL_StopTextInput();
}

int desktopDisplayMode(DisplayMode& out) {
    // Takes a video reference of its own, so the call works before any window exists and leaves a
    // subsystem already running up when it ends.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
    SDL_DisplayMode mode;
    int rc = SDL_GetDesktopDisplayMode(0, &mode);
    if (rc == 0) {
        out.width = static_cast<uint32_t>(mode.w);
        out.height = static_cast<uint32_t>(mode.h);
        // SDL gives 0 for an unspecified rate, and 60 is reported in its place.
        out.refreshRate = mode.refresh_rate > 0 ? static_cast<uint32_t>(mode.refresh_rate) : 60;
        out.format = formatOfPixels(mode.format);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return rc == 0 ? 0 : -1;
}

// Removes one event and discards it, so peekMessage will not see it afterwards; true means there
// was one.
bool dispatchPendingMessage() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    SDL_Event e;
    return SDL_PollEvent(&e) == 1;
}

namespace testhooks {

// Fills in the fields that peekMessage checks, the window id among them, since an event with
// another id would be dropped there. `active` matters for ActivateApp alone, and `button` for
// MouseButtonDown alone.
void postWindowEvent(Window& window, MessageType type, bool active, int32_t button) {
    SDL_Event e{};
    uint32_t id = SDL_GetWindowID(static_cast<SDL_Window*>(window.nativeHandle()));
    switch (type) {
    case MessageType::Close:
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    case MessageType::ActivateApp:
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = active ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        break;
    case MessageType::Maximized:
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = SDL_WINDOWEVENT_MAXIMIZED;
        break;
    case MessageType::MouseButtonDown:
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = id;
        e.button.button = static_cast<uint8_t>(button);
        e.button.state = SDL_PRESSED;
        break;
    }
    SDL_PushEvent(&e);
}

void postQuitEvent() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace testhooks
}  // namespace platform
