// Screen effects and the full-screen rectangle.
#include "core/screen.hpp"

#include <new>

#include "core/device_setup.hpp"
#include "core/gameflags.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"

// Zero means no cancel is asked for, so an effect started while this is still set ends at its
// first calc, unless it is a veil.
std::atomic<int32_t> g_screenEffectCancel{0};
ScreenShakeInf g_stageShakeOffset;
const uint32_t* g_screenGameFlags = nullptr;

namespace {

constexpr int32_t kCalcPriority = 14;
constexpr float kScreenX0 = 0.0f, kScreenY0 = 0.0f, kScreenX1 = 640.0f, kScreenY1 = 480.0f;
constexpr float kFieldX0 = 32.0f, kFieldY0 = 16.0f, kFieldX1 = 416.0f, kFieldY1 = 464.0f;

// Game flag bits that hold the effects: a fade out over the field waits for
// a frozen or loading game, the shake ramp also for a still field and a halt.
constexpr uint32_t kFadeHold = GAME_FREEZE | GAME_LOADING;
constexpr uint32_t kRampHold = kFadeHold | GAME_FIELD_FREEZE | GAME_HALTED;

ScreenInf* self(void* effect) { return static_cast<ScreenInf*>(effect); }
bool cancelled() { return g_screenEffectCancel.load(std::memory_order_relaxed) != 0; }
float count(const ScreenInf* e) { return e->m_timer.m_currentF; }
int32_t whole(const ScreenInf* e) { return e->m_timer.m_current; }

// The colour of a colouring effect: rgb's red, green and blue with the
// current alpha.
uint32_t withAlpha(int32_t alpha, uint32_t rgb) {
    // Without the clamp an alpha of 300 would shift to 44. rgb loses its own top byte because the
    // flash keeps its peak there: alpha 64 with 0x80FFFFFF gives 0x40FFFFFF, not 0xC0FFFFFF.
    const uint32_t a = alpha < 0 ? 0u : alpha > 255 ? 255u : static_cast<uint32_t>(alpha);
    return (a << 24) | (rgb & 0x00FFFFFFu);
}

// 0, +f or -f, by one draw of the game generator.
float shakeStep(float f) {
    // Remainder 1 gives f, 2 gives -f and 0 gives no offset. A call takes one number from g_rand,
    // so an added or dropped call shifts the later draws of the game generator.
    switch (g_rand.getU16() % 3) {
    case 1:
        return f;
    case 2:
        return -f;
    default:
        return 0.0f;
    }
}

// Two separate draws, x first, so the axes move independently: f = 4 can give (4, 0) or (-4, 4).
// The new offset replaces the old one and is not added to it.
void shake(float f) {
    g_stageShakeOffset.x = shakeStep(f);
    g_stageShakeOffset.y = shakeStep(f);
}

struct TypeRow {
    ChainFunc calc;
    ChainFunc draw;  // null: no draw task
};

// The index is the effect type: start() looks up its row by it, so the order has to follow the
// ScreenType values, and a new type needs its row at the matching place.
constexpr TypeRow kTypes[] = {
    {ScreenInf::calcFadeIn, ScreenInf::drawFullScreen},   // 0
    {ScreenInf::calcShake, nullptr},                      // 1
    {ScreenInf::calcFadeOut, ScreenInf::drawField},       // 2
    {ScreenInf::calcFadeIn, ScreenInf::drawField},        // 3
    {ScreenInf::calcFlash, ScreenInf::drawFlash},         // 4
    {ScreenInf::calcFadeOut, ScreenInf::drawFullScreen},  // 5
    {ScreenInf::calcVeil, ScreenInf::drawVeil},           // 6
    {ScreenInf::calcVeil, ScreenInf::drawFieldVeil},      // 7
    {ScreenInf::calcShakeRamp, nullptr},                  // 8
};
constexpr int32_t kTypeCount = static_cast<int32_t>(sizeof kTypes / sizeof kTypes[0]);

platform::Device* device() { return g_mother.m_device.get(); }

void flushSprites() {
    if (g_sprtCtrl) g_sprtCtrl->flushSprtBatch();
}

}  // namespace

// ---------------------------------------------------------------------------
// Life of an effect

