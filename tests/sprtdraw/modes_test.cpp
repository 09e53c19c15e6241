// The arithmetic of the render modes on the null device: corners, texture
// coordinates, colours, culling, the modes that draw nothing, the shapes,
// the projected and world modes, strips and fans.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "draw_fixture.hpp"

using namespace drawtest;
using platform::Vec3;

namespace {

constexpr uint32_t kBatchFvf = 0x144;
constexpr uint32_t kPlainFvf = 0x44;

// Sprite rectangles of the test texture (64 x 64).
const std::vector<anmbuild::Sprite> kRects = {
    {0, 0, 15, 15},   // 0
    {0, 0, 32, 16},   // 1
    {16, 16, 16, 16}, // 2
};

}  // namespace

class ModesTest : public DrawTest {
protected:
    void SetUp() override {
        start(false);
        load({solidEntry(64, 0xFFFFFFFF, kRects)});
    }
    // Puts camera 0 where one world unit is one pixel at z 0, looking along
    // +z with y up: world (x, y, 0) is screen (224 + x, 240 - y).
    void fieldCamera3D() {
        CameraInf& c = g_mother.m_cameras[0];
        m_eyeZ = -224.0f / std::tan(c.m_fov / 2.0f);
        c.m_pos = {0, 0, m_eyeZ};
        c.m_dir = {0, 0, 1};
        c.m_up = {0, 1, 0};
        g_mother.selectCamera(0);
    }
    float m_eyeZ = 0;
};

TEST_F(ModesTest, CentredQuadIsFlooredThenSnappedToPixelEdges) {
    SprtInf& s = sprite(0);  // 15 x 15
    s.m_pos = {100, 100, 0.5f};
    EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
    ASSERT_EQ(m_ctrl->m_batchPending, 1u);
    // floor(92.5) = 92 and 92 + 15 = 107, each snapped to n - 0.5.
    EXPECT_FLOAT_EQ(batchVertex(0).x, 91.5f);
    EXPECT_FLOAT_EQ(batchVertex(1).x, 106.5f);
    EXPECT_FLOAT_EQ(batchVertex(0).y, 91.5f);
    EXPECT_FLOAT_EQ(batchVertex(5).y, 106.5f);
    EXPECT_FLOAT_EQ(batchVertex(5).z, 0.5f);
    EXPECT_FLOAT_EQ(batchVertex(0).rhw, 1.0f);
    // Two triangles: corners 0, 1, 2 and 1, 2, 3.
    EXPECT_FLOAT_EQ(batchVertex(3).x, batchVertex(1).x);
    EXPECT_FLOAT_EQ(batchVertex(4).y, batchVertex(2).y);
}

TEST_F(ModesTest, SnappingRoundsEachEdgeToTheNearestPixelTiesToEven) {
    SprtInf& s = sprite(0);
    struct Case {
        float x0, x1, want0, want1;
    } cases[] = {{10.3f, 42.6f, 9.5f, 42.5f}, {10.5f, 11.5f, 9.5f, 11.5f}, {-0.7f, 3.2f, -1.5f, 2.5f}};
    for (const Case& c : cases) {
        m_ctrl->resetSprtBatch();
        sprtVERTEXC* q = m_ctrl->m_quad;
        q[0].x = q[2].x = c.x0;
        q[1].x = q[3].x = c.x1;
        q[0].y = q[1].y = 20.2f;
        q[2].y = q[3].y = 30.8f;
        m_ctrl->writeSprtQuad(&s, SprtCtrlInf::SPRTQUAD_SNAP);
        EXPECT_FLOAT_EQ(batchVertex(0).x, c.want0) << c.x0;
        EXPECT_FLOAT_EQ(batchVertex(5).x, c.want1) << c.x1;
        EXPECT_FLOAT_EQ(batchVertex(0).y, 19.5f);
        EXPECT_FLOAT_EQ(batchVertex(5).y, 30.5f);
    }
}

// Mode 0 without a parent: the edges rounded half to even on both sides of
// zero, a negative edge that rounds to zero giving +0 - 0.5, centred edges
// floored first, edges from 2^23 on kept whole. Compared bit for bit.
TEST_F(ModesTest, ScreenQuadEdgesSnapExactlyWhateverTheirSign) {
    // Sprite 0 is 15 x 15; y stays at 100 (centred: 92.5 floored to 92).
    struct Case {
        uint32_t h;
        float x, want0, want1;
        bool drawn;  // the viewport starts at 0
    } cases[] = {
        {1, 2.5f, 1.5f, 17.5f, true},     // 2.5 -> 2, 17.5 -> 18
        {1, -2.5f, -2.5f, 11.5f, true},   // -2.5 -> -2, 12.5 -> 12
        {1, -0.3f, -0.5f, 14.5f, true},   // -0.3 -> 0, 14.7 -> 15
        {2, 3.5f, -12.5f, 3.5f, true},    // -11.5 -> -12, 3.5 -> 4
        {0, 0.0f, -8.5f, 6.5f, true},     // floor(-7.5) = -8, -8 + 15 = 7
        {0, -7.2f, -15.5f, -0.5f, false}, // floor(-14.7) = -15, -15 + 15 = 0
        {1, 16777216.0f, 16777216.0f, 16777232.0f, false},  // 2^24 - 0.5 and 2^24 + 15.5 round to even
    };
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    for (const Case& c : cases) {
        SprtInf& s = sprite(0);
        setAnchor(s, c.h, 0);
        s.m_pos = {c.x, 100, 0};
        m_ctrl->resetSprtBatch();
        EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
        EXPECT_EQ(bits(s.m_corner[0].x), bits(c.want0)) << c.x;
        EXPECT_EQ(bits(s.m_corner[3].x), bits(c.want1)) << c.x;
        EXPECT_EQ(bits(s.m_corner[0].y), bits(91.5f)) << c.x;
        EXPECT_EQ(bits(s.m_corner[3].y), bits(106.5f)) << c.x;
        if (!c.drawn) {
            EXPECT_EQ(m_ctrl->m_batchPending, 0u) << c.x;
            continue;
        }
        ASSERT_EQ(m_ctrl->m_batchPending, 1u) << c.x;
        EXPECT_EQ(bits(batchVertex(0).x), bits(c.want0)) << c.x;
        EXPECT_EQ(bits(batchVertex(5).x), bits(c.want1)) << c.x;
    }
}

