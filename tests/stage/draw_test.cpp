// The background's drawing on the recording null device: instance culling
// (distance and the projected box), quad sizes, the two passes' layers and
// states, and the stage change (fade-out of the old background, the wait,
// the fade-in of the new one).
#include <algorithm>

#include "stage_fixture.hpp"

using namespace stagetest;
using namespace stdfile;

namespace {

stdbuild::Object box(int8_t layer, std::vector<stdbuild::Quad> quads, float size = 20) {
    stdbuild::Object o;
    o.layer = layer;
    o.size[0] = o.size[1] = o.size[2] = size;
    o.quads = std::move(quads);
    return o;
}

stdbuild::Quad quad(int16_t script, float width = 0, float height = 0) {
    stdbuild::Quad q;
    q.script = script;
    q.width = width;
    q.height = height;
    return q;
}

stdbuild::Instance at(int16_t object, float x, float y, float z) {
    stdbuild::Instance i;
    i.object = object;
    i.pos[0] = x, i.pos[1] = y, i.pos[2] = z;
    return i;
}

int countTasks(const funcChainInf& root, int32_t priority) {
    int n = 0;
    for (funcChainNode* p = root.m_node.m_next; p; p = p->m_next) n += p->m_task->m_priority == priority;
    return n;
}

}  // namespace

class StageDrawTest : public StageTest {
protected:
    size_t draws3D() const {
        size_t n = 0;
        for (const DrawCall& d : m_rec->draws) n += !d.user;
        return n;
    }
};

TEST_F(StageDrawTest, InstancesAreCulledByDistanceAndByTheirProjectedBox) {
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.objects = {box(0, {quad(kQuad3D)}), box(3, {quad(kQuad3D, 64), quad(kQuad3D, 0, 16), quad(kQuad3D)}),
                 box(0, {quad(kQuadEnds)})};
    s.objects[1].quads[2].type = 2;  // not a sprite quad: never drawn
    s.instances = {
        at(0, 0, 0, 500),     // in view
        at(0, 0, 0, 3200),    // beyond 3100 from the eye
        at(0, -2000, 0, 500), // far left of the field
        at(0, 0, 0, 2000),    // within the distance but behind the far plane
        at(1, 40, 0, 600),    // in view, on layer 3
    };
    s.script = lookAlongZ();
    BackGroundInf* b = load(s);
    ASSERT_NE(b, nullptr);
    for (StageInstanceInf* i = &b->m_data.m_instances[0]; i != &b->m_data.m_instances[5]; ++i) i->m_flags = 1;
    frame();
    const StageInstanceInf* in = b->m_data.m_instances.get();
    EXPECT_EQ(in[0].m_flags & 1, 1);
    EXPECT_EQ(in[1].m_flags & 1, 0);
    EXPECT_EQ(in[2].m_flags & 1, 0);
    EXPECT_EQ(in[3].m_flags & 1, 0);
    EXPECT_EQ(in[4].m_flags & 1, 1);
    EXPECT_EQ(b->m_data.m_objects[0].m_flags, 3);  // scripts running, drawn
    EXPECT_EQ(b->m_data.m_objects[1].m_flags, 3);
    EXPECT_EQ(b->m_data.m_objects[2].m_flags, 0);  // its quad's script ended; never placed
    // Three sprite quads drawn: instance 0's and two of object 1's.
    EXPECT_EQ(draws3D(), 3u);
    // Width 64 on a 32-wide sprite is scale 2; 0 keeps the sprite's size.
    const SprtInf& wide = b->m_quadSprites[b->m_data.m_quads[1].m_sprite];
    EXPECT_FLOAT_EQ(wide.m_scale.x, 2.0f);
    EXPECT_FLOAT_EQ(wide.m_scale.y, 1.0f);
    const SprtInf& tall = b->m_quadSprites[b->m_data.m_quads[2].m_sprite];
    EXPECT_FLOAT_EQ(tall.m_scale.x, 1.0f);
    EXPECT_FLOAT_EQ(tall.m_scale.y, 0.5f);
    // Quad positions follow their instance.
    EXPECT_EQ(wide.m_pos, (platform::Vec3{40, 0, 600}));
}

