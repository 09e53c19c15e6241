// Texture formats, managed texels and their uploads, render targets, reset,
// and reading the back buffer on the OpenGL device.

#include "gfx_fixture.hpp"

#include "platform/gfx/image.hpp"

namespace gfxtest {
namespace {

class GlTexture : public GlTest {
protected:
    // Draws level 0 of a texture 1:1 at (x, y), colour and alpha straight
    // from the texture, blending off.
    void blit(Texture& t, float x, float y) {
        SurfaceDesc d;
        t.levelDesc(0, d);
        device->setTexture(0, &t);
        device->setStageState(0, StageState::ColorOp, TexOp::SelectArg1);
        device->setStageState(0, StageState::ColorArg1, TexArg::Texture);
        device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg1);
        device->setStageState(0, StageState::AlphaArg1, TexArg::Texture);
        device->setVertexFormat(kFvfTex);
        auto q = quadList(x - 0.5f, y - 0.5f, x - 0.5f + static_cast<float>(d.width), y - 0.5f + static_cast<float>(d.height), 0xFFFFFFFF);
        ASSERT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, q.data(), sizeof(VtxTex)), 0);
    }
    std::unique_ptr<Texture> target() {
        auto t = device->createTexture(640, 480, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default);
        EXPECT_TRUE(t);
        return t;
    }
};

TEST_F(GlTexture, EveryFormatSamplesAsItsTexelsSay) {
    // Texels written in each format's own bits; drawn into an A8R8G8B8
    // target they read back as the format's widening of those bits:
    // formats without alpha are opaque, A8 is black with its alpha.
    const uint32_t colours[] = {0xFFFFFFFF, 0x80FF8040, 0x00123456, 0xC0A0B0C0};
    auto rt = target();
    ASSERT_EQ(device->setRenderTarget(rt->surfaceLevel(0)), 0);
    const Format formats[] = {Format::A8R8G8B8, Format::X8R8G8B8, Format::A1R5G5B5, Format::X1R5G5B5, Format::R5G6B5,
                              Format::R8G8B8,   Format::A4R4G4B4, Format::A8R3G3B2, Format::A8,       Format::R3G3B2};
    for (Format f : formats) {
        SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(f));
        auto t = device->createTexture(4, 1, 1, Usage::None, f, Pool::Managed);
        ASSERT_TRUE(t);
        LockedRect lr;
        ASSERT_EQ(t->lock(0, lr, nullptr, 0), 0);
        uint32_t bpp = bytesPerPixel(f);
        std::vector<uint32_t> want;
        for (int i = 0; i < 4; ++i) {
            uint8_t* texel = static_cast<uint8_t*>(lr.bits) + i * bpp;
            encodePixel(f, colours[i], texel);
            Color c = decodePixel(f, texel);
            if (!hasAlpha(f)) {
                EXPECT_EQ(alphaOf(c), 255u);
            }
            if (f == Format::A8) {
                EXPECT_EQ(c & 0xFFFFFF, 0u);
            }
            want.push_back(c);
        }
        t->unlock(0);
        device->clear(0, nullptr, ClearFlag::Target, 0, 1.0f);
        blit(*t, 10, 10);
        Picture p = readSurface(*rt->surfaceLevel(0));
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(p.at(10 + i, 10), want[i]) << i;
    }
}

// The chain below level 0 is the texture's own; drawing still samples
// level 0 texel for texel.
TEST_F(GlTexture, ImageTexturesKeepTheirChainAndDrawLevelZero) {
    const std::vector<uint8_t> file = mipChainImage();
    auto t = createTextureFromImage(*device, file.data(), file.size(), 0, 0, 0, Usage::None, Format::Unknown,
                                    Pool::Managed, ImageFilter::None);
    ASSERT_TRUE(t);
    expectImageMipChain(*t);
    auto rt = target();
    ASSERT_EQ(device->setRenderTarget(rt->surfaceLevel(0)), 0);
    device->clear(0, nullptr, ClearFlag::Target, 0xFF101010, 1.0f);
    blit(*t, 10, 10);
    Picture drawn = readSurface(*rt->surfaceLevel(0));
    Picture top = readSurface(*t->surfaceLevel(0));
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(drawn.at(10 + x, 10 + y), top.at(x, y)) << x << "," << y;
}

TEST_F(GlTexture, LockedRectanglesReachTheGpuAndOthersWaitForADirtyRect) {
    auto t = makeTexture(*device, 4, 4, std::vector<uint32_t>(16, 0xFF000000));
    clearTo(0xFF000000);
    blit(*t, 0, 0);

    // A written lock of one texel shows at the next draw.
    Rect one{1, 1, 2, 2};
    LockedRect lr;
    ASSERT_EQ(t->lock(0, lr, &one, 0), 0);
    encodePixel(Format::A8R8G8B8, 0xFFFF0000, static_cast<uint8_t*>(lr.bits));
    t->unlock(0);
    blit(*t, 0, 0);
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);

    // Texels changed under a read-only lock stay unseen until they are
    // marked dirty.
    ASSERT_EQ(t->lock(0, lr, nullptr, LockFlag::ReadOnly), 0);
    encodePixel(Format::A8R8G8B8, 0xFF00FF00, static_cast<uint8_t*>(lr.bits) + 3 * lr.pitch + 3 * 4);
    t->unlock(0);
    blit(*t, 0, 0);
    EXPECT_EQ(pixel(3, 3), 0xFF000000u);
    Rect corner{3, 3, 4, 4};
    t->addDirtyRect(&corner);
    blit(*t, 0, 0);
    EXPECT_EQ(pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);
}

