// Shot data: checking and resolving a .sht image, and the fixed tables of
// shot callbacks the entries select by index.

#include "game/play/shot.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/sound.hpp"
#include "game/play/bomb.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "game/play/player.hpp"

using platform::Vec3;
using namespace sht;

// ---------------------------------------------------------------------------
// Loading

namespace {

// Entries of the table at `offset`, up to (not counting) its terminator;
// -1 when an entry or the terminator's rate byte lies outside the image.
int64_t countTableEntries(const uint8_t* image, uint64_t size, uint64_t offset) {
    int64_t n = 0;
    // The position is 64 bits wide, so a 32-bit offset near its maximum cannot wrap round to the
    // start of the image as entries are added.
    for (uint64_t at = offset;; at += sht::kEntrySize, ++n) {
        if (at >= size) return -1;
        // Tested before the full-entry check, because a terminator needs only its rate byte: a
        // file may end right after it.
        if (static_cast<int8_t>(image[at]) < 0) return n;
        if (at + sht::kEntrySize > size) return -1;
    }
}

}  // namespace

// Checks everything and allocates before it touches out, so on failure the image still belongs to
// the caller and out is unchanged. On success out is overwritten without being freed.
int32_t parseShtImage(uint8_t* image, uint32_t size, ShtDataInf* out) {
    // The header is exactly kDirectoryOffset bytes long, so this check also covers the copy below.
    if (!image || !out || size < sht::kDirectoryOffset) return -1;
    sht::ShtHeaderInf header;
    std::memcpy(&header, image, sizeof header);
    if (header.m_levels < sht::kMinLevels || header.m_levels > sht::kMaxLevels) return -1;
    const int32_t tables = header.m_tableCount;
    // The level range is checked first, so this also keeps the count within kMaxTables: 4 levels
    // need 10 tables.
    if (tables != 2 * (header.m_levels + 1)) return -1;
    // For 10 tables the directory ends at 616 + 80 = 696 bytes, and the image must reach at least
    // that far.
    if (uint64_t{sht::kDirectoryOffset} + uint64_t{sht::kDirectoryEntrySize} * static_cast<uint64_t>(tables) > size)
        return -1;

    uint32_t offsets[sht::kMaxTables] = {};
    int32_t lengths[sht::kMaxTables] = {};
    int64_t total = 0;
    for (int32_t i = 0; i < tables; ++i) {
        sht::ShtDirectoryEntry dir;
        std::memcpy(&dir, image + sht::kDirectoryOffset + sht::kDirectoryEntrySize * static_cast<uint32_t>(i), sizeof dir);
        const int64_t n = countTableEntries(image, size, dir.m_offset);
        // Nothing has been allocated yet, so a bad table can simply return.
        if (n < 0) return -1;
        offsets[i] = dir.m_offset;
        lengths[i] = static_cast<int32_t>(n);
        total += n;
    }

    ShotEntryInf* entries = nullptr;
    // With no entries at all the pointer stays null; every table then has length 0 and freeShtData
    // still works.
    if (total > 0) {
        entries = new (std::nothrow) ShotEntryInf[static_cast<size_t>(total)];
        if (!entries) return -1;
    }
    *out = {};
    out->m_image = image;
    out->m_size = size;
    out->m_header = header;
    out->m_tableCount = tables;
    out->m_entries = entries;
    ShotEntryInf* cursor = entries;
    for (int32_t i = 0; i < tables; ++i) {
        // All tables share one array and follow each other: lengths 3, 0, 2 start at entries 0, 3
        // and 3. An empty table's pointer must therefore not be read without checking its length.
        out->m_tables[i] = cursor;
        out->m_tableLength[i] = lengths[i];
        for (int32_t k = 0; k < lengths[i]; ++k, ++cursor) {
            std::memcpy(&cursor->m_data, image + offsets[i] + sht::kEntrySize * static_cast<uint32_t>(k),
                        sizeof cursor->m_data);
            cursor->m_spawn = shotSpawnFunc(cursor->m_data.m_spawnFunc);
            cursor->m_update = shotUpdateFunc(cursor->m_data.m_updateFunc);
            cursor->m_hit = shotHitFunc(cursor->m_data.m_hitFunc);
        }
    }
    return 0;
}

