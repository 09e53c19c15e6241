/*
 * Answers each keyboard query through the installed hook, or with a default snapshot while none is
 * set.
 */
#include "platform/system/keyboard_snapshot.hpp"

namespace platform {

namespace {
KeyboardSnapshotFn g_snapshotHook = nullptr;
}

void setKeyboardSnapshotHook(KeyboardSnapshotFn fn) { g_snapshotHook = fn; }

KeyboardSnapshot keyboardSnapshot() { return g_snapshotHook ? g_snapshotHook() : KeyboardSnapshot{}; }

}  // namespace platform
