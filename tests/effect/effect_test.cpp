// Effects run by the sprite manager on the recording null device: each
// type's life in timer counts, what its hooks draw, the ring's and the
// fountain's spawns, game speed, the mesh effect, and the blocks.
#include <cmath>
#include <cstring>

#include "game/play/player.hpp"
#include "stage_fixture.hpp"

using namespace stagetest;

namespace {

constexpr float kHalfPi = 1.5707964f;

}  // namespace

class EffectTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        writeData({});
        g_gameSpeed.setSpeed(1.0f);
        ASSERT_NE(EffectInf::create(), nullptr);
    }
    void TearDown() override {
        g_gameSpeed.setSpeed(1.0f);
        StageTest::TearDown();
    }
    int32_t spawn(int32_t type, const void* arg) {
        int32_t id = -1;
        EXPECT_EQ(EffectInf::spawn(&id, type, arg), &id);
        return id;
    }
    // One frame of the sprite manager: calc, then the draw of layer 13.
    void step(int layer = 13) {
        m_ctrl->calcWorld();
        m_rec->draws.clear();
        m_ctrl->drawLayer(layer);
    }
    std::vector<const DrawCall*> drawsOf(platform::PrimitiveType type) const {
        std::vector<const DrawCall*> out;
        for (const DrawCall& d : m_rec->draws)
            if (d.user && d.type == type) out.push_back(&d);
        return out;
    }
    std::vector<SprtInf*> spritesOfScript(int32_t script) {
        std::vector<SprtInf*> out;
        for (SprtNode* n = m_ctrl->m_worldHead; n; n = n->next)
            if (n->sprite->m_scriptIndex == script && !(n->sprite->m_flags & SPRT_DELETE)) out.push_back(n->sprite);
        return out;
    }
};

TEST_F(EffectTest, CreateRegistersTwoIdleTasksAndFailsWithoutTheSpriteFile) {
    EXPECT_EQ(g_effectInf->taskCount(), 2);
    EXPECT_EQ(g_effectInf->task(0)->m_priority, 24);
    EXPECT_EQ(g_effectInf->task(1)->m_priority, 33);
    EXPECT_FALSE(g_effectInf->task(0)->isActive());
    EXPECT_EQ(g_effectInf->m_flags, 2u);
    EffectInf::deleteGlobal();
    m_ctrl->releaseAnim(6);
    g_arcFile.close();
    g_log.clear();
    EXPECT_EQ(EffectInf::create(), nullptr);
    EXPECT_NE(std::strstr(g_log.m_text, "Graphic data not found. Data is corrupt.\r\n"), nullptr);
    // Without a manager every spawn does nothing.
    const EffectPointArg arg{{10, 10, 0}};
    EXPECT_EQ(spawn(EFFECT_LINE, &arg), 0);
}

TEST_F(EffectTest, LineLivesSixteenCountsAndFadesItsFirstColour) {
    const EffectPointArg arg{{100, 120, 0}};
    const int32_t id = spawn(EFFECT_LINE, &arg);
    ASSERT_NE(id, 0);
    SprtInf* s = m_ctrl->findSprt(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_layer, 13);
    EXPECT_EQ(s->m_hookOwner, s);
    EXPECT_EQ(s->m_vertexCapacity, 0);  // its block holds no vertices to draw
    EXPECT_EQ(s->m_pos, (platform::Vec3{100, 120, 0}));
    std::vector<size_t> points;
    std::vector<sprtVERTEXD> last;
    for (int n = 1; n <= 20 && m_ctrl->findSprt(id); ++n) {
        step();
        if (!m_ctrl->findSprt(id)) break;
        const auto lines = drawsOf(platform::PrimitiveType::LineStrip);
        ASSERT_FALSE(lines.empty()) << n;
        points.push_back(lines[0]->vertexCount());
        last.clear();
        for (size_t k = 0; k < lines[0]->vertexCount(); ++k) last.push_back(lines[0]->vertex<sprtVERTEXD>(k));
        if (n == 1) {
            // Point 0 is the start; point 1 lies 8 to 16 pixels from it.
            const sprtVERTEXD a = lines[0]->vertex<sprtVERTEXD>(0), b = lines[0]->vertex<sprtVERTEXD>(1);
            EXPECT_FLOAT_EQ(a.x, 100);
            EXPECT_FLOAT_EQ(a.y, 120);
            const float d = std::hypot(b.x - a.x, b.y - a.y);
            EXPECT_GE(d, 8.0f);
            EXPECT_LE(d, 16.0f);
            // Colour 0 (red 255) lost 16 of its alpha; colour 1 (red 223)
            // none yet.
            EXPECT_EQ(a.color, 0xEFFF40FFu);
            EXPECT_EQ(b.color, 0xFFDF40FFu);
        }
    }
    ASSERT_EQ(points.size(), 15u);  // drawn after calcs 1-15, gone at the 16th
    EXPECT_EQ(points.front(), 2u);
    EXPECT_EQ(points.back(), 16u);
    EXPECT_EQ(last[0].color >> 24, 15u);     // 255 - 15 x 16
    EXPECT_EQ(last[15].color, 0x8F0040FFu);  // colour 15: alpha 255 - 7 x 16, never faded
    EXPECT_EQ(m_ctrl->findSprt(id), nullptr);
}

