// The enemy instructions 500-534 and 600-611: the eight bullet shooters,
// the cancels around the enemy, the aura mesh, the native behaviours and the
// lasers fired from a shooter or steered by id.
#include "game/play/enemy_shoot.hpp"

#include "core/meklib.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/enemy.hpp"
#include "game/play/enemy_boss.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"
#include "game/play/rmesh.hpp"
#include "game/play/stage.hpp"

using platform::Vec3;

namespace {

// Vertices along both sides of the mesh that instruction 526 creates.
constexpr int32_t kAuraGrid = 17;

// The rank choice of the three-range and five-range shooter instructions:
// the index of the first of the argument pair (1, 3, 5, ...).
int rankPair3(int32_t r) { return r < -512 ? 1 : r < 512 ? 3 : 5; }
// The thresholds fall at -600, -200, 200 and 600. Rank 0 gives 5, so the caller reads arguments 5
// and 6; rank 600 is no longer below 600 and gives 9, the pair 9 and 10.
int rankPair5(int32_t r) { return r < -600 ? 1 : r < -200 ? 3 : r < 200 ? 5 : r < 600 ? 7 : 9; }

// Maps rank -1024 to lo and 1024 to hi, with 0 at the midpoint. From 2 to 4 at rank 512 it gives 2
// + 2 * 1536 / 2048 = 3.5. The rank is not clamped here, so one outside that range extrapolates.
float rankLerp(float lo, float hi, int32_t r) { return lo + (hi - lo) * static_cast<float>(r + 1024) / 2048.0f; }
// The product is taken in 64 bits because a wide range times 2048 would overflow 32. The division
// truncates the step toward zero, so the result leans toward lo: from 1 to 4 at rank 0 it is 1 +
// 3072 / 2048 = 2.
int32_t rankLerp(int32_t lo, int32_t hi, int32_t r) {
    return static_cast<int32_t>(int64_t{lo} + (int64_t{hi} - lo) * (r + 1024) / 2048);
}

// Saturates instead of wrapping: a script value of 40000 becomes 32767, where a bare cast would
// make it negative.
int16_t toI16(int32_t v) { return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); }

// What every laser block takes from the shooter alike.
template <class Block>
void fillFromShooter(Block& b, const BulletShooterInf& sh, const Vec3& origin) {
    // The origin comes in as a parameter because a laser shooter's own m_origin holds lengths set
    // by instruction 600, not a position.
    b.m_origin = origin;
    b.m_angle = normalizeAngle(sh.m_angle1);
    b.m_type = sh.m_type;
    b.m_colour = sh.m_color;
    b.m_distance = sh.m_distance;
    for (int j = 0; j < kExEffectCount; ++j) b.m_effects[j] = sh.m_effects[j];
    b.m_spawnSound = sh.m_shotSound;
}

}  // namespace

// The offset counts in both placements. With the fixed flag up, z is forced to 0; otherwise the
// enemy's final position is used, so the shooter moves along with the enemy.
Vec3 EnemyInf::shooterOrigin(const EnemyShooterSlotInf& s) const {
    if (s.m_fixed.z > 0.9f) return {s.m_fixed.x + s.m_offset.x, s.m_fixed.y + s.m_offset.y, 0.0f};
    return vec3Add(m_final.m_pos, s.m_offset);
}

// Shoots the slot's bullets from the place shooterOrigin works out at this moment. The slot itself
// is left unchanged, so a script can fire it again without setting it up anew.
void EnemyInf::fireShooter(EnemyShooterSlotInf& s) {
    if (g_bulletInf == nullptr) return;
    // Fired from a copy: for lasers the origin words hold shape values,
    // which a shot must not overwrite.
    BulletShooterInf shot = s.m_shooter;
    // This overwrites the copy's origin only, keeping the laser lengths that instruction 600 may
    // have put in the slot.
    shot.m_origin = shooterOrigin(s);
    // The exclusion is state of the shared bullet manager, not part of the shot. It has to be set
    // before shoot and put back to 0 after it, or the next enemy's shot would inherit this one's
    // value.
    g_bulletInf->setExclusion(m_bulletExclusion);
    g_bulletInf->shoot(shot);
    g_bulletInf->setExclusion(0.0f);
}

