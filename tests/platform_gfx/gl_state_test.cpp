// Render states, stage-0 operations, samplers, fog, depth and clears on the
// OpenGL device, each checked in the pixels it produces.

#include "gfx_fixture.hpp"

#include <algorithm>
#include <cmath>

namespace gfxtest {
namespace {

class GlState : public GlTest {
protected:
    void drawColorQuad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0) {
        device->setVertexFormat(kFvfColor);
        auto q = colorQuadList(x0, y0, x1, y1, color);
        for (auto& v : q) v.z = z;
        ASSERT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, q.data(), sizeof(VtxColor)), 0);
    }
    void diffuseOnly() {
        device->setStageState(0, StageState::ColorOp, TexOp::SelectArg2);
        device->setStageState(0, StageState::ColorArg2, TexArg::Diffuse);
        device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg2);
        device->setStageState(0, StageState::AlphaArg2, TexArg::Diffuse);
    }
    void drawTexQuad(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0, float v0 = 0, float u1 = 1,
                     float v1 = 1) {
        device->setVertexFormat(kFvfTex);
        auto q = quadList(x0, y0, x1, y1, color, u0, v0, u1, v1);
        ASSERT_EQ(device->drawUser(PrimitiveType::TriangleList, 2, q.data(), sizeof(VtxTex)), 0);
    }
};

#define EXPECT_NEAR_COLOR(got, want, tol) \
    EXPECT_LE(channelMax(got, want), tol) << std::hex << "got " << (got) << " want " << (want)

TEST_F(GlState, BlendFactorsAndOperationsApplyToColourAndAlpha) {
    // Blends into an A8R8G8B8 render target so that the alpha the blend
    // leaves can be read back too.
    auto target = device->createTexture(640, 480, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default);
    ASSERT_TRUE(target);
    ASSERT_EQ(device->setRenderTarget(target->surfaceLevel(0)), 0);
    diffuseOnly();
    device->setRenderState(RenderState::AlphaBlendEnable, 1);

    const uint32_t dst = 0x60A04020, src = 0x80C08040;
    auto factor = [](uint32_t f, double s, double d, double sa) {
        switch (f) {
        case Blend::Zero: return 0.0;
        case Blend::One: return 1.0;
        case Blend::SrcColor: return s;
        case Blend::InvSrcColor: return 1 - s;
        case Blend::SrcAlpha: return sa;
        case Blend::InvSrcAlpha: return 1 - sa;
        case Blend::DestColor: return d;
        case Blend::InvDestColor: return 1 - d;
        }
        return 0.0;
    };
    auto expected = [&](uint32_t sf, uint32_t df, uint32_t op) {
        double sa = alphaOf(src) / 255.0;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            double s = ((src >> shift) & 255) / 255.0, d = ((dst >> shift) & 255) / 255.0;
            double v = op == BlendOp::Add ? s * factor(sf, s, d, sa) + d * factor(df, s, d, sa)
                                          : d * factor(df, s, d, sa) - s * factor(sf, s, d, sa);
            v = std::clamp(v, 0.0, 1.0);
            out |= static_cast<uint32_t>(std::lround(v * 255)) << shift;
        }
        return out;
    };
    struct Case {
        uint32_t src, dst, op;
    };
    std::vector<Case> cases = {
        // the game's seven modes
        {Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add},
        {Blend::SrcAlpha, Blend::One, BlendOp::Add},
        {Blend::SrcAlpha, Blend::One, BlendOp::RevSubtract},
        {Blend::One, Blend::Zero, BlendOp::Add},
        {Blend::InvDestColor, Blend::InvSrcAlpha, BlendOp::Add},
        {Blend::DestColor, Blend::Zero, BlendOp::Add},
        {Blend::InvSrcColor, Blend::InvSrcAlpha, BlendOp::Add},
    };
    // and every factor on each side alone
    for (uint32_t f = Blend::Zero; f <= Blend::InvDestColor; ++f) {
        cases.push_back({f, Blend::Zero, BlendOp::Add});
        cases.push_back({Blend::Zero, f, BlendOp::Add});
    }
    for (const Case& c : cases) {
        device->setRenderState(RenderState::AlphaBlendEnable, 0);
        drawColorQuad(0, 0, 4, 4, dst);
        device->setRenderState(RenderState::AlphaBlendEnable, 1);
        device->setRenderState(RenderState::SrcBlend, c.src);
        device->setRenderState(RenderState::DestBlend, c.dst);
        device->setRenderState(RenderState::BlendOp, c.op);
        drawColorQuad(0, 0, 4, 4, src);
        Picture p = readSurface(*target->surfaceLevel(0));
        SCOPED_TRACE(testing::Message() << "src " << c.src << " dst " << c.dst << " op " << c.op);
        EXPECT_NEAR_COLOR(p.at(1, 1), expected(c.src, c.dst, c.op), 1);
    }
}

