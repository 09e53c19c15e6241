/*
 * Brings up what the game needs to draw and read input, and keeps all of it in g_mother. At
 * start-up openGraphics must come first, because setupPresentParams reads the display mode it
 * stores. createDevice then works out the parameters, tries device kinds through g_deviceFactory
 * until one succeeds, and applies transforms and render states. The frame loop comes back to
 * setRenderStates and to the render-target pair around each device reset. The input functions
 * stand apart from the graphics and share only g_mother and its flag word.
 */
#include "core/device_setup.hpp"

#include <cmath>

#include "core/mother.hpp"
#include "core/screen.hpp"
#include "core/services.hpp"
#include "core/sprtanim.hpp"
#include "core/mainwindow.hpp"
#include "platform/input/input.hpp"

using platform::Format;
using platform::PresentInterval;
using platform::RenderState;

DeviceFactory g_deviceFactory = createWindowDevice;

// Without a main window this returns null, which tryDeviceKinds treats like any other failed kind,
// so the window has to exist before createDevice runs.
std::unique_ptr<platform::Device> createWindowDevice(DeviceKind /*kind*/, const platform::PresentParams& params) {
    if (!g_window.m_window) return nullptr;
    return platform::createGlDevice(*g_window.m_window, params);
}

// On failure g_mother is left untouched. m_d3d marks the graphics system as open, and createDevice
// sets it back to 0 when no device can be made.
int openGraphics() {
    platform::DisplayMode mode;
    if (platform::desktopDisplayMode(mode) != 0) return -1;
    g_mother.m_displayMode = mode;
    g_mother.m_d3d = 1;
    return 0;
}

void setupPresentParams() {
    ConfigInf& config = g_mother.m_config;
    platform::PresentParams& pp = g_mother.m_presentParams;
    const platform::DisplayMode& display = g_mother.m_displayMode;

    pp.backBufferWidth = 640;
    pp.backBufferHeight = 480;
    pp.depthFormat = Format::D16;
    pp.lockableBackBuffer = true;
    // A window takes the desktop's format and leaves the refresh rate at 0; the colour mode and
    // m_keepRefresh play no part in this branch.
    if (g_window.videoMode() != VIDEO_FULL_SCREEN) {
        // On a 144 Hz desktop the asynchronous bit is cleared and the interval below becomes
        // Immediate, so choosePacer ends up with the timer pacer. At 60 Hz, without that bit and
        // with latency other than 3, the interval is One.
        if (display.refreshRate != 60) {
            g_log.print("Refresh rate is not 60Hz.\r\n");
            g_window.m_modeFlags &= ~WMODE_ASYNC;
        }
        pp.backBufferFormat = display.format;
        pp.windowed = true;
        pp.fullScreenRefreshRate = 0;
        const bool immediate =
            (g_window.m_modeFlags & WMODE_ASYNC) || config.m_latency == 3 || display.refreshRate != 60;
        pp.interval = immediate ? PresentInterval::Immediate : PresentInterval::One;
        return;
    }
    pp.windowed = false;
    if (config.hasOption(CFG_OPT_16BIT_COLOR)) {
        pp.backBufferFormat = Format::R5G6B5;
        // The option is carried over into m_colorMode because resetDevice looks only at that byte
        // when it picks the full-screen format.
        config.m_colorMode = 1;
    } else {
        pp.backBufferFormat = config.m_colorMode == 1 ? Format::R5G6B5 : Format::X8R8G8B8;
    }
    if (g_window.m_launchedElsewhere) g_mother.m_keepRefresh = 1;
    // With the display's own rate kept, presents cannot be relied on to come at 60 Hz, so the
    // interval is Immediate and the game's own pacing sets the speed.
    if (g_mother.m_keepRefresh) {
        pp.fullScreenRefreshRate = 0;
        pp.interval = PresentInterval::Immediate;
        g_log.print("Testing asynchronous drawing.\r\n");
    } else {
        pp.fullScreenRefreshRate = 60;
        const bool immediate = (g_window.m_modeFlags & WMODE_ASYNC) || config.m_latency == 3;
        pp.interval = immediate ? PresentInterval::Immediate : PresentInterval::One;
        g_log.print("Trying to set refresh rate to 60Hz.\r\n");
    }
}

