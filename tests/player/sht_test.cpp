// The shot-data reader: a file written byte by byte from the layout table,
// the builder's files, and damaged files that must be refused.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/play/shot.hpp"
#include "sht/shtbuilder.hpp"

namespace {

// Writes one byte at an absolute offset and first grows the buffer with zeros if the offset lies
// past its end. Fields can therefore be written in any order, and gaps between them read as zero.
void put8(std::vector<uint8_t>& b, size_t at, uint8_t v) {
    if (b.size() < at + 1) b.resize(at + 1, 0);
    b[at] = v;
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    put8(b, at, uint8_t(v));
    put8(b, at + 1, uint8_t(v >> 8));
}
// Lowest byte first whatever the host's byte order: 0x300 is stored as 00 03 00 00.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) put8(b, at + size_t(k), uint8_t(v >> (8 * k)));
}
void putF(std::vector<uint8_t>& b, size_t at, float f) {
    uint32_t v;
    // The float's bits are copied rather than converted, so the file holds exactly the pattern the
    // reader has to turn back into a float.
    std::memcpy(&v, &f, 4);
    put32(b, at, v);
}

// One level, four tables: table 0 has one entry, tables 1-3 are empty.
std::vector<uint8_t> handMadeFile() {
    // The fixed header takes 0x268 bytes and the directory follows with 8 bytes for each of the
    // four tables, ending at 0x288. Option rows that are not set below stay zero.
    std::vector<uint8_t> b(0x268 + 4 * 8, 0);
    // The count has to agree with the level count at 0x020, as 2 x (levels + 1): one level gives
    // 4.
    put16(b, 0x002, 4);
    putF(b, 0x004, 9.0f);
    putF(b, 0x008, 8.0f);
    putF(b, 0x00c, 7.0f);
    putF(b, 0x010, 4.5f);
    putF(b, 0x014, 2.25f);
    putF(b, 0x018, 3.0f);
    putF(b, 0x01c, 1.5f);
    put32(b, 0x020, 1);
    put32(b, 0x024, 50);
    putF(b, 0x028 + 8 * 2, 12.0f);      // unfocused row 2
    putF(b, 0x028 + 8 * 2 + 4, -6.0f);
    // The focused rows begin 0x50 bytes after the unfocused ones, which is ten rows of 8 bytes, so
    // focused row 1 and unfocused row 11 both sit at 0x080.
    putF(b, 0x078 + 8 * 1, -14.0f);     // focused row 1 = unfocused row 11
    // Placed away from the directory's end at 0x288, so a reader that ignored the stored offset
    // and read straight on would meet zeros instead of this entry.
    const size_t t0 = 0x300;
    put32(b, 0x268, uint32_t(t0));
    put8(b, t0 + 0x00, 5);              // rate
    put8(b, t0 + 0x01, 3);              // delay
    put16(b, t0 + 0x02, 12);            // damage
    putF(b, t0 + 0x04, -4.0f);
    putF(b, t0 + 0x08, -10.0f);
    putF(b, t0 + 0x0c, 6.0f);
    putF(b, t0 + 0x10, 20.0f);
    putF(b, t0 + 0x14, 997.0f);         // the option's aim
    putF(b, t0 + 0x18, 11.0f);
    put8(b, t0 + 0x1c, 2);              // option 2
    put8(b, t0 + 0x1d, 4);              // periodic
    put16(b, t0 + 0x1e, 7);
    put16(b, t0 + 0x20, 8);
    put16(b, t0 + 0x22, uint16_t(-1));
    put32(b, t0 + 0x24, 6);             // curve rate
    put32(b, t0 + 0x28, 5);             // arc
    put32(b, t0 + 0x2c, 1);             // the table of no functions
    put32(b, t0 + 0x30, 1);             // burst
    // As a signed byte 0x80 is -128, and a negative rate ends a table. Entries are 52 bytes long,
    // so this is where the second one would start.
    put8(b, t0 + 52, 0x80);             // terminator
    // Pads the terminator to a full 52-byte record; the file ends at 0x368.
    b.resize(t0 + 52 + 52, 0);
    // Tables 1-3 share one terminator.
    const size_t empty = t0 + 52;
    // Only the first word of each 8-byte directory slot holds the offset; the second stays zero.
    for (int i = 1; i < 4; ++i) put32(b, 0x268 + 8 * size_t(i), uint32_t(empty));
    return b;
}

// The reader takes a malloc'd image it then owns.
int32_t parse(const std::vector<uint8_t>& bytes, ShtDataInf* out) {
    // An empty vector still asks for one byte, because malloc(0) may return null.
    uint8_t* image = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty()) std::memcpy(image, bytes.data(), bytes.size());
    const int32_t r = parseShtImage(image, uint32_t(bytes.size()), out);
    // A refused image remains the caller's and is freed here. After success it belongs to the
    // ShtDataInf, and the test must release it with freeShtData.
    if (r != 0) std::free(image);
    return r;
}

