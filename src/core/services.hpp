#pragma once
// The sprite manager's drawing steps that the frame loop, the device set-up
// and the supervisor call at fixed places. Each does nothing while there is
// no sprite manager (before start-up has created it, after teardown).

void spriteResetBatch();           // the start of a scene
void spriteInvalidateStateCache(); // the device's states changed behind the cache
// Before every present. Screen grabs are requested by callers of
// SprtCtrlInf::grabScreen, which copies at once on the main thread; nothing
// is queued between frames, so there is nothing left to run here.
void runPendingScreenGrabs();
