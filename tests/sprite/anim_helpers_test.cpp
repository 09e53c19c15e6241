// The texture helpers of animation files: refilling an entry's texture from
// an image file or a texel block, copying between entries, and reading the
// companion map file.
#include <filesystem>

#include "sprite_fixture.hpp"

using namespace anmbuild;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGrey = 0x80808080;

// A texel block as an entry carries it: format, width and height at 6, 8
// and 10, rows of A8R8G8B8 texels from byte 16.
std::vector<uint8_t> texelBlock(uint16_t w, uint16_t h, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> out(16, 0);
    out[6] = anm::kFormatA8R8G8B8;
    out[8] = uint8_t(w);
    out[10] = uint8_t(h);
    for (uint32_t c : argb)
        for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(c >> shift));
    return out;
}

class AnimHelpers : public SpriteTest {
protected:
    // Slot 0: an 8×8 A8R8G8B8 texture with its chain, from a transparent
    // image; slot 1: a 4×4 A4R4G4B4 one, generated, empty.
    void SetUp() override {
        SpriteTest::SetUp();
        testsupport::writeBytes(m_dir / "clear.tga", tga(8, 8, std::vector<uint32_t>(64, 0)));
        Entry a = Entry::imageFile("clear.tga", 8, 8);
        a.sprites = {{0, 0, 8, 8}};
        a.scripts = {{instr(63, 0), instr(-1, 0)}, {instr(-1, 0)}};
        Entry b = Entry::generated("@", 4, 4, anm::kFormatA4R4G4B4);
        mount({{"a.anm", build({a}).bytes}, {"b.anm", build({b}).bytes}});
        m_ctrl->loadAnim(0, "a.anm");
        m_ctrl->loadAnim(1, "b.anm");
        ASSERT_NE(m_ctrl->entryTexture(0, 0), nullptr);
        ASSERT_NE(m_ctrl->entryTexture(1, 0), nullptr);
    }
    platform::Texture* big() { return m_ctrl->entryTexture(0, 0); }
    platform::Texture* small() { return m_ctrl->entryTexture(1, 0); }
};

TEST_F(AnimHelpers, ImageFileRefillsTheTopLeftAndClearsTheRest) {
    testsupport::writeBytes(m_dir / "pic.tga", tga(3, 2, {kRed, kGreen, kBlue, kGrey, kRed, kGreen}));
    ASSERT_EQ(m_ctrl->refillTextureFromImage(0, 0, "pic.tga"), 0);
    platform::Texture* t = big();
    EXPECT_EQ(texel(t, 0, 0), kRed);
    EXPECT_EQ(texel(t, 2, 0), kBlue);
    EXPECT_EQ(texel(t, 0, 1), kGrey);
    EXPECT_EQ(texel(t, 3, 0), 0u);
    EXPECT_EQ(texel(t, 0, 2), 0u);
    // The chain follows: the 4×4 level's first texel averages red, green,
    // grey and red: alpha (3 × 255 + 128 + 2) / 4 = 223, red (2 × 255 + 128
    // + 2) / 4 = 160, green (255 + 128 + 2) / 4 = 96, blue (128 + 2) / 4 = 32.
    platform::LockedRect r;
    ASSERT_EQ(t->lock(1, r, nullptr, platform::LockFlag::ReadOnly), 0);
    EXPECT_EQ(anm::get32(static_cast<const uint8_t*>(r.bits)), 0xDFA06020u);
    t->unlock(1);

    // A missing or undecodable file, or an entry without a texture, changes
    // nothing.
    testsupport::writeBytes(m_dir / "junk.tga", {1, 2, 3});
    EXPECT_EQ(m_ctrl->refillTextureFromImage(0, 0, "none.tga"), -1);
    EXPECT_EQ(m_ctrl->refillTextureFromImage(0, 0, "junk.tga"), -1);
    EXPECT_EQ(m_ctrl->refillTextureFromImage(0, 1, "pic.tga"), -1);
    EXPECT_EQ(m_ctrl->refillTextureFromImage(5, 0, "pic.tga"), -1);
    EXPECT_EQ(m_ctrl->refillTextureFromImage(32, 0, "pic.tga"), -1);
    EXPECT_EQ(texel(t, 0, 0), kRed);
}