ScreenInf* ScreenInf::create(int32_t type, int32_t a, int32_t b, int32_t c, int32_t d, int32_t drawPriority) {
    // An effect that fails to start has no task left that could free it, so it is deleted here.
    // After success its calc task owns it, and the returned pointer goes stale when the effect
    // ends.
    ScreenInf* e = new (std::nothrow) ScreenInf();
    if (!e) return nullptr;
    if (start(e, type, a, b, c, d, drawPriority) != 0) {
        delete e;
        return nullptr;
    }
    return e;
}

int ScreenInf::start(ScreenInf* e, int32_t type, int32_t a, int32_t b, int32_t c, int32_t d, int32_t drawPriority) {
    if (!e || !g_funcCtrl || type < 0 || type >= kTypeCount) return -1;
    const TypeRow& row = kTypes[type];
    e->m_type = type;
    e->m_a = a;
    e->m_b = b;
    e->m_c = c;
    e->m_d = d;
    if (type == SCREEN_FIELD_FADE_IN) e->m_alpha = 255;
    e->m_timer.reset();
    e->m_calcTask = e->addCalcTask(row.calc, kCalcPriority, true);
    if (!e->m_calcTask) return -1;
    // From here the shutdown callback frees the effect with delete, which is why it must come from
    // new and not live on the stack or inside another object.
    e->m_calcTask->m_onShutdown = destroy;
    if (row.draw) {
        e->m_drawTask = e->addDrawTask(row.draw, drawPriority, true);
        if (!e->m_drawTask) {
            // An effect without its draw task must not stay half registered, so the calc task goes
            // too and the caller keeps ownership of the effect.
            e->removeTasks();
            e->m_calcTask = nullptr;
            return -1;
        }
    }
    return 0;
}

int32_t ScreenInf::destroy(void* effect) {
    delete self(effect);
    return 0;
}

void ScreenInf::fadeBack(ScreenInf* e) {
    if (!e) return;
    e->m_fadeBack = 1;
    // The timer restarts because calcVeil counts the fade back from 0. A veil that has already
    // ended must not be passed in, since its memory is gone.
    e->m_timer.reset();
}

// ---------------------------------------------------------------------------
// Calc tasks

int32_t ScreenInf::calcFadeIn(void* effect) {
    ScreenInf* e = self(effect);
    if (cancelled()) return CHAIN_SHUTDOWN;
    if (e->m_a > 0) {
        // With a = 60 and the timer at 30 this is 255 - 127.5, cut to 127. For a of zero or less
        // the division is skipped and the effect ends on this calc.
        const int32_t alpha = truncToInt32(255.0f - count(e) * 255.0f / static_cast<float>(e->m_a));
        e->m_alpha = alpha < 0 ? 0 : alpha;
    }
    if (whole(e) < e->m_a) {
        e->m_timer.step();
        return CHAIN_NEXT;
    }
    return CHAIN_SHUTDOWN;
}

int32_t ScreenInf::calcFadeOut(void* effect) {
    ScreenInf* e = self(effect);
    if (cancelled()) return CHAIN_SHUTDOWN;
    const int32_t n = whole(e);
    const int32_t alpha =
        e->m_a > 0 && n < e->m_a ? truncToInt32(count(e) * 255.0f / static_cast<float>(e->m_a)) : 255;
    e->m_alpha = alpha < 0 ? 0 : alpha;
    // The full colour stays for two frames.
    if (int64_t{n} >= int64_t{e->m_a} + 2) return CHAIN_SHUTDOWN;
    // A hold skips only the step: the colour stays drawn at its current alpha, and the cancel and
    // end tests above still work. Types 2 and 5 share this calc, so the hold acts on both.
    if (g_screenGameFlags && (*g_screenGameFlags & kFadeHold)) return CHAIN_NEXT;
    e->m_timer.step();
    return CHAIN_NEXT;
}

