// On the OpenGL device: the main menu of the sample data after its intro,
// read back and left as a PNG for a person to look at.
#include <gtest/gtest.h>

#include "title/title_fixture.hpp"

#include "platform/gfx/window.hpp"
#include "support/picture.hpp"

namespace {

using namespace titletest;
using testsupport::Picture;

class TitlePicture : public TitleTest {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        ASSERT_TRUE(testsupport::openGlDevice("title picture", m_window, g_mother.m_device));
        TitleTest::SetUp();
    }
    void TearDown() override {
        TitleTest::TearDown();
        g_mother.m_device.reset();
    }

    Picture draw(const std::string& name) {
        platform::Device* d = g_mother.m_device.get();
        d->setRenderState(platform::RenderState::ZEnable, 0);
        d->setRenderState(platform::RenderState::AlphaBlendEnable, 1);
        m_ctrl->invalidateSprtRenderState();
        g_mother.setupCameras();
        g_mother.selectCamera(1);
        EXPECT_EQ(d->beginScene(), 0);
        d->clear(0, nullptr, platform::ClearFlag::Target, 0xFF000000u, 1.0f);
        for (int layer = 0; layer < SprtCtrlInf::kWorldLayers; ++layer) m_ctrl->drawLayer(layer);
        m_ctrl->flushSprtBatch();
        d->endScene();
        Picture p = testsupport::readBackBuffer(*d);
        testsupport::savePng(p, name);
        return p;
    }

    std::unique_ptr<platform::Window> m_window;
};

uint32_t lum(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); }

TEST_F(TitlePicture, MainMenuOfTheSampleData) {
    ASSERT_NE(startToMenu(), nullptr);
    frames(40);
    const Picture p = draw("title_main_menu.png");
    ASSERT_EQ(p.width, 640u);
    ASSERT_EQ(p.height, 480u);
    // The background covers the screen; the items' text lies on the right,
    // the chosen one (Start, y 228) in yellow.
    EXPECT_GT(lum(p.at(20, 460)), 0u) << "the background";
    int bright = 0, yellow = 0;
    for (uint32_t y = 216; y < 420; ++y)
        for (uint32_t x = 420; x < 560; ++x) {
            const uint32_t c = p.at(x, y);
            if (lum(c) > 400) ++bright;
            if (y < 240 && ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 120) ++yellow;
        }
    EXPECT_GT(bright, 100) << "the menu's labels";
    EXPECT_GT(yellow, 20) << "the chosen item";
}

}  // namespace
