// Animation files: the parser's checks, reading through the archive, the
// textures of every kind and the sprite records cut from them.
#include <atomic>
#include <functional>
#include <thread>

#include "core/mother.hpp"
#include "platform/system/clock.hpp"
#include "sprite_fixture.hpp"

using namespace anmbuild;

namespace {

// Entry 0: 3 sprites, 1 script, embedded texels; entry 1: 2 sprites, 2
// scripts, an empty generated texture.
std::vector<Entry> twoEntries() {
    // Several tests count on these numbers: sprites 0 to 2 and script 0 belong to this entry,
    // sprites 3 and 4 and scripts 1 and 2 to the next. Changing an entry here shifts them.
    Entry a = Entry::embedded(anm::kFormatA8R8G8B8, Texels::fill(anm::kFormatA8R8G8B8, 32, 16, 0xFF102030));
    a.sprites = {{0, 0, 8, 8}, {8, 0, 8, 8}, {16, 0, 16, 16}};
    a.scripts = {{instr(63, 0), instr(-1, 0)}};
    Entry b = Entry::generated("@", 64, 32, anm::kFormatA4R4G4B4);
    // Sprites are given as x, y, width and height; {4, 8, 16, 8} loads as left 4, top 8, right 20
    // and bottom 16.
    b.sprites = {{4, 8, 16, 8}, {0, 0, 64, 32}};
    b.scripts = {{instr(0, 0), instr(-1, 1)}, {instr(-1, 0)}};
    return {a, b};
}

}  // namespace

TEST(AnimParse, AcceptsBuiltFilesAndCountsAcrossEntries) {
    const Built built = build(twoEntries());
    AnimLayout layout;
    ASSERT_EQ(parseAnimImage(built.bytes.data(), built.bytes.size(), layout), 0);
    ASSERT_EQ(layout.entries.size(), 2u);
    EXPECT_EQ(layout.entries[1].start, built.entryStart[1]);
    EXPECT_EQ(layout.spriteCount, 5);
    EXPECT_EQ(layout.scriptCount, 3);
}

TEST(AnimParse, RefusesEveryTruncation) {
    const Built built = build(twoEntries());
    AnimLayout layout;
    // Each length from 0 to one byte short of the file has to be refused; the full length is left
    // out because the parser accepts it. The vector still owns the whole file, so a read past len
    // would stay in bounds and not show as a crash.
    for (size_t len = 0; len < built.bytes.size(); ++len)
        EXPECT_EQ(parseAnimImage(built.bytes.data(), len, layout), -1) << "length " << len;
}

TEST(AnimParse, RefusesDamagedFields) {
    using Patch = std::function<void(Built&)>;
    // Gives the address of a field counted from the start of its entry. It points into bytes, so
    // patches overwrite in place and must not resize the vector while they hold it.
    auto at = [](Built& b, uint32_t entry, uint32_t field) { return &b.bytes[b.entryStart[entry] + field]; };
    const struct {
        const char* what;
        Patch patch;
    } cases[] = {
        {"next entry past the end", [&](Built& b) { anm::put32(at(b, 1, anm::kOffNextOffset), 0x1000); }},
        {"next entry inside the tables", [&](Built& b) { anm::put32(at(b, 0, anm::kOffNextOffset), 16); }},
        {"sprite count past the end", [&](Built& b) { anm::put16(at(b, 1, anm::kOffSpriteCount), 0xFFFF); }},
        {"sprite record past the end",
         [&](Built& b) { anm::put32(at(b, 1, anm::kEntryHeaderSize), uint32_t(b.bytes.size())); }},
        {"script offset past the end",
         [&](Built& b) { anm::put32(at(b, 0, anm::kEntryHeaderSize + 3 * 4 + 4), 0xFFFFFFF0u); }},
        {"texel block past the end", [&](Built& b) { anm::put32(at(b, 0, anm::kOffTexelOffset), 0xFFFFFFF0u); }},
        {"texels larger than the file (64-bit size)",
         [&](Built& b) {
             // 65535 x 65535 texels of 4 bytes are 17179344900 bytes, which needs more than 32
             // bits. Cut to a signed 32-bit number it would be -524284 and pass a plain test
             // against the file size.
             anm::put16(&b.bytes[b.texelStart[0] + anm::kTexOffWidth], 0xFFFF);
             anm::put16(&b.bytes[b.texelStart[0] + anm::kTexOffHeight], 0xFFFF);
         }},
        {"texel block format 9", [&](Built& b) { anm::put16(&b.bytes[b.texelStart[0] + anm::kTexOffFormat], 9); }},
        {"entry format 9", [&](Built& b) { anm::put16(at(b, 1, anm::kOffFormat), 9); }},
        {"name past the end", [&](Built& b) { anm::put32(at(b, 1, anm::kOffNameOffset), 0x7FFFFFFF); }},
        {"name without its NUL",
         [&](Built& b) { anm::put32(at(b, 1, anm::kOffNameOffset), uint32_t(b.bytes.size() - b.entryStart[1] - 1));
                         // The name offset is set to the file's last byte, so the name begins
                         // inside the file; overwriting that byte takes away the NUL that could
                         // have ended it there.
                         b.bytes.back() = 'x'; }},
    };
    for (const auto& c : cases) {
        Built built = build(twoEntries());
        c.patch(built);
        AnimLayout layout;
        EXPECT_EQ(parseAnimImage(built.bytes.data(), built.bytes.size(), layout), -1) << c.what;
    }
}

