// The text layer: creation and its failure, the queue and its limit, life,
// comma groups, glyph choice, widths and alignment, filtering, the camera
// changes of the passes and the immediate entry points.
#include <climits>
#include <cstring>
#include <vector>

#include "ascii_fixture.hpp"
#include "core/mother.hpp"

namespace {

// A copy of what the creation test compares for one task, taken while the task is still in its
// chain.
struct TaskSeen {
    int32_t priority;
    bool active;
    ChainFunc run;
};

// Walks the chain from the node after the root, so the root's own node is not counted. The result
// keeps the chain's order, which the creation test relies on when it expects the draw task of
// priority 45 before the one of 69.
std::vector<TaskSeen> tasksOf(funcChainInf& root, void* owner) {
    std::vector<TaskSeen> out;
    for (funcChainNode* n = root.m_node.m_next; n; n = n->m_next)
        if (n->m_task->m_owner == owner) out.push_back({n->m_task->m_priority, n->m_task->isActive(), n->m_task->m_run});
    return out;
}

// Filled by recordCamera while it stands in for the layer's camera function. It outlives a single
// test, so SetUp empties it, and a test that checks several passes clears it between them.
std::vector<int32_t> g_cameras;
void recordCamera(int32_t camera) { g_cameras.push_back(camera); }

// One expected or laid-out glyph, reduced to the values the tables compare. The colour defaults to
// opaque white, the layer's initial colour, so a table row names a colour only for a shadow.
struct Glyph {
    int32_t sprite;
    float x, y;
    uint32_t color = 0xFFFFFFFF;
    bool operator==(const Glyph&) const = default;
};

// Lets a failed comparison print readable glyphs. The stream is set back to decimal after the
// colour, or the numbers of the next glyph would come out in hex.
std::ostream& operator<<(std::ostream& os, const Glyph& g) {
    return os << "{" << g.sprite << ", " << g.x << ", " << g.y << ", " << std::hex << g.color << std::dec << "}";
}

}  // namespace

// Adds a ready layer to the fixture and replaces the camera function, so that camera changes can
// be read as a list of numbers.
class AsciiLayerTest : public AsciiTest {
protected:
    void SetUp() override {
        AsciiTest::SetUp();
        m_layer = createLayer();
        ASSERT_NE(m_layer, nullptr);
        g_cameras.clear();
        m_selectCamera = g_asciiSelectCamera;
        g_asciiSelectCamera = recordCamera;
    }
    // The saved camera function goes back first, because the pointer is global and would otherwise
    // carry the recorder into later tests.
    void TearDown() override {
        g_asciiSelectCamera = m_selectCamera;
        AsciiTest::TearDown();
    }

    // Gives layoutText room for kMaxGlyphs, then cuts the buffer to the count it returns.
    // Characters that merely step are therefore absent from the result.
    std::vector<Glyph> layout(const AsciiTextInf& e) {
        std::vector<AsciiGlyphInf> out(AsciiInf::kMaxGlyphs);
        out.resize(m_layer->layoutText(e, out.data()));
        std::vector<Glyph> glyphs;
        for (const AsciiGlyphInf& g : out) glyphs.push_back({g.m_sprite, g.m_x, g.m_y, g.m_color});
        return glyphs;
    }
    // The entry that the current style would queue.
    AsciiTextInf entry(const char* text, platform::Vec3 pos) {
        // Queues the text to have the current style copied, then takes it off again by lowering
        // the count. The queue must not be full: a dropped text would leave an older entry at the
        // end, and that one would be returned and removed.
        m_layer->addText(text, pos);
        AsciiTextInf e = m_layer->m_texts[m_layer->m_textCount - 1];
        m_layer->m_textCount--;
        return e;
    }
    // One frame of the chains with the layer's tasks switched on.
    void frame() {
        // The layer's tasks are created inactive, so without this the calc chain would not run the
        // layer's task and no text would age.
        for (funcChainInf* t : {m_layer->m_calcTask, m_layer->m_drawTask, m_layer->m_drawPanelTask}) t->setActive(true);
        m_funcCtrl->runCalcChain();
    }

