#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/instance_lock.hpp"
#include "platform/system/keyboard_snapshot.hpp"
#include "platform/system/message_box.hpp"
#include "support/test_support.hpp"

using namespace platform;

namespace {
// What acquire returns in a separate process, as its exit status.
int acquireInChild(const std::string& dir) {
    pid_t pid = fork();
    if (pid == 0) {
        InstanceLock lock;
        _exit(lock.acquire("Kiro App", dir) + 10);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) - 10 : -100;
}
}  // namespace

TEST(InstanceLock, SecondProcessSeesItTaken) {
    testsupport::TempDir dir;
    std::string d = dir.path().string();
    InstanceLock lock;
    ASSERT_EQ(lock.acquire("Kiro App", d), 0);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(lock.acquire("Kiro App", d), 0);  // held already
    EXPECT_EQ(acquireInChild(d), 1);
    lock.release();
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(acquireInChild(d), 0);  // free again once released
}

TEST(InstanceLock, UnusableFolderFails) {
    testsupport::TempDir dir;
    InstanceLock lock;
    EXPECT_EQ(lock.acquire("Kiro App", (dir / "missing").string()), -1);
    EXPECT_FALSE(lock.held());
    // The default path is per user and keeps the name one file name.
    std::string path = InstanceLock::lockPath("a/b");
    EXPECT_NE(path.find("a_b"), std::string::npos);
}

TEST(MessageBox, WithoutDisplayPrintsAndConfirms) {
    // ctest runs with the offscreen video driver: no display.
    testing::internal::CaptureStderr();
    bool confirmed = showMessageBox("log", "Cannot start twice.\r\n");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(confirmed);
    EXPECT_NE(err.find("log"), std::string::npos);
    EXPECT_NE(err.find("Cannot start twice."), std::string::npos);
}

TEST(KeyboardSnapshot, NoKeyUntilHooked) {
    EXPECT_FALSE(keyboardSnapshot().shift);
    setKeyboardSnapshotHook([] { return KeyboardSnapshot{true}; });
    EXPECT_TRUE(keyboardSnapshot().shift);
    setKeyboardSnapshotHook(nullptr);
    EXPECT_FALSE(keyboardSnapshot().shift);
}
