#pragma once
// The keyboard, read two ways:
//
// - KeyboardDevice: a 256-byte table indexed by scan code (platform::scan),
//   kKeyDown set while a key is down. Right Shift and right Control have
//   their own codes, so the left-side codes count only the left keys. The
//   device reads only while the application has the keyboard focus: it is
//   acquired while focused, reports kInputLost once when the focus goes, and
//   must then be acquired again.
// - the virtual-key table (platform::vkey), read and written like a
//   keyboard-state array; Shift, Control and Alt are set for either side.
//
// Both tables follow SDL's key events (real ones and those pushed with
// SDL_PushEvent) once initInput has run; losing the focus releases every key.

#include <cstdint>

namespace platform {

class KeyboardDevice {
public:
    KeyboardDevice() = default;
    ~KeyboardDevice() { close(); }
    KeyboardDevice(const KeyboardDevice&) = delete;
    KeyboardDevice& operator=(const KeyboardDevice&) = delete;

    // 0, or -1 when the input service is not running. The device starts
    // unacquired.
    int open();
    void close();
    bool isOpen() const { return m_open; }

    // 0 when the application has the keyboard focus (the device reads from
    // now on), -1 otherwise.
    int acquire();
    void unacquire() { m_acquired = false; }

    // Copies the scan-code table: 0; kInputNotAcquired when not acquired;
    // kInputLost when the focus went away since the device was acquired (it
    // is unacquired from then on). The table is zeroed on every failure.
    int getState(uint8_t table[256]);

private:
    bool m_open = false;
    bool m_acquired = false;
    uint32_t m_focusLosses = 0;
};

// The virtual-key table as it stands (nothing is down while the application
// has no focus).
void getVirtualKeyState(uint8_t table[256]);
// Replaces the virtual-key table; later key events change it from there.
void setVirtualKeyState(const uint8_t table[256]);

// Whether one of the program's windows has the keyboard focus.
bool hasKeyboardFocus();

// The keyboard as it is at start-up, before any window exists, as a
// virtual-key table: the modifier keys (Shift, Control, Alt, each side and
// either side) read from the X server's key map when there is one, together
// with SDL's own keyboard state and, while the input service runs, the
// tables above. Returns 0.
int readStartupKeyboard(uint8_t table[256]);

}  // namespace platform