    AsciiInf* m_layer = nullptr;
    AsciiCameraFn m_selectCamera = nullptr;
};

TEST_F(AsciiTest, CreationTakesTheFileAndRegistersThreeInactiveTasks) {
    AsciiInf* layer = createLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(g_asciiInf, layer);
    EXPECT_EQ(layer->getSize(), int32_t(sizeof(AsciiInf)));
    EXPECT_EQ(layer->m_anim, m_ctrl->anim(AsciiInf::kAnimSlot));
    EXPECT_EQ(layer->m_glyph.m_spriteIndex, 0);
    EXPECT_EQ(layer->m_color, 0xFFFFFFFFu);
    EXPECT_EQ(layer->m_scale.x, 1.0f);
    EXPECT_EQ(layer->m_scale.y, 1.0f);
    EXPECT_EQ(layer->m_alignH, 1);
    EXPECT_EQ(layer->m_alignV, 1);
    EXPECT_EQ(layer->m_advance0, 9);
    EXPECT_EQ(layer->m_font, 0);
    EXPECT_EQ(layer->m_life, 0);
    EXPECT_EQ(layer->m_camera, 0);

    const auto calc = tasksOf(m_funcCtrl->m_calcRoot, layer);
    ASSERT_EQ(calc.size(), 1u);
    EXPECT_EQ(calc[0].priority, 4);
    EXPECT_FALSE(calc[0].active);
    EXPECT_EQ(calc[0].run, &AsciiInf::onCalc);
    const auto draw = tasksOf(m_funcCtrl->m_drawRoot, layer);
    ASSERT_EQ(draw.size(), 2u);
    EXPECT_EQ(draw[0].priority, 45);
    EXPECT_EQ(draw[0].run, &AsciiInf::onDrawPanel);
    EXPECT_EQ(draw[1].priority, 69);
    EXPECT_EQ(draw[1].run, &AsciiInf::onDraw);
    EXPECT_FALSE(draw[0].active || draw[1].active);

    // From here on the layer pointer serves as an address to search the chains for and must not be
    // dereferenced.
    AsciiInf::deleteGlobal();
    EXPECT_EQ(g_asciiInf, nullptr);
    EXPECT_TRUE(tasksOf(m_funcCtrl->m_calcRoot, layer).empty());
    EXPECT_TRUE(tasksOf(m_funcCtrl->m_drawRoot, layer).empty());
    EXPECT_EQ(m_ctrl->anim(AsciiInf::kAnimSlot), nullptr);
    AsciiInf::deleteGlobal();  // none left: nothing happens
}

TEST_F(AsciiTest, MissingFileFailsCreationWithTheLogLine) {
    mount({{"other.anm", anmbuild::build({asciiEntry()}).bytes}});
    // Counts every node whoever owns it, since a failed creation returns no layer by which tasks
    // could be picked out. Equal counts before and after show that no task stayed registered.
    auto count = [](funcChainInf& root) {
        int n = 0;
        for (funcChainNode* node = root.m_node.m_next; node; node = node->m_next) ++n;
        return n;
    };
    const int calc = count(m_funcCtrl->m_calcRoot), draw = count(m_funcCtrl->m_drawRoot);
    EXPECT_EQ(AsciiInf::create(), nullptr);
    EXPECT_EQ(g_asciiInf, nullptr);
    EXPECT_EQ(log(), "Data is corrupt.\r\n");
    EXPECT_TRUE(g_log.m_error);
    EXPECT_EQ(count(m_funcCtrl->m_calcRoot), calc);
    EXPECT_EQ(count(m_funcCtrl->m_drawRoot), draw);
}

// Grouping applies to values from 1000 up; negative numbers are printed plain, so -1234567 gets no
// commas while 1234567 becomes 1,234,567.
TEST_F(AsciiLayerTest, CommaNumbersGroupThousands) {
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {{999, "999"},
                 {1000, "1,000"},
                 {1234567, "1,234,567"},
                 {999999, "999,999"},
                 {1000000000, "1,000,000,000"},
                 {INT32_MAX, "2,147,483,647"},
                 {0, "0"},
                 {-5, "-5"},
                 {-1234567, "-1234567"},
                 {INT32_MIN, "-2147483648"}};
    for (const auto& c : cases) {
        m_layer->addCommaNumber(c.value, {});
        EXPECT_STREQ(m_layer->m_texts[m_layer->m_textCount - 1].m_text, c.text);
    }
}

