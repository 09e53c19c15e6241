// The screen mesh: grid placement and texture coordinates, strips per
// column pair, the draw hook copying the current grid into its strips, the
// empty mesh without render target A, and the background's wave and ripple.
#include <cmath>

#include "game/play/card.hpp"
#include "stage_fixture.hpp"

using namespace stagetest;

class RMeshTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        writeData({});
        withRenderTargets();
    }
    // The strips the mesh made, as the sprite manager holds them.
    std::vector<SprtInf*> strips(const RMeshInf& m) {
        std::vector<SprtInf*> out;
        for (int32_t i = 0; i + 1 < m.m_columns; ++i) out.push_back(m_ctrl->findSprt(m.m_stripIds[i]));
        return out;
    }
};

TEST_F(RMeshTest, GridOfSeventeenBySevenOverTheWaveRectangle) {
    ASSERT_NE(g_mother.m_renderTargetA, nullptr);
    RMeshInf* m = RMeshInf::create(17, 7);
    ASSERT_NE(m, nullptr);
    ASSERT_FALSE(m->isEmpty());
    RMeshInf::placeGrid(m, -192, 0, 384, 128);
    EXPECT_FLOAT_EQ(m->vertex(0, 0)->x, 32);
    EXPECT_FLOAT_EQ(m->vertex(0, 0)->u, 0.05f);
    EXPECT_FLOAT_EQ(m->vertex(16, 0)->x, 416);
    EXPECT_FLOAT_EQ(m->vertex(16, 0)->u, 0.65f);
    EXPECT_FLOAT_EQ(m->vertex(1, 0)->x, 56);  // column step 384 / 16
    EXPECT_FLOAT_EQ(m->vertex(0, 0)->y, 16);
    EXPECT_FLOAT_EQ(m->vertex(0, 6)->y, 144);
    EXPECT_FLOAT_EQ(m->vertex(0, 6)->v, 0.3f);
    EXPECT_EQ(m->vertex(3, 3)->color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(m->vertex(3, 3)->rhw, 1.0f);
    EXPECT_EQ(m->vertex(17, 0), nullptr);
    EXPECT_EQ(m->vertex(0, 7), nullptr);
    // Sixteen strips of 2 x 7 vertices, drawn as strips of the render target.
    const auto s = strips(*m);
    ASSERT_EQ(s.size(), 16u);
    for (SprtInf* strip : s) {
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->m_layer, 28);
        EXPECT_EQ(strip->m_vertexCapacity, 14);
        EXPECT_EQ(strip->m_blockOwner, uint32_t(SPRTBLOCK_VERTICES));
        EXPECT_EQ(strip->m_hookOwner, m);
        EXPECT_EQ((strip->m_flags & SPRT_BLEND_MASK), 0u);
    }
    // Strip 3 holds columns 3 and 4, row by row.
    EXPECT_FLOAT_EQ(s[3]->m_vertices[0].x, m->vertex(3, 0)->x);
    EXPECT_FLOAT_EQ(s[3]->m_vertices[1].x, m->vertex(4, 0)->x);
    EXPECT_FLOAT_EQ(s[3]->m_vertices[13].y, m->vertex(4, 6)->y);
    RMeshInf::destroy(m);
}

TEST_F(RMeshTest, VerticesLeftOfTheScreenGetUZeroAndResetRestoresThem) {
    RMeshInf* m = RMeshInf::create(3, 3);
    RMeshInf::placeGrid(m, -300, -40, 200, 40);
    EXPECT_FLOAT_EQ(m->vertex(0, 0)->x, -76);
    EXPECT_FLOAT_EQ(m->vertex(0, 0)->u, 0.0f);
    EXPECT_FLOAT_EQ(m->vertex(0, 0)->v, 0.0f);
    m->vertex(1, 1)->x += 50;
    m->vertex(1, 1)->u = 0.9f;
    RMeshInf::resetVertices(m);
    EXPECT_FLOAT_EQ(m->vertex(1, 1)->x, 24);
    EXPECT_FLOAT_EQ(m->vertex(1, 1)->u, 24.0f / 640.0f);
    RMeshInf::setBlendMode(9, m);  // 9 & 7
    for (SprtInf* s : strips(*m)) EXPECT_EQ((s->m_flags & SPRT_BLEND_MASK) >> SPRT_BLEND_SHIFT, 1u);
    RMeshInf::destroy(m);
}

TEST_F(RMeshTest, FourColumnsMakeThreeStripsAndTheDrawHookCopiesLateChanges) {
    RMeshInf* m = RMeshInf::create(4, 17);
    const auto s = strips(*m);
    ASSERT_EQ(s.size(), 3u);
    for (SprtInf* strip : s) EXPECT_EQ(strip->m_vertexCapacity, 34);
    RMeshInf::placeGrid(m, -100, 0, 190, 448);
    m->vertex(2, 5)->x = 123;  // after placing: reaches the strip when it is drawn
    m->vertex(2, 5)->color = 0x80000080;
    EXPECT_NE(s[1]->m_vertices[11].x, 123);
    m_ctrl->calcWorld();
    m_rec->draws.clear();
    m_ctrl->drawLayer(28);
    EXPECT_FLOAT_EQ(s[1]->m_vertices[11].x, 123);  // strip 1, right column, row 5
    EXPECT_FLOAT_EQ(s[2]->m_vertices[10].x, 123);  // strip 2, left column
    EXPECT_EQ(s[2]->m_vertices[10].color, 0x80000080u);
    size_t stripDraws = 0;
    for (const DrawCall& d : m_rec->draws) stripDraws += d.type == platform::PrimitiveType::TriangleStrip;
    EXPECT_EQ(stripDraws, 3u);
    // Destroyed: the strips go at the next calc, and the hook never reaches
    // the freed mesh meanwhile.
    const int32_t id = m->m_stripIds[0];
    RMeshInf::destroy(m);
    m_ctrl->drawLayer(28);
    m_ctrl->calcWorld();
    EXPECT_EQ(m_ctrl->findSprt(id), nullptr);
}

