// The special sprite function of render mode 10: the disc it builds, its
// drift and texture wrap, its hooks and its block.
#include <cmath>

#include "core/sprtfunc.hpp"
#include "core/sprtlib.hpp"
#include "draw_fixture.hpp"

using namespace drawtest;

class SpecialTest : public DrawTest {
protected:
    void SetUp() override {
        start(false);
        load({solidEntry(32, 0xFFFFFFFF, {{0, 0, 32, 32}})});
        g_rand.setSeed(0x1234);
    }
    SprtSpecialInf& block(SprtInf& s) { return *reinterpret_cast<SprtSpecialInf*>(s.m_vertices); }
    static float distance(const sprtVERTEXC& v, float x, float y) { return std::hypot(v.x - x, v.y - y); }
};

TEST_F(SpecialTest, RenderModeTenStartsTheFunction) {
    EXPECT_EQ(g_sprtSpecialStart, &startSpecialFunction);
    // The sprite manager installs the hook when it is made, whatever came
    // before it.
    g_sprtSpecialStart = nullptr;
    auto other = std::make_unique<SprtCtrlInf>(m_rec);
    EXPECT_EQ(g_sprtSpecialStart, &startSpecialFunction);
    other.reset();
    g_sprtCtrl = m_ctrl.get();
}

TEST_F(SpecialTest, StartBuildsADiscAroundThePosition) {
    SprtInf& s = sprite();
    s.m_pos = {100, 100, 0.25f};
    s.m_offsetPos = {50, 50, 0};  // not used
    s.m_color = 0xC0102030;
    ASSERT_EQ(startSpecialFunction(&s), 0);
    EXPECT_EQ(s.m_vertexCapacity, SprtSpecialInf::kVertexCount);
    EXPECT_EQ(s.m_calcHook, &specialFunctionTick);
    ASSERT_NE(s.m_drawHook, nullptr);
    SprtSpecialInf& b = block(s);

    const sprtVERTEXC& centre = b.m_vertices[0];
    EXPECT_FLOAT_EQ(centre.x, 100);
    EXPECT_FLOAT_EQ(centre.y, 100);
    EXPECT_FLOAT_EQ(centre.u, 0.5f);
    EXPECT_FLOAT_EQ(centre.v, 0.5f);
    EXPECT_EQ(centre.color, 0xC0102030u);
    for (int k = 1; k <= 31; ++k) {
        const sprtVERTEXC& v = b.m_vertices[k];
        const float r = distance(v, 100, 100);
        EXPECT_GE(r, 72 - 1e-3) << k;
        EXPECT_LT(r, 88 + 1e-3) << k;
        EXPECT_FLOAT_EQ(v.rhw, 1.0f);
        EXPECT_FLOAT_EQ(v.z, 0.25f);
        EXPECT_EQ(v.color, 0x00102030u) << k;
        EXPECT_GE(b.m_drift[k], -0.06666667f);
        EXPECT_LE(b.m_drift[k], 0.06666667f);
        if (k > 1) {
            EXPECT_LT(std::fabs(b.m_drift[k] - b.m_drift[k - 1]), 0.033333335f + 1e-7f) << k;
        }
    }
    // The first rim point lies at angle -pi, where u is 0.
    EXPECT_LT(b.m_vertices[1].x, 100 - 71);
    EXPECT_NEAR(b.m_vertices[1].y, 100, 1e-3);
    EXPECT_FLOAT_EQ(b.m_vertices[1].u, 0.0f);
    EXPECT_FLOAT_EQ(b.m_vertices[1].v, 0.5f);
    // The fan closes on the first rim vertex.
    EXPECT_FLOAT_EQ(b.m_vertices[32].x, b.m_vertices[1].x);
    EXPECT_EQ(b.m_vertices[32].color, b.m_vertices[1].color);
    EXPECT_LE(std::fabs(b.m_uRate), 0.008333334f);
    EXPECT_LE(std::fabs(b.m_vRate), 0.008333334f);
}

TEST_F(SpecialTest, TickDriftsTheRadiiAndFollowsThePosition) {
    SprtInf& s = sprite();
    s.m_pos = {100, 100, 0};
    ASSERT_EQ(startSpecialFunction(&s), 0);
    SprtSpecialInf& b = block(s);
    float radius[32];
    for (int k = 1; k <= 31; ++k) radius[k] = b.m_radius[k];
    s.m_pos = {200, 150, 0};
    s.m_color = 0xFF445566;
    EXPECT_EQ(specialFunctionTick(&s, &s), 0);
    EXPECT_FLOAT_EQ(b.m_vertices[0].x, 200);
    EXPECT_FLOAT_EQ(b.m_vertices[0].y, 150);
    EXPECT_EQ(b.m_vertices[0].color, 0xFF445566u);
    for (int k = 1; k <= 31; ++k) {
        EXPECT_FLOAT_EQ(b.m_radius[k], radius[k] + b.m_drift[k]) << k;
        EXPECT_NEAR(distance(b.m_vertices[k], 200, 150), b.m_radius[k], 1e-3) << k;
        EXPECT_EQ(b.m_vertices[k].color, 0x00445566u);
    }
    EXPECT_FLOAT_EQ(b.m_vertices[32].y, b.m_vertices[1].y);
}

