// The player's firing cycle, its 256 shot slots and its 8 options.

#include <algorithm>
#include <cstdint>

#include "core/input_words.hpp"
#include "core/sound.hpp"
#include "game/gamestate.hpp"
#include "game/play/player.hpp"

using platform::Vec3;
using namespace sht;

namespace {

// Turns the held shot key into shots and keeps the options that fire them beside the player. fire
// steps a cycle timer, fireTable picks the due entries of the current table, and spawnShot fills a
// free slot, which updateShots then moves until its sprite is gone or has left the field.
// updateOptions rebuilds the options when the power level differs from m_optionCount, and
// moveOptions draws them towards the player. Shots and options depend on each other through
// m_optionCount, which limits the sources that may fire, and m_exclusiveBusy, which holds back a
// second exclusive shot from the same source.
constexpr int32_t kShotLayer = 23;
constexpr int32_t kOptionLayer = 12;
constexpr int32_t kBeamSecondScript = 8;
constexpr int32_t kCycleLength = 14;

// Option rows per power level 1-4 and the option sprites, by player type.
struct OptionLayoutInf {
    // First option row for each level. In {0, 1, 3, 6} the rows are packed one block after
    // another: level 3 uses rows 3 to 5 and level 4 rows 6 to 9. A layout of all zeros shares rows
    // 0 to level - 1 between the levels.
    int32_t startRow[4];
    int32_t optionScript;
    int32_t fullPowerScript;
};
constexpr OptionLayoutInf kOptionLayouts[kPlayerTypeCount] = {
    {{0, 1, 3, 6}, 18, 21},     {{10, 11, 13, 16}, 19, 22}, {{0, 0, 0, 0}, 11, 13},
    {{0, 0, 0, 0}, 12, 14},     {{0, 1, 3, 6}, 15, 17},     {{10, 11, 13, 16}, 16, 18},
};

// All four corners of a sprite lie outside the field (screen pixels).
bool spriteOffField(const SprtInf* s) {
    Vec3 corners[4];
    SprtCtrlInf::calcSprtVertices(s, corners);
    for (const Vec3& c : corners) {
        // The field covers screen x 32 to 416 and y 16 to 464, so field x 192 is screen x 416. A
        // corner exactly on the edge counts as outside. Each corner may lie beyond a different
        // edge.
        const bool outside = c.x <= 32.0f || c.x >= 416.0f || c.y <= 16.0f || c.y >= 464.0f;
        if (!outside) return false;
    }
    return true;
}

// An option offset of the file in 1/128 pixel, bounded.
int32_t offsetOf(float pixels) {
    // 1.5 pixels give 192; fractions are cut towards zero. The clamp keeps the sums with the
    // player's integer position from overflowing.
    return std::clamp(truncToInt32(pixels * 128.0f), -kMaxOptionOffset, kMaxOptionOffset);
}

}  // namespace

// ---------------------------------------------------------------------------
// Firing

void PlayerInf::fire() {
    // In any other state the timer is not stepped, so a cycle under way stands still.
    if (m_state != PLAYER_NORMAL) return;
    const bool shot = (g_input.m_game & INPUT_SHOT) != 0;
    // A negative timer is idle, and only the shot key starts it. Once started, the cycle runs to
    // its end even if the key is released.
    if (m_shotTimer.current() < 0) {
        if (!shot) return;
        m_shotTimer.set(0);
    }
    // Fires only when the timer's whole count has changed, so an entry is not fired twice on the
    // same cycle frame.
    if (m_shotTimer.changed()) fireTable(m_shotTimer.current());
    // The count 14 is still fired above before the timer goes back: 14 - 14 = 0 while the key is
    // held, or -1 for idle.
    if (m_shotTimer.current() < kCycleLength) m_shotTimer.step();
    else if (shot) m_shotTimer.set(m_shotTimer.current() - kCycleLength);
    else m_shotTimer.set(-1);
}

void PlayerInf::fireTable(int32_t cycleFrame) {
    int32_t index = powerLevel();
    // The focused tables follow the unfocused ones, which take m_levels + 1 places (power 0
    // included). With 4 levels, power 2 uses table 2 unfocused and 2 + 5 = 7 focused.
    if (m_focused) index += m_shotData.m_header.m_levels + 1;
    if (index < 0 || index >= m_shotData.m_tableCount) return;
    const ShotEntryInf* table = m_shotData.m_tables[index];
    for (int32_t i = 0; i < m_shotData.m_tableLength[index]; ++i) {
        const ShotEntryInf* e = &table[i];
        // A rate of 0 never fires (and must not divide).
        if (e->m_data.m_rate <= 0) continue;
        // With rate 5 and delay 2 an entry fires on cycle frames 2, 7 and 12. A delay not below
        // the rate never matches.
        if (cycleFrame % e->m_data.m_rate == e->m_data.m_delay) spawnShot(e, e->m_data.m_source, cycleFrame);
    }
}

// Source 0 is the player and source n is option n - 1. Returns null, with nothing changed, when
// the source is out of range, its exclusive shot still lives or no slot is free.
ShotInf* PlayerInf::spawnShot(const ShotEntryInf* entry, int32_t source, int32_t cycleFrame) {
    // Options that are not built (or not numbered) fire nothing.
    if (source < 0 || source > m_optionCount || source > kOptionCount) return nullptr;
    const sht::ShtEntryInf& d = entry->m_data;
    const bool exclusive = d.m_kind == SHT_KIND_EXCLUSIVE;
    if (exclusive && m_exclusiveBusy[source]) return nullptr;
    ShotInf* shot = nullptr;
    for (ShotInf& s : m_shots) {
        if (s.m_state == SHOT_FREE) {
            shot = &s;
            break;
        }
    }
    if (!shot) return nullptr;
    *shot = ShotInf{};
    shot->m_state = SHOT_FLYING;
    m_flyingGathered = 0;
    shot->m_entry = entry;
    shot->m_timer.set(0);
    shot->m_damage = d.m_damage;
    shot->m_hitWidth = d.m_hitWidth;
    shot->m_hitHeight = d.m_hitHeight;

    const OptionInf* option = source >= 1 ? &m_options[source - 1] : nullptr;
    const Vec3 origin = option ? option->pos() : m_pos;
    // Claimed only after a slot was found; otherwise a full pool would leave the source blocked
    // with no shot to release it.
    if (exclusive) m_exclusiveBusy[source] = 1;

    float speed = d.m_speed;
    float angle = d.m_angle;
    // Large angle values are markers, not directions. The spread marker is tested first because a
    // value reaching both limits would otherwise take the plain aim. Spread scales one random
    // number by pi/12 (15 degrees) around the option's aim and another by 2 for the speed.
    if (d.m_angle >= sht::kAngleOptionSpread) {
        if (option) {
            const float r = g_rand.getFloatSigned();
            const float r2 = g_rand.getFloatSigned();
            angle = option->m_aimAngle + r * kPi / 12.0f;
            speed += 2.0f * r2;
        }
    } else if (d.m_angle >= sht::kAngleOptionAim && option) {
        angle = option->m_aimAngle;
    }
    shot->m_move.m_speed = speed;
    shot->m_move.setAngle(angle);
    shot->m_move.calcVelocity();
    // Starts one velocity step back, so that the first move in updateShots brings the shot to the
    // origin plus its offset.
    shot->m_move.m_pos = {origin.x + d.m_offsetX - shot->m_move.m_vel.x, origin.y + d.m_offsetY - shot->m_move.m_vel.y,
                          origin.z - shot->m_move.m_vel.z};
    startShotSprites(shot, d.m_sprite + 5, d.m_angle, exclusive);
    if (entry->m_spawn) entry->m_spawn(this, shot, cycleFrame);
    if (d.m_sound >= 0) g_soundCtrl.playSEPan(d.m_sound, shot->m_move.m_pos.x);
    // Placed again because the spawn hook may have moved the shot after its sprite was created.
    if (g_sprtCtrl) g_sprtCtrl->setSprtFieldPosById(shot->m_sprite, shot->m_move.m_pos);
    return shot;
}

