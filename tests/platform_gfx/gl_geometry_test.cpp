// Vertex formats, primitive types, sources of vertices and the pixel-centre
// rule on the OpenGL device.

#include "gfx_fixture.hpp"

#include <cmath>
#include <cstring>

namespace gfxtest {
namespace {

class GlGeometry : public GlTest {};

constexpr uint32_t kRed = 0xFFFF0000, kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// Counts the pixels of a colour in a rectangle, and whether any pixel of
// that colour lies outside it.
struct Coverage {
    int inside = 0, outside = 0;
};
Coverage coverage(const Picture& p, uint32_t color, int x0, int y0, int x1, int y1) {
    Coverage c;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            if (p.at(x, y) != color) continue;
            bool in = static_cast<int>(x) >= x0 && static_cast<int>(x) < x1 && static_cast<int>(y) >= y0 &&
                      static_cast<int>(y) < y1;
            (in ? c.inside : c.outside)++;
        }
    return c;
}

TEST_F(GlGeometry, ColoursAreBlueInTheLowByte) {
    // 0xAARRGGBB in memory as B, G, R, A: each channel lands where it says.
    const uint32_t colours[] = {0xFF123456, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080};
    device->setVertexFormat(kFvfColor);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg2);
    for (uint32_t c : colours) {
        clearTo(kBlack);
        auto q = colorQuadList(0, 0, 8, 8, c);
        ASSERT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, q.data(), sizeof(VtxColor)), 0);
        EXPECT_EQ(pixel(3, 3), c) << std::hex << c;
    }
}

TEST_F(GlGeometry, EveryFormatAndPrimitiveFromMemoryAndFromABuffer) {
    // The same square of 10 pixels at (20, 30), drawn in every way the layer
    // offers; each must cover exactly those 100 pixels in the vertex colour.
    const float x0 = 19.5f, y0 = 29.5f, x1 = 29.5f, y1 = 39.5f;
    auto white = makeTexture(*device, 1, 1, {kWhite});
    device->setTexture(0, white.get());

    struct Case {
        const char* name;
        uint32_t fvf;
        PrimitiveType type;
        uint32_t primitives;
    };
    const Case cases[] = {
        {"list tex", kFvfTex, PrimitiveType::TriangleList, 2},
        {"strip tex", kFvfTex, PrimitiveType::TriangleStrip, 2},
        {"fan tex", kFvfTex, PrimitiveType::TriangleFan, 2},
        {"list colour", kFvfColor, PrimitiveType::TriangleList, 2},
        {"strip colour", kFvfColor, PrimitiveType::TriangleStrip, 2},
        {"fan colour", kFvfColor, PrimitiveType::TriangleFan, 2},
    };
    for (const Case& c : cases) {
        for (bool fromBuffer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fromBuffer ? " buffer" : " memory"));
            std::vector<uint8_t> bytes;
            auto put = [&](float x, float y) {
                if (c.fvf == kFvfTex) {
                    VtxTex v{x, y, 0, 1, kRed, 0, 0};
                    bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v + 1));
                } else {
                    VtxColor v{x, y, 0, 1, kRed};
                    bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v + 1));
                }
            };
            if (c.type == PrimitiveType::TriangleList) {
                put(x0, y0); put(x1, y0); put(x0, y1);
                put(x1, y0); put(x1, y1); put(x0, y1);
            } else if (c.type == PrimitiveType::TriangleStrip) {
                put(x0, y0); put(x1, y0); put(x0, y1); put(x1, y1);
            } else {
                put(x0, y0); put(x1, y0); put(x1, y1); put(x0, y1);
            }
            uint32_t stride = vertexStride(c.fvf);
            clearTo(kBlack);
            device->setVertexFormat(c.fvf);
            if (c.fvf == kFvfColor) {
                device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
                device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg2);
            } else {
                plainState();
            }
            std::unique_ptr<VertexBuffer> vb;
            if (fromBuffer) {
                // Two spare vertices in front: the draw starts at vertex 2.
                vb = device->createVertexBuffer(static_cast<uint32_t>(bytes.size()) + 2 * stride, c.fvf, Pool::Managed);
                ASSERT_TRUE(vb);
                void* p = nullptr;
                ASSERT_EQ(vb->lock(2 * stride, 0, &p, LockFlag::None), 0);
                std::memcpy(p, bytes.data(), bytes.size());
                vb->unlock();
                device->setStreamSource(vb.get(), 0, stride);
                ASSERT_EQ(device->draw(c.type, 2, c.primitives), 0);
            } else {
                ASSERT_EQ(device->drawUser(c.type, c.primitives, bytes.data(), stride), 0);
            }
            Coverage cov = coverage(picture(), kRed, 20, 30, 30, 40);
            EXPECT_EQ(cov.inside, 100);
            EXPECT_EQ(cov.outside, 0);
        }
    }
}

