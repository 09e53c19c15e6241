// On the OpenGL device: the sample data's two ending pictures side by side
// as the staff roll shows them (scripts 1 and 2 at half size), after their
// fade-in, read back and left as a PNG file for a person to look at.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "game/menu/ending.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "sample/sample_ending.hpp"
#include "support/picture.hpp"
#include "support/test_support.hpp"

namespace {

using namespace platform;

TEST(EndingPicture, TheSamplePicturesOfTheStaffRoll) {
    if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
    testsupport::TempDir dir{true};
    WindowDesc desc;
    desc.title = "ending picture";
    std::unique_ptr<Window> window = Window::create(desc);
    ASSERT_TRUE(window) << "no window (is SDL_VIDEODRIVER=offscreen set?)";
    std::string error;
    g_mother.m_device = createGlDevice(*window, PresentParams{}, &error);
    ASSERT_TRUE(g_mother.m_device) << error;
    Device* d = g_mother.m_device.get();
    const std::string archive = (dir / "kiroe.dat").string();
    ASSERT_EQ(arcwrite::writeArchive(archive, sampleending::endingFiles()), 0);
    ASSERT_TRUE(g_arcFile.open(archive.c_str()));
    FuncCtrlInf chains;
    g_funcCtrl = &chains;
    auto ctrl = std::make_unique<SprtCtrlInf>(d);
    g_sprtCtrl = ctrl.get();
    ctrl->loadAnim(kEndingFirstPictureSlot, "end_night.anm");
    ctrl->loadAnim(kEndingFirstPictureSlot + 1, "end_dawn.anm");
    int32_t left = 0, right = 0;
    ctrl->createSprt(kEndingSpriteLayer, nullptr, ctrl->anim(kEndingFirstPictureSlot + 1), &left, 1, 0);
    ctrl->createSprt(kEndingSpriteLayer, nullptr, ctrl->anim(kEndingFirstPictureSlot), &right, 2, 0);
    for (int n = 0; n < 70; ++n) chains.runCalcChain();  // the 60-frame fade-in

    d->setRenderState(RenderState::ZEnable, 0);
    d->setRenderState(RenderState::AlphaBlendEnable, 1);
    d->setStageState(0, StageState::ColorArg1, TexArg::Texture);
    d->setStageState(0, StageState::AlphaArg1, TexArg::Texture);
    ctrl->invalidateSprtRenderState();
    g_mother.setupCameras();
    g_mother.selectCamera(1);
    ASSERT_EQ(d->beginScene(), 0);
    d->clear(0, nullptr, ClearFlag::Target, 0xFF000000u, 1.0f);
    for (int32_t id : {left, right})
        if (SprtInf* s = ctrl->findSprt(id)) ctrl->drawSprt(s);
    ctrl->flushSprtBatch();
    d->endScene();
    const testsupport::Picture p = testsupport::readBackBuffer(*d);
    testsupport::savePng(p, "ending_staff_pictures.png");

    // Half-size 128 x 128 pictures centred on (160, 176) and (480, 176):
    // dawn on the left (warm horizon), night on the right (dark blue sky);
    // black between them.
    auto red = [&](int x, int y) { return (p.at(x, y) >> 16) & 0xFF; };
    auto blue = [&](int x, int y) { return p.at(x, y) & 0xFF; };
    EXPECT_GT(red(140, 200), 150) << "the dawn's horizon";
    EXPECT_LT(red(470, 125), 40) << "the night sky";
    EXPECT_GT(blue(470, 125), 30);
    EXPECT_EQ(p.at(320, 176) & 0xFFFFFF, 0u);

    for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) ctrl->releaseAnim(slot);
    ctrl.reset();
    g_sprtCtrl = nullptr;
    g_funcCtrl = nullptr;
    g_arcFile.close();
    g_mother.m_device.reset();
}

}  // namespace
