/*
 * Starts a program as a headless child process, asks it to close with SIGTERM and collects its
 * exit status. The child's state is read from /proc, so a signal is sent only once the handler is
 * in place. runUntilReached() joins these steps into a loop of ever longer runs, and the small
 * file helpers prepare a run's config and read its output.
 */
#include "support/program_run.hpp"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/config.hpp"
#include "support/test_config.hpp"

namespace testsupport {

namespace fs = std::filesystem;

pid_t spawnProgram(const fs::path& dir, const char* program, const char* arg) {
    const pid_t pid = fork();
    // The child leaves by _exit, so the test process's exit handlers and buffered output are not
    // run a second time. Status 120 means the folder could not be entered, 121 that the program
    // could not be executed. The environment changes stay in the child.
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        const int err = open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // A null arg ends the argument list early, so the program then sees only its own name.
        execl(program, program, arg, static_cast<char*>(nullptr));
        _exit(121);
    }
    return pid;
}

namespace {

// The value of one line of /proc/<pid>/status ("" when there is none).
std::string statusLine(pid_t pid, const char* key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return line.substr(std::strlen(key));
    return {};
}

}  // namespace

bool catchesSigterm(pid_t pid) {
    const std::string mask = statusLine(pid, "SigCgt:");
    // Signal n is bit n - 1 of the hexadecimal mask: SIGTERM is 15, so a mask of 4000 has it
    // caught. The empty check also keeps stoull from throwing when the status cannot be read.
    return !mask.empty() && (std::stoull(mask, nullptr, 16) >> (SIGTERM - 1)) & 1;
}

bool waitCatchesSigterm(pid_t pid) {
    // A process that has ended (a zombie) is not waited on.
    const auto ended = [pid] { return statusLine(pid, "State:").find('Z') != std::string::npos; };
    // The wait also stops for an ended process, so the handler is checked once more to tell the
    // two apart.
    return waitUntil([&] { return catchesSigterm(pid) || ended(); }) && catchesSigterm(pid);
}

int waitExit(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs. A child killed by SIGTERM gives 128 + 15 =
        // 143.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // Reaps the killed child, so that no zombie is left behind.
    waitpid(pid, nullptr, 0);
    return -1;
}

int runUntilReached(const fs::path& dir, const char* program, std::chrono::milliseconds first,
                    const std::function<bool()>& reached) {
    std::chrono::milliseconds ran{0};
    for (std::chrono::milliseconds wait = first;; wait *= 2) {
        const pid_t pid = spawnProgram(dir, program);
        if (pid < 0) return -1;
        // A signal that came before the handler would end it unsaved.
        if (!waitCatchesSigterm(pid)) return waitExit(pid, std::chrono::seconds(1));
        std::this_thread::sleep_for(wait);
        kill(pid, SIGTERM);
        const int status = waitExit(pid);
        ran += wait;
        // Here 2 * wait is the length of the next run. From 500 ms, the runs last 500, 1000 and
        // 2000 ms; a fourth starts only if 3500 + 4000 ms fits the limit. Only the sleeps are
        // counted. Status 0 can also mean that the time ran out, so a caller has to check its goal
        // itself.
        if (status != 0 || reached() || ran + 2 * wait > kHangLimit) return status;
    }
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeWindowedConfig(const fs::path& dir) {
    ConfigInf cfg;
    testsupport::setTestDefaults(cfg);
    cfg.m_options = 0;
    cfg.m_videoMode = 1;
    std::ofstream out(dir / "kiro.cfg", std::ios::binary);
    // The struct's memory is the file's content, so the program must be built with the same
    // ConfigInf layout.
    out.write(reinterpret_cast<const char*>(&cfg), sizeof cfg);
}

std::string errorLines(const std::string& log) {
    std::istringstream lines(log);
    std::string line, found;
    while (std::getline(lines, line)) {
        // Matches only at the start of a line; the newline getline removed is put back.
        if (line.rfind("error", 0) == 0) found += line + "\n";
    }
    return found;
}

}  // namespace testsupport
