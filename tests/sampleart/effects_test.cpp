// The sample's effect scripts run and drawn through the sprite manager on
// the OpenGL device: the miss's ring opens out and fades, its sparks fly
// apart without drawing from the game's generator.
#include <gtest/gtest.h>

#include <cmath>

#include "core/meklib.hpp"
#include "core/sprtlib.hpp"
#include "draw_fixture.hpp"
#include "sample/sample_effects.hpp"

using namespace drawtest;

namespace {

class SampleEffectsTest : public DrawTest {
protected:
    void SetUp() override { start(true); }
    // The picture of the sprite after `steps` script steps.
    Picture after(SprtInf& s, int steps, const std::string& name) {
        for (int k = 0; k < steps; ++k) SprtInf::runScripts(&s, 1);
        beginFrame();
        m_rec->beginScene();
        m_rec->clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF000000, 1.0f);
        m_ctrl->drawSprt(&s);
        m_ctrl->flushSprtBatch();
        m_rec->endScene();
        Picture p = readBackBuffer(*m_rec);
        savePng(p, name);
        return p;
    }
};

}  // namespace

TEST_F(SampleEffectsTest, TheRingOpensOutAndFades) {
    anmbuild::Entry e = solidEntry(16, 0xFFFFFFFF, {{0, 0, 16, 16}});
    e.scripts = {sampleeffects::ring(0xFF80C0, 10.0f, 100.0f, 30, 255)};
    load({e});
    SprtInf& s = sprite(0);
    s.m_basePos = {320, 240, 0};  // where the miss happened
    SprtGroupInf::setScript(m_file, &s, 0);
    const Picture early = after(s, 10, "sample_effect_ring.png");
    // Ten steps in the rim is well out and bright; the centre has faded
    // from white towards the rim's colour.
    EXPECT_GT(rgbDistance(early.at(320 + 60, 240), 0xFF000000), 40);
    EXPECT_EQ(rgbDistance(early.at(320 + 140, 240), 0xFF000000), 0);
    const Picture late = after(s, 25, "sample_effect_ring_late.png");
    EXPECT_LT(rgbDistance(late.at(320 + 60, 240), 0xFF000000), rgbDistance(early.at(320 + 60, 240), 0xFF000000));
}

TEST_F(SampleEffectsTest, SparksFlyApartOnTheFreeGenerator) {
    anmbuild::Entry e = solidEntry(16, 0xFFFFFFFF, {{0, 0, 16, 16}});
    e.scripts = {sampleeffects::spark(0, 0xFFFFFF, 40.0f, 40.0f, 20)};
    load({e});
    g_rand.setSeed(5);
    const RandInf before = g_rand;
    std::vector<platform::Vec3> goals;
    for (int k = 0; k < 2; ++k) {
        SprtInf& s = sprite(0);
        SprtGroupInf::setScript(m_file, &s, 0);
        for (int n = 0; n < 20; ++n) SprtInf::runScripts(&s, 1);
        goals.push_back(s.m_pos);
        // 40 pixels out, whatever the direction.
        EXPECT_NEAR(std::hypot(s.m_pos.x, s.m_pos.y), 40.0f, 0.5f);
    }
    EXPECT_GT(std::hypot(goals[0].x - goals[1].x, goals[0].y - goals[1].y), 0.5f);
    EXPECT_EQ(g_rand.m_state, before.m_state);
    EXPECT_EQ(g_rand.m_steps, before.m_steps);
}