TEST_F(AsciiLayerTest, QueueHolds320TextsAndDropsTheRest) {
    // Runs one step past the limit, making 321 texts. The extra one has font 3 and the text "320",
    // so if it replaced the last entry instead of being dropped, the checks on text, position and
    // font below would show it.
    for (int i = 0; i <= AsciiInf::kQueueSize; ++i) {
        m_layer->m_font = i == AsciiInf::kQueueSize ? 3 : 0;
        m_layer->addFormatText({float(i), 0, 0}, "%d", i);
    }
    m_layer->addSmallFormatText({}, "small");
    m_layer->addCommaNumber(5, {});
    ASSERT_EQ(m_layer->m_textCount, AsciiInf::kQueueSize);
    const AsciiTextInf& last = m_layer->m_texts[AsciiInf::kQueueSize - 1];
    EXPECT_STREQ(last.m_text, "319");
    EXPECT_EQ(last.m_pos.x, 319.0f);
    EXPECT_EQ(last.m_font, 0);
}

TEST_F(AsciiLayerTest, QueuedTextsCopyTheStyleAndAreCut) {
    m_layer->m_color = 0x80112233;
    m_layer->m_scale = {2.0f, 3.0f};
    m_layer->m_camera = 1;
    m_layer->m_shadow = 1;
    m_layer->setFont(2);
    m_layer->setPass(1);
    m_layer->m_life = 7;
    m_layer->setAlign(2, 0);
    // The format pads "x" to 300 characters, which are cut to 255 plus the terminating zero.
    m_layer->addFormatText({1, 2, 3}, "%300s", "x");
    m_layer->addSmallFormatText({4, 5, 6}, "%s", "small");
    // Set after both texts were queued: the entries must keep alpha 0x80 while the layer's own
    // colour changes. Of 0x1FF the low eight bits count, giving 0xFF.
    m_layer->setAlpha(0x1FF);
    ASSERT_EQ(m_layer->m_textCount, 2);
    const AsciiTextInf& a = m_layer->m_texts[0];
    EXPECT_EQ(std::strlen(a.m_text), 255u);
    EXPECT_EQ(a.m_pos.z, 3.0f);
    EXPECT_EQ(a.m_color, 0x80112233u);
    EXPECT_EQ(a.m_scale.y, 3.0f);
    EXPECT_EQ(a.m_camera, 1);
    EXPECT_EQ(a.m_shadow, 1);
    EXPECT_EQ(a.m_font, 2);
    EXPECT_EQ(a.m_pass, 1);
    EXPECT_EQ(a.m_life, 7);
    EXPECT_EQ(a.m_alignH, 2);
    EXPECT_EQ(a.m_alignV, 0);
    // The small variant queues with font 1 whatever the current font is, and leaves the layer's
    // font 2 in place.
    EXPECT_EQ(m_layer->m_texts[1].m_font, 1);
    EXPECT_STREQ(m_layer->m_texts[1].m_text, "small");
    EXPECT_EQ(m_layer->m_font, 2);
    EXPECT_EQ(m_layer->m_color, 0xFF112233u);
    // Data text given as the text is never read as a format.
    m_layer->addText("100%s%n", {});
    EXPECT_STREQ(m_layer->m_texts[2].m_text, "100%s%n");
}

