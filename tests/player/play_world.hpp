#pragma once
// The stage objects the player plays with, over the null device and a task
// manager: an archive with the three player sprite files, the six shot-data
// files (built with tools/sht), bullet.anm and front.anm; the real bullet,
// item, laser, effect and bomb managers; the player of a chosen type. Frames
// run by hand through the calc chain with a game input word.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "game/gamestate.hpp"
#include "game/play/bomb.hpp"
#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/effect.hpp"
#include "game/play/enemy.hpp"
#include "game/play/item.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "sht/shtbuilder.hpp"
#include "support/sprite_world.hpp"
#include "support/test_support.hpp"

namespace playtest {

// Speeds every test file uses: 4, 2, 3 and 1.5 pixels a frame, so 512, 256,
// 384 and 192 in 1/128 pixel.
inline shtbuild::ShtFile baseSht(int32_t levels = 4) {
    shtbuild::ShtFile f;
    f.levels = levels;
    f.speed[0] = 4.0f;
    f.speed[1] = 2.0f;
    f.speed[2] = 3.0f;
    f.speed[3] = 1.5f;
    f.tables.resize(static_cast<size_t>(2 * (levels + 1)));
    // Distinct option rows: unfocused row r at (10 + r, -r), focused row r
    // at (-(20 + r), 2r); the overlap of the two arrays is left to the
    // focused rows, as a type-A file has it.
    for (int32_t r = 0; r < 10; ++r) f.setUnfocusedRow(r, 10.0f + float(r), -float(r));
    for (int32_t r = 0; r < 20; ++r) f.setFocusedRow(r, -(20.0f + float(r)), 2.0f * float(r));
    return f;
}


class PlayWorld : public ::testing::Test {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
        g_gameSpeed.reset();
        g_rand.setSeed(0x2468);
        g_input = InputInf{};
        m_device = platform::createNullDevice(platform::PresentParams{});
        ASSERT_NE(m_device, nullptr);
        testsupport::startSpriteWorld(m_device.get(), m_funcCtrl, m_ctrl);
        for (int t = 0; t < kPlayerTypeCount; ++t) m_sht[t] = baseSht();
    }

    void TearDown() override {
        BombInf::deleteGlobal();
        PlayerInf::deleteGlobal();
        EffectInf::deleteGlobal();
        LaserInf::deleteGlobal();
        ItemInf::deleteGlobal();
        EnemyCtrlInf::deleteGlobal();
        BulletInf::deleteGlobal();
        CardInf::deleteGlobal();
        testsupport::endSpriteWorld(m_ctrl, m_funcCtrl);
        g_gameStateInf = GameStateInf{};
        g_gameStateInf.m_difficulty = 1;
        g_gameStateInf.m_powerPerLevel = 1;
        g_gameSpeed.reset();
        g_input = InputInf{};
    }

    std::vector<arcwrite::Entry> files() const {
        static const char* const kShtNames[kPlayerTypeCount] = {"pl00a.sht", "pl00b.sht", "pl01a.sht",
                                                                 "pl01b.sht", "pl02a.sht", "pl02b.sht"};
        // Files given in front replace the defaults: a name is found at its
        // first entry.
        std::vector<arcwrite::Entry> out = m_frontFiles;
        for (const char* n : {"pl00.anm", "pl01.anm", "pl02.anm"}) out.push_back({n, anmbuild::waitingFile(40)});
        out.push_back({"bullet.anm", anmbuild::waitingFile(160)});
        out.push_back({"front.anm", anmbuild::waitingFile(40)});
        for (int t = 0; t < kPlayerTypeCount; ++t) out.push_back({kShtNames[t], shtbuild::build(m_sht[t])});
        for (const auto& extra : m_extraFiles) out.push_back(extra);
        return out;
    }

    void mount() {
        const std::string path = (m_dir / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, files()), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
    }

    // The run values of a fresh game of `type` at `power`.
    static void setRun(int32_t type, int32_t power) {
        GameStateInf& gs = g_gameStateInf;
        gs.m_character = type / 2;
        gs.m_shotType = type % 2;
        gs.m_lives = 2;
        gs.m_bombs = 3;
        gs.m_power = power;
        gs.m_pointValue = 10000;
        gs.m_pointValueMax = 50000;
        gs.m_flags = 0;
        gs.m_rank = 0;
    }

    // Mounts the archive, loads the sprite files on this thread and makes
    // the stage objects and the player, started as the stage start does.
    PlayerInf* start(int32_t type, int32_t power = 100) {
        mount();
        if (::testing::Test::HasFatalFailure()) return nullptr;
        static const char* const kAnm[3] = {"pl00.anm", "pl01.anm", "pl02.anm"};
        m_ctrl->loadAnim(kPlayerSpriteSlot, kAnm[type / 2]);
        m_ctrl->loadAnim(kBulletSpriteSlot, "bullet.anm");
        setRun(type, power);
        EXPECT_NE(BulletInf::create(), nullptr);
        EXPECT_NE(ItemInf::create(), nullptr);
        EXPECT_NE(LaserInf::create(), nullptr);
        EXPECT_NE(EffectInf::create(), nullptr);
        PlayerInf* p = PlayerInf::create();
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        g_gameStateInf.m_power = power;
        EXPECT_NE(BombInf::create(), nullptr);
        if (g_bulletInf) g_bulletInf->setTasksActive(true);
        if (g_itemInf) g_itemInf->setTasksActive(true);
        if (g_laserInf) g_laserInf->setTasksActive(true);
        if (g_effectInf) g_effectInf->setTasksActive(true);
        p->resetForStage();
        p->activate();
        return p;
    }

    // An enemy manager without enemies (a script file that does not exist),
    // for tests that need one to exist; tests with enemies make their own.
    static void makeEmptyEnemyManager() {
        EXPECT_NE(EnemyCtrlInf::create("none.ecl"), nullptr);
        if (g_enemyCtrlInf) g_enemyCtrlInf->enableTasks();
    }

    // One frame of play with `input` as the game word.
    void frame(uint32_t input = 0) {
        g_input.m_gamePrev = g_input.m_game;
        g_input.m_game = input;
        g_funcCtrl->runCalcChain();
    }
    void frames(int n, uint32_t input = 0) {
        for (int k = 0; k < n; ++k) frame(input);
    }

    static int liveShots(const PlayerInf* p) {
        int n = 0;
        for (const ShotInf& s : p->m_shots) n += s.m_state != SHOT_FREE ? 1 : 0;
        return n;
    }
    static int shotsInState(const PlayerInf* p, int32_t state) {
        int n = 0;
        for (const ShotInf& s : p->m_shots) n += s.m_state == state ? 1 : 0;
        return n;
    }
    static int activeAreas(const PlayerInf* p) {
        int n = 0;
        for (const DamageAreaInf& a : p->m_damageAreas) n += (a.m_flags & DAMAGE_AREA_ACTIVE) ? 1 : 0;
        return n;
    }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Device> m_device;
    std::unique_ptr<FuncCtrlInf> m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
    shtbuild::ShtFile m_sht[kPlayerTypeCount];
    std::vector<arcwrite::Entry> m_extraFiles;
    std::vector<arcwrite::Entry> m_frontFiles;
};

}  // namespace playtest
