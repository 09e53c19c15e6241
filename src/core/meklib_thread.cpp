// Worker threads.
#include "core/meklib.hpp"
#include "platform/system/clock.hpp"

ThreadInf::~ThreadInf() { stop(); }

void ThreadInf::start(platform::ThreadProc fn, void* arg) {
    stop();
    m_func = fn;
    m_running = 1;
    m_stopRequest = 0;
    m_handle = platform::startThread(fn, arg, &m_id);
    // A thread that never started is not running: owners that wait for the
    // running flag to drop (the stage loader's) would otherwise wait for ever.
    if (!m_handle) m_running = 0;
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
