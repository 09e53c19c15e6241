#pragma once
// What the tests of the screens and the stage objects on the null device
// share: small sprite files whose sprites stay alive, and the sound
// system's requests read and emptied by hand (the frame loop plays and
// empties them; frames run by a test do not).

#include <cstdint>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"

namespace testsupport {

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
