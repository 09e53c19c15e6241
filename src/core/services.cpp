/*
 * Forwards batch and state-cache resets to the sprite manager while one exists.
 */
#include "core/services.hpp"

#include "core/sprtanim.hpp"

void spriteResetBatch() {
    if (g_sprtCtrl) g_sprtCtrl->resetSprtBatch();
}

void spriteInvalidateStateCache() {
    if (g_sprtCtrl) g_sprtCtrl->invalidateSprtRenderState();
}

void runPendingScreenGrabs() {}