TEST_F(GlState, StatesPersistUntilSetAgain) {
    // Additive blending set once applies to every later draw, across a
    // present, until something else is set.
    diffuseOnly();
    clearTo(0xFF000000);
    device->setRenderState(RenderState::AlphaBlendEnable, 1);
    device->setRenderState(RenderState::SrcBlend, Blend::One);
    device->setRenderState(RenderState::DestBlend, Blend::One);
    drawColorQuad(0, 0, 4, 4, 0xFF202020);
    drawColorQuad(0, 0, 4, 4, 0xFF202020);
    device->present();
    drawColorQuad(0, 0, 4, 4, 0xFF202020);
    EXPECT_EQ(pixel(1, 1), 0xFF606060u);
    EXPECT_EQ(device->renderState(RenderState::DestBlend), Blend::One);
    device->setRenderState(RenderState::DestBlend, Blend::Zero);
    drawColorQuad(0, 0, 4, 4, 0xFF202020);
    EXPECT_EQ(pixel(1, 1), 0xFF202020u);
}

TEST_F(GlState, AlphaTestDropsPixelsBelowTheReference) {
    // Alpha ≥ 1 passes: a pixel of alpha 0 leaves the target untouched even
    // with blending off, alpha 1 writes its colour.
    diffuseOnly();
    clearTo(0xFF000000);
    device->setRenderState(RenderState::AlphaTestEnable, 1);
    device->setRenderState(RenderState::AlphaRef, 1);
    device->setRenderState(RenderState::AlphaFunc, Cmp::GreaterEqual);
    drawColorQuad(0, 0, 4, 4, 0x00FF0000);
    drawColorQuad(4, 0, 8, 4, 0x0100FF00);
    EXPECT_EQ(pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(pixel(5, 1), 0xFF00FF00u);
    device->setRenderState(RenderState::AlphaTestEnable, 0);
    drawColorQuad(0, 0, 4, 4, 0x00FF0000);
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);
}

