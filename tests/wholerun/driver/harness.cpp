#include "tests/wholerun/driver/harness.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/frame.hpp"
#include "core/mainwindow.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/snapshot.hpp"
#include "core/startup.hpp"
#include "game/supervisor.hpp"
#include "platform/gfx/test_hooks.hpp"
#include "tests/support/wait.hpp"

namespace wholerun {
namespace {

namespace fs = std::filesystem;

// Whose turn it is: the program runs a frame, then the script runs until it
// asks for the next frame.
struct Baton {
    std::mutex mutex;
    std::condition_variable turn;
    bool scriptTurn = false;
    bool scriptFinished = false;
    bool programEnded = false;
};
Baton g_baton;

constexpr double kFrameClock = 0.02;
uint64_t g_handedFrame = 0;
double g_clock = 0.0;
FILE* g_report = nullptr;
bool g_failed = false;
int g_pictures = 0;
bool g_focusGiven = false;

std::string (*g_describe)() = nullptr;
void (*g_everyFrame)() = nullptr;
const auto g_started = std::chrono::steady_clock::now();

void report(const char* kind, const std::string& text) {
    if (!g_report) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_started).count();
    std::fprintf(g_report, "%s %s\n", kind, text.c_str());
    std::fprintf(g_report, "# frame %llu, %.1f s\n", static_cast<unsigned long long>(framesRun()), seconds);
    std::fflush(g_report);
}

// The program's side of the baton, at every reading of the pacer clock: once
// per frame run, the script gets its turn.
void handOver() {
    const uint64_t ran = framesRun();
    if (ran == g_handedFrame) return;
    g_handedFrame = ran;
    // Every frame takes a little longer than a refresh on this clock, so
    // the asynchronous pacer presents at once instead of waiting for the
    // device's (real-time) vertical blank.
    g_clock += kFrameClock;
    std::unique_lock<std::mutex> lock(g_baton.mutex);
    if (g_baton.scriptFinished) return;
    g_baton.scriptTurn = true;
    g_baton.turn.notify_all();
    g_baton.turn.wait(lock, [] { return !g_baton.scriptTurn || g_baton.scriptFinished; });
}

// Each reading moves on by a microsecond, so that a pacer polling for its
// deadline gets there.
double fakeNow() {
    handOver();
    g_clock += 1e-6;
    return g_clock;
}
void fakeSleep(uint32_t ms) { g_clock += ms / 1000.0; }
void fakeSleepUs(uint32_t us) { g_clock += us / 1e6; }

void pushKey(SDL_Scancode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(key);
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) e.key.keysym.sym = 'a' + (key - SDL_SCANCODE_A);
    if (g_window.m_window)
        e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(g_window.m_window->nativeHandle()));
    SDL_PushEvent(&e);
}

bool g_held[SDL_NUM_SCANCODES] = {};

// The log's error lines: printError's flag, or a line that starts "error".
std::string logErrors() {
    const std::string text(g_log.m_text, static_cast<size_t>(g_log.length()));
    std::string found;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, 5, "error") == 0) found += text.substr(at, end - at);
        at = end + 1;
    }
    if (found.empty() && g_log.m_error) found = "the log's error flag is set: " + text;
    return found;
}

void closeProgram() {
    if (g_window.m_window) platform::testhooks::postWindowEvent(*g_window.m_window, platform::MessageType::Close);
}

void scriptThread(Scenario scenario) {
    {
        std::unique_lock<std::mutex> lock(g_baton.mutex);
        g_baton.turn.wait(lock, [] { return g_baton.scriptTurn || g_baton.programEnded; });
    }
    const bool ok = scenario();
    if (ok) {
        report("done", "");
    } else {
        g_failed = true;
        releaseAllKeys();
        closeProgram();
    }
    std::lock_guard<std::mutex> lock(g_baton.mutex);
    g_baton.scriptFinished = true;
    g_baton.scriptTurn = false;
    g_baton.turn.notify_all();
}

int32_t registerSupervisor() { return supervisor::registerChain(); }
void shutdownSupervisor() { supervisor::shutdown(); }

}  // namespace

int runWithScenario(Scenario scenario) {
    g_report = std::fopen("wholerun.txt", "w");
    g_pacerClock = {fakeNow, fakeSleep, fakeSleepUs};
    std::thread script(scriptThread, scenario);
    ProgramHooks hooks{registerSupervisor, shutdownSupervisor, nullptr};
    const int status = runProgram(hooks);
    {
        std::lock_guard<std::mutex> lock(g_baton.mutex);
        g_baton.programEnded = true;
        g_baton.turn.notify_all();
    }
    script.join();
    report("exit", std::to_string(status));
    if (g_report) std::fclose(g_report);
    return g_failed ? 3 : status;
}

