#pragma once
// Hooks for the graphics layer's own tests: they reach what a person would
// see or do at the window, which the device and window interfaces do not
// expose. Nothing in the programs calls them.

#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"

#include <cstdint>
#include <vector>

namespace platform::testhooks {

// Shows the back buffer in the window as present() does and reads the
// window's pixels back (ARGB, rows top first). -1 on the null device.
int readWindowPixels(Device& device, std::vector<uint32_t>& argb, int32_t& width, int32_t& height);

// Puts an event into the window's queue, as the system would on a click or
// a focus change, so that peekMessage reports it.
void postWindowEvent(Window& window, MessageType type, bool active = false, int32_t button = 1);
// Puts the program-wide quit into the queue, as the system does when the
// last window closes or the process is asked to end.
void postQuitEvent();

// The clock the emulated refresh follows on every device (raster status,
// the wait for the blank, the refresh a present goes out in): `counter`
// counts `frequency` a second and `sleepUntil` returns once it has reached
// its argument. Tests put in a clock of their own, so that refreshes come
// and waits wake late as they decide; null puts the performance counter
// back.
struct RefreshClock {
    uint64_t (*counter)();
    uint64_t (*frequency)();
    void (*sleepUntil)(uint64_t count);
};
void setRefreshClock(const RefreshClock* clock);

}  // namespace platform::testhooks
