// The sample's effect scripts run and drawn through the sprite manager on
// the OpenGL device: the miss's ring opens out and fades, its sparks fly
// apart without drawing from the game's generator, and the enemies' death
// bursts show and then end with their sparks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/meklib.hpp"
#include "core/sprtlib.hpp"
#include "draw_fixture.hpp"
#include "sample/sample_bullet.hpp"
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

TEST_F(SampleEffectsTest, EnemyDeathsBurstInTheirColourAndEndWithTheirSparks) {
    load(samplebullet::bulletAnm());
    // The four death effects side by side, as the enemy manager creates them.
    const int32_t scripts[] = {81, 84, 87, 90};
    for (int k = 0; k < 4; ++k) {
        const platform::Vec3 at = {80.0f + 90.0f * static_cast<float>(k), 240.0f, 0.0f};
        int32_t id = 0;
        m_ctrl->createSprt(4, &at, m_file, &id, scripts[k], 0);
        ASSERT_NE(id, 0);
    }
    auto worldCount = [&] {
        int n = 0;
        for (const SprtNode* node = m_ctrl->m_worldHead; node; node = node->next) ++n;
        return n;
    };
    EXPECT_EQ(worldCount(), 4 * 9);  // each with its eight sparks
    for (int n = 0; n < 6; ++n) m_ctrl->calcWorld();
    beginFrame();
    m_rec->beginScene();
    m_rec->clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF000000, 1.0f);
    m_ctrl->drawLayer(4);
    m_ctrl->flushSprtBatch();
    m_rec->endScene();
    const Picture p = readBackBuffer(*m_rec);
    savePng(p, "sample_effect_enemy_deaths.png");
    // Each burst is lit in its own colour around its centre: red, blue,
    // green and yellow (red and green over blue).
    auto light = [&](int cx, int cy) {
        std::array<int, 3> sum = {0, 0, 0};  // red, green, blue
        for (int y = cy - 20; y <= cy + 20; ++y)
            for (int x = cx - 20; x <= cx + 20; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += static_cast<int>(p.at(x, y) >> (16 - 8 * c) & 255);
        return sum;
    };
    const auto red = light(80, 240), blue = light(170, 240), green = light(260, 240), yellow = light(350, 240);
    EXPECT_GT(red[0], 2 * std::max(red[1], red[2]));
    EXPECT_GT(blue[2], 2 * blue[0]);
    EXPECT_GT(green[1], 2 * std::max(green[0], green[2]));
    EXPECT_GT(std::min(yellow[0], yellow[1]), 2 * yellow[2]);
    // 24 frames after their start none of them is left.
    for (int n = 6; n < 26; ++n) m_ctrl->calcWorld();
    EXPECT_EQ(worldCount(), 0);
}

TEST_F(SampleEffectsTest, ACardsFlashOpensOverTheFieldAndEnds) {
    load(samplebullet::bulletAnm());
    int32_t id = 0;
    m_ctrl->createSprt(10, nullptr, m_file, &id, 137, 0);  // placed by its script, as the card makes it
    ASSERT_NE(id, 0);
    for (int n = 0; n < 8; ++n) m_ctrl->calcWorld();
    beginFrame();
    m_rec->beginScene();
    m_rec->clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, 0xFF000000, 1.0f);
    m_ctrl->drawLayer(10);
    m_ctrl->flushSprtBatch();
    m_rec->endScene();
    const Picture p = readBackBuffer(*m_rec);
    savePng(p, "sample_effect_card_flash.png");
    // A ring round the field's centre (224, 240), wider than a bullet.
    int lit = 0;
    for (int x = 224 - 200; x <= 224 + 200; x += 4) lit += rgbDistance(p.at(x, 240), 0xFF000000) > 40 ? 1 : 0;
    EXPECT_GT(lit, 10);
    EXPECT_LT(rgbDistance(p.at(600, 20), 0xFF000000), 8);
    for (int n = 8; n < 31; ++n) m_ctrl->calcWorld();
    EXPECT_EQ(m_ctrl->findSprt(id), nullptr);
}