// The projected box judged point by point as written down: the sixteen
// points one call each, the screen box of those with a depth in (0, 1]
// from min x 424, max x 24, min y 472, max y 8, visible when it overlaps x
// 32-416, y 16-464. Boxes of three shapes, on and off centre, on a grid
// that crosses the field's edges, the eye's plane and the far plane, seen
// by a camera turned off the axes.
TEST_F(StageDrawTest, TheProjectedBoxCullsAsItsSixteenPointsOneByOneDo) {
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.objects = {box(0, {quad(kQuad3D)}), box(0, {quad(kQuad3D)}), box(0, {quad(kQuad3D)})};
    const float sizes[3][3] = {{20, 20, 20}, {300, 40, 900}, {5, 700, 60}};
    for (int k = 0; k < 3; ++k) std::copy(sizes[k], sizes[k] + 3, s.objects[k].size);
    s.objects[2].origin[0] = 35, s.objects[2].origin[1] = -12, s.objects[2].origin[2] = 140;
    for (int16_t object = 0; object < 3; ++object)
        for (float x = -900; x <= 900; x += 150)
            for (float y = -700; y <= 700; y += 140)
                for (float z = -300; z <= 3300; z += 240) s.instances.push_back(at(object, x, y, z));
    s.script = lookAlongZ();
    s.script[1] = {0, OP_DIR, {F(0.3f), F(-0.2f), F(1)}};
    BackGroundInf* b = load(s);
    ASSERT_NE(b, nullptr);
    frame();
    const CameraInf& cam = g_mother.m_cameras[2];
    const platform::Matrix toScreen = platform::Matrix::identity() * cam.m_view * cam.m_proj;
    const platform::Vec3 eye = b->m_camera.m_pos + b->m_camera.m_eyeOffset;
    size_t culled = 0, byDistance = 0;
    for (size_t n = 0; n < s.instances.size(); ++n) {
        const StageInstanceInf& inst = b->m_data.m_instances[n];
        const StageObjectInf& o = b->m_data.m_objects[inst.m_object];
        const platform::Vec3 c = o.m_origin + inst.m_pos;
        bool expected;
        if (platform::lengthSquared(c - eye) > 3100.0f * 3100.0f) {
            expected = true;
            ++byDistance;
        } else {
            const float hw = o.m_size.x / 2, hh = o.m_size.y / 2, hd = o.m_size.z / 2;
            const platform::Vec3 points[16] = {
                {c.x - hw, c.y - hh, c.z - hd}, {c.x + hw, c.y - hh, c.z - hd}, {c.x - hw, c.y + hh, c.z - hd},
                {c.x + hw, c.y + hh, c.z - hd}, {c.x - hw, c.y - hh, c.z + hd}, {c.x + hw, c.y - hh, c.z + hd},
                {c.x - hw, c.y + hh, c.z + hd}, {c.x + hw, c.y + hh, c.z + hd}, {c.x, c.y - hh, c.z - hd},
                {c.x, c.y + hh, c.z - hd},      {c.x, c.y - hh, c.z + hd},      {c.x, c.y + hh, c.z + hd},
                {c.x, c.y - hh, c.z},           {c.x, c.y + hh, c.z},           {c.x, c.y - hh, c.z - hd / 2},
                {c.x, c.y + hh, c.z + hd / 2}};
            float minX = 424, maxX = 24, minY = 472, maxY = 8;
            for (const platform::Vec3& p : points) {
                const platform::Vec3 q = platform::project(p, cam.m_viewport, toScreen);
                if (!(q.z > 0 && q.z <= 1)) continue;
                minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
                minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
            }
            expected = !(maxX > 32 && minX < 416 && maxY > 16 && minY < 464);
        }
        culled += expected;
        EXPECT_EQ(b->isCulled(inst, toScreen), expected) << "instance " << n;
    }
    // The grid holds both outcomes, and culls by the box as well as by
    // distance.
    EXPECT_GT(s.instances.size() - culled, 50u);
    EXPECT_GT(culled - byDistance, 50u);
}

