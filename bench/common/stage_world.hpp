#pragma once
// The stage objects the stage-play benchmarks run on: the null device as
// the mother's, the task chains, an archive of the benchmark's files in the
// sprite slots the managers take them from, and a fresh game state. World
// adds the real bullets, items, lasers, score pop-ups and Vog, and the
// player standing still at the bottom right of the field.

#include <cstdint>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "chains.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/game.hpp"
#include "game/play/item.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"
#include "game/play/smollscore.hpp"
#include "game/play/vog.hpp"
#include "platform/gfx/device.hpp"
#include "sample/sample_bullet.hpp"
#include "sht/shtbuilder.hpp"
#include "temp_archive.hpp"

namespace stagebench {

// The sample bullet.anm, the player's sprites and a shot file without shots.
inline std::vector<arcwrite::Entry> fieldFiles() {
    shtbuild::ShtFile sht;
    sht.levels = 4;
    sht.tables.resize(10);
    return {{"bullet.anm", anmbuild::build(samplebullet::bulletAnm()).bytes},
            {"pl00.anm", anmbuild::waitingFile(40)},
            {"pl00a.sht", shtbuild::build(sht)}};
}

struct Field {
    bench::TempArchive archive;
    bench::Chains chains;

    // `files` hold the "bullet.anm" and "pl00.anm" that are loaded.
    bool openFiles(const char* name, const std::vector<arcwrite::Entry>& files) {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_mother.m_device = platform::createNullDevice(platform::PresentParams{});
        if (!g_mother.m_device) return false;
        chains.open(g_mother.m_device.get());
        if (!archive.open(name, files)) return false;
        chains.ctrl->loadAnim(kBulletAnimSlot, "bullet.anm");
        chains.ctrl->loadAnim(kPlayerSpriteSlot, "pl00.anm");
        g_gameStateInf = GameStateInf{};
        return true;
    }

    // After the managers are deleted.
    void closeFiles() {
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) chains.ctrl->releaseAnim(slot);
        chains.close();
        g_mother.m_device.reset();
        archive.close();
    }

    // The player made for a stage, standing at (x, y) in 1/128 pixels:
    // tested against, but never hit, so that nothing is lost to it.
    static void standPlayer(int32_t x, int32_t y) {
        g_playerInf->resetForStage();
        g_playerInf->restorePosition(x, y);
        g_playerInf->updateBoxes();
        g_playerInf->m_playerFlags |= PLAYER_UNTOUCHABLE;
    }

    // The frame's quads drawn and the batch rewound, as after a present.
    static void endDraw() {
        g_sprtCtrl->flushSprtBatch();
        g_sprtCtrl->resetSprtBatch();
    }
};

struct World : Field {
    bool open(const char* name) {
        if (!openFiles(name, fieldFiles())) return false;
        g_gameStateInf.m_pointValue = 10000;
        g_gameStateInf.m_pointValueMax = 50000;
        g_gameStateInf.m_stage = 1;
        if (!BulletInf::create() || !ItemInf::create() || !LaserInf::create() || !SmollScoreInf::create() ||
            !VogInf::create() || !PlayerInf::create())
            return false;
        standPlayer(160 * 128, 430 * 128);
        return true;
    }

    void close() {
        PlayerInf::deleteGlobal();
        VogInf::deleteGlobal();
        SmollScoreInf::deleteGlobal();
        LaserInf::deleteGlobal();
        ItemInf::deleteGlobal();
        BulletInf::deleteGlobal();
        closeFiles();
    }
};

}  // namespace stagebench
