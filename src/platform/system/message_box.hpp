#pragma once
// Message boxes of the platform layer.

namespace platform {

enum class MessageIcon { Error, Warning, Information };
enum class MessageButtons { Ok, YesNo };

// Shows text under caption and waits for the user: true when confirmed (OK
// or Yes). With no display it writes caption and text to standard error and
// returns true, as if confirmed.
bool showMessageBox(const char* caption, const char* text, MessageIcon icon = MessageIcon::Error,
                    MessageButtons buttons = MessageButtons::Ok);

}  // namespace platform
