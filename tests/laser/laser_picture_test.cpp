// One laser of each kind drawn by the OpenGL device under the offscreen
// driver with the sample bullet.anm: a line laser, an infinite laser at full
// width and a curve laser whose head turned, left as a PNG in the test
// output folder for a person to look at.

#include "item/stage_world.hpp"
#include "support/picture.hpp"

namespace {

using namespace stagetest;
using platform::Vec3;

constexpr uint32_t kBackground = 0xFF202830;

class LaserPicture : public StageWorld {
protected:
    void SetUp() override {
        setUpDevice(true);
        if (HasFatalFailure()) return;
        ASSERT_NE(start(), nullptr);
        placePlayer(0.0f, 430.0f);
    }
    testsupport::Picture draw(const std::string& name) {
        platform::Device& d = *m_gfx;
        d.beginScene();
        d.clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, kBackground, 1.0f);
        m_ctrl->resetSprtBatch();
        m_ctrl->invalidateSprtRenderState();
        g_mother.selectPixelCamera(1);
        LaserInf::onDraw(g_laserInf);
        m_ctrl->flushSprtBatch();
        d.endScene();
        testsupport::Picture p = testsupport::readBackBuffer(d);
        testsupport::savePng(p, name);
        return p;
    }
    // Pixels that differ from the background in a box of the screen.
    static int lit(const testsupport::Picture& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += (p.at(uint32_t(x), uint32_t(y)) | 0xFF000000u) != kBackground ? 1 : 0;
        return n;
    }
};

TEST_F(LaserPicture, OneOfEachKind) {
    // Line: screen y 96 from x 54 to 354. Infinite: screen y 216, full width
    // 24 from frame 2 on. Curve: from (74, 346) turning 0.05 a frame.
    g_laserInf->spawn(lineBlock({-170.0f, 80.0f, 0.0f}, 0.0f, 300.0f, 300.0f, 0.0f, 16.0f), LASER_LINE);
    g_laserInf->spawn(infiniteBlock({-170.0f, 200.0f, 0.0f}, 0.0f, 340.0f, 24.0f, 0, 1, 1000, 10), LASER_INFINITE);
    LaserParamInf curve = curveBlock({-150.0f, 330.0f, 0.0f}, 0.0f, 4.0f, 12.0f, 40);
    curve.curve.m_effects[0] = ExEffectInf{0.0f, -0.05f, 1000, 0, EXEFFECT_TURN, 0};
    curve.curve.m_colour = 5;
    g_laserInf->spawn(curve, LASER_CURVE);
    frames(45);
    ASSERT_EQ(g_laserInf->count(), 3);
    const testsupport::Picture p = draw("laser_kinds.png");
    // Each beam lights its band and leaves the background above and below it.
    EXPECT_GT(lit(p, 80, 90, 320, 102), 240 * 4);
    EXPECT_EQ(lit(p, 80, 60, 320, 80), 0);
    EXPECT_GT(lit(p, 80, 208, 360, 224), 280 * 8);
    EXPECT_EQ(lit(p, 200, 240, 360, 260), 0);
    // The ribbon: its head has turned up and round; the oldest point is 40
    // frames of path behind it.
    const LaserCurveInf* c = static_cast<const LaserCurveInf*>(g_laserInf->m_tail);
    const Vec3 head = c->m_trail[0].m_pos, tail = c->m_trail[39].m_pos;
    EXPECT_GT(lit(p, int(head.x) + 224 - 4, int(head.y) + 16 - 4, int(head.x) + 224 + 4, int(head.y) + 16 + 4), 10);
    EXPECT_GT(lit(p, int(tail.x) + 224 - 4, int(tail.y) + 16 - 4, int(tail.x) + 224 + 4, int(tail.y) + 16 + 4), 10);
    EXPECT_LT(head.y, tail.y - 20.0f);
}

TEST_F(LaserPicture, CurveOfOnePointShowsItsOriginGlow) {
    // A head alone at screen (224, 216) after its first frame: the glow
    // stands there, nothing else is drawn.
    g_laserInf->spawn(curveBlock({-4.0f, 200.0f, 0.0f}, 0.0f, 4.0f, 12.0f, 1), LASER_CURVE);
    frame();
    ASSERT_EQ(g_laserInf->count(), 1);
    const testsupport::Picture p = draw("laser_curve_one_point.png");
    EXPECT_GT(lit(p, 216, 200, 232, 224), 40);
    EXPECT_EQ(lit(p, 0, 0, 640, 180), 0);
    EXPECT_EQ(lit(p, 0, 240, 640, 480), 0);
}

}  // namespace
