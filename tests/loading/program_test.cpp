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
using testsupport::catchesSigterm;
using testsupport::errorLines;
using testsupport::readText;
using testsupport::spawnProgram;
using testsupport::waitExit;
using testsupport::writeWindowedConfig;

TEST(SampleRun, TheGameShowsTheLoadingScreenAndEndsWithoutErrors) {
    testsupport::TempDir dir;
    ASSERT_EQ(waitExit(spawnProgram(dir.path(), MAKE_SAMPLE_BINARY, dir.path().c_str()), 60s), 0);
    ASSERT_TRUE(fs::exists(dir / "kiroe.dat"));
    ASSERT_TRUE(fs::exists(dir / "qvbgm.dat"));

    writeWindowedConfig(dir.path());

    // Started as the run script starts it: a copy beside its data.
    fs::copy_file(KIRO_BINARY, dir / "kiro");
    const pid_t game = spawnProgram(dir.path(), (dir / "kiro").c_str(), nullptr);
    ASSERT_GT(game, 0);
    const auto ready = std::chrono::steady_clock::now() + 20s;
    while (!catchesSigterm(game) && std::chrono::steady_clock::now() < ready) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(2500ms);
    kill(game, SIGTERM);
    EXPECT_EQ(waitExit(game, 30s), 0) << readText(dir / "stderr.txt");

    const std::string log = readText(dir / "log.txt");
    EXPECT_NE(log.find("DirectSound initialized normally."), std::string::npos) << log;
    EXPECT_EQ(errorLines(log), "");
    // The loading screen's destructor wrote the records.
    EXPECT_TRUE(fs::exists(dir / SCORE_FILE_NAME));
}

}  // namespace
