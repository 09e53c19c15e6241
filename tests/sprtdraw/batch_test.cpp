// The vertex batch and the render-state cache on the null device: draw
// calls per state change, the blend states in force at each draw, the
// first sprite of a frame, and the buffers' limits.
#include <climits>

#include "draw_fixture.hpp"

using namespace drawtest;

namespace {

const std::vector<anmbuild::Sprite> kRects = {{0, 0, 16, 16}, {16, 0, 16, 16}};

}  // namespace

class BatchTest : public DrawTest {
protected:
    // Runs on the null device, whose recorded draws the tests read back. The two entries are equal
    // but for their names, so going from sprite 1 to sprite 2 changes the texture and nothing else
    // about the look.
    void SetUp() override {
        start(false);
        load({solidEntry(32, 0xFFFFFFFF, kRects, "a"), solidEntry(32, 0xFFFFFFFF, kRects, "b")});
    }
    // Tests hold several of these references at once, even for the same n, and give them different
    // states. They rely on sprite() handing out a separate object on each call that stays in place
    // afterwards.
    SprtInf& at(int n, float x, float y) {
        SprtInf& s = sprite(n);
        s.m_pos = {x, y, 0};
        return s;
    }
};

// Whatever travels in the vertices, such as position, texture coordinates and colour, must not
// split a batch; whatever is device state must.
TEST_F(BatchTest, StateChangesBetweenTwoSpritesCostADrawCall) {
    struct Case {
        const char* what;
        void (*change)(SprtInf&);
        int sprite;  // of the second sprite; 2 and 3 lie on the other texture
        size_t draws;
    } cases[] = {
        {"nothing", [](SprtInf&) {}, 1, 1},
        {"the colour", [](SprtInf& s) { s.m_color = 0x80102030; }, 1, 1},
        {"the second colour in use", [](SprtInf& s) { s.m_flags |= SPRT_USE_COLOR2; }, 0, 1},
        {"the texture", [](SprtInf&) {}, 2, 2},
        {"the blend mode", [](SprtInf& s) { setBlend(s, 1); }, 1, 2},
        {"the filter", [](SprtInf& s) { s.m_flags2 |= SPRT2_POINT_FILTER; }, 1, 2},
        {"an unbatched mode", [](SprtInf& s) { setMode(s, 8); }, 1, 3},
    };
    for (const Case& c : cases) {
        beginFrame();
        // The counter is compared as a difference, so what earlier cases drew does not matter.
        const uint32_t counted = m_ctrl->m_drawCalls;
        SprtInf& a = at(0, 100, 100);
        SprtInf& b = at(c.sprite, 140, 100);
        SprtInf& z = at(0, 180, 100);
        // Only the middle sprite is changed, and before any drawing, so a and z keep the default
        // state.
        c.change(b);
        m_ctrl->drawSprt(&a);
        m_ctrl->drawSprt(&b);
        // Three draws are the pending quad a, then b by itself, then z in a fresh batch. In the
        // two-draw cases z would switch the state back and add a third draw, so it is left out
        // there.
        if (c.draws == 3) m_ctrl->drawSprt(&z);  // a batched sprite after the unbatched one
        m_ctrl->flushSprtBatch();
        EXPECT_EQ(m_rec->draws.size(), c.draws) << c.what;
        EXPECT_EQ(m_ctrl->m_drawCalls - counted, c.draws) << c.what;
    }
}

TEST_F(BatchTest, OneDrawCallForManyQuadsOfEqualState) {
    // Alternating between sprites 0 and 1 changes the texture coordinates but not the texture, so
    // all 100 quads stay in one batch: 100 x 2 triangles = 200 primitives.
    for (int k = 0; k < 100; ++k) m_ctrl->drawSprt(&at(k % 2, 10.0f + k * 5, 100));
    m_ctrl->flushSprtBatch();
    ASSERT_EQ(m_rec->draws.size(), 1u);
    const DrawCall& d = m_rec->draws[0];
    EXPECT_EQ(d.type, platform::PrimitiveType::TriangleList);
    EXPECT_EQ(d.primitives, 200u);
    EXPECT_EQ(d.vertexFormat, 0x144u);
    EXPECT_EQ(d.stride, 28u);
    EXPECT_EQ(d.colorOp, platform::TexOp::Modulate);
    EXPECT_EQ(d.alphaOp, platform::TexOp::Modulate);
    EXPECT_EQ(d.colorArg2, platform::TexArg::Diffuse);
    EXPECT_NE(d.texture, nullptr);
}

TEST_F(BatchTest, AFrameWithoutSpritesDrawsNothing) {
    // A flush with nothing pending must neither issue an empty draw nor raise the counter, however
    // often it is repeated.
    m_ctrl->flushSprtBatch();
    m_ctrl->flushSprtBatch();
    EXPECT_TRUE(m_rec->draws.empty());
    EXPECT_EQ(m_ctrl->m_drawCalls, 0u);
}