TEST(AnimParse, ImagePathsMustStayRelative) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"title.png", true},   {"data/front/a.png", true}, {"data\\a.png", true}, {"a..b.png", true},
        {"../a.png", false},   {"data/../../a.png", false}, {"data\\..\\a.png", false}, {"..", false},
        {"/etc/passwd", false}, {"\\x.png", false},         {"C:\\x.png", false},   {"", false},
    };
    // Two dots are refused as a whole path part, next to either kind of slash, but allowed inside
    // a name as in a..b.png. A leading slash, a drive letter and an empty name are refused too.
    for (const auto& c : cases) EXPECT_EQ(isSafeImagePath(c.name), c.safe) << c.name;
}

TEST_F(SpriteTest, SpritesAndScriptsAreNumberedAcrossEntries) {
    const Built built = build(twoEntries());
    SprtGroupInf* file = load(3, twoEntries());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->isComplete());
    EXPECT_EQ(file->m_slot, 3);
    EXPECT_STREQ(file->m_name, "test.anm");
    ASSERT_EQ(file->m_spriteCount, 5);
    ASSERT_EQ(file->m_scriptCount, 3);

    // The second entry's first sprite is sprite 3 of the file.
    const SprtDataInf& s = file->m_sprites[3];
    EXPECT_EQ(s.m_entry, 1);
    EXPECT_EQ(s.m_slot, 3);
    EXPECT_EQ(s.m_tex, &file->m_textures[1]);
    EXPECT_FLOAT_EQ(s.m_left, 4);
    EXPECT_FLOAT_EQ(s.m_top, 8);
    EXPECT_FLOAT_EQ(s.m_right, 20);
    EXPECT_FLOAT_EQ(s.m_bottom, 16);
    // Texture coordinates are divided by the entry's own size, 64 x 32: left is 4 / 64 and bottom
    // is 16 / 32.
    EXPECT_FLOAT_EQ(s.m_uvLeft, 4.0f / 64);
    EXPECT_FLOAT_EQ(s.m_uvBottom, 0.5f);
    EXPECT_FLOAT_EQ(s.m_width, 16);
    EXPECT_FLOAT_EQ(s.m_height, 8);
    EXPECT_FLOAT_EQ(s.m_texWidth, 64);
    EXPECT_FLOAT_EQ(s.m_scaleX, 1);
    EXPECT_EQ(file->m_sprites[2].m_entry, 0);

    // Script pointers lead into the file image itself, not into copies, so they are valid only as
    // long as m_image is.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(file->m_scripts[k], file->m_image + built.scriptStart[k]) << k;
    // 32 x 16 x 4 embedded plus 64 x 32 x 2 generated.
    EXPECT_EQ(file->m_textureBytes, 32 * 16 * 4 + 64 * 32 * 2);
}

