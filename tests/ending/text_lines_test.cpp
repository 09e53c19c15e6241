// The sample data's text lines in the system text file: the dialogue box's
// two lines and their annotations (scripts 0-3) and the ending's five lines
// (scripts 68-72) each get a rectangle of their own in a blank texture, sit
// where their screen needs them, and show only between interrupt 2 and the
// next interrupt 3 (or 1, the dialogue box closing).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "game/menu/ending.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "sample/sample_ending.hpp"
#include "support/test_support.hpp"

namespace {

class SampleTextLines : public ::testing::Test {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        m_device = platform::createNullDevice(platform::PresentParams{});
        ASSERT_NE(m_device, nullptr);
        g_funcCtrl = &m_chains;
        m_ctrl = std::make_unique<SprtCtrlInf>(m_device.get());
        g_sprtCtrl = m_ctrl.get();
        // The file as the sample data starts it: a first entry with 83
        // scripts that end at once, which the text lines replace.
        anmbuild::Entry first = anmbuild::Entry::generated("@", 16, 16);
        first.sprites = {{0, 0, 16, 16}};
        for (int n = 0; n < 83; ++n) first.scripts.push_back({anmbuild::instr(SPRTOP_END, 0)});
        std::vector<anmbuild::Entry> file = {first};
        sampleending::addTextLines(file);
        const std::string path = (m_dir / "kirot.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, {{"text.anm", anmbuild::build(file).bytes}}), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
        m_ctrl->loadAnim(0, "text.anm");
        ASSERT_NE(m_ctrl->anim(0), nullptr);
    }
    void TearDown() override {
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
        m_ctrl.reset();
        g_sprtCtrl = nullptr;
        g_funcCtrl = nullptr;
        g_arcFile.close();
    }

    SprtInf* line(int32_t script) {
        int32_t id = 0;
        m_ctrl->createSprt(kEndingSpriteLayer, nullptr, m_ctrl->anim(0), &id, script, 0);
        return id ? m_ctrl->findSprt(id) : nullptr;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) m_chains.runCalcChain();
    }
    static uint32_t alpha(const SprtInf* s) { return s->m_color >> 24; }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Device> m_device;
    FuncCtrlInf m_chains;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
};

struct Place {
    int32_t script;
    float x, y;      // top-left corner on the screen
    float minWidth;  // room for a line of text across
};

// Dialogue lines inside the play field (x 32..416, y 16..464) near its
// bottom, above the token display (from y 431), the card's name plate along
// the field's top, the ending's lines under its pictures (which end at
// y 304), all 16-pixel text in rows of 20 (annotations 10).
constexpr Place kPlaces[] = {
    {0, 40, 370, 340}, {1, 40, 396, 340}, {2, 40, 360, 340}, {3, 40, 386, 340}, {74, 80, 32, 384},
    {68, 96, 328, 448}, {69, 96, 348, 448}, {70, 96, 368, 448}, {71, 96, 388, 448}, {72, 96, 408, 448},
};

TEST_F(SampleTextLines, EveryLineHasItsOwnRectangleAndItsPlace) {
    std::vector<const SprtDataInf*> records;
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.script);
        SprtInf* s = line(p.script);
        ASSERT_NE(s, nullptr);
        frames(1);
        const SprtDataInf* r = s->m_sprite;
        ASSERT_NE(r, nullptr) << "the script shows no sprite to print into";
        ASSERT_NE(r->m_tex, nullptr);
        EXPECT_EQ(r->m_tex->m_flags & SPRTTEX_RENDER_TARGET, 0u);
        EXPECT_GE(r->m_width, p.minWidth);
        EXPECT_LE(r->m_right, r->m_texWidth);
        EXPECT_LE(r->m_bottom, r->m_texHeight);
        EXPECT_FLOAT_EQ(s->m_pos.x, p.x);
        EXPECT_FLOAT_EQ(s->m_pos.y, p.y);
        // The dialogue runner adds its speaker offset of 8 across.
        if (p.script < 68) {
            EXPECT_LE(s->m_pos.x + 8.0f + r->m_width, 416.0f) << "past the play field";
        }
        for (const SprtDataInf* o : records) {
            const bool apart = o->m_tex != r->m_tex || o->m_right <= r->m_left || r->m_right <= o->m_left ||
                               o->m_bottom <= r->m_top || r->m_bottom <= o->m_top;
            EXPECT_TRUE(apart) << "two lines print into the same texels";
        }
        records.push_back(r);
    }
}

TEST_F(SampleTextLines, ALineShowsFromInterruptTwoUntilThreeOrOne) {
    for (int32_t script : {0, 3, 68, 72}) {
        for (int32_t away : {3, 1}) {
            SCOPED_TRACE(std::to_string(script) + " away by " + std::to_string(away));
            int32_t id = 0;
            m_ctrl->createSprt(kEndingSpriteLayer, nullptr, m_ctrl->anim(0), &id, script, 0);
            ASSERT_NE(id, 0);
            frames(5);
            EXPECT_EQ(alpha(m_ctrl->findSprt(id)), 0u) << "shown before any text";
            m_ctrl->interruptSprt(id, 2);
            frames(40);
            EXPECT_EQ(alpha(m_ctrl->findSprt(id)), 255u);
            m_ctrl->interruptSprt(id, away);
            frames(40);
            EXPECT_EQ(alpha(m_ctrl->findSprt(id)), 0u);
            m_ctrl->interruptSprt(id, 2);
            frames(40);
            EXPECT_EQ(alpha(m_ctrl->findSprt(id)), 255u) << "shown again by the next line";
            m_ctrl->deleteSprtById(id);
            frames(1);
        }
    }
}

}  // namespace
