#include "core/services.hpp"

// The sprite drawing has no batch reset, state cache or queued screen grabs
// yet: nothing to do.
void spriteResetBatch() {}
void spriteInvalidateStateCache() {}
void runPendingScreenGrabs() {}
