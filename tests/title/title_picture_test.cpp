// On the OpenGL device: the main menu of the sample data after its intro,
// the screens behind it on the whole sample data set (music room,
// character, shot type and practice list) and the player data's card pages
// printed into their text sprites (also after a card met in play), read back
// and left as PNGs for a person to look at.
#include <gtest/gtest.h>

#include <vector>

#include "title/sample_title_fixture.hpp"
#include "title/title_fixture.hpp"

#include "core/textrender.hpp"
#include "game/play/card.hpp"
#include "platform/gfx/window.hpp"
#include "platform/gfx/pixel_format.hpp"
#include "support/picture.hpp"

namespace {

using namespace titletest;
using testsupport::Picture;

// The sprite layers, and with `withText` the text layer's two passes after
// them as a frame draws them, on the OpenGL device; read back and saved.
Picture drawTitleScene(SprtCtrlInf& ctrl, const std::string& name, bool withText) {
    platform::Device* d = g_mother.m_device.get();
    d->setRenderState(platform::RenderState::ZEnable, 0);
    d->setRenderState(platform::RenderState::AlphaBlendEnable, 1);
    ctrl.invalidateSprtRenderState();
    g_mother.setupCameras();
    g_mother.selectCamera(1);
    EXPECT_EQ(d->beginScene(), 0);
    d->clear(0, nullptr, platform::ClearFlag::Target, 0xFF000000u, 1.0f);
    for (int layer = 0; layer < SprtCtrlInf::kWorldLayers; ++layer) ctrl.drawLayer(layer);
    if (withText && g_asciiInf) {
        g_asciiInf->m_textCount = 0;
        TitleInf::onDraw(g_titleInf);
        AsciiInf::onDraw(g_asciiInf);
        AsciiInf::onDrawPanel(g_asciiInf);
    }
    ctrl.flushSprtBatch();
    d->endScene();
    Picture p = testsupport::readBackBuffer(*d);
    testsupport::savePng(p, name);
    return p;
}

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

    Picture draw(const std::string& name) { return drawTitleScene(*m_ctrl, name, false); }

    std::unique_ptr<platform::Window> m_window;
};

uint32_t lum(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); }

// The yellow of a chosen menu entry.
bool isYellow(uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 120; }

// Pixels of a rectangle brighter than text on the dark menus can be.
int brightIn(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t over = 360) {
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) n += lum(p.at(x, y)) > over;
    return n;
}

// The title on make_sample's whole archive, drawn on the OpenGL device.
class SampleTitlePicture : public SampleTitleTest {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        ASSERT_TRUE(testsupport::openGlDevice("sample title picture", m_window, g_mother.m_device));
        SampleTitleTest::SetUp();
        // The music room prints its rows and comments into sprite textures.
        ASSERT_EQ(initTextRenderer(), 0);
    }
    void TearDown() override {
        SampleTitleTest::TearDown();
        releaseTextRenderer();
        deleteTextFonts();
        g_mother.m_device.reset();
    }

    Picture draw(const std::string& name, bool withText = true) { return drawTitleScene(*m_ctrl, name, withText); }

    // From the main menu to the item at `item`, confirmed (the cursor
    // passes over a disabled item).
    void openItem(int item) {
        for (int k = 0; k < 10 && index() != item; ++k) {
            step(INPUT_DOWN);
            step();
        }
        step(INPUT_SHOT);
        step();
    }
    bool until(int32_t st, int32_t sb, int limit = 200) {
        for (int i = 0; i < limit; ++i) {
            if (state() == st && sub() == sb) return true;
            step();
        }
        return state() == st && sub() == sb;
    }

    std::unique_ptr<platform::Window> m_window;
};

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
            if (y < 240 && isYellow(c)) ++yellow;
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

TEST_F(SampleTitlePicture, MusicRoomListsTheTracksOverItsPanelsWithTheFirstComment) {
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(until(TITLE_MAIN, 2, 400));
    // Every other track heard: heard and unheard rows alternate.
    for (int k = 0; k < 18; k += 2) g_scoreInf->m_st.m_musicHeard[k] = 1;
    openItem(5);
    ASSERT_TRUE(until(TITLE_MUSIC_ROOM, 2));
    for (int k = 0; k < 30; ++k) step();
    const Picture p = draw("title_music_room.png");
    // The track list (ten rows of 20 pixels from y 96, printed from x 64)
    // and the comment's eight lines under it carry printed text; the
    // panels behind them are darker than the title's background.
    EXPECT_GT(brightIn(p, 60, 96, 400, 116), 40) << "the first track's row";
    EXPECT_GT(brightIn(p, 60, 300, 600, 460), 100) << "the comment lines";
    EXPECT_LT(lum(p.at(600, 290)), lum(p.at(630, 290))) << "the list's panel";
}

