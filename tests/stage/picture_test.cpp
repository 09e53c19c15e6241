// Pictures of the OpenGL device under the offscreen driver, left in the
// test output folder: the pixel camera against the 2-D modes, a small
// stage scene with fog seen through camera 2, and the screen mesh's
// distortion of render target A.
#include <cmath>

#include "sample/sample_scenes.hpp"
#include "sample/sample_stage.hpp"
#include "stage_fixture.hpp"

using namespace stagetest;
using namespace stdfile;

namespace {

// The centre of the pixels that differ from the background.
struct Blob {
    double x = 0, y = 0;
    int count = 0;
};
Blob blobOf(const Picture& p, uint32_t background) {
    Blob b;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            if (rgbDistance(p.at(x, y), background) > 40) {
                b.x += x;
                b.y += y;
                ++b.count;
            }
    if (b.count) {
        b.x /= b.count;
        b.y /= b.count;
    }
    return b;
}

}  // namespace

class StagePictureTest : public StageTest {
protected:
    void SetUp() override { startStage(true); }
    Picture finish(const std::string& name) {
        m_ctrl->flushSprtBatch();
        m_rec->endScene();
        Picture p = readBackBuffer(*m_rec);
        savePng(p, name);
        return p;
    }
    void clearAll(uint32_t colour) {
        m_rec->clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, colour, 1.0f);
    }
};

// Render modes 4, 5 and 7 place a sprite at (x, y) of the pixel camera
// where mode 0 puts it: x to the right, y down.
TEST_F(StagePictureTest, PixelCameraPlacesThreeDimensionalModesWhereTheFlatModeDoes) {
    // Left half red, right half blue: the picture must not turn round either.
    std::vector<uint32_t> halves(32 * 32);
    for (int k = 0; k < 32 * 32; ++k) halves[size_t(k)] = k % 32 < 16 ? 0xFFE04020 : 0xFF2040E0;
    DrawTest::load({texelEntry(32, halves, {{0, 0, 32, 32}})});
    for (uint32_t mode : {0u, 4u, 5u, 7u}) {
        beginFrame();
        m_rec->beginScene();
        g_mother.selectPixelCamera(1);
        // Mode 7 fogs by the camera's range: none within it.
        g_mother.m_cameras[1].m_fog.m_start = 5000;
        g_mother.m_cameras[1].m_fog.m_end = 9000;
        clearAll(0xFF000000);
        SprtInf& s = sprite(0);
        setMode(s, mode);
        s.m_flags |= SPRT_SCALE_DIRTY;
        s.m_pos = {160, 120, 0};
        ASSERT_EQ(m_ctrl->drawSprt(&s), 0) << mode;
        const Picture p = finish("stage_pixel_camera_mode" + std::to_string(mode) + ".png");
        const Blob b = blobOf(p, 0xFF000000);
        // The projected billboard (mode 4) is half the size of the others.
        EXPECT_EQ(b.count, mode == 4 ? 256 : 1024) << mode;
        // (Mode 7 also fogs its colours a little towards black.)
        const uint32_t left = p.at(155, 120), right = p.at(165, 120);
        EXPECT_GT((left >> 16) & 255, (left & 255) + 100) << "mode " << mode << std::hex << " " << left;
        EXPECT_GT(right & 255, ((right >> 16) & 255) + 100) << "mode " << mode << std::hex << " " << right;
        EXPECT_NEAR(b.x, 160, 2.0) << "mode " << mode;
        EXPECT_NEAR(b.y, 120, 2.0) << "mode " << mode;
    }
}

namespace {

stdbuild::Object square(float size) {
    stdbuild::Object o;
    o.size[0] = o.size[1] = size;
    o.size[2] = 4;
    stdbuild::Quad q;
    q.script = kQuad3D;
    q.width = q.height = size;
    o.quads = {q};
    return o;
}

stdbuild::Instance placed(int16_t object, float x, float y, float z) {
    stdbuild::Instance i;
    i.object = object;
    i.pos[0] = x, i.pos[1] = y, i.pos[2] = z;
    return i;
}

uint32_t mixed(uint32_t a, uint32_t b, float f) {
    uint32_t out = 0xFF000000;
    for (int sh = 0; sh < 24; sh += 8)
        out |= uint32_t(std::lround(f * float((a >> sh) & 255) + (1 - f) * float((b >> sh) & 255))) << sh;
    return out;
}

}  // namespace

