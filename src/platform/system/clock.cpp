/*
 * Takes both the counter and the tick count from CLOCK_MONOTONIC, so setting the wall clock never
 * moves them, and sleeps with nanosleep.
 */
#include "platform/system/clock.hpp"

#include <cerrno>
#include <ctime>

namespace platform {

uint64_t perfCounter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t perfFrequency() { return 1000000000u; }

uint32_t tickCountMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits: 4294967300 ms comes back as 4.
    return static_cast<uint32_t>(ms);
}

void sleepUs(uint32_t us) {
    // 1500000 us becomes 1 s and 500000000 ns; nanosleep fails with EINVAL when tv_nsec reaches a
    // full second.
    timespec req{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

void sleepMs(uint32_t ms) {
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal cuts nanosleep short; sleep the remainder.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