// The entries come from new[] and the image from malloc, so each needs its own way of freeing.
// Pointers taken from m_tables, such as a shot's m_entry, are invalid afterwards.
void freeShtData(ShtDataInf* data) {
    if (!data) return;
    delete[] data->m_entries;
    std::free(data->m_image);
    *data = {};
}

// ---------------------------------------------------------------------------
// Spawn callbacks (table A)

namespace {

bool dialogueRuns() { return g_frontInf && g_frontInf->isMsgRunning(); }

// The beam's looping sound effect.
constexpr int kSeBeam = 21;

// Homing and lock-on targets that are no longer fair game.
constexpr uint32_t kUntargetable = ENEMY_NO_DAMAGE | ENEMY_INTANGIBLE | ENEMY_FOLLOW_SCROLL | ENEMY_NOT_TARGET;

// updateHoming searches only while m_target is null, so a target left in the slot would otherwise
// be taken for this shot's own.
void spawnClearTarget(PlayerInf*, ShotInf* shot, int32_t) {
    shot->m_target = nullptr;
    shot->m_targetId = 0;
}

// Starts the sound that updateBeam later pans and stops through kSeBeam; both must use the same
// number.
void spawnBeam(PlayerInf* player, ShotInf* shot, int32_t) {
    shot->m_hitting = 0;
    shot->m_touching = 0;
    g_soundCtrl.playSEPan(21, player->m_pos.x);
}

void spawnNothing(PlayerInf*, ShotInf*, int32_t) {}

void spawnOptionRotation(PlayerInf* player, ShotInf* shot, int32_t) {
    const int32_t source = shot->m_entry ? shot->m_entry->m_data.m_source : 0;
    // Sources 1 to 8 are options and map to array elements 0 to 7. For source 0, the player, the
    // angle stays as it was.
    if (source < 1 || source > kOptionCount || !g_sprtCtrl) return;
    if (SprtInf* s = g_sprtCtrl->findSprt(player->m_options[source - 1].m_sprite))
        shot->m_move.m_angle = normalizeAngle(s->m_angle.z);
}

// Chosen once per shot; updateArc adds it to the horizontal velocity at every call, so the path
// bends steadily to one side.
void spawnCurveRate(PlayerInf*, ShotInf* shot, int32_t) { shot->m_curveRate = g_rand.getFloatSigned() * 0.002f; }

// The order is part of the file format: entries select by position, counted from 1. Index 5 gives
// spawnOptionRotation, and indexes 1 and 3 share a function.
constexpr ShotSpawnFunc kSpawnFuncs[sht::kSpawnFuncCount] = {
    spawnClearTarget, spawnBeam, spawnClearTarget, spawnNothing, spawnOptionRotation, spawnCurveRate,
};

// ---------------------------------------------------------------------------
// Update callbacks (table B)

void updateHoming(PlayerInf*, ShotInf* shot) {
    if (!g_enemyCtrlInf) {
        shot->m_target = nullptr;
    } else {
        if (!shot->m_target) {
            shot->m_target = g_enemyCtrlInf->findNearest(shot->m_move.m_pos, 256.0f);
            shot->m_targetId = shot->m_target ? shot->m_target->id() : 0;
        }
        if (shot->m_target) {
            // The stored pointer may outlive its enemy, so the id is looked up anew and the
            // pointer is not followed until both agree. A null result differs from m_target and
            // ends the test before the flags are read.
            EnemyInf* e = g_enemyCtrlInf->findById(shot->m_targetId);
            if (e != shot->m_target || (e->m_flags & kUntargetable)) shot->m_target = nullptr;
        }
    }
    MoveInf& m = shot->m_move;
    if (!shot->m_target) {
        // Without a target the shot flies straight on and gains speed up to 16, while the next
        // update searches again.
        m.m_speed += 0.1f;
        if (m.m_speed > 16.0f) m.m_speed = 16.0f;
        return;
    }
    // From timer 60 a shot with a target stops steering and keeps accelerating, here without the
    // limit of 16.
    if (shot->m_timer.current() >= 60) {
        m.m_speed += 0.2f;
        return;
    }
    // Normalising the difference makes the shot turn the short way round.
    const float d = normalizeAngle(angleToPoint(m.m_pos, shot->m_target->position()) - m.m_angle);
    // More than 45 degrees off, the shot brakes to no less than 4 so that it can turn tightly;
    // within 15 degrees it speeds up; between the two its speed holds.
    if (fabsFloat(d) >= kPi / 4.0f) {
        m.m_speed -= 0.2f;
        if (m.m_speed < 4.0f) m.m_speed = 4.0f;
    } else if (fabsFloat(d) < kPi / 12.0f) {
        m.m_speed += 0.2f;
        if (m.m_speed > 16.0f) m.m_speed = 16.0f;
    }
    // Turns by 8% of the remaining angle: 90 degrees off gives a turn of 7.2 degrees.
    m.m_angle = normalizeAngle(m.m_angle + d * 0.08f);
}

void updateBeam(PlayerInf* player, ShotInf* shot) {
    const int32_t source = shot->m_entry ? shot->m_entry->m_data.m_source : 0;
    if (source >= 1 && source <= kOptionCount) shot->m_move.m_pos = player->m_options[source - 1].pos();
    else shot->m_move.m_pos = {player->m_pos.x, player->m_pos.y, 0.0f};
    // An ending beam still follows its source, but the shutdown below must not run a second time.
    if (shot->m_state == SHOT_ENDING) return;
    // The beam's sound follows the player across the field while it plays.
    g_soundCtrl.setSEPan(kSeBeam, player->m_pos.x);
    // Starting from 0, the beam reaches its full height of 448 after 16 updates.
    if (shot->m_hitHeight < 448.0f) shot->m_hitHeight += 28.0f;
    // Ends the beam when the shot timer is negative, its option is no longer among the active
    // count, dialogue runs or there is no enemy controller.
    if (player->m_shotTimer.current() < 0 || source > player->m_optionCount || dialogueRuns() || !g_enemyCtrlInf) {
        shot->m_state = SHOT_ENDING;
        if (g_sprtCtrl) {
            g_sprtCtrl->interruptSprt(shot->m_sprite, 1);
            g_sprtCtrl->interruptSprt(shot->m_sprite2, 1);
        }
        // Clears the busy mark of this source, element 0 for the player and 1 to 8 for the
        // options.
        if (source >= 0 && source <= kOptionCount) player->m_exclusiveBusy[source] = 0;
        g_soundCtrl.stopSE(kSeBeam);
        return;
    }
    // The beam was touching an enemy but the last update found no contact, so its sprite leaves
    // the touching state once.
    if (shot->m_touching && !shot->m_wasHitting) {
        shot->m_touching = 0;
        if (g_sprtCtrl) g_sprtCtrl->interruptSprt(shot->m_sprite, 3);
    }
}

// Works in two phases told apart by the timer: a search from 5 to 999, then a dash at 1004 after a
// lock.
void updateLockDash(PlayerInf*, ShotInf* shot) {
    const int32_t t = shot->m_timer.current();
    MoveInf& m = shot->m_move;
    if (t >= 5 && t <= 999 && g_enemyCtrlInf) {
        if (EnemyInf* e = g_enemyCtrlInf->findNearest(m.m_pos, 192.0f)) {
            const float ey = e->position().y;
            // The enemy must be nearly level with the shot: at y 200, heights 184 to 232 qualify.
            if (ey >= m.m_pos.y - 16.0f && ey <= m.m_pos.y + 32.0f) {
                m.m_speed = 0.0f;
                m.m_vel = {};
                if (g_sprtCtrl) g_sprtCtrl->interruptSprt(shot->m_sprite, 2);
                // Jumping past 999 ends the search, so the shot locks only once and dashes four
                // counts later.
                shot->m_timer.set(1000);
                shot->m_lockDirection = m.m_pos.x > e->position().x ? 1 : 0;
            }
        }
    } else if (t == 1004 && shot->m_timer.changed()) {
        m.m_speed = 24.0f;
        m.m_angle = shot->m_lockDirection ? kPi : 0.0f;
    }
}

void updateFuse(PlayerInf* player, ShotInf* shot) {
    if (shot->m_state != SHOT_FLYING) return;
    shot->m_move.m_speed -= 0.1f;
    if (shot->m_move.m_speed > 0.0f) return;
    // Leaving SHOT_FLYING makes the check at the top return from now on, so the damage area is
    // added once. A shot starting at speed 3 gets here after about 30 updates.
    shot->m_state = SHOT_ENDING;
    if (g_sprtCtrl) g_sprtCtrl->interruptSprt(shot->m_sprite, 2);
    player->addDamageArea(shot->m_move.m_pos, 12.0f, 1.4f, 15, 4);
}

void updateArc(PlayerInf*, ShotInf* shot) {
    MoveInf& m = shot->m_move;
    // Negative y is up, so the shot accelerates upward, faster while a bomb is active.
    m.m_vel.y -= (g_bombInf && g_bombInf->isActive()) ? 0.6f : 0.38f;
    m.m_vel.x += shot->m_curveRate;
    // Velocity leads here, and angle and speed are derived from it to stay in step: a velocity of
    // (3, -4) gives speed 5.
    m.m_angle = atan2Float(m.m_vel.y, m.m_vel.x);
    m.m_speed = sqrtFloat(m.m_vel.x * m.m_vel.x + m.m_vel.y * m.m_vel.y);
}

constexpr ShotUpdateFunc kUpdateFuncs[sht::kUpdateFuncCount] = {
    updateHoming, updateBeam, updateLockDash, updateFuse, updateArc,
};

// ---------------------------------------------------------------------------
// Hit callbacks (table D)

int32_t hitBurst(PlayerInf* player, ShotInf*, const Vec3& hitPos) {
    // One random turn shared by all six shots, so the ring stays even at 60 degrees apart while
    // its orientation varies.
    const float s = g_rand.getFloatSigned() * kPi;
    for (int32_t k = 0; k < 6; ++k) {
        const float a = normalizeAngle(s + static_cast<float>(k) * kPi / 3.0f);
        // Each shot starts 12 pixels from the hit point and flies outward along the same angle.
        const platform::Vec2 off = polarToXY(a, 12.0f);
        player->spawnShotAt(&g_burstShotEntry, {hitPos.x + off.x, hitPos.y + off.y, 0.0f}, a);
    }
    return 0;
}

constexpr ShotHitFunc kHitFuncs[sht::kHitFuncCount] = {hitBurst};

}  // namespace

// The index is unsigned, so a negative word in the file becomes a huge one and yields null. Index
// 6 gives element 5, index 7 gives null.
ShotSpawnFunc shotSpawnFunc(uint32_t index) {
    return index >= 1 && index <= sht::kSpawnFuncCount ? kSpawnFuncs[index - 1] : nullptr;
}
ShotUpdateFunc shotUpdateFunc(uint32_t index) {
    return index >= 1 && index <= sht::kUpdateFuncCount ? kUpdateFuncs[index - 1] : nullptr;
}
ShotHitFunc shotHitFunc(uint32_t index) {
    return index >= 1 && index <= sht::kHitFuncCount ? kHitFuncs[index - 1] : nullptr;
}

// This entry does not pass through parseShtImage, so its callbacks are set by hand; update index 4
// and updateFuse name the same function. The null hit callback keeps burst shots from bursting
// again.
const ShotEntryInf g_burstShotEntry = {
    {30, 0, 2, 0.0f, 0.0f, 24.0f, 24.0f, 0.0f, 3.0f, 0, SHT_KIND_PERIODIC, 8, 9, 40, 0, 4, 0, 0},
    nullptr,
    updateFuse,
    nullptr,
};
