#pragma once
// The gamepad, seen two ways:
//
// - PadDevice: the first attached joystick or game controller as a device
//   with poll and acquire. Axes 1 and 2 (x and y) read -1000..1000, the
//   buttons as 128 bytes with kPadButtonDown while pressed. Unplugging the
//   pad makes poll and getState report kInputLost; acquire takes the first
//   attached pad again once there is one.
// - the simple joystick view of joysticks 0 and 1: unsigned x and y positions
//   within the range getJoystickCaps reports, and a mask of the first 32
//   buttons; a query fails while that joystick is not there.
//
// Pads report while the window has no focus. Both views survive pads coming
// and going at any time. Main thread only.

#include <cstdint>

namespace platform {

constexpr uint8_t kPadButtonDown = 0x80;
constexpr int kPadAxisMin = -1000;
constexpr int kPadAxisMax = 1000;

struct PadState {
    int32_t x;  // axis 1, kPadAxisMin..kPadAxisMax, 0 at rest
    int32_t y;  // axis 2
    uint8_t buttons[128];
};

struct PadCaps {
    int32_t axes;
    int32_t buttons;
    int32_t hats;
};

class PadDevice {
public:
    PadDevice() = default;
    ~PadDevice() { close(); }
    PadDevice(const PadDevice&) = delete;
    PadDevice& operator=(const PadDevice&) = delete;

    // Opens the first attached pad: 0, or -1 when there is none (or the
    // input service is not running). The device starts unacquired.
    int open();
    void close();
    bool isOpen() const { return m_open; }

    // 0; kInputLost while the pad is unplugged and no other pad is attached.
    int acquire();
    void unacquire() { m_acquired = false; }

    // Brings the pad's state up to date: 0; kInputNotAcquired; kInputLost
    // when the pad was unplugged (the device is unacquired from then on).
    int poll();
    // The state read by the last poll: 0, or the same failures as poll (the
    // state is zeroed then).
    int getState(PadState* state);
    // Counts of the open pad: 0, or -1 when none is open.
    int getCaps(PadCaps* caps) const;

private:
    bool attached() const;
    void release();

    bool m_open = false;
    bool m_acquired = false;
    // The SDL joystick instance we hold one reference to, -1 for none.
    // Instance numbers are never reused, so a stale one finds nothing.
    int32_t m_instance = -1;
};

struct JoystickPos {
    uint32_t x;
    uint32_t y;
    uint32_t buttons;  // bit n set while button n is pressed (n < 32)
};

struct JoystickCaps {
    uint32_t xMin, xMax;
    uint32_t yMin, yMax;
    uint32_t buttons;  // number of buttons, at most 32
};

// Joystick 0 or 1 (the first two attached): 0, or -1 when it is not there.
int getJoystickPos(int id, JoystickPos* pos);
int getJoystickCaps(int id, JoystickCaps* caps);

}  // namespace platform