// A near square on the left (z 400) and a far one on the right (z 1100)
// through camera 2 with linear fog from 300 to 1200: the background is the
// fog colour, the near square keeps 8/9 of its colour, the far one 1/9; the
// right-hand one is on the right, so the scene is not mirrored.
TEST_F(StagePictureTest, SmallSceneWithFogThroughCameraTwo) {
    constexpr uint32_t kFog = 0xFF6080A0;
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.objects = {square(64)};
    s.instances = {placed(0, -60, 0, 400), placed(0, 200, 0, 1100)};
    s.script = lookAlongZ();
    s.script.push_back({0, OP_FOG, {I(kFog), F(300), F(1200)}});
    BackGroundInf* b = load(s);
    ASSERT_NE(b, nullptr);
    beginFrame();
    m_rec->beginScene();
    g_mother.selectPixelCamera(1);
    clearAll(0xFF000000);
    frame();
    const Picture p = finish("stage_scene_fog.png");
    // Where the centres project: x = 13 + 211 (1 + X / (Z tan(0.4) 422/480)).
    const float k = std::tan(0.4f) * 422.0f / 480.0f;
    const auto screenX = [&](float x, float z) { return uint32_t(13 + 211 * (1 + x / (z * k))); };
    const uint32_t nearX = screenX(-60, 400), farX = screenX(200, 1100);
    EXPECT_LT(nearX, 224u);
    EXPECT_GT(farX, 224u);
    EXPECT_LE(rgbDistance(p.at(nearX, 240), mixed(kQuadColour, kFog, 8.0f / 9)), 6) << std::hex << p.at(nearX, 240);
    EXPECT_LE(rgbDistance(p.at(farX, 240), mixed(kQuadColour, kFog, 1.0f / 9)), 6) << std::hex << p.at(farX, 240);
    EXPECT_LE(rgbDistance(p.at(300, 60), kFog), 1);    // the cleared viewport
    EXPECT_LE(rgbDistance(p.at(5, 240), 0xFF000000), 1);  // outside camera 2's viewport
    EXPECT_EQ(b->m_data.m_instances[0].m_flags & 1, 1);
    EXPECT_EQ(b->m_data.m_instances[1].m_flags & 1, 1);
}

// Render target A holds stripes; the ripple mesh over the field's middle
// shows them bent inside its circle and exactly as they are outside it.
TEST_F(StagePictureTest, ScreenMeshDistortsWhatRenderTargetAHolds) {
    writeData({});
    withRenderTargets();
    ASSERT_NE(g_mother.m_renderTargetA, nullptr);
    // Stripes 16 pixels wide into target A.
    beginFrame();
    m_rec->beginScene();
    platform::Surface* back = m_rec->renderTarget();
    m_rec->setRenderTarget(g_mother.m_renderTargetA);
    g_mother.selectPixelCamera(1);
    clearAll(0xFF203040);
    for (int x = 0; x < 640; x += 32) {
        const platform::Rect r{x, 0, x + 16, 480};
        m_rec->clear(1, &r, platform::ClearFlag::Target, 0xFFF0E0C0, 1.0f);
    }
    m_rec->setRenderTarget(back);
    clearAll(0xFF000000);

    using namespace stdfile;
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.script = {{0, OP_MESH, {I(2)}}};
    BackGroundInf* b = load(s);
    ASSERT_NE(b, nullptr);
    for (int n = 0; n < 50; ++n) calc();  // the radius has come down to 112
    ASSERT_FLOAT_EQ(b->m_meshRadius, 112);
    // Opaque, so that only the distortion is seen.
    RMeshInf& m = *b->m_RMesh;
    for (int i = 0; i < m.m_columns; ++i)
        for (int j = 0; j < m.m_rows; ++j) m.vertex(i, j)->color |= 0xFF000000u;
    m_ctrl->calcWorld();
    g_mother.selectPixelCamera(1);
    m_ctrl->drawLayer(28);
    const Picture p = finish("stage_mesh_ripple.png");
    // The grid's corner cell reproduces the stripes exactly.
    for (uint32_t x = 114; x < 140; ++x) {
        if (x % 16 == 0 || x % 16 == 15) continue;  // edges may fall on either side of a pixel
        const bool light = (x / 16) % 2 == 0;
        EXPECT_LE(rgbDistance(p.at(x, 132), light ? 0xFFF0E0C0 : 0xFF203040), 12) << x;
    }
    // Inside the circle the stripes are pushed outwards: along the row
    // through the centre, the light-dark edges are no longer 16 apart.
    int edges = 0, moved = 0;
    for (uint32_t x = 180; x < 268; ++x) {
        const bool a = rgbDistance(p.at(x, 240), 0xFFF0E0C0) < 60;
        const bool c = rgbDistance(p.at(x + 1, 240), 0xFFF0E0C0) < 60;
        if (a != c) {
            ++edges;
            if ((x + 1) % 16 != 0) ++moved;
        }
    }
    EXPECT_GT(edges, 0);
    EXPECT_GT(moved, 0);
}