TEST_F(AsciiLayerTest, TextsLiveForLifePlusOneFrames) {
    // Queued during a frame (after the layer's calc): drawn in that frame
    // and in `life` more.
    std::vector<std::string> drawn;
    auto queued = [&] {
        std::string s;
        for (int i = 0; i < m_layer->m_textCount; ++i) s += m_layer->m_texts[i].m_text;
        return s;
    };
    // A first frame with an empty queue, so that the texts are added after a calc as in play. With
    // the three frames of the loop it makes the frame count 4.
    frame();
    m_layer->m_life = 2;
    m_layer->addText("A", {});
    m_layer->m_life = 0;
    m_layer->addText("B", {});
    m_layer->m_life = 1;
    m_layer->addText("C", {});
    drawn.push_back(queued());
    for (int f = 0; f < 3; ++f) {
        frame();
        drawn.push_back(queued());
    }
    // B with life 0 goes at the first calc, C with life 1 at the second and A with life 2 at the
    // third. B leaves from the middle, and A and C keep their order.
    EXPECT_EQ(drawn, (std::vector<std::string>{"ABC", "AC", "A", ""}));
    EXPECT_EQ(m_layer->m_frame, 4);
}

TEST_F(AsciiLayerTest, GlyphsAlignmentAndAdvances) {
    // The defaults are font 0 at scale 1, left- and top-aligned without shadow, so a row lists no
    // more than it changes.
    struct Style {
        int32_t font = 0;
        float scale = 1.0f;
        int32_t alignH = 1, alignV = 1;
        int32_t shadow = 0;
    };
    // Each row lays its text out at x 100, y 50. In font 2, "1.5" steps 7 + 4 + 7 = 18, so
    // centring starts it at 91 and the next glyphs stand at 98 and 102. For right alignment the
    // newline counts as a step: "12\n34" is 5 x 9 = 45 wide and starts at 55. Font 1 takes sprite
    // code - 32 + 98, so 'a' is 163 and 0xFF would be 321, beyond the 263 sprites. "\xff" and "a"
    // are separate literals because a hex escape would otherwise take the 'a' as a digit.
    const struct {
        const char* what;
        const char* text;
        Style style;
        std::vector<Glyph> glyphs;
    } cases[] = {
        {"centred font 2: 18 wide, 9 to the left", "1.5", {2, 1, 0, 1},
         {{228, 91, 50}, {242, 98, 50}, {232, 102, 50}}},
        {"font 5 at scale 2", "1.5", {5, 2, 0, 1}, {{228, 82, 50}, {242, 96, 50}, {232, 104, 50}}},
        {"font 2 signs", "/:-*%$", {2}, {{237, 100, 50}, {238, 107, 50}, {239, 114, 50}, {240, 121, 50},
                                         {241, 128, 50}, {262, 135, 50}}},
        {"font 0 at scale 2", "AB", {0, 2}, {{33, 100, 50}, {34, 118, 50}}},
        {"right-aligned two lines: the second starts at x", "12\n34", {0, 1, 2, 1},
         {{17, 55, 50}, {18, 64, 50}, {19, 100, 64}, {20, 109, 64}}},
        {"font 1 centred vertically, space steps", "a b", {1, 1, 1, 0}, {{163, 100, 45.5f}, {164, 114, 45.5f}}},
        {"font 0 bottom-aligned", "A", {0, 1, 1, 2}, {{33, 100, 36}}},
        {"font 3: comma 3 lower and narrow, y from the text", "1,2", {3, 1, 1, 2},
         {{244, 100, 50}, {257, 112, 53}, {245, 116, 50}}},
        {"font 3 centred: comma counts 4", "1,2", {3, 1, 0, 1}, {{244, 86, 50}, {257, 98, 53}, {245, 102, 50}}},
        {"font 4 signs", "s/.*", {4}, {{255, 100, 50}, {253, 112, 50}, {254, 124, 50}, {256, 136, 50}}},
        {"shadow first, 2 right and down, black at half alpha", "A", {0, 1, 1, 1, 1},
         {{33, 102, 52, 0x7F000000}, {33, 100, 50}}},
        {"codes are unsigned; missing sprites draw nothing but step", "\x1f\xe9\x1f", {0},
         {{201, 109, 50}}},
        {"font 1 past the file's sprites", "\xff" "a", {1}, {{163, 107, 50}}},
        {"font above 5 keeps the glyph sprite", "AB", {6}, {{-1, 100, 50}, {-1, 109, 50}}},
        {"negative font likewise", "A", {-1}, {{-1, 100, 50}}},
    };
    for (const auto& c : cases) {
        m_layer->m_font = c.style.font;
        m_layer->m_scale = {c.style.scale, c.style.scale};
        m_layer->setAlign(c.style.alignH, c.style.alignV);
        m_layer->m_shadow = c.style.shadow;
        EXPECT_EQ(layout(entry(c.text, {100, 50, 0})), c.glyphs) << c.what;
    }
    m_layer->m_shadow = 0;
    m_layer->setFont(0);
    m_layer->setAlign(1, 1);
    m_layer->m_scale = {1, 1};
    // Font 0 takes its step from this field, so B moves from 109 to 112.
    m_layer->m_advance0 = 12;
    EXPECT_EQ(layout(entry("AB", {100, 50, 0})), (std::vector<Glyph>{{33, 100, 50}, {34, 112, 50}}));
    m_layer->resetAdvance();
    EXPECT_EQ(m_layer->m_advance0, 9);
    EXPECT_EQ(m_layer->textWidth("1.5", 2, 1.0f), 18.0f);
    EXPECT_EQ(m_layer->textWidth("1.5", 5, 3.0f), 54.0f);
    // Three steps of 7 at scale 2 make 42: the newline is counted in the width here too.
    EXPECT_EQ(m_layer->textWidth("ab\n", 1, 2.0f), 42.0f);
}