TEST_F(EffectTest, SecondColourSetIsGreenAndHalfSpeedDoublesTheLife) {
    g_gameSpeed.setSpeed(0.5f);
    const EffectPointArg arg{{50, 60, 0}};
    const int32_t id = spawn(EFFECT_LINE2, &arg);
    int alive = 0, newPoints = 0;
    size_t before = 1;
    for (int n = 1; n <= 40 && m_ctrl->findSprt(id); ++n) {
        step();
        const auto lines = drawsOf(platform::PrimitiveType::LineStrip);
        if (!m_ctrl->findSprt(id)) break;
        ++alive;
        const size_t count = lines.empty() ? 1 : lines[0]->vertexCount();
        newPoints += count > before;
        before = count;
        if (n == 2) {
            // The count reaches 2 at the second calc, which adds no point.
            // Blue 255 for colour 0 (alpha dropped once), blue 223 for colour 1.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0]->vertex<sprtVERTEXD>(0).color, 0xEF40FFFFu);
            EXPECT_EQ(lines[0]->vertex<sprtVERTEXD>(1).color, 0xFF40FFDFu);
        }
    }
    EXPECT_EQ(alive, 30);
    EXPECT_EQ(newPoints, 15);
}

TEST_F(EffectTest, RingSpawnsTwoLinesEachCountAndShrinksForFiftyFrames) {
    const EffectPointArg arg{{0, 100, 0}};
    const int32_t idBefore = m_ctrl->m_nextId;
    const int32_t id = spawn(EFFECT_RING, &arg);
    SprtInf* s = m_ctrl->findSprt(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_pos, (platform::Vec3{224, 116, 0}));
    int frames = 0;
    sprtVERTEXD centre{}, rim{};
    for (int n = 1; n <= 60 && m_ctrl->findSprt(id); ++n) {
        step();
        if (!m_ctrl->findSprt(id)) break;
        ++frames;
        if (n == 1) {
            EXPECT_EQ(m_ctrl->m_nextId - idBefore, 3);  // the ring and its first two lines
        }
        const auto fans = drawsOf(platform::PrimitiveType::TriangleFan);
        ASSERT_EQ(fans.size(), 1u);
        EXPECT_EQ(fans[0]->vertexCount(), 34u);  // centre and 33 rim points for 32 segments
        centre = fans[0]->vertex<sprtVERTEXD>(0);
        rim = fans[0]->vertex<sprtVERTEXD>(1);
    }
    EXPECT_EQ(frames, 50);
    EXPECT_EQ(m_ctrl->m_nextId - idBefore, 101);  // 100 lines
    EXPECT_EQ(centre.color, 0x40FF0000u);
    EXPECT_EQ(rim.color, 0x96FF00FFu);  // rim alpha 150
    EXPECT_NEAR(std::hypot(rim.x - centre.x, rim.y - centre.y), 53.0f, 1e-3);
    EXPECT_FLOAT_EQ(centre.x, 224);
}

