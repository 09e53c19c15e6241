// Resource and state semantics, checked on the null device (they are the
// same code on the OpenGL device).

#include "gfx_fixture.hpp"
#include "platform/gfx/test_hooks.hpp"
#include "platform/system/clock.hpp"

#include <vector>

namespace gfxtest {
namespace {

class NullDevice : public ::testing::Test {
protected:
    std::unique_ptr<Device> device = createNullDevice(PresentParams{});
};

TEST_F(NullDevice, TexturesKeepTheirTexelsAndLevels) {
    auto t = device->createTexture(100, 30, 0, Usage::None, Format::A4R4G4B4, Pool::Managed);
    ASSERT_TRUE(t);
    // A full chain down to 1×1, sizes as asked (no rounding up).
    ASSERT_EQ(t->levelCount(), 7u);
    SurfaceDesc d;
    t->levelDesc(0, d);
    EXPECT_EQ(d.width, 100u);
    EXPECT_EQ(d.height, 30u);
    EXPECT_EQ(d.format, Format::A4R4G4B4);
    t->levelDesc(6, d);
    EXPECT_EQ(d.width, 1u);
    EXPECT_EQ(d.height, 1u);
    EXPECT_EQ(t->levelDesc(7, d), -1);

    LockedRect lr;
    Rect r{10, 5, 12, 6};
    ASSERT_EQ(t->lock(0, lr, &r, 0), 0);
    static_cast<uint16_t*>(lr.bits)[0] = 0xF123;
    static_cast<uint16_t*>(lr.bits)[1] = 0x0FFF;
    EXPECT_EQ(t->lock(0, lr, nullptr, 0), -1);  // locked already
    t->unlock(0);
    ASSERT_EQ(t->lock(0, lr, nullptr, LockFlag::ReadOnly), 0);
    EXPECT_EQ(lr.pitch, 200);
    const uint16_t* row5 = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(lr.bits) + 5 * lr.pitch);
    EXPECT_EQ(row5[10], 0xF123);
    EXPECT_EQ(row5[11], 0x0FFF);
    EXPECT_EQ(row5[12], 0);
    t->unlock(0);

    Rect outside{90, 0, 101, 1};
    EXPECT_EQ(t->lock(0, lr, &outside, 0), -1);
    EXPECT_EQ(t->unlock(0), -1);  // not locked
}

TEST_F(NullDevice, CreationChecksSizesFormatsAndRenderTargetRules) {
    EXPECT_FALSE(device->createTexture(0, 4, 1, Usage::None, Format::A8R8G8B8, Pool::Managed));
    EXPECT_FALSE(device->createTexture(4, 4, 1, Usage::None, Format::Unknown, Pool::Managed));
    EXPECT_FALSE(device->createTexture(4, 4, 1, Usage::None, Format::D16, Pool::Managed));
    EXPECT_FALSE(device->createTexture(8192, 4, 1, Usage::None, Format::A8R8G8B8, Pool::Managed));
    EXPECT_FALSE(device->createTexture(640, 480, 1, Usage::RenderTarget, Format::A4R4G4B4, Pool::Default));
    EXPECT_FALSE(device->createTexture(640, 480, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Managed));
    auto rt = device->createTexture(640, 480, 4, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default);
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->levelCount(), 1u);
    // A texture level is no render target.
    auto plain = device->createTexture(16, 16, 1, Usage::None, Format::A8R8G8B8, Pool::Managed);
    EXPECT_EQ(device->setRenderTarget(plain->surfaceLevel(0)), -1);
    EXPECT_EQ(device->setRenderTarget(nullptr), -1);
}

TEST_F(NullDevice, RenderTargetBookkeeping) {
    auto rt = device->createTexture(320, 240, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default);
    ASSERT_EQ(device->setViewport({32, 16, 384, 448, 0, 1}), 0);
    ASSERT_EQ(device->setRenderTarget(rt->surfaceLevel(0)), 0);
    EXPECT_EQ(device->renderTarget(), rt->surfaceLevel(0));
    EXPECT_EQ(device->viewport(), (Viewport{0, 0, 320, 240, 0, 1}));
    // The play-field viewport does not fit this target.
    EXPECT_EQ(device->setViewport({32, 16, 384, 448, 0, 1}), -1);
    EXPECT_EQ(device->viewport(), (Viewport{0, 0, 320, 240, 0, 1}));
    // Releasing the current target leaves drawing on the back buffer.
    rt.reset();
    EXPECT_EQ(device->renderTarget(), device->backBuffer());
    EXPECT_EQ(device->viewport(), (Viewport{0, 0, 640, 480, 0, 1}));

    // The back buffer is one object for the device's life, and its texels
    // lock like any surface.
    Surface* bb = device->backBuffer();
    EXPECT_EQ(bb->desc().width, 640u);
    EXPECT_EQ(bb->desc().format, Format::X8R8G8B8);
    LockedRect lr;
    Rect r{5, 5, 6, 6};
    ASSERT_EQ(bb->lock(lr, &r, 0), 0);
    *static_cast<uint32_t*>(lr.bits) = 0xFF112233;
    bb->unlock();
    ASSERT_EQ(bb->lock(lr, nullptr, LockFlag::ReadOnly), 0);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.bits) + 5 * lr.pitch)[5], 0xFF112233u);
    bb->unlock();
}

TEST_F(NullDevice, ResetLosesRenderTargetsKeepsManagedTexturesAndRestoresDefaults) {
    auto managed = device->createTexture(4, 4, 1, Usage::None, Format::A8R8G8B8, Pool::Managed);
    LockedRect lr;
    managed->lock(0, lr, nullptr, 0);
    static_cast<uint32_t*>(lr.bits)[0] = 0x12345678;
    managed->unlock(0);
    auto rt = device->createTexture(640, 480, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default);
    device->setRenderTarget(rt->surfaceLevel(0));
    device->setRenderState(RenderState::ZFunc, Cmp::Always);
    device->setRenderStateF(RenderState::FogStart, 1000.0f);
    device->setTexture(0, managed.get());
    device->setTransform(TransformType::World, matrixRotationY(1.0f));

    PresentParams p;
    p.interval = PresentInterval::Immediate;
    p.windowed = false;
    ASSERT_EQ(device->reset(p), DeviceStatus::Ok);
    EXPECT_EQ(device->presentParams().interval, PresentInterval::Immediate);
    EXPECT_FALSE(device->presentParams().windowed);
    EXPECT_TRUE(rt->isLost());
    EXPECT_FALSE(managed->isLost());
    EXPECT_EQ(rt->lock(0, lr, nullptr, 0), -1);
    EXPECT_EQ(device->setRenderTarget(rt->surfaceLevel(0)), -1);
    EXPECT_EQ(device->renderTarget(), device->backBuffer());
    managed->lock(0, lr, nullptr, LockFlag::ReadOnly);
    EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[0], 0x12345678u);
    managed->unlock(0);
    EXPECT_EQ(device->renderState(RenderState::ZFunc), Cmp::LessEqual);
    EXPECT_EQ(device->renderStateF(RenderState::FogStart), 0.0f);
    EXPECT_EQ(device->texture(0), nullptr);
    EXPECT_EQ(device->transform(TransformType::World), Matrix::identity());

    // Bad parameters fail and change nothing.
    PresentParams bad;
    bad.backBufferFormat = Format::A4R4G4B4;
    EXPECT_EQ(device->reset(bad), DeviceStatus::Failed);
    EXPECT_EQ(device->presentParams().interval, PresentInterval::Immediate);
    EXPECT_EQ(device->checkCooperativeLevel(), DeviceStatus::Ok);
}

TEST_F(NullDevice, DrawsAreCheckedButDrawNothing) {
    std::vector<VtxTex> quad = quadList(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, quad.data(), sizeof(VtxTex)), -1);  // no format yet
    EXPECT_EQ(device->setVertexFormat(VertexFormat::Xyz | VertexFormat::Diffuse), -1);
    ASSERT_EQ(device->setVertexFormat(kFvfTex), 0);
    EXPECT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, quad.data(), sizeof(VtxTex)), 0);
    EXPECT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, quad.data(), 20), -1);  // stride too small
    EXPECT_EQ(device->draw(PrimitiveType::TriangleList, 0, 2), -1);                      // no stream

    auto vb = device->createVertexBuffer(6 * sizeof(VtxTex), kFvfTex, Pool::Managed);
    ASSERT_TRUE(vb);
    void* p = nullptr;
    ASSERT_EQ(vb->lock(0, 0, &p, 0), 0);
    EXPECT_EQ(vb->lock(0, 0, &p, 0), -1);
    vb->unlock();
    EXPECT_EQ(vb->lock(100, 200, &p, 0), -1);  // past the end
    device->setStreamSource(vb.get(), 0, sizeof(VtxTex));
    EXPECT_EQ(device->draw(PrimitiveType::TriangleList, 0, 2), 0);
    EXPECT_EQ(device->draw(PrimitiveType::TriangleList, 1, 2), -1);  // one vertex beyond the buffer
    EXPECT_EQ(device->draw(PrimitiveType::TriangleStrip, 2, 2), 0);
    vb.reset();
    EXPECT_EQ(device->draw(PrimitiveType::TriangleList, 0, 2), -1);  // the stream went with its buffer
    EXPECT_EQ(device->present(), DeviceStatus::Ok);
}

