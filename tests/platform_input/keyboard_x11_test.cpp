// The start-up keyboard snapshot on a real X server: the SHIFT key that
// opens the video-mode dialog is read from the server before any window of
// ours exists. The key is pressed through the server's XTEST extension and
// held while that connection lives, as a person holds it (a client that
// presses a key and goes away has it released by the server).
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/input/keyboard.hpp"
#include "platform/input/keys.hpp"
#include "platform/system/keyboard_snapshot.hpp"
#include "support/wait.hpp"

namespace {

using namespace platform;

// A private X server on a display of its own, started with -displayfd: it
// writes its display number when it takes connections.
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Waits for the number however slowly the server starts; the bound
        // only ends a server that hangs.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && poll(&p, 1, static_cast<int>(testsupport::kHangLimitMs)) == 1 && read(fds[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~XServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// The few calls of the X library and its XTEST extension the test needs,
// loaded as the program loads the X library.
struct XTest {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    void* xtst = dlopen("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    int (*sync)(void*, int) = nullptr;
    unsigned char (*keysymToKeycode)(void*, unsigned long) = nullptr;
    int (*fakeKey)(void*, unsigned, int, unsigned long) = nullptr;

    XTest() {
        if (!x11 || !xtst) return;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(dlsym(x11, "XCloseDisplay"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(x11, "XSync"));
        keysymToKeycode = reinterpret_cast<decltype(keysymToKeycode)>(dlsym(x11, "XKeysymToKeycode"));
        fakeKey = reinterpret_cast<decltype(fakeKey)>(dlsym(xtst, "XTestFakeKeyEvent"));
    }
    ~XTest() {
        if (xtst) dlclose(xtst);
        if (x11) dlclose(x11);
    }
    XTest(const XTest&) = delete;
    XTest& operator=(const XTest&) = delete;
    bool ok() const { return openDisplay && closeDisplay && sync && keysymToKeycode && fakeKey; }
};

TEST(KeyboardStartupX11, ShiftHeldOnTheXServerIsSeenBeforeAnyWindowExists) {
    XTest x;
    if (!x.ok()) GTEST_SKIP() << "no X library with the XTEST extension";
    XServer server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb to start";
    const char* before = std::getenv("DISPLAY");
    const std::string saved = before ? before : "";
    setenv("DISPLAY", server.display().c_str(), 1);

    void* dpy = x.openDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    const unsigned shift = x.keysymToKeycode(dpy, 0xFFE1);  // Shift_L
    ASSERT_NE(shift, 0u);

    EXPECT_FALSE(keyboardSnapshot().shift) << "nothing held yet";
    x.fakeKey(dpy, shift, 1, 0);
    x.sync(dpy, 0);
    uint8_t table[256];
    ASSERT_EQ(readStartupKeyboard(table), 0);
    EXPECT_EQ(table[vkey::LeftShift] & kKeyDown, kKeyDown);
    EXPECT_TRUE(keyboardSnapshot().shift) << "SHIFT held on the server";
    x.fakeKey(dpy, shift, 0, 0);
    x.sync(dpy, 0);
    EXPECT_FALSE(keyboardSnapshot().shift) << "SHIFT let go";
    x.closeDisplay(dpy);

    if (before)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace
