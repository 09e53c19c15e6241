#include "platform/input/keyboard.hpp"

#include "platform/input/input.hpp"
#include "platform/input/input_internal.hpp"
#include "platform/input/keys.hpp"
#include "platform/system/keyboard_snapshot.hpp"

#include <SDL.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// What the event watch has seen of the keyboard. The watch runs on whichever
// thread pushes an event, so everything here is read and written under the
// mutex.
struct KeyTracker {
    std::mutex mutex;
    uint8_t scan[256] = {};
    uint8_t virt[256] = {};
    bool held[SDL_NUM_SCANCODES] = {};
    // The virtual key each held SDL key set when it went down, so that its
    // release clears the same entry even if the layout changed meanwhile.
    uint8_t heldVirtual[SDL_NUM_SCANCODES] = {};
    bool focused = false;
    uint32_t focusLosses = 0;
    bool active = false;
};

KeyTracker g_keys;

// Letters follow the layout (the key that prints Z gives 'Z', as the
// desktop's virtual keys do); every other key goes by its position.
uint8_t virtualKeyOf(const SDL_Keysym& sym) {
    if (sym.sym >= 'a' && sym.sym <= 'z') return static_cast<uint8_t>(sym.sym - 'a' + 'A');
    return virtualKeyFromSdl(sym.scancode);
}

// The either-side entries follow their two one-side keys.
void updateEitherSide(uint8_t* virt) {
    auto either = [virt](uint8_t both, uint8_t left, uint8_t right) {
        virt[both] = static_cast<uint8_t>((virt[both] & ~kKeyDown) | ((virt[left] | virt[right]) & kKeyDown));
    };
    either(vkey::Shift, vkey::LeftShift, vkey::RightShift);
    either(vkey::Control, vkey::LeftControl, vkey::RightControl);
    either(vkey::Alt, vkey::LeftAlt, vkey::RightAlt);
}

void onKey(const SDL_KeyboardEvent& key) {
    const int sc = key.keysym.scancode;
    if (sc <= 0 || sc >= SDL_NUM_SCANCODES) return;
    const uint8_t code = scanCodeFromSdl(sc);
    if (key.type == SDL_KEYDOWN) {
        g_keys.held[sc] = true;
        if (code) g_keys.scan[code] |= kKeyDown;
        const uint8_t v = virtualKeyOf(key.keysym);
        g_keys.heldVirtual[sc] = v;
        if (v) g_keys.virt[v] |= kKeyDown;
    } else {
        if (!g_keys.held[sc]) return;
        g_keys.held[sc] = false;
        const uint8_t v = g_keys.heldVirtual[sc];
        g_keys.heldVirtual[sc] = 0;
        // Some keys share a number (Return and keypad Enter share a virtual
        // key): the entry stays down while another key holding it is down.
        bool codeHeld = false, virtualHeld = false;
        for (int other = 1; other < SDL_NUM_SCANCODES; ++other) {
            if (!g_keys.held[other]) continue;
            if (code && scanCodeFromSdl(other) == code) codeHeld = true;
            if (v && g_keys.heldVirtual[other] == v) virtualHeld = true;
        }
        if (code && !codeHeld) g_keys.scan[code] &= static_cast<uint8_t>(~kKeyDown);
        if (v && !virtualHeld) g_keys.virt[v] &= static_cast<uint8_t>(~kKeyDown);
    }
    updateEitherSide(g_keys.virt);
}

void releaseAllKeys() {
    for (uint8_t& b : g_keys.scan) b &= static_cast<uint8_t>(~kKeyDown);
    for (uint8_t& b : g_keys.virt) b &= static_cast<uint8_t>(~kKeyDown);
    std::memset(g_keys.held, 0, sizeof g_keys.held);
    std::memset(g_keys.heldVirtual, 0, sizeof g_keys.heldVirtual);
}

int SDLCALL watchEvents(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        std::lock_guard<std::mutex> guard(g_keys.mutex);
        onKey(event->key);
        break;
    }
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            std::lock_guard<std::mutex> guard(g_keys.mutex);
            g_keys.focused = true;
        } else if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Keys held while the focus leaves would otherwise stay down.
            std::lock_guard<std::mutex> guard(g_keys.mutex);
            g_keys.focused = false;
            ++g_keys.focusLosses;
            releaseAllKeys();
        }
        break;
    default:
        break;
    }
    return 1;
}

// The modifier keys as the X server sees them right now. The X library is
// loaded only for this (as SDL itself does), so the program does not depend
// on it where there is no X server.
void readXModifiers(uint8_t* table) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using QueryKeymap = int (*)(void*, char*);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(lib, "XCloseDisplay"));
    auto query = reinterpret_cast<QueryKeymap>(dlsym(lib, "XQueryKeymap"));
    auto toKeycode = reinterpret_cast<KeysymToKeycode>(dlsym(lib, "XKeysymToKeycode"));
    if (open && close && query && toKeycode) {
        if (void* dpy = open(nullptr)) {
            char keys[32] = {};
            query(dpy, keys);
            struct Modifier {
                unsigned long keysym;
                uint8_t vk;
            };
            static constexpr Modifier kModifiers[] = {
                {0xFFE1, vkey::LeftShift},   {0xFFE2, vkey::RightShift},
                {0xFFE3, vkey::LeftControl}, {0xFFE4, vkey::RightControl},
                {0xFFE9, vkey::LeftAlt},     {0xFFEA, vkey::RightAlt},
            };
            for (const Modifier& m : kModifiers) {
                const unsigned keycode = toKeycode(dpy, m.keysym);
                if (keycode != 0 && (keys[keycode / 8] >> (keycode % 8)) & 1) table[m.vk] |= kKeyDown;
            }
            close(dpy);
        }
    }
    dlclose(lib);
}

