/*
 * Runs a caller's function on a new thread and lets other threads wait for its end, read its exit
 * code or let it go. The handle and the running thread share one state block, where the exit code
 * and the done flag change together under a mutex. Waiting leaves the handle open, so closeThread
 * must still follow, and a closed handle must not be used again.
 */
#include "platform/system/thread.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace platform {

namespace {

std::atomic<uint32_t> g_nextThreadId{1};
thread_local uint32_t t_threadId = 0;

uint32_t newThreadId() {
    uint32_t id;
    do {
        id = g_nextThreadId.fetch_add(1);
    } while (id == 0);  // skip 0 after a wrap: it means "no id"
    return id;
}

// Shared by the handle and the running thread, so that a closed handle
// never leaves the thread writing into freed memory.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    uint32_t exitCode = 0;
};

}  // namespace

struct ThreadHandle {
    std::thread thread;
    std::shared_ptr<ThreadState> state;
};

ThreadHandle* startThread(ThreadProc fn, void* arg, uint32_t* idOut) {
    if (!fn) return nullptr;
    auto* handle = new (std::nothrow) ThreadHandle;
    if (!handle) return nullptr;
    handle->state = std::make_shared<ThreadState>();
    uint32_t id = newThreadId();
    try {
        // The state is captured by value, giving the thread its own reference that can outlive the
        // handle. The id is stored before fn runs, so currentThreadId inside fn agrees with the id
        // handed to the caller.
        handle->thread = std::thread([fn, arg, id, state = handle->state] {
            t_threadId = id;
            uint32_t code = fn(arg);
            std::lock_guard<std::mutex> guard(state->mutex);
            state->exitCode = code;
            state->done = true;
            state->cond.notify_all();
        });
    } catch (const std::system_error&) {
        delete handle;
        return nullptr;
    }
    if (idOut) *idOut = id;
    return handle;
}

bool waitThread(ThreadHandle* thread, uint32_t timeoutMs) {
    if (!thread) return true;
    ThreadState& s = *thread->state;
    std::unique_lock<std::mutex> lock(s.mutex);
    auto ended = [&s] { return s.done; };
    if (timeoutMs == kWaitInfinite) {
        s.cond.wait(lock, ended);
        return true;
    }
    return s.cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
}

bool threadExitCode(ThreadHandle* thread, uint32_t* code) {
    if (!thread) return false;
    std::lock_guard<std::mutex> guard(thread->state->mutex);
    if (!thread->state->done) return false;
    if (code) *code = thread->state->exitCode;
    return true;
}

bool closeThread(ThreadHandle* thread) {
    if (!thread) return false;
    bool done;
    {
        // The guard ends before the delete below, which may free the state and its mutex.
        std::lock_guard<std::mutex> guard(thread->state->mutex);
        done = thread->state->done;
    }
    // A std::thread destroyed while joinable terminates the program, so it is joined or detached
    // first.
    if (thread->thread.joinable()) {
        if (done)
            thread->thread.join();  // only the return path is left to run
        else
            thread->thread.detach();
    }
    delete thread;
    return true;
}

uint32_t currentThreadId() {
    // Threads not begun by startThread get their id on their first call.
    if (t_threadId == 0) t_threadId = newThreadId();
    return t_threadId;
}

}  // namespace platform
