#include "platform/input/input.hpp"

#include "platform/input/input_internal.hpp"

#include <SDL.h>

#include <mutex>

namespace platform {
namespace {
std::mutex g_initMutex;
int g_initCount = 0;
}  // namespace

int initInput() {
    std::lock_guard<std::mutex> guard(g_initMutex);
    if (g_initCount > 0) {
        ++g_initCount;
        return 0;
    }
    // The pad must keep reporting while another window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) return -1;
    inputdetail::startKeyTracking();
    g_initCount = 1;
    return 0;
}

void shutdownInput() {
    std::lock_guard<std::mutex> guard(g_initMutex);
    if (g_initCount == 0) return;
    if (--g_initCount > 0) return;
    inputdetail::closeJoysticks();
    inputdetail::stopKeyTracking();
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
}

}  // namespace platform
