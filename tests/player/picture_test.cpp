// The sample data's players on the OpenGL device: each character at full
// power with its options, shooting, drawn over the play field. The picture
// is left in the test output for a person to look at.

#include <string>

#include "core/device_setup.hpp"
#include "play_world.hpp"
#include "platform/gfx/window.hpp"
#include "sample/sample_player.hpp"
#include "support/picture.hpp"

namespace {

class PlayerPicture : public playtest::PlayWorld {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        g_gameSpeed.reset();
        g_rand.setSeed(0x2468);
        g_input = InputInf{};
        ASSERT_TRUE(testsupport::openGlDevice("player picture test", m_window, g_mother.m_device));
        for (CameraInf& c : g_mother.m_cameras) c = CameraInf{};
        g_mother.setupCameras();
        testsupport::startSpriteWorld(g_mother.m_device.get(), m_funcCtrl, m_ctrl);
        setRenderStates();
        m_ctrl->createUnitQuad();
        for (int t = 0; t < kPlayerTypeCount; ++t) m_sht[t] = playtest::baseSht();
        m_frontFiles = sampleplayer::playerFiles();
    }
    void TearDown() override {
        if (m_ctrl) m_ctrl->releaseUnitQuad();
        PlayWorld::TearDown();
        g_mother.m_device.reset();
        m_window.reset();
    }

    // The player sprite, then the option and shot layers, over a dark field.
    testsupport::Picture draw(const std::string& name) {
        platform::Device& d = *g_mother.m_device;
        d.beginScene();
        d.clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF101828u, 1.0f);
        m_ctrl->resetSprtBatch();
        m_ctrl->invalidateSprtRenderState();
        g_mother.selectPixelCamera(1);
        m_ctrl->drawLayer(12);
        PlayerInf::onDraw(g_playerInf);
        m_ctrl->drawLayer(23);
        m_ctrl->flushSprtBatch();
        d.endScene();
        testsupport::Picture p = testsupport::readBackBuffer(d);
        testsupport::savePng(p, name);
        return p;
    }

    std::unique_ptr<platform::Window> m_window;
};

int litPixels(const testsupport::Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return testsupport::pixelsOtherThan(p, 0x101828, x0, y0, x1, y1);
}

TEST_F(PlayerPicture, EachCharacterAtFullPowerShooting) {
    for (int32_t type : {0, 3, 4}) {
        PlayerInf* p = start(type, 400);
        ASSERT_NE(p, nullptr);
        frames(30);
        frames(12, INPUT_SHOT);
        const testsupport::Picture pic = draw("player_type" + std::to_string(type) + ".png");
        // The character at (224, 416) on the screen, shots above it.
        EXPECT_GT(litPixels(pic, 208, 392, 240, 440), 200) << type;
        EXPECT_GT(litPixels(pic, 124, 100, 324, 380), 100) << type;
        TearDown();
        SetUp();
    }
}

}  // namespace