// Mode 0's centred edges are floor(x - w / 2) and that plus w, moved by the
// screen offset and then rounded half to even, less 0.5: compared bit for
// bit with the library's floor and nearbyint over values where a rounding
// shortcut goes wrong (halves, the last fractions below 2^23, the whole
// numbers beyond it and beyond 2^31, tiny and negative zeros, infinities,
// NaN), in the position and in the offset added after the floor.
TEST_F(ModesTest, ScreenQuadEdgesRoundAsTheLibraryDoesForAwkwardValues) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float awkward[] = {0.5f,          1.5f,          2.5f,        -0.5f,         -1.5f,        -2.5f,
                             0.49999997f,   -0.49999997f,  8388607.5f,  -8388607.5f,   8388608.0f,   8388609.0f,
                             2147483520.0f, 2147483648.0f, 3.0e9f,      -2147483648.0f, -3.0e9f,     1.0e-40f,
                             -1.0e-40f,     -0.0f,         0.0f,        inf,           -inf,         nan};
    auto same = [](float a, float b) {
        return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    };
    SprtInf& s = sprite(0);  // 15 x 15, centred
    for (const bool inOffset : {false, true}) {
        for (const float v : awkward) {
            // In the offset: the sprite's left edge floors to 0 exactly.
            const float x = inOffset ? 7.5f : v, ox = inOffset ? v : 0.0f;
            s.m_pos = {x, 100, 0};
            m_ctrl->m_screenOffset = {ox, 0};
            m_ctrl->resetSprtBatch();
            m_ctrl->drawSprt(&s);
            const float left = std::floor(x - 15.0f / 2);
            const float want0 = std::nearbyint(left + ox) - 0.5f, want1 = std::nearbyint(left + 15.0f + ox) - 0.5f;
            EXPECT_TRUE(same(s.m_corner[0].x, want0)) << v << (inOffset ? " in the offset" : "") << ": " << s.m_corner[0].x;
            EXPECT_TRUE(same(s.m_corner[3].x, want1)) << v << (inOffset ? " in the offset" : "") << ": " << s.m_corner[3].x;
            EXPECT_TRUE(same(s.m_corner[1].x, want1) && same(s.m_corner[2].x, want0)) << v;
            EXPECT_EQ(std::bit_cast<uint32_t>(s.m_corner[0].y), std::bit_cast<uint32_t>(91.5f)) << v;
            if (m_ctrl->m_batchPending == 1) {
                EXPECT_TRUE(same(batchVertex(0).x, want0)) << v;
                EXPECT_TRUE(same(batchVertex(5).x, want1)) << v;
            }
        }
    }
    m_ctrl->m_screenOffset = {0, 0};
}