TEST_F(SpriteTest, RenderTargetTakesTheBackBufferSize) {
    // The 16 x 16 given here is not the size of the texture; it is the grid the sprite rectangles
    // are measured in.
    Entry rt = Entry::generated("@R target", 16, 16);
    rt.sprites = {{0, 0, 8, 8}};
    SprtGroupInf* file = load(0, {rt});
    ASSERT_NE(file, nullptr);
    const SprtGroupTexInf& tex = file->m_textures[0];
    ASSERT_NE(tex.m_texture, nullptr);
    platform::SurfaceDesc d;
    tex.m_texture->levelDesc(0, d);
    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 480u);
    EXPECT_EQ(d.usage, platform::Usage::RenderTarget);
    EXPECT_TRUE(tex.m_flags & SPRTTEX_RENDER_TARGET);
    EXPECT_EQ(tex.m_bytesPerTexel, 4);
    EXPECT_EQ(file->m_textureBytes, 0);
    // The sprite rectangle is scaled into the larger texture.
    EXPECT_FLOAT_EQ(file->m_sprites[0].m_right, 8 * 40.0f);
    // The factor is 640 / 16 = 40, so the right edge lies at 320, while the width keeps the 8
    // units of the file.
    EXPECT_FLOAT_EQ(file->m_sprites[0].m_width, 8);
}

TEST_F(SpriteTest, EmbeddedTexelsInEveryFormat) {
    const struct {
        uint16_t index;
        platform::Format format;
        uint32_t value;
    } cases[] = {
        {1, platform::Format::A8R8G8B8, 0x80112233}, {2, platform::Format::A1R5G5B5, 0x8421},
        {3, platform::Format::R5G6B5, 0xF81F},       {4, platform::Format::R8G8B8, 0x123456},
        {5, platform::Format::A4R4G4B4, 0xF0A5},     {6, platform::Format::A8R3G3B2, 0x7F3C},
        {7, platform::Format::A8, 0x5A},             {8, platform::Format::R3G3B2, 0xC3},
    };
    for (const auto& c : cases) {
        SprtGroupInf* file = load(1, {Entry::embedded(c.index, Texels::fill(c.index, 4, 2, c.value))});
        ASSERT_NE(file, nullptr) << c.index;
        platform::Texture* t = file->m_textures[0].m_texture.get();
        ASSERT_NE(t, nullptr) << c.index;
        platform::SurfaceDesc d;
        t->levelDesc(0, d);
        EXPECT_EQ(d.format, c.format) << c.index;
        EXPECT_EQ(texel(t, 3, 1), c.value) << c.index;
        EXPECT_EQ(file->m_textures[0].m_bytesPerTexel, anm::kBytesPerTexel[c.index]);
        EXPECT_EQ(file->m_textureBytes, 8 * anm::kBytesPerTexel[c.index]);
        // The slot must be free before the next format is loaded: a slot in use hands back the
        // file it already holds, and the old texture would be tested again.
        m_ctrl->releaseAnim(1);
        g_arcFile.close();
    }
}

TEST_F(SpriteTest, EntryCutFromALargerImage) {
    std::vector<uint32_t> px(512 * 512);
    // Red holds the low 8 bits of x, green its ninth bit and blue y, so a column can be told from
    // its neighbours: px[300] is 0xFF2C0100.
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 512; ++x) px[y * 512 + x] = 0xFF000000u | (x & 0xFF) << 16 | (x >> 8) << 8 | y;
    testsupport::writeBytes(m_dir / "big.tga", tga(512, 512, px));
    SprtGroupInf* file = load(0, {Entry::imageFile("big.tga", 256, 256, anm::kFormatA8R8G8B8, 300, 0)});
    ASSERT_NE(file, nullptr) << log();
    platform::Texture* t = file->m_textures[0].m_texture.get();
    platform::SurfaceDesc d;
    t->levelDesc(0, d);
    EXPECT_EQ(d.width, 256u);
    EXPECT_EQ(d.height, 256u);
    // The left 212 columns come from x 300 on.
    EXPECT_EQ(texel(t, 0, 0), px[300]);
    // Column 211 is image column 300 + 211 = 511, the last one; the other 256 - 212 = 44 columns
    // have no picture behind them.
    EXPECT_EQ(texel(t, 211, 7), px[7 * 512 + 511]);
    // The rest is transparent; only the column next to the image takes its
    // neighbour's colour, the others stay black.
    EXPECT_EQ(texel(t, 212, 7) >> 24, 0u);
    EXPECT_EQ(texel(t, 212, 7), px[7 * 512 + 511] & 0x00FFFFFF);
    EXPECT_EQ(texel(t, 213, 7), 0u);
    EXPECT_EQ(texel(t, 255, 255), 0u);
    // The whole chain, down to 1×1.
    EXPECT_EQ(t->levelCount(), 9u);
    ASSERT_EQ(t->levelDesc(8, d), 0);
    EXPECT_EQ(d.width, 1u);
    EXPECT_EQ(d.height, 1u);
}

