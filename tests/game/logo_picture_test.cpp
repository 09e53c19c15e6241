// The sample stage 1 logo on the OpenGL device: the title banner (script 0)
// and the boss track's caption bar (script 2) as the side panel and the
// dialogue show them, left in the test output for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/device_setup.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "game/play/front.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/window.hpp"
#include "support/picture.hpp"
#include "support/sprite_world.hpp"
#include "support/test_support.hpp"

namespace {

class LogoPicture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        const std::string cmd = std::string("'") + MAKE_SAMPLE_BINARY + "' '" + m_dir.path().string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(g_arcFile.open((m_dir / "kiroe.dat").c_str()));
        ASSERT_TRUE(testsupport::openGlDevice("logo picture test", m_window, g_mother.m_device));
        for (CameraInf& c : g_mother.m_cameras) c = CameraInf{};
        g_mother.setupCameras();
        testsupport::startSpriteWorld(g_mother.m_device.get(), m_funcCtrl, m_ctrl);
        setRenderStates();
        m_ctrl->createUnitQuad();
    }
    void TearDown() override {
        if (m_ctrl) {
            m_ctrl->releaseUnitQuad();
            for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
        }
        m_ctrl.reset();
        g_sprtCtrl = nullptr;
        m_funcCtrl.reset();
        g_funcCtrl = nullptr;
        g_mother.m_device.reset();
        m_window.reset();
        g_arcFile.close();
    }

    // The sprite manager's calc tasks, then its layer of the side panel.
    testsupport::Picture drawFrame(bool keep, const std::string& name = "") {
        m_funcCtrl->runCalcChain();
        platform::Device& d = *g_mother.m_device;
        d.beginScene();
        d.clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF101828u, 1.0f);
        m_ctrl->resetSprtBatch();
        m_ctrl->invalidateSprtRenderState();
        g_mother.selectPixelCamera(1);
        m_ctrl->drawLayer(FrontInf::kSpriteLayer);
        m_ctrl->flushSprtBatch();
        d.endScene();
        testsupport::Picture p;
        if (keep) {
            p = testsupport::readBackBuffer(d);
            testsupport::savePng(p, name);
        }
        return p;
    }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Window> m_window;
    std::unique_ptr<FuncCtrlInf> m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
};

int litPixels(const testsupport::Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return testsupport::pixelsOtherThan(p, 0x101828, x0, y0, x1, y1);
}

TEST_F(LogoPicture, TheStageTitleBannerAndTheMusicCaption) {
    m_ctrl->loadAnim(FrontInf::kLogoSlot, "st01logo.anm");
    SprtGroupInf* logo = m_ctrl->anim(FrontInf::kLogoSlot);
    ASSERT_NE(logo, nullptr);
    int32_t banner = 0, caption = 0;
    m_ctrl->createSprt(FrontInf::kSpriteLayer, nullptr, logo, &banner, 0, 0);
    m_ctrl->createSprt(FrontInf::kSpriteLayer, nullptr, logo, &caption, 2, 0);
    for (int n = 0; n < 60; ++n) drawFrame(false);
    const testsupport::Picture p = drawFrame(true, "stage1_logo.png");
    // The banner centred on the field at (224, 196), 256 x 48; the "1" at
    // its middle.
    EXPECT_GT(litPixels(p, 108, 175, 338, 215), 5000);
    EXPECT_EQ(litPixels(p, 0, 0, 200, 150), 0);
    // The caption bar around (524, 456).
    EXPECT_GT(litPixels(p, 450, 450, 600, 462), 1000);
}

// The logos of stages 2-7 show their number in seven bars. The banner's
// top left is at (224 - 128, 196 - 24); the digit's box is 24 x 36 at its
// (116, 6), so the bars' centres on the screen are: top (224, 180), upper
// left (214, 188), upper right (234, 188), middle (224, 196), lower left
// (214, 206), lower right (234, 206), bottom (224, 212).
TEST_F(LogoPicture, EveryLaterStagesBannerShowsItsNumber) {
    struct Bar {
        uint32_t x, y;
    };
    const Bar bars[7] = {{224, 180}, {214, 188}, {234, 188}, {224, 196}, {214, 206}, {234, 206}, {224, 212}};
    // Which bars each digit lights, in the order above, as drawn on paper.
    const char* const lit[8] = {"", "", "1011101", "1011011", "0111010", "1101011", "1101111", "1010010"};
    for (int stage = 2; stage <= 7; ++stage) {
        SCOPED_TRACE(stage);
        const std::string name = "st0" + std::to_string(stage) + "logo.anm";
        m_ctrl->loadAnim(FrontInf::kLogoSlot, name.c_str());
        SprtGroupInf* logo = m_ctrl->anim(FrontInf::kLogoSlot);
        ASSERT_NE(logo, nullptr);
        int32_t banner = 0;
        m_ctrl->createSprt(FrontInf::kSpriteLayer, nullptr, logo, &banner, 0, 0);
        for (int n = 0; n < 60; ++n) drawFrame(false);
        const testsupport::Picture p = drawFrame(true, "stage" + std::to_string(stage) + "_logo.png");
        for (int b = 0; b < 7; ++b) {
            SCOPED_TRACE(b);
            const bool white = (p.at(bars[b].x, bars[b].y) & 0xFFFFFF) == 0xFFFFFF;
            EXPECT_EQ(white, lit[stage][b] == '1');
        }
        m_ctrl->deleteSprtByHandle(&banner);
        m_ctrl->releaseAnim(FrontInf::kLogoSlot);
    }
}

}  // namespace
