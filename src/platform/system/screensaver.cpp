#include "platform/system/screensaver.hpp"

#include <SDL.h>

namespace platform {

namespace {
bool g_inhibited = false;
bool g_wasEnabled = true;
}  // namespace

void inhibitScreenSaver() {
    if (g_inhibited) return;
    g_inhibited = true;
    g_wasEnabled = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_IsScreenSaverEnabled() == SDL_TRUE : true;
    // The hint covers a video system started later; the call one that runs.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_DisableScreenSaver();
}

void restoreScreenSaver() {
    if (!g_inhibited) return;
    g_inhibited = false;
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, g_wasEnabled ? "1" : "0");
    if (SDL_WasInit(SDL_INIT_VIDEO) && g_wasEnabled) SDL_EnableScreenSaver();
}

}  // namespace platform