// The text layer's glyph quad: the corners of calcSprtQuad finished by
// writeSprtQuad with snapping, byte for byte (batch and corners), for every
// anchor, fractional positions and scales, a screen offset and a sprite
// with no alpha, which mode 0 would skip but a glyph still draws; also
// base and offset positions with a texture scroll and scale, and positions
// of -0, past the 32-bit range and NaN; and the same quad from a layer,
// with either rounding.
TEST_F(ModesTest, SnappedQuadIsCalcThenSnappedWriteByteForByte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint32_t h, v;
        Vec3 pos;
        float sx, sy;
        uint32_t color;
        platform::Vec2 offset;
        bool drawn;
        Vec3 base = {}, moved = {};
        platform::Vec2 scroll = {}, uvScale = {1, 1};
    } cases[] = {
        {0, 0, {100.25f, 50.75f, 0.5f}, 1.25f, 2, 0xFFFFFFFF, {3.5f, -2.25f}, true, {10.5f, -4.25f, 0.25f},
         {-0.0f, 0.5f, -0.25f}, {0.125f, -0.375f}, {1.5f, 0.75f}},
        {0, 0, {100.75f, 50.75f, 0}, 1, 1, 0xFFFFFFFF, {0, 0}, true},  // low edges 84.75 and 42.75
        // (101 + 2^24) - 2^24 is 100; added the other way round, 101.
        {0, 0, {101, 50, 0}, 1, 1, 0xFFFFFFFF, {0, 0}, true, {16777216, 0, 0}, {-16777216, 0, 0}},
        {3, 3, {-0.0f, 8, 0}, 1, 1, 0xFFFFFFFF, {-0.0f, 0}, true},
        // A low edge of -0 - 0 (no width), which one rounding floors to -0,
        // the other to +0; culled, as it covers no pixel column.
        {0, 0, {-0.0f, 8, 0}, 0, 1, 0xFFFFFFFF, {-0.0f, 0}, false},
        {0, 0, {3e9f, 100, 0}, 1, 1, 0xFFFFFFFF, {0, 0}, false},
        {0, 0, {nan, 100, 0}, 1, 1, 0xFFFFFFFF, {0, 0}, true},  // no comparison with NaN culls
        {1, 1, {32, 100, 0}, 1, 1, 0xFFFFFFFF, {0, 0}, true},
        {1, 1, {34.25f, 102.75f, 0.5f}, 2, 2, 0x7F000000, {0, 0}, true},
        {0, 0, {100.5f, 50.5f, 0}, 1.5f, 0.75f, 0x00FFFFFF, {32, 16}, true},
        {2, 2, {3.6f, 7.4f, 0.25f}, 1, 3, 0x80FF8040, {-0.5f, 0.5f}, true},
        {1, 0, {639.4f, 479.1f, 0}, 1, 1, 0xFFFFFFFF, {0, 0}, true},
        {2, 2, {-20, -20, 0}, 1, 1, 0xFFFFFFFF, {0, 0}, false},  // off the screen
    };
    // Every case with both roundings of the one-pass quad, where the
    // processor has the rounding instruction.
    const size_t n = std::size(cases);
    for (size_t k = 0; k < 2 * n; ++k) {
        const Case& c = cases[k % n];
        const bool instruction = k >= n;
        if (instruction && !SprtCtrlInf::hasRoundingInstruction()) break;
        m_ctrl->m_roundByInstruction = instruction;
        SCOPED_TRACE(testing::Message() << "anchor " << c.h << "/" << c.v << " at " << c.pos.x << ", " << c.pos.y
                                        << (instruction ? ", by instruction" : ", by conversion"));
        SprtInf& s = sprite(1);
        setAnchor(s, c.h, c.v);
        s.m_pos = c.pos;
        s.m_scale = {c.sx, c.sy};
        s.m_color = c.color;
        s.m_basePos = c.base;
        s.m_offsetPos = c.moved;
        s.m_uvScroll = c.scroll;
        s.m_uvScale = c.uvScale;
        m_ctrl->m_screenOffset = c.offset;

        m_ctrl->resetSprtBatch();
        m_ctrl->calcSprtQuad(&s);
        EXPECT_EQ(m_ctrl->writeSprtQuad(&s, SprtCtrlInf::SPRTQUAD_SNAP), 0);
        const uint32_t pending = m_ctrl->m_batchPending;
        EXPECT_EQ(pending, c.drawn ? 1u : 0u);
        const auto* batch = reinterpret_cast<const unsigned char*>(m_ctrl->m_batch.get());
        const std::vector<unsigned char> want(batch, batch + 6 * pending * sizeof(sprtVERTEXC));
        Vec3 wantCorners[4];
        std::memcpy(wantCorners, s.m_corner, sizeof wantCorners);
        for (Vec3& k : s.m_corner) k = {};

        m_ctrl->resetSprtBatch();
        EXPECT_EQ(m_ctrl->drawSprtQuadSnapped(&s), 0);
        ASSERT_EQ(m_ctrl->m_batchPending, pending);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), batch));
        EXPECT_EQ(std::memcmp(s.m_corner, wantCorners, sizeof wantCorners), 0);

        // The same quad through drawSprt, which sends the common sprite
        // straight to it, and from a layer's chain, which reads the sprite
        // its own way (mode 0 there, so only with alpha).
        if (c.color >> 24 == 0) continue;
        for (Vec3& k : s.m_corner) k = {};
        m_ctrl->resetSprtBatch();
        EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
        ASSERT_EQ(m_ctrl->m_batchPending, pending);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), batch));
        EXPECT_EQ(std::memcmp(s.m_corner, wantCorners, sizeof wantCorners), 0);
        for (Vec3& k : s.m_corner) k = {};
        m_ctrl->resetSprtBatch();
        s.m_nextInLayer = nullptr;
        m_ctrl->m_layerHead[0] = &s;
        m_ctrl->drawLayer(0);
        m_ctrl->m_layerHead[0] = nullptr;
        ASSERT_EQ(m_ctrl->m_batchPending, pending);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), batch));
        EXPECT_EQ(std::memcmp(s.m_corner, wantCorners, sizeof wantCorners), 0);
    }
    m_ctrl->m_screenOffset = {0, 0};
    // Mode 0 itself still skips the sprite without alpha.
    SprtInf& s = sprite(1);
    s.m_color = 0x00FFFFFF;
    m_ctrl->resetSprtBatch();
    EXPECT_EQ(m_ctrl->drawSprt2D(&s), -1);
    EXPECT_EQ(m_ctrl->m_batchPending, 0u);
}

TEST_F(ModesTest, CornersOfTheScreenModesByAnchor) {
    // Sprite 1 is 32 x 16; the position (100, 50).
    const float q = 1.5707964f;
    struct Case {
        uint32_t mode, h, v;
        float angle;
        Vec3 c0, c1, c2, c3;
    } cases[] = {
        {2, 0, 0, 0, {84, 42, 0}, {116, 42, 0}, {84, 58, 0}, {116, 58, 0}},
        {2, 1, 1, 0, {100, 50, 0}, {132, 50, 0}, {100, 66, 0}, {132, 66, 0}},
        {2, 2, 2, 0, {68, 34, 0}, {100, 34, 0}, {68, 50, 0}, {100, 50, 0}},
        {2, 3, 3, 0, {84, 42, 0}, {116, 42, 0}, {84, 58, 0}, {116, 58, 0}},  // 3 centres as 0
        {0, 1, 2, 0, {99.5f, 33.5f, 0}, {131.5f, 33.5f, 0}, {99.5f, 49.5f, 0}, {131.5f, 49.5f, 0}},
        {1, 0, 0, 0, {84, 42, 0}, {116, 42, 0}, {84, 58, 0}, {116, 58, 0}},
        {1, 0, 0, q, {108, 34, 0}, {108, 66, 0}, {92, 34, 0}, {92, 66, 0}},
        {3, 1, 1, q, {100, 50, 0}, {100, 82, 0}, {84, 50, 0}, {84, 82, 0}},
        {1, 3, 3, 0, {84, 42, 0}, {116, 42, 0}, {84, 58, 0}, {116, 58, 0}},
    };
    for (const Case& c : cases) {
        SprtInf& s = sprite(1);
        setMode(s, c.mode);
        setAnchor(s, c.h, c.v);
        s.m_angle.z = c.angle;
        s.m_pos = {100, 50, 0};
        ASSERT_EQ(m_ctrl->drawSprt(&s), 0);
        const Vec3 want[4] = {c.c0, c.c1, c.c2, c.c3};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(s.m_corner[k].x, want[k].x, 1e-4) << "mode " << c.mode << " anchor " << c.h << " corner " << k;
            EXPECT_NEAR(s.m_corner[k].y, want[k].y, 1e-4) << "mode " << c.mode << " anchor " << c.v << " corner " << k;
        }
    }
}