TEST_F(StageDrawTest, FirstPassDrawsLayersZeroToSevenWithFogAndTheSecondEightToEleven) {
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.objects = {box(7, {quad(kQuad3D)}), box(9, {quad(kQuad3D)})};
    s.instances = {at(0, 0, 0, 500), at(1, 0, 0, 500), at(1, 10, 0, 500)};
    s.script = lookAlongZ();
    s.script.push_back({0, OP_FOG, {I(0xFF405060), F(200), F(900)}});
    BackGroundInf* b = load(s);
    ASSERT_NE(b, nullptr);
    calc();
    m_rec->draws.clear();
    BackGroundInf::onDraw(b);
    ASSERT_EQ(draws3D(), 1u);
    EXPECT_EQ(m_rec->draws[0].fogEnable, 1u);  // render mode 8
    EXPECT_EQ(m_rec->draws[0].zWrite, 1u);
    EXPECT_EQ(m_rec->renderState(platform::RenderState::FogColor), 0xFF405060u);
    EXPECT_FLOAT_EQ(m_rec->renderStateF(platform::RenderState::FogStart), 200);
    EXPECT_EQ(m_rec->viewport().x, 13u);  // camera 2
    EXPECT_EQ(m_rec->renderState(platform::RenderState::ZFunc), platform::Cmp::Always);
    m_rec->draws.clear();
    BackGroundInf::onDrawOver(b);
    EXPECT_EQ(draws3D(), 2u);
    EXPECT_EQ(m_rec->draws[0].zWrite, 0u);  // the second pass draws without depth writing
    EXPECT_EQ(m_rec->renderState(platform::RenderState::FogEnable), 0u);
}

TEST_F(StageDrawTest, EachLayerDrawsItsOwnInstancesInTheirListOrder) {
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.objects = {box(2, {quad(kQuad3D)}), box(0, {quad(kQuad3D)}), box(13, {quad(kQuad3D)})};
    // Layer 2's instances interleaved with layer 0's and with one of an
    // object on layer 13, which no pass draws.
    s.instances = {at(0, -40, 0, 500), at(1, 0, 0, 500), at(2, 10, 0, 500),
                   at(0, 40, 0, 500),  at(1, 5, 0, 500), at(0, 20, 0, 500)};
    s.script = lookAlongZ();
    BackGroundInf* b = load(s);
    ASSERT_NE(b, nullptr);
    calc();
    const struct {
        int32_t layer;
        std::vector<int> drawn;  // the instances, in the order of their draws
    } cases[] = {{2, {0, 3, 5}}, {0, {1, 4}}, {1, {}}};
    for (const auto& c : cases) {
        m_rec->draws.clear();
        for (int k = 0; k < b->m_data.m_instanceCount; ++k) b->m_data.m_instances[k].m_flags = 0;
        b->drawLayer(c.layer);
        m_ctrl->flushSprtBatch();
        std::vector<float> want, got;
        for (int k : c.drawn) want.push_back(b->m_data.m_instances[k].m_pos.x);
        for (const DrawCall& d : m_rec->draws)
            if (!d.user) got.push_back(d.world.m[3][0]);
        EXPECT_EQ(got, want) << "layer " << c.layer;
        for (int k = 0; k < b->m_data.m_instanceCount; ++k)
            EXPECT_EQ(b->m_data.m_instances[k].m_flags & 1,
                      std::find(c.drawn.begin(), c.drawn.end(), k) != c.drawn.end() ? 1 : 0)
                << "layer " << c.layer << ", instance " << k;
    }
    // Both passes draw all but the object on layer 13.
    m_rec->draws.clear();
    frame();
    EXPECT_EQ(draws3D(), 5u);
    EXPECT_EQ(b->m_data.m_instances[2].m_flags & 1, 0);
}