TEST_F(GlState, StageOperationsAndArguments) {
    const uint32_t texel = 0x80FF8040, diffuse = 0xC0806020, factor = 0x40204080;
    auto tex = makeTexture(*device, 1, 1, {texel});
    device->setTexture(0, tex.get());
    auto mul = [](uint32_t a, uint32_t b) {
        uint32_t out = 0;
        for (int s = 0; s < 32; s += 8)
            out |= static_cast<uint32_t>(std::lround(((a >> s) & 255) * ((b >> s) & 255) / 255.0)) << s;
        return out;
    };
    auto add = [](uint32_t a, uint32_t b) {
        uint32_t out = 0;
        for (int s = 0; s < 32; s += 8) out |= std::min(255u, ((a >> s) & 255) + ((b >> s) & 255)) << s;
        return out;
    };
    struct Case {
        uint32_t op, arg1, arg2;
        uint32_t want;  // colour and alpha take the same operation here
    };
    const Case cases[] = {
        {TexOp::Modulate, TexArg::Texture, TexArg::Diffuse, mul(texel, diffuse)},
        {TexOp::Modulate, TexArg::Texture, TexArg::Current, mul(texel, diffuse)},
        {TexOp::Modulate, TexArg::TFactor, TexArg::Diffuse, mul(factor, diffuse)},
        {TexOp::Modulate, TexArg::Texture, TexArg::TFactor, mul(texel, factor)},
        {TexOp::SelectArg1, TexArg::Texture, TexArg::Diffuse, texel},
        {TexOp::SelectArg1, TexArg::TFactor, TexArg::Diffuse, factor},
        {TexOp::SelectArg2, TexArg::Texture, TexArg::Diffuse, diffuse},
        {TexOp::SelectArg2, TexArg::Texture, TexArg::TFactor, factor},
        {TexOp::Add, TexArg::Texture, TexArg::Diffuse, add(texel, diffuse)},
    };
    // Into an A8R8G8B8 target, blending off, so the stage's alpha shows.
    auto target = device->createTexture(640, 480, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default);
    ASSERT_EQ(device->setRenderTarget(target->surfaceLevel(0)), 0);
    device->setRenderState(RenderState::TextureFactor, factor);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " args " << c.arg1 << "," << c.arg2);
        for (StageState s : {StageState::ColorOp, StageState::AlphaOp}) device->setStageState(0, s, c.op);
        for (StageState s : {StageState::ColorArg1, StageState::AlphaArg1}) device->setStageState(0, s, c.arg1);
        for (StageState s : {StageState::ColorArg2, StageState::AlphaArg2}) device->setStageState(0, s, c.arg2);
        drawTexQuad(0, 0, 4, 4, diffuse);
        EXPECT_NEAR_COLOR(readSurface(*target->surfaceLevel(0)).at(1, 1), c.want, 1);
    }
    // Colour and alpha are separate: colour from the texture, alpha from
    // the diffuse colour.
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg1);
    device->setStageState(0, StageState::ColorArg1, TexArg::Texture);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg2);
    device->setStageState(0, StageState::AlphaArg2, TexArg::Diffuse);
    drawTexQuad(0, 0, 4, 4, diffuse);
    EXPECT_EQ(readSurface(*target->surfaceLevel(0)).at(1, 1), (texel & 0xFFFFFF) | (diffuse & 0xFF000000));
}

TEST_F(GlState, TextureTransformMovesTransformedVerticesOnly) {
    // A texture of two texels, red then green. Row 2 of the texture matrix
    // moves u by half: a transformed quad shows green where it showed red;
    // a pre-transformed quad ignores the matrix.
    auto tex = makeTexture(*device, 2, 1, {0xFFFF0000, 0xFF00FF00});
    device->setTexture(0, tex.get());
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg1);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg1);
    Matrix shift = Matrix::identity();
    shift.m[2][0] = 0.5f;
    device->setTransform(TransformType::Texture0, shift);
    screenCamera(*device);

    VtxWorld quad[] = {{9.5f, -9.5f, 0, 0, 0}, {29.5f, -9.5f, 0, 1, 0}, {9.5f, -29.5f, 0, 0, 1}, {29.5f, -29.5f, 0, 1, 1}};
    for (uint32_t flags : {TexTransform::Disable, TexTransform::Count2}) {
        device->setStageState(0, StageState::TextureTransformFlags, flags);
        clearTo(0xFF000000);
        device->setVertexFormat(kFvfWorld);
        ASSERT_EQ(device->drawUser(PrimitiveType::TriangleStrip, 2, quad, sizeof(VtxWorld)), 0);
        drawTexQuad(39.5f, 9.5f, 59.5f, 29.5f, 0xFFFFFFFF);
        uint32_t world = pixel(12, 20), screen = pixel(42, 20);
        EXPECT_EQ(world, flags == TexTransform::Count2 ? 0xFF00FF00u : 0xFFFF0000u);
        EXPECT_EQ(screen, 0xFFFF0000u);
    }
    // Count2 reads rows 0 and 1 as the scale: u × 2 wraps the texture twice.
    Matrix twice = Matrix::identity();
    twice.m[0][0] = 2.0f;
    device->setTransform(TransformType::Texture0, twice);
    clearTo(0xFF000000);
    device->setVertexFormat(kFvfWorld);
    device->drawUser(PrimitiveType::TriangleStrip, 2, quad, sizeof(VtxWorld));
    EXPECT_EQ(pixel(12, 20), 0xFFFF0000u);   // u 0.0 .. 0.25
    EXPECT_EQ(pixel(17, 20), 0xFF00FF00u);   // u 0.25 .. 0.5
    EXPECT_EQ(pixel(22, 20), 0xFFFF0000u);   // wrapped
}

