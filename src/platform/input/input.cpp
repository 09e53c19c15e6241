#include "platform/input/input.hpp"

#include "platform/input/input_internal.hpp"

#include <SDL.h>

#include <atomic>
#include <mutex>

#include <signal.h>

namespace platform {
namespace {
std::mutex g_initMutex;
int g_initCount = 0;

// SDL turns SIGTERM and SIGINT into a quit event, which whoever empties the
// queue takes, a restart's drain as well. A handler in front of SDL's keeps
// a flag of the signal until the program asks for it.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT};
struct sigaction g_sdlAction[2];
bool g_chained[2] = {};
// Lock-free, so that the handler may set it.
std::atomic<bool> g_terminationSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

int slotOf(int sig) { return sig == SIGTERM ? 0 : 1; }

void onTermination(int sig, siginfo_t* info, void* context);

void installOwnHandler(int sig) {
    struct sigaction own {};
    own.sa_sigaction = onTermination;
    own.sa_flags = SA_SIGINFO;
    sigemptyset(&own.sa_mask);
    sigaction(sig, &own, nullptr);
}

void onTermination(int sig, siginfo_t* info, void* context) {
    g_terminationSignal.store(true);
    const struct sigaction& sdl = g_sdlAction[slotOf(sig)];
    if (sdl.sa_flags & SA_SIGINFO) sdl.sa_sigaction(sig, info, context);
    else sdl.sa_handler(sig);
    // SDL's handler puts itself back in place; ours goes in front again.
    installOwnHandler(sig);
}

// Only in front of a handler: a default or ignored signal keeps its effect.
void chainTerminationHandlers() {
    g_terminationSignal.store(false);
    for (int k = 0; k < 2; ++k) {
        struct sigaction current {};
        sigaction(kTerminationSignals[k], nullptr, &current);
        const bool handled = (current.sa_flags & SA_SIGINFO)
                                 ? current.sa_sigaction != nullptr
                                 : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        g_chained[k] = handled;
        if (!handled) continue;
        g_sdlAction[k] = current;
        installOwnHandler(kTerminationSignals[k]);
    }
}

// SDL's handler back in place, for SDL to remove when its events stop.
void unchainTerminationHandlers() {
    for (int k = 0; k < 2; ++k)
        if (g_chained[k]) sigaction(kTerminationSignals[k], &g_sdlAction[k], nullptr);
    g_chained[0] = g_chained[1] = false;
}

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
    chainTerminationHandlers();
    g_initCount = 1;
    return 0;
}

void shutdownInput() {
    std::lock_guard<std::mutex> guard(g_initMutex);
    if (g_initCount == 0) return;
    if (--g_initCount > 0) return;
    inputdetail::closeJoysticks();
    inputdetail::stopKeyTracking();
    unchainTerminationHandlers();
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
}

bool takeTerminationSignal() {
    return g_terminationSignal.exchange(false);
}

}  // namespace platform