TEST_F(GlTexture, RenderTargetsComposeAndAreLostAtReset) {
    // Draw into a target, then draw the target onto the back buffer.
    auto rt = device->createTexture(640, 480, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default);
    ASSERT_TRUE(rt);
    auto managed = makeTexture(*device, 2, 1, {0xFF102030, 0x80405060});
    ASSERT_EQ(device->setRenderTarget(rt->surfaceLevel(0)), 0);
    device->clear(0, nullptr, ClearFlag::Target, 0xFF00FF00, 1.0f);
    blit(*managed, 5, 5);
    ASSERT_EQ(device->setRenderTarget(device->backBuffer()), 0);
    clearTo(0xFF000000);
    blit(*rt, 0, 0);
    EXPECT_EQ(pixel(5, 5), 0xFF102030u);
    EXPECT_EQ(pixel(6, 5), 0xFF405060u);  // an X8R8G8B8 target reads back opaque
    EXPECT_EQ(pixel(100, 100), 0xFF00FF00u);

    // A reset loses the target (its owner makes a new one) but not the
    // managed texture.
    EXPECT_EQ(device->reset(device->presentParams()), DeviceStatus::Ok);
    EXPECT_TRUE(rt->isLost());
    EXPECT_FALSE(managed->isLost());
    EXPECT_EQ(device->setRenderTarget(rt->surfaceLevel(0)), -1);
    plainState();
    clearTo(0xFF000000);
    blit(*managed, 0, 0);
    EXPECT_EQ(pixel(0, 0), 0xFF102030u);
    device->setRenderState(RenderState::AlphaBlendEnable, 1);
    device->setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device->setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    blit(*rt, 0, 0);  // transparent black: nothing changes
    EXPECT_EQ(pixel(0, 0), 0xFF102030u);
    auto fresh = device->createTexture(640, 480, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default);
    EXPECT_EQ(device->setRenderTarget(fresh->surfaceLevel(0)), 0);
}

TEST_F(GlTexture, ResetAppliesANewBackBufferFormat) {
    PresentParams p = device->presentParams();
    p.backBufferFormat = Format::R5G6B5;
    ASSERT_EQ(device->reset(p), DeviceStatus::Ok);
    EXPECT_EQ(device->backBuffer()->desc().format, Format::R5G6B5);
    plainState();
    device->setVertexFormat(kFvfColor);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg2);
    clearTo(0xFF000000);
    auto q = colorQuadList(0, 0, 4, 4, 0xFF8040C0);
    device->drawUser(PrimitiveType::TriangleList, 2, q.data(), sizeof(VtxColor));
    LockedRect lr;
    Rect r{1, 1, 2, 2};
    ASSERT_EQ(device->backBuffer()->lock(lr, &r, LockFlag::ReadOnly), 0);
    uint16_t v = *static_cast<const uint16_t*>(lr.bits);
    device->backBuffer()->unlock();
    EXPECT_EQ(v, (16u << 11) | (16u << 5) | 24u);  // 0x80, 0x40, 0xC0 in 5, 6 and 5 bits
    auto rt = device->createTexture(640, 480, 1, Usage::RenderTarget, Format::R5G6B5, Pool::Default);
    EXPECT_TRUE(rt);
}

TEST_F(GlTexture, BackBufferReadbackAndCopyIntoATexture) {
    // A pattern on the back buffer: the screenshot path locks it whole; the
    // screen copy takes a rectangle into a texture, scaled with point
    // filtering.
    clearTo(0xFF000000);
    std::vector<uint32_t> four = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    auto t = makeTexture(*device, 2, 2, four);
    blit(*t, 100, 50);
    Picture shot = picture();
    EXPECT_EQ(shot.width, 640u);
    EXPECT_EQ(shot.height, 480u);
    EXPECT_EQ(shot.at(100, 50), 0xFFFF0000u);
    EXPECT_EQ(shot.at(101, 51), 0xFFFFFFFFu);
    EXPECT_EQ(shot.at(0, 0), 0xFF000000u);

    auto copy = device->createTexture(8, 8, 1, Usage::None, Format::A8R8G8B8, Pool::Managed);
    Rect src{100, 50, 102, 52}, dst{2, 2, 6, 6};
    ASSERT_EQ(loadSurfaceFromSurface(*copy->surfaceLevel(0), &dst, *device->backBuffer(), &src, ImageFilter::Point), 0);
    Picture c = readSurface(*copy->surfaceLevel(0));
    EXPECT_EQ(c.at(2, 2), 0xFFFF0000u);
    EXPECT_EQ(c.at(3, 3), 0xFFFF0000u);
    EXPECT_EQ(c.at(4, 2), 0xFF00FF00u);
    EXPECT_EQ(c.at(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(2, 4), 0xFF0000FFu);
    EXPECT_EQ(c.at(1, 1), 0u);  // untouched
    // And the copy draws: it reached the GPU.
    clearTo(0xFF000000);
    blit(*copy, 0, 0);
    EXPECT_EQ(pixel(5, 5), 0xFFFFFFFFu);

    // Writing through a lock of the back buffer changes what is there.
    Rect r{7, 7, 8, 8};
    LockedRect lr;
    ASSERT_EQ(device->backBuffer()->lock(lr, &r, 0), 0);
    encodePixel(Format::X8R8G8B8, 0xFF445566, static_cast<uint8_t*>(lr.bits));
    device->backBuffer()->unlock();
    EXPECT_EQ(pixel(7, 7), 0xFF445566u);
}

}  // namespace
}  // namespace gfxtest