TEST_F(EffectTest, FountainSpawnsSeventyFivePairsWithMirroredOffsets) {
    const EffectPointArg arg{{10, 400, 0}};
    const int32_t id = spawn(EFFECT_FOUNTAIN, &arg);
    SprtInf* s = m_ctrl->findSprt(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_flags & SPRT_SHOWN, 0u);
    std::vector<float> heads;
    int32_t seen = m_ctrl->m_nextId;
    int frames = 0;
    for (int n = 1; n <= 320 && m_ctrl->findSprt(id); ++n) {
        m_ctrl->calcWorld();
        if (m_ctrl->findSprt(id)) ++frames;
        for (SprtInf* r : spritesOfScript(210))
            if (r->m_id > seen) heads.push_back(r->m_pos.x);
        seen = m_ctrl->m_nextId;
    }
    EXPECT_EQ(frames, 300);
    ASSERT_EQ(heads.size(), 150u);
    // B then A each time: B 0, -18, -36, -18, 0, 18, 36, 18, 0 and A negated.
    const float b[] = {0, -18, -36, -18, 0, 18, 36, 18, 0};
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(heads[2 * k], 10 + b[k], 1e-3) << k;
        EXPECT_NEAR(heads[2 * k + 1], 10 - b[k], 1e-3) << k;
    }
}

