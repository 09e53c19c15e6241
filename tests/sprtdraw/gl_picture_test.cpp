// Pictures drawn by the OpenGL device under the offscreen driver, read back
// through a lock of the back buffer and left as PNG files in the test
// output folder: one per blend mode, one of the 3-D modes, one of the
// screen-space modes and shapes, and one of lines drawn after a sprite in
// the constant colour.
#include <algorithm>
#include <cmath>

#include "core/sprtfunc.hpp"
#include "draw_fixture.hpp"

using namespace drawtest;

namespace {

constexpr uint32_t kTop = 0xFF3060A0;     // background above y 240
constexpr uint32_t kBottom = 0xFFC08020;  // and below
constexpr uint32_t kOpaque = 0xFF40A0E0;  // left half of the blend texture
constexpr uint32_t kHalf = 0x80E0A040;    // right half, alpha 128

float channel(uint32_t c, int shift) { return float((c >> shift) & 255) / 255.0f; }

// What the device should make of source texel s over destination d.
uint32_t blendExpected(uint32_t blend, uint32_t s, uint32_t d) {
    const float a = channel(s, 24);
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const float sc = channel(s, shift), dc = channel(d, shift);
        float r = 0;
        switch (blend) {
        case 0: r = sc * a + dc * (1 - a); break;
        case 1: case 7: r = sc * a + dc; break;
        case 2: r = dc - sc * a; break;
        case 3: r = sc; break;
        case 4: r = sc * (1 - dc) + dc * (1 - a); break;
        case 5: r = sc * dc; break;
        case 6: r = sc * (1 - sc) + dc * (1 - a); break;
        }
        r = std::clamp(r, 0.0f, 1.0f);
        out |= uint32_t(std::lround(r * 255)) << shift;
    }
    return out;
}

std::vector<uint32_t> halvesTexture() {
    std::vector<uint32_t> t(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) t[size_t(y) * 64 + x] = x < 32 ? kOpaque : kHalf;
    return t;
}

}  // namespace

class GlPictureTest : public DrawTest {
protected:
    void SetUp() override { start(true); }
    void clearRect(int x0, int y0, int x1, int y1, uint32_t color) {
        const platform::Rect r{x0, y0, x1, y1};
        m_rec->clear(1, &r, platform::ClearFlag::Target, color, 1.0f);
    }
    Picture finish(const std::string& name) {
        m_ctrl->flushSprtBatch();
        m_rec->endScene();
        Picture p = readBackBuffer(*m_rec);
        savePng(p, name);
        return p;
    }
};

class GlBlendTest : public GlPictureTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(GlBlendTest, BlendModeOverTwoBackgrounds) {
    const uint32_t blend = GetParam();
    load({texelEntry(64, halvesTexture(), {{0, 0, 64, 64}, {0, 0, 8, 8}})});
    m_rec->beginScene();
    m_rec->clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, kTop, 1.0f);
    clearRect(0, 240, 640, 480, kBottom);
    if (blend == 7) {
        // Mode 7 sets nothing: it draws with what the sprite before it set.
        SprtInf& before = sprite(1);
        setBlend(before, 1);
        before.m_pos = {16, 16, 0};
        m_ctrl->drawSprt(&before);
    }
    SprtInf& s = sprite(0);
    setBlend(s, blend);
    s.m_flags2 |= SPRT2_POINT_FILTER;
    s.m_scale = {8, 4};  // 512 x 256: x 64-576, y 112-368
    s.m_pos = {320, 240, 0};
    ASSERT_EQ(m_ctrl->drawSprt(&s), 0);
    const Picture p = finish("sprtdraw_blend_" + std::to_string(blend) + ".png");

    struct Probe {
        uint32_t x, y, src, dest;
    } probes[] = {
        {192, 176, kOpaque, kTop},
        {192, 304, kOpaque, kBottom},
        {448, 176, kHalf, kTop},
        {448, 304, kHalf, kBottom},
        {600, 176, 0, kTop},  // outside the sprite
    };
    for (const Probe& q : probes) {
        const uint32_t want = q.src ? blendExpected(blend, q.src, q.dest) : q.dest;
        EXPECT_LE(rgbDistance(p.at(q.x, q.y), want), 2)
            << "blend " << blend << " at " << q.x << ", " << q.y << ": " << std::hex << p.at(q.x, q.y) << " want "
            << want;
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, GlBlendTest, ::testing::Range(0u, 8u));

