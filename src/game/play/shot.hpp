#pragma once
// The player's shots and options: the shot data loaded from a .sht file
// (the image with its header, and each table's entries with their callbacks
// resolved beside them), the 256 shot slots and the 8 options.
//
// The file's callback words are indexes into fixed tables of this file;
// they are resolved once at load into the ShotEntryInf records, never
// written back into the image (a 32-bit word cannot hold a pointer here),
// and an index outside its table resolves to none.

#include <cstdint>

#include "core/meklib.hpp"
#include "game/play/shtformat.hpp"
#include "platform/gfx/math.hpp"

struct PlayerInf;
struct ShotInf;
class EnemyInf;

// Callbacks an entry may select. Spawn gets the cycle frame; hit may veto
// a hit by returning non-zero.
using ShotSpawnFunc = void (*)(PlayerInf* player, ShotInf* shot, int32_t cycleFrame);
using ShotUpdateFunc = void (*)(PlayerInf* player, ShotInf* shot);
using ShotHitFunc = int32_t (*)(PlayerInf* player, ShotInf* shot, const platform::Vec3& hitPos);

// One entry of a shot table as the player uses it: the file's 52 bytes and
// the callbacks its indexes select.
struct ShotEntryInf {
    sht::ShtEntryInf m_data;
    ShotSpawnFunc m_spawn;
    ShotUpdateFunc m_update;
    ShotHitFunc m_hit;
};

// The loaded shot data of one player type.
struct ShtDataInf {
    uint8_t* m_image;              // the whole file (malloc'd)
    uint32_t m_size;
    sht::ShtHeaderInf m_header;    // copied out of the image, with the per-character fields set
    int32_t m_tableCount;
    ShotEntryInf* m_entries;       // every table's entries, terminators left out (new[])
    ShotEntryInf* m_tables[sht::kMaxTables];
    int32_t m_tableLength[sht::kMaxTables];

    const sht::ShtHeaderInf& header() const { return m_header; }
    int32_t levels() const { return m_header.m_levels; }
};

// Checks and resolves a .sht image of `size` bytes: the table count is
// 2 x (levels + 1) with 1-4 levels, every table offset and every entry lies
// inside the image and every table ends with its terminator inside it. The
// callbacks are resolved from the fixed tables. On success `out` takes the
// image (it is freed with the record); 0, or -1 with nothing kept.
int32_t parseShtImage(uint8_t* image, uint32_t size, ShtDataInf* out);
// Frees the image and the entries; the record becomes empty.
void freeShtData(ShtDataInf* data);

// The callbacks of table `index` (1-based; none when 0 or outside).
ShotSpawnFunc shotSpawnFunc(uint32_t index);
ShotUpdateFunc shotUpdateFunc(uint32_t index);
ShotHitFunc shotHitFunc(uint32_t index);

// The built-in entry of the burst hit callback's six shots.
extern const ShotEntryInf g_burstShotEntry;

enum ShotState : int32_t {
    SHOT_FREE = 0,
    SHOT_FLYING = 1,
    SHOT_ENDING = 2,  // ending, or showing its hit effect
};

struct ShotInf {
    TimerInf m_timer;          // 0 at spawn
    MoveInf m_move;
    int32_t m_state;           // ShotState
    int32_t m_sprite;          // sprite id, 0 none
    int32_t m_sprite2;         // second sprite of an exclusive beam
    EnemyInf* m_target;        // homing target
    int32_t m_hitting;         // touched an enemy since the last update
    int32_t m_wasHitting;      // m_hitting as the last update found it
    int32_t m_touching;        // a beam that touches enemies (its sprite got interrupt 2)
    int32_t m_damage;
    int32_t m_targetId;        // the homing target's enemy id
    float m_hitWidth, m_hitHeight;
    float m_curveRate;
    int32_t m_lockDirection;   // lock and dash: 1 leaves toward pi, else 0
    const ShotEntryInf* m_entry;
};

enum OptionState : int32_t {
    OPTION_OFF = 0,
    OPTION_ON = 2,
};

struct OptionInf {
    int32_t m_state;               // OptionState
    int32_t m_targetX, m_targetY;  // 1/128 pixel
    int32_t m_x, m_y;
    int32_t m_offsetX, m_offsetY;  // unfocused
    int32_t m_focusOffsetX, m_focusOffsetY;
    float m_aimAngle;
    int32_t m_sprite;
    int32_t m_fullPowerSprite;
    int32_t m_index;
    int32_t m_snap;

    platform::Vec3 pos() const { return {static_cast<float>(m_x) / 128.0f, static_cast<float>(m_y) / 128.0f, 0.0f}; }
};

constexpr int32_t kShotSlots = 256;
constexpr int32_t kOptionCount = 8;
