#pragma once
// The game object on the OpenGL device of an offscreen window: frames of
// play run their calc chain only, as the frame loop does between drawn
// frames; a picture frame runs the draw chain and is read back, and is
// left in the test output.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/device_setup.hpp"
#include "core/textrender.hpp"
#include "game/ascii.hpp"
#include "game_world.hpp"
#include "platform/gfx/window.hpp"
#include "support/picture.hpp"

namespace gametest {

// A rectangle of the screen, [x0, x1) x [y0, y1).
struct Area {
    uint32_t x0, y0, x1, y1;
};

// The contrast of a light text against what is behind it: the text's core
// (the brightest 2 % of its rectangle) against the middle luminance of the
// backdrop's rectangle (an empty part of the same box, or the same place
// pictured without the text).
inline double textContrast(const testsupport::Picture& text, const Area& t, const testsupport::Picture& behind,
                           const Area& b) {
    return testsupport::contrastRatio(testsupport::luminancePercentile(text, t.x0, t.y0, t.x1, t.y1, 98),
                                      testsupport::luminancePercentile(behind, b.x0, b.y0, b.x1, b.y1, 50));
}

class FieldPicture : public GameWorld {
protected:
    void SetUp() override {
        GameWorld::SetUp();
        if (HasFatalFailure()) return;
        // The sprite manager leaves its tasks to the chains' own end, so the
        // chains go with it.
        m_ctrl.reset();
        m_funcCtrl = std::make_unique<FuncCtrlInf>();
        g_funcCtrl = m_funcCtrl.get();
        ASSERT_TRUE(testsupport::openGlDevice("stage play test", m_window, g_mother.m_device));
        for (CameraInf& c : g_mother.m_cameras) c = CameraInf{};
        g_mother.setupCameras();
        setRenderStates();
        m_ctrl = std::make_unique<SprtCtrlInf>(g_mother.m_device.get());
        g_sprtCtrl = m_ctrl.get();
        m_ctrl->createUnitQuad();
        // Card names and dialogue lines are printed into sprite textures.
        ASSERT_EQ(initTextRenderer(), 0);
    }
    void TearDown() override {
        if (m_ctrl) m_ctrl->releaseUnitQuad();
        releaseTextRenderer();
        deleteTextFonts();
        GameWorld::TearDown();
        g_mother.m_device.reset();
        m_window.reset();
    }

    static void calcFrame() {
        g_input.m_livePrev = g_input.m_live;
        g_input.m_live = 0;
        g_input.updateLive();
        pump();
        g_funcCtrl->runCalcChain();
    }
    // The draw chain of the frame, read back; saved as `name` unless it is
    // empty.
    testsupport::Picture picture(const std::string& name) {
        platform::Device& d = *g_mother.m_device;
        // The texts the draw queues (the side panel's and the card's
        // figures, for this frame only) go again after it, as the next calc
        // would drop them: a second picture of the frame draws them once.
        const int32_t queued = g_asciiInf ? g_asciiInf->m_textCount : 0;
        d.beginScene();
        d.clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF000000u, 1.0f);
        m_ctrl->resetSprtBatch();
        m_ctrl->invalidateSprtRenderState();
        g_funcCtrl->runDrawChain();
        m_ctrl->flushSprtBatch();
        d.endScene();
        if (g_asciiInf) g_asciiInf->m_textCount = queued;
        testsupport::Picture p = testsupport::readBackBuffer(d);
        if (!name.empty()) testsupport::savePng(p, name);
        return p;
    }

    // The same frame drawn again with the sprites by these ids (and what
    // draws with their alpha) hidden: what is behind them. Nothing is
    // saved, and the sprites get their colours back.
    testsupport::Picture pictureWithout(const std::vector<int32_t>& ids) {
        std::vector<std::pair<SprtInf*, uint32_t>> hidden;
        for (int32_t id : ids)
            if (SprtInf* s = id ? m_ctrl->findSprt(id) : nullptr) {
                hidden.push_back({s, s->m_color});
                s->m_color &= 0x00FFFFFFu;
            }
        testsupport::Picture p = picture("");
        for (auto& [s, colour] : hidden) s->m_color = colour;
        return p;
    }

    std::unique_ptr<platform::Window> m_window;
};

}  // namespace gametest