TEST_F(GlPictureTest, ThreeDimensionalModes) {
    constexpr uint32_t kTexel = 0xFF20C040;
    constexpr uint32_t kGrey = 0xFF404040;
    load({solidEntry(32, kTexel, {{0, 0, 32, 32}})});
    // Camera 0 where one unit is one pixel at z 0: world (x, y, 0) is
    // screen (224 + x, 240 - y).
    CameraInf& cam = g_mother.m_cameras[0];
    const float eye = -224.0f / std::tan(cam.m_fov / 2.0f);
    cam.m_pos = {0, 0, eye};
    cam.m_dir = {0, 0, 1};
    cam.m_up = {0, 1, 0};
    cam.m_fog.m_start = 100;
    cam.m_fog.m_end = 1500;
    cam.m_fog.m_color[0] = 255;  // blue fog for modes 6 and 7
    cam.m_fog.m_packed = 0x000000FF;
    m_rec->beginScene();
    m_rec->clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF000000, 1.0f);
    g_mother.selectCamera(0);
    m_rec->clear(0, nullptr, platform::ClearFlag::Target, kGrey, 1.0f);
    // The device fog of mode 17: halfway at the plane z 0.
    m_rec->setRenderState(platform::RenderState::FogColor, 0xFFFF00FF);
    m_rec->setRenderStateF(platform::RenderState::FogStart, 0.0f);
    m_rec->setRenderStateF(platform::RenderState::FogEnd, -2 * eye);

    struct Item {
        uint32_t mode;
        float x, y;
    } items[] = {{8, -120, 120}, {17, -40, 120}, {4, 40, 120}, {5, 120, 120}, {6, -120, -40}, {7, 40, -40}};
    for (const Item& it : items) {
        SprtInf& s = sprite(0);
        setMode(s, it.mode);
        s.m_flags |= SPRT_SCALE_DIRTY;
        s.m_pos = {it.x, it.y, 0};
        if (it.mode == 4) s.m_scale = {2, 2};  // billboards are drawn at half size here
        EXPECT_EQ(m_ctrl->drawSprt(&s), 0) << it.mode;
    }
    const Picture p = finish("sprtdraw_3d_modes.png");
    auto at = [&](float x, float y) { return p.at(uint32_t(224 + x), uint32_t(240 - y)); };

    EXPECT_LE(rgbDistance(at(-120, 120), kTexel), 1);  // the unit quad, textured
    EXPECT_LE(rgbDistance(at(120, 120), kTexel), 1);   // the world quad through the camera
    EXPECT_LE(rgbDistance(at(40, 120), kTexel), 1);    // the billboard
    // Device fog halfway to magenta.
    EXPECT_LE(rgbDistance(at(-40, 120), 0xFF8F609F), 3) << std::hex << at(-40, 120);
    // The fogged billboard: its colour faded towards blue, its alpha by the
    // same amount, over the grey background.
    const float d = -eye;
    const float t = (100 - d) / (100 - 1500.0f);
    const auto fade = [&](uint32_t v, uint32_t f) { return v - uint32_t(int(t * (float(v) - float(f)))); };
    const uint32_t vertex = uint32_t(int((1 - t) * 255)) << 24 | fade(255, 0) << 16 | fade(255, 0) << 8 | fade(255, 255);
    uint32_t want = 0xFF000000;
    const float a = channel(vertex, 24);
    for (int sh = 0; sh < 24; sh += 8)
        want |= uint32_t(std::lround((channel(kTexel, sh) * channel(vertex, sh) * a + channel(kGrey, sh) * (1 - a)) *
                                     255))
                << sh;
    EXPECT_LE(rgbDistance(at(-120, -40), want), 3) << std::hex << at(-120, -40) << " want " << want;
    // The world-fogged quad is drawn in the texel colour tinted towards blue.
    const uint32_t w7 = at(40, -40);
    EXPECT_LE(rgbDistance(w7 & 0xFF0000FF, kTexel & 0xFF0000FF), 1) << std::hex << w7;
    EXPECT_LT((w7 >> 8) & 255, 0xC0u * 2 / 3) << std::hex << w7;
    // Nothing outside the play field.
    EXPECT_EQ(p.at(10, 10) & 0xFFFFFF, 0u);
}

