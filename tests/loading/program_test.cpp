// The game program on the sample data set: it starts, shows the loading
// screen for a couple of seconds, ends cleanly on a close request and logs
// no error.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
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

// Runs argv in dir with the headless drivers; the child's pid.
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

// The exit status, or -1 when it did not end in time (it is killed then).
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

// Whether the process has its SIGTERM handler installed yet.
bool catchesSigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (SIGTERM - 1)) & 1;
    }
    return false;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SampleRun, TheGameShowsTheLoadingScreenAndEndsWithoutErrors) {
    testsupport::TempDir dir;
    ASSERT_EQ(waitExit(spawn(dir.path(), MAKE_SAMPLE_BINARY, dir.path().c_str()), 60s), 0);
    ASSERT_TRUE(fs::exists(dir / "kiroe.dat"));
    ASSERT_TRUE(fs::exists(dir / "qvbgm.dat"));

    // A valid configuration that starts at once in a window.
    const int16_t padMap[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
    ConfigInf cfg;
    cfg.setDefaults(padMap);
    cfg.m_options = 0;
    cfg.m_videoMode = 1;
    {
        std::ofstream out(dir / "kiro.cfg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(&cfg), sizeof cfg);
    }

    // Started as the run script starts it: a copy beside its data.
    fs::copy_file(KIRO_BINARY, dir / "kiro");
    const pid_t game = spawn(dir.path(), (dir / "kiro").c_str(), nullptr);
    ASSERT_GT(game, 0);
    const auto ready = std::chrono::steady_clock::now() + 20s;
    while (!catchesSigterm(game) && std::chrono::steady_clock::now() < ready) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(2500ms);
    kill(game, SIGTERM);
    EXPECT_EQ(waitExit(game, 30s), 0) << readText(dir / "stderr.txt");

    const std::string log = readText(dir / "log.txt");
    EXPECT_NE(log.find("DirectSound initialized normally."), std::string::npos) << log;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) EXPECT_NE(line.rfind("error", 0), 0u) << line;
    // The loading screen's destructor wrote the records.
    EXPECT_TRUE(fs::exists(dir / SCORE_FILE_NAME));
}

}  // namespace