TEST_F(SampleTitlePicture, CharactersStandInAColumnAndOnlyTheChosenOneStaysForTheShotType) {
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(until(TITLE_MAIN, 2, 400));
    openItem(0);
    ASSERT_TRUE(until(TITLE_DIFFICULTY, 2));
    step(INPUT_SHOT);
    step();
    ASSERT_TRUE(until(TITLE_CHARACTER, 2));
    // Down moves the cursor to the second character: the lit name is the
    // one below the first.
    step(INPUT_DOWN);
    for (int k = 0; k < 20; ++k) step();
    const Picture chars = draw("title_character.png");
    auto yellowIn = [](const Picture& p, uint32_t y0, uint32_t y1) {
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = 180; x < 320; ++x) {
                const uint32_t c = p.at(x, y);
                n += isYellow(c);
            }
        return n;
    };
    EXPECT_LT(yellowIn(chars, 118, 142), 5) << "the first character is not chosen";
    EXPECT_GT(yellowIn(chars, 228, 252), 20) << "the second, below it, is";

    step(INPUT_SHOT);
    step();
    ASSERT_TRUE(until(TITLE_SHOT, 2));
    for (int k = 0; k < 30; ++k) step();
    const Picture shot = draw("title_shot_type.png");
    // The names of the two others are gone; the chosen one's stays.
    EXPECT_EQ(brightIn(shot, 180, 118, 320, 142, 300), 0) << "the first character's name";
    EXPECT_EQ(brightIn(shot, 180, 338, 320, 362, 300), 0) << "the third character's name";
    EXPECT_GT(yellowIn(shot, 228, 252), 20) << "the chosen one's name";
}

// The shot type's column: "Type A" about y 220, "Type B" about y 260, from
// x 520 to 576.
int shotLabelInk(const Picture& p, int type) {
    const uint32_t y = type == 0 ? 210 : 250;
    return brightIn(p, 510, y, 590, y + 20, 300);
}

TEST_F(SampleTitlePicture, ThePracticeListLiesClearOfTheScreensBeforeItAndNamesTheChosenShotType) {
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(until(TITLE_MAIN, 2, 400));
    openItem(2);
    for (int32_t st : {TITLE_DIFFICULTY, TITLE_CHARACTER}) {
        ASSERT_TRUE(until(st, 2)) << st;
        step(INPUT_SHOT);
        step();
    }
    // Type A, then back to the shot type and Type B.
    for (int type : {0, 1}) {
        SCOPED_TRACE(type == 0 ? "Type A" : "Type B");
        ASSERT_TRUE(until(TITLE_SHOT, 2));
        if (type == 1) {
            step(INPUT_DOWN);
            step();
        }
        for (int k = 0; k < 20; ++k) step();
        const Picture shot = draw(type == 0 ? "title_shot_type_a.png" : "title_shot_type_b.png");
        EXPECT_GT(shotLabelInk(shot, 0), 20) << "both types are offered";
        EXPECT_GT(shotLabelInk(shot, 1), 20) << "both types are offered";
        step(INPUT_SHOT);
        step();
        ASSERT_TRUE(until(TITLE_PRACTICE, 2));
        for (int k = 0; k < 30; ++k) step();
        const Picture all = draw(type == 0 ? "title_practice.png" : "title_practice_type_b.png");
        EXPECT_GT(shotLabelInk(all, type), 20) << "the chosen type beside the list";
        EXPECT_EQ(shotLabelInk(all, 1 - type), 0) << "the other type";
        // Without the list's own rows (from (296, 216), six of 18 pixels), no
        // sprite of the screens before it shows inside the list.
        const Picture sprites = draw("title_practice_sprites.png", false);
        EXPECT_EQ(brightIn(sprites, 290, 210, 480, 312, 300), 0);
        step(INPUT_BOMB);
        step();
    }
}

TEST_F(SampleTitlePicture, PlayerDataLabelsItsThreeCounts) {
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(until(TITLE_MAIN, 2, 400));
    openItem(4);
    ASSERT_TRUE(until(TITLE_DATA, 2));
    for (int k = 0; k < 20; ++k) step();
    draw("title_player_data.png");
    // The labels left of the counts (printed from x 328 at y 378, 396 and
    // 414), without the text layer's numbers.
    const Picture sprites = draw("title_player_data_sprites.png", false);
    for (uint32_t y : {378u, 396u, 414u}) EXPECT_GT(brightIn(sprites, 200, y, 324, y + 14, 300), 20) << y;
}

TEST_F(SampleTitlePicture, PlayerDataCardPageShowsItsRowsInTheSampleTextSprites) {
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(until(TITLE_MAIN, 2, 400));
    openItem(4);
    ASSERT_TRUE(until(TITLE_DATA, 2));
    for (int k = 0; k < 20; ++k) step();
    step(INPUT_SHOT);
    step();
    ASSERT_EQ(g_titleInf->m_cursor3.m_index, 1) << "the first card page";
    for (int k = 0; k < 4; ++k) step();
    // The first and last card rows (the sample's text sprites 25 and 34,
    // from x 48 at y 158 and 320, 18 pixels a row), without the text layer.
    const Picture sprites = draw("title_player_data_cards.png", false);
    for (uint32_t y : {158u, 320u}) EXPECT_GT(brightIn(sprites, 48, y, 400, y + 14, 300), 20) << y;
}