TEST(ShtFormat, HandMadeFileReadsEveryField) {
    ShtDataInf d{};
    ASSERT_EQ(parse(handMadeFile(), &d), 0);
    EXPECT_EQ(d.m_tableCount, 4);
    EXPECT_EQ(d.m_header.m_levels, 1);
    EXPECT_EQ(d.m_header.m_powerPerLevel, 50);  // the player replaces it, the reader does not
    EXPECT_FLOAT_EQ(d.m_header.m_hitBoxSize, 9.0f);
    EXPECT_FLOAT_EQ(d.m_header.m_itemPullSpeed, 8.0f);
    EXPECT_FLOAT_EQ(d.m_header.m_itemBoxSize, 7.0f);
    EXPECT_FLOAT_EQ(d.m_header.m_speed[0], 4.5f);
    EXPECT_FLOAT_EQ(d.m_header.m_speed[3], 1.5f);
    EXPECT_FLOAT_EQ(d.m_header.unfocusedRow(2).x, 12.0f);
    EXPECT_FLOAT_EQ(d.m_header.unfocusedRow(2).y, -6.0f);
    EXPECT_FLOAT_EQ(d.m_header.focusedRow(1).x, -14.0f);
    EXPECT_FLOAT_EQ(d.m_header.unfocusedRow(11).x, -14.0f);  // the same bytes
    ASSERT_EQ(d.m_tableLength[0], 1);
    // The terminator is not counted, so a table that starts with one has length 0.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(d.m_tableLength[i], 0);
    const ShotEntryInf& e = d.m_tables[0][0];
    EXPECT_EQ(e.m_data.m_rate, 5);
    EXPECT_EQ(e.m_data.m_delay, 3);
    EXPECT_EQ(e.m_data.m_damage, 12);
    EXPECT_FLOAT_EQ(e.m_data.m_offsetX, -4.0f);
    EXPECT_FLOAT_EQ(e.m_data.m_offsetY, -10.0f);
    EXPECT_FLOAT_EQ(e.m_data.m_hitWidth, 6.0f);
    EXPECT_FLOAT_EQ(e.m_data.m_hitHeight, 20.0f);
    EXPECT_FLOAT_EQ(e.m_data.m_angle, 997.0f);
    EXPECT_FLOAT_EQ(e.m_data.m_speed, 11.0f);
    EXPECT_EQ(e.m_data.m_source, 2);
    EXPECT_EQ(e.m_data.m_kind, 4);
    EXPECT_EQ(e.m_data.m_sprite, 7);
    EXPECT_EQ(e.m_data.m_hitSprite, 8);
    EXPECT_EQ(e.m_data.m_sound, -1);
    EXPECT_EQ(e.m_spawn, shotSpawnFunc(6));
    EXPECT_EQ(e.m_update, shotUpdateFunc(5));
    // The comparisons with the lookup functions would also pass if both sides were null, so the
    // pointers are checked separately.
    EXPECT_NE(e.m_spawn, nullptr);
    EXPECT_NE(e.m_update, nullptr);
    EXPECT_EQ(e.m_hit, shotHitFunc(1));
    EXPECT_NE(e.m_hit, nullptr);
    freeShtData(&d);
}