namespace {

// One round of the three device kinds. The hardware kinds are skipped with
// the reference-rasteriser option; with logFailures each failed hardware
// kind says so.
std::unique_ptr<platform::Device> tryDeviceKinds(bool logFailures, bool& hardware) {
    const platform::PresentParams& pp = g_mother.m_presentParams;
    // The order is from fastest to slowest, and the first kind that succeeds ends the round. Both
    // HAL kinds report hardware as true; only the reference kind reports false, and a round that
    // fails leaves the flag as it was.
    if (!g_mother.m_config.hasOption(CFG_OPT_REF_RASTERIZER)) {
        if (auto d = g_deviceFactory(DeviceKind::HalHardware, pp)) {
            g_log.print("Using T&L HAL!\r\n");
            hardware = true;
            return d;
        }
        if (logFailures) g_log.print("Cannot use T&L HAL.\r\n");
        if (auto d = g_deviceFactory(DeviceKind::HalSoftware, pp)) {
            g_log.print("Using HAL.\r\n");
            hardware = true;
            return d;
        }
        if (logFailures) g_log.print("Cannot use HAL.\r\n");
    }
    if (auto d = g_deviceFactory(DeviceKind::Reference, pp)) {
        g_log.print("Using REF. Game will run, but not well...\r\n");
        hardware = false;
        return d;
    }
    return nullptr;
}

}  // namespace

