// What replaceFile and ReplacementFile flush to the disk, and when: this
// executable's own fsync stands in for the C library's (the platform layer
// is linked in statically, so its calls land here). It notes each call, with
// what the target path held at that moment, then syncs for real.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "platform/system/files.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

struct SyncCall {
    std::string what;    // the synced file or folder
    bool folder;
    std::string target;  // what the watched path held then
};

bool g_watching = false;
bool g_failFileSync = false;
std::string g_target;
std::vector<SyncCall> g_calls;

std::string contents(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (platform::readWholeFile(path, bytes) != 0) return "<none>";
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int fsync(int fd) {
    if (g_watching) {
        char link[64], name[PATH_MAX] = {};
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, name, sizeof name - 1);
        struct stat st {};
        fstat(fd, &st);
        g_calls.push_back({n > 0 ? std::string(name, static_cast<size_t>(n)) : "?", S_ISDIR(st.st_mode) != 0,
                           contents(g_target)});
        if (g_failFileSync && S_ISREG(st.st_mode)) {
            errno = EIO;
            return -1;
        }
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

class ReplaceSync : public ::testing::Test {
protected:
    void SetUp() override {
        g_target = fs::canonical(dir.path()).string() + "/record";
        ASSERT_EQ(platform::writeWholeFile(g_target, "old", 3), 0);
        g_calls.clear();
        g_failFileSync = false;
        g_watching = true;
    }
    void TearDown() override {
        g_watching = false;
        g_failFileSync = false;
    }
    static size_t filesLeft(const fs::path& folder) {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    testsupport::TempDir dir;
};

// The new file's data is on the disk before it takes the name, and the
// folder's new entry after.
TEST_F(ReplaceSync, TheNewFileIsSyncedBeforeTheRenameAndTheFolderAfter) {
    const platform::FilePiece pieces[] = {{"ne", 2}, {"w", 1}};
    ASSERT_EQ(platform::replaceFile(g_target, pieces, 2), 0);
    g_watching = false;
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_FALSE(g_calls[0].folder);
    EXPECT_EQ(g_calls[0].what.rfind(g_target + ".", 0), 0u) << g_calls[0].what << ": the temporary file";
    EXPECT_EQ(g_calls[0].target, "old") << "synced before the rename";
    EXPECT_TRUE(g_calls[1].folder);
    EXPECT_EQ(g_calls[1].what, fs::canonical(dir.path()).string());
    EXPECT_EQ(g_calls[1].target, "new") << "the folder synced after the rename";
    EXPECT_EQ(contents(g_target), "new");
}

// A file whose data cannot be synced is not put in place.
TEST_F(ReplaceSync, AFailedSyncKeepsTheOldFileAndRemovesTheNewOne) {
    g_failFileSync = true;
    const platform::FilePiece piece{"new", 3};
    EXPECT_EQ(platform::replaceFile(g_target, &piece, 1), -2);
    EXPECT_EQ(errno, EIO);
    g_watching = false;
    EXPECT_EQ(contents(g_target), "old");
    EXPECT_EQ(filesLeft(dir.path()), 1u) << "the temporary file is gone";

    // The same for a file written in steps.
    g_watching = true;
    platform::ReplacementFile out;
    ASSERT_EQ(out.open(g_target), 0);
    ASSERT_EQ(std::fputs("newer", out.file()) >= 0, true);
    EXPECT_EQ(out.commit(), -2);
    g_watching = false;
    EXPECT_EQ(contents(g_target), "old");
    EXPECT_EQ(filesLeft(dir.path()), 1u);
}

// Written in steps: nothing changes until the commit, and a file never
// committed leaves no trace.
TEST_F(ReplaceSync, AReplacementInStepsReplacesOnlyWhenCommitted) {
    {
        platform::ReplacementFile out;
        ASSERT_EQ(out.open(g_target), 0);
        ASSERT_NE(out.file(), nullptr);
        std::fputs("half", out.file());
        std::fflush(out.file());
        EXPECT_EQ(contents(g_target), "old");
    }
    EXPECT_EQ(contents(g_target), "old");
    EXPECT_EQ(filesLeft(dir.path()), 1u);

    platform::ReplacementFile out;
    ASSERT_EQ(out.open(g_target), 0);
    std::fputs("whole", out.file());
    ASSERT_EQ(out.commit(), 0);
    EXPECT_EQ(out.file(), nullptr);
    g_watching = false;
    EXPECT_EQ(contents(g_target), "whole");
    EXPECT_EQ(filesLeft(dir.path()), 1u);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls[0].target, "old");
}

}  // namespace
