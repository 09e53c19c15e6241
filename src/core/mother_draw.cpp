// The supervisor's eight draw passes, which frame the picture and compose it
// through the two off-screen render targets, and the composition sprites
// they draw those targets with.
#include <new>

#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/services.hpp"
#include "core/sprtanim.hpp"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

constexpr uint32_t kClearAll = platform::ClearFlag::Target | platform::ClearFlag::ZBuffer;

platform::Device* device() { return g_mother.m_device.get(); }

void flushBatch() {
    if (g_sprtCtrl) g_sprtCtrl->flushSprtBatch();
}

// Camera 2's viewport rectangle, the part of a render target that is
// cleared.
void clearCamera2Rect() {
    const platform::Viewport& v = g_mother.m_cameras[2].m_viewport;
    const platform::Rect r{static_cast<int32_t>(v.x), static_cast<int32_t>(v.y), static_cast<int32_t>(v.x + v.width),
                           static_cast<int32_t>(v.y + v.height)};
    device()->clear(1, &r, kClearAll, g_mother.m_clearColor, 1.0f);
}

void drawSprite(SprtInf* sprite) {
    if (g_sprtCtrl && sprite) g_sprtCtrl->drawSprt(sprite);
}

void drawLayer(int layer) {
    if (g_sprtCtrl) g_sprtCtrl->drawLayer(layer);
}

bool haveTargets() { return g_mother.m_renderTargetA != nullptr && device() != nullptr; }

int32_t drawBeginFrame(void*) {
    if (!device()) return 1;
    if (haveTargets()) {
        device()->clear(0, nullptr, kClearAll, kOpaqueWhite, 1.0f);
        device()->setRenderTarget(g_mother.m_renderTargetA);
        // The whole picture, not only camera 2's part: the side panel's
        // numbers are drawn into it outside that part every frame, and would
        // pile up on the last frames' digits.
        device()->clear(0, nullptr, kClearAll, g_mother.m_clearColor, 1.0f);
    } else {
        device()->clear(0, nullptr, kClearAll, g_mother.m_clearColor, 1.0f);
    }
    spriteInvalidateStateCache();
    g_mother.selectCamera(1);
    return 1;
}

int32_t drawTargetB(void*) {
    if (!haveTargets()) return 1;
    flushBatch();
    device()->setRenderTarget(g_mother.m_renderTargetB);
    clearCamera2Rect();
    return 1;
}

int32_t drawComposeA(void*) {
    if (!haveTargets()) return 1;
    device()->setRenderState(platform::RenderState::BlendOp, platform::BlendOp::Add);
    drawSprite(g_mother.m_composeSprt[0]);
    drawLayer(28);
    flushBatch();
    return 1;
}

int32_t drawTargetA(void*) {
    if (!haveTargets()) return 1;
    flushBatch();
    device()->setRenderTarget(g_mother.m_renderTargetA);
    clearCamera2Rect();
    return 1;
}

int32_t drawComposeB(void*) {
    if (!haveTargets()) return 1;
    device()->setRenderState(platform::RenderState::BlendOp, platform::BlendOp::Add);
    drawSprite(g_mother.m_composeSprt[1]);
    drawLayer(29);
    flushBatch();
    return 1;
}

int32_t drawTargetBackBuffer(void*) {
    if (!haveTargets()) return 1;
    flushBatch();
    device()->setRenderTarget(g_mother.m_backBuffer);
    device()->clear(0, nullptr, kClearAll, g_mother.m_clearColor, 1.0f);
    return 1;
}

int32_t drawComposeFinal(void*) {
    if (!haveTargets()) return 1;
    drawSprite(g_mother.m_composeSprt[2]);
    if (g_mother.m_composeSprt[2]) g_mother.m_composeSprt[2]->m_color = kOpaqueWhite;
    flushBatch();
    return 1;
}

int32_t drawEndFrame(void*) {
    flushBatch();
    g_mother.m_cameras[0].m_offsetX = 0.0f;
    g_mother.m_cameras[0].m_offsetY = 0.0f;
    return 1;
}

}  // namespace

const MotherDrawPass kMotherDrawPasses[kMotherDrawPassCount] = {
    {1, drawBeginFrame}, {12, drawTargetB},          {14, drawComposeA},     {37, drawTargetA},
    {39, drawComposeB},  {48, drawTargetBackBuffer}, {49, drawComposeFinal}, {71, drawEndFrame},
};

void MotherInf::registerDrawPasses() {
    if (!g_funcCtrl) return;
    for (const MotherDrawPass& pass : kMotherDrawPasses) g_funcCtrl->addDrawTask(pass.run, this, pass.priority);
}

void MotherInf::createComposeSprites() {
    // The sprites are bound later without a reset (setScriptKeepState), so
    // they must start in the reset state: shown, scale 1, opaque white.
    for (SprtInf*& sprite : m_composeSprt) {
        if (!sprite) sprite = new (std::nothrow) SprtInf();
        if (sprite) sprite->initialize();
    }
}

void MotherInf::deleteComposeSprites() {
    for (SprtInf*& sprite : m_composeSprt) {
        if (!sprite) continue;
        sprite->freeVertexBlock();
        delete sprite;
        sprite = nullptr;
    }
}