TEST(ShtFormat, CallbackIndexesOutsideTheirTablesAreNone) {
    // Index 0 means no callback; the real ones start at 1. The huge values would turn negative if
    // the index were handled as signed.
    EXPECT_EQ(shotSpawnFunc(0), nullptr);
    EXPECT_EQ(shotSpawnFunc(7), nullptr);
    EXPECT_EQ(shotSpawnFunc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(shotUpdateFunc(6), nullptr);
    EXPECT_EQ(shotUpdateFunc(0x80000000u), nullptr);
    EXPECT_EQ(shotHitFunc(2), nullptr);
    for (uint32_t i = 1; i <= 6; ++i) EXPECT_NE(shotSpawnFunc(i), nullptr) << i;
    for (uint32_t i = 1; i <= 5; ++i) EXPECT_NE(shotUpdateFunc(i), nullptr) << i;

    std::vector<uint8_t> b = handMadeFile();
    // Unknown indexes in a file do not make it invalid: it still loads, and the entry simply gets
    // null callbacks.
    put32(b, 0x300 + 0x24, 1000);
    put32(b, 0x300 + 0x28, 0xFFFFFFFFu);
    put32(b, 0x300 + 0x30, 2);
    ShtDataInf d{};
    ASSERT_EQ(parse(b, &d), 0);
    EXPECT_EQ(d.m_tables[0][0].m_spawn, nullptr);
    EXPECT_EQ(d.m_tables[0][0].m_update, nullptr);
    EXPECT_EQ(d.m_tables[0][0].m_hit, nullptr);
    // The image keeps the file's words: nothing is written into it.
    uint32_t word;
    std::memcpy(&word, d.m_image + 0x300 + 0x24, 4);
    EXPECT_EQ(word, 1000u);
    freeShtData(&d);
}

TEST(ShtFormat, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    };
    // Each case breaks one rule and, where it can, keeps the others. Levels 5 comes with 12
    // tables, which fits 2 x (5 + 1), so only the level limit can refuse it. Offset 0xFFFFFFF0
    // plus a 52-byte entry wraps to 0x24 in 32 bits, so a bounds check done by plain 32-bit
    // addition would let it through. Without its terminator, table 0 runs on to the end of the
    // file at 0x368.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"header cut", [](std::vector<uint8_t>& b) { b.resize(0x100); }},
        {"directory cut", [](std::vector<uint8_t>& b) { b.resize(0x268 + 3 * 8 + 4); }},
        {"table count not 2 x (levels + 1)", [](std::vector<uint8_t>& b) { put16(b, 0x002, 3); }},
        {"table count 0", [](std::vector<uint8_t>& b) { put16(b, 0x002, 0); }},
        {"levels 0", [](std::vector<uint8_t>& b) { put32(b, 0x020, 0); put16(b, 0x002, 2); }},
        {"levels 5", [](std::vector<uint8_t>& b) { put32(b, 0x020, 5); put16(b, 0x002, 12); }},
        {"levels negative", [](std::vector<uint8_t>& b) { put32(b, 0x020, uint32_t(-1)); put16(b, 0x002, 0); }},
        {"table offset past the end", [](std::vector<uint8_t>& b) { put32(b, 0x268 + 8, 0x10000); }},
        {"table offset at the end", [](std::vector<uint8_t>& b) { put32(b, 0x268 + 8, uint32_t(b.size())); }},
        {"huge table offset", [](std::vector<uint8_t>& b) { put32(b, 0x268, 0xFFFFFFF0u); }},
        {"entry cut by the end", [](std::vector<uint8_t>& b) { b.resize(0x300 + 40); }},
        {"no terminator", [](std::vector<uint8_t>& b) { b[0x300 + 52] = 1; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not add up.
        std::vector<uint8_t> b = handMadeFile();
        c.damage(b);
        ShtDataInf d{};
        EXPECT_EQ(parse(b, &d), -1) << c.what;
        // A refused file must leave no image pointer behind, since parse() has already freed that
        // memory.
        EXPECT_EQ(d.m_image, nullptr) << c.what;
    }
}

TEST(ShtFormat, BuilderFilesAndTextFormRead) {
    // Two levels make six tables: 0-2 unfocused and 3-5 focused, so table 5 is the focused one of
    // level 2. Tables that are not named here still have to be built, as empty ones.
    const std::string text =
        "levels 2\n"
        "speed 5 2.5 3.5 1.75   # pixels a frame\n"
        "sizes 2 5 60\n"
        "row 1 16 -8\n"
        "focus 1 6 -20\n"
        "table 0\n"
        "shot rate=6 delay=1 damage=9 y=-12 w=10 h=18 speed=14\n"
        "table 5\n"
        "shot rate=3 kind=2 source=1 spawn=2 update=2\n"
        "shot rate=2 delay=1 hitfn=1\n";
    shtbuild::ShtFile f;
    std::string error;
    ASSERT_TRUE(shtbuild::parse(text, &f, &error)) << error;
    ShtDataInf d{};
    ASSERT_EQ(parse(shtbuild::build(f), &d), 0);
    EXPECT_EQ(d.m_tableCount, 6);
    EXPECT_FLOAT_EQ(d.m_header.m_speed[0], 5.0f);
    EXPECT_FLOAT_EQ(d.m_header.unfocusedRow(1).x, 16.0f);
    EXPECT_FLOAT_EQ(d.m_header.focusedRow(1).y, -20.0f);
    ASSERT_EQ(d.m_tableLength[0], 1);
    EXPECT_EQ(d.m_tables[0][0].m_data.m_damage, 9);
    EXPECT_FLOAT_EQ(d.m_tables[0][0].m_data.m_offsetY, -12.0f);
    ASSERT_EQ(d.m_tableLength[5], 2);
    EXPECT_EQ(d.m_tables[5][0].m_data.m_kind, 2);
    EXPECT_EQ(d.m_tables[5][0].m_spawn, shotSpawnFunc(2));
    EXPECT_EQ(d.m_tables[5][1].m_hit, shotHitFunc(1));
    freeShtData(&d);

    // A shot line needs a table line before it, and an unknown key is an error rather than being
    // skipped.
    EXPECT_FALSE(shtbuild::parse("levels 1\nshot rate=1\n", &f, &error));
    EXPECT_FALSE(shtbuild::parse("levels 1\ntable 0\nshot colour=3\n", &f, &error));
}

}  // namespace