TEST_F(RMeshTest, AStripWhoseBlockIsNoLongerItsOwnIsLeftAlone) {
    RMeshInf* m = RMeshInf::create(2, 4);
    SprtInf* strip = strips(*m)[0];
    ASSERT_NE(strip, nullptr);
    // Another component's block in the strip: the mesh does not write it.
    auto* other = static_cast<uint8_t*>(strip->allocOwnedBlock(sprtBlockTag('T', 'E', 'S', 'T'), 64, 0));
    ASSERT_NE(other, nullptr);
    RMeshInf::placeGrid(m, 0, 0, 10, 10);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(other[k], 0) << k;
    RMeshInf::destroy(m);
}

TEST_F(RMeshTest, WithoutRenderTargetAMeshIsEmptyAndInert) {
    g_mother.releaseRenderTargets();
    RMeshInf* m = RMeshInf::create(17, 17);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isEmpty());
    EXPECT_EQ(m->m_columns, 0);
    RMeshInf::placeGrid(m, 0, 0, 100, 100);
    RMeshInf::resetVertices(m);
    RMeshInf::setBlendMode(1, m);
    EXPECT_EQ(m->vertex(0, 0), nullptr);
    m_ctrl->calcWorld();
    EXPECT_EQ(m_ctrl->m_layerHead[28], nullptr);
    RMeshInf::destroy(m);
}

TEST_F(RMeshTest, GridsAreAtMostSeventeenBySeventeen) {
    RMeshInf* m = RMeshInf::create(40, 30);
    EXPECT_EQ(m->m_columns, 17);
    EXPECT_EQ(m->m_rows, 17);
    RMeshInf::destroy(m);
    RMeshInf* one = RMeshInf::create(1, 5);  // no strips
    EXPECT_EQ(one->m_columns, 1);
    RMeshInf::placeGrid(one, 0, 0, 10, 10);
    EXPECT_FLOAT_EQ(one->vertex(0, 4)->y, 26);
    RMeshInf::destroy(one);
}

TEST_F(RMeshTest, BackgroundWaveMovesInnerVerticesAndRippleShrinksToItsTarget) {
    using namespace stdfile;
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.script = {{0, OP_MESH, {I(1)}}};
    BackGroundInf* b = load(s);
    ASSERT_NE(b, nullptr);
    calc();
    ASSERT_NE(b->m_RMesh, nullptr);
    RMeshInf& w = *b->m_RMesh;
    EXPECT_EQ(w.m_columns, 17);
    EXPECT_EQ(w.m_rows, 7);
    // Phases started at 0: vertex (1, 1) is the 9th of the walk, e = 8 x
    // 0.668424 (wrapped) and f = -1.4959966 (column 1's start); amp at row
    // 1 is 24 - 24/6 = 20.
    const float e = normalizeAngle(8 * 0.668424f);
    const float f = normalizeAngle(-1.4959966f);
    EXPECT_NEAR(w.vertex(1, 1)->x, 56 + 20 * std::sin(e), 1e-3);
    EXPECT_NEAR(w.vertex(1, 1)->y, 16 + 128.0f / 6 + 20 * std::sin(f), 1e-3);
    EXPECT_FLOAT_EQ(w.vertex(0, 3)->x, 32);  // the border stays
    EXPECT_EQ(w.vertex(5, 5)->color >> 24, 192u);
    EXPECT_NEAR(b->m_meshPhase[0], 3.1415927f / 64, 1e-6);

    s.script = {{0, OP_MESH, {I(2)}}};
    BackGroundInf* r = load(s);
    ASSERT_NE(r, nullptr);
    calc();
    EXPECT_FLOAT_EQ(r->m_meshRadius, 190);
    EXPECT_EQ(r->m_RMesh->m_rows, 17);
    for (int n = 0; n < 60; ++n) calc();
    EXPECT_FLOAT_EQ(r->m_meshRadius, 112);  // and no further
    // The grid spans 224 +- 112 around (224, 240); its corners lie outside
    // the circle (alpha 0), its centre vertex moves only by the wobble.
    RMeshInf& g = *r->m_RMesh;
    EXPECT_FLOAT_EQ(g.vertex(0, 0)->x, 112);
    EXPECT_EQ(g.vertex(0, 0)->color >> 24, 0u);
    EXPECT_EQ(g.vertex(8, 8)->color, 0x60FFFFFFu);
    EXPECT_NEAR(g.vertex(8, 8)->x, 224, 8.01);
    delete b;
}

TEST_F(RMeshTest, WaveStandsStillWhileABossCardRuns) {
    using namespace stdfile;
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.script = {{0, OP_MESH, {I(1)}}};
    BackGroundInf* b = load(s);
    ASSERT_NE(b, nullptr);
    calc();
    ASSERT_NE(CardInf::create(), nullptr);
    g_cardInf->m_cardFlags |= CARD_RUNNING;
    const float phase = b->m_meshPhase[0];
    const float x = b->m_RMesh->vertex(3, 3)->x;
    calc();
    calc();
    EXPECT_FLOAT_EQ(b->m_meshPhase[0], phase);
    EXPECT_FLOAT_EQ(b->m_RMesh->vertex(3, 3)->x, x);
    g_cardInf->m_cardFlags &= ~uint32_t(CARD_RUNNING);
    calc();
    EXPECT_NE(b->m_meshPhase[0], phase);
    CardInf::deleteGlobal();
}