TEST_F(GlState, LinearFogFromCameraDepthOnTransformedGeometryOnly) {
    // View is the identity, so camera z is the vertex z. Fog from 100 to 300
    // in blue: z 150 keeps 3/4 of its colour, 200 half, 400 is all fog.
    device->setTransform(TransformType::View, Matrix::identity());
    device->setTransform(TransformType::Projection, matrixPerspectiveFovLH(3.14159265f / 2, 4.0f / 3.0f, 10, 1000));
    auto white = makeTexture(*device, 1, 1, {0xFFFFFFFF});
    device->setTexture(0, white.get());
    device->setStageState(0, StageState::ColorOp, TexOp::Modulate);
    device->setStageState(0, StageState::ColorArg1, TexArg::Texture);
    device->setStageState(0, StageState::ColorArg2, TexArg::TFactor);
    device->setRenderState(RenderState::TextureFactor, 0xFFFF0000);
    device->setRenderState(RenderState::FogEnable, 1);
    device->setRenderState(RenderState::FogVertexMode, Fog::Linear);
    device->setRenderState(RenderState::FogColor, 0xFF0000FF);
    device->setRenderStateF(RenderState::FogStart, 100.0f);
    device->setRenderStateF(RenderState::FogEnd, 300.0f);
    clearTo(0xFF000000);

    // A small quad straight ahead at each depth, drawn one at a time.
    struct Case {
        float z;
        uint32_t want;
    };
    const Case cases[] = {{50, 0xFFFF0000}, {150, 0xFFBF0040}, {200, 0xFF800080}, {400, 0xFF0000FF}};
    device->setVertexFormat(kFvfWorld);
    for (const Case& c : cases) {
        float s = c.z * 0.05f;
        VtxWorld q[] = {{-s, s, c.z, 0, 0}, {s, s, c.z, 1, 0}, {-s, -s, c.z, 0, 1}, {s, -s, c.z, 1, 1}};
        clearTo(0xFF000000);
        ASSERT_EQ(device->drawUser(PrimitiveType::TriangleStrip, 2, q, sizeof(VtxWorld)), 0);
        EXPECT_NEAR_COLOR(pixel(320, 240), c.want, 1) << "z " << c.z;
    }
    // Pre-transformed vertices are never fogged, and neither is anything
    // once fog is off.
    drawTexQuad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(pixel(4, 4), 0xFFFF0000u);
    device->setRenderState(RenderState::FogEnable, 0);
    VtxWorld far[] = {{-20, 20, 400, 0, 0}, {20, 20, 400, 1, 0}, {-20, -20, 400, 0, 1}, {20, -20, 400, 1, 1}};
    device->setVertexFormat(kFvfWorld);
    device->drawUser(PrimitiveType::TriangleStrip, 2, far, sizeof(VtxWorld));
    EXPECT_EQ(pixel(320, 240), 0xFFFF0000u);
}