int32_t ScreenInf::calcShake(void* effect) {
    ScreenInf* e = self(effect);
    if (cancelled()) return CHAIN_SHUTDOWN;
    e->m_timer.step();
    if (whole(e) >= e->m_a) return CHAIN_SHUTDOWN;
    const float from = static_cast<float>(e->m_b);
    // Linear from b to c: a = 20, b = 8, c = 0 with the timer at 5 gives -8 * 5 / 20 + 8 = 6. The
    // 64-bit difference keeps far-apart amplitudes from overflowing.
    const float f = static_cast<float>(int64_t{e->m_c} - e->m_b) * count(e) / static_cast<float>(e->m_a) + from;
    shake(f);
    return CHAIN_NEXT;
}

int32_t ScreenInf::calcShakeRamp(void* effect) {
    ScreenInf* e = self(effect);
    if (cancelled()) return CHAIN_SHUTDOWN;
    // While held, the timer stands still, no random numbers are drawn and the last offset stays in
    // force.
    if (!g_screenGameFlags || (*g_screenGameFlags & kRampHold)) return CHAIN_NEXT;
    e->m_timer.step();
    const int64_t n = whole(e), b = e->m_b, c = e->m_c, d = e->m_d;
    const float t = count(e);
    float k;
    // b = 10, c = 20, d = 10 gives k = 0.5 at 5, 1 from 10 to 29, 0.5 again at 35 and the end at
    // 40. A phase of zero length never passes its test, so it is never divided by.
    if (n < b) k = t / static_cast<float>(b);
    else if (n < b + c) k = 1.0f;
    else if (n < b + c + d) k = (static_cast<float>(b + c + d) - t) / static_cast<float>(d);
    else return CHAIN_SHUTDOWN;
    shake(static_cast<float>(e->m_a) * k);
    return CHAIN_NEXT;
}

int32_t ScreenInf::calcFlash(void* effect) {
    ScreenInf* e = self(effect);
    if (cancelled()) return CHAIN_SHUTDOWN;
    const int32_t peak = static_cast<int32_t>(static_cast<uint32_t>(e->m_c) >> 24);
    if (whole(e) < e->m_a) {
        const int32_t alpha = peak - truncToInt32(count(e) * static_cast<float>(peak) / static_cast<float>(e->m_a));
        e->m_alpha = alpha < 0 ? 0 : alpha;
    } else {
        // One flash is over. b = 3 gives three flashes, b of 1 or less gives one. The reset and
        // the step below make a repeat begin one step in, while the first flash begins at 0.
        e->m_b -= 1;
        e->m_alpha = 0;
        if (e->m_b <= 0) return CHAIN_SHUTDOWN;
        e->m_timer.reset();
    }
    e->m_timer.step();
    return CHAIN_NEXT;
}

// The veils ignore the cancel flag: they hold until fadeBack.
int32_t ScreenInf::calcVeil(void* effect) {
    ScreenInf* e = self(effect);
    if (e->m_fadeBack) {
        if (whole(e) > 8) return CHAIN_SHUTDOWN;
        // Falls from 128 at timer 0 by 16 a frame to 0 at timer 8, whatever alpha the veil had
        // reached before.
        e->m_alpha = 128 - truncToInt32(count(e) * 16.0f);
    } else if (e->m_a > 0 && whole(e) <= e->m_a) {
        e->m_alpha = truncToInt32(count(e) * 128.0f / static_cast<float>(e->m_a));
    }
    e->m_timer.step();
    return CHAIN_NEXT;
}

// ---------------------------------------------------------------------------
// Draw tasks

int32_t ScreenInf::drawFullScreen(void* effect) {
    ScreenInf* e = self(effect);
    // Sprites already batched belong to the old viewport, so they are drawn before it changes.
    flushSprites();
    const platform::Viewport full{0, 0, 640, 480, 0.0f, 1.0f};
    g_mother.m_viewport = full;
    if (platform::Device* d = device()) d->setViewport(full);
    drawScreenRect(withAlpha(e->m_alpha, static_cast<uint32_t>(e->m_b)), kScreenX0, kScreenY0, kScreenX1, kScreenY1);
    return CHAIN_NEXT;
}

int32_t ScreenInf::drawField(void* effect) {
    ScreenInf* e = self(effect);
    drawScreenRect(withAlpha(e->m_alpha, static_cast<uint32_t>(e->m_b)), kFieldX0, kFieldY0, kFieldX1, kFieldY1);
    return CHAIN_NEXT;
}

