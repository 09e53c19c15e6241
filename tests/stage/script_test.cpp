// The stage script run frame by frame: camera position, direction and fog
// interpolations (values and the packed fog colour by hand), stop, jumps,
// label interrupts and the sway.
#include <cmath>

#include "stage_fixture.hpp"

using namespace stagetest;
using stdbuild::Insn;
using namespace stdfile;

namespace {

stdbuild::Stage scriptOnly(std::vector<Insn> script) {
    stdbuild::Stage s;
    s.anim = "stage.anm";
    s.script = std::move(script);
    return s;
}

}  // namespace

class StageScriptTest : public StageTest {};

TEST_F(StageScriptTest, StartsWithTheInitialCameraAndCopiesItIntoCameraTwo) {
    BackGroundInf* b = load(scriptOnly({}));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_backGroundInf, b);
    EXPECT_EQ(b->m_camera.m_pos, (platform::Vec3{0, 0, -600}));
    EXPECT_EQ(b->m_camera.m_dir, (platform::Vec3{0, 300, 600}));
    EXPECT_EQ(b->m_camera.m_up, (platform::Vec3{0, 1, 0}));
    EXPECT_EQ(b->m_state, BackGroundInf::kStateDraw);
    EXPECT_EQ(b->taskCount(), 3);
    calc();
    EXPECT_EQ(g_mother.m_cameras[2].m_pos, (platform::Vec3{0, 0, -600}));
    // The unit view direction: (0, 300, 600) / 670.82.
    EXPECT_NEAR(g_mother.m_cameras[2].m_viewDir.y, 0.4472136f, 1e-6);
    EXPECT_NEAR(g_mother.m_cameras[2].m_viewDir.z, 0.8944272f, 1e-6);
    EXPECT_EQ(b->m_frame, 1);
}

TEST_F(StageScriptTest, PositionAndFogInterpolateByFrames) {
    // Linear over 10 frames from (0, 0, -600) to (100, -50, 400).
    BackGroundInf* b = load(scriptOnly({
        {0, OP_FOG, {I(0xFF204080), F(100), F(1000)}},
        {0, OP_POS_INTERP, {I(10), I(0), F(100), F(-50), F(400)}},
        {2, OP_FOG_INTERP, {I(4), I(0), I(0x80402010), F(300), F(600)}},
    }));
    ASSERT_NE(b, nullptr);
    for (int n = 1; n <= 12; ++n) {
        calc();
        const float t = n >= 10 ? 1.0f : float(n) / 10.0f;
        EXPECT_NEAR(b->m_camera.m_pos.x, 100 * t, 1e-4) << n;
        EXPECT_NEAR(b->m_camera.m_pos.y, -50 * t, 1e-4) << n;
        EXPECT_NEAR(b->m_camera.m_pos.z, -600 + 1000 * t, 1e-3) << n;
        EXPECT_EQ(g_mother.m_cameras[2].m_pos, b->m_camera.m_pos);
        const FogInf& fog = b->m_camera.m_fog;
        if (n <= 2) {
            // Set at frame 1; the interpolation starts at frame 3 (time 2).
            EXPECT_EQ(fog.m_packed, 0xFF204080u) << n;
            EXPECT_FLOAT_EQ(fog.m_start, 100);
            EXPECT_FLOAT_EQ(fog.m_end, 1000);
        }
    }
    // Frames 3 to 6 run the fog interpolation's steps 1 to 4: at step 1 a
    // quarter of the way, channels truncated: blue 0x80 + (0x10 - 0x80)/4 =
    // 100 (0x64), green 0x40 + (0x20 - 0x40)/4 = 56 (0x38), red 0x20 +
    // (0x40 - 0x20)/4 = 40 (0x28), alpha 0xFF + (0x80 - 0xFF)/4 = 223.25 ->
    // 223 (0xDF).
    BackGroundInf* c = load(scriptOnly({
        {0, OP_FOG, {I(0xFF204080), F(100), F(1000)}},
        {1, OP_FOG_INTERP, {I(4), I(0), I(0x80402010), F(300), F(600)}},
    }));
    ASSERT_NE(c, nullptr);
    calc();  // frame 1 (time 0): the fog is set
    calc();  // frame 2 (time 1): the interpolation starts and takes step 1
    EXPECT_EQ(c->m_camera.m_fog.m_packed, 0xDF283864u) << std::hex << c->m_camera.m_fog.m_packed;
    EXPECT_FLOAT_EQ(c->m_camera.m_fog.m_start, 150);
    EXPECT_FLOAT_EQ(c->m_camera.m_fog.m_end, 900);
    calc();
    calc();
    calc();  // step 4: the goal
    EXPECT_EQ(c->m_camera.m_fog.m_packed, 0x80402010u) << std::hex << c->m_camera.m_fog.m_packed;
    EXPECT_FLOAT_EQ(c->m_camera.m_fog.m_start, 300);
    EXPECT_FLOAT_EQ(c->m_camera.m_fog.m_end, 600);
    delete b;  // the first background is no longer the global one
}

