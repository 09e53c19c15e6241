#include "platform/input/gamepad.hpp"

#include "platform/input/input.hpp"
#include "platform/input/input_internal.hpp"

#include <SDL.h>

#include <cstring>

namespace platform {
namespace {

// SDL's -32768..32767 onto -1000..1000, with 0 at rest.
int32_t scaleAxis(Sint16 v) {
    const int32_t shifted = static_cast<int32_t>(v) + 32768;  // 0..65535
    return (shifted * 2000 + 32767) / 65535 - 1000;
}

uint32_t unsignedAxis(Sint16 v) { return static_cast<uint32_t>(static_cast<int32_t>(v) + 32768); }

bool inputRunning() { return SDL_WasInit(SDL_INIT_JOYSTICK) != 0; }

// Joysticks are held by instance number and looked up on every use: SDL
// frees its joysticks when its joystick part stops, and a pointer kept
// across that would dangle.
SDL_Joystick* lookUp(SDL_JoystickID instance) {
    if (instance < 0 || !inputRunning()) return nullptr;
    return SDL_JoystickFromInstanceID(instance);
}

void closeInstance(SDL_JoystickID instance) {
    if (SDL_Joystick* joystick = lookUp(instance)) SDL_JoystickClose(joystick);
}

SDL_JoystickID openIndex(int index) {
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    return joystick ? SDL_JoystickInstanceID(joystick) : -1;
}

// The simple view keeps joysticks 0 and 1 open, and reopens when another
// pad has taken the index (one was unplugged or plugged in).
SDL_JoystickID g_simple[2] = {-1, -1};

SDL_Joystick* simpleJoystick(int id) {
    if (id < 0 || id > 1 || !inputRunning()) return nullptr;
    SDL_JoystickUpdate();
    SDL_JoystickID& held = g_simple[id];
    if (id >= SDL_NumJoysticks()) {
        closeInstance(held);
        held = -1;
        return nullptr;
    }
    const SDL_JoystickID wanted = SDL_JoystickGetDeviceInstanceID(id);
    if (held != wanted) {
        closeInstance(held);
        held = openIndex(id);
    }
    return lookUp(held);
}

}  // namespace

namespace inputdetail {
void closeJoysticks() {
    for (SDL_JoystickID& held : g_simple) {
        closeInstance(held);
        held = -1;
    }
}
}  // namespace inputdetail

int PadDevice::open() {
    close();
    if (!inputRunning()) return -1;
    SDL_JoystickUpdate();
    if (SDL_NumJoysticks() < 1) return -1;
    m_instance = openIndex(0);
    if (m_instance < 0) return -1;
    m_open = true;
    return 0;
}

void PadDevice::release() {
    closeInstance(m_instance);
    m_instance = -1;
}

void PadDevice::close() {
    release();
    m_open = false;
    m_acquired = false;
}

bool PadDevice::attached() const {
    SDL_Joystick* joystick = lookUp(m_instance);
    return joystick && SDL_JoystickGetAttached(joystick);
}

int PadDevice::acquire() {
    if (!m_open) return -1;
    if (!attached()) {
        // The pad went away: take the first attached one, if any. This runs
        // up to hundreds of times a frame while no pad is there, so it only
        // looks at SDL's list; poll brings the list up to date.
        release();
        m_acquired = false;
        if (!inputRunning() || SDL_NumJoysticks() < 1) return kInputLost;
        m_instance = openIndex(0);
        if (m_instance < 0) return kInputLost;
    }
    m_acquired = true;
    return 0;
}

int PadDevice::poll() {
    if (!m_open || !m_acquired) return kInputNotAcquired;
    if (inputRunning()) SDL_JoystickUpdate();
    if (!attached()) {
        m_acquired = false;
        return kInputLost;
    }
    return 0;
}

int PadDevice::getState(PadState* state) {
    std::memset(state, 0, sizeof *state);
    if (!m_open || !m_acquired) return kInputNotAcquired;
    SDL_Joystick* joystick = lookUp(m_instance);
    if (!joystick || !SDL_JoystickGetAttached(joystick)) {
        m_acquired = false;
        return kInputLost;
    }
    const int axes = SDL_JoystickNumAxes(joystick);
    if (axes > 0) state->x = scaleAxis(SDL_JoystickGetAxis(joystick, 0));
    if (axes > 1) state->y = scaleAxis(SDL_JoystickGetAxis(joystick, 1));
    const int buttons = SDL_JoystickNumButtons(joystick);
    for (int i = 0; i < buttons && i < 128; ++i)
        if (SDL_JoystickGetButton(joystick, i)) state->buttons[i] = kPadButtonDown;
    return 0;
}

int PadDevice::getCaps(PadCaps* caps) const {
    std::memset(caps, 0, sizeof *caps);
    SDL_Joystick* joystick = lookUp(m_instance);
    if (!joystick) return -1;
    caps->axes = SDL_JoystickNumAxes(joystick);
    caps->buttons = SDL_JoystickNumButtons(joystick);
    caps->hats = SDL_JoystickNumHats(joystick);
    return 0;
}

int getJoystickPos(int id, JoystickPos* pos) {
    std::memset(pos, 0, sizeof *pos);
    SDL_Joystick* joystick = simpleJoystick(id);
    if (!joystick || !SDL_JoystickGetAttached(joystick)) return -1;
    // Missing axes rest at the centre.
    pos->x = pos->y = 32768;
    const int axes = SDL_JoystickNumAxes(joystick);
    if (axes > 0) pos->x = unsignedAxis(SDL_JoystickGetAxis(joystick, 0));
    if (axes > 1) pos->y = unsignedAxis(SDL_JoystickGetAxis(joystick, 1));
    const int buttons = SDL_JoystickNumButtons(joystick);
    for (int i = 0; i < buttons && i < 32; ++i)
        if (SDL_JoystickGetButton(joystick, i)) pos->buttons |= 1u << i;
    return 0;
}

int getJoystickCaps(int id, JoystickCaps* caps) {
    std::memset(caps, 0, sizeof *caps);
    SDL_Joystick* joystick = simpleJoystick(id);
    if (!joystick || !SDL_JoystickGetAttached(joystick)) return -1;
    caps->xMin = caps->yMin = 0;
    caps->xMax = caps->yMax = 65535;
    const int buttons = SDL_JoystickNumButtons(joystick);
    caps->buttons = static_cast<uint32_t>(buttons < 0 ? 0 : buttons > 32 ? 32 : buttons);
    return 0;
}

}  // namespace platform