// Like spawnShot, but origin and angle come from the caller: angle markers are not read, no source
// is claimed and no second sprite is made. The spawn hook gets cycle frame 0.
ShotInf* PlayerInf::spawnShotAt(const ShotEntryInf* entry, const Vec3& origin, float angle) {
    ShotInf* shot = nullptr;
    for (ShotInf& s : m_shots) {
        if (s.m_state == SHOT_FREE) {
            shot = &s;
            break;
        }
    }
    if (!shot) return nullptr;
    const sht::ShtEntryInf& d = entry->m_data;
    *shot = ShotInf{};
    shot->m_state = SHOT_FLYING;
    m_flyingGathered = 0;
    shot->m_entry = entry;
    shot->m_timer.set(0);
    shot->m_damage = d.m_damage;
    shot->m_hitWidth = d.m_hitWidth;
    shot->m_hitHeight = d.m_hitHeight;
    shot->m_move.m_speed = d.m_speed;
    shot->m_move.setAngle(angle);
    shot->m_move.calcVelocity();
    shot->m_move.m_pos = {origin.x + d.m_offsetX - shot->m_move.m_vel.x, origin.y + d.m_offsetY - shot->m_move.m_vel.y,
                          0.0f};
    startShotSprites(shot, d.m_sprite + 5, angle, false);
    if (entry->m_spawn) entry->m_spawn(this, shot, 0);
    if (d.m_sound >= 0) g_soundCtrl.playSEPan(d.m_sound, shot->m_move.m_pos.x);
    if (g_sprtCtrl) g_sprtCtrl->setSprtFieldPosById(shot->m_sprite, shot->m_move.m_pos);
    return shot;
}

void PlayerInf::startShotSprites(ShotInf* shot, int32_t script, float angle, bool exclusive) {
    // Without a sprite the shot does not last: the next updateShots finds none and frees the slot.
    if (!g_sprtCtrl) return;
    g_sprtCtrl->createSprt(kShotLayer, &shot->m_move.m_pos, m_anim, &shot->m_sprite, script, SPRTCREATE_FIELD);
    if (SprtInf* s = g_sprtCtrl->findSprt(shot->m_sprite)) {
        if (s->m_flags & SPRT_TURN_WITH_OWNER) s->setRotationZ(angle);
    }
    if (exclusive)
        g_sprtCtrl->createSprt(kShotLayer, &shot->m_move.m_pos, m_anim, &shot->m_sprite2, kBeamSecondScript,
                               SPRTCREATE_FIELD);
}

void PlayerInf::turnIntoHitEffect(ShotInf* shot, int32_t script) {
    float rotation = 0.0f;
    if (g_sprtCtrl) {
        // The rotation must be read before the old sprite is deleted, as the new one takes the
        // same handle.
        if (SprtInf* old = g_sprtCtrl->findSprt(shot->m_sprite)) rotation = old->m_angle.z;
        g_sprtCtrl->deleteSprtByHandle(&shot->m_sprite);
        g_sprtCtrl->createSprt(kShotLayer, &shot->m_move.m_pos, m_anim, &shot->m_sprite, script, SPRTCREATE_FIELD);
        if (SprtInf* s = g_sprtCtrl->findSprt(shot->m_sprite)) s->setRotationZ(rotation);
    }
    shot->m_move.m_speed *= 0.125f;
    // The slot stays taken and updateShots goes on moving it at the lower speed; it is freed once
    // the effect's sprite has ended.
    shot->m_state = SHOT_ENDING;
}

// Releases the slot only; the caller deletes sprites that are still alive. The busy mark is
// cleared by the entry's own source, so an exclusive entry must have been spawned with that
// source, as fireTable does.
void PlayerInf::freeShot(ShotInf* shot) {
    // An exclusive shot that goes by any road frees its option for the next one.
    if (shot->m_entry && shot->m_entry->m_data.m_kind == SHT_KIND_EXCLUSIVE) {
        const int32_t source = shot->m_entry->m_data.m_source;
        if (source >= 0 && source <= kOptionCount) m_exclusiveBusy[source] = 0;
    }
    shot->m_state = SHOT_FREE;
    shot->m_sprite = 0;
    shot->m_sprite2 = 0;
}

