#pragma once
// The byte layout of shot-data files (.sht), shared by the player's reader
// and the fixture builder in tools/sht. Everything is little-endian.
//
// A file is a header, a table directory and the shot tables. The header
// holds the character's speeds, its number of power levels and where its
// options sit; the directory gives, for each of the 2 x (levels + 1) tables,
// its offset from the file start; a table is a run of 52-byte entries ended
// by one whose first byte (the rate) is negative. Tables 0..levels are the
// unfocused tables of each power level, levels + 1 + i the focused ones.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "shot data is read as it lies in the file");

namespace sht {

constexpr int32_t kMinLevels = 1;
constexpr int32_t kMaxLevels = 4;
constexpr int32_t kMaxTables = 2 * (kMaxLevels + 1);
// Option rows: the unfocused rows start at 0x28, the focused ones at 0x78,
// ten rows (80 bytes) later, so unfocused rows 10-19 and focused rows 0-9
// are the same bytes. 72 rows of 8 bytes fill the space up to the directory.
constexpr int32_t kOptionRowCount = 72;
constexpr int32_t kFocusedRowShift = 10;
constexpr uint32_t kDirectoryOffset = 0x268;
constexpr uint32_t kDirectoryEntrySize = 8;
constexpr uint32_t kEntrySize = 52;

struct OptionRow {
    float x, y;
};

struct ShtHeaderInf {
    uint16_t m_unused;
    uint16_t m_tableCount;    // 2 x (levels + 1)
    float m_hitBoxSize;       // replaced per character at load
    float m_itemPullSpeed;    // replaced per character at load
    float m_itemBoxSize;      // replaced per character at load
    float m_speed[4];         // unfocused straight, focused straight, unfocused diagonal, focused diagonal
    int32_t m_levels;         // power levels, 1-4
    int32_t m_powerPerLevel;  // replaced by 100 at load
    OptionRow m_rows[kOptionRowCount];

    const OptionRow& unfocusedRow(int32_t r) const { return m_rows[r]; }
    const OptionRow& focusedRow(int32_t r) const { return m_rows[r + kFocusedRowShift]; }
};
static_assert(offsetof(ShtHeaderInf, m_tableCount) == 0x002);
static_assert(offsetof(ShtHeaderInf, m_hitBoxSize) == 0x004);
static_assert(offsetof(ShtHeaderInf, m_itemPullSpeed) == 0x008);
static_assert(offsetof(ShtHeaderInf, m_itemBoxSize) == 0x00c);
static_assert(offsetof(ShtHeaderInf, m_speed) == 0x010);
static_assert(offsetof(ShtHeaderInf, m_levels) == 0x020);
static_assert(offsetof(ShtHeaderInf, m_powerPerLevel) == 0x024);
static_assert(offsetof(ShtHeaderInf, m_rows) == 0x028);
static_assert(sizeof(ShtHeaderInf) == kDirectoryOffset);

// One directory slot: the table's offset from the file start; the second
// word is not read.
struct ShtDirectoryEntry {
    uint32_t m_offset;
    uint32_t m_unused;
};
static_assert(sizeof(ShtDirectoryEntry) == kDirectoryEntrySize);

// Entry kinds.
enum ShtKind : int8_t {
    SHT_KIND_EXCLUSIVE = 2,  // a beam; one per option at a time
    SHT_KIND_BOMB_BOOSTED = 3,
    SHT_KIND_PERIODIC = 4,
};

// Angle codes: 995 up to 1000 aims where the source option aims, 1000 and
// above adds a random spread when fired from an option.
constexpr float kAngleOptionAim = 995.0f;
constexpr float kAngleOptionSpread = 1000.0f;

struct ShtEntryInf {
    int8_t m_rate;         // negative ends the table
    int8_t m_delay;        // fires when cycle frame mod rate == delay
    int16_t m_damage;
    float m_offsetX, m_offsetY;
    float m_hitWidth, m_hitHeight;
    float m_angle;
    float m_speed;
    int8_t m_source;       // 0 the player, n option n (1-based)
    int8_t m_kind;         // ShtKind, others ordinary
    int16_t m_sprite;      // flying sprite: script m_sprite + 5 of the player's sprite file
    int16_t m_hitSprite;   // hit effect: script m_hitSprite + 5 (+ 6 for a boosted hit)
    int16_t m_sound;       // sound effect on firing, negative none
    uint32_t m_spawnFunc;  // 1-based indexes into the fixed callback tables, 0 none
    uint32_t m_updateFunc;
    uint32_t m_unusedFunc;
    uint32_t m_hitFunc;
};
static_assert(offsetof(ShtEntryInf, m_damage) == 0x02);
static_assert(offsetof(ShtEntryInf, m_offsetX) == 0x04);
static_assert(offsetof(ShtEntryInf, m_hitWidth) == 0x0c);
static_assert(offsetof(ShtEntryInf, m_angle) == 0x14);
static_assert(offsetof(ShtEntryInf, m_speed) == 0x18);
static_assert(offsetof(ShtEntryInf, m_source) == 0x1c);
static_assert(offsetof(ShtEntryInf, m_kind) == 0x1d);
static_assert(offsetof(ShtEntryInf, m_sprite) == 0x1e);
static_assert(offsetof(ShtEntryInf, m_hitSprite) == 0x20);
static_assert(offsetof(ShtEntryInf, m_sound) == 0x22);
static_assert(offsetof(ShtEntryInf, m_spawnFunc) == 0x24);
static_assert(offsetof(ShtEntryInf, m_updateFunc) == 0x28);
static_assert(offsetof(ShtEntryInf, m_unusedFunc) == 0x2c);
static_assert(offsetof(ShtEntryInf, m_hitFunc) == 0x30);
static_assert(sizeof(ShtEntryInf) == kEntrySize);

// Sizes of the callback tables the indexes select from (1-based).
constexpr uint32_t kSpawnFuncCount = 6;
constexpr uint32_t kUpdateFuncCount = 5;
constexpr uint32_t kHitFuncCount = 1;

}  // namespace sht
