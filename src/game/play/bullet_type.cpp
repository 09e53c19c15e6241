// The bullet-type table and its lookups. It depends on nothing else of the
// game, so the sample data's builder uses it as it stands.

#include "game/play/bullet.hpp"

namespace {

// The sprite patterns of the table (n = first number, c = colour).
enum class Pattern { A, B, E, F, G, Type16, None };

// Indexed by colour, this gives the second sprite number of a Pattern::A type. Neighbouring
// colours share a number, and colour 15 goes back to that of colour 0.
constexpr int32_t kPatternA[16] = {259, 260, 260, 260, 260, 261, 261, 261, 261, 262, 262, 262, 263, 263, 263, 259};
constexpr int32_t kPatternB[16] = {259, 260, 260, 261, 261, 262, 262, 263, 263, 264, 264, 264, 265, 265, 265, 266};

// Builds one table row, with three sprite numbers for each colour. With Pattern::A and n = 16,
// colour 3 gets 16 + 3 = 19, kPatternA[3] = 260 and 272 + 3 = 275.
constexpr BulletTypeInf makeType(int32_t script, Pattern pattern, int32_t n, float hitSize, int32_t layer,
                                 int32_t cancelClass) {
    BulletTypeInf t{};
    t.m_script = script;
    t.m_hitSize = hitSize;
    t.m_layer = layer;
    t.m_cancelClass = cancelClass;
    for (int32_t c = 0; c < kBulletColorCount; ++c) {
        int32_t* e = t.m_sprites[c];
        // Patterns E, F and Type16 fill only their first 8, 4 and 3 colours; the colours after
        // those keep these zeros.
        e[0] = e[1] = e[2] = 0;
        switch (pattern) {
        case Pattern::A:
            e[0] = n + c, e[1] = kPatternA[c], e[2] = 272 + c;
            break;
        case Pattern::B:
            e[0] = n + c, e[1] = kPatternB[c], e[2] = 272 + c;
            break;
        case Pattern::E:
            if (c < 8) e[0] = n + c, e[1] = 259 + c;
            break;
        case Pattern::F:
            if (c < 4) e[0] = n + c;
            break;
        case Pattern::G:
            e[0] = 288 + c;
            break;
        case Pattern::Type16:
            if (c == 0) e[0] = 256, e[1] = 265, e[2] = 276;
            if (c == 1) e[0] = 257, e[1] = 266, e[2] = 272;
            if (c == 2) e[0] = 258, e[1] = 260, e[2] = 273;
            break;
        case Pattern::None:
            // The -1 marks a type without sprites of its own; bulletTypeSprite tests for it and
            // hands the script's number back.
            e[0] = e[1] = e[2] = -1;
            break;
        }
    }
    return t;
}

}  // namespace

// The row's position is the bullet type, so a row put in the middle renumbers the types behind it.
// The columns are script, pattern, first sprite n, hit size, layer and cancel class; type 2 is the
// row with script 37.
const BulletTypeInf g_bulletTypeTable[kBulletTypeCount] = {
    makeType(35, Pattern::A, 0, 4, 5, 0),
    makeType(36, Pattern::A, 0, 4, 5, 0),
    makeType(37, Pattern::A, 16, 4, 5, 0),
    makeType(38, Pattern::B, 48, 6, 3, 0),
    makeType(39, Pattern::B, 64, 6, 3, 0),
    makeType(40, Pattern::B, 80, 6, 3, 0),
    makeType(41, Pattern::B, 96, 6, 3, 0),
    makeType(42, Pattern::B, 112, 4, 4, 0),
    makeType(43, Pattern::B, 128, 4, 4, 0),
    makeType(44, Pattern::B, 144, 4, 4, 0),
    makeType(45, Pattern::B, 160, 4, 3, 0),
    makeType(46, Pattern::B, 176, 4, 4, 0),
    makeType(47, Pattern::B, 192, 4, 4, 0),
    makeType(48, Pattern::B, 208, 0, 4, 0),
    makeType(49, Pattern::B, 224, 4, 4, 0),
    makeType(50, Pattern::B, 240, 6, 3, 0),
    makeType(51, Pattern::Type16, 0, 6, 3, 0),
    makeType(69, Pattern::E, 304, 10, 1, 1),
    makeType(70, Pattern::E, 312, 10, 1, 1),
    makeType(71, Pattern::E, 320, 8, 2, 1),
    makeType(72, Pattern::E, 328, 8, 2, 1),
    makeType(73, Pattern::E, 336, 8, 2, 1),
    makeType(74, Pattern::E, 344, 8, 2, 1),
    makeType(98, Pattern::None, 0, 6, 2, 3),
    makeType(99, Pattern::None, 0, 6, 2, 4),
    makeType(161, Pattern::E, 414, 10, 3, 1),
    makeType(75, Pattern::F, 352, 14, 0, 2),
    makeType(163, Pattern::F, 422, 14, 0, 2),
    makeType(215, Pattern::B, 460, 4, 5, 0),
    makeType(216, Pattern::None, 0, 6, 2, 5),
    makeType(233, Pattern::G, 288, 6, 2, 5),
};