TEST_F(GlState, SamplerFilterAndAddressingPerAxis) {
    // 2×2 texels: red green / blue white.
    auto tex = makeTexture(*device, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    device->setTexture(0, tex.get());
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg1);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg1);

    // Magnified 8 times: point gives solid quarters, linear mixes at the
    // middle.
    clearTo(0xFF000000);
    drawTexQuad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    EXPECT_EQ(pixel(7, 7), 0xFFFF0000u);
    EXPECT_EQ(pixel(8, 7), 0xFF00FF00u);
    device->setSamplerState(0, SamplerState::MagFilter, TexFilter::Linear);
    drawTexQuad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    uint32_t mid = pixel(7, 7);
    EXPECT_GT(greenOf(mid), 0u);
    EXPECT_GT(blueOf(mid), 0u);
    EXPECT_LT(redOf(mid), 255u);

    // u and v run 0..2 over 8×8 pixels: wrap repeats, clamp keeps the edge
    // texel; each axis on its own.
    device->setSamplerState(0, SamplerState::MagFilter, TexFilter::Point);
    device->setSamplerState(0, SamplerState::AddressU, Address::Wrap);
    device->setSamplerState(0, SamplerState::AddressV, Address::Clamp);
    clearTo(0xFF000000);
    drawTexQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF, 0, 0, 2, 2);
    EXPECT_EQ(pixel(4, 0), 0xFFFF0000u);  // u 1.0..1.25 wraps to red
    EXPECT_EQ(pixel(0, 6), 0xFF0000FFu);  // v 1.5.. clamps to the bottom row
    EXPECT_EQ(pixel(6, 6), 0xFFFFFFFFu);
    device->setSamplerState(0, SamplerState::AddressU, Address::Clamp);
    device->setSamplerState(0, SamplerState::AddressV, Address::Wrap);
    drawTexQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF, 0, 0, 2, 2);
    EXPECT_EQ(pixel(6, 0), 0xFF00FF00u);  // clamped to the right column
    EXPECT_EQ(pixel(0, 4), 0xFFFF0000u);  // v wraps to the top row
}

TEST_F(GlState, DepthFunctionWriteAndTheSixteenBitBuffer) {
    diffuseOnly();
    device->setRenderState(RenderState::ZEnable, 1);
    device->setRenderState(RenderState::ZWriteEnable, 1);
    device->setRenderState(RenderState::ZFunc, Cmp::LessEqual);
    clearTo(0xFF000000);
    drawColorQuad(0, 0, 4, 4, 0xFFFF0000, 0.3f);
    drawColorQuad(0, 0, 4, 4, 0xFF00FF00, 0.6f);  // behind: hidden
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);
    drawColorQuad(0, 0, 4, 4, 0xFF0000FF, 0.2f);  // in front
    EXPECT_EQ(pixel(1, 1), 0xFF0000FFu);

    // Without depth writes the buffer keeps 1.0: a later, farther quad
    // still passes.
    clearTo(0xFF000000);
    device->setRenderState(RenderState::ZWriteEnable, 0);
    drawColorQuad(0, 0, 4, 4, 0xFFFF0000, 0.3f);
    drawColorQuad(0, 0, 4, 4, 0xFF00FF00, 0.6f);
    EXPECT_EQ(pixel(1, 1), 0xFF00FF00u);

    // Always and Never.
    device->setRenderState(RenderState::ZWriteEnable, 1);
    device->setRenderState(RenderState::ZFunc, Cmp::Always);
    drawColorQuad(0, 0, 4, 4, 0xFFFF0000, 0.9f);
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);
    device->setRenderState(RenderState::ZFunc, Cmp::Never);
    drawColorQuad(0, 0, 4, 4, 0xFF00FF00, 0.0f);
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);

    // Sixteen bits: depths closer than one step of 1/65535 compare equal,
    // so Less rejects the second quad.
    clearTo(0xFF000000);
    device->setRenderState(RenderState::ZFunc, Cmp::Less);
    drawColorQuad(0, 0, 4, 4, 0xFFFF0000, 0.25f);
    drawColorQuad(0, 0, 4, 4, 0xFF00FF00, 0.25f - 1e-6f);
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);

    // One depth buffer for the back buffer and render targets of its size:
    // what the back buffer wrote hides what the target draws behind it.
    clearTo(0xFF000000);
    device->setRenderState(RenderState::ZFunc, Cmp::LessEqual);
    drawColorQuad(0, 0, 4, 4, 0xFFFF0000, 0.3f);
    auto target = device->createTexture(640, 480, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default);
    ASSERT_EQ(device->setRenderTarget(target->surfaceLevel(0)), 0);
    device->clear(0, nullptr, ClearFlag::Target, 0xFF000000, 1.0f);
    drawColorQuad(0, 0, 8, 4, 0xFF00FF00, 0.6f);
    Picture p = readSurface(*target->surfaceLevel(0));
    EXPECT_EQ(p.at(1, 1), 0xFF000000u);
    EXPECT_EQ(p.at(5, 1), 0xFF00FF00u);
}

