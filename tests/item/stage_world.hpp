#pragma once
// Items, lasers and the Vog on the real stage objects: the null device (or
// the OpenGL one for pictures) and the task chains, an archive with the
// sample bullet.anm (every item, laser and cancel sprite at its number), a
// glyph file for the score pop-ups, the player's sprite and shot files and
// an enemy script in the assembler's text form; the real player, bullets,
// items, lasers, effects, enemies, score pop-ups and Vog. Frames run by
// hand through the calc chain, pictures through the draw chain.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/device_setup.hpp"
#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "enemy/enemy_world.hpp"  // assemble, at
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/effect.hpp"
#include "game/play/enemy.hpp"
#include "game/play/item.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"
#include "game/play/smollscore.hpp"
#include "game/play/vog.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "player/play_world.hpp"  // baseSht
#include "sample/sample_bullet.hpp"
#include "support/picture.hpp"
#include "support/sprite_world.hpp"
#include "support/test_support.hpp"

namespace stagetest {

using platform::Vec3;

// A glyph file standing in for the text layer's ascii.anm: one 8 x 16
// sprite per number up to 226 (the pop-ups' digits and fades), each script
// showing sprite 196 and waiting.
inline std::vector<uint8_t> glyphAnm() {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 256, 256);
    for (int n = 0; n < 230; ++n) e.sprites.push_back({float(8 * (n % 32)), float(16 * (n / 32)), 8, 16});
    for (int n = 0; n < 200; ++n)
        e.scripts.push_back({anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(196)}), anmbuild::instr(SPRTOP_WAIT, 0)});
    return anmbuild::build({e}).bytes;
}

// The enemy script every world loads unless a test gives its own: "main"
// and the Vog's subs wait (the saucer reads nothing but stays alive).
inline const char* const kDefaultScript =
    "sub main\n"
    "1000000 nop\n"
    "sub VOG_Red\n"
    "1000000 nop\n"
    "sub VOG_Blue\n"
    "1000000 nop\n"
    "sub VOG_Green\n"
    "1000000 nop\n"
    "sub VOG_Rainbow\n"
    "1000000 nop\n"
    "sub VOG_EtBreak2\n"
    "1000000 nop\n";

class StageWorld : public ::testing::Test {
protected:
    // gl: the OpenGL device under the offscreen driver, else the null device.
    void SetUp() override { setUpDevice(false); }

    void setUpDevice(bool gl) {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
        g_gameSpeed.reset();
        g_rand.setSeed(0x1357);
        g_input = InputInf{};
        ASSERT_TRUE(testsupport::openWorldDevice(gl, "stage test", m_window, m_device, m_gfx));
        if (gl) setRenderStates();
        testsupport::startSpriteWorld(m_gfx, m_funcCtrl, m_ctrl);
    }

    void TearDown() override {
        VogInf::deleteGlobal();
        SmollScoreInf::deleteGlobal();
        EnemyCtrlInf::deleteGlobal();
        PlayerInf::deleteGlobal();
        EffectInf::deleteGlobal();
        LaserInf::deleteGlobal();
        ItemInf::deleteGlobal();
        BulletInf::deleteGlobal();
        if (m_ctrl) m_ctrl->releaseUnitQuad();
        testsupport::endSpriteWorld(m_ctrl, m_funcCtrl);
        m_device.reset();
        if (g_mother.m_device.get() == m_gfx) {
            g_mother.m_camera = nullptr;
            g_mother.m_device.reset();
        }
        m_gfx = nullptr;
        m_window.reset();
        g_gameStateInf = GameStateInf{};
        g_gameStateInf.m_difficulty = 1;
        g_gameStateInf.m_powerPerLevel = 1;
        g_gameSpeed.reset();
        g_input = InputInf{};
    }

