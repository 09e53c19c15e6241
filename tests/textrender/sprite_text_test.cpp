// Sprite text printing reaches the renderer: outlined or plain by the
// sprite's flag, into the sprite's own rectangle of its texture.
#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/sprtanim.hpp"
#include "pack/_ArcMngr.hpp"
#include "render_fixture.hpp"
#include "support/test_support.hpp"

namespace {

// Goes from a generated animation to a printable sprite: the archive is written and opened first,
// since loadAnim is given just the name inside it, and setSprite then ties m_sprite to the loaded
// file.
class SpriteTextTest : public TextRenderTest {
protected:
    void SetUp() override {
        TextRenderTest::SetUp();
        m_ctrl = std::make_unique<SprtCtrlInf>(m_device.get());
        g_sprtCtrl = m_ctrl.get();
        anmbuild::Entry e = anmbuild::Entry::generated("@", 256, 64);
        // Sprite 1 starts at 128,32, away from the texture's origin, so a print that ignored the
        // sprite's offset would leave ink outside the rectangle.
        e.sprites = {{0, 0, 128, 18}, {128, 32, 128, 18}};
        e.scripts = {{anmbuild::instr(-1, 0)}};
        const std::string path = (m_dir / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, {{"text.anm", anmbuild::build({e}).bytes}}), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
        m_ctrl->loadAnim(0, "text.anm");
        m_file = m_ctrl->anim(0);
        ASSERT_NE(m_file, nullptr);
        m_sprite.initialize();
        ASSERT_EQ(SprtGroupInf::setSprite(&m_sprite, m_file, 1), 0);
        // Cleared so that a test can see the print itself turn the flag on.
        m_sprite.m_flags &= ~SPRT_VISIBLE;
    }
    void TearDown() override {
        // The animation and its controller go before the base class releases the renderer; the
        // device, a base class member, outlives both.
        m_ctrl->releaseAnim(0);
        m_ctrl.reset();
        g_sprtCtrl = nullptr;
        g_arcFile.close();
        TextRenderTest::TearDown();
    }

    platform::Texture& tex() { return *m_file->m_textures[0].m_texture; }

    // Texels with any alpha, inside and outside sprite 1's rectangle.
    std::pair<int, int> inkInAndOut() {
        const Texels t = readTexels(tex());
        int in = 0, out = 0;
        for (uint32_t y = 0; y < t.height; ++y)
            for (uint32_t x = 0; x < t.width; ++x) {
                if (!platform::alphaOf(t.at(x, y))) continue;
                (x >= 128 && y >= 32 && y < 50 ? in : out)++;
            }
        return {in, out};
    }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<SprtCtrlInf> m_ctrl;
    SprtGroupInf* m_file = nullptr;
    SprtInf m_sprite;
};

}  // namespace

TEST_F(SpriteTextTest, PrintsOutlinedTextIntoTheSpriteRectangle) {
    // The %d sits in the argument, not in the format: it must be taken as plain characters, with
    // no second round of formatting.
    m_sprite.printTextCenter(0xFFFFFF, 0x000000, 0, 0, "%s", "Centre 100%d");
    EXPECT_TRUE(m_sprite.m_flags & SPRT_VISIBLE);
    const auto [in, out] = inkInAndOut();
    EXPECT_GT(in, 50);
    EXPECT_EQ(out, 0);
}

TEST_F(SpriteTextTest, PlainFlagPrintsInOneColour) {
    m_sprite.m_flags2 |= SPRT2_PLAIN_TEXT;
    m_sprite.printText(0, 0x0000FF, 0x00FF00, 0, 0, "Plain");
    // The plain print fills the bitmap with the text colour, which the
    // outlined one never does; the second colour is not used.
    EXPECT_EQ(bufferPixel(500, 50), 0x0F00u);
    const Texels t = readTexels(tex());
    int red = 0;
    for (uint32_t c : t.argb) {
        if (platform::alphaOf(c) != 255) continue;
        // Text colours hold red in the low byte, so 0x0000FF comes back as ARGB 0xFFFF0000.
        EXPECT_EQ(c, 0xFFFF0000u);
        ++red;
    }
    EXPECT_GT(red, 20);
}

TEST_F(SpriteTextTest, SmallFontSizeDrawsNothingButShows) {
    // A print this small is expected to leave no ink at all, yet the sprite still becomes visible.
    m_sprite.m_fontSize[0] = 5;
    m_sprite.printTextRight(0xFFFFFF, 0, 0, 0, "Hidden");
    EXPECT_TRUE(m_sprite.m_flags & SPRT_VISIBLE);
    EXPECT_EQ(inkInAndOut(), std::make_pair(0, 0));
}
