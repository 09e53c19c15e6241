#pragma once
// The engine's debug trace. The file layer, the scene switch and the music
// stream describe what they do here; the sink prints nothing, since nothing
// the program relies on goes through it. Only LogInf text reaches the log.

[[gnu::format(printf, 1, 2)]] inline void debugLog(const char* /*format*/, ...) {}