int32_t ScreenInf::drawFieldVeil(void* effect) { return drawField(effect); }

int32_t ScreenInf::drawVeil(void* effect) {
    ScreenInf* e = self(effect);
    drawScreenRect(withAlpha(e->m_alpha, static_cast<uint32_t>(e->m_b)), kScreenX0, kScreenY0, kScreenX1, kScreenY1);
    return CHAIN_NEXT;
}

int32_t ScreenInf::drawFlash(void* effect) {
    ScreenInf* e = self(effect);
    drawScreenRect(withAlpha(e->m_alpha, static_cast<uint32_t>(e->m_c)), kFieldX0, kFieldY0, kFieldX1, kFieldY1);
    return CHAIN_NEXT;
}

// ---------------------------------------------------------------------------
// The rectangle and the start-up clear

void drawScreenRect(uint32_t color, float x0, float y0, float x1, float y1) {
    // Waiting sprites have to reach the device before the states below change, or they would be
    // drawn with the rectangle's states.
    flushSprites();
    platform::Device* d = device();
    if (!d) return;
    using platform::StageState;
    using platform::TexArg;
    using platform::TexOp;
    const sprtVERTEXD v[4] = {
        {x0, y0, 0.0f, 1.0f, color},
        {x1, y0, 0.0f, 1.0f, color},
        {x0, y1, 0.0f, 1.0f, color},
        {x1, y1, 0.0f, 1.0f, color},
    };
    d->setStageState(0, StageState::ColorOp, TexOp::SelectArg1);
    d->setStageState(0, StageState::ColorArg1, TexArg::Diffuse);
    d->setStageState(0, StageState::AlphaOp, TexOp::SelectArg1);
    d->setStageState(0, StageState::AlphaArg1, TexArg::Diffuse);
    // Plain alpha blending whatever the last sprite left: after a
    // subtractive or inverting sprite a fade would otherwise not fade.
    d->setRenderState(platform::RenderState::SrcBlend, platform::Blend::SrcAlpha);
    d->setRenderState(platform::RenderState::DestBlend, platform::Blend::InvSrcAlpha);
    d->setRenderState(platform::RenderState::BlendOp, platform::BlendOp::Add);
    d->setVertexFormat(platform::VertexFormat::XyzRhw | platform::VertexFormat::Diffuse);
    d->drawUser(platform::PrimitiveType::TriangleStrip, 2, v, sizeof(sprtVERTEXD));
    if (g_sprtCtrl) {
        // The states above were set behind the sprite manager's back, so its records are
        // overwritten; the next sprite could otherwise match a stale record and skip a state it
        // needs.
        g_sprtCtrl->m_cacheSetup = 255;
        g_sprtCtrl->m_cacheTexture = nullptr;
        g_sprtCtrl->m_cacheTexMatrixOwner = nullptr;
        g_sprtCtrl->m_cacheBlend = 7;
        // The stage operations are put back to texture times colour below,
        // which the cache may not expect.
        g_sprtCtrl->m_cacheStageOp = 255;
        ++g_sprtCtrl->m_drawCalls;
    }
    d->setStageState(0, StageState::ColorOp, TexOp::Modulate);
    d->setStageState(0, StageState::ColorArg1, TexArg::Texture);
    d->setStageState(0, StageState::AlphaOp, TexOp::Modulate);
    d->setStageState(0, StageState::AlphaArg1, TexArg::Texture);
}

void clearScreenTwice() {
    platform::Device* d = device();
    if (!d) return;
    for (int k = 0; k < 2; ++k) {
        d->clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF000000u, 1.0f);
        // A reset puts every state back to the device's defaults: the fixed
        // ones are set again, as after the frame loop's resets.
        if (d->present() != platform::DeviceStatus::Ok &&
            d->reset(g_mother.m_presentParams) == platform::DeviceStatus::Ok)
            setRenderStates();
    }
}

void resetFullViewport() {
    flushSprites();
    const platform::Viewport full{0, 0, 640, 480, 0.0f, 1.0f};
    g_mother.m_viewport = full;
    if (platform::Device* d = device()) d->setViewport(full);
    clearScreenTwice();
}
