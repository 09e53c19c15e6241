#pragma once
// Message boxes of the platform layer.

#include <functional>
#include <string>

namespace platform {

enum class MessageIcon { Error, Warning, Information };
enum class MessageButtons { Ok, YesNo };

// Shows text under caption and waits for the user: true when confirmed (OK
// or Yes). With no display it writes caption and text to standard error and
// returns true, as if confirmed. Lines too long for the screen are wrapped.
// A termination signal (SIGTERM, SIGINT) while the box waits closes it, as
// the escape choice, and is then handled as it would have been without the
// box.
bool showMessageBox(const char* caption, const char* text, MessageIcon icon = MessageIcon::Error,
                    MessageButtons buttons = MessageButtons::Ok);

namespace messagebox {

// text with every line longer than `columns` broken at its last space
// within them, or at `columns` when there is none; line ends stay as they
// are.
std::string wrapLines(const std::string& text, size_t columns);

// Runs show() (which shows a box in a child process of the calling thread
// and waits for it) so that a SIGTERM or SIGINT meanwhile kills that child,
// which ends the wait. The signal's previous handling is back in place
// afterwards; the caught signal (0 for none) is stored in *signal, for the
// caller to raise again. Returns what show() returned.
int runInterruptible(const std::function<int()>& show, int* signal);

}  // namespace messagebox

}  // namespace platform
