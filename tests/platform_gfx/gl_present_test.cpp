// Presenting into the window, reset, raster status, display mode, window
// messages, and a picture of every blend mode left for a person to look at.

#include "gfx_fixture.hpp"

#include "platform/gfx/test_hooks.hpp"
#include "support/wait.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace gfxtest {
namespace {

class GlPresent : public GlTest {};

// The software rasteriser's threads in this process (0 under another
// driver): they are named after it.
int rasteriserThreads() {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name.rfind("llvmpipe-", 0) == 0) ++n;
    }
    return n;
}

TEST(SoftwareRasteriser, DrawsWithFewThreadsUnlessTheUserNamesANumber) {
    struct Case {
        const char* setting;  // null: none set
        int want;
    };
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const Case cases[] = {{nullptr, std::min(cores, kSoftwareRasteriserThreads)}, {"2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        if (c.setting) setenv("LP_NUM_THREADS", c.setting, 1);
        else unsetenv("LP_NUM_THREADS");
        auto window = Window::create(WindowDesc{});
        ASSERT_TRUE(window);
        auto device = createGlDevice(*window, PresentParams{});
        ASSERT_TRUE(device);
        const int threads = rasteriserThreads();
        if (threads == 0) GTEST_SKIP() << "not drawn by the software rasteriser";
        EXPECT_EQ(threads, c.want);
    }
}

TEST(PresentRect, FitsTheBackBufferWithItsAspectAndCentres) {
    struct Case {
        uint32_t w, h;
        Rect want;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},     {960, 720, {0, 0, 960, 720}},      {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {240, 0, 1680, 1080}}, {1000, 1000, {0, 125, 1000, 875}}, {0, 480, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(presentRect(c.w, c.h, 640, 480), c.want) << c.w << "x" << c.h;
}

TEST(GlPresentWindow, BackBufferIsShownScaledIntoTheWindowWithBars) {
    // Left half red, right half green, the top-left pixel white, shown in
    // windows of the three sizes and in one of another shape.
    struct Case {
        int32_t w, h;
        Rect shown;
    };
    const Case cases[] = {{640, 480, {0, 0, 640, 480}},
                          {960, 720, {0, 0, 960, 720}},
                          {1280, 960, {0, 0, 1280, 960}},
                          {1000, 600, {100, 0, 900, 600}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        WindowDesc desc;
        desc.clientWidth = c.w;
        desc.clientHeight = c.h;
        auto window = Window::create(desc);
        ASSERT_TRUE(window);
        auto device = createGlDevice(*window, PresentParams{});
        ASSERT_TRUE(device);
        device->setRenderState(RenderState::ZEnable, 0);
        device->setVertexFormat(kFvfColor);
        device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
        device->setStageState(0, StageState::ColorArg2, TexArg::Diffuse);
        device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg2);
        device->setStageState(0, StageState::AlphaArg2, TexArg::Diffuse);
        auto left = colorQuadList(0, 0, 320, 480, 0xFFFF0000);
        auto right = colorQuadList(320, 0, 640, 480, 0xFF00FF00);
        auto dot = colorQuadList(0, 0, 1, 1, 0xFFFFFFFF);
        for (auto* q : {&left, &right, &dot}) device->drawUser(PrimitiveType::TriangleList, 2, q->data(), sizeof(VtxColor));

        std::vector<uint32_t> win;
        int32_t w = 0, h = 0;
        ASSERT_EQ(testhooks::readWindowPixels(*device, win, w, h), 0);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        auto at = [&](int32_t x, int32_t y) {
            return win[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] | 0xFF000000u;
        };
        const Rect& s = c.shown;
        EXPECT_EQ(at(s.left, s.top), 0xFFFFFFFFu);  // the top stays at the top
        EXPECT_EQ(at(s.left + s.width() / 4, s.top + s.height() / 2), 0xFFFF0000u);
        EXPECT_EQ(at(s.left + 3 * s.width() / 4, s.top + s.height() / 2), 0xFF00FF00u);
        EXPECT_EQ(at(s.right - 1, s.bottom - 1), 0xFF00FF00u);
        if (s.left > 0) {
            EXPECT_EQ(at(s.left - 1, h / 2), 0xFF000000u);  // black bars
            EXPECT_EQ(at(s.right, h / 2), 0xFF000000u);
        }
        EXPECT_EQ(device->present(), DeviceStatus::Ok);
    }
}

TEST_F(GlPresent, KeepsToItsOwnContextBesideAnotherWindow) {
    // A second window with a context of its own (as a dialog has) becomes
    // current when it is made; the device still draws into its own picture.
    WindowDesc desc;
    auto other = Window::create(desc);
    ASSERT_TRUE(other);
    auto second = createGlDevice(*other, PresentParams{});
    ASSERT_TRUE(second);
    clearTo(0xFF112233);
    second->clear(0, nullptr, ClearFlag::Target, 0xFF445566, 1.0f);
    EXPECT_EQ(pixel(10, 10), 0xFF112233u);
    Picture p = readSurface(*second->backBuffer());
    EXPECT_EQ(p.at(10, 10), 0xFF445566u);
    second.reset();
    clearTo(0xFF778899);
    EXPECT_EQ(pixel(10, 10), 0xFF778899u);
}

TEST_F(GlPresent, NeverLostAndResetRestoresTheDefaultState) {
    EXPECT_EQ(device->checkCooperativeLevel(), DeviceStatus::Ok);
    device->setRenderState(RenderState::AlphaBlendEnable, 1);
    device->setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
    device->setSamplerState(0, SamplerState::MagFilter, TexFilter::Linear);
    device->setViewport({32, 16, 384, 448, 0, 1});
    Matrix m = matrixRotationX(1.0f);
    device->setTransform(TransformType::View, m);
    auto t = makeTexture(*device, 1, 1, {0xFFFFFFFF});
    device->setTexture(0, t.get());

    PresentParams p = device->presentParams();
    p.interval = PresentInterval::Immediate;
    ASSERT_EQ(device->reset(p), DeviceStatus::Ok);
    EXPECT_EQ(device->presentParams().interval, PresentInterval::Immediate);
    EXPECT_EQ(device->renderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(device->renderState(RenderState::SrcBlend), Blend::One);
    EXPECT_EQ(device->stageState(0, StageState::ColorOp), TexOp::Modulate);
    EXPECT_EQ(device->samplerState(0, SamplerState::MagFilter), TexFilter::Point);
    EXPECT_EQ(device->viewport(), (Viewport{0, 0, 640, 480, 0, 1}));
    EXPECT_EQ(device->transform(TransformType::View), Matrix::identity());
    EXPECT_EQ(device->texture(0), nullptr);
    EXPECT_EQ(device->renderTarget(), device->backBuffer());
    EXPECT_EQ(device->present(), DeviceStatus::Ok);

    // Full screen and back: the window follows the parameters, and the
    // cursor hides in full screen while the window has the focus.
    EXPECT_TRUE(window->isCursorVisible());
    p.windowed = false;
    ASSERT_EQ(device->reset(p), DeviceStatus::Ok);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_FALSE(window->isCursorVisible());
    testhooks::postWindowEvent(*window, MessageType::ActivateApp, false);
    WindowMessage msg;
    while (window->peekMessage(msg)) {
    }
    EXPECT_TRUE(window->isCursorVisible());
    testhooks::postWindowEvent(*window, MessageType::ActivateApp, true);
    while (window->peekMessage(msg)) {
    }
    EXPECT_FALSE(window->isCursorVisible());
    p.windowed = true;
    ASSERT_EQ(device->reset(p), DeviceStatus::Ok);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(window->isCursorVisible());
}

TEST_F(GlPresent, RasterStatusRunsWithTheRefreshRate) {
    DisplayMode mode = device->displayMode();
    EXPECT_GT(mode.width, 0u);
    EXPECT_GT(mode.height, 0u);
    EXPECT_GT(mode.refreshRate, 0u);
    DeviceCaps caps = device->caps();
    EXPECT_GE(caps.maxTextureWidth, 2048u);
    EXPECT_TRUE(caps.textureOpAdd);
    EXPECT_EQ(device->checkTextureFormat(Format::A8R8G8B8), 0);

    // The scan line climbs, falls back to 0 and the vertical blank shows up
    // (within three refresh periods on an idle machine; a busy machine may
    // not let the poll see a short blank for a long time).
    bool blank = false, wrapped = false;
    uint32_t last = 0, highest = 0;
    const testsupport::Deadline deadline;
    while (!(blank && wrapped && highest > 400u) && !deadline.passed()) {
        RasterStatus rs;
        ASSERT_EQ(device->rasterStatus(rs), 0);
        EXPECT_LT(rs.scanLine, 480u);
        blank |= rs.inVBlank;
        if (!rs.inVBlank && rs.scanLine < last) wrapped = true;
        if (!rs.inVBlank) last = rs.scanLine;
        highest = std::max(highest, rs.scanLine);
    }
    EXPECT_TRUE(blank);
    EXPECT_TRUE(wrapped);
    EXPECT_GT(highest, 400u);
}

TEST_F(GlPresent, PresentWithIntervalOneWaitsForTheRefresh) {
    // The offscreen driver presents at once; the device then keeps to the
    // refresh by the clock: every present waits for a vertical blank of its
    // own, so presents come no faster than the display rate.
    PresentParams params = device->presentParams();
    params.interval = PresentInterval::One;
    ASSERT_EQ(device->reset(params), DeviceStatus::Ok);
    const uint32_t hz = device->displayMode().refreshRate;
    ASSERT_GT(hz, 0u);
    const int presents = 6;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < presents; ++i) {
        ASSERT_EQ(device->present(), DeviceStatus::Ok);
        // Leave the blank before the next present, as a frame's work would.
        RasterStatus rs;
        while (device->rasterStatus(rs) == 0 && rs.inVBlank) {}
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, (presents - 1) / static_cast<double>(hz));
}

TEST_F(GlPresent, WindowMessagesArriveOneAtATime) {
    WindowMessage m;
    while (window->peekMessage(m)) {
    }
    testhooks::postWindowEvent(*window, MessageType::ActivateApp, false);
    testhooks::postWindowEvent(*window, MessageType::ActivateApp, true);
    testhooks::postWindowEvent(*window, MessageType::Maximized);
    testhooks::postWindowEvent(*window, MessageType::MouseButtonDown, false, 1);
    testhooks::postWindowEvent(*window, MessageType::Close);
    struct Want {
        MessageType type;
        bool active;
    };
    const Want want[] = {{MessageType::ActivateApp, false},
                         {MessageType::ActivateApp, true},
                         {MessageType::Maximized, false},
                         {MessageType::MouseButtonDown, false},
                         {MessageType::Close, false}};
    for (const Want& w : want) {
        ASSERT_TRUE(window->peekMessage(m));
        EXPECT_EQ(m.type, w.type);
        EXPECT_EQ(m.active, w.active);
        if (m.type == MessageType::MouseButtonDown) {
            EXPECT_EQ(m.button, 1);
        }
    }
    EXPECT_FALSE(window->peekMessage(m));
}

TEST_F(GlPresent, SpritesInEveryBlendModeOnARealWindow) {
    // The game's seven blend modes, each drawing a row of sprites over a
    // grey-and-colour backdrop; the picture is taken through the screenshot
    // path, checked, and left as a PNG.
    struct Mode {
        uint32_t src, dst, op;
    };
    const Mode modes[] = {
        {Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add},     // alpha blending
        {Blend::SrcAlpha, Blend::One, BlendOp::Add},             // additive
        {Blend::SrcAlpha, Blend::One, BlendOp::RevSubtract},     // subtractive
        {Blend::One, Blend::Zero, BlendOp::Add},                 // opaque copy
        {Blend::InvDestColor, Blend::InvSrcAlpha, BlendOp::Add}, // inverting
        {Blend::DestColor, Blend::Zero, BlendOp::Add},           // multiplying
        {Blend::InvSrcColor, Blend::InvSrcAlpha, BlendOp::Add},  // screen-like
    };
    // A 16×16 sprite: a disc of orange fading out towards its rim, clear
    // outside.
    std::vector<uint32_t> texels(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            float dx = static_cast<float>(x) - 7.5f, dy = static_cast<float>(y) - 7.5f;
            float r = std::sqrt(dx * dx + dy * dy) / 8.0f;
            uint32_t a = r >= 1.0f ? 0u : static_cast<uint32_t>(255.0f * (1.0f - r * r));
            texels[static_cast<size_t>(y * 16 + x)] = makeArgb(a, 255, 160, 40);
        }
    auto sprite = makeTexture(*device, 16, 16, texels);

    device->beginScene();
    clearTo(0xFF000000);
    device->setVertexFormat(kFvfColor);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg2);
    // Backdrop: left part grey, right part blue.
    auto grey = colorQuadList(0, 0, 320, 480, 0xFF808080);
    auto blue = colorQuadList(320, 0, 640, 480, 0xFF2040C0);
    device->drawUser(PrimitiveType::TriangleList, 2, grey.data(), sizeof(VtxColor));
    device->drawUser(PrimitiveType::TriangleList, 2, blue.data(), sizeof(VtxColor));

    plainState();
    device->setTexture(0, sprite.get());
    device->setRenderState(RenderState::AlphaBlendEnable, 1);
    device->setRenderState(RenderState::AlphaTestEnable, 1);
    device->setRenderState(RenderState::AlphaRef, 1);
    device->setRenderState(RenderState::AlphaFunc, Cmp::GreaterEqual);
    for (size_t m = 0; m < std::size(modes); ++m) {
        device->setRenderState(RenderState::SrcBlend, modes[m].src);
        device->setRenderState(RenderState::DestBlend, modes[m].dst);
        device->setRenderState(RenderState::BlendOp, modes[m].op);
        std::vector<VtxTex> batch;
        for (int i = 0; i < 18; ++i) {
            float x = 24.0f + static_cast<float>(i) * 34.0f, y = 40.0f + static_cast<float>(m) * 60.0f;
            auto q = quadList(x - 0.5f, y - 0.5f, x + 31.5f, y + 31.5f, 0xFFFFFFFF);
            batch.insert(batch.end(), q.begin(), q.end());
        }
        ASSERT_EQ(device->drawUser(PrimitiveType::TriangleList, static_cast<uint32_t>(batch.size() / 3), batch.data(),
                                   sizeof(VtxTex)),
                  0);
    }
    device->endScene();
    Picture shot = picture();
    EXPECT_EQ(device->present(), DeviceStatus::Ok);
    savePng(shot, "gfx_blend_modes.png");

    // Centre of the first sprite of each row (over grey 0x80): the disc's
    // centre is nearly opaque orange (255, 160, 40).
    auto near = [](uint32_t got, uint32_t want) { return channelMax(got, want) <= 8; };
    const uint32_t cx = 24 + 16, base = 40 + 16;
    struct Want {
        int mode;
        uint32_t color;
    };
    const Want wants[] = {
        {0, 0xFFFE9F29},  // almost the sprite
        {1, 0xFFFFFFA7},  // grey + orange, clamped
        {2, 0xFF000058},  // grey - orange, floored at 0
        {3, 0xFFFFA028},  // the sprite itself
        {5, 0xFF805014},  // grey × orange
    };
    for (const Want& w : wants) {
        uint32_t got = shot.at(cx, base + static_cast<uint32_t>(w.mode) * 60);
        EXPECT_TRUE(near(got, w.color)) << "mode " << w.mode << std::hex << " got " << got << " want " << w.color;
    }
    // Outside the disc the alpha test leaves the backdrop alone in every mode.
    for (int m = 0; m < 7; ++m) EXPECT_EQ(shot.at(24, 40 + static_cast<uint32_t>(m) * 60), 0xFF808080u) << m;
}

}  // namespace
}  // namespace gfxtest
