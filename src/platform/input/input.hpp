#pragma once
// The input service: keyboard and gamepad over SDL.
//
// initInput starts SDL's event and joystick parts and begins following the
// keyboard and the window focus. Call it once the program starts (before or
// after the window exists); shutdownInput undoes it.

#include <cstdint>

namespace platform {

// Results of the device calls. Failures are negative; a lost device (the
// window lost the keyboard focus, the pad was unplugged) must be acquired
// again before it reads.
constexpr int kInputOk = 0;
constexpr int kInputFailed = -1;
constexpr int kInputLost = -2;
constexpr int kInputNotAcquired = -3;

// 0, or -1 when SDL cannot start its event or joystick parts. Calls nest:
// each successful initInput needs one shutdownInput.
int initInput();
void shutdownInput();

// Whether a termination signal (SIGTERM, SIGINT) came while the input
// service ran, since the service started or this was last asked. SDL makes
// a quit event of it as well; this stays whoever takes that event.
bool takeTerminationSignal();

}  // namespace platform
