// Screen effects run by a task-chain manager, drawn on the null device: the
// alpha and shake sequences of each type, pausing, the cancel flag, the
// effects freeing themselves, and the rectangle's states.
#include <cmath>
#include <set>

#include "core/funcctrl.hpp"
#include "core/screen.hpp"
#include "draw_fixture.hpp"

using namespace drawtest;

// Runs screen effects on a private task-chain manager and checks their alpha, shake offset, draw
// calls and lifetime pass by pass. ScreenInf::create puts a calc task on the chains and, for
// effects that draw, a draw task too. A calc pass moves the effect on and leaves its result in
// m_alpha or g_stageShakeOffset; a draw pass turns the alpha into a rectangle. Effects free
// themselves when they end, so a test may read its pointer only after a pass that left the effect
// running. Manager, game flags and cancel flag are reached through globals, set before a test and
// cleared after it.
class ScreenTest : public DrawTest {
protected:
    void SetUp() override {
        start(false);
        m_chains = std::make_unique<FuncCtrlInf>();
        g_funcCtrl = m_chains.get();
        g_screenEffectCancel = 0;
        g_stageShakeOffset = {};
        g_screenGameFlags = &m_gameFlags;
        // A fixed seed keeps the shake sequences the same from run to run.
        g_rand.setSeed(7);
    }
    void TearDown() override {
        m_chains.reset();  // the shutdown pass frees effects still running
        g_funcCtrl = nullptr;
        // The pointer refers to a member of this fixture, so it must not outlive the test.
        g_screenGameFlags = nullptr;
        g_screenEffectCancel = 0;
        DrawTest::TearDown();
    }
    // Counting starts behind the root's own node, so an empty chain gives 0.
    static int tasks(funcChainInf& root) {
        int n = 0;
        for (funcChainNode* p = root.m_node.m_next; p; p = p->m_next) ++n;
        return n;
    }
    int calcTasks() { return tasks(m_chains->m_calcRoot); }
    int drawTasks() { return tasks(m_chains->m_drawRoot); }
    // One calc pass; true while the effect still runs afterwards.
    bool frame() {
        // The result covers the whole chain, not one effect. Loops on frame() therefore need their
        // effect to be alone on it.
        m_chains->runCalcChain();
        return calcTasks() > 0;
    }

    std::unique_ptr<FuncCtrlInf> m_chains;
    uint32_t m_gameFlags = 0;
};

// Alpha is trunc(count x 255 / 60), and the first calc shows count 0, so alphas[k] belongs to
// count k. Full colour comes at count 60 and is held at 61; the 63rd calc ends the effect.
TEST_F(ScreenTest, FadeOutRisesToFullColourAndHoldsItForTwoFrames) {
    ScreenInf* e = ScreenInf::create(SCREEN_FADE_OUT, 60, 0x00102030, 0, 0, 59);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(calcTasks(), 1);
    EXPECT_EQ(drawTasks(), 1);
    std::vector<int32_t> alphas;
    int frames = 0;
    for (; frames < 100; ++frames) {
        // The break comes before the read because the effect has freed itself once frame() is
        // false.
        if (!frame()) break;
        alphas.push_back(e->m_alpha);
    }
    // Alive for counts 0 to 61, ended at the calc that finds 62.
    EXPECT_EQ(frames, 62);
    ASSERT_GE(alphas.size(), 62u);
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[1], 4);
    EXPECT_EQ(alphas[2], 8);
    EXPECT_EQ(alphas[3], 12);
    EXPECT_EQ(alphas[59], 250);  // trunc(59 x 4.25)
    EXPECT_EQ(alphas[60], 255);
    EXPECT_EQ(alphas[61], 255);
    EXPECT_EQ(drawTasks(), 0);
}

