// The bullet-type table row by row, the sprite mapping, the cancel scripts
// by class and the rectangle cancel's tints.
#include <gtest/gtest.h>

#include "game/play/bullet.hpp"

namespace {

// The table as it is written down: script, sprite pattern and its first
// number, hit size, layer, cancel class.
struct Row {
    int32_t script;
    char pattern;  // A, B, E, F, G, S (type 16's three colours), N (none)
    int32_t first;
    float hit;
    int32_t layer;
    int32_t cls;
};

constexpr Row kRows[31] = {
    {35, 'A', 0, 4, 5, 0},     {36, 'A', 0, 4, 5, 0},     {37, 'A', 16, 4, 5, 0},    {38, 'B', 48, 6, 3, 0},
    {39, 'B', 64, 6, 3, 0},    {40, 'B', 80, 6, 3, 0},    {41, 'B', 96, 6, 3, 0},    {42, 'B', 112, 4, 4, 0},
    {43, 'B', 128, 4, 4, 0},   {44, 'B', 144, 4, 4, 0},   {45, 'B', 160, 4, 3, 0},   {46, 'B', 176, 4, 4, 0},
    {47, 'B', 192, 4, 4, 0},   {48, 'B', 208, 0, 4, 0},   {49, 'B', 224, 4, 4, 0},   {50, 'B', 240, 6, 3, 0},
    {51, 'S', 0, 6, 3, 0},     {69, 'E', 304, 10, 1, 1},  {70, 'E', 312, 10, 1, 1},  {71, 'E', 320, 8, 2, 1},
    {72, 'E', 328, 8, 2, 1},   {73, 'E', 336, 8, 2, 1},   {74, 'E', 344, 8, 2, 1},   {98, 'N', 0, 6, 2, 3},
    {99, 'N', 0, 6, 2, 4},     {161, 'E', 414, 10, 3, 1}, {75, 'F', 352, 14, 0, 2},  {163, 'F', 422, 14, 0, 2},
    {215, 'B', 460, 4, 5, 0},  {216, 'N', 0, 6, 2, 5},    {233, 'G', 288, 6, 2, 5},
};

const int32_t kA[16] = {259, 260, 260, 260, 260, 261, 261, 261, 261, 262, 262, 262, 263, 263, 263, 259};
const int32_t kB[16] = {259, 260, 260, 261, 261, 262, 262, 263, 263, 264, 264, 264, 265, 265, 265, 266};

// Entry k of colour c of a row, by the pattern rules.
int32_t expectedSprite(const Row& r, int32_t c, int32_t k) {
    const int32_t n = r.first;
    switch (r.pattern) {
    case 'A': return k == 0 ? n + c : k == 1 ? kA[c] : 272 + c;
    case 'B': return k == 0 ? n + c : k == 1 ? kB[c] : 272 + c;
    case 'E': return c < 8 ? (k == 0 ? n + c : k == 1 ? 259 + c : 0) : 0;
    case 'F': return c < 4 && k == 0 ? n + c : 0;
    case 'G': return k == 0 ? 288 + c : 0;
    case 'S': {
        const int32_t s[3][3] = {{256, 265, 276}, {257, 266, 272}, {258, 260, 273}};
        return c < 3 ? s[c][k] : 0;
    }
    default: return -1;
    }
}

}  // namespace

TEST(BulletTypeTable, EveryRowAsWritten) {
    for (int32_t type = 0; type < kBulletTypeCount; ++type) {
        SCOPED_TRACE(type);
        const Row& r = kRows[type];
        const BulletTypeInf& t = g_bulletTypeTable[type];
        EXPECT_EQ(t.m_script, r.script);
        EXPECT_EQ(t.m_hitSize, r.hit);
        EXPECT_EQ(t.m_layer, r.layer);
        EXPECT_EQ(t.m_cancelClass, r.cls);
        EXPECT_EQ(bulletTypeScript(type), r.script);
        EXPECT_EQ(bulletTypeHitSize(type), r.hit);
        for (int32_t c = 0; c < 16; ++c)
            for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(t.m_sprites[c][k], expectedSprite(r, c, k)) << c << " " << k;
    }
}

TEST(BulletTypeTable, OutsideTheTable) {
    EXPECT_EQ(bulletTypeScript(31), -1);
    EXPECT_EQ(bulletTypeScript(-1), -1);
    EXPECT_EQ(bulletTypeHitSize(31), 0.0f);
    EXPECT_EQ(bulletCancelScript(31, 0), -1);
    // A mapping asked of a type the table does not have changes nothing.
    EXPECT_EQ(bulletTypeSprite(40, 3, 1), 1);
}