TEST_F(GlState, ClearsStayInsideTheViewportAndRectangles) {
    clearTo(0xFF000000);
    ASSERT_EQ(device->setViewport({10, 20, 30, 40, 0, 1}), 0);
    device->clear(0, nullptr, ClearFlag::Target, 0xFFFF0000, 1.0f);
    Picture p = picture();
    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x)
            if (p.at(x, y) == 0xFFFF0000) (x >= 10 && x < 40 && y >= 20 && y < 60 ? inside : outside)++;
    EXPECT_EQ(inside, 30 * 40);
    EXPECT_EQ(outside, 0);

    // Rectangles are cut to the viewport.
    Rect rects[] = {{0, 0, 15, 25}, {35, 55, 100, 100}};
    device->clear(2, rects, ClearFlag::Target, 0xFF00FF00, 1.0f);
    p = picture();
    EXPECT_EQ(p.at(10, 20), 0xFF00FF00u);
    EXPECT_EQ(p.at(14, 24), 0xFF00FF00u);
    EXPECT_EQ(p.at(9, 20), 0xFF000000u);
    EXPECT_EQ(p.at(15, 24), 0xFFFF0000u);
    EXPECT_EQ(p.at(39, 59), 0xFF00FF00u);
    EXPECT_EQ(p.at(40, 59), 0xFF000000u);

    // The depth clear happens with depth writes off.
    device->setViewport({0, 0, 640, 480, 0, 1});
    diffuseOnly();
    device->setRenderState(RenderState::ZEnable, 1);
    device->setRenderState(RenderState::ZWriteEnable, 1);
    device->setRenderState(RenderState::ZFunc, Cmp::LessEqual);
    drawColorQuad(0, 0, 4, 4, 0xFFFF0000, 0.1f);
    device->setRenderState(RenderState::ZWriteEnable, 0);
    device->clear(0, nullptr, ClearFlag::ZBuffer, 0, 1.0f);
    drawColorQuad(0, 0, 4, 4, 0xFF0000FF, 0.9f);
    EXPECT_EQ(pixel(1, 1), 0xFF0000FFu);

    // Setting a render target makes the viewport the whole target.
    device->setViewport({10, 20, 30, 40, 0, 1});
    auto target = device->createTexture(640, 480, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default);
    ASSERT_EQ(device->setRenderTarget(target->surfaceLevel(0)), 0);
    EXPECT_EQ(device->viewport(), (Viewport{0, 0, 640, 480, 0, 1}));
    device->clear(0, nullptr, ClearFlag::Target, 0xFF123456, 1.0f);
    p = readSurface(*target->surfaceLevel(0));
    EXPECT_EQ(p.at(0, 0), 0xFF123456u);
    EXPECT_EQ(p.at(639, 479), 0xFF123456u);
}

