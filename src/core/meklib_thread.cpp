// Worker threads.
#include "core/meklib.hpp"
#include "platform/system/clock.hpp"

ThreadInf::~ThreadInf() { stop(); }

void ThreadInf::start(platform::ThreadProc fn, void* arg) {
    stop();
    m_func = fn;
    m_arg = arg;
    m_running = 1;
    m_stopRequest = 0;
    // Counted before the thread exists, so that the starting thread knows
    // of it before it can do anything (the random generators rely on it).
    s_running.fetch_add(1, std::memory_order_relaxed);
    m_handle = fn ? platform::startThread(&ThreadInf::run, this, &m_id) : nullptr;
    // A thread that never started is not running: owners that wait for the
    // running flag to drop (the stage loader's) would otherwise wait for ever.
    if (!m_handle) {
        m_running = 0;
        s_running.fetch_sub(1, std::memory_order_release);
    }
}

// The object outlives the procedure: stop waits until it has returned.
uint32_t ThreadInf::run(void* self) {
    const ThreadInf& t = *static_cast<const ThreadInf*>(self);
    const uint32_t code = t.m_func(t.m_arg);
    s_running.fetch_sub(1, std::memory_order_release);
    return code;
}

int ThreadInf::stop() {
    if (!m_handle) return 0;
    m_stopRequest = 1;
    m_running = 0;
    while (!platform::waitThread(m_handle, 200)) {
        m_stopRequest = 1;
        m_running = 0;
        platform::sleepMs(1);
    }
    int closed = platform::closeThread(m_handle) ? 1 : 0;
    m_handle = nullptr;
    m_func = nullptr;
    return closed;
}