// A card met on Easy is listed on Player Data's Easy page: stage 1 started
// from the title on Easy and played until its boss declares the first card,
// then back at the title Easy's first card page shows that card's row in the
// light grey of a card attempted (0xEFEFEF), where the rows of the cards
// nobody met stay dark grey (0x808080).
TEST_F(SampleTitlePicture, ACardMetOnEasyIsListedOnPlayerDatasEasyPage) {
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(until(TITLE_MAIN, 2, 400));
    step(INPUT_SHOT);  // Start
    step();
    ASSERT_TRUE(until(TITLE_DIFFICULTY, 2));
    step(INPUT_UP);  // Normal -> Easy
    step();
    step(INPUT_SHOT);
    step();
    ASSERT_TRUE(until(TITLE_CHARACTER, 2));
    step(INPUT_SHOT);
    step();
    ASSERT_TRUE(until(TITLE_SHOT, 2));
    step(INPUT_SHOT);
    step();
    for (int i = 0; i < 80 && g_titleInf; ++i) step();
    ASSERT_NE(g_gameInf, nullptr);
    ASSERT_TRUE(untilLoaded()) << logText();
    ASSERT_EQ(g_gameStateInf.m_difficulty, 0);

    // Idle play; the player keeps its lives, so no game-over menu halts it.
    int32_t card = -1;
    for (int n = 0; n < 6000 && card < 0; ++n) {
        g_gameStateInf.m_lives = 2;
        step();
        if (g_cardInf && g_cardInf->isRunning()) card = g_cardInf->m_cardNumber;
    }
    ASSERT_GE(card, 0) << "no card was declared";
    ASSERT_LT(card, kScoreCardCount);
    EXPECT_STREQ(g_scoreInf->m_cr[kScoreTotalsChunk].m_cards[card].m_name, "Lantern Sign: Drifting Lights");
    EXPECT_EQ(g_scoreInf->m_cr[kScoreTotalsChunk].m_cards[card].m_attempts, 1u);
    EXPECT_EQ(scoreCardDifficulty(card), 0) << "card " << card << " is filed under another difficulty";

    g_mother.requestScene(SCENE_TITLE);
    step();
    ASSERT_TRUE(untilMainMenu());
    openItem(4);
    ASSERT_TRUE(until(TITLE_DATA, 2));
    step(INPUT_UP);  // Normal -> Easy
    step();
    ASSERT_EQ(g_titleInf->m_cursor2.m_index, 0);
    step(INPUT_SHOT);
    step();
    ASSERT_EQ(g_titleInf->m_cursor3.m_index, 1) << "the first card page";
    for (int k = 0; k < 4; ++k) step();
    const Picture sprites = draw("title_player_data_easy_cards.png", false);

    // The page lists Easy's cards in the table's order, ten a page: the row
    // of the card met is its place among them.
    int32_t place = 0;
    for (int32_t c = 0; c < card; ++c) place += scoreCardDifficulty(c) == 0;
    std::vector<int32_t> lit;
    for (int32_t r = 0; r < 10; ++r) {
        const uint32_t y = 158 + 18 * static_cast<uint32_t>(r);
        if (brightIn(sprites, 48, y, 400, y + 14, 600) > 20) lit.push_back(r);
    }
    EXPECT_EQ(lit, std::vector<int32_t>{place}) << "the rows shown as attempted on Easy's first page";
}

TEST_F(SampleTitlePicture, OptionsLightTheItemUnderTheCursor) {
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(until(TITLE_MAIN, 2, 400));
    openItem(6);
    ASSERT_TRUE(until(TITLE_OPTION, 2));
    step(INPUT_DOWN);
    for (int k = 0; k < 4; ++k) step();
    ASSERT_EQ(index(), 1);
    const Picture p = draw("title_options.png");
    // The labels are centred at x 240 on lines 32 pixels apart from y 180:
    // the second one (SE Volume) lit in yellow, the first one not.
    auto yellowIn = [&](uint32_t y0) {
        int n = 0;
        for (uint32_t y = y0; y < y0 + 16; ++y)
            for (uint32_t x = 180; x < 300; ++x) {
                const uint32_t c = p.at(x, y);
                if (isYellow(c)) ++n;
            }
        return n;
    };
    EXPECT_GT(yellowIn(204), 20) << "the chosen item";
    EXPECT_EQ(yellowIn(172), 0) << "the item above it";
}

TEST_F(SampleTitlePicture, BackFromAPlaybackTheReplayListKeepsItsHeading) {
    g_titleReturn = 2;
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(until(TITLE_REPLAY, 2, 400));
    for (int k = 0; k < 30; ++k) step();
    const Picture p = draw("title_replay_after_playback.png", false);
    // The heading "Replay" is centred at (320, 40).
    EXPECT_GT(brightIn(p, 280, 28, 360, 52, 300), 20);
}

}  // namespace