TEST_F(ModesTest, ScreenOffsetMovesBatchedQuadsButNotShapes) {
    m_ctrl->m_screenOffset = {5, -3};
    SprtInf& s = sprite(1);
    setMode(s, 2);
    s.m_pos = {100, 50, 0};
    m_ctrl->drawSprt(&s);
    EXPECT_FLOAT_EQ(batchVertex(0).x, 89);
    EXPECT_FLOAT_EQ(batchVertex(0).y, 39);
    EXPECT_FLOAT_EQ(s.m_corner[0].x, 89);

    SprtInf& r = sprite(1);
    setMode(r, 14);
    r.m_pos = {100, 50, 0};
    m_ctrl->drawSprt(&r);
    ASSERT_FALSE(m_rec->draws.empty());
    EXPECT_FLOAT_EQ(m_rec->draws.back().vertex<sprtVERTEXD>(0).x, 116);
}

TEST_F(ModesTest, ChildTakesItsParentsScalePositionAndAngle) {
    SprtInf& parent = sprite(1);
    parent.m_scale = {2, 2};
    parent.m_pos = {10, 20, 7};
    parent.m_angle.z = 1.0f;
    SprtInf& child = sprite(1);
    child.m_parent = &parent;
    setMode(child, 2);
    child.m_pos = {100, 50, 0.25f};
    m_ctrl->drawSprt(&child);
    // 64 x 32 about (110, 70); z stays the child's own.
    EXPECT_FLOAT_EQ(child.m_corner[0].x, 78);
    EXPECT_FLOAT_EQ(child.m_corner[3].x, 142);
    EXPECT_FLOAT_EQ(child.m_corner[0].y, 54);
    EXPECT_FLOAT_EQ(child.m_corner[3].y, 86);
    EXPECT_FLOAT_EQ(child.m_corner[0].z, 0.25f);
    setMode(child, 0);  // floored and snapped
    m_ctrl->drawSprt(&child);
    EXPECT_FLOAT_EQ(child.m_corner[0].x, 77.5f);
    EXPECT_FLOAT_EQ(child.m_corner[3].x, 141.5f);
    EXPECT_FLOAT_EQ(child.m_corner[0].y, 53.5f);
    EXPECT_FLOAT_EQ(child.m_corner[3].y, 85.5f);

    // The rotated modes add the parent's angle: 1 + (pi/2 - 1) is a quarter turn.
    setMode(child, 1);
    child.m_angle.z = 1.5707964f - 1.0f;
    m_ctrl->drawSprt(&child);
    EXPECT_NEAR(child.m_corner[0].x, 110 + 16, 1e-3);
    EXPECT_NEAR(child.m_corner[0].y, 70 - 32, 1e-3);

    // The 3-D modes use the sprite alone.
    setMode(child, 8);
    m_ctrl->drawSprt(&child);
    ASSERT_FALSE(m_rec->draws.empty());
    EXPECT_FLOAT_EQ(m_rec->draws.back().world.m[3][0], 100);
}

TEST_F(ModesTest, TextureCoordinatesFollowScrollAndScale) {
    SprtInf& s = sprite(2);  // u and v 0.25 to 0.5
    setMode(s, 2);
    s.m_pos = {100, 100, 0};
    s.m_uvScroll = {0.125f, 0.25f};
    s.m_uvScale = {2, 3};
    m_ctrl->drawSprt(&s);
    const sprtVERTEXC& c0 = batchVertex(0);
    const sprtVERTEXC& c1 = batchVertex(1);
    const sprtVERTEXC& c2 = batchVertex(2);
    const sprtVERTEXC& c3 = batchVertex(5);
    EXPECT_FLOAT_EQ(c0.u, 0.375f);
    EXPECT_FLOAT_EQ(c0.v, 0.5f);
    EXPECT_FLOAT_EQ(c1.u, 0.875f);  // (0.5 - 0.25) x 2 + 0.25 + 0.125
    EXPECT_FLOAT_EQ(c1.v, 0.5f);
    EXPECT_FLOAT_EQ(c2.u, 0.375f);
    EXPECT_FLOAT_EQ(c2.v, 1.25f);   // (0.5 - 0.25) x 3 + 0.25 + 0.25
    EXPECT_FLOAT_EQ(c3.u, 0.875f);
    EXPECT_FLOAT_EQ(c3.v, 1.25f);
}

