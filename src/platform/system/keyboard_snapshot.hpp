#pragma once
// The keyboard state at one moment, for the start-up test of the SHIFT key
// (it opens the video-mode dialog). The input layer installs the function
// that reads the keyboard; until then no key counts as held.

namespace platform {

struct KeyboardSnapshot {
    bool shift = false;  // either SHIFT key down
};

using KeyboardSnapshotFn = KeyboardSnapshot (*)();

// Installs the reader; null puts back the default that reports no key held.
void setKeyboardSnapshotHook(KeyboardSnapshotFn fn);
KeyboardSnapshot keyboardSnapshot();

}  // namespace platform