TEST_F(BatchTest, FirstSpriteOfAFrameSetsEveryStateItNeeds) {
    // The device holds states the cache does not know about.
    m_rec->setRenderState(platform::RenderState::SrcBlend, platform::Blend::One);
    // These values go straight to the device, past the sprite manager. Each differs from the one
    // expected below, so a state the manager wrongly takes as already set shows up in the recorded
    // draw.
    m_rec->setRenderState(platform::RenderState::DestBlend, platform::Blend::One);
    m_rec->setSamplerState(0, platform::SamplerState::MagFilter, platform::TexFilter::Point);
    m_rec->setStageState(0, platform::StageState::ColorOp, platform::TexOp::SelectArg2);
    m_ctrl->drawSprt(&at(0, 100, 100));
    m_ctrl->flushSprtBatch();
    ASSERT_EQ(m_rec->draws.size(), 1u);
    const DrawCall& d = m_rec->draws[0];
    EXPECT_EQ(d.srcBlend, platform::Blend::SrcAlpha);
    EXPECT_EQ(d.destBlend, platform::Blend::InvSrcAlpha);
    EXPECT_EQ(d.blendOp, platform::BlendOp::Add);
    EXPECT_EQ(d.magFilter, platform::TexFilter::Linear);
    EXPECT_EQ(d.colorOp, platform::TexOp::Modulate);
}

// Mode 7 has no blend states of its own, so its result depends on the draw order. The change of
// mode still ends the batch, hence two draws although both use the same device states.
TEST_F(BatchTest, BlendModeSevenKeepsWhatTheSpriteBeforeSet) {
    SprtInf& additive = at(0, 100, 100);
    setBlend(additive, 1);
    SprtInf& keep = at(0, 140, 100);
    setBlend(keep, 7);
    m_ctrl->drawSprt(&additive);
    m_ctrl->drawSprt(&keep);
    m_ctrl->flushSprtBatch();
    ASSERT_EQ(m_rec->draws.size(), 2u);
    EXPECT_EQ(m_rec->draws[1].srcBlend, platform::Blend::SrcAlpha);
    EXPECT_EQ(m_rec->draws[1].destBlend, platform::Blend::One);
    EXPECT_EQ(m_rec->draws[1].blendOp, platform::BlendOp::Add);
}

TEST_F(BatchTest, BlendStatesOfBatchedAndUnbatchedDrawing) {
    struct Want {
        uint32_t src, dest, op;
    };
    // Indexed by blend mode. Mode 7 is left out because it has no fixed states to compare with.
    const Want table[7] = {
        {platform::Blend::SrcAlpha, platform::Blend::InvSrcAlpha, platform::BlendOp::Add},
        {platform::Blend::SrcAlpha, platform::Blend::One, platform::BlendOp::Add},
        {platform::Blend::SrcAlpha, platform::Blend::One, platform::BlendOp::RevSubtract},
        {platform::Blend::One, platform::Blend::Zero, platform::BlendOp::Add},
        {platform::Blend::InvDestColor, platform::Blend::InvSrcAlpha, platform::BlendOp::Add},
        {platform::Blend::DestColor, platform::Blend::Zero, platform::BlendOp::Add},
        {platform::Blend::InvSrcColor, platform::Blend::InvSrcAlpha, platform::BlendOp::Add},
    };
    for (uint32_t mode : {0u, 8u}) {  // batched quads, then the unit quad
        for (uint32_t blend = 0; blend < 7; ++blend) {
            // A new frame for each of the 14 combinations keeps draws[0] the only draw of the one
            // being checked.
            beginFrame();
            SprtInf& s = at(0, 100, 100);
            setMode(s, mode);
            setBlend(s, blend);
            m_ctrl->drawSprt(&s);
            // Mode 8 has already drawn inside drawSprt, so this flush adds nothing for it; for
            // mode 0 it is what issues the draw. Either way one draw is expected.
            m_ctrl->flushSprtBatch();
            ASSERT_EQ(m_rec->draws.size(), 1u);
            const DrawCall& d = m_rec->draws[0];
            EXPECT_EQ(d.srcBlend, table[blend].src) << "mode " << mode << " blend " << blend;
            EXPECT_EQ(d.destBlend, table[blend].dest) << "mode " << mode << " blend " << blend;
            EXPECT_EQ(d.blendOp, table[blend].op) << "mode " << mode << " blend " << blend;
        }
    }
}

