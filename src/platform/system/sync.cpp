/*
 * Implements an event as a flag guarded by a mutex, with a condition variable to wake waiters
 * blocked until it is set or time runs out.
 */
#include "platform/system/sync.hpp"

#include <chrono>

namespace platform {

void Event::set() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_set = true;
    }
    if (m_manual)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void Event::reset() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_set = false;
}

bool Event::wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return m_set; };
    if (timeoutMs == kInfinite) {
        m_cond.wait(lock, ready);
    } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    // Cleared under the lock that saw it set, so one waiter consumes each set.
    if (!m_manual) m_set = false;
    return true;
}

}  // namespace platform
