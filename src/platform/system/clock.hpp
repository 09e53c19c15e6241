#pragma once
// Clocks of the platform layer: a high-resolution counter, a millisecond
// tick count and sleeping.

#include <cstdint>

namespace platform {

// A monotonic counter of high resolution and the number of its counts per
// second.
uint64_t perfCounter();
uint64_t perfFrequency();

// Milliseconds since an arbitrary fixed point, wrapping at 2^32 like a
// 32-bit tick count; differences are taken in uint32_t arithmetic.
uint32_t tickCountMs();

void sleepMs(uint32_t ms);
void sleepUs(uint32_t us);

// Ask for and give back a finer system timer resolution. Sleeps here are
// already precise to well under a millisecond, so both do nothing; they
// keep the start-up and shut-down order visible at the call sites.
inline void timerResolutionBegin(uint32_t /*ms*/) {}
inline void timerResolutionEnd(uint32_t /*ms*/) {}

}  // namespace platform
