// The supervisor's draw passes composing a frame through render targets A
// and B: sprites of the play-field layers drawn into the targets must reach
// the back buffer through the three composition sprites. Checked on the
// null device by the draws of the target textures and on the OpenGL device
// by the picture (left as a PNG in the test output folder).
#include "draw_fixture.hpp"

#include "core/funcctrl.hpp"
#include "core/sprtlib.hpp"

using namespace drawtest;

namespace {

using anmbuild::i;
using anmbuild::instr;

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr int32_t kAnchorTopLeft = 0x00010001;

// A system text file shaped as the game's: entries 2 and 3 are the render
// targets, scripts 81 and 82 draw them over the whole screen (top-left
// anchored). Entries 0, 1 and 4 are colour squares whose scripts 0, 1 and 2
// show them.
std::vector<anmbuild::Entry> systemText() {
    anmbuild::Entry red = solidEntry(32, kRed, {{0, 0, 32, 32}}, "red");
    anmbuild::Entry green = solidEntry(32, kGreen, {{0, 0, 32, 32}}, "green");
    anmbuild::Entry targetA = anmbuild::Entry::generated("@R", 640, 480);
    targetA.sprites = {{0, 0, 640, 480}};
    anmbuild::Entry targetB = anmbuild::Entry::generated("@R", 640, 480);
    targetB.sprites = {{0, 0, 640, 480}};
    anmbuild::Entry blue = solidEntry(32, kBlue, {{0, 0, 32, 32}}, "blue");
    for (int32_t sprite : {0, 1, 4}) red.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(sprite)}), instr(SPRTOP_WAIT, 0)});
    while (red.scripts.size() < 81) red.scripts.push_back({instr(SPRTOP_END, 0)});
    for (int32_t sprite : {2, 3})
        red.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(sprite)}), instr(SPRTOP_ANCHOR, 0, {i(kAnchorTopLeft)}),
                               instr(SPRTOP_WAIT, 0)});
    return {red, green, targetA, targetB, blue};
}

// One sprite in each part of the composition: layer 2 (priority 8) is drawn
// into A before B is made, layer 7 (17) into B over the copy of A, layer 20
// (42) into A over the copy of B.
struct Placed {
    int32_t layer;
    int32_t script;
    float x, y;
    uint32_t color;
};
constexpr Placed kPlaced[] = {
    {2, 0, 100.0f, 100.0f, kRed},
    {7, 1, 200.0f, 200.0f, kGreen},
    {20, 2, 300.0f, 300.0f, kBlue},
};

class ComposeTest : public DrawTest {
protected:
    void startWith(bool gl) {
        // The chain manager first: the sprite manager registers its layer
        // tasks with it, the supervisor its passes.
        g_funcCtrl = new FuncCtrlInf();
        start(gl);
        ASSERT_NE(load(systemText()), nullptr);
        g_mother.m_textAnm = m_file;
        g_mother.m_clearColor = 0xFF000000;
        g_mother.createComposeSprites();
        g_mother.setupRenderTargets();
        ASSERT_NE(g_mother.m_renderTargetA, nullptr);
        ASSERT_NE(g_mother.m_renderTargetB, nullptr);
        g_mother.registerDrawPasses();
        for (const Placed& p : kPlaced) {
            const platform::Vec3 pos{p.x, p.y, 0.0f};
            int32_t id = 0;
            m_ctrl->createSprt(p.layer, &pos, m_file, &id, p.script, 0);
            ASSERT_NE(m_ctrl->findSprt(id), nullptr);
        }
    }
    void TearDown() override {
        g_mother.deleteComposeSprites();
        g_mother.releaseRenderTargets();
        g_mother.m_textAnm = nullptr;
        DrawTest::TearDown();
        if (g_funcCtrl) g_funcCtrl->shutdown();
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
    }
    // One frame: the calc chain steps the sprites, the draw chain draws.
    void frame() {
        ASSERT_NE(g_funcCtrl->runCalcChain(), 0);
        m_rec->draws.clear();
        m_rec->beginScene();
        g_funcCtrl->runDrawChain();
        m_rec->endScene();
    }
    platform::Texture* targetTexture(int entry) const { return m_file->m_textures[entry].m_texture.get(); }
};