void PlayerInf::updateShots() {
    for (ShotInf& shot : m_shots) {
        if (shot.m_state == SHOT_FREE) continue;
        // Shifted before the update hook runs, so the hook finds the previous frame's value in
        // m_wasHitting.
        shot.m_wasHitting = shot.m_hitting;
        shot.m_hitting = 0;
        // Runs before the velocity is computed, so a speed or angle the hook changes already
        // counts in this frame's move.
        if (shot.m_entry && shot.m_entry->m_update) shot.m_entry->m_update(this, &shot);
        shot.m_move.calcVelocity();
        shot.m_move.step();

        SprtInf* sprite = g_sprtCtrl ? g_sprtCtrl->findSprt(shot.m_sprite) : nullptr;
        // The sprite decides how long a shot lives: when its script has ended or it was deleted
        // elsewhere, the second sprite and the slot go too.
        if (!sprite) {
            if (g_sprtCtrl && shot.m_sprite2) g_sprtCtrl->deleteSprtById(shot.m_sprite2);
            freeShot(&shot);
            continue;
        }
        const int8_t kind = shot.m_entry ? shot.m_entry->m_data.m_kind : 0;
        // Exclusive shots are never removed for leaving the field, and others not before timer
        // count 10. The corners are those of the sprite's last position, as it is moved only
        // further down.
        if (kind != SHT_KIND_EXCLUSIVE && shot.m_timer.current() > 9 && spriteOffField(sprite)) {
            const Vec3& p = shot.m_move.m_pos;
            const bool beyond = p.x < -224.0f || p.x > 224.0f || p.y < -64.0f;
            // A boosted bomb shot may leave the screen and come back; it goes only past 32 pixels
            // beside the field or 64 above it. There is no limit below.
            if (kind != SHT_KIND_BOMB_BOOSTED || beyond) {
                g_sprtCtrl->deleteSprtById(shot.m_sprite);
                freeShot(&shot);
                continue;
            }
        }
        sprite->setFieldPos(shot.m_move.m_pos);
        if (shot.m_sprite2) {
            if (SprtInf* s2 = g_sprtCtrl->findSprt(shot.m_sprite2)) s2->setFieldPos(shot.m_move.m_pos);
            else shot.m_sprite2 = 0;
        }
        if (sprite->m_flags & SPRT_TURN_WITH_OWNER) sprite->setRotationZ(shot.m_move.m_angle);
        shot.m_timer.step();
    }
}

// ---------------------------------------------------------------------------
// Options

void PlayerInf::retireOptions() {
    m_playerFlags &= ~PLAYER_RETRACT;
    m_retractCounter = 0;
    if (!g_sprtCtrl) return;
    for (OptionInf& o : m_options) {
        // Only the sprites are told to end: m_state and m_optionCount stay, so updateOptions at an
        // unchanged level would not rebuild the options.
        g_sprtCtrl->interruptSprt(o.m_sprite, 2);
        g_sprtCtrl->interruptSprt(o.m_fullPowerSprite, 2);
    }
}