TEST_F(BatchTest, NoQuadInheritsTheSubtractionOfAnEarlierDraw) {
    // An unbatched subtractive rectangle, then an additive batched quad.
    SprtInf& rect = at(0, 100, 100);
    // Blend modes 2 and 1 share their source and destination factors and differ only in the
    // operation. If the additive quad did not set the operation itself, it would be subtracted as
    // well.
    setMode(rect, 14);
    setBlend(rect, 2);
    SprtInf& quad = at(0, 140, 100);
    setBlend(quad, 1);
    m_ctrl->drawSprt(&rect);
    m_ctrl->drawSprt(&quad);
    m_ctrl->flushSprtBatch();
    ASSERT_EQ(m_rec->draws.size(), 2u);
    EXPECT_EQ(m_rec->draws[0].blendOp, platform::BlendOp::RevSubtract);
    EXPECT_EQ(m_rec->draws[1].blendOp, platform::BlendOp::Add);
    EXPECT_EQ(m_rec->draws[1].destBlend, platform::Blend::One);
}

TEST_F(BatchTest, AFullBatchIsDrawnAndRewoundInsteadOfOverrun) {
    // A quad takes six vertices, two triangles without shared corners. The division rounds down,
    // so the batch may keep a few vertices too few for another quad: 21,845 x 6 = 131,070 are
    // used.
    constexpr uint32_t kQuads = SprtCtrlInf::kBatchVertices / 6;  // 21,845
    SprtInf& s = at(0, 100, 100);
    for (uint32_t k = 0; k < kQuads; ++k) m_ctrl->drawSprt(&s);
    // Filling the batch to its last whole quad must not draw yet; only the quad that finds no room
    // does.
    EXPECT_TRUE(m_rec->draws.empty());
    EXPECT_EQ(m_ctrl->m_batchWrite, kQuads * 6);
    // The next quad does not fit: the pending ones are drawn and the batch
    // starts again at the front.
    m_ctrl->drawSprt(&s);
    ASSERT_EQ(m_rec->draws.size(), 1u);
    EXPECT_EQ(m_rec->draws[0].primitives, 2 * kQuads);
    EXPECT_EQ(m_ctrl->m_batchWrite, 6u);
    // m_batchPending counts quads while m_batchWrite counts vertices, so one quad gives 1 and 6.
    EXPECT_EQ(m_ctrl->m_batchPending, 1u);
    m_ctrl->flushSprtBatch();
    ASSERT_EQ(m_rec->draws.size(), 2u);
    EXPECT_EQ(m_rec->draws[1].primitives, 2u);
    // 100 - 8 - 0.5 = 91.5: the second draw reads the quad written at the front after the rewind.
    EXPECT_FLOAT_EQ(m_rec->draws[1].vertex<sprtVERTEXC>(0).x, 91.5f);
}