TEST_F(StageScriptTest, PositionJumpsSetTheDriftForOneFrame) {
    BackGroundInf* b = load(scriptOnly({
        {0, OP_POS, {F(10), F(20), F(30)}},
        {3, OP_POS, {F(15), F(18), F(30)}},
        {3, OP_DIR, {F(0), F(0), F(5)}},
        {3, OP_UP, {F(0), F(-1), F(0)}},
        {3, OP_FOV, {F(0.25f)}},
        {3, OP_CLEAR_COLOR, {I(0xFF112233)}},
    }));
    ASSERT_NE(b, nullptr);
    calc();
    EXPECT_EQ(b->m_camera.m_drift, (platform::Vec3{10, 20, 630}));
    calc();
    EXPECT_EQ(g_mother.m_cameras[2].m_drift, (platform::Vec3{}));
    calc();
    calc();  // time 3
    EXPECT_EQ(b->m_camera.m_drift, (platform::Vec3{5, -2, 0}));
    EXPECT_EQ(b->m_camera.m_dir, (platform::Vec3{0, 0, 5}));
    EXPECT_EQ(b->m_camera.m_up, (platform::Vec3{0, -1, 0}));
    EXPECT_FLOAT_EQ(b->m_camera.m_fov, 0.25f);
    EXPECT_EQ(g_mother.m_clearColor, 0xFF112233u);
}

TEST_F(StageScriptTest, StopHoldsTheScriptWhileAStartedInterpolationGoesOn) {
    BackGroundInf* b = load(scriptOnly({
        {0, OP_DIR_INTERP, {I(4), I(0), F(0), F(0), F(8)}},
        {0, OP_STOP, {}},
        {1, OP_POS, {F(1), F(2), F(3)}},
    }));
    ASSERT_NE(b, nullptr);
    for (int n = 1; n <= 6; ++n) calc();
    EXPECT_EQ(b->m_camera.m_dir, (platform::Vec3{0, 0, 8}));
    EXPECT_EQ(b->m_camera.m_pos, (platform::Vec3{0, 0, -600}));
    EXPECT_EQ(b->m_ip, 1);
    EXPECT_EQ(b->m_scriptTimer.current(), 0);
}

TEST_F(StageScriptTest, JumpToAnEarlierTimeLoopsFromTheTarget) {
    BackGroundInf* b = load(scriptOnly({
        {0, OP_POS, {F(0), F(0), F(0)}},
        {1, OP_POS, {F(5), F(0), F(0)}},
        {2, OP_POS, {F(10), F(0), F(0)}},
        {3, OP_JUMP, {At(1), I(0)}},
    }));
    ASSERT_NE(b, nullptr);
    std::vector<float> xs;
    for (int n = 0; n < 10; ++n) {
        calc();
        xs.push_back(b->m_camera.m_pos.x);
    }
    // Frame 4 jumps back (time 0, so instruction 1 waits a frame).
    EXPECT_EQ(xs, (std::vector<float>{0, 5, 10, 10, 5, 10, 10, 5, 10, 10}));
}

TEST_F(StageScriptTest, AJumpThatLoopsWithinAFrameEndsTheFrame) {
    // Both jumps keep landing on instructions that are due at once: the
    // frame ends after as many jumps as the script has instructions, and
    // the next frame carries on.
    BackGroundInf* b = load(scriptOnly({
        {0, OP_FOV, {F(0.5f)}},
        {0, OP_JUMP, {At(0), I(0)}},
    }));
    ASSERT_NE(b, nullptr);
    calc();
    calc();
    EXPECT_FLOAT_EQ(b->m_camera.m_fov, 0.5f);
    EXPECT_EQ(b->m_frame, 2);
}