TEST_F(AnimHelpers, TexelBlocksRefillWholeOrFromARow) {
    const std::vector<uint8_t> block = texelBlock(2, 2, {kRed, kGreen, kBlue, kGrey});
    const auto size = static_cast<uint32_t>(block.size());
    platform::Texture* t = big();
    ASSERT_EQ(m_ctrl->refillTextureFromTexels(0, 0, block.data(), size), 0);
    EXPECT_EQ(texel(t, 1, 0), kGreen);
    EXPECT_EQ(texel(t, 0, 1), kBlue);
    EXPECT_EQ(texel(t, 2, 0), 0u);
    // From row 5: rows 5 and 6; from row 7 the block's second row falls off.
    ASSERT_EQ(m_ctrl->refillTextureFromTexels(0, 0, block.data(), size, 5), 0);
    EXPECT_EQ(texel(t, 0, 5), kRed);
    EXPECT_EQ(texel(t, 1, 6), kGrey);
    ASSERT_EQ(m_ctrl->refillTextureFromTexels(0, 0, block.data(), size, 7), 0);
    EXPECT_EQ(texel(t, 1, 7), kGreen);
    EXPECT_EQ(texel(t, 1, 6), kGrey);
    EXPECT_EQ(texel(t, 0, 1), kBlue) << "rows outside the block stay";
    // Converted into the entry's own format: A4R4G4B4.
    ASSERT_EQ(m_ctrl->refillTextureFromTexels(1, 0, block.data(), size), 0);
    EXPECT_EQ(texel(small(), 0, 0), 0xFF00u);

    std::vector<uint8_t> badFormat = block;
    badFormat[6] = 9;
    std::vector<uint8_t> noFormat = block;
    noFormat[6] = 0;
    const struct {
        const char* what;
        const std::vector<uint8_t>* bytes;
        uint32_t size;
        int32_t row;
    } refused[] = {
        {"a block cut short", &block, size - 1, 0},
        {"a header cut short", &block, 15, 0},
        {"format 9", &badFormat, size, 0},
        {"no format of its own", &noFormat, size, 0},
        {"a row past the texture", &block, size, 8},
        {"a negative row", &block, size, -1},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_ctrl->refillTextureFromTexels(0, 0, c.bytes->data(), c.size, c.row), -1);
    }
    EXPECT_EQ(texel(t, 0, 0), kRed);
}

TEST_F(AnimHelpers, RectanglesCopyBetweenEntriesOfTwoFiles) {
    const std::vector<uint8_t> block = texelBlock(2, 2, {kRed, kGreen, kBlue, kGrey});
    ASSERT_EQ(m_ctrl->refillTextureFromTexels(0, 0, block.data(), static_cast<uint32_t>(block.size())), 0);
    ASSERT_EQ(m_ctrl->copyTextureRect(0, 0, {1, 0, 2, 2}, 1, 0, 3, 2), 0);
    // Green and grey, as A4R4G4B4, in the last column from row 2.
    EXPECT_EQ(texel(small(), 3, 2), 0xF0F0u);
    EXPECT_EQ(texel(small(), 3, 3), 0x8888u);
    EXPECT_EQ(texel(small(), 2, 2), 0u);
    // Within one texture.
    ASSERT_EQ(m_ctrl->copyTextureRect(0, 0, {0, 0, 2, 2}, 0, 0, 6, 6), 0);
    EXPECT_EQ(texel(big(), 7, 7), kGrey);

    const struct {
        const char* what;
        platform::Rect from;
        int32_t dstSlot, x, y;
    } refused[] = {
        {"a source past the edge", {7, 7, 9, 8}, 1, 0, 0},
        {"a destination past the edge", {0, 0, 2, 2}, 1, 3, 0},
        {"a negative destination", {0, 0, 2, 2}, 1, -1, 0},
        {"an empty source", {2, 2, 2, 4}, 1, 0, 0},
        {"no such file", {0, 0, 2, 2}, 7, 0, 0},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_ctrl->copyTextureRect(0, 0, c.from, c.dstSlot, 0, c.x, c.y), -1);
    }
    EXPECT_EQ(texel(small(), 0, 0), 0u);
}

TEST_F(AnimHelpers, TheMapFileGivesWhereScriptsAndSpritesLie) {
    SprtGroupInf* file = m_ctrl->anim(0);
    ASSERT_EQ(file->m_scriptCount, 2);
    ASSERT_EQ(file->m_spriteCount, 1);
    // a.anm -> a.map: offsets 0x40, 0x48 (two scripts), 0x44 (one sprite).
    auto map = [](std::vector<uint32_t> offsets) {
        std::vector<uint8_t> out;
        for (uint32_t o : offsets)
            for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(o >> shift));
        return out;
    };
    testsupport::writeBytes(m_dir / "a.map", map({0x40, 0x48, 0x44}));
    ASSERT_EQ(m_ctrl->loadAnimMap(0), 0);
    EXPECT_EQ(file->m_mapScripts[0], file->m_image + 0x40);
    EXPECT_EQ(file->m_mapScripts[1], file->m_image + 0x48);
    EXPECT_EQ(file->m_mapSprites[0], file->m_image + 0x44);

    const uint32_t size = file->m_imageSize;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"one offset short", map({0x40, 0x48})},
        {"one offset over", map({0x40, 0x48, 0x44, 0})},
        {"a script without room for its header", map({size - 7, 0x48, 0x44})},
        {"a sprite without room for its record", map({0x40, 0x48, size - 19})},
        {"an offset past the image", map({0x40, 0xFFFFFFF0u, 0x44})},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        testsupport::writeBytes(m_dir / "a.map", c.bytes);
        EXPECT_EQ(m_ctrl->loadAnimMap(0), -1);
        EXPECT_EQ(file->m_mapScripts[1], file->m_image + 0x48) << "the last good map stays";
    }
    std::filesystem::remove(m_dir / "a.map");
    EXPECT_EQ(m_ctrl->loadAnimMap(0), -1);
    EXPECT_EQ(m_ctrl->loadAnimMap(2), -1);
    // At the edge of the image: exactly a header and a record.
    testsupport::writeBytes(m_dir / "a.map", map({size - 8, size - 8, size - 20}));
    EXPECT_EQ(m_ctrl->loadAnimMap(0), 0);
}

}  // namespace