TEST_F(GlPictureTest, ScreenModesAndShapes) {
    load({solidEntry(32, 0xFFFFFFFF, {{0, 0, 32, 32}}), texelEntry(64, halvesTexture(), {{0, 0, 64, 64}}, "b")});
    m_rec->beginScene();
    m_rec->clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF202020, 1.0f);

    auto quad = [&](uint32_t mode, float x, float y, uint32_t color, float angle = 0) -> SprtInf& {
        SprtInf& s = sprite(0);
        setMode(s, mode);
        s.m_pos = {x, y, 0};
        s.m_color = color;
        s.m_angle.z = angle;
        EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
        return s;
    };
    quad(0, 60, 60, 0xFFFF8080);
    quad(1, 160, 60, 0xFF80FF80, 0.5f);
    quad(2, 260, 60, 0xFF8080FF);
    SprtInf& child = sprite(0);
    SprtInf& parent = quad(2, 360, 60, 0x80FFFFFF);
    parent.m_scale = {0.5f, 0.5f};
    child.m_parent = &parent;
    child.m_pos = {100, 0, 0};  // drawn at (460, 60), scaled by the parent
    EXPECT_EQ(m_ctrl->drawSprt(&child), 0);

    auto shape = [&](uint32_t mode, float x, float y, uint32_t c1, uint32_t c2) {
        SprtInf& s = sprite(0);
        setMode(s, mode);
        s.m_pos = {x, y, 0};
        s.m_width = 60;
        s.m_height = 40;
        s.m_color = c1;
        s.m_color2 = c2;
        s.m_i0 = 24;
        EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
    };
    shape(14, 60, 180, 0xFFFF0000, 0);
    shape(18, 160, 180, 0xFFFF0000, 0xFF0000FF);
    shape(19, 260, 180, 0xFF00FF00, 0);
    shape(20, 360, 180, 0xFF00FF00, 0xFFFFFF00);
    SprtInf& circle = sprite(0);
    setMode(circle, 15);
    circle.m_pos = {480, 180, 0};
    circle.m_width = 40;
    circle.m_color = 0xFFFFFFFF;
    circle.m_color2 = 0x00FF8000;
    circle.m_i0 = 32;
    m_ctrl->drawSprt(&circle);
    SprtInf& ring = sprite(0);
    setMode(ring, 16);
    ring.m_pos = {580, 180, 0};
    ring.m_width = 30;
    ring.m_color = 0xFFFFFF00;
    ring.m_i0 = 6;
    m_ctrl->drawSprt(&ring);

    // A strip of the halves texture and the special function's disc.
    SprtInf& strip = sprite(1);
    setMode(strip, 12);
    strip.m_i0 = 4;
    strip.m_vertices = static_cast<sprtVERTEXC*>(std::calloc(8, sizeof(sprtVERTEXC)));
    strip.m_vertexCapacity = 8;
    for (int k = 0; k < 4; ++k) {
        const float x = 40 + 80.0f * float(k), u = float(k) / 3;
        strip.m_vertices[2 * k] = {x, 300, 0, 1, 0xFFFFFFFF, u, 0};
        strip.m_vertices[2 * k + 1] = {x + 20, 380, 0, 1, 0xFFFFFFFF, u, 1};
    }
    m_ctrl->drawSprt(&strip);
    SprtInf& disc = sprite(1);
    disc.m_pos = {480, 360, 0};
    ASSERT_EQ(startSpecialFunction(&disc), 0);
    specialFunctionTick(&disc, &disc);
    disc.m_drawHook(disc.m_hookOwner, &disc);

    const Picture p = finish("sprtdraw_screen_modes.png");
    EXPECT_LE(rgbDistance(p.at(60, 60), 0xFFFF8080), 1);
    EXPECT_LE(rgbDistance(p.at(260, 60), 0xFF8080FF), 1);
    // The child is 16 x 16 around (460, 60).
    EXPECT_LE(rgbDistance(p.at(460, 60), 0xFFFFFFFF), 1);
    EXPECT_LE(rgbDistance(p.at(460 + 10, 60), 0xFF202020), 1);
    EXPECT_LE(rgbDistance(p.at(60, 180), 0xFFFF0000), 1);
    // The gradient runs from the second colour at the left to the first.
    EXPECT_GT(p.at(135, 180) & 255, p.at(185, 180) & 255);
    EXPECT_LE(rgbDistance(p.at(480, 180), 0xFFFFFFFF), 8);
    // The disc's centre is opaque and its rim fades out.
    EXPECT_NE(p.at(480, 360), 0xFF202020u);
}

