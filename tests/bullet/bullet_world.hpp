#pragma once
// The stage objects bullets play with, over the null device (or the OpenGL
// one) and a task manager: an archive with the sample bullet.anm, the player
// sprite files and shot data; the real bullet and item managers and a real
// player, placed by hand (its tasks stay off, so it holds still). Frames run
// by hand through the calc chain.

#include <gtest/gtest.h>

#include <cmath>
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
#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/item.hpp"
#include "game/play/player.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "sample/sample_bullet.hpp"
#include "sht/shtbuilder.hpp"
#include "support/picture.hpp"
#include "support/sprite_world.hpp"
#include "support/test_support.hpp"

namespace bullettest {


inline shtbuild::ShtFile playerSht() {
    shtbuild::ShtFile f;
    f.levels = 4;
    f.speed[0] = 4.0f;
    f.speed[1] = 2.0f;
    f.speed[2] = 3.0f;
    f.speed[3] = 1.5f;
    f.tables.resize(10);
    return f;
}

class BulletWorld : public ::testing::Test {
protected:
    void SetUp() override { setUpWorld(false); }

    void setUpWorld(bool gl) {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
        g_gameSpeed.reset();
        g_rand.setSeed(0x1357);
        g_input = InputInf{};
        g_gameStateInf = GameStateInf{};
        g_gameStateInf.m_pointValue = 10000;
        g_gameStateInf.m_pointValueMax = 50000;
        g_gameStateInf.m_powerPerLevel = 100;
        ASSERT_TRUE(testsupport::openWorldDevice(gl, "bullet picture test", m_window, m_device, m_gl));
        testsupport::startSpriteWorld(m_gl, m_funcCtrl, m_ctrl);
    }

    void TearDown() override {
        CardInf::deleteGlobal();
        PlayerInf::deleteGlobal();
        ItemInf::deleteGlobal();
        BulletInf::deleteGlobal();
        if (m_ctrl) m_ctrl->releaseUnitQuad();
        testsupport::endSpriteWorld(m_ctrl, m_funcCtrl);
        m_device.reset();
        if (m_window) {
            g_mother.m_camera = nullptr;
            g_mother.m_device.reset();
        }
        m_window.reset();
        g_gameStateInf = GameStateInf{};
        g_gameSpeed.reset();
    }

    void mount(bool withBullets = true) {
        std::vector<arcwrite::Entry> files;
        for (const char* n : {"pl00.anm", "pl01.anm", "pl02.anm"}) files.push_back({n, anmbuild::waitingFile(40)});
        for (const char* n : {"pl00a.sht", "pl00b.sht", "pl01a.sht", "pl01b.sht", "pl02a.sht", "pl02b.sht"})
            files.push_back({n, shtbuild::build(playerSht())});
        // Drawing the sample file takes a while: once per test program.
        static const std::vector<uint8_t> bulletFile = anmbuild::build(samplebullet::bulletAnm()).bytes;
        if (withBullets) files.push_back({"bullet.anm", bulletFile});
        for (const auto& extra : m_extra) files.push_back(extra);
        const std::string path = (m_dir / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, files), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
    }

    // The stage objects, tasks on as at a stage start; the player at
    // (0, 400), holding still.
    void start(bool withPlayer = true) {
        mount();
        if (::testing::Test::HasFatalFailure()) return;
        m_ctrl->loadAnim(kBulletAnimSlot, "bullet.anm");
        m_ctrl->loadAnim(kPlayerSpriteSlot, "pl00.anm");
        ASSERT_NE(BulletInf::create(), nullptr);
        ASSERT_NE(ItemInf::create(), nullptr);
        g_bulletInf->setTasksActive(true);
        g_itemInf->setTasksActive(true);
        if (withPlayer) {
            ASSERT_NE(PlayerInf::create(), nullptr);
            g_playerInf->resetForStage();
            placePlayer(0.0f, 400.0f);
        }
    }

    static void placePlayer(float x, float y) {
        PlayerInf* p = g_playerInf;
        p->restorePosition(static_cast<int32_t>(std::lround(x * 128.0f)), static_cast<int32_t>(std::lround(y * 128.0f)));
        p->updateBoxes();
    }

    // One frame of play: the calc chain (bullets, items; the sprite tasks).
    void frame() { g_funcCtrl->runCalcChain(); }
    void frames(int n) {
        for (int k = 0; k < n; ++k) frame();
    }

    // A shooter of one bullet of `type` straight at angle1 (aim mode 1).
    static BulletShooterInf single(int16_t type, int16_t color, platform::Vec3 origin, float angle, float speed) {
        BulletShooterInf s;
        s.m_type = type;
        s.m_color = color;
        s.m_origin = origin;
        s.m_angle1 = angle;
        s.m_speed1 = speed;
        s.m_ways = 1;
        s.m_rows = 1;
        s.m_aimMode = AIM_FAN;
        return s;
    }
    // Fires it and returns the bullet made (null when none was).
    static BulletDataInf* fire(const BulletShooterInf& s) {
        std::vector<uint16_t> before(kBulletPoolSize);
        for (int k = 0; k < kBulletPoolSize; ++k) before[k] = g_bulletInf->m_records[k].m_state;
        g_bulletInf->shoot(s);
        for (int k = 0; k < kBulletPoolSize; ++k)
            if (before[k] == BULLETSTATE_FREE && g_bulletInf->m_records[k].m_state != BULLETSTATE_FREE)
                return &g_bulletInf->m_records[k];
        return nullptr;
    }

    static int bulletsInState(uint16_t state) {
        int n = 0;
        for (int k = 0; k < kBulletPoolSize; ++k) n += g_bulletInf->m_records[k].m_state == state ? 1 : 0;
        return n;
    }
    static int liveBullets() { return kBulletPoolSize - bulletsInState(BULLETSTATE_FREE); }
    static int cancelItems() {
        int n = 0;
        for (const ItemDataInf& it : g_itemInf->m_items) n += (it.m_state != 0 && it.m_kind == ITEM_CANCEL) ? 1 : 0;
        return n;
    }
    // World sprites running a script of the bullet file.
    int worldSpritesOfScript(int32_t script) const {
        int n = 0;
        for (SprtNode* node = m_ctrl->m_worldHead; node; node = node->next)
            n += (node->sprite->m_file == g_bulletInf->m_anim && node->sprite->m_scriptIndex == script) ? 1 : 0;
        return n;
    }

    std::vector<arcwrite::Entry> m_extra;  // more archive entries
    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Window> m_window;
    std::unique_ptr<platform::Device> m_device;  // the null device (the OpenGL one is the supervisor's)
    platform::Device* m_gl = nullptr;            // the device drawn on
    std::unique_ptr<FuncCtrlInf> m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
};

}  // namespace bullettest
