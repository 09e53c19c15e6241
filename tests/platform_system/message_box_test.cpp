// Message boxes: long lines wrapped to the screen, and a box that a
// termination signal closes instead of leaving the program waiting on it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/system/message_box.hpp"
#include "support/wait.hpp"

namespace {

using platform::messagebox::runInterruptible;
using platform::messagebox::wrapLines;

TEST(MessageBoxText, LongLinesBreakAtTheirLastSpaceOrAtTheWidth) {
    const struct {
        const char* text;
        size_t columns;
        const char* wrapped;
    } cases[] = {
        {"short line", 10, "short line"},
        {"aaaa bbbb cccc", 9, "aaaa bbbb\ncccc"},
        {"abcdefghij", 4, "abcd\nefgh\nij"},
        {"aaaa bbbb\r\nx", 4, "aaaa\nbbbb\r\nx"},
        {"one\n\ntwo three", 5, "one\n\ntwo\nthree"},
        {"", 5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(wrapLines(c.text, c.columns), c.wrapped) << c.text;
}

std::atomic<int> g_earlierHandlerCalls{0};
void earlierHandler(int) { ++g_earlierHandlerCalls; }

// show() stands for the box: a child of the calling thread that never ends
// by itself, waited for as the box's library waits (again on EINTR).
TEST(MessageBoxSignal, ATerminationSignalEndsTheBoxesChildAndIsHandedBack) {
    struct sigaction earlier {}, saved {};
    earlier.sa_handler = earlierHandler;
    sigemptyset(&earlier.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &earlier, &saved), 0);

    std::atomic<pid_t> child{0};
    std::thread sender([&] {
        testsupport::waitUntil([&] { return child.load() != 0; });
        kill(getpid(), SIGTERM);
    });
    int caught = 0;
    int status = 0;
    const int shown = runInterruptible(
        [&] {
            const pid_t pid = fork();
            if (pid == 0) {
                for (;;) pause();
            }
            child.store(pid);
            pid_t rc;
            do rc = waitpid(pid, &status, 0);
            while (rc == -1 && errno == EINTR);
            return rc == pid ? 0 : -1;
        },
        &caught);
    sender.join();

    EXPECT_EQ(shown, 0);
    EXPECT_EQ(caught, SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The signal went to the box, not to the handler before it, which is
    // back in place.
    EXPECT_EQ(g_earlierHandlerCalls.load(), 0);
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGTERM, &saved, &now), 0);
    EXPECT_EQ(now.sa_handler, earlierHandler);
}

TEST(MessageBoxSignal, WithoutASignalTheBoxEndsAsItWould) {
    int caught = -1;
    EXPECT_EQ(runInterruptible([] { return 7; }, &caught), 7);
    EXPECT_EQ(caught, 0);
}

}  // namespace
