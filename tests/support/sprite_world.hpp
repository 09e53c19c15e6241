#pragma once
// What the tests of the screens and the stage objects share: the task
// chains and a sprite manager published as the game's own and given back
// with every file they hold, the device a stage world draws on, small
// sprite files whose sprites stay alive, and the sound system's requests
// read and emptied by hand (the frame loop plays and empties them; frames
// run by a test do not).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "support/picture.hpp"

namespace testsupport {

// New chains and a sprite manager on the device, published.
inline void startSpriteWorld(platform::Device* device, std::unique_ptr<FuncCtrlInf>& chains,
                             std::unique_ptr<SprtCtrlInf>& ctrl) {
    chains = std::make_unique<FuncCtrlInf>();
    g_funcCtrl = chains.get();
    ctrl = std::make_unique<SprtCtrlInf>(device);
    g_sprtCtrl = ctrl.get();
}

// Every file the sprite manager holds given back, the manager and the
// chains deleted and unpublished, the archive closed.
inline void endSpriteWorld(std::unique_ptr<SprtCtrlInf>& ctrl, std::unique_ptr<FuncCtrlInf>& chains) {
    if (ctrl)
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) ctrl->releaseAnim(slot);
    ctrl.reset();
    g_sprtCtrl = nullptr;
    chains.reset();
    g_funcCtrl = nullptr;
    g_arcFile.close();
}

// The device a stage world draws on: with `gl` the OpenGL device of a
// window of this title, handed to the supervisor with fresh cameras (the
// drawing reaches the device and the cameras through it); else the null
// device, kept in `own`. `device` is the one in use.
inline ::testing::AssertionResult openWorldDevice(bool gl, const char* title, std::unique_ptr<platform::Window>& window,
                                                  std::unique_ptr<platform::Device>& own, platform::Device*& device) {
    if (!gl) {
        own = platform::createNullDevice(platform::PresentParams{});
        if (!own) return ::testing::AssertionFailure() << "no null device";
        device = own.get();
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult opened = openGlDevice(title, window, own);
    if (!opened) return opened;
    device = own.get();
    g_mother.m_device = std::move(own);
    for (CameraInf& c : g_mother.m_cameras) c = CameraInf{};
    g_mother.setupCameras();
    return ::testing::AssertionSuccess();
}

// The sprite of this id, or null (id 0 names no sprite).
inline SprtInf* spriteOf(SprtCtrlInf& ctrl, int32_t id) { return id ? ctrl.findSprt(id) : nullptr; }
// Deleted, or marked for deletion at the next sprite calc.
inline bool spriteGone(SprtCtrlInf& ctrl, int32_t id) {
    const SprtInf* s = spriteOf(ctrl, id);
    return !s || (s->m_flags & SPRT_DELETE);
}
// The interrupt the sprite will take at its next calc; -1 without a sprite.
inline int pendingInterrupt(SprtCtrlInf& ctrl, int32_t id) {
    const SprtInf* s = spriteOf(ctrl, id);
    return s ? s->m_pendingInterrupt : -1;
}

// One 16 x 16 texture with `sprites` sprites of 8 x 8 and `scripts`
// scripts; script n shows sprite n % sprites and waits for an interrupt,
// so its sprite stays alive.
inline anmbuild::Entry plainAnmEntry(int sprites, int scripts) {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 16, 16);
    for (int n = 0; n < sprites; ++n) e.sprites.push_back({0, 0, 8, 8});
    for (int n = 0; n < scripts; ++n)
        e.scripts.push_back({anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(n % sprites)}),
                             anmbuild::instr(SPRTOP_WAIT, 0)});
    return e;
}
// The file of that one entry.
inline std::vector<uint8_t> plainAnm(int sprites, int scripts) {
    return anmbuild::build({plainAnmEntry(sprites, scripts)}).bytes;
}

// The batch of effect requests, emptied.
inline void clearEffectBatch() {
    for (int i = 0; i < kSeBatchSize; ++i) {
        g_soundCtrl.m_batchIds[i] = -1;
        g_soundCtrl.m_batchCounts[i] = 0;
    }
}
// +n plays, -1 a stop request of the effect in the batch; 0 none.
inline int32_t effectRequest(int32_t id) {
    for (int i = 0; i < kSeBatchSize; ++i)
        if (g_soundCtrl.m_batchIds[i] == id) return g_soundCtrl.m_batchCounts[i];
    return 0;
}
// The effect batch and the music command queue, emptied.
inline void clearSoundRequests() {
    clearEffectBatch();
    for (SoundQueueInf& q : g_soundCtrl.m_queue) q = SoundQueueInf{};
}
// The queued music commands of one kind.
inline std::vector<SoundQueueInf> queuedSound(int cmd) {
    std::vector<SoundQueueInf> out;
    for (const SoundQueueInf& q : g_soundCtrl.m_queue)
        if (q.m_cmd == cmd) out.push_back(q);
    return out;
}

}  // namespace testsupport
