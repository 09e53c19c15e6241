#pragma once
// Synchronisation primitives of the platform layer: recursive critical
// sections and events with timed waits.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// A recursive lock: the owning thread may enter it again.
class CriticalSection {
public:
    void enter() { m_mutex.lock(); }
    void leave() { m_mutex.unlock(); }
    bool tryEnter() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// An event in the manner of a kernel event object. An auto-reset event lets
// one waiter through per set and clears itself; a manual-reset event stays
// set until reset.
class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false)
        : m_manual(manualReset), m_set(initiallySet) {}

    void set();
    void reset();
    // Waits up to timeoutMs milliseconds (kInfinite waits for ever); true
    // when the event was set.
    bool wait(uint32_t timeoutMs);

    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_manual;
    bool m_set;
};

}  // namespace platform