TEST_F(ScreenTest, FullScreenFadeDrawsTheWholeScreenInItsColour) {
    g_mother.selectPixelCamera(0);
    ScreenInf* e = ScreenInf::create(SCREEN_FADE_OUT, 60, 0xFF102030, 0, 0, 59);
    ASSERT_NE(e, nullptr);
    // 31 calcs show counts 0 to 30, which leaves alpha at trunc(30 x 4.25) = 127.
    for (int k = 0; k < 31; ++k) frame();
    m_chains->runDrawChain();
    ASSERT_EQ(m_rec->draws.size(), 1u);
    const DrawCall& d = m_rec->draws[0];
    EXPECT_EQ(d.type, platform::PrimitiveType::TriangleStrip);
    EXPECT_EQ(d.vertexFormat, 0x44u);
    EXPECT_EQ(d.colorOp, platform::TexOp::SelectArg1);
    const auto v0 = d.vertex<sprtVERTEXD>(0), v3 = d.vertex<sprtVERTEXD>(3);
    // The top byte of the colour given to create is replaced by the current alpha, so 0xFF102030
    // is drawn as 0x7F102030 here.
    EXPECT_EQ(v0.color, (uint32_t(e->m_alpha) << 24) | 0x102030u);
    EXPECT_FLOAT_EQ(v0.x, 0);
    EXPECT_FLOAT_EQ(v3.x, 640);
    EXPECT_FLOAT_EQ(v3.y, 480);
    // The device's viewport and the copy kept in g_mother are both checked, as they have to agree.
    EXPECT_EQ(m_rec->viewport().width, 640u);
    EXPECT_EQ(g_mother.m_viewport.height, 480u);
}

TEST_F(ScreenTest, FieldFadeOutWaitsWhileTheGameIsPaused) {
    ScreenInf* e = ScreenInf::create(SCREEN_FIELD_FADE_OUT, 30, 0, 0, 0, 11);
    ASSERT_NE(e, nullptr);
    for (int k = 0; k < 10; ++k) frame();
    // Ten calcs have shown counts 0 to 9, so this is trunc(9 x 8.5) = 76.
    const int32_t before = e->m_alpha;
    // A held effect still works out its alpha but does not advance its count. The first paused
    // calc therefore moves from 76 to 85, the value for count 10, and the other 19 repeat it.
    m_gameFlags = 0x4;
    for (int k = 0; k < 20; ++k) frame();
    EXPECT_EQ(e->m_alpha, int32_t(std::trunc(10 * 255.0f / 30)));
    EXPECT_GT(e->m_alpha, before);  // the count reached before the pause
    m_gameFlags = 0;
    // Two calcs are needed after the pause: the first shows count 10 once more, the second count
    // 11 with alpha 93.
    frame();
    frame();
    EXPECT_GT(e->m_alpha, int32_t(std::trunc(10 * 255.0f / 30)));
    m_chains->runDrawChain();
    ASSERT_EQ(m_rec->draws.size(), 1u);
    const auto v0 = m_rec->draws[0].vertex<sprtVERTEXD>(0), v3 = m_rec->draws[0].vertex<sprtVERTEXD>(3);
    EXPECT_FLOAT_EQ(v0.x, 32);
    EXPECT_FLOAT_EQ(v0.y, 16);
    EXPECT_FLOAT_EQ(v3.x, 416);
    EXPECT_FLOAT_EQ(v3.y, 464);
}

// With a length of 0 the first calc already ends the effect, so no alpha is ever worked out from a
// division by that length and the draw pass finds nothing to do.
TEST_F(ScreenTest, FadesInWithoutFramesEndBeforeAnythingIsDrawn) {
    for (int32_t type : {SCREEN_FADE_IN, SCREEN_FIELD_FADE_IN}) {
        ASSERT_NE(ScreenInf::create(type, 0, 0xFFFFFF, 0, 0, 20), nullptr);
        EXPECT_FALSE(frame());
        EXPECT_EQ(drawTasks(), 0);
        m_chains->runDrawChain();
        EXPECT_TRUE(m_rec->draws.empty());
    }
}