TEST_F(EffectTest, RibbonRisesUntilItsTailLeavesTheField) {
    const EffectRibbonArg arg{100, 0, -kHalfPi, {100, 400, 0}};
    const int32_t id = spawn(EFFECT_RIBBON, &arg);
    SprtInf* s = m_ctrl->findSprt(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_i0, 12);
    EXPECT_EQ(s->m_vertexCapacity, 24);
    EXPECT_EQ(s->m_pos, (platform::Vec3{100, 464, 0}));
    EXPECT_EQ(s->m_vertices[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(s->m_vertices[1].color, 0xC0FFFFFFu);
    EXPECT_EQ(s->m_vertices[22].color >> 24, 255u - 255u * 11 / 12);
    EXPECT_EQ(s->m_vertices[23].color >> 24, 192u - 16u * 11);
    int frames = 0;
    for (int n = 1; n <= 40 && m_ctrl->findSprt(id); ++n) {
        step(23);  // ribbons stay in the spawn layer
        if (!m_ctrl->findSprt(id)) break;
        ++frames;
        // The head moves up 32 a frame; its two vertices are 24 apart
        // across the direction of travel.
        const sprtVERTEXC& l = s->m_vertices[0];
        const sprtVERTEXC& r = s->m_vertices[1];
        EXPECT_NEAR(l.y / 2 + r.y / 2, 464 - 32.0f * n + 16, 1e-2) << n;
        EXPECT_NEAR(std::hypot(l.x - r.x, l.y - r.y), 24.0f, 1e-3);
        EXPECT_NEAR(l.x / 2 + r.x / 2, 324, 1e-3);  // never mirrored
        const auto strips = drawsOf(platform::PrimitiveType::TriangleStrip);
        ASSERT_EQ(strips.size(), 1u) << n;  // script 210 draws the block
        EXPECT_EQ(strips[0]->vertexCount(), 24u);
    }
    // Point 11 is the head 11 frames back: at y <= 0 after 26 moves.
    EXPECT_EQ(frames, 25);
}

TEST_F(EffectTest, RibbonMirrorsItsDirectionFortyPixelsFromItsStart) {
    const EffectRibbonArg arg{150, 0, -kHalfPi + 0.3f, {100, 400, 0}};
    const int32_t id = spawn(EFFECT_RIBBON, &arg);
    SprtInf* s = m_ctrl->findSprt(id);
    ASSERT_NE(s, nullptr);
    // (The motion keeps positions to the hundredth.)
    m_ctrl->calcWorld();
    const float dx = 32 * std::sin(0.3f);
    EXPECT_NEAR(s->m_vertices[0].y / 2 + s->m_vertices[1].y / 2 - 16, 464 - 32 * std::cos(0.3f), 0.02);
    EXPECT_NEAR(s->m_vertices[0].x / 2 + s->m_vertices[1].x / 2 - 224, 150 + dx, 0.02);
    m_ctrl->calcWorld();  // mirrored after the first move
    EXPECT_NEAR(s->m_vertices[0].x / 2 + s->m_vertices[1].x / 2 - 224, 150, 0.02);
}

TEST_F(EffectTest, MotionKeepsItsRecordAndMeshEffectsAreRecordsOnly) {
    MoveInf move;
    move.m_pos = {5, 6, 7};
    move.m_speed = 3;
    const int32_t id = spawn(EFFECT_MOTION, &move);
    SprtInf* s = m_ctrl->findSprt(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_pos, (platform::Vec3{5, 6, 7}));
    EXPECT_EQ(s->m_calcHook, nullptr);
    EXPECT_EQ(s->m_scriptIndex, 77);
    m_ctrl->calcWorld();
    EXPECT_EQ(s->m_pos, (platform::Vec3{5, 6, 7}));

    withRenderTargets();
    EXPECT_EQ(spawn(EFFECT_MESH, nullptr), 0);
    EXPECT_EQ(spawn(EFFECT_MESH, nullptr), 0);
    const EffectDataInf* first = g_effectInf->m_meshHead.m_next;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->m_next, nullptr);
    EXPECT_EQ(first->m_next->m_prev, first);
    ASSERT_NE(first->m_rmesh, nullptr);
    EXPECT_EQ(first->m_rmesh->m_columns, 16);
    EXPECT_EQ(first->m_rmesh->m_rows, 16);
    EXPECT_EQ(spawn(7, nullptr), 0);
    EXPECT_EQ(spawn(-1, nullptr), 0);
}

TEST_F(EffectTest, DestroyingTheManagerEndsEveryEffect) {
    const EffectPointArg arg{{0, 0, 0}};
    const int32_t a = spawn(EFFECT_RING, &arg);
    const int32_t b = spawn(EFFECT_FOUNTAIN, &arg);
    EffectInf::deleteGlobal();
    EXPECT_NE(m_ctrl->findSprt(a)->m_flags & SPRT_DELETE, 0u);
    EXPECT_NE(m_ctrl->findSprt(b)->m_flags & SPRT_DELETE, 0u);
    m_ctrl->calcWorld();
    EXPECT_EQ(m_ctrl->findSprt(a), nullptr);
}

TEST_F(EffectTest, AnEffectWhoseBlockIsNotItsOwnEnds) {
    const EffectPointArg arg{{0, 0, 0}};
    const int32_t id = spawn(EFFECT_LINE, &arg);
    SprtInf* s = m_ctrl->findSprt(id);
    ASSERT_NE(s, nullptr);
    s->allocVertexBlock(4);  // a ring block in its place
    for (int k = 0; k < 8; ++k) s->m_vertices[k] = {1, 2, 3, 4, 5, 6, 7};
    m_rec->draws.clear();
    m_ctrl->drawLayer(13);
    EXPECT_TRUE(drawsOf(platform::PrimitiveType::LineStrip).empty());
    m_ctrl->calcWorld();
    EXPECT_EQ(m_ctrl->findSprt(id), nullptr);
}

TEST_F(EffectTest, RibbonCarriesARectangleDamageAreaUntilItLeavesTheTop) {
    // A player of its own (not loaded: only its damage-area pool is used).
    std::unique_ptr<PlayerInf> player(new PlayerInf());
    g_playerInf = player.get();
    const EffectRibbonArg arg{100, 0, -kHalfPi, {100, 400, 0}};
    const int32_t id = spawn(EFFECT_RIBBON, &arg);
    ASSERT_NE(id, 0);
    DamageAreaInf* area = nullptr;
    for (DamageAreaInf& a : player->m_damageAreas)
        if (a.m_flags & DAMAGE_AREA_ACTIVE) area = &a;
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->m_flags & DAMAGE_AREA_CIRCLE, 0u);
    EXPECT_FLOAT_EQ(area->m_width, 128);
    EXPECT_FLOAT_EQ(area->m_height, 24);
    EXPECT_FLOAT_EQ(area->m_radius, 20);
    EXPECT_FLOAT_EQ(area->m_radiusGrowth, -3);
    EXPECT_EQ(area->m_damage, 10);
    m_ctrl->calcWorld();
    // At trail point 2 (still the start), turned along the trail (up the
    // screen: from point 0 to point 1 is +y).
    EXPECT_NEAR(area->m_move.m_pos.y, 464, 1e-3);
    EXPECT_NEAR(area->m_rotation, kHalfPi, 1e-5);
    for (int n = 2; n <= 18; ++n) m_ctrl->calcWorld();
    EXPECT_NE(area->m_flags & DAMAGE_AREA_ACTIVE, 0u);  // point 2 at y 464 - 32 x 16 = -48
    m_ctrl->calcWorld();
    EXPECT_EQ(area->m_flags & DAMAGE_AREA_ACTIVE, 0u);  // -80: below -64, given up
    ASSERT_NE(m_ctrl->findSprt(id), nullptr);
    player.reset();
    // Without the player that made it, the ribbon leaves its area alone.
    for (int n = 0; n < 10; ++n) m_ctrl->calcWorld();
    EXPECT_EQ(m_ctrl->findSprt(id), nullptr);
}
