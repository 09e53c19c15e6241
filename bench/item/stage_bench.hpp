/*
 * Builds a small playable stage in the process's global objects and takes it down again.
 * World::open writes a temporary archive, opens it as the global archive, loads the sprite files
 * from it and then creates the game managers on top. A benchmark then runs the managers' calc and
 * draw steps, calling endDraw after each draw, and finishes with close. Since the state is global,
 * only one World can be open at a time.
 */
#pragma once
// The stage objects the item and laser benchmarks run on: the null device,
// the task chains, an archive with the sample bullet.anm, the player's
// sprite and shot files; the real bullets, items, lasers, score pop-ups and
// Vog, and the player standing still at the bottom right of the field.

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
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
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "sample/sample_bullet.hpp"
#include "sht/shtbuilder.hpp"

namespace stagebench {

// Each script selects sprite 0, the only one, and then waits, so the scripts differ only in their
// number.
inline std::vector<uint8_t> waitingAnm(int scripts) {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 64, 64);
    e.sprites.push_back({0, 0, 16, 16});
    for (int n = 0; n < scripts; ++n)
        e.scripts.push_back({anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(0)}), anmbuild::instr(SPRTOP_WAIT, 0)});
    return anmbuild::build({e}).bytes;
}

// Owns the two controllers, while g_funcCtrl and g_sprtCtrl merely point at them. No destructor
// clears those globals, so the user calls close() before the World goes out of scope.
struct World {
    std::filesystem::path dir;
    std::unique_ptr<FuncCtrlInf> funcCtrl;
    std::unique_ptr<SprtCtrlInf> ctrl;

    bool open(const char* name) {
        // The locks outlive close(), so a later World in the same process finds them live and must
        // not set them up twice.
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_mother.m_device = platform::createNullDevice(platform::PresentParams{});
        if (!g_mother.m_device) return false;
        funcCtrl = std::make_unique<FuncCtrlInf>();
        g_funcCtrl = funcCtrl.get();
        ctrl = std::make_unique<SprtCtrlInf>(g_mother.m_device.get());
        g_sprtCtrl = ctrl.get();

        // The process id keeps two runs at the same time out of each other's directory.
        dir = std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        shtbuild::ShtFile sht;
        sht.levels = 4;
        sht.tables.resize(10);
        std::vector<arcwrite::Entry> files = {{"bullet.anm", anmbuild::build(samplebullet::bulletAnm()).bytes},
                                              {"pl00.anm", waitingAnm(40)},
                                              {"pl00a.sht", shtbuild::build(sht)}};
        const std::string arc = (dir / "kiroe.dat").string();
        if (arcwrite::writeArchive(arc, files) != 0 || !g_arcFile.open(arc.c_str())) return false;
        ctrl->loadAnim(kBulletAnimSlot, "bullet.anm");
        ctrl->loadAnim(kPlayerSpriteSlot, "pl00.anm");
        // Starts from fresh values, so nothing carries over from an earlier World.
        g_gameStateInf = GameStateInf{};
        g_gameStateInf.m_pointValue = 10000;
        g_gameStateInf.m_pointValueMax = 50000;
        g_gameStateInf.m_stage = 1;
        if (!BulletInf::create() || !ItemInf::create() || !LaserInf::create() || !SmollScoreInf::create() ||
            !VogInf::create() || !PlayerInf::create())
            return false;
        g_playerInf->resetForStage();
        // Positions are passed in 128ths: 160 * 128 = 20480 stands for 160. The boxes are updated
        // afterwards so that they lie around the new place.
        g_playerInf->restorePosition(160 * 128, 430 * 128);
        g_playerInf->updateBoxes();
        // Tested against, never hit.
        g_playerInf->m_playerFlags |= PLAYER_UNTOUCHABLE;
        return true;
    }

    // Undoes open() from the top down. The managers go while the sprite controller still exists,
    // the animations are released through it, and it goes before the device whose pointer it was
    // given.
    void close() {
        PlayerInf::deleteGlobal();
        VogInf::deleteGlobal();
        SmollScoreInf::deleteGlobal();
        LaserInf::deleteGlobal();
        ItemInf::deleteGlobal();
        BulletInf::deleteGlobal();
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) ctrl->releaseAnim(slot);
        ctrl.reset();
        g_sprtCtrl = nullptr;
        funcCtrl.reset();
        g_funcCtrl = nullptr;
        g_mother.m_device.reset();
        // The archive lies in the directory, so it is closed before the directory is removed.
        g_arcFile.close();
        std::filesystem::remove_all(dir);
    }

    // The frame's quads drawn and the batch rewound, as after a present.
    static void endDraw() {
        // Flush first: rewinding the batch before it would lose the quads still waiting.
        g_sprtCtrl->flushSprtBatch();
        g_sprtCtrl->resetSprtBatch();
    }
};

}  // namespace stagebench