TEST_F(ModesTest, GlobalColourTintsEveryChannel) {
    EXPECT_EQ(modulateColorChannel(0x80, 0x80), 0x80u);
    EXPECT_EQ(modulateColorChannel(200, 0xFF), 255u);
    struct Case {
        bool on;
        uint32_t global, color, color2;
        bool useSecond;
        uint32_t want;
    } cases[] = {
        {false, 0x80808080, 0x80A0C0E0, 0, false, 0x80A0C0E0},
        {true, 0x80808080, 0x80A0C0E0, 0, false, 0x80A0C0E0},
        {true, 0xFF404040, 0x80A0C0E0, 0, false, 0xFF506070},  // half the colour, twice the alpha
        {true, 0x80FF8000, 0x40804020, 0, false, 0x40FF4000},
        {false, 0x80808080, 0xFFFFFFFF, 0x11223344, true, 0x11223344},
        {true, 0xFF404040, 0xFFFFFFFF, 0x20406080, true, 0x3F203040},
    };
    for (const Case& c : cases) {
        m_ctrl->resetSprtBatch();
        if (c.on) m_ctrl->setGlobalColor(c.global);
        else m_ctrl->resetGlobalColor();
        SprtInf& s = sprite(1);
        s.m_color = c.color;
        s.m_color2 = c.color2;
        if (c.useSecond) s.m_flags |= SPRT_USE_COLOR2;
        s.m_pos = {100, 100, 0};
        ASSERT_EQ(m_ctrl->drawSprt(&s), 0);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(batchVertex(k).color, c.want) << std::hex << c.global;
    }
}

TEST_F(ModesTest, QuadsTouchingTheViewportEdgeAreDrawn) {
    // Sprite 1 (32 x 16) in the exact mode, placed by its anchors so that
    // one edge lies on a viewport edge, and one pixel beyond.
    struct Case {
        int camera;
        uint32_t h, v;
        float x, y;
        bool drawn;
    } cases[] = {
        {1, 2, 0, 0, 100, true},     // right edge on the left edge
        {1, 2, 0, -1, 100, false},
        {1, 1, 0, 640, 100, true},   // left edge on the right edge
        {1, 1, 0, 641, 100, false},
        {1, 0, 2, 100, 0, true},     // bottom edge on the top edge
        {1, 0, 2, 100, -1, false},
        {1, 0, 1, 100, 480, true},
        {1, 0, 1, 100, 481, false},
        {0, 2, 0, 32, 100, true},    // the play field
        {0, 2, 0, 31, 100, false},
        {0, 1, 0, 416, 100, true},
        {0, 1, 0, 417, 100, false},
        {0, 0, 1, 100, 464, true},
        {0, 0, 1, 100, 465, false},
    };
    for (const Case& c : cases) {
        g_mother.selectPixelCamera(c.camera);
        m_ctrl->resetSprtBatch();
        SprtInf& s = sprite(1);
        setMode(s, 2);
        setAnchor(s, c.h, c.v);
        s.m_pos = {c.x, c.y, 0};
        EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
        EXPECT_EQ(m_ctrl->m_batchPending, c.drawn ? 1u : 0u) << "camera " << c.camera << " at " << c.x << ", " << c.y;
    }
}

// Mode 0 culls against the viewport's edges as unsigned 32-bit sums turned
// into the nearest float: a sprite centred at (100, 100), edges 91.5 to
// 106.5, and one at 2^31, whose edges stay 2^31.
TEST_F(ModesTest, ScreenQuadsCullAgainstTheViewportTakenUnsigned) {
    struct Case {
        float x;
        uint32_t left, width;
        bool drawn;
    } cases[] = {
        {100, 0, 640, true},
        {100, 106, 10, true},               // the left edge at 106 < 106.5
        {100, 107, 10, false},
        {100, 0, 0x80000000u, true},        // right edge 2^31, not below zero
        {100, 0, 0xFFFFFFFFu, true},
        {100, 0x80000000u, 0, false},       // left edge 2^31
        {100, 50, 0xFFFFFFF0u, false},      // 50 + 2^32 - 16 wraps to 34
        {2147483648.0f, 0, 0x7FFFFFFFu, true},   // 2^31 - 1 rounds up to 2^31
        {2147483648.0f, 0, 0x7FFFFF00u, false},  // 2^31 - 256 is a float
    };
    const platform::Viewport saved = g_mother.m_cameras[1].m_viewport;
    for (const Case& c : cases) {
        g_mother.selectPixelCamera(1);
        g_mother.m_camera->m_viewport.x = c.left;
        g_mother.m_camera->m_viewport.width = c.width;
        m_ctrl->resetSprtBatch();
        SprtInf& s = sprite(0);
        s.m_pos = {c.x, 100, 0};
        EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
        EXPECT_EQ(m_ctrl->m_batchPending, c.drawn ? 1u : 0u) << c.x << " in " << c.left << " + " << c.width;
    }
    g_mother.m_cameras[1].m_viewport = saved;
    g_mother.selectPixelCamera(1);
}

