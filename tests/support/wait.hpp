#pragma once
// Waiting for another thread or process. A test waits on the state it needs,
// never on a count of frames or a short time: frames and other threads run
// at whatever speed the machine has, and shared CI machines run many builds
// at once. The bound is there to end a real hang, not to time anything.

#include <chrono>
#include <cstdint>
#include <thread>

namespace testsupport {

// The bound for one wait: far beyond anything a slow, loaded machine takes,
// so that only a hang reaches it.
inline constexpr std::chrono::seconds kHangLimit{180};

// The same bound in milliseconds, for interfaces that count them.
inline constexpr uint32_t kHangLimitMs = static_cast<uint32_t>(kHangLimit.count() * 1000);

// A point on the steady clock, kHangLimit (or the given time) from now.
class Deadline {
public:
    explicit Deadline(std::chrono::steady_clock::duration limit = kHangLimit)
        : m_end(std::chrono::steady_clock::now() + limit) {}
    bool passed() const { return std::chrono::steady_clock::now() >= m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};

// Runs step (a frame, the main thread's share of one) until cond holds
// (true) or the limit passes (false), giving the other threads the
// processor between steps. cond is looked at before every step.
template <class Cond, class Step>
bool stepUntil(Cond&& cond, Step&& step, std::chrono::steady_clock::duration limit = kHangLimit) {
    const Deadline deadline(limit);
    while (!cond()) {
        if (deadline.passed()) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Looks at cond until it holds (true) or the limit passes (false).
template <class Cond>
bool waitUntil(Cond&& cond, std::chrono::steady_clock::duration limit = kHangLimit) {
    return stepUntil(cond, [] {}, limit);
}

}  // namespace testsupport
