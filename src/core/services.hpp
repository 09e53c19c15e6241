#pragma once
// The parts of the sprite manager's drawing that the frame and the
// supervisor call at fixed places, reached from here only until the
// sprite drawing provides them.

void spriteResetBatch();           // the start of a scene
void spriteInvalidateStateCache(); // the device's states changed behind the cache
void runPendingScreenGrabs();      // before every present
