#include "platform/system/message_box.hpp"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform {

namespace {

// No display: a headless video driver was chosen, or there is no X11 or
// Wayland display to show a box on.
bool haveDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool printToStderr(const char* caption, const char* text) {
    std::fprintf(stderr, "%s\n%s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return true;
}

// The columns a box line may take on the first screen: three quarters of
// its width at about 7 pixels a character (the box's own face), within
// sensible bounds. 100 when the screen cannot be asked.
size_t columnsForScreen() {
    size_t columns = 100;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0)
            columns = std::clamp<size_t>(static_cast<size_t>(bounds.w) * 3 / 4 / 7, 40, 200);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return columns;
}

// The write end of the pipe the termination handler signals on.
std::atomic<int> g_signalPipe{-1};

void onTermination(int sig) {
    const int fd = g_signalPipe.load();
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (fd >= 0) (void)!write(fd, &byte, 1);
}

// Kills the processes the thread `tid` of this process has started.
void killChildrenOf(long tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/children", tid);
    std::ifstream in(path);
    long pid = 0;
    while (in >> pid)
        if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace

namespace messagebox {

std::string wrapLines(const std::string& text, size_t columns) {
    if (columns == 0) return text;
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        // A CR before the LF belongs to the line's end, not to its width.
        const bool cr = end > start && text[end - 1] == '\r';
        const std::string line = text.substr(start, end - start - (cr ? 1 : 0));
        size_t from = 0;
        while (line.size() - from > columns) {
            const size_t space = line.rfind(' ', from + columns);
            const bool atSpace = space != std::string::npos && space > from;
            const size_t cut = atSpace ? space : from + columns;
            out += line.substr(from, cut - from);
            out += '\n';
            from = atSpace ? cut + 1 : cut;
        }
        out += line.substr(from);
        if (cr) out += '\r';
        if (last) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

int runInterruptible(const std::function<int()>& show, int* signal) {
    if (signal) *signal = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return show();
    g_signalPipe.store(fds[1]);
    struct sigaction action {}, oldTerm {}, oldInt {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &oldTerm);
    sigaction(SIGINT, &action, &oldInt);

    // The box's process is a child of this thread: the watcher kills it
    // when a termination signal comes, and the wait in show() returns.
    const long caller = syscall(SYS_gettid);
    std::atomic<int> caught{0};
    int done[2];
    const bool watching = pipe2(done, O_CLOEXEC) == 0;
    std::thread watcher;
    if (watching)
        watcher = std::thread([&] {
            pollfd p[2] = {{fds[0], POLLIN, 0}, {done[0], POLLIN, 0}};
            while (poll(p, 2, -1) >= 0 || errno == EINTR) {
                if (p[1].revents) return;
                if (p[0].revents & POLLIN) {
                    unsigned char byte = 0;
                    if (read(fds[0], &byte, 1) == 1) {
                        caught.store(byte);
                        killChildrenOf(caller);
                    }
                }
            }
        });
    const int result = show();
    if (watching) {
        const unsigned char stop = 0;
        (void)!write(done[1], &stop, 1);
        watcher.join();
        close(done[0]);
        close(done[1]);
    }
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    g_signalPipe.store(-1);
    close(fds[0]);
    close(fds[1]);
    if (signal) *signal = caught.load();
    return result;
}

}  // namespace messagebox

bool showMessageBox(const char* caption, const char* text, MessageIcon icon, MessageButtons buttons) {
    if (!haveDisplay()) return printToStderr(caption, text);

    const std::string wrapped = messagebox::wrapLines(text ? text : "", columnsForScreen());
    Uint32 flags = icon == MessageIcon::Error     ? SDL_MESSAGEBOX_ERROR
                   : icon == MessageIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                  : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
    SDL_MessageBoxButtonData yesNo[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.title = caption ? caption : "";
    data.message = wrapped.c_str();
    if (buttons == MessageButtons::YesNo) {
        data.numbuttons = 2;
        data.buttons = yesNo;
    } else {
        data.numbuttons = 1;
        data.buttons = ok;
    }
    int pressed = -1;
    int signal = 0;
    const int shown = messagebox::runInterruptible([&] { return SDL_ShowMessageBox(&data, &pressed); }, &signal);
    if (signal) {
        // The signal as it would have been taken without the box: it may
        // end the program here, or (as a close request) further on.
        raise(signal);
        return false;
    }
    if (shown != 0) return printToStderr(caption, text);
    // Closing the box by its frame reports -1: the escape choice.
    return pressed == 1;
}

}  // namespace platform
