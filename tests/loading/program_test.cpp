// The game program on the sample data set: it starts, shows the loading
// screen for a couple of seconds, ends cleanly on a close request and logs
// no error.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "game/score.hpp"
#include "support/program_run.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::errorLines;
using testsupport::readText;
using testsupport::runUntilReached;
using testsupport::spawnProgram;
using testsupport::waitExit;
using testsupport::writeWindowedConfig;

TEST(SampleRun, TheGameShowsTheLoadingScreenAndEndsWithoutErrors) {
    testsupport::TempDir dir;
    ASSERT_EQ(waitExit(spawnProgram(dir.path(), MAKE_SAMPLE_BINARY, dir.path().c_str())), 0);
    ASSERT_TRUE(fs::exists(dir / "kiroe.dat"));
    ASSERT_TRUE(fs::exists(dir / "qvbgm.dat"));

    writeWindowedConfig(dir.path());

    // Started as the run script starts it: a copy beside its data. The
    // loading screen's destructor writes the records: a run closed before
    // the screen came up is tried again for longer.
    fs::copy_file(KIRO_BINARY, dir / "kiro");
    EXPECT_EQ(runUntilReached(dir.path(), (dir / "kiro").c_str(), 2500ms,
                              [&] { return fs::exists(dir / SCORE_FILE_NAME); }),
              0)
        << readText(dir / "stderr.txt");
    EXPECT_TRUE(fs::exists(dir / SCORE_FILE_NAME));

    const std::string log = readText(dir / "log.txt");
    EXPECT_NE(log.find("DirectSound initialized normally."), std::string::npos) << log;
    EXPECT_EQ(errorLines(log), "");
}

}  // namespace
