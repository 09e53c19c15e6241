#pragma once
// Threads of the platform layer: start with a function and argument, wait
// with a timeout, read the exit code, close.

#include <cstdint>

namespace platform {

using ThreadProc = uint32_t (*)(void* arg);

struct ThreadHandle;

constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

// Starts fn(arg) on a new thread; null when the thread cannot be created.
// idOut (may be null) receives the new thread's id.
ThreadHandle* startThread(ThreadProc fn, void* arg, uint32_t* idOut);

// Waits up to timeoutMs (kWaitInfinite: for ever); true when the thread
// has ended.
bool waitThread(ThreadHandle* thread, uint32_t timeoutMs);

// The value fn returned; false while the thread still runs.
bool threadExitCode(ThreadHandle* thread, uint32_t* code);

// Frees the handle; a thread still running carries on on its own.
// True when a handle was closed.
bool closeThread(ThreadHandle* thread);

// A non-zero id of the calling thread, unique within the process.
uint32_t currentThreadId();

}  // namespace platform