TEST_F(StageDrawTest, BackdropSpritesAreDrawnThroughThePixelCameraBeforeTheScene) {
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.objects = {box(0, {quad(kQuad3D)})};
    s.instances = {at(0, 0, 0, 500)};
    s.script = lookAlongZ();
    s.script.push_back({0, OP_LAYER_SPRITE, {I(0), I(kBackdrop)}});
    s.script.push_back({0, OP_LAYER_SPRITE, {I(9), I(kBackdrop)}});  // no such layer sprite: nothing
    s.script.push_back({2, OP_LAYER_SPRITE, {I(0), I(-1)}});
    BackGroundInf* b = load(s);
    ASSERT_NE(b, nullptr);
    calc();
    m_rec->draws.clear();
    BackGroundInf::onDraw(b);
    m_ctrl->flushSprtBatch();
    ASSERT_EQ(m_rec->draws.size(), 2u);
    EXPECT_TRUE(m_rec->draws[0].user);  // the backdrop quad from the batch, first
    EXPECT_EQ(m_rec->draws[0].fogEnable, 0u);
    EXPECT_EQ(m_rec->draws[0].zWrite, 0u);
    EXPECT_FALSE(m_rec->draws[1].user);
    calc();
    calc();  // time 2: hidden
    m_rec->draws.clear();
    BackGroundInf::onDraw(b);
    EXPECT_EQ(m_rec->draws.size(), 1u);
}

TEST_F(StageDrawTest, StageChangeFadesTheOldSceneOutWaitsAFrameAndFadesTheNewOneIn) {
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.objects = {box(0, {quad(kQuad3D)})};
    s.instances = {at(0, 0, 0, 500)};
    s.script = lookAlongZ();
    BackGroundInf* old = load(s);
    ASSERT_NE(old, nullptr);
    for (int n = 0; n < 5; ++n) frame();
    // The game object moves the current background to the previous one and
    // loads the next stage (odd: the other slot).
    g_prevBackGroundInf = old;
    g_gameStateInf.m_stage = 1;
    s.script.push_back({0, OP_FOV, {F(0.3f)}});
    BackGroundInf* next = load(s);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(g_backGroundInf, next);
    EXPECT_EQ(next->m_animSlot, 4);
    old->fadeOutPrevious();
    next->startTransition();
    EXPECT_EQ(countTasks(m_chains->m_drawRoot, 11), 1);  // the fade to black

    int oldDrawnLast = 0, newHiddenUntil = 0, fadeInAt = 0, oldFinishedAt = 0;
    for (int n = 1; n <= 40; ++n) {
        const int fades = countTasks(m_chains->m_drawRoot, 11);
        const bool wasFinished = old->isFinished();
        m_rec->draws.clear();
        frame();
        if (!wasFinished && draws3D() > 0) oldDrawnLast = n;
        if (!wasFinished && old->isFinished()) oldFinishedAt = n;
        if (n == 31) {
            EXPECT_EQ(draws3D(), 0u);
        }
        if ((next->m_state & BackGroundInf::kStateDraw) == 0) newHiddenUntil = n;
        if (!fadeInAt && countTasks(m_chains->m_drawRoot, 11) > fades) fadeInAt = n;
        // The new background's script waits while its count is 30 or more.
        if (n <= 30) {
            EXPECT_NE(next->m_camera.m_fov, 0.3f) << n;
        }
    }
    EXPECT_EQ(oldFinishedAt, 30);   // its count ran down from 30 in 30 frames
    EXPECT_EQ(oldDrawnLast, 30);    // and it drew its scene until then
    EXPECT_EQ(newHiddenUntil, 31);  // one frame with neither scene
    EXPECT_EQ(fadeInAt, 32);        // then the fade in, and the new scene draws
    EXPECT_EQ(next->m_state, BackGroundInf::kStateDraw);
    EXPECT_FLOAT_EQ(next->m_camera.m_fov, 0.3f);
    EXPECT_TRUE(old->isFinished());
    // The game object destroys the finished one; the globals follow.
    delete old;
    EXPECT_EQ(g_prevBackGroundInf, nullptr);
    EXPECT_EQ(g_backGroundInf, next);
    frame();
}