TEST_F(GlGeometry, TransformedVerticesFromABufferAndLineStrips) {
    // A transformed quad from a vertex buffer through the screen camera, and
    // a line strip of pre-transformed vertices from memory.
    Viewport vp{0, 0, 640, 480, 0, 1};
    screenCamera(*device);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg1);
    device->setStageState(0, StageState::ColorArg1, TexArg::TFactor);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg1);
    device->setStageState(0, StageState::AlphaArg1, TexArg::TFactor);
    device->setRenderState(RenderState::TextureFactor, kRed);
    ASSERT_EQ(device->setViewport(vp), 0);

    VtxWorld quad[] = {{99.5f, -49.5f, 0, 0, 0}, {109.5f, -49.5f, 0, 1, 0}, {99.5f, -59.5f, 0, 0, 1}, {109.5f, -59.5f, 0, 1, 1}};
    auto vb = device->createVertexBuffer(sizeof quad, kFvfWorld, Pool::Managed);
    void* p = nullptr;
    ASSERT_EQ(vb->lock(0, 0, &p, 0), 0);
    std::memcpy(p, quad, sizeof quad);
    vb->unlock();
    clearTo(kBlack);
    device->setVertexFormat(kFvfWorld);
    device->setStreamSource(vb.get(), 0, sizeof(VtxWorld));
    ASSERT_EQ(device->draw(PrimitiveType::TriangleStrip, 0, 2), 0);
    Coverage cov = coverage(picture(), kRed, 100, 50, 110, 60);
    EXPECT_EQ(cov.inside, 100);
    EXPECT_EQ(cov.outside, 0);

    clearTo(kBlack);
    device->setVertexFormat(kFvfColor);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
    device->setStageState(0, StageState::ColorArg2, TexArg::Diffuse);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg2);
    device->setStageState(0, StageState::AlphaArg2, TexArg::Diffuse);
    // A horizontal line along row 100 from x 10 to 20, then down to row 110.
    VtxColor line[] = {{10, 100, 0, 1, kRed}, {20, 100, 0, 1, kRed}, {20, 110, 0, 1, kRed}};
    ASSERT_EQ(device->drawUser(PrimitiveType::LineStrip, 2, line, sizeof(VtxColor)), 0);
    Picture pic = picture();
    for (uint32_t x = 11; x < 20; ++x) EXPECT_EQ(pic.at(x, 100), kRed) << x;
    for (uint32_t y = 101; y < 110; ++y) EXPECT_EQ(pic.at(20, y), kRed) << y;
    EXPECT_EQ(pic.at(15, 99), kBlack);
    EXPECT_EQ(pic.at(15, 101), kBlack);
}

TEST_F(GlGeometry, TrianglesOfEitherWindingAreDrawn) {
    // No culling: a clockwise and a counter-clockwise triangle both show.
    device->setVertexFormat(kFvfColor);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg2);
    clearTo(kBlack);
    VtxColor tris[] = {{0, 0, 0, 1, kRed},  {20, 0, 0, 1, kRed},  {0, 20, 0, 1, kRed},
                       {40, 0, 0, 1, kRed}, {40, 20, 0, 1, kRed}, {60, 0, 0, 1, kRed}};
    ASSERT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, tris, sizeof(VtxColor)), 0);
    EXPECT_EQ(pixel(4, 4), kRed);
    EXPECT_EQ(pixel(44, 4), kRed);
}

