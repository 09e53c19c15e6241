// On the OpenGL device: the main menu of the sample data after its intro,
// and the player data's card pages printed into their text sprites, read
// back and left as PNGs for a person to look at.
#include <gtest/gtest.h>

#include "title/title_fixture.hpp"

#include "core/textrender.hpp"
#include "platform/gfx/window.hpp"
#include "platform/gfx/pixel_format.hpp"
#include "support/picture.hpp"

namespace {

using namespace titletest;
using testsupport::Picture;

class TitlePicture : public TitleTest {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        ASSERT_TRUE(testsupport::openGlDevice("title picture", m_window, g_mother.m_device));
        TitleTest::SetUp();
    }
    void TearDown() override {
        TitleTest::TearDown();
        g_mother.m_device.reset();
    }

    Picture draw(const std::string& name) {
        platform::Device* d = g_mother.m_device.get();
        d->setRenderState(platform::RenderState::ZEnable, 0);
        d->setRenderState(platform::RenderState::AlphaBlendEnable, 1);
        m_ctrl->invalidateSprtRenderState();
        g_mother.setupCameras();
        g_mother.selectCamera(1);
        EXPECT_EQ(d->beginScene(), 0);
        d->clear(0, nullptr, platform::ClearFlag::Target, 0xFF000000u, 1.0f);
        for (int layer = 0; layer < SprtCtrlInf::kWorldLayers; ++layer) m_ctrl->drawLayer(layer);
        m_ctrl->flushSprtBatch();
        d->endScene();
        Picture p = testsupport::readBackBuffer(*d);
        testsupport::savePng(p, name);
        return p;
    }

    std::unique_ptr<platform::Window> m_window;
};

uint32_t lum(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); }

TEST_F(TitlePicture, MainMenuOfTheSampleData) {
    ASSERT_NE(startToMenu(), nullptr);
    frames(40);
    const Picture p = draw("title_main_menu.png");
    ASSERT_EQ(p.width, 640u);
    ASSERT_EQ(p.height, 480u);
    // The background covers the screen; the items' text lies on the right,
    // the chosen one (Start, y 228) in yellow.
    EXPECT_GT(lum(p.at(20, 460)), 0u) << "the background";
    int bright = 0, yellow = 0;
    for (uint32_t y = 216; y < 420; ++y)
        for (uint32_t x = 420; x < 560; ++x) {
            const uint32_t c = p.at(x, y);
            if (lum(c) > 400) ++bright;
            if (y < 240 && ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 120) ++yellow;
        }
    EXPECT_GT(bright, 100) << "the menu's labels";
    EXPECT_GT(yellow, 20) << "the chosen item";
}

// A system text file whose scripts 25-34 are the card rows: sprite r is a
// 512 x 18 strip of one texture, its left edge at x 16 and its middle at
// y 160 + 18 r.
std::vector<uint8_t> cardRowsTextAnm() {
    using namespace anmbuild;
    Entry e = Entry::generated("@rows", 512, 256);
    for (int r = 0; r < 10; ++r) e.sprites.push_back({0, 18.0f * static_cast<float>(r), 512, 18});
    for (int n = 0; n < 40; ++n) {
        const int r = n - 25;
        if (r < 0 || r >= 10) {
            e.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_WAIT, 0)});
            continue;
        }
        e.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(r)}),
                             instr(SPRTOP_POS, 0, {f(272), f(160.0f + 18.0f * static_cast<float>(r)), f(0)}),
                             instr(SPRTOP_WAIT, 0)});
    }
    return build({e}).bytes;
}

class CardPagePicture : public TitlePicture {
protected:
    void SetUp() override {
        TitlePicture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(initTextRenderer(), 0);
    }
    void TearDown() override {
        TitlePicture::TearDown();
        releaseTextRenderer();
        deleteTextFonts();
    }

    // Texels with any alpha in each row's strip, and those in the row of a
    // captured card's colour (the colour word 0xFFFF80 is blue, green, red
    // from the top byte down: red 0x80, green and blue 0xFF).
    struct RowInk {
        int ink = 0, captured = 0;
    };
    std::vector<RowInk> rows() {
        std::vector<RowInk> out(10);
        platform::Texture* t = g_mother.m_textAnm ? g_mother.m_textAnm->m_textures[0].m_texture.get() : nullptr;
        if (!t) {
            ADD_FAILURE() << "no text texture";
            return out;
        }
        platform::SurfaceDesc d;
        t->levelDesc(0, d);
        platform::LockedRect lr;
        if (t->lock(0, lr, nullptr, platform::LockFlag::ReadOnly) != 0) {
            ADD_FAILURE() << "cannot lock";
            return out;
        }
        const uint32_t bpp = platform::bytesPerPixel(d.format);
        for (uint32_t y = 0; y < 180 && y < d.height; ++y)
            for (uint32_t x = 0; x < d.width; ++x) {
                const uint32_t c =
                    platform::decodePixel(d.format, static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch + x * bpp);
                if (!platform::alphaOf(c)) continue;
                RowInk& r = out[y / 18];
                ++r.ink;
                const uint32_t red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
                if (red > 80 && red < 180 && green > 200 && blue > 200) ++r.captured;
            }
        t->unlock(0);
        return out;
    }
};

// Each card of a page goes into its own text sprite; the rows past the
// page's last card are cleared.
TEST_F(CardPagePicture, EachCardOfAPageIsPrintedIntoItsOwnTextSprite) {
    mount({{"text.anm", cardRowsTextAnm()}});
    // Extra (13 cards): its first card captured by player type 0.
    std::vector<int> extra;
    for (int c = 0; c < kScoreCardCount; ++c)
        if (scoreCardDifficulty(c) == 4) extra.push_back(c);
    ASSERT_EQ(extra.size(), 13u);
    ScoreCardInf& all = g_scoreInf->m_cr[kScoreTotalsChunk].m_cards[extra[0]];
    std::snprintf(all.m_name, sizeof all.m_name, "%s", "Lantern Sign \"Last Light\"");
    all.m_attempts = 3;
    ScoreCardInf& mine = g_scoreInf->m_cr[0].m_cards[extra[0]];
    mine.m_attempts = 3;
    mine.m_captures = 1;

    ASSERT_TRUE(openPlayerData());
    press(INPUT_UP);
    press(INPUT_UP);  // Normal -> Easy -> Extra
    press(INPUT_SHOT);
    ASSERT_EQ(g_titleInf->m_cursor3.m_index, 1);
    frames(4);
    std::vector<RowInk> page = rows();
    for (int r = 0; r < 10; ++r) EXPECT_GT(page[r].ink, 40) << "row " << r << " of the first page";
    EXPECT_GT(page[0].captured, 20) << "the captured card";
    EXPECT_EQ(page[1].captured, 0) << "a card nobody attempted is grey";
    draw("title_data_cards_1.png");

    press(INPUT_SHOT);
    ASSERT_EQ(g_titleInf->m_cursor3.m_index, 2);
    frames(4);
    page = rows();
    for (int r = 0; r < 3; ++r) EXPECT_GT(page[r].ink, 40) << "row " << r << " of the second page";
    for (int r = 3; r < 10; ++r) EXPECT_EQ(page[r].ink, 0) << "row " << r << " is cleared";
    draw("title_data_cards_2.png");
}

}  // namespace
