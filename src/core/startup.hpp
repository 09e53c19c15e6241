#pragma once
// The game program's life: the start-up once per process, the engine start
// at the restart point, the frame loop, the engine teardown, a restart in the
// same process, and the final steps.

#include <cstddef>
#include <cstdint>

namespace platform {
class DialogHost;
}

// What the engine needs from the game: the supervisor's task registration
// and its shut-down.
struct ProgramHooks {
    int32_t (*registerSupervisor)();
    void (*shutdownSupervisor)();
    // The host of the video-mode dialog; none: the interactive host.
    platform::DialogHost* dialogHost = nullptr;
};

// The whole program; returns its exit status: 1 when the log holds an
// error line, else 0.
int runProgram(const ProgramHooks& hooks);

constexpr const char* kInstanceName = "Kiro App";
constexpr const char* kLogHeader = "Orvane log ----------------------------------------------- \r\n";

// The launch-path check: how the program was started, compared byte for
// byte with its own path.
struct LaunchPathOps {
    bool (*fileExists)(const char* path);
    // The target of the shortcut at path into out (at most size bytes with
    // the terminator): 0, or -1 when it cannot be resolved.
    int (*resolveShortcut)(const char* path, char* out, size_t size);
};

constexpr int kMaxShortcutLevels = 8;

// 1 when the start-up title names an existing file with an extension that is
// not the program's own path: a shortcut (".lnk", any case) is followed to its
// target, at most kMaxShortcutLevels times. 0 otherwise (no title, no such
// file, no extension, or the program's own path).
uint8_t checkLaunchPath(const char* ownPath, const char* title, const LaunchPathOps& ops);