// Turns a shooter into the parameter block of one laser kind and returns what the laser manager's
// spawn gives, which runShoot pushes for the script. Without a laser manager it returns 0. The
// extra value is used by the infinite kind alone, as the laser's id.
int32_t EnemyInf::spawnLaser(EnemyShooterSlotInf& s, int32_t kind, int32_t extra) {
    if (g_laserInf == nullptr) return 0;
    const BulletShooterInf& sh = s.m_shooter;
    // Each kind reads only its own member, made zero-filled here.
    LaserParamInf block = kind == LASER_LINE       ? LaserParamInf{.line = LaserLineParamInf{}}
                          : kind == LASER_INFINITE ? LaserParamInf{.infinite = LaserInfiniteParamInf{}}
                                                   : LaserParamInf{.curve = LaserCurveParamInf{}};
    // Resolved once here, so a laser starts at the same point a bullet from this slot would.
    const Vec3 origin = shooterOrigin(s);
    switch (kind) {
    case LASER_LINE: {
        // The member written must be the one the initializer above made active for this kind; the
        // two selections have to stay in step.
        LaserLineParamInf& b = block.line;
        fillFromShooter(b, sh, origin);
        // Origin words 1, 2, 3: initial length, full length, travel limit.
        b.m_initialLength = sh.m_origin.x;
        b.m_fullLength = sh.m_origin.y;
        b.m_travelLimit = sh.m_origin.z;
        b.m_width = sh.m_laserWidth;
        b.m_speed = sh.m_speed1;
        b.m_flags = 0x1;
        b.m_transitionSound = sh.m_transitionSound;
        break;
    }
    case LASER_INFINITE: {
        LaserInfiniteParamInf& b = block.infinite;
        fillFromShooter(b, sh, origin);
        b.m_initialLength = sh.m_origin.x;
        b.m_fullLength = sh.m_origin.y;
        // The first speed is reused by kind: here it is how fast the beam grows, while for the
        // line and curve kinds it is the laser's speed.
        b.m_growthSpeed = sh.m_speed1;
        b.m_fullWidth = sh.m_laserWidth;
        // The four frame counts of instruction 601 are the beam's stages in order: warning,
        // widening, full width and narrowing.
        b.m_warnFrames = sh.m_laserFrames[0];
        b.m_widenFrames = sh.m_laserFrames[1];
        b.m_fullFrames = sh.m_laserFrames[2];
        b.m_narrowFrames = sh.m_laserFrames[3];
        // Bit 0x2 is added whatever the script's own flags are.
        b.m_flags = sh.m_laserFlags | 0x2;
        b.m_id = extra;
        b.m_unused = sh.m_transitionSound;
        break;
    }
    // Kinds other than line and infinite end up here, matching the last branch of the initializer
    // above.
    default: {
        LaserCurveParamInf& b = block.curve;
        fillFromShooter(b, sh, origin);
        b.m_width = sh.m_laserWidth;
        b.m_speed = sh.m_speed1;
        // A curve takes its number of points from the first frame word, so argument 1 of
        // instruction 601 means something else here than for an infinite laser.
        b.m_pointCount = sh.m_laserFrames[0];
        b.m_flags = 0x1;
        b.m_transitionSound = sh.m_transitionSound;
        break;
    }
    }
    return g_laserInf->spawn(block, kind);
}