TEST_F(SpriteTest, TransparentTexelsTakeTheirOpaqueNeighboursColour) {
    // O = opaque red value, T = transparent (with a colour the fill replaces).
    const uint32_t T = 0x00ABCDEF;
    auto O = [](uint32_t red) { return 0xFF000000u | red << 16; };
    // The fill averages the opaque texels directly above, below, left and right, taken from the
    // original picture. The texel between 200 and 100 becomes 150 and the one between 100 and 50
    // becomes 75. The middle one has opaque texels only at its corners and becomes 0, which also
    // shows that texels filled already are not used as a source.
    const std::vector<uint32_t> px = {O(200), T, O(100),  //
                                      T,      T, T,       //
                                      T,      T, O(50)};
    testsupport::writeBytes(m_dir / "fill.tga", tga(3, 3, px));
    const struct {
        uint16_t index;
        uint32_t (*red)(uint32_t);
        uint32_t expect[3][3];
    } cases[] = {
        {anm::kFormatA8R8G8B8, [](uint32_t t) { return (t >> 16) & 0xFF; },
         {{200, 150, 100}, {200, 0, 75}, {0, 50, 50}}},
        // 4-bit channels: 200 -> 12, 100 -> 6, 50 -> 3.
        {anm::kFormatA4R4G4B4, [](uint32_t t) { return (t >> 8) & 0xF; }, {{12, 9, 6}, {12, 0, 4}, {0, 3, 3}}},
    };
    for (const auto& c : cases) {
        SprtGroupInf* file = load(0, {Entry::imageFile("fill.tga", 3, 3, c.index)});
        ASSERT_NE(file, nullptr) << log();
        platform::Texture* t = file->m_textures[0].m_texture.get();
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                EXPECT_EQ(c.red(texel(t, x, y)), c.expect[y][x]) << "format " << c.index << " at " << x << "," << y;
        // Opaque texels keep their alpha, transparent ones stay transparent.
        EXPECT_NE(texel(t, 0, 0) >> 12, 0u);
        EXPECT_EQ(c.index == 1 ? texel(t, 1, 0) >> 24 : texel(t, 1, 0) >> 12, 0u);
        // The chain's 1×1 level is made from the filled texels: red
        // (2 × 200 + 150 + 100 + 75 + 2 × 50 + 0 + 4) / 9 = 92, alpha
        // (3 × 255 + 4) / 9 = 85.
        ASSERT_EQ(t->levelCount(), 2u);
        if (c.index == anm::kFormatA8R8G8B8) {
            platform::LockedRect r;
            ASSERT_EQ(t->lock(1, r, nullptr, platform::LockFlag::ReadOnly), 0);
            // 0x55 is alpha 85 and 0x5C is red 92. Transparent texels count in both averages with
            // their filled colour, which is why leaving T in place would tint the small level.
            EXPECT_EQ(anm::get32(static_cast<const uint8_t*>(r.bits)), 0x555C0000u);
            t->unlock(1);
        }
        m_ctrl->releaseAnim(0);
        g_arcFile.close();
    }
}