TEST_F(ModesTest, SpritesThatDrawNothing) {
    struct Case {
        uint32_t flags;  // visibility bits
        uint32_t mode;
        uint32_t alpha;
        int result;
        size_t draws;     // device draws after a flush
    } cases[] = {
        {SPRT_VISIBLE, 0, 255, -1, 0},
        {SPRT_SHOWN, 0, 255, -1, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 0, 0, -1, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 1, 0, -1, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 2, 0, -1, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 6, 0, -1, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 8, 0, -1, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 17, 0, -1, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 9, 0, -1, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 10, 255, 0, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 21, 255, 0, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 25, 255, 0, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 31, 255, 0, 0},
        {SPRT_VISIBLE | SPRT_SHOWN, 14, 0, 0, 1},  // a transparent rectangle still draws
        {SPRT_VISIBLE | SPRT_SHOWN, 11, 0, 0, 1},  // the fan has no alpha test
        {SPRT_VISIBLE | SPRT_SHOWN, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        beginFrame();
        SprtInf& s = sprite(1);
        s.m_flags = c.flags;
        setMode(s, c.mode);
        s.m_color = (c.alpha << 24) | 0xFFFFFF;
        s.m_pos = {100, 100, 0};
        s.m_i0 = 2;
        s.m_vertices = static_cast<sprtVERTEXC*>(std::calloc(4, sizeof(sprtVERTEXC)));
        s.m_vertexCapacity = 4;
        EXPECT_EQ(m_ctrl->drawSprt(&s), c.result) << "mode " << c.mode;
        m_ctrl->flushSprtBatch();
        EXPECT_EQ(m_rec->draws.size(), c.draws) << "mode " << c.mode;
    }
}

TEST_F(ModesTest, VertexBlockModesDrawOnlyWhatTheBlockHolds) {
    struct Case {
        uint32_t mode;
        int32_t segments, capacity;
        size_t draws;
        platform::PrimitiveType type;
    } cases[] = {
        {9, 4, 8, 1, platform::PrimitiveType::TriangleStrip},
        {12, 4, 8, 1, platform::PrimitiveType::TriangleStrip},
        {13, 4, 10, 1, platform::PrimitiveType::TriangleStrip},
        {11, 4, 8, 1, platform::PrimitiveType::TriangleFan},
        {9, 5, 8, 0, {}},   // more than the block holds
        {11, 5, 8, 0, {}},
        {9, 1, 8, 0, {}},   // two vertices make no triangle
        {9, 0, 8, 0, {}},
        {9, -3, 8, 0, {}},
        {9, 4, 0, 0, {}},   // a block of unknown size
    };
    for (const Case& c : cases) {
        beginFrame();
        SprtInf& s = sprite(1);
        setMode(s, c.mode);
        s.m_i0 = c.segments;
        s.m_vertices = static_cast<sprtVERTEXC*>(std::calloc(10, sizeof(sprtVERTEXC)));
        s.m_vertexCapacity = c.capacity;
        EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
        ASSERT_EQ(m_rec->draws.size(), c.draws) << "mode " << c.mode << " n " << c.segments;
        if (c.draws == 0) continue;
        const DrawCall& d = m_rec->draws[0];
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.primitives, uint32_t(2 * c.segments - 2));
        EXPECT_EQ(d.vertexFormat, kBatchFvf);
        EXPECT_EQ(d.stride, 28u);
        EXPECT_EQ(d.colorOp, platform::TexOp::Modulate);
        EXPECT_EQ(d.colorArg2, platform::TexArg::Diffuse);
        EXPECT_NE(d.texture, nullptr);
        if (c.mode == 11) {
            EXPECT_EQ(d.zWrite, 0u);
        }
    }
}

TEST_F(ModesTest, ShapesDrawRawColoursAroundTheirCentre) {
    m_ctrl->setGlobalColor(0xFF404040);  // not applied to shapes
    SprtInf& s = sprite(1);
    s.m_width = 20;
    s.m_height = 10;
    s.m_pos = {100, 50, 0};
    s.m_color = 0x40FF0000;
    s.m_color2 = 0x8000FF00;
    s.m_i0 = 4;
    auto draw = [&](uint32_t mode) {
        beginFrame();
        m_ctrl->setGlobalColor(0xFF404040);
        setMode(s, mode);
        EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
        return m_rec->draws;
    };
    auto near = [](const sprtVERTEXD& v, float x, float y) {
        return std::fabs(v.x - x) < 1e-4f && std::fabs(v.y - y) < 1e-4f;
    };

    std::vector<DrawCall> d = draw(14);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].type, platform::PrimitiveType::TriangleStrip);
    EXPECT_EQ(d[0].primitives, 2u);
    EXPECT_EQ(d[0].vertexFormat, kPlainFvf);
    EXPECT_EQ(d[0].colorOp, platform::TexOp::SelectArg2);
    EXPECT_EQ(d[0].zWrite, 0u);
    const float want[4][2] = {{110, 55}, {90, 55}, {110, 45}, {90, 45}};
    for (int k = 0; k < 4; ++k) {
        const auto v = d[0].vertex<sprtVERTEXD>(k);
        EXPECT_TRUE(near(v, want[k][0], want[k][1])) << k << ": " << v.x << ", " << v.y;
        EXPECT_EQ(v.color, 0x40FF0000u);
        EXPECT_FLOAT_EQ(v.rhw, 1.0f);
    }

    d = draw(18);  // the first colour at +w/2, the second at -w/2
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].vertex<sprtVERTEXD>(0).color, 0x40FF0000u);
    EXPECT_EQ(d[0].vertex<sprtVERTEXD>(1).color, 0x8000FF00u);
    EXPECT_EQ(d[0].vertex<sprtVERTEXD>(2).color, 0x40FF0000u);
    EXPECT_EQ(d[0].vertex<sprtVERTEXD>(3).color, 0x8000FF00u);

    d = draw(19);  // half-alpha outline one pixel larger, then the shape
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(near(d[0].vertex<sprtVERTEXD>(0), 110.5f, 55.5f));
    EXPECT_EQ(d[0].vertex<sprtVERTEXD>(0).color, 0x20FF0000u);
    EXPECT_TRUE(near(d[1].vertex<sprtVERTEXD>(0), 110, 55));
    d = draw(20);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].vertex<sprtVERTEXD>(1).color, 0x4000FF00u);

    // Circle of radius w (20) in 4 segments from angle 0: a fan of the centre
    // and 5 rim points, the last one back at the start.
    d = draw(15);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].type, platform::PrimitiveType::TriangleFan);
    EXPECT_EQ(d[0].primitives, 4u);
    const float rim[6][2] = {{100, 50}, {120, 50}, {100, 70}, {80, 50}, {100, 30}, {120, 50}};
    for (int k = 0; k < 6; ++k) {
        const auto v = d[0].vertex<sprtVERTEXD>(k);
        EXPECT_NEAR(v.x, rim[k][0], 1e-3) << k;
        EXPECT_NEAR(v.y, rim[k][1], 1e-3) << k;
        EXPECT_EQ(v.color, k == 0 ? 0x40FF0000u : 0x8000FF00u);
    }

    // The outline is the rim alone as lines; it leaves pending quads pending
    // and depth writing as it is.
    d = draw(16);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].type, platform::PrimitiveType::LineStrip);
    EXPECT_EQ(d[0].vertex<sprtVERTEXD>(0).color, 0x40FF0000u);
    beginFrame();
    SprtInf& quad = sprite(1);
    quad.m_pos = {300, 300, 0};
    m_ctrl->drawSprt(&quad);
    m_rec->setRenderState(platform::RenderState::ZWriteEnable, 1);
    m_ctrl->drawCircleOutline(0xFFFFFFFF, 100, 50, 20, 0, 4);
    ASSERT_EQ(m_rec->draws.size(), 1u);
    EXPECT_EQ(m_rec->draws[0].type, platform::PrimitiveType::LineStrip);
    EXPECT_EQ(m_rec->draws[0].primitives, 4u);
    EXPECT_EQ(m_rec->draws[0].vertexCount(), 5u);
    EXPECT_EQ(m_rec->draws[0].zWrite, 1u);
    EXPECT_EQ(m_ctrl->m_batchPending, 1u);
}

