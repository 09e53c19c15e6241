// The enemy variables scripts read and write: the enemy's own state, the
// player, the boss, the manager's globals, random numbers and the
// difficulty values. Integer and float readings of one id come from one
// source: a float read as an integer is truncated toward zero.
#include <cmath>

#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "game/gamestate.hpp"
#include "game/play/bomb.hpp"
#include "game/play/enemy.hpp"
#include "game/play/enemy_ops.hpp"
#include "game/play/player.hpp"

using platform::Vec3;
using namespace ecl;

namespace {

// Without a player the position reads as (0, 0), so the angle and distance variables stay defined.
Vec3 playerPos() { return g_playerInf != nullptr ? g_playerInf->m_pos : Vec3{0.0f, 0.0f, 0.0f}; }

// Takes slot 0 of the manager's bosses; null when there is no manager or no boss, which the
// callers test.
EnemyInf* theBoss() { return g_enemyCtrlInf != nullptr ? g_enemyCtrlInf->m_boss[0] : nullptr; }

// Two points that coincide have no direction, so a quarter turn, the positive y direction, is
// returned in that case.
float angleFromTo(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    if (dx == 0.0f && dy == 0.0f) return kPi / 2.0f;
    return atan2Float(dy, dx);
}

// Whether an id reads a float source (the integer reading truncates it).
enum class Src { None, Int, Float };

}  // namespace

namespace {

// The value of an id in both readings; `isFloat` tells which one is the
// source. Ids whose integer reading is fixed at 0 set intZero.
struct Reading {
    // None marks an id nobody handled; both readings then stay at 0.
    Src src = Src::None;
    int32_t i = 0;
    float f = 0.0f;
    // Set even when the float was not computed, so an integer read of these ids gives 0 regardless
    // of the angle.
    bool intZero = false;
};

// Produces both readings of a variable in one place. A case normally sets one source through fl or
// in, and the tail derives the other reading from it. Cases whose two readings are unrelated fill
// both and return before the tail. wantFloat lets the angle cases skip their work on an integer
// read.
Reading readVar(EnemyInf* e, int32_t id, bool wantFloat) {
    Reading r;
    auto fl = [&r](float v) {
        r.src = Src::Float;
        r.f = v;
    };
    auto in = [&r](int32_t v) {
        r.src = Src::Int;
        r.i = v;
    };
    const Vec3& p = e->m_final.m_pos;
    const int32_t difficulty = g_gameStateInf.m_difficulty;
    switch (id) {
    // Both readings come from a single draw. If all 32 bits are set the integer is -1 while the
    // float is about 4294967296, so the tail's signed conversion must not run.
    case VAR_RAND32: {
        const uint32_t u = g_rand.getU32();
        r.src = Src::Int;
        r.i = static_cast<int32_t>(u);
        r.f = static_cast<float>(u);  // the float reading is the value unsigned
        return r;
    }
    case VAR_RAND01: fl(g_rand.getFloat()); break;
    case VAR_RAND_ANGLE:
        r.intZero = true;
        // An integer read is fixed at 0 anyway, so no random angle is drawn for it.
        if (wantFloat) fl(randomAngle());
        break;
    case VAR_X: case VAR_X2: fl(p.x); break;
    case VAR_Y: case VAR_Y2: fl(p.y); break;
    case VAR_ABS_X: case VAR_ABS_X2: fl(e->m_abs.m_pos.x); break;
    case VAR_ABS_Y: case VAR_ABS_Y2: fl(e->m_abs.m_pos.y); break;
    case VAR_REL_X: case VAR_REL_X2: fl(e->m_rel.m_pos.x); break;
    case VAR_REL_Y: case VAR_REL_Y2: fl(e->m_rel.m_pos.y); break;
    case VAR_PLAYER_X: case VAR_PLAYER_X2: fl(playerPos().x); break;
    case VAR_PLAYER_Y: case VAR_PLAYER_Y2: fl(playerPos().y); break;
    case VAR_ANGLE_TO_PLAYER:
        r.intZero = true;
        if (wantFloat) fl(angleFromTo(p, playerPos()));
        break;
    // The float comes from the timer's own float reading; going through the tail would replace it
    // with the whole frame count.
    case VAR_TIMER:
        r.src = Src::Int;
        r.i = e->m_timer.current();
        r.f = e->m_timer.currentF();
        return r;
    case VAR_RAND_SIGNED: fl(g_rand.getFloatSigned()); break;
    case VAR_TIMED_OUT: in((e->m_flags & ENEMY_TIMED_OUT) != 0 ? 1 : 0); break;
    case VAR_ABS_ANGLE: fl(e->m_abs.m_angle); break;
    case VAR_REL_ANGLE: fl(e->m_rel.m_angle); break;
    case VAR_ABS_SPEED: fl(e->m_abs.m_speed); break;
    case VAR_REL_SPEED: fl(e->m_rel.m_speed); break;
    case VAR_ABS_RADIUS: fl(e->m_abs.m_radius); break;
    case VAR_REL_RADIUS: fl(e->m_rel.m_radius); break;
    case VAR_BOSS_X:
        // Without a boss the float readings are the field's top centre.
        if (EnemyInf* b = theBoss()) fl(b->m_final.m_pos.x);
        else fl(0.0f);
        break;
    case VAR_BOSS_Y:
        if (EnemyInf* b = theBoss()) fl(b->m_final.m_pos.y);
        else fl(128.0f);
        break;
    case VAR_MAIN_SCRIPT: {
        // Stays -1 if the enemy's first sprite no longer exists. The float reading is fixed at 0,
        // so this case also returns before the tail.
        int32_t script = -1;
        if (g_sprtCtrl != nullptr)
            if (SprtInf* s = g_sprtCtrl->findSprt(e->m_sprites[0])) script = s->m_scriptIndex;
        r.src = Src::Int;
        r.i = script;
        r.f = 0.0f;
        return r;
    }
    case VAR_RANK: in(g_gameStateInf.m_rank); break;
    case VAR_DIFFICULTY: in(difficulty); break;
    case VAR_DIRECTION: fl(atan2Float(e->m_final.m_vel.y, e->m_final.m_vel.x)); break;
    case VAR_ONE: in(1); break;
    case VAR_ABS_ANGLE_TO_PLAYER:
        r.intZero = true;
        if (wantFloat) fl(angleFromTo(e->m_abs.m_pos, playerPos()));
        break;
    case VAR_REL_ANGLE_TO_PLAYER:
        r.intZero = true;
        if (wantFloat) fl(angleFromTo(e->m_rel.m_pos, playerPos()));
        break;
    case VAR_LIFE: in(e->m_lifeInf.m_life); break;
    case VAR_ENEMY_COUNT: in(g_enemyCtrlInf != nullptr ? g_enemyCtrlInf->m_count : 0); break;
    case VAR_PLAYER_TYPE: in(g_gameStateInf.playerType()); break;
    // Measured in the plane; z does not count.
    case VAR_PLAYER_DISTANCE: {
        const Vec3 q = playerPos();
        fl(sqrtFloat((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y)));
        break;
    }
    case VAR_LAST_ID: in(g_enemyCtrlInf != nullptr ? g_enemyCtrlInf->m_lastId : 0); break;
    case VAR_POWER: in(g_gameStateInf.m_power); break;
    // The ranges are ids numbered in a row, so the distance from the first id is the array index:
    // VAR_F4 + 1 reads m_f[5]. The VAR_EASY group yields 1 for the id that matches the current
    // difficulty and 0 for its neighbours. An id outside the ranges reads 0.
    default:
        if (id >= VAR_I0 && id <= VAR_I0 + 3) in(e->m_i[id - VAR_I0]);
        else if (id >= VAR_F0 && id <= VAR_F0 + 3) fl(e->m_f[id - VAR_F0]);
        else if (id >= VAR_F4 && id <= VAR_F4 + 3) fl(e->m_f[4 + id - VAR_F4]);
        else if (id >= VAR_EASY && id <= VAR_EASY + 3) in(difficulty == id - VAR_EASY ? 1 : 0);
        else if (id >= VAR_G0 && id <= VAR_G0 + 2) in(g_enemyCtrlInf != nullptr ? g_enemyCtrlInf->m_global[id - VAR_G0] : 0);
        else if (id >= VAR_BOSS_I0 && id <= VAR_BOSS_I0 + 3) {
            EnemyInf* b = theBoss();
            in(b != nullptr ? b->m_i[id - VAR_BOSS_I0] : 0);
        } else if (id >= VAR_BOSS_F0 && id <= VAR_BOSS_F0 + 3) {
            EnemyInf* b = theBoss();
            fl(b != nullptr ? b->m_f[id - VAR_BOSS_F0] : 0.0f);
        }
        break;
    }
    // Derives the missing reading: a float of 2.9 reads as integer 2. The order matters little to
    // the caller but the source does, as only the other field is overwritten.
    if (r.src == Src::Float) r.i = r.intZero ? 0 : truncToInt32(r.f);
    else if (r.src == Src::Int) r.f = static_cast<float>(r.i);
    return r;
}

}  // namespace

// Asks without wantFloat, so angle variables cost no computation and read 0.
int32_t EnemyInf::getIntVar(int32_t id) {
    const Reading r = readVar(this, id, false);
    return r.intZero ? 0 : r.i;
}

// Also serves integer variables, which readVar has converted by then.
float EnemyInf::getFloatVar(int32_t id) { return readVar(this, id, true).f; }

// Defines which integer variables a script can write: the enemy's own four, the three globals and
// the boss's four. Other ids give null, which makes them read-only. The pointer leads into live
// objects, so it must not be kept beyond the life of the enemy, boss or manager it points into.
int32_t* EnemyInf::getIntVarAddress(int32_t id) {
    if (id >= VAR_I0 && id <= VAR_I0 + 3) return &m_i[id - VAR_I0];
    if (id >= VAR_G0 && id <= VAR_G0 + 2) return g_enemyCtrlInf != nullptr ? &g_enemyCtrlInf->m_global[id - VAR_G0] : nullptr;
    if (id >= VAR_BOSS_I0 && id <= VAR_BOSS_I0 + 3) {
        EnemyInf* b = theBoss();
        return b != nullptr ? &b->m_i[id - VAR_BOSS_I0] : nullptr;
    }
    return nullptr;
}

// The two own ranges address one array of eight: VAR_F0 + 3 is m_f[3] and VAR_F4 is m_f[4]. Of the
// boss, only the first four floats can be reached.
float* EnemyInf::getFloatVarAddress(int32_t id) {
    if (id >= VAR_F0 && id <= VAR_F0 + 3) return &m_f[id - VAR_F0];
    if (id >= VAR_F4 && id <= VAR_F4 + 3) return &m_f[4 + id - VAR_F4];
    if (id >= VAR_BOSS_F0 && id <= VAR_BOSS_F0 + 3) {
        EnemyInf* b = theBoss();
        return b != nullptr ? &b->m_f[id - VAR_BOSS_F0] : nullptr;
    }
    return nullptr;
}