TEST_F(SpriteTest, BadFilesLeaveTheSlotEmpty) {
    Built corrupt = build(twoEntries());
    anm::put32(&corrupt.bytes[corrupt.entryStart[1] + anm::kOffNextOffset], 0x100000);
    Built version = build(twoEntries());
    // The version is damaged in the second entry, so checking just the first entry would not be
    // enough.
    anm::put32(&version.bytes[version.entryStart[1] + anm::kOffVersion], 6);
    // A readable image, so that the absolute path below, which points to it, is refused for its
    // form and not because the file is absent.
    testsupport::writeBytes(m_dir / "exists.tga", tga(1, 1, {0xFFFFFFFF}));
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* message;  // null: nothing logged
    } cases[] = {
        {"corrupt.anm", corrupt.bytes, "Animation cannot be read. Data lost or corrupt.\r\n"},
        {"short.anm", std::vector<uint8_t>(corrupt.bytes.begin(), corrupt.bytes.begin() + 70),
         "Animation cannot be read. Data lost or corrupt.\r\n"},
        {"version.anm", version.bytes, "Animation version is invalid.\r\n"},
        {"noimage.anm", build({Entry::imageFile("missing.png", 4, 4)}).bytes,
         "Texture missing.png cannot be read. Data lost or corrupt.\r\n"},
        {"escape.anm", build({Entry::imageFile("../sprite/exists.tga", 4, 4)}).bytes,
         "Texture ../sprite/exists.tga cannot be read. Data lost or corrupt.\r\n"},
        {"absolute.anm", build({Entry::imageFile((m_dir / "exists.tga").string(), 1, 1)}).bytes,
         nullptr},
        {"absent.anm", {}, nullptr},
    };
    for (const auto& c : cases) {
        g_log.clear();
        if (!c.bytes.empty()) mount({{c.file, c.bytes}});
        EXPECT_EQ(m_ctrl->readAnim(c.file, 4), nullptr) << c.file;
        EXPECT_EQ(m_ctrl->anim(4), nullptr) << c.file;
        // The message for absolute.anm contains the directory of this run, so it has no fixed text
        // and is only searched for a part of it. absent.anm is never mounted and must log nothing.
        if (c.message) EXPECT_EQ(log(), c.message) << c.file;
        else if (std::strcmp(c.file, "absent.anm") == 0) EXPECT_EQ(log(), "");
        else EXPECT_NE(log().find("cannot be read"), std::string::npos) << c.file;
        EXPECT_TRUE(g_log.m_error || !c.message);
        g_arcFile.close();
    }
    g_log.clear();
    EXPECT_EQ(m_ctrl->readAnim("test.anm", 32), nullptr);
    EXPECT_EQ(log(), "Insufficient texture memory.\r\n");
}