TEST_F(ModesTest, ProjectedModesScaleByTheCameraAndCullOutsideItsDepth) {
    fieldCamera3D();
    SprtInf& s = sprite(1);  // 32 x 16
    setMode(s, 4);
    s.m_pos = {0, 0, 0};
    ASSERT_EQ(m_ctrl->drawSprt(&s), 0);
    // At the plane of one pixel per unit the camera's unit side vector is
    // one pixel long: k = 0.5.
    EXPECT_NEAR(s.m_corner[0].x, 224 - 8, 1e-2);
    EXPECT_NEAR(s.m_corner[3].x, 224 + 8, 1e-2);
    EXPECT_NEAR(s.m_corner[0].y, 240 - 4, 1e-2);
    EXPECT_NEAR(s.m_corner[3].y, 240 + 4, 1e-2);
    EXPECT_GT(s.m_corner[0].z, 0.0f);
    EXPECT_LT(s.m_corner[0].z, 1.0f);

    for (float z : {m_eyeZ - 100.0f, m_eyeZ + 10.0f, m_eyeZ + 2000.0f}) {
        s.m_pos = {0, 0, z};
        EXPECT_EQ(m_ctrl->drawSprt(&s), -1) << z;
    }
}

TEST_F(ModesTest, FogOfTheProjectedModeByDistance) {
    fieldCamera3D();
    CameraInf& c = g_mother.m_cameras[0];
    // A whole number, so that the distances below are exact.
    m_eyeZ = c.m_pos.z = -836;
    c.m_fog.m_start = 100;
    c.m_fog.m_end = 300;
    c.m_fog.m_color[0] = 0;    // blue
    c.m_fog.m_color[1] = 0;    // green
    c.m_fog.m_color[2] = 255;  // red
    c.m_fog.m_color[3] = 255;
    SprtInf& s = sprite(1);
    setMode(s, 6);
    s.m_color = 0xFF2080C0;
    struct Case {
        float distance;
        int result;
        uint32_t color;
    } cases[] = {
        {50, 0, 0xFF2080C0},
        {200, 0, 0x7F8F4060},  // halfway: v - trunc(0.5 (v - fog)), alpha halved
        {300, -1, 0},          // at the end the fog is complete
        {400, -1, 0},
    };
    for (const Case& k : cases) {
        m_ctrl->resetSprtBatch();
        s.m_pos = {0, 0, m_eyeZ + k.distance};
        EXPECT_EQ(m_ctrl->drawSprt(&s), k.result) << k.distance;
        if (k.result == 0) {
            EXPECT_EQ(batchVertex(0).color, k.color) << k.distance;
        }
    }
    // Exactly at the fog start the colour is kept.
    s.m_pos = {0, 0, m_eyeZ + 150};
    c.m_fog.m_start = platform::length(s.m_pos - c.m_pos);
    m_ctrl->resetSprtBatch();
    ASSERT_EQ(m_ctrl->drawSprt(&s), 0);
    EXPECT_EQ(batchVertex(0).color, 0xFF2080C0u);
}

TEST_F(ModesTest, WorldModesProjectTheUnitQuadThroughTheCamera) {
    fieldCamera3D();
    SprtInf& s = sprite(1);  // base matrix 32/256 x 16/256
    setMode(s, 5);
    s.m_flags |= SPRT_SCALE_DIRTY;
    s.m_pos = {10, 20, 0};
    ASSERT_EQ(m_ctrl->drawSprt(&s), 0);
    // Unit-quad corner 0 is (-128, -128): world (-6, 12), screen (218, 228).
    const float want[4][2] = {{218, 228}, {250, 228}, {218, 212}, {250, 212}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(s.m_corner[k].x, want[k][0], 1e-2) << k;
        EXPECT_NEAR(s.m_corner[k].y, want[k][1], 1e-2) << k;
    }
    EXPECT_FLOAT_EQ(m_ctrl->m_currentWorld.m[3][0], 10);
    EXPECT_FLOAT_EQ(m_ctrl->m_currentWorld.m[3][1], 20);
    // rhw is 1 / w of the corner in the batch, and back to 1 in the scratch quad.
    EXPECT_NEAR(batchVertex(0).rhw, 1.0f / -m_eyeZ, 1e-7);
    EXPECT_FLOAT_EQ(m_ctrl->m_quad[0].rhw, 1.0f);
    // Scale and rotation rebuild the world matrix once.
    EXPECT_EQ(s.m_flags & (SPRT_SCALE_DIRTY | SPRT_ROTATION_DIRTY), 0u);

    s.m_pos = {10, 20, m_eyeZ + 5};
    EXPECT_EQ(m_ctrl->drawSprt(&s), -1);
    EXPECT_FLOAT_EQ(m_ctrl->m_quad[0].rhw, 1.0f);
}

