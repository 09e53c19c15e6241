#pragma once
// Running a program of the project as a child process, as a user starts it:
// in its own folder, headless (SDL's offscreen video and dummy audio, no
// display), its standard error kept in stderr.txt of that folder.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>

#include "support/wait.hpp"

namespace testsupport {

// Starts program (with one argument, or none) in dir; the child's pid, or
// -1 when it could not be forked.
pid_t spawnProgram(const std::filesystem::path& dir, const char* program, const char* arg = nullptr);

// Whether the running process has its SIGTERM handler installed yet (a
// signal sent earlier would end it before it could save anything).
bool catchesSigterm(pid_t pid);

// Waits until the running process catches SIGTERM; false when it never did
// within the hang limit.
bool waitCatchesSigterm(pid_t pid);

// The exit status (128 + the signal when it was killed), or -1 when it did
// not end within the limit: it is killed then.
int waitExit(pid_t pid, std::chrono::seconds limit = kHangLimit);

// What a running program has reached shows only in the files it writes at
// exit. Runs program in dir until reached() holds after a run: each run is
// asked to close (SIGTERM) once it has run for a while, twice as long as the
// run before, from `first`; the runs together stay within the hang limit.
// The exit status of the last run (a run that fails ends the tries).
int runUntilReached(const std::filesystem::path& dir, const char* program, std::chrono::milliseconds first,
                    const std::function<bool()>& reached);

// The whole file as text; empty when it cannot be read.
std::string readText(const std::filesystem::path& path);

// A valid kiro.cfg in dir that starts the game at once in a 640x480 window
// with the default keys.
void writeWindowedConfig(const std::filesystem::path& dir);

// The lines of a log that begin with "error" (the game's error lines).
std::string errorLines(const std::string& log);

}  // namespace testsupport
