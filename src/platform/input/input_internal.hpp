#pragma once
// Shared between the files of the input service only.

namespace platform::inputdetail {

// Installs the event watch that follows the keyboard and the focus.
void startKeyTracking();
void stopKeyTracking();
bool keyTrackingActive();

// Closes every joystick the gamepad views hold.
void closeJoysticks();

}  // namespace platform::inputdetail