TEST_F(ScreenTest, FieldFadeInStartsOpaqueAndFallsToNothing) {
    ScreenInf* e = ScreenInf::create(SCREEN_FIELD_FADE_IN, 30, 0, 0, 0, 11);
    ASSERT_NE(e, nullptr);
    // create itself sets the alpha, so the field is covered even if a draw comes before the first
    // calc.
    EXPECT_EQ(e->m_alpha, 255);
    std::vector<int32_t> alphas;
    while (frame()) alphas.push_back(e->m_alpha);
    ASSERT_EQ(alphas.size(), 30u);
    EXPECT_EQ(alphas[0], 255);
    EXPECT_EQ(alphas[1], 246);  // trunc(255 - 8.5)
    // 255 - 29 x 8.5 is 8.5, cut to 8. The next calc ends the effect, so alpha 0 is never seen
    // while it lives.
    EXPECT_EQ(alphas[29], 8);
}

// The arguments after the type are the length and the amplitude of each axis. A length of 8 gives
// 7 shaking passes, as the eighth calc ends the effect.
TEST_F(ScreenTest, ShakeOffsetsAreZeroOrTheAmplitudeOnEachAxis) {
    ASSERT_NE(ScreenInf::create(SCREEN_SHAKE, 8, 6, 6, 0, 0), nullptr);
    EXPECT_EQ(drawTasks(), 0);
    int shakes = 0;
    std::set<float> xs, ys;
    while (frame()) {
        ++shakes;
        xs.insert(g_stageShakeOffset.x);
        ys.insert(g_stageShakeOffset.y);
    }
    EXPECT_EQ(shakes, 7);
    for (const std::set<float>* s : {&xs, &ys})
        for (float v : *s) EXPECT_TRUE(v == 0 || v == 6 || v == -6) << v;

    // Over a long shake both axes take every value, independently.
    ASSERT_NE(ScreenInf::create(SCREEN_SHAKE, 300, 6, 6, 0, 0), nullptr);
    std::set<std::pair<float, float>> pairs;
    while (frame()) pairs.insert({g_stageShakeOffset.x, g_stageShakeOffset.y});
    // Three values on each axis make 3 x 3 = 9 pairs. If both axes shared one random draw there
    // would be just 3.
    EXPECT_EQ(pairs.size(), 9u);
}

// The amplitude 2 is reached over 60 frames, held for 240 and let down over 30, which makes 330 in
// all.
TEST_F(ScreenTest, ShakeRampRisesHoldsAndFalls) {
    ASSERT_NE(ScreenInf::create(SCREEN_SHAKE_RAMP, 2, 60, 240, 30, 0), nullptr);
    int k = 0;
    while (frame()) {
        ++k;
        // Frame 30 expects 2 x 30 / 60 = 1, frame 100 expects 2, and frame 315 expects 2 x 15 / 30
        // = 1. An axis may also stand at 0 in any frame.
        const float f = k < 60 ? 2.0f * float(k) / 60 : k < 300 ? 2.0f : 2.0f * float(330 - k) / 30;
        for (float v : {g_stageShakeOffset.x, g_stageShakeOffset.y}) {
            EXPECT_TRUE(v == 0 || std::fabs(std::fabs(v) - f) < 1e-5f) << "frame " << k << ": " << v;
        }
    }
    EXPECT_EQ(k, 329);  // ended by the 330th calc
}

