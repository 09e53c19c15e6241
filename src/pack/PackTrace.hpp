#pragma once
// Debug trace of the file library. It prints nothing: the lines say what the
// archive reader did, and nothing in the program relies on them.

namespace Vrel {

[[gnu::format(printf, 1, 2)]] inline void packTrace(const char*, ...) {}

}  // namespace Vrel