namespace {

bool validType(int32_t type) { return type >= 0 && type < kBulletTypeCount; }

// One script per colour. The steps are 4 up to colour 6, but the last entry is 34 and not 32, so a
// formula cannot replace the list.
constexpr int32_t kLargeCancelScripts[8] = {4, 8, 12, 16, 20, 24, 28, 34};

// Several colours share a tint here: 1 and 2 both give 0xffff1010, which the medium table holds
// once, at colour 1.
constexpr uint32_t kTintSmall[16] = {0xff808080, 0xffff1010, 0xffff1010, 0xff801080, 0xff801080, 0xff1010ff,
                                     0xff1010ff, 0xff108080, 0xff108080, 0xff10ff10, 0xff10ff10, 0xff10ff10,
                                     0xff808010, 0xff808010, 0xff808010, 0xff808080};
constexpr uint32_t kTintMedium[8] = {0xff808080, 0xffff1010, 0xff801080, 0xff1010ff,
                                     0xff108080, 0xff10ff10, 0xff808010, 0xff808080};
// This table starts with 0xffff1010, so that is the tint a colour outside 0 to 3 gets at this
// width, not the 0xff808080 of the other two.
constexpr uint32_t kTintLarge[4] = {0xffff1010, 0xff1010ff, 0xff10ff10, 0xff808010};

}  // namespace

// Type 2 gives script 37; a type outside the table gives -1.
int32_t bulletTypeScript(int32_t type) { return validType(type) ? g_bulletTypeTable[type].m_script : -1; }

float bulletTypeHitSize(int32_t type) { return validType(type) ? g_bulletTypeTable[type].m_hitSize : 0.0f; }

// Turns sprite number k of a bullet's script into the one for its type and colour: type 2, colour
// 3, k = 1 gives 260. Numbers other than 0 to 2 are not in the table and come back unchanged.
int32_t bulletTypeSprite(int32_t type, int32_t color, int32_t k) {
    if (!validType(type) || k < 0 || k > 2) return k;
    const BulletTypeInf& t = g_bulletTypeTable[type];
    // Looking at colour 0 is enough, because Pattern::None writes -1 for every colour.
    if (t.m_sprites[0][0] < 0) return k;
    if (color < 0 || color >= kBulletColorCount) color = 0;
    return t.m_sprites[color][k];
}

int32_t bulletCancelScript(int32_t type, int32_t color) {
    if (!validType(type)) return -1;
    // By colour, the scripts run in steps of two from 4: colour 5 gives 14 and colour 15 gives 34.
    // A colour outside the range takes 4 here, whereas the large class answers -1.
    switch (g_bulletTypeTable[type].m_cancelClass) {
    case BULLETCLASS_BY_COLOR: return color >= 0 && color < kBulletColorCount ? 4 + 2 * color : 4;
    // The list of the large types holds eight colours; beyond it there is
    // no cancel effect.
    case BULLETCLASS_LARGE: return color >= 0 && color < 8 ? kLargeCancelScripts[color] : -1;
    case BULLETCLASS_FIXED16: return 16;
    case BULLETCLASS_FIXED6: return 6;
    case BULLETCLASS_FIXED12: return 12;
    default: return -1;
    }
}

uint32_t bulletCancelTint(float spriteWidth, int32_t color) {
    // A colour the width's table does not have takes its first entry, as a
    // colour beyond a type's pattern shows that pattern's first sprite.
    auto pick = [color](const uint32_t* table, int32_t count) { return table[color >= 0 && color < count ? color : 0]; };
    // The limits are inclusive: a sprite exactly 16 wide uses the small table, one of 16.5 the
    // medium one, and anything above 32 the large one.
    if (spriteWidth <= 16.0f) return pick(kTintSmall, 16);
    if (spriteWidth <= 32.0f) return pick(kTintMedium, 8);
    return pick(kTintLarge, 4);
}

