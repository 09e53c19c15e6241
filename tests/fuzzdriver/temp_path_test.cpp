// The scratch files of the stage fuzz targets: each process has its own, so
// that a fuzzing run beside the smoke test (or libFuzzer's workers) never
// writes over another's archive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "fuzz_stage.hpp"

namespace {

TEST(FuzzTempPath, EveryProcessAndEveryCallHasAFileOfItsOwn) {
    const std::string mine = fuzzstage::tempPath("fuzz_probe");
    ASSERT_FALSE(mine.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(mine));
    EXPECT_EQ(mine.substr(mine.size() - 4), ".dat");
    EXPECT_NE(fuzzstage::tempPath("fuzz_probe"), mine);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string theirs = fuzzstage::tempPath("fuzz_probe");
        const ssize_t n = write(pipeFds[1], theirs.data(), theirs.size());
        std::exit(n == static_cast<ssize_t>(theirs.size()) ? 0 : 1);  // removes the file
    }
    close(pipeFds[1]);
    std::string theirs;
    char buf[256];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) theirs.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(theirs.empty());
    EXPECT_NE(theirs, mine);
    // The child's file went with it.
    EXPECT_FALSE(std::filesystem::exists(theirs));
}

}  // namespace