TEST_F(NullDevice, StatesReadBackAsSetAndResourcesOutliveTheDevice) {
    device->setRenderState(RenderState::SrcBlend, Blend::InvDestColor);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
    device->setSamplerState(0, SamplerState::AddressW, Address::Clamp);
    EXPECT_EQ(device->renderState(RenderState::SrcBlend), Blend::InvDestColor);
    EXPECT_EQ(device->stageState(0, StageState::ColorOp), TexOp::SelectArg2);
    EXPECT_EQ(device->samplerState(0, SamplerState::AddressW), Address::Clamp);
    EXPECT_EQ(device->setStageState(1, StageState::ColorOp, TexOp::Modulate), -1);
    EXPECT_EQ(device->setTexture(1, nullptr), -1);

    // A texture that outlives its device is still a block of texels.
    auto t = device->createTexture(2, 2, 1, Usage::None, Format::A8R8G8B8, Pool::Managed);
    device->setTexture(0, t.get());
    device.reset();
    LockedRect lr;
    ASSERT_EQ(t->lock(0, lr, nullptr, 0), 0);
    static_cast<uint32_t*>(lr.bits)[3] = 7;
    EXPECT_EQ(t->unlock(0), 0);
}

TEST_F(NullDevice, RasterStatusAndDisplay) {
    EXPECT_EQ(device->displayMode().refreshRate, 60u);
    RasterStatus rs;
    ASSERT_EQ(device->rasterStatus(rs), 0);
    EXPECT_LT(rs.scanLine, 480u);
    EXPECT_EQ(device->caps().maxTextureWidth, 4096u);
}

// Presents of interval One take a refresh each, as a display's would: four
// in a row span at least three refreshes less one blank (45 of 525 lines),
// however the start falls. Asking for the blank after an immediate present
// moves on to the next refresh as well. Only lower bounds: a slow machine
// makes the waits longer, never shorter.
TEST_F(NullDevice, PresentsOfIntervalOneTakeARefreshEach) {
    const double refresh = 1.0 / 60.0, blank = refresh * 45.0 / 525.0;
    auto seconds = [] { return static_cast<double>(perfCounter()) / static_cast<double>(perfFrequency()); };
    const double start = seconds();
    for (int k = 0; k < 4; ++k) ASSERT_EQ(device->present(), DeviceStatus::Ok);
    EXPECT_GE(seconds() - start, 3 * refresh - blank);

    PresentParams immediate;
    immediate.interval = PresentInterval::Immediate;
    auto other = createNullDevice(immediate);
    ASSERT_TRUE(other);
    const double from = seconds();
    other->waitForVBlank();
    ASSERT_EQ(other->present(), DeviceStatus::Ok);  // in the blank just waited for
    other->waitForVBlank();
    other->waitForVBlank();
    EXPECT_GE(seconds() - from, 2 * refresh - blank);
}

// The emulated refresh on a clock of the test's own that counts scan lines:
// 60 x 525 counts a second, so refresh k starts with its blank (45 lines)
// at count 525k - 45 and its visible lines run from 525k. A sleep wakes
// `late` counts after the count it asked for.
class RefreshGrid : public ::testing::Test {
protected:
    static inline uint64_t now = 0;
    static inline uint64_t late = 0;
    static inline std::vector<uint64_t> sleptUntil;
    static constexpr testhooks::RefreshClock kClock = {
        [] { return now; }, [] { return uint64_t{60 * 525}; },
        [](uint64_t at) {
            sleptUntil.push_back(at);
            now = (at > now ? at : now) + late;
        }};
    static constexpr uint64_t blankOf(uint64_t k) { return 525 * k - 45; }

    void SetUp() override {
        now = 0;
        late = 0;
        sleptUntil.clear();
        testhooks::setRefreshClock(&kClock);
    }
    void TearDown() override { testhooks::setRefreshClock(nullptr); }
};

