// The frame-rate counter: the rate over one-second windows with frame skip,
// the full-speed totals and when they are held, and what it draws.
#include <cstring>

#include "core/frame.hpp"
#include "game/ascii.hpp"
#include "game/fps.hpp"
#include "sample/sample_ascii.hpp"
#include "loading_fixture.hpp"

namespace loadtest {
namespace {

class FpsTest : public LoadingTest {
protected:
    void SetUp() override {
        LoadingTest::SetUp();
        m_fps = FPSInf::create();
        ASSERT_NE(m_fps, nullptr);
    }
    void TearDown() override {
        FPSInf::deleteGlobal();
        g_fpsGameFlags = nullptr;
        g_mother.m_config.m_frameSkip = 0;
        LoadingTest::TearDown();
    }

    // One second of `presents` evenly spaced presents after the one at
    // `from`.
    void second(double from, int presents) {
        for (int n = 1; n <= presents; ++n) m_fps->measureAt(from + n / static_cast<double>(presents));
    }

    FPSInf* m_fps = nullptr;
    uint32_t m_gameFlags = 0;  // stands for the game object's flag word
};

TEST_F(FpsTest, CreationRegistersTheDrawTaskAndTheMeasureHook) {
    EXPECT_EQ(g_fpsInf, m_fps);
    EXPECT_EQ(m_fps->m_flags & FPSInf::kFlagCreated, FPSInf::kFlagCreated);
    ASSERT_NE(m_fps->task(0), nullptr);
    EXPECT_EQ(m_fps->task(0)->m_priority, FPSInf::kDrawPriority);
    EXPECT_TRUE(m_fps->task(0)->isActive());
    EXPECT_NE(g_fpsMeasure, nullptr);
    FPSInf::deleteGlobal();
    m_fps = nullptr;
    EXPECT_EQ(g_fpsInf, nullptr);
    EXPECT_EQ(g_fpsMeasure, nullptr);
    // The task is gone from the draw chain: a pass calls nothing of it.
    for (funcChainNode* n = m_funcCtrl->m_drawRoot.m_node.m_next; n; n = n->m_next)
        EXPECT_NE(n->m_task->m_run, &FPSInf::drawRate);
}

TEST_F(FpsTest, RateAndTotalsPerSecond) {
    uint32_t& game = m_gameFlags;
    game = 0x80;
    g_fpsGameFlags = &game;
    const struct {
        const char* name;
        int frameSkip;
        int presents;
        uint32_t gameFlags;
        float rate;
        double expected;
        double achieved;
    } cases[] = {
        {"steady 60", 0, 60, 0, 60.0f, 60, 60},
        {"frame skip 2 at 20 pictures", 2, 20, 0, 60.0f, 60, 60},
        {"58 counts as full speed", 0, 58, 0, 58.0f, 60, 60},
        {"50 adds 50", 0, 50, 0, 50.0f, 60, 50},
        {"loading holds the totals", 0, 60, 0x4, 60.0f, 0, 0},
        {"a menu holds the totals", 0, 60, 0x10, 60.0f, 0, 0},
    };
    double t = 100.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_mother.m_config.m_frameSkip = static_cast<uint8_t>(c.frameSkip);
        m_fps->m_lastTime = t;
        m_fps->m_frames = 0;
        m_fps->m_expectedFrames = m_fps->m_achievedFrames = 0;
        game = 0x80 | c.gameFlags;
        // A present at the start, then two seconds: each window closes at
        // its last present, which already counts for the next one.
        m_fps->measureAt(t);
        second(t, c.presents);
        second(t + 1.0, c.presents);
        EXPECT_FLOAT_EQ(m_fps->m_rate, c.rate);
        EXPECT_DOUBLE_EQ(m_fps->m_expectedFrames, 2 * c.expected);
        EXPECT_DOUBLE_EQ(m_fps->m_achievedFrames, 2 * c.achieved);
        EXPECT_EQ(game & 0x80, 0u);
        t += 10.0;
    }
}

TEST_F(FpsTest, WithoutAGameNoTotalsAndAClockThatGoesBackRestarts) {
    m_fps->m_lastTime = 50.0;
    m_fps->measureAt(50.0);
    second(50.0, 60);
    EXPECT_FLOAT_EQ(m_fps->m_rate, 60.0f);
    EXPECT_EQ(m_fps->m_expectedFrames, 0.0);
    // An earlier time becomes the new start: no window closes at once.
    m_fps->measureAt(10.0);
    EXPECT_EQ(m_fps->m_lastTime, 10.0);
    m_fps->measureAt(10.5);
    EXPECT_FLOAT_EQ(m_fps->m_rate, 60.0f);
}

TEST_F(FpsTest, DrawsTheRateInItsColourExceptInTheTitleAndTheEnding) {
    mount(dataFiles());
    m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
    ASSERT_NE(AsciiInf::create(), nullptr);
    const struct {
        float rate;
        int32_t scene;
        const char* text;
        uint32_t color;
    } cases[] = {
        {60.0f, SCENE_GAME, "60.0fps", 0xFFFFFFFF}, {39.96f, SCENE_GAME, "40.0fps", 0xFFA0A0FF},
        {35.0f, SCENE_LOADING, "35.0fps", 0xFFA0A0FF}, {29.0f, SCENE_GAME, "29.0fps", 0xFF5050FF},
        {60.0f, SCENE_TITLE, nullptr, 0}, {60.0f, SCENE_ENDING, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.scene);
        g_asciiInf->m_textCount = 0;
        g_mother.m_requestedScene = c.scene;
        m_fps->m_rate = c.rate;
        EXPECT_EQ(FPSInf::drawRate(m_fps), 1);
        if (!c.text) {
            EXPECT_EQ(g_asciiInf->m_textCount, 0);
            continue;
        }
        ASSERT_EQ(g_asciiInf->m_textCount, 1);
        const AsciiTextInf& t = g_asciiInf->m_texts[0];
        EXPECT_STREQ(t.m_text, c.text);
        EXPECT_EQ(t.m_color, c.color);
        EXPECT_EQ(t.m_pos.x, 588.0f);
        EXPECT_EQ(t.m_pos.y, 470.0f);
        EXPECT_EQ(g_asciiInf->m_color, 0xFFFFFFFFu);
    }
    g_asciiInf->m_textCount = 0;
    // Without the text layer nothing is drawn.
    AsciiInf::deleteGlobal();
    g_mother.m_requestedScene = SCENE_GAME;
    EXPECT_EQ(FPSInf::drawRate(m_fps), 1);
}

// With the sample's glyphs the counter "60.0fps" at (588, 470) lies inside
// the 640 x 480 picture: seven characters in the 52 pixels right of x 588.
TEST_F(FpsTest, TheCounterFitsInThePictureWithTheSampleGlyphs) {
    mount({{"ascii.anm", sampleascii::asciiAnm()}});
    m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
    ASSERT_NE(AsciiInf::create(), nullptr);
    g_mother.m_requestedScene = SCENE_GAME;
    m_fps->m_rate = 60.0f;
    ASSERT_EQ(FPSInf::drawRate(m_fps), 1);
    ASSERT_EQ(g_asciiInf->m_textCount, 1);
    const AsciiTextInf& t = g_asciiInf->m_texts[0];
    ASSERT_STREQ(t.m_text, "60.0fps");
    AsciiGlyphInf glyphs[AsciiInf::kMaxGlyphs];
    ASSERT_EQ(g_asciiInf->layoutText(t, glyphs), 7);
    const SprtGroupInf* file = g_asciiInf->m_anim;
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const SprtDataInf& sprite = file->m_sprites[glyphs[k].m_sprite];
        EXPECT_GE(glyphs[k].m_x, 588.0f);
        EXPECT_LE(glyphs[k].m_x + sprite.m_width * t.m_scale.x, 640.0f);
        EXPECT_LE(glyphs[k].m_y + sprite.m_height * t.m_scale.y, 480.0f);
    }
}

}  // namespace
}  // namespace loadtest