    // Mounts the archive, loads the sprite files and makes every stage
    // object with its tasks on, the player of type 0 in the normal state at
    // (0, 400) and vulnerable unless `invulnerable`.
    PlayerInf* start(const std::string& script = kDefaultScript, int32_t power = 100) {
        std::vector<arcwrite::Entry> files;
        files.push_back({"pl00.anm", anmbuild::waitingFile(40)});
        files.push_back({"bullet.anm", anmbuild::build(samplebullet::bulletAnm()).bytes});
        files.push_back({"ascii.anm", glyphAnm()});
        files.push_back({"pl00a.sht", shtbuild::build(playtest::baseSht())});
        files.push_back({"stage.ecl", enemytest::assemble(std::string(enemytest::kIncludeText) + script)});
        files.push_back({"enemy1.anm", anmbuild::waitingFile(80)});
        files.push_back({"enemy2.anm", anmbuild::waitingFile(80)});
        const std::string path = (m_dir / "kiroe.dat").string();
        EXPECT_EQ(arcwrite::writeArchive(path, files), 0);
        EXPECT_TRUE(g_arcFile.open(path.c_str()));
        if (::testing::Test::HasFailure()) return nullptr;
        m_ctrl->loadAnim(kPlayerSpriteSlot, "pl00.anm");
        m_ctrl->loadAnim(kBulletSpriteSlot, "bullet.anm");
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        m_ctrl->loadAnim(8, "enemy1.anm");
        m_ctrl->loadAnim(9, "enemy2.anm");
        m_ctrl->createUnitQuad();

        GameStateInf& gs = g_gameStateInf;
        gs.m_character = 0;
        gs.m_shotType = 0;
        gs.m_lives = 2;
        gs.m_bombs = 3;
        gs.m_stage = 1;
        gs.m_pointValue = 10000;  // 100 points
        gs.m_pointValueMax = 50000;
        gs.m_flags = 0;
        gs.m_rank = 0;
        EXPECT_NE(BulletInf::create(), nullptr);
        EXPECT_NE(ItemInf::create(), nullptr);
        EXPECT_NE(LaserInf::create(), nullptr);
        EXPECT_NE(SmollScoreInf::create(), nullptr);
        EXPECT_NE(VogInf::create(), nullptr);
        EXPECT_NE(EffectInf::create(), nullptr);
        PlayerInf* p = PlayerInf::create();
        EXPECT_NE(p, nullptr);
        EXPECT_NE(EnemyCtrlInf::create("stage.ecl"), nullptr);
        if (!p || ::testing::Test::HasFailure()) return nullptr;
        gs.m_power = power;
        g_bulletInf->setTasksActive(true);
        g_itemInf->setTasksActive(true);
        g_laserInf->setTasksActive(true);
        g_smollScoreInf->setTasksActive(true);
        g_vogInf->enableTasks();
        g_effectInf->setTasksActive(true);
        p->resetForStage();
        p->activate();
        g_enemyCtrlInf->enableTasks();
        // As at every stage start, "main" is the first enemy (id 0).
        g_enemyCtrlInf->addEnemy("main", EnemyParamInf{});
        p->m_invulnerableTimer.set(0);
        // Past the first 30 frames of the normal state, in which the player
        // cancels every bullet.
        p->m_timer.set(31);
        return p;
    }

    // The player moved to a play-field position (its boxes follow in the
    // next frame's player step, which runs before the items).
    static void placePlayer(float x, float y) {
        PlayerInf* p = g_playerInf;
        p->m_ix = static_cast<int32_t>(x * 128.0f);
        p->m_iy = static_cast<int32_t>(y * 128.0f);
        p->m_pos = {x, y, 0.0f};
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
    void drawFrame() {
        m_gfx->beginScene();
        g_funcCtrl->runDrawChain();
        m_ctrl->flushSprtBatch();
        m_gfx->endScene();
    }

    // Kills an enemy by the enemy's own damage step: this frame's damage is
    // far beyond its life (its death and drops follow in its next update).
    static void lethalDamage(EnemyInf* e) {
        e->m_damageCallback = [](EnemyInf*) -> int32_t { return 1000000; };
    }

    static int32_t itemsOfKind(int32_t kind) {
        int32_t n = 0;
        for (const ItemDataInf& it : g_itemInf->m_items) n += it.m_state != ITEMST_FREE && it.m_kind == kind ? 1 : 0;
        return n;
    }
    static int32_t liveLasers() { return g_laserInf ? g_laserInf->count() : 0; }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Window> m_window;
    std::unique_ptr<platform::Device> m_device;  // the null device (the OpenGL one lives in the supervisor)
    platform::Device* m_gfx = nullptr;
    std::unique_ptr<FuncCtrlInf> m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
};

// A zero-filled laser block of a kind with the common fields.
inline LaserParamInf lineBlock(Vec3 origin, float angle, float initial, float full, float speed, float width) {
    LaserParamInf b{};
    b.line.m_origin = origin;
    b.line.m_angle = angle;
    b.line.m_initialLength = initial;
    b.line.m_fullLength = full;
    b.line.m_speed = speed;
    b.line.m_width = width;
    b.line.m_type = 7;
    b.line.m_colour = 2;
    b.line.m_spawnSound = -1;
    b.line.m_transitionSound = -1;
    return b;
}

inline LaserParamInf infiniteBlock(Vec3 origin, float angle, float length, float width, int32_t warn, int32_t widen,
                                   int32_t full, int32_t narrow) {
    LaserParamInf b{};
    b.infinite.m_origin = origin;
    b.infinite.m_angle = angle;
    b.infinite.m_fullLength = length;
    b.infinite.m_initialLength = length;
    b.infinite.m_fullWidth = width;
    b.infinite.m_growthSpeed = 8.0f;
    b.infinite.m_warnFrames = warn;
    b.infinite.m_widenFrames = widen;
    b.infinite.m_fullFrames = full;
    b.infinite.m_narrowFrames = narrow;
    b.infinite.m_type = 7;
    b.infinite.m_colour = 4;
    b.infinite.m_spawnSound = -1;
    return b;
}

inline LaserParamInf curveBlock(Vec3 origin, float angle, float speed, float width, int32_t points) {
    LaserParamInf b{};
    b.curve.m_origin = origin;
    b.curve.m_angle = angle;
    b.curve.m_speed = speed;
    b.curve.m_width = width;
    b.curve.m_pointCount = points;
    b.curve.m_type = 0;
    b.curve.m_colour = 1;
    b.curve.m_spawnSound = -1;
    b.curve.m_transitionSound = -1;
    return b;
}

}  // namespace stagetest
