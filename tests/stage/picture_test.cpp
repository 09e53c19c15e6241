// Pictures of the OpenGL device under the offscreen driver, left in the
// test output folder: the pixel camera against the 2-D modes, a small
// stage scene with fog seen through camera 2, and the screen mesh's
// distortion of render target A.
#include <cmath>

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