TEST_F(StageScriptTest, InterruptContinuesAfterTheLabelAtItsTime) {
    BackGroundInf* b = load(scriptOnly({
        {0, OP_STOP, {}},
        {100, OP_LABEL, {I(2)}},
        {150, OP_POS, {F(1), F(1), F(1)}},
        {200, OP_LABEL, {I(3)}},
        {200, OP_POS, {F(7), F(8), F(9)}},
        {201, OP_POS, {F(4), F(5), F(6)}},
    }));
    ASSERT_NE(b, nullptr);
    calc();
    BackGroundInf::interrupt(9);  // no such label: nothing
    calc();
    EXPECT_EQ(b->m_ip, 0);
    BackGroundInf::interrupt(3);
    EXPECT_EQ(b->m_ip, 4);
    EXPECT_EQ(b->m_scriptTimer.current(), 200);
    calc();
    EXPECT_EQ(b->m_camera.m_pos, (platform::Vec3{7, 8, 9}));
    calc();
    EXPECT_EQ(b->m_camera.m_pos, (platform::Vec3{4, 5, 6}));
}

TEST_F(StageScriptTest, HermiteCurveAndUpInterpolation) {
    // Hermite from (0, 0, -600) to (0, 0, 400) with zero tangents over 4
    // frames: t = 1/2 at frame 2 gives h01 = 1/2, the midpoint.
    BackGroundInf* b = load(scriptOnly({
        {0, OP_POS_HERMITE, {I(4), I(0), F(0), F(0), F(0), F(0), F(0), F(400), F(0), F(0), F(0)}},
        {0, OP_UP_INTERP, {I(2), I(0), F(1), F(1), F(0)}},
    }));
    ASSERT_NE(b, nullptr);
    calc();
    calc();
    EXPECT_NEAR(b->m_camera.m_pos.z, -100, 1e-3);
    EXPECT_EQ(b->m_camera.m_up, (platform::Vec3{1, 1, 0}));
    calc();
    calc();
    EXPECT_NEAR(b->m_camera.m_pos.z, 400, 1e-3);
}

TEST_F(StageScriptTest, SwayModeOneAtTwoHundredFiftySix) {
    BackGroundInf* b = load(scriptOnly({{0, OP_SWAY, {I(0x101)}}}));  // only the low byte counts
    ASSERT_NE(b, nullptr);
    // The frame that runs the instruction applies t = 0; frame n applies n - 1.
    for (int n = 1; n <= 257; ++n) calc();
    EXPECT_EQ(b->m_swayMode, 1);
    EXPECT_NEAR(b->m_camera.m_eyeOffset.x, 100.0f, 1e-3);
    EXPECT_NEAR(b->m_camera.m_up.x, 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(b->m_camera.m_eyeOffset.z, 0.0f);
    // The period is 512: t runs 0..511 and starts again.
    for (int n = 258; n <= 513; ++n) calc();
    EXPECT_NEAR(b->m_camera.m_eyeOffset.x, 0.0f, 1e-3);
}

TEST_F(StageScriptTest, SwayModesTwoAndSeven) {
    // Mode 2 at t = 512: a = pi/2, x = 50, z = 50 sin(pi) = 0, up x = -0.05.
    BackGroundInf* b = load(scriptOnly({{0, OP_SWAY, {I(2)}}}));
    ASSERT_NE(b, nullptr);
    for (int n = 1; n <= 513; ++n) calc();
    EXPECT_NEAR(b->m_camera.m_eyeOffset.x, 50.0f, 1e-3);
    EXPECT_NEAR(b->m_camera.m_eyeOffset.z, 0.0f, 1e-3);
    EXPECT_NEAR(b->m_camera.m_up.x, -0.05f, 1e-6);
    // Mode 7 at t = 128: a = pi/2 - pi = -pi/2, x = 15, up x = 0.01; then
    // mode 0 clears the eye offset.
    BackGroundInf* c = load(scriptOnly({{0, OP_SWAY, {I(7)}}, {129, OP_SWAY, {I(0)}}}));
    ASSERT_NE(c, nullptr);
    for (int n = 1; n <= 129; ++n) calc();
    EXPECT_NEAR(c->m_camera.m_eyeOffset.x, 15.0f, 1e-3);
    EXPECT_NEAR(c->m_camera.m_up.x, 0.01f, 1e-6);
    calc();
    EXPECT_EQ(c->m_camera.m_eyeOffset, (platform::Vec3{}));
    delete b;
}