int createDevice() {
    setupPresentParams();
    platform::PresentParams& pp = g_mother.m_presentParams;

    bool hardware = false;
    bool refreshFallbackUsed = false;
    std::unique_ptr<platform::Device> device = tryDeviceKinds(false, hardware);
    // Runs at most one more round, since each branch changes one parameter and breaks when it has
    // nothing left to change. With m_keepRefresh at 0, the second round asks for rate 0 and logs
    // its failures. With it set, a second round happens only if the interval was One; full screen
    // already has Immediate and gives up at once.
    while (!device) {
        if (!g_mother.m_keepRefresh) {
            if (refreshFallbackUsed) break;
            refreshFallbackUsed = true;
            g_log.print("Cannot change refresh rate.\r\n");
            // pp refers to g_mother.m_presentParams, so a fallback that works is also what later
            // resets start from.
            pp.fullScreenRefreshRate = 0;
            device = tryDeviceKinds(true, hardware);
        } else {
            if (pp.interval == PresentInterval::Immediate) break;
            pp.interval = PresentInterval::Immediate;
            device = tryDeviceKinds(false, hardware);
        }
    }
    if (!device) {
        g_log.printError("Failed to initialize Direct3D. Cannot play game.\r\n");
        g_mother.m_d3d = 0;
        return 1;
    }
    // The device has to be stored before setRenderStates is called below, because that function
    // returns without doing anything while m_device is null.
    g_mother.m_device = std::move(device);
    platform::Device& d = *g_mother.m_device;

    const float pi = 3.1415927f;
    // Places the eye so that one world unit is one pixel on the plane z = 0. The view angle is 30
    // degrees, so half the height is 240 at a distance of 240 / tan(15°), about 895.7. The visible
    // area is then 640 by 480, with x from 0 to 640 and y from 0 down to -480. Changing the angle
    // here or in the projection alone breaks this match.
    const platform::Vec3 eye{320.0f, -240.0f, -240.0f / std::tan(pi / 12.0f)};
    g_mother.m_viewMatrix = platform::matrixLookAtLH(eye, {320.0f, -240.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    g_mother.m_projMatrix = platform::matrixPerspectiveFovLH(0.5235988f, 1.3333334f, 100.0f, 10000.0f);
    d.setTransform(platform::TransformType::View, g_mother.m_viewMatrix);
    d.setTransform(platform::TransformType::Projection, g_mother.m_projMatrix);
    g_mother.m_viewport = d.viewport();
    g_mother.m_caps = d.caps();

    if (!g_mother.m_caps.textureOpAdd) g_log.print("D3DTEXOPCAPS_ADD is not supported. Using emulation.\r\n");
    if (g_mother.m_caps.maxTextureWidth <= 256)
        g_log.print("Maximum texture size below 512. Image quality will be reduced.\r\n");
    // The back buffer has been created by now, so setting the option does not alter its format; it
    // affects code that asks for the option afterwards. The reference device skips the test.
    if (hardware && !g_mother.m_config.hasOption(CFG_OPT_16BIT_COLOR) &&
        d.checkTextureFormat(Format::A8R8G8B8) != 0) {
        g_mother.m_config.m_options |= CFG_OPT_16BIT_COLOR;
        g_log.print("D3DFMT_A8R8G8B8 not supported. Using lower color depth.\r\n");
    }

    setRenderStates();
    // The window shows black from the start rather than what the driver left.
    resetFullViewport();
    return 0;
}

void setRenderStates() {
    if (!g_mother.m_device) return;
    platform::Device& d = *g_mother.m_device;
    using platform::Address;
    using platform::Blend;
    using platform::Cmp;
    using platform::SamplerState;
    using platform::StageState;
    using platform::TexArg;
    using platform::TexFilter;
    using platform::TexOp;

    d.setRenderState(RenderState::ZEnable, 1);
    d.setRenderState(RenderState::Lighting, 0);
    d.setRenderState(RenderState::CullMode, platform::Cull::None);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::ShadeMode, platform::Shade::Gouraud);
    d.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    d.setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    // Depth testing is on but every pixel passes, so with these states the order of drawing
    // decides what ends up on top.
    d.setRenderState(RenderState::ZFunc, Cmp::Always);
    d.setRenderState(RenderState::BlendOp, platform::BlendOp::Add);
    d.setRenderState(RenderState::AlphaTestEnable, 1);
    // With GreaterEqual, a reference of 1 drops only pixels whose alpha is 0.
    d.setRenderState(RenderState::AlphaRef, 1);
    d.setRenderState(RenderState::AlphaFunc, Cmp::GreaterEqual);
    d.setRenderState(RenderState::FogEnable, 1);
    d.setRenderStateF(RenderState::FogDensity, 1.0f);
    d.setRenderState(RenderState::FogTableMode, platform::Fog::None);
    // Linear fog goes by start and end, not by the density above: at distance 3000 the factor is
    // (5000 - 3000) / 4000, or one half.
    d.setRenderState(RenderState::FogVertexMode, platform::Fog::Linear);
    d.setRenderState(RenderState::FogColor, 0xFFA0A0A0);
    d.setRenderStateF(RenderState::FogStart, 1000.0f);
    d.setRenderStateF(RenderState::FogEnd, 5000.0f);
    d.setRenderState(RenderState::MultisampleAntialias, 0);

    // As in Direct3D, Current at stage 0 is the vertex colour, so texture and vertex colour are
    // multiplied; a vertex alpha of 128 makes an opaque texel about half transparent.
    d.setStageState(0, StageState::ColorOp, TexOp::Modulate);
    d.setStageState(0, StageState::ColorArg1, TexArg::Texture);
    d.setStageState(0, StageState::ColorArg2, TexArg::Current);
    d.setStageState(0, StageState::AlphaOp, TexOp::Modulate);
    d.setStageState(0, StageState::AlphaArg1, TexArg::Texture);
    d.setStageState(0, StageState::AlphaArg2, TexArg::Current);
    d.setStageState(0, StageState::TextureTransformFlags, platform::TexTransform::Count2);
    d.setStageState(0, StageState::TexCoordIndex, 0);

    d.setSamplerState(0, SamplerState::MipFilter, TexFilter::None);
    d.setSamplerState(0, SamplerState::MagFilter, TexFilter::Linear);
    d.setSamplerState(0, SamplerState::MinFilter, TexFilter::Linear);
    d.setSamplerState(0, SamplerState::AddressU, Address::Wrap);
    d.setSamplerState(0, SamplerState::AddressV, Address::Wrap);
    d.setSamplerState(0, SamplerState::AddressW, Address::Clamp);

    // The states above were set directly on the device, so whatever the sprite code remembers of
    // earlier states no longer holds.
    spriteInvalidateStateCache();
}

// ---------------------------------------------------------------------------
// Keyboard and pad devices

void setupDirectInput() {
    // The two bits are cleared first and set again at the end from the devices actually held, so
    // that every path through the function leaves them matching.
    g_mother.clearFlag(MOTHER_DI_KEYBOARD | MOTHER_DI_PAD);
    if (!g_mother.m_config.hasOption(CFG_OPT_NO_DIRECTINPUT)) {
        if (!g_mother.m_dinput) {
            if (platform::initInput() == 0) g_mother.m_dinput = 1;
        }
        if (!g_mother.m_dinput) {
            g_log.print("Cannot use DirectInput.\r\n");
        } else {
            auto keyboard = std::make_unique<platform::KeyboardDevice>();
            if (keyboard->open() != 0) {
                // A keyboard that fails to open shuts down the whole input service, and the pad is
                // not tried. A missing pad, by contrast, leaves the keyboard in use.
                releaseDirectInput();
                g_log.print("Cannot use DirectInput.\r\n");
            } else {
                // Not focused yet is fine: reading acquires it again.
                keyboard->acquire();
                g_mother.m_diKeyboard = std::move(keyboard);
                g_log.print("DirectInput initialized normally.\r\n");

                auto pad = std::make_unique<platform::PadDevice>();
                if (pad->open() == 0) {
                    pad->getCaps(&g_mother.m_padCaps);
                    // The pad reads every axis in -1000..1000 already.
                    g_mother.m_diPad = std::move(pad);
                    g_log.print("Found valid gamepad.\r\n");
                }
            }
        }
    }
    if (g_mother.m_diKeyboard) g_mother.setFlag(MOTHER_DI_KEYBOARD);
    if (g_mother.m_diPad) g_mother.setFlag(MOTHER_DI_PAD);
}

// Devices are let go before the service they belong to is shut down. Each step checks what is
// held, so a repeated call does nothing further.
void releaseDirectInput() {
    g_mother.clearFlag(MOTHER_DI_KEYBOARD | MOTHER_DI_PAD);
    if (g_mother.m_diKeyboard) g_mother.m_diKeyboard->unacquire();
    g_mother.m_diKeyboard.reset();
    if (g_mother.m_diPad) g_mother.m_diPad->unacquire();
    g_mother.m_diPad.reset();
    if (g_mother.m_dinput) {
        platform::shutdownInput();
        g_mother.m_dinput = 0;
    }
}

// ---------------------------------------------------------------------------
// Render-target textures of the animation files

int renderTargetBytesPerTexel(Format format) { return format == Format::X8R8G8B8 ? 4 : 2; }

namespace {

// Calls fn for every render-target texture entry the main thread has made
// (entries still waiting for their turn are made later by pollAnimLoad).
template <typename Fn>
void forAnimRenderTargets(Fn fn) {
    if (!g_sprtCtrl) return;
    for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) {
        SprtGroupInf* file = g_sprtCtrl->anim(slot);
        if (!file || !file->m_textures) continue;
        const int32_t step = file->m_pendingStep.load();
        // Step 0 means the load is finished and all entries count. Otherwise entries below step -
        // 1 are made: step 3 gives entries 0 and 1, step 1 gives none.
        const int32_t made = step == 0 ? file->m_entryCount : step - 1;
        for (int32_t i = 0; i < made && i < file->m_entryCount; ++i) {
            SprtGroupTexInf& tex = file->m_textures[i];
            if (tex.m_flags & SPRTTEX_RENDER_TARGET) fn(tex);
        }
    }
}

}  // namespace

void releaseAnimRenderTargets() {
    // Only the texture goes; the entry keeps its flag, which is how recreateAnimRenderTargets
    // finds it after the reset. If the reset fails, the entry stays without a texture until a
    // later one succeeds.
    forAnimRenderTargets([](SprtGroupTexInf& tex) { tex.m_texture.reset(); });
}

void recreateAnimRenderTargets() {
    if (!g_mother.m_device) return;
    platform::Device& d = *g_mother.m_device;
    // Size and format come from the device itself, as they stand after the reset. The old picture
    // is not restored.
    const platform::PresentParams& pp = d.presentParams();
    forAnimRenderTargets([&](SprtGroupTexInf& tex) {
        tex.m_texture = d.createTexture(pp.backBufferWidth, pp.backBufferHeight, 1, platform::Usage::RenderTarget,
                                        pp.backBufferFormat, platform::Pool::Default);
        // Worked out anew because a mode change can alter the format: going from X8R8G8B8 to
        // R5G6B5 takes it from 4 to 2.
        tex.m_bytesPerTexel = renderTargetBytesPerTexel(pp.backBufferFormat);
    });
}