TEST_F(ScreenTest, ShakeRampWaitsForARunningUnpausedGame) {
    // Rise, hold and fall of one frame each leave room for just two live calcs. If any waiting
    // pass below were counted, the effect would end too early and the test would fail.
    ASSERT_NE(ScreenInf::create(SCREEN_SHAKE_RAMP, 2, 1, 1, 1, 0), nullptr);
    // Without game flags to look at, the ramp waits just as it does for a holding bit.
    g_screenGameFlags = nullptr;
    for (int k = 0; k < 10; ++k) EXPECT_TRUE(frame());
    g_screenGameFlags = &m_gameFlags;
    for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x10u, 0x20u, 0x40u}) {
        m_gameFlags = bit;
        EXPECT_TRUE(frame()) << bit;
    }
    m_gameFlags = 0x8;  // not a holding bit
    EXPECT_TRUE(frame());
    EXPECT_TRUE(frame());
    EXPECT_FALSE(frame());
}

// Three flashes of 10 frames each. The peak alpha 0xC0 belongs to count 0, which the first flash
// alone passes through.
TEST_F(ScreenTest, FlashRepeatsAndThenFreesItselfAndItsDrawTask) {
    ScreenInf* e = ScreenInf::create(SCREEN_FLASH, 10, 3, 0xC0FFFFFF, 0, 30);
    ASSERT_NE(e, nullptr);
    int peaks = 0;
    int frames = 0;
    while (frame()) {
        ++frames;
        if (e->m_alpha == 0xC0) ++peaks;
        // Stops the loop if the effect should never end.
        ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(peaks, 1);  // the later flashes restart at count 1
    EXPECT_EQ(frames, 10 + 10 + 10);
    EXPECT_EQ(drawTasks(), 0);
}

TEST_F(ScreenTest, FlashDrawsItsOwnColourOverTheField) {
    // A flash takes its colour, alpha included, from the fourth argument, while the fades take
    // theirs from the third and ignore its top byte.
    ScreenInf* e = ScreenInf::create(SCREEN_FLASH, 10, 1, 0x80FF0000, 0, 30);
    ASSERT_NE(e, nullptr);
    frame();
    m_chains->runDrawChain();
    ASSERT_EQ(m_rec->draws.size(), 1u);
    EXPECT_EQ(m_rec->draws[0].vertex<sprtVERTEXD>(0).color, 0x80FF0000u);
}

TEST_F(ScreenTest, CancelEndsFadesAndShakesButNotVeils) {
    ASSERT_NE(ScreenInf::create(SCREEN_SHAKE, 100, 4, 4, 0, 0), nullptr);
    ASSERT_NE(ScreenInf::create(SCREEN_FADE_OUT, 100, 0, 0, 0, 59), nullptr);
    ASSERT_NE(ScreenInf::create(SCREEN_FADE_IN, 100, 0, 0, 0, 59), nullptr);
    ASSERT_NE(ScreenInf::create(SCREEN_FLASH, 10, 5, 0xFF000000, 0, 30), nullptr);
    ScreenInf* veil = ScreenInf::create(SCREEN_VEIL, 16, 0, 0, 0, 60);
    ASSERT_NE(veil, nullptr);
    // After 20 frames none of the five has run out by itself: the shortest, the flash, lasts 5 x
    // 10 = 50. What disappears in the next pass is due to the cancel flag.
    for (int k = 0; k < 20; ++k) frame();
    const ScreenShakeInf offset = g_stageShakeOffset;
    g_screenEffectCancel = 1;
    frame();
    EXPECT_EQ(calcTasks(), 1);
    EXPECT_EQ(drawTasks(), 1);
    // Cancelling a shake leaves its last offset in place; it is not set back to zero.
    EXPECT_EQ(g_stageShakeOffset.x, offset.x);
    EXPECT_EQ(g_stageShakeOffset.y, offset.y);
    EXPECT_EQ(veil->m_alpha, 128);
}

// The veil climbs to 128 in 16 steps of 8 and stays there with no end of its own until fadeBack is
// called.
TEST_F(ScreenTest, VeilHoldsUntilItFadesBack) {
    ScreenInf* e = ScreenInf::create(SCREEN_FIELD_VEIL, 16, 0x000000, 0, 0, 60);
    ASSERT_NE(e, nullptr);
    for (int k = 0; k < 9; ++k) frame();
    EXPECT_EQ(e->m_alpha, 64);  // 8 x 128 / 16
    for (int k = 0; k < 200; ++k) frame();
    EXPECT_EQ(e->m_alpha, 128);
    ScreenInf::fadeBack(e);
    std::vector<int32_t> alphas;
    while (frame()) alphas.push_back(e->m_alpha);
    // The way back takes 16 a frame, twice the speed of the rise: 128, 112 and so on down to 0,
    // which is still a live frame.
    ASSERT_EQ(alphas.size(), 9u);
    EXPECT_EQ(alphas[0], 128);
    EXPECT_EQ(alphas[1], 112);
    EXPECT_EQ(alphas[8], 0);
}

TEST_F(ScreenTest, StartRejectsUnknownTypesAndNeedsTaskChains) {
    // Types outside the known range on either side give no effect, and the count at the end shows
    // that no refused call left a task behind.
    EXPECT_EQ(ScreenInf::create(9, 1, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(ScreenInf::create(-1, 1, 0, 0, 0, 0), nullptr);
    g_funcCtrl = nullptr;
    EXPECT_EQ(ScreenInf::create(SCREEN_FADE_IN, 1, 0, 0, 0, 0), nullptr);
    g_funcCtrl = m_chains.get();
    EXPECT_EQ(calcTasks(), 0);
}

TEST_F(ScreenTest, RectangleBlendsPlainlyAndLeavesTheSpriteCacheToSetItself) {
    // A subtractive sprite leaves its blend operation on the device.
    SprtInf& s = sprite();
    s.m_flags |= 2u << SPRT_BLEND_SHIFT;
    s.m_flags |= 14u << SPRT_MODE_SHIFT;
    m_ctrl->drawSprt(&s);
    // Makes sure the device really holds a foreign blend operation, or the check for Add below
    // would prove nothing.
    ASSERT_EQ(m_rec->renderState(platform::RenderState::BlendOp), platform::BlendOp::RevSubtract);
    drawScreenRect(0x80FFFFFF, 0, 0, 640, 480);
    ASSERT_EQ(m_rec->draws.size(), 2u);
    const DrawCall& d = m_rec->draws[1];
    EXPECT_EQ(d.srcBlend, platform::Blend::SrcAlpha);
    EXPECT_EQ(d.destBlend, platform::Blend::InvSrcAlpha);
    EXPECT_EQ(d.blendOp, platform::BlendOp::Add);
    // These cache values match no state the sprite manager has set, so its next draw has to set
    // the device again and cannot rely on what the rectangle changed.
    EXPECT_EQ(m_ctrl->m_cacheBlend, 7);
    EXPECT_EQ(m_ctrl->m_cacheSetup, 255);
    EXPECT_EQ(m_ctrl->m_cacheTexture, nullptr);
    // The rectangle draws with another colour operation, so the texture stage must be put back
    // afterwards for textured sprites.
    EXPECT_EQ(m_rec->stageState(0, platform::StageState::ColorOp), platform::TexOp::Modulate);
    EXPECT_EQ(m_rec->stageState(0, platform::StageState::ColorArg1), platform::TexArg::Texture);
    // The next untextured shape sets its stage operation again.
    m_ctrl->drawRect(0xFFFFFFFF, 10, 10, 4, 4, 0);
    EXPECT_EQ(m_rec->draws.back().colorOp, platform::TexOp::SelectArg2);
}

TEST_F(ScreenTest, ResetFullViewportClearsTheWholeScreen) {
    g_mother.selectPixelCamera(0);
    resetFullViewport();
    const platform::Viewport& v = m_rec->viewport();
    EXPECT_EQ(v.x, 0u);
    EXPECT_EQ(v.width, 640u);
    EXPECT_EQ(v.height, 480u);
    EXPECT_EQ(g_mother.m_viewport.width, 640u);
}