// Font 0 is point-filtered at scales other than 1, fonts 4 and 5 already at scale 1, and the
// remaining listed fonts not even when enlarged.
TEST_F(AsciiLayerTest, PointFilteringByFontAndScale) {
    const struct {
        int32_t font;
        float scale;
        bool point;
    } cases[] = {{0, 1.0f, false}, {0, 2.0f, true}, {0, 0.5f, true}, {1, 2.0f, false}, {2, 1.0f, false},
                 {3, 1.5f, false}, {4, 1.0f, true}, {5, 1.0f, true},  {9, 1.0f, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(AsciiInf::usesPointFilter(c.font, c.scale), c.point) << c.font << " " << c.scale;
        m_layer->m_font = c.font;
        // The vertical scale stays 1, so the horizontal one alone must bring about the choice.
        m_layer->m_scale = {c.scale, 1.0f};
        m_layer->drawFormatText({10, 10, 0}, "8");
        // The same glyph sprite is reused from case to case, so the flag must also be cleared
        // again when a case without it follows one with it.
        EXPECT_EQ((m_layer->m_glyph.m_flags2 & SPRT2_POINT_FILTER) != 0, c.point) << c.font << " " << c.scale;
    }
}

TEST_F(AsciiLayerTest, PassesChangeCameraOnlyBetweenDifferentChoices) {
    // Choice 1 is camera 0 (the play field), 0 camera 1 (the screen); a
    // pass starts out on camera 0 and always ends on camera 1.
    for (int32_t choice : {1, 1, 0, 1}) {
        m_layer->m_camera = choice;
        m_layer->addText("x", {});
    }
    m_layer->setPass(1);
    m_layer->m_camera = 1;
    m_layer->addText("p", {});
    AsciiInf::onDraw(m_layer);
    // The two texts of choice 1 need no change from the starting camera 0, the third switches to
    // 1, the fourth back to 0, and the end of the pass to 1. The panel text "p" adds nothing.
    EXPECT_EQ(g_cameras, (std::vector<int32_t>{1, 0, 1}));
    g_cameras.clear();
    AsciiInf::onDrawPanel(m_layer);
    // The panel pass differs: it selects camera 1 twice and never camera 0, although its text has
    // choice 1.
    EXPECT_EQ(g_cameras, (std::vector<int32_t>{1, 1}));
    g_cameras.clear();
    // Drawing leaves the texts in the queue, so they are removed by hand before the next case.
    m_layer->m_textCount = 0;
    m_layer->setPass(0);
    m_layer->m_camera = 0;
    m_layer->addText("y", {});
    m_layer->addText("z", {});
    AsciiInf::onDraw(m_layer);
    // Both texts use camera 1, so the pass is already there at its end and does not select it
    // again.
    EXPECT_EQ(g_cameras, (std::vector<int32_t>{1}));
    g_cameras.clear();
    m_layer->m_textCount = 0;
    AsciiInf::onDraw(m_layer);
    EXPECT_EQ(g_cameras, (std::vector<int32_t>{1}));
}

TEST_F(AsciiLayerTest, EachPassDrawsOnlyItsTexts) {
    m_layer->addText("A", {10, 20, 0});
    m_layer->setPass(1);
    m_layer->addText("B", {30, 40, 0});
    AsciiInf::onDraw(m_layer);
    // m_glyph is the one sprite through which the glyphs are drawn, so after a pass it still holds
    // the last glyph of that pass. Had the first pass also drawn "B", its sprite would be found
    // here.
    EXPECT_EQ(m_layer->m_glyph.m_spriteIndex, 'A' - 32);
    EXPECT_EQ(m_layer->m_glyph.m_pos.x, 10.0f);
    AsciiInf::onDrawPanel(m_layer);
    EXPECT_EQ(m_layer->m_glyph.m_spriteIndex, 'B' - 32);
    EXPECT_EQ(m_layer->m_glyph.m_pos.y, 40.0f);
}

TEST_F(AsciiLayerTest, ImmediateTextIsDrawnAndNotQueued) {
    m_layer->drawCommaNumber(1000, {100, 50, 0.5f});
    EXPECT_EQ(m_layer->m_textCount, 0);
    // The last glyph drawn: the final '0' of "1,000".
    EXPECT_EQ(m_layer->m_glyph.m_spriteIndex, '0' - 32);
    // The fifth character of "1,000" stands four steps of 9 behind x 100.
    EXPECT_EQ(m_layer->m_glyph.m_pos.x, 136.0f);
    EXPECT_EQ(m_layer->m_glyph.m_pos.z, 0.5f);
    EXPECT_EQ(m_layer->m_glyph.m_width, 8.0f);
    m_layer->setAlpha(0x80);
    m_layer->drawFormatText({0, 0, 0}, "%c", 'Q');
    EXPECT_EQ(m_layer->m_textCount, 0);
    EXPECT_EQ(m_layer->m_glyph.m_spriteIndex, 'Q' - 32);
    EXPECT_EQ(m_layer->m_glyph.m_color, 0x80FFFFFFu);
    // The immediate calls leave the camera as the caller set it.
    EXPECT_TRUE(g_cameras.empty());
}

TEST_F(AsciiLayerTest, GlyphsGoIntoTheSpriteBatchAsSnappedQuads) {
    g_mother.setupCameras();
    m_ctrl->invalidateSprtRenderState();
    // The batch position and draw count are taken beforehand, because the checks below need the
    // growth caused by this text alone.
    const uint32_t start = m_ctrl->m_batchWrite, calls = m_ctrl->m_drawCalls;
    // Ten characters of which one has no sprite, one a space; with shadows.
    m_layer->m_shadow = 1;
    m_layer->addText("12345 678\x1f", {100.3f, 50, 0});
    AsciiInf::onDraw(m_layer);
    m_ctrl->flushSprtBatch();
    // Eight of the ten characters have a visible glyph, each drawn as a shadow and a glyph quad of
    // 6 vertices: 96 in total, sent in a single draw call.
    EXPECT_EQ(m_ctrl->m_batchWrite - start, 2u * 8 * 6);
    EXPECT_EQ(m_ctrl->m_drawCalls - calls, 1u);
    // The first shadow: 8 x 14 from x 102.3 snapped to pixel centres.
    const sprtVERTEXC& v = m_ctrl->m_batch[start];
    EXPECT_EQ(v.x, 101.5f);
    EXPECT_EQ(v.y, 51.5f);
    EXPECT_EQ(v.color, 0x7F000000u);
    // The second quad is the first character's own glyph, so shadow and glyph alternate in the
    // batch. Its x of 100.3 is rounded to 100 and moved by half a pixel to 99.5.
    const sprtVERTEXC& w = m_ctrl->m_batch[start + 6];
    EXPECT_EQ(w.x, 99.5f);
    EXPECT_EQ(w.color, 0xFFFFFFFFu);
}
