// The game program on the sample data set: it reaches the title (which
// marks the title music as heard in the score records the program writes at
// exit) and ends cleanly on a close request without logging an error.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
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

TEST(SampleRun, TheGameReachesTheTitle) {
    testsupport::TempDir dir;
    ASSERT_EQ(waitExit(spawnProgram(dir.path(), MAKE_SAMPLE_BINARY, dir.path().c_str())), 0);
    writeWindowedConfig(dir.path());
    fs::copy_file(KIRO_BINARY, dir / "kiro");
    // The signature shows for 180 drawn frames before the title runs, and the
    // records are written only at exit: a run that was stopped too early on
    // a slow or busy machine is tried again with a longer wait.
    uint8_t heard = 0;
    ASSERT_EQ(runUntilReached(dir.path(), (dir / "kiro").c_str(), 8s,
                              [&] {
                                  const std::vector<uint8_t> image = testsupport::readBytes(dir / SCORE_FILE_NAME);
                                  ScoreInf records(image.data(), static_cast<uint32_t>(image.size()));
                                  heard = records.m_st.m_musicHeard[0];
                                  return heard == 1;
                              }),
              0)
        << readText(dir / "stderr.txt");
    EXPECT_EQ(heard, 1) << "the title music was never started";
    const std::string log = readText(dir / "log.txt");
    EXPECT_EQ(errorLines(log), "");
    EXPECT_EQ(log.find("Data is corrupt."), std::string::npos) << log;
}

}  // namespace