// The sample data's stage background, run for two seconds and drawn: the
// floor and the pillars in the fog, nothing mirrored or missing.
TEST_F(StagePictureTest, SampleStageScene) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (auto& [name, bytes] : samplestage::stageFiles()) files[name] = bytes;
    ASSERT_EQ(files.size(), 16u);  // stage00 to stage07 and their animation files
    writeData(files);
    m_ctrl->releaseAnim(3);
    m_ctrl->loadAnim(3, samplestage::kAnimName);
    BackGroundInf* b = BackGroundInf::create("stage00.std");
    ASSERT_NE(b, nullptr);
    b->setupQuads();
    for (int n = 0; n < 120; ++n) calc();
    beginFrame();
    m_rec->beginScene();
    g_mother.selectPixelCamera(1);
    clearAll(0xFF000000);
    m_chains->runDrawChain();
    const Picture p = finish("stage_sample_scene.png");
    int drawn = 0;
    for (int k = 0; k < b->m_data.m_instanceCount; ++k) drawn += b->m_data.m_instances[k].m_flags & 1;
    EXPECT_GT(drawn, 10);
    EXPECT_LT(drawn, b->m_data.m_instanceCount);  // the ones behind the camera are culled
    EXPECT_LE(rgbDistance(p.at(224, 8), 0xFF283850), 2);  // fog above the horizon
    // The floor covers the bottom of the view, left and right alike.
    EXPECT_GT(rgbDistance(p.at(100, 470), 0xFF283850), 10);
    EXPECT_GT(rgbDistance(p.at(340, 470), 0xFF283850), 10);
}

// Each of the sample's stages 1-7 has a scene of its own: run for two
// seconds and drawn, its sky and its floor differ from every other stage's,
// and the floor covers the bottom of the view.
TEST_F(StagePictureTest, EachSampleStageHasItsOwnScene) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (auto& [name, bytes] : samplestage::stageFiles()) files[name] = bytes;
    writeData(files);
    std::vector<Picture> pictures;
    for (int n = 1; n <= 7; ++n) {
        g_gameStateInf.m_stage = n;
        char name[16];
        std::snprintf(name, sizeof name, "stage%02d.std", n);
        // Loaded here, on the main thread, as the stage loader would find it.
        m_ctrl->releaseAnim(3 + (n & 1));
        m_ctrl->loadAnim(3 + (n & 1), samplescenes::animName(n).c_str());
        BackGroundInf* b = BackGroundInf::create(name);
        ASSERT_NE(b, nullptr) << name;
        b->setupQuads();
        for (int k = 0; k < 120; ++k) calc();
        beginFrame();
        m_rec->beginScene();
        g_mother.selectPixelCamera(1);
        clearAll(0xFF000000);
        m_chains->runDrawChain();
        pictures.push_back(finish("stage_sample_scene" + std::to_string(n) + ".png"));
        BackGroundInf::deleteGlobal();
        const Picture& p = pictures.back();
        // Sky at the top of the field, floor at its bottom: not the same.
        EXPECT_GT(rgbDistance(p.at(224, 24), p.at(224, 460)), 12) << name;
    }
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b) {
            EXPECT_GT(rgbDistance(pictures[a].at(224, 24), pictures[b].at(224, 24)), 10) << a + 1 << " " << b + 1;
            EXPECT_GT(rgbDistance(pictures[a].at(224, 460), pictures[b].at(224, 460)), 10) << a + 1 << " " << b + 1;
        }
}
