#pragma once
// Pixel tests of the text layer and the screens drawn over it: the task
// chains and a sprite manager on the OpenGL device with the text renderer
// ready, the fixed states the game draws its sprites with, and all of it
// given back at the end so the next test starts from nothing.

#include <gtest/gtest.h>

#include <memory>

#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/textrender.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/text/text_context.hpp"

namespace testsupport {

// The chains and the sprite manager published as the game's own, and the
// text renderer the sprites' printed texts need.
inline ::testing::AssertionResult startTextScene(FuncCtrlInf& chains, std::unique_ptr<SprtCtrlInf>& ctrl,
                                                 platform::Device* device) {
    g_funcCtrl = &chains;
    ctrl = std::make_unique<SprtCtrlInf>(device);
    g_sprtCtrl = ctrl.get();
    if (initTextRenderer() != 0) return ::testing::AssertionFailure() << "no text renderer";
    return ::testing::AssertionSuccess();
}

// The fixed states the game draws sprites with, on camera 1 (the whole
// screen); the sprite manager forgets the states it believes are set.
inline void spriteDrawStates(platform::Device& d, SprtCtrlInf& ctrl) {
    d.setRenderState(platform::RenderState::ZEnable, 0);
    d.setRenderState(platform::RenderState::AlphaBlendEnable, 1);
    d.setStageState(0, platform::StageState::ColorArg1, platform::TexArg::Texture);
    d.setStageState(0, platform::StageState::AlphaArg1, platform::TexArg::Texture);
    ctrl.invalidateSprtRenderState();
    g_mother.setupCameras();
    g_mother.selectCamera(1);
}

// The sprite manager with its files, the chains, the text renderer and
// its fonts, the archive and the device, given back.
inline void endTextScene(std::unique_ptr<SprtCtrlInf>& ctrl) {
    if (ctrl)
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) ctrl->releaseAnim(slot);
    ctrl.reset();
    g_sprtCtrl = nullptr;
    g_funcCtrl = nullptr;
    releaseTextRenderer();
    deleteTextFonts();
    platform::setTextLog(nullptr);
    g_arcFile.close();
    g_mother.m_device.reset();
}

}  // namespace testsupport
