// The supervisor's cameras: the perspective view and the pixel view, the
// selection that puts them on the device, and the offset the sprite
// manager gets. Expected matrices are built by hand from the left-handed
// look-at and field-of-view rules.
#include <cmath>

#include "draw_fixture.hpp"

using namespace drawtest;

namespace {

using platform::Matrix;
using platform::Vec3;

void expectNear(const Matrix& actual, const float (&expected)[4][4], float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual(r, c), expected[r][c], tolerance * std::max(1.0f, std::fabs(expected[r][c])))
                << "row " << r << " column " << c;
}

// A point through view and projection into the viewport's pixels.
Vec3 toViewport(const Vec3& p, const CameraInf& c) {
    const Vec3 ndc = platform::transformCoord(platform::transformCoord(p, c.m_view), c.m_proj);
    const platform::Viewport& v = c.m_viewport;
    return {v.x + (ndc.x + 1.0f) * 0.5f * v.width, v.y + (1.0f - ndc.y) * 0.5f * v.height, ndc.z};
}

class CameraTest : public DrawTest {
protected:
    void SetUp() override { start(false); }
};

TEST_F(CameraTest, PixelViewOfTheWholeScreen) {
    g_mother.m_cameras[1].m_offsetX = 3.0f;
    g_mother.m_cameras[1].m_offsetY = -2.0f;
    g_mother.selectPixelCamera(1);
    const CameraInf& c = g_mother.m_cameras[1];
    // Eye (320, 240, -e) with e = 240 / tan(pi/20) = 1515.297, looking at
    // (320, 240, 0) with up (0, -1, 0): the look-at's axes are -x, -y and z,
    // and the pixel view turns x back, so its axes are x, -y and z.
    const float e = 240.0f / std::tan(3.1415927f / 20.0f);
    const float view[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {-320, 240, e, 1}};
    expectNear(c.m_view, view, 1e-5f);
    // Field of view pi/10: y scale cot(pi/20) = 6.313752, x scale that
    // times 480/640; near 1, far 10000: 10000/9999 and -10000/9999.
    const float ys = 1.0f / std::tan(3.1415927f / 20.0f);
    const float proj[4][4] = {
        {ys * 0.75f, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, 10000.0f / 9999.0f, 1}, {0, 0, -10000.0f / 9999.0f, 0}};
    expectNear(c.m_proj, proj, 1e-5f);

    // One unit is one pixel, y down: the plane z = 0 fills the viewport.
    EXPECT_NEAR(toViewport({320, 240, 0}, c).x, 320.0f, 1e-3f);
    EXPECT_NEAR(toViewport({320, 0, 0}, c).y, 0.0f, 1e-2f);
    EXPECT_NEAR(toViewport({320, 480, 0}, c).y, 480.0f, 1e-2f);
    // x runs from the left edge, as in the flat modes: world x 0 lands on
    // pixel column 0 and x 640 on column 640.
    EXPECT_NEAR(toViewport({0, 240, 0}, c).x, 0.0f, 1e-2f);
    EXPECT_NEAR(toViewport({640, 240, 0}, c).x, 640.0f, 1e-2f);

    // The selection puts the camera on the device and the offset into the
    // sprite manager.
    EXPECT_EQ(m_rec->transform(platform::TransformType::View), c.m_view);
    EXPECT_EQ(m_rec->transform(platform::TransformType::Projection), c.m_proj);
    EXPECT_EQ(m_rec->viewport().width, 640u);
    EXPECT_EQ(g_mother.m_camera, &g_mother.m_cameras[1]);
    EXPECT_EQ(g_mother.m_cameraIndex, 1);
    EXPECT_EQ(m_ctrl->m_screenOffset.x, 3.0f);
    EXPECT_EQ(m_ctrl->m_screenOffset.y, -2.0f);
}

TEST_F(CameraTest, PixelViewsOfThePlayFieldAndTheBackgroundKeepTheirViewports) {
    struct Case {
        int camera;
        float x, y, w, h;
    };
    const Case cases[] = {{0, 32, 16, 384, 448}, {2, 13, 0, 422, 480}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.camera);
        g_mother.selectPixelCamera(k.camera);
        const CameraInf& c = g_mother.m_cameras[k.camera];
        const Vec3 centre = toViewport({k.w / 2, k.h / 2, 0}, c);
        EXPECT_NEAR(centre.x, k.x + k.w / 2, 1e-2f);
        EXPECT_NEAR(centre.y, k.y + k.h / 2, 1e-2f);
        EXPECT_NEAR(toViewport({k.w / 2, 0, 0}, c).y, k.y, 1e-2f);
        EXPECT_NEAR(toViewport({k.w / 2, k.h, 0}, c).y, k.y + k.h, 1e-2f);
        EXPECT_EQ(m_rec->viewport().x, static_cast<uint32_t>(k.x));
        EXPECT_EQ(m_rec->viewport().height, static_cast<uint32_t>(k.h));
        EXPECT_EQ(g_mother.m_cameraIndex, k.camera);
    }
}

TEST_F(CameraTest, PerspectiveViewLooksAlongTheDirectionWithNearThirtyAndFarEighteenHundred) {
    CameraInf& c = g_mother.m_cameras[0];
    c.m_pos = {0, 0, -100};
    c.m_dir = {0, 0, 100};
    c.m_eyeOffset = {10, 0, 0};
    g_mother.selectCamera(0);
    // Eye (10, 0, -100) looking at (0, 0, 0): z axis (-10, 0, 100) / 100.499.
    const Vec3 z = platform::normalize({-10, 0, 100});
    const Vec3 x = platform::normalize(platform::cross({0, 1, 0}, z));
    const Vec3 y = platform::cross(z, x);
    const Vec3 eye{10, 0, -100};
    const float view[4][4] = {{x.x, y.x, z.x, 0},
                              {x.y, y.y, z.y, 0},
                              {x.z, y.z, z.z, 0},
                              {-platform::dot(x, eye), -platform::dot(y, eye), -platform::dot(z, eye), 1}};
    expectNear(c.m_view, view, 1e-5f);
    // pi/6 over the play field's 384 x 448: y scale cot(pi/12) = 3.732051.
    const float ys = 3.7320508f, xs = ys * 448.0f / 384.0f;
    const float proj[4][4] = {
        {xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, 1800.0f / 1770.0f, 1}, {0, 0, -30.0f * 1800.0f / 1770.0f, 0}};
    expectNear(c.m_proj, proj, 1e-5f);
    // Depth 0 at 30 units in front of the eye, 1 at 1800.
    EXPECT_NEAR(toViewport(eye + z * 30.0f, c).z, 0.0f, 1e-5f);
    EXPECT_NEAR(toViewport(eye + z * 1800.0f, c).z, 1.0f, 1e-5f);
    // The side vector is direction x up, normalised: (0,0,1) x (0,1,0).
    EXPECT_NEAR(c.m_side.x, -1.0f, 1e-6f);
    EXPECT_NEAR(c.m_side.y, 0.0f, 1e-6f);
    EXPECT_NEAR(c.m_side.z, 0.0f, 1e-6f);
    EXPECT_EQ(m_rec->transform(platform::TransformType::View), c.m_view);
    EXPECT_EQ(m_rec->viewport().y, 16u);
}

TEST_F(CameraTest, ANumberOutsideZeroToTwoSelectsNothing) {
    g_mother.selectCamera(1);
    g_mother.selectCamera(3);
    g_mother.selectPixelCamera(-1);
    EXPECT_EQ(g_mother.m_cameraIndex, 1);
    EXPECT_EQ(g_mother.m_camera, &g_mother.m_cameras[1]);
}

}  // namespace