TEST_F(GlGeometry, SnappedQuadCoversWholePixelsOnly) {
    // The sprite of width 15 centred at x 100 snaps to 91.5 .. 106.5: pixels
    // 92 to 106 and nothing of 91 or 107.
    device->setVertexFormat(kFvfColor);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg2);
    clearTo(kBlack);
    auto q = colorQuadList(91.5f, 9.5f, 106.5f, 24.5f, kRed);
    ASSERT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, q.data(), sizeof(VtxColor)), 0);
    Coverage cov = coverage(picture(), kRed, 92, 10, 107, 25);
    EXPECT_EQ(cov.inside, 15 * 15);
    EXPECT_EQ(cov.outside, 0);

    // Edges on pixel centres: left and top edges take their pixels, right
    // and bottom ones leave them, so neighbours neither overlap nor gap.
    clearTo(kBlack);
    auto a = colorQuadList(0, 0, 10, 10, kRed);
    ASSERT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, a.data(), sizeof(VtxColor)), 0);
    cov = coverage(picture(), kRed, 0, 0, 10, 10);
    EXPECT_EQ(cov.inside, 100);
    EXPECT_EQ(cov.outside, 0);
}

TEST_F(GlGeometry, SpriteTexelsMapOneToOneEvenWithLinearFiltering) {
    // A 16×16 texture of distinct texels drawn at snapped coordinates shows
    // every texel unblurred, with point and with linear filtering.
    std::vector<uint32_t> texels(256);
    for (uint32_t i = 0; i < 256; ++i) texels[i] = makeArgb(255, i, 255 - i, (i * 37) & 255);
    auto t = makeTexture(*device, 16, 16, texels);
    device->setTexture(0, t.get());
    for (uint32_t filter : {TexFilter::Point, TexFilter::Linear}) {
        device->setSamplerState(0, SamplerState::MagFilter, filter);
        device->setSamplerState(0, SamplerState::MinFilter, filter);
        clearTo(kBlack);
        auto q = quadList(199.5f, 99.5f, 215.5f, 115.5f, kWhite);
        ASSERT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, q.data(), sizeof(VtxTex)), 0);
        Picture p = picture();
        int wrong = 0;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) wrong += p.at(200 + x, 100 + y) != texels[y * 16 + x];
        EXPECT_EQ(wrong, 0) << "filter " << filter;
    }
}

TEST_F(GlGeometry, TransformedGeometryFollowsTheSameHalfPixelRule) {
    // A transformed 16×16 quad through the screen camera at half-pixel corners
    // maps its texture 1:1 under linear filtering as the screen quads do.
    screenCamera(*device);
    std::vector<uint32_t> texels(256);
    for (uint32_t i = 0; i < 256; ++i) texels[i] = makeArgb(255, (i * 53) & 255, i, 255 - i);
    auto t = makeTexture(*device, 16, 16, texels);
    device->setTexture(0, t.get());
    device->setSamplerState(0, SamplerState::MagFilter, TexFilter::Linear);
    device->setSamplerState(0, SamplerState::MinFilter, TexFilter::Linear);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg1);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg1);
    device->setVertexFormat(kFvfWorld);
    clearTo(kBlack);
    VtxWorld quad[] = {{299.5f, -199.5f, 0, 0, 0}, {315.5f, -199.5f, 0, 1, 0}, {299.5f, -215.5f, 0, 0, 1}, {315.5f, -215.5f, 0, 1, 1}};
    ASSERT_EQ(device->drawUser(PrimitiveType::TriangleStrip, 2, quad, sizeof(VtxWorld)), 0);
    Picture p = picture();
    int off = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            uint32_t got = p.at(300 + x, 200 + y), want = texels[y * 16 + x];
            off += got != want;
        }
    EXPECT_EQ(off, 0);
    EXPECT_EQ(p.at(299, 205), kBlack);
    EXPECT_EQ(p.at(316, 205), kBlack);
}

}  // namespace
}  // namespace gfxtest