void readSdlKeyboard(uint8_t* table) {
    const bool startVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (startVideo && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_PumpEvents();
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int sc = 1; state && sc < count && sc < SDL_NUM_SCANCODES; ++sc) {
        const uint8_t v = virtualKeyFromSdl(sc);
        if (state[sc] && v) table[v] |= kKeyDown;
    }
    const SDL_Keymod mods = SDL_GetModState();
    if (mods & KMOD_LSHIFT) table[vkey::LeftShift] |= kKeyDown;
    if (mods & KMOD_RSHIFT) table[vkey::RightShift] |= kKeyDown;
    if (mods & KMOD_LCTRL) table[vkey::LeftControl] |= kKeyDown;
    if (mods & KMOD_RCTRL) table[vkey::RightControl] |= kKeyDown;
    if (mods & KMOD_LALT) table[vkey::LeftAlt] |= kKeyDown;
    if (mods & KMOD_RALT) table[vkey::RightAlt] |= kKeyDown;
    if (startVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

KeyboardSnapshot startupSnapshot() {
    uint8_t table[256];
    readStartupKeyboard(table);
    KeyboardSnapshot snapshot;
    snapshot.shift = (table[vkey::Shift] & kKeyDown) != 0;
    return snapshot;
}

// The start-up code asks the system layer for the keyboard before any input
// device exists; the reader is installed as soon as this file is part of the
// program (it is whenever the input service is).
const bool g_snapshotInstalled = [] {
    setKeyboardSnapshotHook(startupSnapshot);
    return true;
}();

}  // namespace

namespace inputdetail {

void startKeyTracking() {
    {
        std::lock_guard<std::mutex> guard(g_keys.mutex);
        releaseAllKeys();
        g_keys.focused = SDL_GetKeyboardFocus() != nullptr;
        g_keys.active = true;
    }
    SDL_AddEventWatch(watchEvents, nullptr);
}

void stopKeyTracking() {
    SDL_DelEventWatch(watchEvents, nullptr);
    std::lock_guard<std::mutex> guard(g_keys.mutex);
    g_keys.active = false;
    g_keys.focused = false;
    ++g_keys.focusLosses;
    releaseAllKeys();
}

bool keyTrackingActive() {
    std::lock_guard<std::mutex> guard(g_keys.mutex);
    return g_keys.active;
}

}  // namespace inputdetail

int KeyboardDevice::open() {
    if (!inputdetail::keyTrackingActive()) return -1;
    m_open = true;
    m_acquired = false;
    return 0;
}

void KeyboardDevice::close() {
    m_open = false;
    m_acquired = false;
}

int KeyboardDevice::acquire() {
    if (!m_open) return -1;
    std::lock_guard<std::mutex> guard(g_keys.mutex);
    if (!g_keys.active || !g_keys.focused) return -1;
    if (!m_acquired) {
        m_acquired = true;
        m_focusLosses = g_keys.focusLosses;
    }
    return 0;
}

int KeyboardDevice::getState(uint8_t table[256]) {
    std::lock_guard<std::mutex> guard(g_keys.mutex);
    if (!m_open || !m_acquired) {
        std::memset(table, 0, 256);
        return kInputNotAcquired;
    }
    if (!g_keys.active || !g_keys.focused || g_keys.focusLosses != m_focusLosses) {
        m_acquired = false;
        std::memset(table, 0, 256);
        return kInputLost;
    }
    std::memcpy(table, g_keys.scan, 256);
    return 0;
}

void getVirtualKeyState(uint8_t table[256]) {
    std::lock_guard<std::mutex> guard(g_keys.mutex);
    std::memcpy(table, g_keys.virt, 256);
}

void setVirtualKeyState(const uint8_t table[256]) {
    std::lock_guard<std::mutex> guard(g_keys.mutex);
    std::memcpy(g_keys.virt, table, 256);
}

bool hasKeyboardFocus() {
    std::lock_guard<std::mutex> guard(g_keys.mutex);
    return g_keys.active && g_keys.focused;
}

int readStartupKeyboard(uint8_t table[256]) {
    std::memset(table, 0, 256);
    // Pumping SDL's events first lets the tables below see what it delivers.
    readSdlKeyboard(table);
    {
        std::lock_guard<std::mutex> guard(g_keys.mutex);
        for (int i = 0; i < 256; ++i) table[i] |= g_keys.virt[i] & kKeyDown;
    }
    readXModifiers(table);
    updateEitherSide(table);
    return 0;
}

}  // namespace platform