TEST_F(BatchTest, UntexturedShapesThatDoNotFitAreSkipped) {
    // A filled circle of n segments takes n + 2 vertices, so kRoom - 1 is one too many and kRoom -
    // 2 fits exactly. INT_MAX guards against the sum overflowing and passing as small; zero and
    // negative counts must draw nothing either.
    constexpr int kRoom = int(SprtCtrlInf::kPlainVertices);
    // Every filled and outlined shape checks for room first.
    for (int n : {kRoom - 1, INT_MAX, 0, -5}) {
        m_ctrl->drawCircle(0xFFFFFFFF, 0xFFFFFFFF, 100, 100, 10, 0, n);
        m_ctrl->drawCircleOutline(0xFFFFFFFF, 100, 100, 10, 0, n);
    }
    EXPECT_TRUE(m_rec->draws.empty());
    EXPECT_EQ(m_ctrl->m_plainWrite, 0u);

    m_ctrl->drawCircle(0xFFFFFFFF, 0xFFFFFFFF, 100, 100, 10, 0, kRoom - 2);  // exactly full
    EXPECT_EQ(m_rec->draws.size(), 1u);
    EXPECT_EQ(m_ctrl->m_plainWrite, SprtCtrlInf::kPlainVertices);
    const float points[4] = {0, 0, 10, 10};
    const uint32_t colors[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    // With the buffer full, even these small shapes have no room, so the count of draws stays at
    // 1.
    m_ctrl->drawRect(0xFFFFFFFF, 10, 10, 4, 4, 0);
    m_ctrl->drawRectSmooth(0xFFFFFFFF, 10, 10, 4, 4, 0);
    m_ctrl->drawLineStrip(points, colors, 2);
    EXPECT_EQ(m_rec->draws.size(), 1u);

    // The next frame has the whole buffer again.
    m_ctrl->resetSprtBatch();
    m_ctrl->drawRect(0xFFFFFFFF, 10, 10, 4, 4, 0);
    m_ctrl->drawLineStrip(points, colors, 2);
    // The reset does not clear the recorder: the full circle's draw is still listed, and the
    // rectangle and the line strip make three. Untextured shapes are drawn at once, without a
    // flush.
    EXPECT_EQ(m_rec->draws.size(), 3u);
    EXPECT_EQ(m_rec->draws[2].type, platform::PrimitiveType::LineStrip);
    EXPECT_EQ(m_rec->draws[2].primitives, 1u);
    // Four vertices of the rectangle and two of the line strip.
    EXPECT_EQ(m_ctrl->m_plainWrite, 6u);
}

TEST_F(BatchTest, ResetEmptiesBothBuffers) {
    m_ctrl->drawSprt(&at(0, 100, 100));
    m_ctrl->drawRect(0xFFFFFFFF, 10, 10, 4, 4, 0);
    m_ctrl->flushSprtBatch();
    // A flush moves the start up to the write position, one quad of six vertices, but does not
    // rewind. Later quads go behind those already drawn until the reset or a full batch.
    EXPECT_EQ(m_ctrl->m_batchStart, 6u);
    m_ctrl->resetSprtBatch();
    EXPECT_EQ(m_ctrl->m_batchWrite, 0u);
    EXPECT_EQ(m_ctrl->m_batchStart, 0u);
    EXPECT_EQ(m_ctrl->m_batchPending, 0u);
    EXPECT_EQ(m_ctrl->m_plainWrite, 0u);
}

TEST_F(BatchTest, AQuadWithoutASpriteRecordIsNotDrawn) {
    SprtInf& s = at(0, 100, 100);
    // Checked in a batched and an unbatched mode, as both need the record; the final flush proves
    // that no quad was left pending.
    s.m_sprite = nullptr;
    EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
    setMode(s, 8);
    EXPECT_EQ(m_ctrl->drawSprt(&s), 0);
    m_ctrl->flushSprtBatch();
    EXPECT_TRUE(m_rec->draws.empty());
}

TEST_F(BatchTest, ALayerTakesTheScreenOffsetAndViewportAgainAfterADrawHook) {
    // A, B, C, D on layer 0 (drawn with no preparation); B's hook moves the
    // screen offset to (10, 20) and narrows the viewport to x 0-120 before
    // B is drawn. 16 x 16 quads centred at (x, 100): left edge x - 8, top
    // 92, both moved by the offset, then less 0.5.
    static SprtCtrlInf* ctrl;
    // The hook is a plain function pointer and cannot capture, so it reaches the manager through
    // this static, which has to be set before drawLayer runs.
    ctrl = m_ctrl.get();
    SprtInf& a = at(0, 100, 100);
    SprtInf& b = at(0, 20, 100);
    SprtInf& c = at(0, 140, 100);
    SprtInf& d = at(0, 60, 100);
    b.m_drawHook = [](void*, SprtInf*) -> int32_t {
        ctrl->m_screenOffset = {10.0f, 20.0f};
        g_mother.m_camera->m_viewport.width = 120;
        return 0;
    };
    // The layer list is linked by hand, so the draw order is exactly A, B, C, D and the hook runs
    // between A and B.
    a.m_nextInLayer = &b;
    b.m_nextInLayer = &c;
    c.m_nextInLayer = &d;
    d.m_nextInLayer = nullptr;
    m_ctrl->m_layerHead[0] = &a;
    m_ctrl->drawLayer(0);
    m_ctrl->flushSprtBatch();

    ASSERT_EQ(m_rec->draws.size(), 1u);
    const DrawCall& draw = m_rec->draws[0];
    // Three quads of two triangles in a single draw: the offset goes into the vertices, so
    // changing it midway does not split the batch.
    ASSERT_EQ(draw.primitives, 6u);  // C (left edge 141.5) lies past the viewport
    // A keeps the old offset: 100 - 8 - 0.5 = 91.5. B and D take the new one: 20 - 8 + 10 - 0.5 =
    // 21.5 and 60 - 8 + 10 - 0.5 = 61.5, with top 92 + 20 - 0.5 = 111.5.
    const struct {
        float x0, y0;
    } quads[] = {{91.5f, 91.5f}, {21.5f, 111.5f}, {61.5f, 111.5f}};
    for (int q = 0; q < 3; ++q) {
        // Of a quad's six vertices, the first is the top left corner and the last the bottom
        // right.
        const sprtVERTEXC topLeft = draw.vertex<sprtVERTEXC>(6 * q), bottomRight = draw.vertex<sprtVERTEXC>(6 * q + 5);
        EXPECT_EQ(topLeft.x, quads[q].x0) << q;
        EXPECT_EQ(topLeft.y, quads[q].y0) << q;
        EXPECT_EQ(bottomRight.x, quads[q].x0 + 16) << q;
        EXPECT_EQ(bottomRight.y, quads[q].y0 + 16) << q;
    }
    // The culled quad keeps its corners all the same.
    EXPECT_EQ(c.m_corner[0].x, 141.5f);
    // Corner 3 is the bottom right: 111.5 + 16 = 127.5.
    EXPECT_EQ(c.m_corner[3].y, 127.5f);
}
