// Score pop-ups: their digits, the rise over 60 frames, the glyphs of the
// fade, the alpha by the distance to the player and the ring of ten; and
// what a pick-up shows.

#include "stage_world.hpp"

namespace {

using stagetest::StageWorld;
using platform::Vec3;

class PopUps : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        ASSERT_NE(start(), nullptr);
        placePlayer(0.0f, 400.0f);
    }
    static const SmollScoreSlotInf& slot(int i) { return g_smollScoreInf->m_slots[i]; }
    // The digits of a slot, most significant first.
    static std::string digits(const SmollScoreSlotInf& s) {
        std::string out;
        for (int i = s.m_digitCount - 1; i >= 0; --i) out += static_cast<char>(s.m_digits[i] == 10 ? '*' : '0' + s.m_digits[i]);
        return out;
    }
};

TEST_F(PopUps, DigitsOfTheValue) {
    struct Case {
        int32_t value;
        const char* shown;
    } cases[] = {{0, "0"}, {7, "7"}, {200, "200"}, {1000000000, "1000000000"}, {INT32_MAX, "2147483647"}, {-1, "*"},
                 {-5000, "*"}};
    int i = 0;
    for (const Case& c : cases) {
        g_smollScoreInf->add(c.value, Vec3{0.0f, 100.0f, 0.0f}, 0xFFFFFF00u);
        EXPECT_EQ(digits(slot(i)), c.shown) << c.value;
        EXPECT_EQ(slot(i).m_active, 1);
        ++i;
    }
}

TEST_F(PopUps, RisesThirtyPixelsOverSixtyFramesThenGoes) {
    g_smollScoreInf->add(100, Vec3{10.0f, 200.0f, 0.0f}, 0xFFFFFFFFu);
    frames(60);
    EXPECT_EQ(slot(0).m_active, 1);
    EXPECT_FLOAT_EQ(slot(0).m_pos.y, 170.0f);
    frame();  // age 61: gone
    EXPECT_EQ(slot(0).m_active, 0);
    // At half speed it rises half as far in the same frames.
    g_smollScoreInf->add(100, Vec3{10.0f, 200.0f, 0.0f}, 0xFFFFFFFFu);
    g_gameSpeed.setSpeed(0.5f);
    frames(10);
    g_gameSpeed.setSpeed(1.0f);
    EXPECT_FLOAT_EQ(slot(1).m_pos.y, 197.5f);
}

TEST_F(PopUps, TheEleventhTakesTheOldestSlot) {
    for (int n = 0; n < 10; ++n) g_smollScoreInf->add(n, Vec3{0.0f, 100.0f, 0.0f}, 0xFFFFFFFFu);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(slot(n).m_active, 1);
    g_smollScoreInf->add(42, Vec3{0.0f, 300.0f, 0.0f}, 0xFFFFFFFFu);
    EXPECT_EQ(digits(slot(0)), "42");
    EXPECT_FLOAT_EQ(slot(0).m_pos.y, 300.0f);
    EXPECT_EQ(digits(slot(1)), "1");
    EXPECT_EQ(g_smollScoreInf->m_cursor, 1);
}

TEST_F(PopUps, GlyphsByAgeAndAlphaByDistance) {
    EXPECT_EQ(SmollScoreInf::glyphScriptOf(3, 0), 199);
    EXPECT_EQ(SmollScoreInf::glyphScriptOf(3, 51), 199);
    EXPECT_EQ(SmollScoreInf::glyphScriptOf(3, 52), 210);
    EXPECT_EQ(SmollScoreInf::glyphScriptOf(3, 55), 210);
    EXPECT_EQ(SmollScoreInf::glyphScriptOf(3, 56), 220);
    EXPECT_EQ(SmollScoreInf::glyphScriptOf(10, 0), 206);
    EXPECT_EQ(SmollScoreInf::glyphScriptOf(10, 58), 206);
    // 48 within 64 pixels, 208 beyond 128, linear between:
    // 48 + (5 x 10000 - 20480) / 384 = 48 + 76.
    EXPECT_EQ(SmollScoreInf::alphaForDistance(0), 48u);
    EXPECT_EQ(SmollScoreInf::alphaForDistance(4096), 48u);
    EXPECT_EQ(SmollScoreInf::alphaForDistance(10000), 124u);
    EXPECT_EQ(SmollScoreInf::alphaForDistance(16384), 208u);
    EXPECT_EQ(SmollScoreInf::alphaForDistance(100000), 208u);
}

TEST_F(PopUps, DrawsOneQuadPerDigitCentredOnTheSlot) {
    g_smollScoreInf->add(1234, Vec3{50.0f, 300.0f, 0.0f}, 0xFF00FF00u);  // 104 pixels from the player
    frames(10);
    drawFrame();
    // The glyph last drawn is the last digit: x = 50 - 4 x 8 / 2 + 224 + 3 x 8.
    const SprtInf& g = g_smollScoreInf->m_sprite;
    EXPECT_FLOAT_EQ(g.m_pos.x, 50.0f - 16.0f + 224.0f + 24.0f);
    EXPECT_FLOAT_EQ(g.m_pos.y, slot(0).m_pos.y + 16.0f);
    EXPECT_EQ(g.m_spriteIndex, 196 + 4);
    const float dx = 50.0f - g_playerInf->m_pos.x, dy = slot(0).m_pos.y - g_playerInf->m_pos.y;
    const int32_t d2 = static_cast<int32_t>(dx * dx + dy * dy + 0.5f);
    EXPECT_EQ(g.m_color, 0x0000FF00u | SmollScoreInf::alphaForDistance(d2) << 24);
}

TEST_F(PopUps, APointItemShowsItsValue) {
    placePlayer(0.0f, 100.0f);
    frame();
    g_itemInf->spawn(ITEM_POINT, g_playerInf->m_pos, -kPi / 2.0f, 0.0f);
    frame();
    EXPECT_EQ(digits(slot(0)), "100");
    EXPECT_EQ(slot(0).m_colour, 0xFFFFFF00u);
}

}  // namespace