// Works in two stages. Instructions without a shooter return from the first switch, because their
// argument 0 is a radius, an id or a number; what falls through has argument 0 read as a shooter
// index and changes or fires that slot. The result is 0 on every path.
int EnemyInf::runShoot(int16_t op) {
    SptBaseInf* c = currentContext();
    const int32_t rank = scriptRank();
    const int32_t difficulty = g_gameStateInf.m_difficulty;
    const Vec3& pos = m_final.m_pos;

    // The instructions that take no shooter.
    switch (op) {
    // The four differ in two bits: 512 and 532 pass items as 1, 532 and 533 pass protect as 1 for
    // bullets. So 513 passes neither and 532 both. The laser call gets a constant 1 in its last
    // argument.
    case 512: case 513: case 532: case 533: {
        const float radius = argFloat(0);
        const int32_t items = op == 512 || op == 532 ? 1 : 0;
        const int32_t protect = op == 532 || op == 533 ? 1 : 0;
        if (g_bulletInf != nullptr) g_bulletInf->cancelInCircle(pos, radius, items, protect);
        if (g_laserInf != nullptr) g_laserInf->cancelInCircle(pos, radius, items, 1);
        return 0;
    }
    case 510:
        if (g_bulletInf != nullptr) g_bulletInf->cancelInManagerRect(1);
        if (g_laserInf != nullptr) g_laserInf->cancelAllWith(1, 0);
        return 0;
    // Writes the angle from the point in arguments 1 and 2 to the player. A missing player counts
    // as standing at (0, 0), and if argument 0 is not a writable float nothing is stored.
    case 520:
        if (float* dst = c->getFloatArgAddress(0)) {
            const Vec3 pl = g_playerInf != nullptr ? g_playerInf->m_pos : Vec3{0.0f, 0.0f, 0.0f};
            *dst = atan2Float(pl.y - argFloat(2), pl.x - argFloat(1));
        }
        return 0;
    case 526: {
        // Has to come before m_bossRMesh is assigned below, since create's result overwrites the
        // pointer to the previous mesh.
        releaseAura();
        const float radius = argFloat(0);
        m_auraTarget = radius;
        // The radius starts at 16 whatever the script asks for; the requested value is kept apart
        // in m_auraTarget. A request of 0 or less still sets these fields but makes no mesh.
        m_auraRadius = 16.0f;
        m_auraColor = static_cast<uint32_t>(argInt(1));
        m_auraPhase[0] = m_auraPhase[1] = 0.0f;
        if (radius > 0.0f) m_bossRMesh = RMeshInf::create(kAuraGrid, kAuraGrid);
        return 0;
    }
    case 527: BackGroundInf::interrupt(argInt(0)); return 0;
    // Only the lowest bit of the argument counts, so 3 sets the marker to 1 and 2 clears it.
    case 528:
        if (g_enemyCtrlInf != nullptr) g_enemyCtrlInf->m_marker = static_cast<uint32_t>(argInt(0)) & 1u;
        return 0;
    // Number 0 removes the after-script routine. A number that enemyBehaviour has no routine for
    // leaves the present one in place instead of clearing it; 530 and 531 treat their callbacks
    // the same way.
    case 529: {
        const int32_t n = argInt(0);
        if (n == 0) m_afterScript = nullptr;
        else if (EnemyCallback f = enemyBehaviour(n)) m_afterScript = f;
        return 0;
    }
    case 530: {
        const int32_t n = argInt(0);
        if (n == 0) m_damageCallback = nullptr;
        else if (EnemyCallback f = enemyDamageRoutine(n)) m_damageCallback = f;
        return 0;
    }
    case 531: {
        const int32_t n = argInt(0);
        if (n == 0) m_collisionCallback = nullptr;
        else if (EnemyCallback f = enemyCollisionRoutine(n)) m_collisionCallback = f;
        return 0;
    }
    // Calls the behaviour once, on the spot, without storing it; 529 takes its routines from the
    // same lookup but stores them.
    case 534:
        if (EnemyCallback f = enemyBehaviour(argInt(0))) f(this);
        return 0;
    case 604: case 605: case 606: case 607: case 608: case 609: {
        LaserDataInf* l = g_laserInf != nullptr ? g_laserInf->findById(argInt(0)) : nullptr;
        // An id that matches no laser makes the instruction do nothing, so a script may go on
        // steering a laser that is already gone.
        if (l == nullptr) return 0;
        const float a = argFloat(1);
        switch (op) {
        case 604: l->m_pos = {a, argFloat(2), 0.0f}; break;
        case 605: l->setBlockWords(a, argFloat(2)); break;
        case 606: l->m_speed = a; break;
        case 607: l->m_width = a; break;
        case 608: l->m_angle = a; break;
        default: l->setBlockWord8(a); break;
        }
        return 0;
    }
    case 610: {
        const int32_t id = argInt(0);
        // Id 0 is refused because it marks lasers without an id, among them those cancelled below;
        // accepting it would cancel them together.
        if (g_laserInf == nullptr || id == 0) return 0;
        // The walk goes on after a match, so several lasers sharing the id are cancelled. It reads
        // m_next after cancel, which therefore must leave the node in place.
        for (LaserDataInf* l = g_laserInf->first(); l != nullptr && l != &g_laserInf->m_sentinel; l = l->m_next) {
            if (l->m_id != id) continue;
            l->cancel(0, 0);
            // Clearing the id stops later instructions 604-610 from reaching a laser that is
            // already being cancelled.
            l->m_id = 0;
        }
        return 0;
    }
    default:
        break;
    }

    // Shooter k is argument 0; an index outside the eight does nothing.
    const int32_t k = argInt(0);
    if (k < 0 || k >= kShooters) return 0;
    EnemyShooterSetInf* set = shooters();
    if (set == nullptr) return 0;
    EnemyShooterSlotInf& s = set->m_slots[k];
    BulletShooterInf& sh = s.m_shooter;
    switch (op) {
    // Resets the whole slot, so the offset, the fixed origin, the effects and the laser words go
    // back to their defaults as well. One way and one row are set, as the cleared counts would be
    // zero.
    case 500:
        s = EnemyShooterSlotInf{};
        sh.m_ways = 1;
        sh.m_rows = 1;
        sh.m_angle1 = 0.0f;
        sh.m_speed1 = 2.0f;
        sh.m_flags = 0x83;
        sh.m_shotSound = 22;
        sh.m_transitionSound = 40;
        break;
    case 501: fireShooter(s); break;
    case 502:
        sh.m_type = toI16(argInt(1));
        sh.m_color = toI16(argInt(2));
        break;
    case 503:
        s.m_offset.x = argFloat(1);
        s.m_offset.y = argFloat(2);
        break;
    // Sets the same offset as 503, given as angle and distance: angle 0 and distance 32 put the
    // shooter 32 to the right of the enemy. The later of the two instructions wins.
    case 523: {
        const float a = argFloat(1);
        const float d = argFloat(2);
        s.m_offset.x = cosFloat(a) * d;
        s.m_offset.y = sinFloat(a) * d;
        break;
    }
    // An x below -990 is the script's way to switch the fixed origin off; shooterOrigin then
    // follows the enemy again. Other x values raise the flag to 1.
    case 525: {
        const float x = argFloat(1);
        s.m_fixed = {x, argFloat(2), x < -990.0f ? 0.0f : 1.0f};
        break;
    }
    case 504:
        sh.m_angle1 = argFloat(1);
        sh.m_angle2 = argFloat(2);
        break;
    case 505:
        sh.m_speed1 = argFloat(1);
        sh.m_speed2 = argFloat(2);
        break;
    case 524: sh.m_distance = argFloat(1); break;
    case 506:
        sh.m_ways = toI16(argInt(1));
        sh.m_rows = toI16(argInt(2));
        break;
    case 507: sh.m_aimMode = static_cast<uint16_t>(argInt(1)); break;
    case 508:
        sh.m_shotSound = argInt(1);
        sh.m_transitionSound = argInt(2);
        break;
    case 509: {
        const int32_t j = argInt(1);
        // An effect index outside the array is ignored and the remaining arguments are not read.
        if (j < 0 || j >= kExEffectCount) break;
        ExEffectInf& e = sh.m_effects[j];
        e.m_async = argInt(2);
        e.m_kind = static_cast<uint32_t>(argInt(3));
        e.m_c = argInt(4);
        e.m_d = argInt(5);
        e.m_a = argFloat(6);
        e.m_b = argFloat(7);
        break;
    }
    // Copies shooter `from` over shooter k, placement included, so k then fires from the same spot
    // until it is moved.
    case 511: {
        const int32_t from = argInt(1);
        if (from < 0 || from >= kShooters || from == k) break;
        s = set->m_slots[from];
        break;
    }
    // Rank 0 gives index 3, so arguments 3 and 4 become the two speeds; the pairs for lower and
    // higher rank are 1, 2 and 5, 6.
    case 514: {
        const int a = rankPair3(rank);
        sh.m_speed1 = argFloat(a);
        sh.m_speed2 = argFloat(a + 1);
        break;
    }
    case 515: {
        const int a = rankPair5(rank);
        sh.m_speed1 = argFloat(a);
        sh.m_speed2 = argFloat(a + 1);
        break;
    }
    // The arguments are the two speeds at the lowest rank, then the two at the highest, which is
    // why 1 pairs with 3 and 2 with 4.
    case 516:
        sh.m_speed1 = rankLerp(argFloat(1), argFloat(3), rank);
        sh.m_speed2 = rankLerp(argFloat(2), argFloat(4), rank);
        break;
    case 517: {
        const int a = rankPair3(rank);
        sh.m_ways = toI16(argInt(a));
        sh.m_rows = toI16(argInt(a + 1));
        break;
    }
    case 518: {
        const int a = rankPair5(rank);
        sh.m_ways = toI16(argInt(a));
        sh.m_rows = toI16(argInt(a + 1));
        break;
    }
    // The blend runs on 32-bit values and is cut to 16 bits afterwards, so large script values
    // cannot wrap.
    case 519:
        sh.m_ways = toI16(rankLerp(argInt(1), argInt(3), rank));
        sh.m_rows = toI16(rankLerp(argInt(2), argInt(4), rank));
        break;
    case 521:
    case 522: {
        // Difficulties past 3 share the last column, so the argument index stays within the four
        // columns.
        const int d = difficulty < 0 ? 0 : difficulty > 3 ? 3 : difficulty;
        if (op == 521) {
            // The arguments are grouped by value, not by difficulty: 1 to 4 hold the first speed,
            // 5 to 8 the second. Difficulty 2 reads 3 and 7. Instruction 522 is laid out alike.
            sh.m_speed1 = argFloat(1 + d);
            sh.m_speed2 = argFloat(5 + d);
        } else {
            sh.m_ways = toI16(argInt(1 + d));
            sh.m_rows = toI16(argInt(5 + d));
        }
        break;
    }
    // These go into the words a bullet uses as its origin; spawnLaser reads them as lengths and
    // takes the position from shooterOrigin.
    case 600:
        sh.m_origin = {argFloat(1), argFloat(2), argFloat(3)};
        sh.m_laserWidth = argFloat(4);
        break;
    case 601:
        for (int w = 0; w < 4; ++w) sh.m_laserFrames[w] = argInt(1 + w);
        sh.m_laserFlags = static_cast<uint32_t>(argInt(5));
        break;
    // The new laser's id goes on the stack, where the script takes it into
    // a variable to steer the laser by (604-610).
    case 602: c->pushInt(spawnLaser(s, LASER_LINE, 0)); break;
    // The script picks the id of an infinite laser itself, in argument 1.
    case 603: c->pushInt(spawnLaser(s, LASER_INFINITE, argInt(1))); break;
    case 611: c->pushInt(spawnLaser(s, LASER_CURVE, 0)); break;
    default:
        break;
    }
    return 0;
}
