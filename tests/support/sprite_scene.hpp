#pragma once
// Pixel tests of the text layer and the screens drawn over it: the task
// chains and a sprite manager on the OpenGL device with the text renderer
// ready, the fixed states the game draws its sprites with, and all of it
// given back at the end so the next test starts from nothing. Used by the
// tests of tests/ascii, tests/ending, tests/front and tests/pause.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/textrender.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/text/text_context.hpp"
#include "support/picture.hpp"
#include "support/test_support.hpp"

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

// A test of such a scene: a window, the archive of the test's files in a
// temporary folder, and frames drawn over one background colour, read back
// and left as PNG files.
class TextScenePicture : public ::testing::Test {
protected:
    // A fatal failure here leaves the scene unopened; the caller returns.
    void openScene(const char* title, const std::vector<arcwrite::Entry>& files) {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        ASSERT_TRUE(openGlDevice(title, m_window, g_mother.m_device));
        m_device = g_mother.m_device.get();
        const std::string archive = (m_dir / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(archive, files), 0);
        ASSERT_TRUE(g_arcFile.open(archive.c_str()));
        ASSERT_TRUE(startTextScene(m_funcCtrl, m_ctrl, m_device));
    }

    void TearDown() override { endTextScene(m_ctrl); }

    // One frame in the sprite states: the background, what `drawing` draws,
    // the sprite batch flushed; the picture read back and saved as `name`.
    template <class Drawing>
    Picture drawFrame(uint32_t background, const std::string& name, Drawing drawing) {
        platform::Device* d = m_device;
        spriteDrawStates(*d, *m_ctrl);
        EXPECT_EQ(d->beginScene(), 0);
        d->clear(0, nullptr, platform::ClearFlag::Target, background, 1.0f);
        drawing();
        m_ctrl->flushSprtBatch();
        d->endScene();
        Picture p = readBackBuffer(*d);
        savePng(p, name);
        return p;
    }

    TempDir m_dir{true};
    std::unique_ptr<platform::Window> m_window;
    platform::Device* m_device = nullptr;
    FuncCtrlInf m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
};

}  // namespace testsupport
