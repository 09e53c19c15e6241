#pragma once
// The program launcher: starts a program with its arguments as a list
// (no shell takes part, so no argument is ever read as a command).

namespace Vrel {

// argv[0] is the program (a name without '/' is searched for on PATH), the
// list ends with a null pointer. With wait set, waits for the program to end
// and returns its exit code (128 + the signal when a signal ended it);
// without, returns 0 at once. -1 when the program cannot be started. Only
// the standard input, output and error are inherited.
int launchProgram(const char* const* argv, bool wait);

}  // namespace Vrel