TEST_F(ComposeTest, TheThreeCompositionSpritesDrawTheTargetsInPassOrder) {
    startWith(false);
    frame();
    // Pass 14 draws A into B, pass 39 B into A, pass 49 A onto the back
    // buffer; the three coloured sprites are drawn in between.
    std::vector<platform::Texture*> textures;
    for (const DrawCall& d : m_rec->draws) textures.push_back(d.texture);
    std::vector<platform::Texture*> composed;
    for (platform::Texture* t : textures)
        if (t == targetTexture(2) || t == targetTexture(3)) composed.push_back(t);
    const std::vector<platform::Texture*> expected = {targetTexture(2), targetTexture(3), targetTexture(2)};
    EXPECT_EQ(composed, expected);
    EXPECT_EQ(m_rec->draws.size(), 6u) << "three composition quads and three sprites";
    // The final composition sprite's colour is put back to opaque white.
    EXPECT_EQ(g_mother.m_composeSprt[2]->m_color, 0xFFFFFFFFu);
}

TEST_F(ComposeTest, WithoutRenderTargetsLayersDrawStraightIntoTheBackBuffer) {
    startWith(false);
    g_mother.releaseRenderTargets();
    frame();
    for (const DrawCall& d : m_rec->draws) {
        EXPECT_NE(d.texture, targetTexture(2));
        EXPECT_NE(d.texture, targetTexture(3));
    }
    EXPECT_EQ(m_rec->draws.size(), 3u);
}

TEST_F(ComposeTest, PassesSwitchTargetsInOrderAndEveryPassGoesOn) {
    startWith(false);
    const int32_t priorities[] = {1, 12, 14, 37, 39, 48, 49, 71};
    platform::Surface* const a = g_mother.m_renderTargetA;
    platform::Surface* const b = g_mother.m_renderTargetB;
    platform::Surface* const back = g_mother.m_backBuffer;
    // The target each pass leaves current.
    platform::Surface* const targets[] = {a, b, b, a, a, back, back, back};
    g_mother.m_cameras[0].m_offsetX = 5.0f;
    g_mother.m_cameras[0].m_offsetY = 6.0f;
    m_rec->beginScene();
    for (int k = 0; k < kMotherDrawPassCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(kMotherDrawPasses[k].priority, priorities[k]);
        EXPECT_EQ(kMotherDrawPasses[k].run(&g_mother), 1);
        EXPECT_EQ(m_rec->renderTarget(), targets[k]);
    }
    m_rec->endScene();
    // The first pass selects camera 1; the last clears camera 0's offset.
    EXPECT_EQ(g_mother.m_cameraIndex, 1);
    EXPECT_EQ(g_mother.m_cameras[0].m_offsetX, 0.0f);
    EXPECT_EQ(g_mother.m_cameras[0].m_offsetY, 0.0f);
}

TEST_F(ComposeTest, StripSpritesGetAVertexBlockOfTwoPerSegment) {
    startWith(false);
    struct Case {
        int n;
        uint32_t mode;
    };
    const Case cases[] = {{5, 12}, {3, 12}, {2, 0}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        int32_t id = -1;
        createStripSprt(&id, c.n);
        SprtInf* s = m_ctrl->findSprt(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_layer, 28);
        EXPECT_EQ(s->m_file, m_file);
        EXPECT_EQ(s->m_scriptIndex, 81);
        EXPECT_EQ((s->m_flags & SPRT_MODE_MASK) >> SPRT_MODE_SHIFT, c.mode);
        if (c.mode == 12) {
            EXPECT_EQ(s->m_i0, c.n);
        }
        ASSERT_EQ(s->m_vertexCapacity, 2 * c.n);
        for (int v = 0; v < 2 * c.n; ++v) {
            const sprtVERTEXC& x = s->m_vertices[v];
            EXPECT_EQ(x.x, 0.0f);
            EXPECT_EQ(x.z, 0.0f);
            EXPECT_EQ(x.rhw, 1.0f);
            EXPECT_EQ(x.color, 0xFFFFFFFFu);
            EXPECT_EQ(x.u, 0.0f);
        }
    }
    // No segments: no sprite, and the id says so.
    int32_t none = -1;
    createStripSprt(&none, 0);
    EXPECT_EQ(none, 0);
}

TEST_F(ComposeTest, PlayFieldSpritesReachTheBackBufferThroughBothTargets) {
    startWith(true);
    frame();
    Picture p = readBackBuffer(*m_rec);
    savePng(p, "compose_through_targets.png");
    ASSERT_EQ(p.width, 640u);
    for (const Placed& placed : kPlaced) {
        SCOPED_TRACE(placed.layer);
        int near = 0;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) near += rgbDistance(p.at(x, y), placed.color) < 16;
        // A 32 x 32 square, give or take its edges.
        EXPECT_GT(near, 900);
        EXPECT_LT(near, 1200);
    }
    // Around the squares the cleared targets give the clear colour.
    EXPECT_LT(rgbDistance(p.at(400, 40), 0xFF000000), 16);
}

}  // namespace