bool frame() {
    std::unique_lock<std::mutex> lock(g_baton.mutex);
    if (g_baton.programEnded) return false;
    g_baton.scriptTurn = false;
    g_baton.turn.notify_all();
    g_baton.turn.wait(lock, [] { return g_baton.scriptTurn || g_baton.programEnded; });
    if (g_baton.programEnded) return false;
    lock.unlock();
    if (g_everyFrame) g_everyFrame();
    // The offscreen window may never be given the keyboard focus by the
    // desktop; a person's window has it.
    if (!g_focusGiven && g_window.m_window) {
        g_focusGiven = true;
        platform::testhooks::postWindowEvent(*g_window.m_window, platform::MessageType::ActivateApp, true);
    }
    return true;
}

bool frames(int n) {
    for (int i = 0; i < n; ++i)
        if (!frame()) return false;
    return true;
}

namespace {

// Frames until pred holds or the bound (the frames run so far in, true:
// stop) ends the wait; bound names it in the fail line.
bool framesUntil(const std::function<bool()>& pred, const std::function<bool(int)>& over, const std::string& bound,
                 const char* what) {
    for (int i = 0; !over(i); ++i) {
        if (pred()) return true;
        // A long wait shows where the program stands now and then.
        if (i % 600 == 599 && g_describe) report("#", std::string("waiting for ") + what + ": " + g_describe());
        if (!frame()) return fail(std::string("the program ended while waiting for ") + what);
    }
    if (pred()) return true;
    return fail("not within " + bound + ": " + what);
}

}  // namespace

bool waitFor(const std::function<bool()>& pred, int maxFrames, const char* what) {
    return framesUntil(pred, [=](int i) { return i >= maxFrames; }, std::to_string(maxFrames) + " frames", what);
}

bool waitForThreads(const std::function<bool()>& pred, const char* what) {
    const testsupport::Deadline deadline;
    return framesUntil(pred, [&](int) { return deadline.passed(); },
                       std::to_string(testsupport::kHangLimit.count()) + " s", what);
}

void keyDown(SDL_Scancode key) {
    if (g_held[key]) return;
    g_held[key] = true;
    pushKey(key, true);
}

void keyUp(SDL_Scancode key) {
    if (!g_held[key]) return;
    g_held[key] = false;
    pushKey(key, false);
}

void releaseAllKeys() {
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k)
        if (g_held[k]) keyUp(static_cast<SDL_Scancode>(k));
}

bool tap(SDL_Scancode key, int gap) {
    keyDown(key);
    if (!frames(2)) return false;
    keyUp(key);
    return frames(gap);
}

bool step(const char* name) {
    report("step", name);
    const std::string errors = logErrors();
    if (!errors.empty()) return fail(std::string("at ") + name + " the log holds: " + errors);
    return true;
}

bool picture(const char* name) {
    char file[32];
    std::snprintf(file, sizeof file, "snapshot/qv%.3d.bmp", g_pictures);
    // With frame skip only every (skip + 1)-th frame is drawn and shot:
    // presses that many, spaced by a step prime to it, meet exactly one
    // drawn frame.
    const int drawEvery = g_mother.m_config.m_frameSkip + 1;
    const int spacing = drawEvery % 2 == 0 ? 3 : 2;
    for (int i = 0; i < drawEvery; ++i) {
        keyDown(SDL_SCANCODE_P);
        if (!frame()) return fail(std::string("the program ended before the picture ") + name);
        keyUp(SDL_SCANCODE_P);
        if (!frames(spacing - 1)) return fail(std::string("the program ended before the picture ") + name);
    }
    // The writer thread writes the file while the program stands still.
    std::error_code ec;
    if (!testsupport::waitUntil(
            [&] { return fs::file_size(file, ec) == kSnapShotHeaderBytes + kSnapShotPixelBytes && !ec; }))
        return fail(std::string("no screenshot written for ") + name);
    ++g_pictures;
    report("picture", std::string(file) + " " + name);
    return true;
}

void note(const std::string& text) { report("#", text); }

bool fail(const std::string& why) {
    report("fail", g_describe ? why + " (" + g_describe() + ")" : why);
    return false;
}

uint64_t programFrames() { return framesRun(); }

void setDescriber(std::string (*describe)()) { g_describe = describe; }

void setEveryFrame(void (*job)()) { g_everyFrame = job; }

}  // namespace wholerun