TEST_F(GlPictureTest, LinesAfterAConstantColourSpriteTakeTheirVertexColours) {
    constexpr uint32_t kConstant = 0xFFFF00FF;  // the unit-quad sprite's colour
    constexpr uint32_t kLine = 0xFF00FF00, kRing = 0xFF00FFFF;
    load({solidEntry(32, 0xFFFFFFFF, {{0, 0, 32, 32}})});
    CameraInf& cam = g_mother.m_cameras[0];
    cam.m_pos = {0, 0, -224.0f / std::tan(cam.m_fov / 2.0f)};
    cam.m_dir = {0, 0, 1};
    cam.m_up = {0, 1, 0};
    m_rec->beginScene();
    m_rec->clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF000000, 1.0f);
    g_mother.selectCamera(0);

    // A sprite coloured by the constant colour, then a batched quad that is
    // still pending when the shapes are drawn (they do not flush).
    SprtInf& unitQuad = sprite(0);
    setMode(unitQuad, 8);
    unitQuad.m_flags |= SPRT_SCALE_DIRTY;
    unitQuad.m_pos = {-120, 120, 0};  // screen (104, 120)
    unitQuad.m_color = kConstant;
    ASSERT_EQ(m_ctrl->drawSprt(&unitQuad), 0);
    SprtInf& batched = sprite(0);
    batched.m_pos = {150, 300, 0};
    ASSERT_EQ(m_ctrl->drawSprt(&batched), 0);
    ASSERT_GT(m_ctrl->m_batchPending, 0u);

    const float points[] = {60, 400, 380, 400};
    const uint32_t colors[] = {kLine, kLine};
    m_ctrl->drawLineStrip(points, colors, 2);
    m_ctrl->drawCircleOutline(kRing, 300, 300, 40, 0, 32);
    const Picture p = finish("sprtdraw_lines_after_constant_colour.png");

    EXPECT_LE(rgbDistance(p.at(104, 120), kConstant), 1);
    // The nearest colour to `want` among the pixels within two of (x, y).
    auto nearest = [&](uint32_t x, uint32_t y, uint32_t want) {
        int best = 255;
        for (uint32_t yy = y - 2; yy <= y + 2; ++yy)
            for (uint32_t xx = x - 2; xx <= x + 2; ++xx) best = std::min(best, rgbDistance(p.at(xx, yy), want));
        return best;
    };
    for (const uint32_t x : {100u, 220u, 340u}) {
        EXPECT_LE(nearest(x, 400, kLine), 1) << "line at x " << x;
        EXPECT_GT(nearest(x, 400, kConstant), 64) << "line at x " << x;
    }
    EXPECT_LE(nearest(340, 300, kRing), 1);
    EXPECT_LE(nearest(300, 340, kRing), 1);
    EXPECT_GT(nearest(340, 300, kConstant), 64);
}
