#include "pack/Launch.hpp"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Vrel {

namespace {

int waitFor(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool hasSlash(const char* s) {
    for (; *s; ++s) {
        if (*s == '/') return true;
    }
    return false;
}

}  // namespace

int launchProgram(const char* const* argv, bool wait) {
    if (!argv || !argv[0] || !argv[0][0]) return -1;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // Handles of this program stay here: only 0, 1 and 2 reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = 0;
    char* const* args = const_cast<char* const*>(argv);
    const int rc = hasSlash(argv[0]) ? posix_spawn(&pid, argv[0], &actions, nullptr, args, environ)
                                     : posix_spawnp(&pid, argv[0], &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;

    if (wait) return waitFor(pid);
    // Nobody waits for the program, so a thread of ours collects it when it
    // ends rather than leaving it behind as a zombie.
    std::thread([pid] { waitFor(pid); }).detach();
    return 0;
}

}  // namespace Vrel
