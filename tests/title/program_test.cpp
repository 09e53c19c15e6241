// The game program on the sample data set: it reaches the title (which
// marks the title music as heard in the score records the program writes at
// exit) and ends cleanly on a close request without logging an error.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/config.hpp"
#include "game/score.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t spawn(const fs::path& dir, const char* program, const char* arg) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        const int err = open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execl(program, program, arg, static_cast<char*>(nullptr));
        _exit(121);
    }
    return pid;
}

int waitExit(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SampleRun, TheGameReachesTheTitle) {
    testsupport::TempDir dir;
    ASSERT_EQ(waitExit(spawn(dir.path(), MAKE_SAMPLE_BINARY, dir.path().c_str()), 60s), 0);
    const int16_t padMap[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
    ConfigInf cfg;
    cfg.setDefaults(padMap);
    cfg.m_options = 0;
    cfg.m_videoMode = 1;
    {
        std::ofstream out(dir / "kiro.cfg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(&cfg), sizeof cfg);
    }
    fs::copy_file(KIRO_BINARY, dir / "kiro");
    // The signature shows for 180 drawn frames before the title runs, and the
    // records are written only at exit: a run that was stopped too early on
    // a slow or busy machine is tried again with a longer wait.
    uint8_t heard = 0;
    for (const auto wait : {8s, 20s, 45s}) {
        const pid_t game = spawn(dir.path(), (dir / "kiro").c_str(), nullptr);
        ASSERT_GT(game, 0);
        std::this_thread::sleep_for(wait);
        kill(game, SIGTERM);
        ASSERT_EQ(waitExit(game, 60s), 0) << readText(dir / "stderr.txt");
        const std::vector<uint8_t> image = testsupport::readBytes(dir / SCORE_FILE_NAME);
        ScoreInf records(image.data(), static_cast<uint32_t>(image.size()));
        heard = records.m_st.m_musicHeard[0];
        if (heard == 1) break;
    }
    EXPECT_EQ(heard, 1) << "the title music was never started";
    const std::string log = readText(dir / "log.txt");
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) EXPECT_NE(line.rfind("error", 0), 0u) << line;
    EXPECT_EQ(log.find("Data is corrupt."), std::string::npos) << log;
}

}  // namespace