TEST_F(SpriteTest, TextureThatCannotBeCreatedEndsTheLoad) {
    // These bytes can be read but not decoded as an image, so readAnim succeeds and the failure
    // comes later, when the texture is made.
    testsupport::writeBytes(m_dir / "junk.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    mount({{"junk.anm", build({Entry::generated("@", 8, 8), Entry::imageFile("junk.png", 8, 8)}).bytes}});
    SprtGroupInf* file = m_ctrl->readAnim("junk.anm", 5);
    ASSERT_NE(file, nullptr);
    // readAnim leaves the textures to pollAnimLoad, and step n means that texture n - 1 is next.
    // Setting 1 here stands in for what preloadAnim does: the first poll makes texture 0 and moves
    // to 2, the second fails on texture 1, returns -1 and resets the step to 0.
    file->m_pendingStep = 1;
    EXPECT_EQ(m_ctrl->pollAnimLoad(), 0);
    EXPECT_EQ(file->m_pendingStep.load(), 2);
    EXPECT_EQ(m_ctrl->pollAnimLoad(), -1);
    EXPECT_EQ(file->m_pendingStep.load(), 0);
    EXPECT_EQ(log(), "Texture junk.png cannot be created. Data lost or corrupt.\r\n");
    EXPECT_EQ(m_ctrl->pollAnimLoad(), 0);  // nothing is pending any more
}

TEST_F(SpriteTest, WorkerReadsAndTheMainThreadCreatesOneTexturePerPoll) {
    g_mother.initLocks();
    std::vector<Entry> entries = twoEntries();
    entries.push_back(Entry::generated("@R", 4, 4));
    mount({{"three.anm", build(entries).bytes}});
    std::atomic<SprtGroupInf*> result{nullptr};
    std::atomic<bool> done{false};
    // preloadAnim does not return until the textures exist, and those are made by polls on the
    // main thread. The loop below therefore has to keep polling while the worker waits; joining
    // first would hang.
    std::thread worker([&] {
        result = m_ctrl->preloadAnim(7, "three.anm");
        done = true;
    });
    int created = 0;
    while (!done) {
        SprtGroupInf* file = m_ctrl->anim(7);
        // Read before the poll, since the poll moves the step on; afterwards it would name the
        // next texture or be 0.
        const int before = file ? file->m_pendingStep.load() : 0;
        EXPECT_EQ(m_ctrl->pollAnimLoad(), 0);
        if (before != 0) {
            ++created;
            // This poll made exactly texture before - 1.
            EXPECT_NE(file->m_textures[before - 1].m_texture, nullptr);
            if (before < 3) {
                EXPECT_EQ(file->m_textures[before].m_texture, nullptr);
            }
        }
        platform::sleepMs(1);
    }
    worker.join();
    EXPECT_EQ(created, 3);
    ASSERT_NE(result.load(), nullptr);
    EXPECT_EQ(result.load(), m_ctrl->anim(7));
    EXPECT_TRUE(result.load()->isComplete());
    EXPECT_TRUE(m_ctrl->isAnimIdle());
    g_mother.deleteLocks();
}

TEST_F(SpriteTest, PreloadGivesUpOnACloseRequest) {
    mount({{"wait.anm", build(twoEntries()).bytes}});
    // Nothing polls here, so without the flag preloadAnim would wait for textures that nobody
    // makes. It still returns the file, with step 1 pending; callers cannot take a non-null result
    // as a complete load.
    g_mother.m_flags |= MOTHER_CLOSE_REQUEST;
    SprtGroupInf* file = m_ctrl->preloadAnim(2, "wait.anm");
    g_mother.m_flags &= ~MOTHER_CLOSE_REQUEST;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->m_pendingStep.load(), 1);
    EXPECT_FALSE(m_ctrl->isAnimIdle());
}

TEST_F(SpriteTest, SlotInUseReturnsItsFile) {
    SprtGroupInf* file = load(9, twoEntries(), "first.anm");
    ASSERT_NE(file, nullptr);
    // The name is not compared with the file in the slot: asking for other.anm gives first.anm
    // back. To change the file, the slot has to be released first.
    EXPECT_EQ(m_ctrl->preloadAnim(9, "other.anm"), file);
    EXPECT_EQ(m_ctrl->readAnim("other.anm", 9), file);
    EXPECT_STREQ(m_ctrl->anim(9)->m_name, "first.anm");
}

TEST_F(SpriteTest, ReleaseDeletesTheSpritesOfTheFile) {
    SprtGroupInf* file = load(0, {waitingEntry(2)});
    SprtGroupInf* other = load(1, {waitingEntry(1)}, "other.anm");
    int32_t a = 0, b = 0, c = 0;
    m_ctrl->createSprt(3, nullptr, file, &a, 0, 0);
    // One sprite is made with SPRTCREATE_UI and one without, so the release is tested for both,
    // and both calc passes run before the ids are looked up.
    m_ctrl->createSprt(3, nullptr, file, &b, 1, SPRTCREATE_UI);
    m_ctrl->createSprt(3, nullptr, other, &c, 0, 0);
    EXPECT_EQ(file->m_spritesCreated, 2);
    m_ctrl->releaseAnim(0);
    EXPECT_EQ(m_ctrl->anim(0), nullptr);
    m_ctrl->calcUI();
    m_ctrl->calcWorld();
    EXPECT_EQ(m_ctrl->findSprt(a), nullptr);
    EXPECT_EQ(m_ctrl->findSprt(b), nullptr);
    EXPECT_NE(m_ctrl->findSprt(c), nullptr);
    m_ctrl->releaseAnim(40);  // ignored
}