TEST_F(SpecialTest, ACoordinateBelowZeroMovesTheWholeTextureOn) {
    SprtInf& s = sprite();
    ASSERT_EQ(startSpecialFunction(&s), 0);
    SprtSpecialInf& b = block(s);
    b.m_uRate = -0.001f;
    b.m_vRate = 0.001f;
    float u[33], v[33];
    for (int k = 0; k < 33; ++k) {
        u[k] = b.m_vertices[k].u;
        v[k] = b.m_vertices[k].v;
    }
    specialFunctionTick(&s, &s);
    // Rim vertex 1 starts at u 0 and falls below it at once: every vertex
    // moves on by 1, so neighbours keep their distances.
    EXPECT_NEAR(b.m_vertices[0].u, u[0] - 0.001f + 1, 1e-6);
    EXPECT_NEAR(b.m_vertices[1].u, u[1] - 0.001f + 1, 1e-6);
    EXPECT_NEAR(b.m_vertices[2].u - b.m_vertices[1].u, u[2] - u[1], 1e-5);
    for (int k = 0; k < 32; ++k) EXPECT_NEAR(b.m_vertices[k].v, v[k] + 0.001f, 1e-6) << k;
}

TEST_F(SpecialTest, DrawHookDrawsTheFanAndModeTenItselfNothing) {
    SprtInf& s = sprite();
    s.m_pos = {300, 200, 0};
    setMode(s, 10);
    ASSERT_EQ(startSpecialFunction(&s), 0);
    EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
    EXPECT_TRUE(m_rec->draws.empty());
    s.m_drawHook(s.m_hookOwner, &s);
    ASSERT_EQ(m_rec->draws.size(), 1u);
    EXPECT_EQ(m_rec->draws[0].type, platform::PrimitiveType::TriangleFan);
    EXPECT_EQ(m_rec->draws[0].primitives, 31u);
    EXPECT_FLOAT_EQ(m_rec->draws[0].vertex<sprtVERTEXC>(0).x, 300);
}

TEST_F(SpecialTest, StartingAgainReplacesTheBlockAndOtherBlocksAreLeftAlone) {
    SprtInf& s = sprite();
    ASSERT_EQ(startSpecialFunction(&s), 0);
    block(s).m_radius[5] = 1000;
    ASSERT_EQ(startSpecialFunction(&s), 0);
    EXPECT_LT(block(s).m_radius[5], 88);

    // Another block of the sprite (an owner's, of another size): the hooks,
    // still set, leave it alone.
    s.freeVertexBlock();
    s.m_vertices = static_cast<sprtVERTEXC*>(std::calloc(8, sizeof(sprtVERTEXC)));
    s.m_vertexCapacity = 8;
    EXPECT_EQ(specialFunctionTick(&s, &s), 0);
    EXPECT_EQ(specialFunctionDraw(&s, &s), 0);
    EXPECT_TRUE(m_rec->draws.empty());
}

// A bullet or laser keeps its own record as the owner of its sprite's
// sprite-change hook: a script that selects render mode 10 and then changes
// sprite still hands the hook that record, not the sprite.
TEST_F(SpecialTest, TheSpriteChangeHookKeepsItsOwnerThroughRenderModeTen) {
    anmbuild::Entry e = solidEntry(32, 0xFFFFFFFF, {{0, 0, 16, 16}, {16, 0, 16, 16}});
    e.scripts.push_back({anmbuild::instr(SPRTOP_RENDER_MODE, 0, {anmbuild::i(10)}),
                         anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(0)}), anmbuild::instr(SPRTOP_WAIT, 0)});
    m_ctrl->releaseAnim(0);
    ASSERT_NE(load({e}), nullptr);
    static void* seen = nullptr;
    int32_t owner = 0;  // the record
    SprtInf& s = sprite();
    s.m_changeHook = [](void* o, SprtInf*, int32_t n) {
        seen = o;
        return n + 1;
    };
    s.m_hookOwner = &owner;
    SprtGroupInf::setScriptKeepState(&s, 0, m_file);
    s.runScript();
    ASSERT_EQ(s.m_calcHook, &specialFunctionTick);
    EXPECT_EQ(s.m_hookOwner, &owner);
    EXPECT_EQ(seen, &owner);
    EXPECT_EQ(s.m_spriteIndex, 1);
}