TEST(BulletTypeTable, SpriteMapping) {
    struct Case {
        int32_t type, color, k, expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0},     {0, 5, 0, 5},      {0, 5, 1, 261},    {0, 5, 2, 277},   {3, 15, 1, 266},
        {17, 7, 1, 266},  {26, 3, 0, 355},   {30, 9, 0, 297},   {16, 1, 2, 272},
        // Types that map nothing pass the script's numbers through.
        {23, 0, 0, 0},    {24, 4, 2, 2},     {29, 9, 1, 1},
        // A colour beyond a type's pattern shows sprite 0.
        {17, 9, 0, 0},    {26, 4, 0, 0},     {16, 3, 1, 0},
        // A colour outside 0-15 draws as colour 0.
        {3, 16, 0, 48},   {3, -1, 1, 259},   {3, 300, 2, 272},
        // Only sprites 0-2 are mapped.
        {3, 2, 3, 3},     {3, 2, 100, 100},  {3, 2, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bulletTypeSprite(c.type, c.color, c.k), c.expected) << c.type << " " << c.color << " " << c.k;

    // The hook a bullet's sprite carries maps by its bullet's type and colour.
    BulletDataInf* b = new BulletDataInf;
    b->m_type = 7;
    b->m_color = 4;
    EXPECT_EQ(bulletSpriteHook(b, &b->m_sprite, 0), 116);
    EXPECT_EQ(bulletSpriteHook(b, &b->m_sprite, 1), 261);
    EXPECT_EQ(bulletSpriteHook(b, &b->m_sprite, 5), 5);
    delete b;
}

TEST(BulletTypeTable, CancelScriptsByClass) {
    // Class 0: 4 + 2 x colour.
    for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(bulletCancelScript(3, c), 4 + 2 * c);
    // Class 1: a list of eight; the other colours have none.
    const int32_t large[8] = {4, 8, 12, 16, 20, 24, 28, 34};
    for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(bulletCancelScript(17, c), large[c]);
    EXPECT_EQ(bulletCancelScript(17, 8), -1);
    EXPECT_EQ(bulletCancelScript(25, 15), -1);
    // Class 2: none; 3, 4, 5 fixed.
    EXPECT_EQ(bulletCancelScript(26, 0), -1);
    EXPECT_EQ(bulletCancelScript(27, 2), -1);
    EXPECT_EQ(bulletCancelScript(23, 9), 16);
    EXPECT_EQ(bulletCancelScript(24, 9), 6);
    EXPECT_EQ(bulletCancelScript(29, 9), 12);
    EXPECT_EQ(bulletCancelScript(30, 1), 12);
}

TEST(BulletTypeTable, RectangleCancelTints) {
    const uint32_t small[16] = {0xff808080, 0xffff1010, 0xffff1010, 0xff801080, 0xff801080, 0xff1010ff,
                                0xff1010ff, 0xff108080, 0xff108080, 0xff10ff10, 0xff10ff10, 0xff10ff10,
                                0xff808010, 0xff808010, 0xff808010, 0xff808080};
    const uint32_t medium[8] = {0xff808080, 0xffff1010, 0xff801080, 0xff1010ff,
                                0xff108080, 0xff10ff10, 0xff808010, 0xff808080};
    const uint32_t large[4] = {0xffff1010, 0xff1010ff, 0xff10ff10, 0xff808010};
    for (int32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(bulletCancelTint(16.0f, c), small[c]);
        EXPECT_EQ(bulletCancelTint(8.0f, c), small[c]);
    }
    for (int32_t c = 0; c < 8; ++c) {
        EXPECT_EQ(bulletCancelTint(16.5f, c), medium[c]);
        EXPECT_EQ(bulletCancelTint(32.0f, c), medium[c]);
    }
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(bulletCancelTint(64.0f, c), large[c]);
    // Beyond a width's table: its first entry, never a read past it.
    EXPECT_EQ(bulletCancelTint(32.0f, 12), medium[0]);
    EXPECT_EQ(bulletCancelTint(64.0f, 7), large[0]);
    EXPECT_EQ(bulletCancelTint(16.0f, 99), small[0]);
}

TEST(BulletRecords, EffectCommandLayout) {
    EXPECT_EQ(sizeof(ExEffectInf), 24u);
    EXPECT_EQ(offsetof(ExEffectInf, m_a), 0u);
    EXPECT_EQ(offsetof(ExEffectInf, m_b), 4u);
    EXPECT_EQ(offsetof(ExEffectInf, m_c), 8u);
    EXPECT_EQ(offsetof(ExEffectInf, m_d), 12u);
    EXPECT_EQ(offsetof(ExEffectInf, m_kind), 16u);
    EXPECT_EQ(offsetof(ExEffectInf, m_async), 20u);
    const BulletShooterInf s;
    EXPECT_EQ(s.m_transitionSound, -1);
    EXPECT_EQ(s.m_ways, 0);
    EXPECT_EQ(s.m_speed1, 0.0f);
}