TEST_F(RefreshGrid, RasterStatusFollowsTheClock) {
    auto device = createNullDevice(PresentParams{});
    struct Case {
        uint64_t at;
        bool blank;
        uint32_t line;
    };
    for (Case c : {Case{525 * 10 + 100, false, 100}, Case{525 * 10 + 479, false, 479}, Case{525 * 10 + 480, true, 0},
                   Case{525 * 11 - 1, true, 0}, Case{525 * 11, false, 0}}) {
        now = c.at;
        RasterStatus rs;
        ASSERT_EQ(device->rasterStatus(rs), 0);
        EXPECT_EQ(rs.inVBlank, c.blank) << c.at;
        EXPECT_EQ(rs.scanLine, c.line) << c.at;
    }
}

// Presents of interval One: each takes a blank of its own on the fixed
// grid. One that comes after its blank, less than a refresh late, goes out
// at once and the next keeps the grid; only a whole refresh behind is a
// refresh lost.
TEST_F(RefreshGrid, ALatePresentGoesOutAtOnceAndTheNextKeepsTheGrid) {
    auto device = createNullDevice(PresentParams{});
    struct Step {
        uint64_t from;   // the clock before the present
        uint64_t until;  // the blank waited for, 0 for none
    };
    const Step steps[] = {
        {525 * 10 + 100, blankOf(11)},  // in the visible lines of refresh 10: the next blank
        {blankOf(11), blankOf(12)},     // refresh 11's blank is taken now: the next
        {525 * 13 + 55, 0},             // refresh 13 is one after the last: late for it, at once
        {525 * 13 + 56, blankOf(14)},   // again in refresh 13: its blank is taken
        {525 * 15 + 400, 0},            // late for refresh 15, by 445 lines of 525
        {525 * 17 + 55, blankOf(18)},   // refresh 16 missed: a whole refresh behind, the next blank
        {blankOf(20) + 20, 0},          // two behind, in refresh 20's blank: at once
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "present at count " << s.from);
        now = s.from;
        sleptUntil.clear();
        ASSERT_EQ(device->present(), DeviceStatus::Ok);
        if (s.until) {
            EXPECT_EQ(sleptUntil, std::vector<uint64_t>{s.until});
            EXPECT_EQ(now, s.until);
        } else {
            EXPECT_TRUE(sleptUntil.empty());
            EXPECT_EQ(now, s.from);
        }
    }
}

// Waits that wake up to 4.8 ms late (150 lines, longer than the blank),
// each present after 14 ms of work: a present whose wait woke late comes
// after the next blank has begun, and goes out at once in it. 600 presents
// take exactly 600 refreshes; measured from the late wake-ups instead (the
// next blank from now), every one of them would cost a refresh.
TEST_F(RefreshGrid, WaitsThatWakeLateLoseNoRefresh) {
    auto device = createNullDevice(PresentParams{});
    now = 525 * 100 + 10;
    ASSERT_EQ(device->present(), DeviceStatus::Ok);
    ASSERT_EQ(now, blankOf(101));
    const uint64_t lateness[] = {0, 150, 30, 150, 90};
    size_t sleeps = 0, atOnce = 0;
    for (int i = 0; i < 600; ++i) {
        late = lateness[sleptUntil.size() % 5];
        now += 440;  // 14 ms of a frame's work
        const size_t before = sleptUntil.size();
        ASSERT_EQ(device->present(), DeviceStatus::Ok);
        if (sleptUntil.size() == before) ++atOnce;
    }
    sleeps = sleptUntil.size();
    EXPECT_GT(atOnce, 0u);
    EXPECT_EQ(sleeps + atOnce, 601u);
    // The refresh the last present went out in.
    EXPECT_EQ((now + 45) / 525, 701u);
}

// The asynchronous pacer's wait: an immediate present takes the refresh it
// goes out in, so a wait after it goes to the next blank, and a second wait
// to the one after.
TEST_F(RefreshGrid, WaitAfterAnImmediatePresentTakesTheNextBlank) {
    PresentParams immediate;
    immediate.interval = PresentInterval::Immediate;
    auto device = createNullDevice(immediate);
    now = 525 * 30 + 100;
    ASSERT_EQ(device->present(), DeviceStatus::Ok);
    EXPECT_TRUE(sleptUntil.empty());
    device->waitForVBlank();
    device->waitForVBlank();
    EXPECT_EQ(sleptUntil, (std::vector<uint64_t>{blankOf(31), blankOf(32)}));
}

}  // namespace
}  // namespace gfxtest