void PlayerInf::updateOptions() {
    const int32_t level = powerLevel();
    const OptionLayoutInf& layout = kOptionLayouts[m_playerType >= 0 && m_playerType < kPlayerTypeCount ? m_playerType : 0];
    const bool fullPower = level == m_shotData.m_header.m_levels;
    if (g_sprtCtrl) {
        if (!fullPower) {
            for (OptionInf& o : m_options) g_sprtCtrl->interruptSprt(o.m_fullPowerSprite, 1);
        } else {
            // Done on every call at full power, even when the option count stays the same, so the
            // old sprite is deleted first to avoid a double.
            for (int32_t i = 0; i < level && i < kOptionCount; ++i) {
                OptionInf& o = m_options[i];
                g_sprtCtrl->deleteSprtByHandle(&o.m_fullPowerSprite);
                const Vec3 at = o.pos();
                g_sprtCtrl->createSprt(kOptionLayer, &at, m_anim, &o.m_fullPowerSprite, layout.fullPowerScript,
                                       SPRTCREATE_FIELD);
            }
        }
    }
    if (m_optionCount <= 0) m_optionAimAngle = 0.0f;
    // Equal counts keep the options as they are. Setting m_optionCount to 0, as moveOptions does
    // after a retraction, makes the next call rebuild them.
    if (level == m_optionCount) return;

    for (int32_t i = 0; i < kOptionCount; ++i) {
        OptionInf& o = m_options[i];
        if (i >= level) {
            o.m_state = OPTION_OFF;
            if (g_sprtCtrl) {
                g_sprtCtrl->interruptSprt(o.m_sprite, 1);
                g_sprtCtrl->interruptSprt(o.m_fullPowerSprite, 1);
            }
            continue;
        }
        o.m_x = m_ix;
        o.m_y = m_iy;
        if (g_sprtCtrl) g_sprtCtrl->deleteSprtByHandle(&o.m_sprite);
        o.m_index = i;
        // level is at least 1 here because i < level, and must not pass the four entries of
        // startRow. Level 3, option 1 in the packed layout gives row 3 + 1 = 4.
        const int32_t row = layout.startRow[level - 1] + i;
        const sht::OptionRow& u = m_shotData.m_header.unfocusedRow(row);
        const sht::OptionRow& f = m_shotData.m_header.focusedRow(row);
        o.m_offsetX = offsetOf(u.x);
        o.m_offsetY = offsetOf(u.y);
        o.m_focusOffsetX = offsetOf(f.x);
        o.m_focusOffsetY = offsetOf(f.y);
        o.m_targetX = m_ix + (m_focused ? o.m_focusOffsetX : o.m_offsetX);
        o.m_targetY = m_iy + (m_focused ? o.m_focusOffsetY : o.m_offsetY);
        o.m_x = o.m_targetX;
        o.m_y = o.m_targetY;
        if (g_sprtCtrl) {
            const Vec3 at = o.pos();
            g_sprtCtrl->createSprt(kOptionLayer, &at, m_anim, &o.m_sprite, layout.optionScript, SPRTCREATE_FIELD);
        }
        o.m_state = OPTION_ON;
    }
    m_optionCount = level;
    // The next moveOptions puts the options straight on their targets, even if the player has
    // moved since, instead of letting them glide there.
    for (OptionInf& o : m_options) o.m_snap = 1;
}

void PlayerInf::moveOptions() {
    for (OptionInf& o : m_options) {
        if (o.m_state != OPTION_ON) continue;
        if (m_playerFlags & PLAYER_RETRACT) {
            o.m_targetX = m_ix;
            o.m_targetY = m_iy;
            // The counter is shared and stepped by each live option: a single option retracts for
            // 30 frames, while four together reach 30 during the eighth.
            if (++m_retractCounter >= 30) {
                o.m_state = OPTION_OFF;
                if (g_sprtCtrl) {
                    g_sprtCtrl->interruptSprt(o.m_sprite, 1);
                    g_sprtCtrl->interruptSprt(o.m_fullPowerSprite, 1);
                }
                m_optionCount = 0;
                continue;
            }
        } else {
            o.m_targetX = m_ix + (m_focused ? o.m_focusOffsetX : o.m_offsetX);
            o.m_targetY = m_iy + (m_focused ? o.m_focusOffsetY : o.m_offsetY);
        }
        if (o.m_snap) {
            o.m_x = o.m_targetX;
            o.m_y = o.m_targetY;
            o.m_snap = 0;
        } else {
            // Covers a percentage of the remaining way each frame, cut towards zero. At 30 percent
            // a distance of 128 moves 38, but a distance of 3 gives 90 / 100 = 0.
            const int32_t dx = (o.m_targetX - o.m_x) * m_optionFollowPercent / 100;
            const int32_t dy = (o.m_targetY - o.m_y) * m_optionFollowPercent / 100;
            // When both steps are cut to 0 the option would stop just short for good, so it is set
            // on the target. One axis alone at 0 waits for the other.
            if (dx == 0 && dy == 0) {
                o.m_x = o.m_targetX;
                o.m_y = o.m_targetY;
            } else {
                o.m_x += dx;
                o.m_y += dy;
            }
        }
        if (g_sprtCtrl) {
            const Vec3 at = o.pos();
            g_sprtCtrl->setSprtFieldPosById(o.m_sprite, at);
            g_sprtCtrl->setSprtFieldPosById(o.m_fullPowerSprite, at);
        }
    }
}