TEST_F(ModesTest, WorldFogColoursEachCornerByItsDistanceToCameraZero) {
    // Drawn through the pixel camera; camera 0 only gives the position and
    // the fog start, the current camera the range and the full fog colour.
    CameraInf& field = g_mother.m_cameras[0];
    field.m_pos = {1000, 50, 0};
    field.m_fog.m_start = 890;
    field.m_fog.m_color[0] = 255;
    CameraInf& pixel = g_mother.m_cameras[1];
    pixel.m_fog.m_start = 890;
    pixel.m_fog.m_end = 900;
    pixel.m_fog.m_packed = 0x00123456;
    SprtInf& s = sprite(1);
    setMode(s, 7);
    s.m_color = 0x80A0B0C0;
    s.m_pos = {100, 50, 0};
    ASSERT_EQ(m_ctrl->drawSprt(&s), 0);
    // Corners 0 and 2 lie at x 84, 916 from camera 0: fully fogged, keeping
    // the sprite's alpha. Corners 1 and 3 at x 116 lie inside the start.
    EXPECT_EQ(batchVertex(0).color, 0x80123456u);
    EXPECT_EQ(batchVertex(2).color, 0x80123456u);
    EXPECT_EQ(batchVertex(1).color, 0x80A0B0C0u);
    EXPECT_EQ(batchVertex(5).color, 0x80A0B0C0u);

    // Halfway into the fog blue, green and red move halfway to camera 0's
    // fog colour and alpha stays.
    field.m_pos = {116 + 895, 50, 0};
    m_ctrl->resetSprtBatch();
    ASSERT_EQ(m_ctrl->drawSprt(&s), 0);
    const uint32_t c = batchVertex(1).color;
    EXPECT_EQ(c >> 24, 0x80u) << std::hex << c;
    EXPECT_NEAR(double(c & 255), 0xC0 + (255 - 0xC0) / 2.0, 1.0);
    EXPECT_NEAR(double((c >> 16) & 255), 0xA0 / 2.0, 1.0);
}

TEST_F(ModesTest, UnitQuadModesSetWorldAndTextureTransforms) {
    SprtInf& s = sprite(2);  // 16 x 16 at u, v 0.25
    setMode(s, 8);
    setAnchor(s, 1, 2);
    s.m_flags |= SPRT_SCALE_DIRTY;
    s.m_scale = {2, 1};
    s.m_pos = {100, 50, 0.5f};
    s.m_color = 0xC0112233;
    ASSERT_EQ(m_ctrl->drawSprt(&s), 0);
    ASSERT_EQ(m_rec->draws.size(), 1u);
    const DrawCall& d = m_rec->draws[0];
    EXPECT_FALSE(d.user);
    EXPECT_EQ(d.type, platform::PrimitiveType::TriangleStrip);
    EXPECT_EQ(d.primitives, 2u);
    EXPECT_EQ(d.vertexFormat, 0x102u);
    EXPECT_EQ(d.colorArg2, platform::TexArg::TFactor);
    EXPECT_EQ(d.textureFactor, 0xC0112233u);
    // Anchor 1 moves by -|w/2| (w = 32), anchor 2 by +|h/2|.
    EXPECT_FLOAT_EQ(d.world.m[3][0], 100 - 16);
    EXPECT_FLOAT_EQ(d.world.m[3][1], 50 + 8);
    EXPECT_FLOAT_EQ(d.world.m[3][2], 0.5f);
    EXPECT_FLOAT_EQ(d.world.m[0][0], 16.0f / 256 * 2);
    EXPECT_FLOAT_EQ(d.texMatrix.m[2][0], 0.25f);
    EXPECT_FLOAT_EQ(d.texMatrix.m[2][1], 0.25f);
    EXPECT_FLOAT_EQ(d.texMatrix.m[0][0], 0.25f);

    // The same record again sets no texture transform; a V scroll alone sets
    // it every time.
    const int sets = m_rec->texTransformSets;
    m_ctrl->drawSprt(&s);
    EXPECT_EQ(m_rec->texTransformSets, sets);
    s.m_uvScroll = {0, 0.5f};
    m_ctrl->drawSprt(&s);
    m_ctrl->drawSprt(&s);
    EXPECT_EQ(m_rec->texTransformSets, sets + 2);
    EXPECT_FLOAT_EQ(m_rec->draws.back().texMatrix.m[2][1], 0.75f);

    // Mode 17 switches the device fog on for its draw only.
    setMode(s, 17);
    m_ctrl->drawSprt(&s);
    EXPECT_EQ(m_rec->draws.back().fogEnable, 1u);
    EXPECT_EQ(m_rec->renderState(platform::RenderState::FogEnable), 0u);
}

TEST_F(ModesTest, CalcSprtVerticesGivesTheScreenModesCornersOnly) {
    SprtInf& s = sprite(1);
    s.m_pos = {100, 50, 0};
    Vec3 c[4] = {};
    SprtCtrlInf::calcSprtVertices(&s, c);
    EXPECT_FLOAT_EQ(c[0].x, 84);  // before snapping
    setMode(s, 4);
    Vec3 none[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    SprtCtrlInf::calcSprtVertices(&s, none);
    EXPECT_FLOAT_EQ(none[0].x, 1);
}