TEST_F(GlState, DrawingStaysInsideTheViewport) {
    // Pre-transformed coordinates stay target pixels; the viewport cuts.
    diffuseOnly();
    clearTo(0xFF000000);
    device->setViewport({32, 16, 384, 448, 0, 1});
    drawColorQuad(0, 0, 640, 480, 0xFFFF0000);
    Picture p = picture();
    EXPECT_EQ(p.at(31, 100), 0xFF000000u);
    EXPECT_EQ(p.at(32, 100), 0xFFFF0000u);
    EXPECT_EQ(p.at(415, 463), 0xFFFF0000u);
    EXPECT_EQ(p.at(416, 100), 0xFF000000u);
    EXPECT_EQ(p.at(100, 15), 0xFF000000u);
    EXPECT_EQ(p.at(100, 464), 0xFF000000u);
}

TEST_F(GlState, MatricesAreLeftHandedRowVectorsWithScreenYDown) {
    // A triangle in a rotated, translated world: its corners land where
    // project() says, with y downwards.
    Matrix world = matrixRotationZ(0.5f);
    world.m[3][0] = 40;  // translation row
    world.m[3][1] = -20;
    screenCamera(*device);
    device->setTransform(TransformType::World, world);
    device->setStageState(0, StageState::ColorOp, TexOp::SelectArg1);
    device->setStageState(0, StageState::ColorArg1, TexArg::TFactor);
    device->setStageState(0, StageState::AlphaOp, TexOp::SelectArg1);
    device->setStageState(0, StageState::AlphaArg1, TexArg::TFactor);
    device->setRenderState(RenderState::TextureFactor, 0xFFFFFFFF);
    Vec3 corners[] = {{200, -200, 0}, {300, -220, 0}, {230, -320, 50}};
    VtxWorld tri[3];
    for (int i = 0; i < 3; ++i) tri[i] = {corners[i].x, corners[i].y, corners[i].z, 0, 0};
    clearTo(0xFF000000);
    device->setVertexFormat(kFvfWorld);
    ASSERT_EQ(device->drawUser(PrimitiveType::TriangleList, 1, tri, sizeof(VtxWorld)), 0);

    Viewport vp{0, 0, 640, 480, 0, 1};
    Vec3 s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = project(corners[i], vp, device->transform(TransformType::Projection), device->transform(TransformType::View), world);
    // The centroid is covered, and a point just outside each edge is not.
    Vec3 c{(s[0].x + s[1].x + s[2].x) / 3, (s[0].y + s[1].y + s[2].y) / 3, 0};
    EXPECT_EQ(pixel(static_cast<uint32_t>(std::lround(c.x)), static_cast<uint32_t>(std::lround(c.y))), 0xFFFFFFFFu);
    for (int i = 0; i < 3; ++i) {
        Vec3 mid{(s[i].x + s[(i + 1) % 3].x) / 2, (s[i].y + s[(i + 1) % 3].y) / 2, 0};
        Vec3 out = mid + normalize(mid - c) * 3.0f;
        Vec3 in = mid - normalize(mid - c) * 3.0f;
        EXPECT_EQ(pixel(static_cast<uint32_t>(std::lround(out.x)), static_cast<uint32_t>(std::lround(out.y))), 0xFF000000u) << i;
        EXPECT_EQ(pixel(static_cast<uint32_t>(std::lround(in.x)), static_cast<uint32_t>(std::lround(in.y))), 0xFFFFFFFFu) << i;
    }
    // y down: the corner with the larger world y is higher on the screen.
    EXPECT_LT(s[0].y, s[2].y);
    // depth 0..1 between the near and far planes
    EXPECT_GT(s[0].z, 0.0f);
    EXPECT_LT(s[0].z, 1.0f);
}

}  // namespace
}  // namespace gfxtest