TEST_F(SpriteTest, GrabScreenCopiesABackBufferRectangle) {
    SprtGroupInf* file = load(2, {Entry::generated("@", 32, 32)});
    platform::Surface* back = m_device->backBuffer();
    platform::LockedRect r;
    ASSERT_EQ(back->lock(r, nullptr, 0), 0);
    // Each pixel's colour is made from its place: (100, 50) gives 0xFF006432. The pitch is in
    // bytes and is divided by 4 because the pointer steps in 32-bit texels.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            static_cast<uint32_t*>(r.bits)[y * r.pitch / 4 + x] = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
    back->unlock();
    m_ctrl->grabScreen({2, 0, 100, 50, 8, 8, 4, 4, 8, 8});
    platform::Texture* t = file->m_textures[0].m_texture.get();
    // The 8 x 8 copy goes from (100, 50) to (4, 4), so its far corner (11, 11) holds pixel (107,
    // 57), and (3, 3) just outside stays 0.
    EXPECT_EQ(texel(t, 4, 4), 0xFF000000u | 100u << 8 | 50u);
    EXPECT_EQ(texel(t, 11, 11), 0xFF000000u | 107u << 8 | 57u);
    EXPECT_EQ(texel(t, 3, 3), 0u);
    // Requests for what does not exist do nothing.
    m_ctrl->grabScreen({2, 1, 0, 0, 8, 8, 0, 0, 8, 8});
    m_ctrl->grabScreen({31, 0, 0, 0, 8, 8, 0, 0, 8, 8});
}

TEST_F(SpriteTest, PrintingMakesTheSpriteVisibleEvenWhenNothingIsDrawn) {
    SprtGroupInf* file = load(0, {waitingEntry(1)});
    SprtInf s;
    s.setupScript(file, 0);
    SprtGroupInf::setSprite(&s, file, 0);
    s.m_fontSize[0] = 5;
    s.m_flags &= ~SPRT_VISIBLE;
    s.printText(0, 0xFFFFFF, 0, 0, 0, "%d", 12345);
    EXPECT_TRUE(s.m_flags & SPRT_VISIBLE);
    s.m_flags &= ~SPRT_VISIBLE;
    s.printTextCenter(0xFFFFFF, 0, 0, 0, "%s", "centre");
    EXPECT_TRUE(s.m_flags & SPRT_VISIBLE);
}

TEST_F(SpriteTest, SixteenBitOptionNarrowsTexelAndImageTextures) {
    testsupport::writeBytes(m_dir / "one.tga", tga(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
    std::vector<Entry> entries = {
        Entry::imageFile("one.tga", 2, 2, anm::kFormatA8R8G8B8),
        Entry::imageFile("one.tga", 2, 2, anm::kFormatUnknown),
        Entry::embedded(anm::kFormatR8G8B8, Texels::fill(anm::kFormatR8G8B8, 2, 2, 0xFF0000)),
        Entry::embedded(anm::kFormatA8, Texels::fill(anm::kFormatA8, 2, 2, 0x80)),
        Entry::generated("@", 2, 2, anm::kFormatA8R8G8B8),  // generated textures keep their format
    };
    // Image formats with alpha go to A4R4G4B4 and R8G8B8 to R5G6B5; A8 has one byte already and
    // stays. An image entry without a format is narrowed as well.
    const platform::Format expect[] = {platform::Format::A4R4G4B4, platform::Format::A4R4G4B4,
                                       platform::Format::R5G6B5, platform::Format::A8, platform::Format::A8R8G8B8};
    // The option matters while the textures are made, so it is set just around load. It is cleared
    // before the assertion, because a return there would leave it on for later tests.
    g_mother.m_config.m_options |= CFG_OPT_16BIT_COLOR;
    SprtGroupInf* file = load(0, entries);
    g_mother.m_config.m_options &= ~CFG_OPT_16BIT_COLOR;
    ASSERT_NE(file, nullptr) << log();
    for (int k = 0; k < 5; ++k) {
        platform::SurfaceDesc d;
        file->m_textures[k].m_texture->levelDesc(0, d);
        EXPECT_EQ(d.format, expect[k]) << k;
    }
    EXPECT_EQ(file->m_textures[0].m_bytesPerTexel, 2);
    EXPECT_EQ(texel(file->m_textures[0].m_texture.get(), 0, 0), 0xFF00u);  // red, converted while copying
    EXPECT_EQ(file->m_textureBytes, 4 * (2 + 2 + 2 + 1 + 4));
}
