// The enemy instruction dispatch, and the instructions 256-331: spawning
// other enemies, the enemy's sprites and its two motions.
#include <cmath>

#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "game/play/bomb.hpp"
#include "game/play/enemy.hpp"
#include "game/play/player.hpp"
#include "platform/gfx/math.hpp"

using platform::Vec2;
using platform::Vec3;

namespace {

// A float argument at or below the keep value leaves the current value.
float keep(float v, float current) { return v <= EnemyInf::kKeep ? current : v; }

// Slot numbers reach the sprite functions straight from script arguments, so each use of one as an
// index into the 16-entry slot arrays passes this test first; -1 and 16 both fail.
bool validSlot(int32_t k) { return k >= 0 && k < EnemyInf::kSprites; }

// Layer of the sprites that belong to no slot (263, 264, 272, 273).
constexpr int32_t kFreeSpriteLayer = 9;
// Layer of the main-script sprites (262, 269, 274, 276). 259 reaches the same layer 8 while
// m_layerOffset has its initial 1, since it adds 7.
constexpr int32_t kMoveSpriteLayer = 8;

}  // namespace

// Routes by opcode range to one handler per family. An opcode outside the ranges, or a call
// without a context, returns 0 and changes nothing.
int EnemyInf::runInstruction() {
    SptBaseInf* c = currentContext();
    if (c == nullptr) return 0;
    const int16_t op = c->header().opcode;
    // Spawns and sprite work are interleaved in 256-281: the opcodes listed here are sprite work,
    // and what is left (256, 257, 260, 261, 265-268, 270, 271, 280) spawns.
    if (op >= 256 && op <= 281) return op == 258 || op == 259 || op == 262 || (op >= 263 && op <= 264) || op == 269 ||
                                               (op >= 272 && op <= 279) || op == 281
                                           ? runSprite(op)
                                           : runSpawn(op);
    if (op >= 300 && op <= 331) return runMove(op);
    if ((op >= 400 && op <= 456) || op == 535) return runProp(op);
    if ((op >= 500 && op <= 534) || (op >= 600 && op <= 611)) return runShoot(op);
    return 0;
}

// Neither helper tests the context for null; the handlers may use them because runInstruction has
// already returned when there is none.
int32_t EnemyInf::argInt(int i) { return currentContext()->getIntArg(i); }
float EnemyInf::argFloat(int i) { return currentContext()->getFloatArg(i); }

// ---------------------------------------------------------------------------
// Spawning

int EnemyInf::runSpawn(int16_t op) {
    // The five spawn kinds that do nothing while boss slot 0 is taken. The flags overlap: 267, for
    // example, is noBoss, mirrored and relative at once.
    const bool noBoss = (op >= 265 && op <= 268) || op == 271;
    const bool mirror = op == 260 || op == 261 || op == 267 || op == 268;
    const bool relative = op == 256 || op == 280 || op == 260 || op == 265 || op == 267;
    const bool absolute = op == 257 || op == 261 || op == 266 || op == 268;
    const bool scroll3d = op == 270 || op == 271;
    if (!relative && !absolute && !scroll3d) return 0;
    if (g_enemyCtrlInf == nullptr) return 0;
    if (noBoss && g_enemyCtrlInf->m_boss[0] != nullptr) return 0;

    SptBaseInf* c = currentContext();
    // The name comes first and varies in length, so the later arguments are found from the offset
    // getStringArg leaves in at. The second number of each read is the argument's index, with the
    // name as 0.
    uint32_t at = 0;
    const char* name = c->getStringArg(scpt::kInstrOffArgs, &at);
    if (name == nullptr) return 0;
    const float x = c->getFloatArgAt(at, 1);
    const float y = c->getFloatArgAt(at + 4, 2);
    int bit = 3;
    float z = 0.0f;
    if (scroll3d) {
        z = c->getFloatArgAt(at + 8, 3);
        // z pushes life, score and item back by one argument. Life is thus read 8 bytes after the
        // name as argument 3 without z, and 12 bytes after it as argument 4 with z.
        at += 4;
        bit = 4;
    }
    // Zeroed first, because the branches below fill only what they need: z stays 0 for absolute
    // and projected spawns, and only 270 and 271 set followScroll.
    EnemyParamInf p{};
    p.life = c->getIntArgAt(at + 8, bit);
    p.score = c->getIntArgAt(at + 12, bit + 1);
    p.item = c->getIntArgAt(at + 16, bit + 2);
    p.mirror = mirror ? 1 : 0;
    // The new enemy starts with copies of this enemy's I0-I3 and F0-F7, which is how a script
    // hands values to what it spawns.
    for (int k = 0; k < 4; ++k) p.i[k] = m_i[k];
    for (int k = 0; k < 8; ++k) p.f[k] = m_f[k];

    if (scroll3d) {
        // x and y are offsets from camera 2 at the moment of the spawn, while z is taken as given.
        const Vec3& cam = g_mother.m_cameras[2].m_pos;
        p.x = cam.x + x;
        p.y = cam.y + y;
        p.z = z;
        p.followScroll = 1;
    } else if (absolute) {
        p.x = x;
        p.y = y;
    } else if (m_flags & ENEMY_FOLLOW_SCROLL) {
        // A 3-D enemy spawns a field enemy where its point shows on screen.
        const CameraInf* cam = g_mother.m_camera != nullptr ? g_mother.m_camera : &g_mother.m_cameras[0];
        const Vec3 at3 = {m_final.m_pos.x + x, m_final.m_pos.y + y, m_final.m_pos.z};
        const Vec3 s = platform::project(at3, cam->m_viewport, cam->m_proj, cam->m_view, platform::Matrix::identity());
        // Screen to field coordinates: the field's origin lies at (224, 16) on the screen, so a
        // point projected to (324, 116) becomes (100, 100). The new enemy is a plain field enemy
        // even though its parent scrolls.
        p.x = s.x - 224.0f;
        p.y = s.y - 16.0f;
    } else {
        // The offset is added as written, also when this enemy is mirrored.
        p.x = m_final.m_pos.x + x;
        p.y = m_final.m_pos.y + y;
        p.z = m_final.m_pos.z;
    }
    // The new enemy runs its first frame inside this call. A null result is ignored, so this
    // script goes on when a spawn bound is reached.
    g_enemyCtrlInf->addEnemy(name, p);
    return 0;
}

// ---------------------------------------------------------------------------
// Sprites

void EnemyInf::forgetSprite(int32_t slot) {
    if (validSlot(slot) && g_sprtCtrl != nullptr) g_sprtCtrl->deleteSprtByHandle(&m_sprites[slot]);
}

// Id 0 marks an empty slot. Only sprites held in slots are reached; the free ones made by 263,
// 264, 272 and 273 are not.
void EnemyInf::setSpritesShown(bool shown) {
    if (g_sprtCtrl == nullptr) return;
    for (int32_t& id : m_sprites) {
        if (id == 0) continue;
        if (shown) g_sprtCtrl->showSprt(&id);
        else g_sprtCtrl->hideSprt(&id);
    }
}

// Replaces the slot's sprite with one from the file of m_animEntry. The old sprite goes first, so
// if none can be made the slot ends up empty rather than keeping the old picture.
void EnemyInf::setSlotSprite(int32_t slot, int32_t script, int32_t layer) {
    if (!validSlot(slot) || g_sprtCtrl == nullptr) return;
    g_sprtCtrl->deleteSprtByHandle(&m_sprites[slot]);
    SprtGroupInf* file = g_enemyCtrlInf != nullptr ? g_enemyCtrlInf->anim(m_animEntry) : nullptr;
    m_sprites[slot] = createSprtForEnemy(file, script, layer);
    SprtInf* s = g_sprtCtrl->findSprt(m_sprites[slot]);
    if (s == nullptr) return;
    // Placed at once, so that its first drawn frame is where the enemy is.
    const Vec3 base = screenPosition();
    s->m_basePos = vec3Add(base, m_sprtOffsets[slot]);
    // Only slot 0 is remembered as the main animation and measured. The size drops the sign of the
    // scale: a width of 32 at scale -2 counts as 64.
    if (slot == 0) {
        m_mainAnimEntry = m_animEntry;
        m_mainAnimScript = script;
        m_drawnSize = {std::fabs(s->m_width * s->m_scale.x), std::fabs(s->m_height * s->m_scale.y)};
    }
    // Without this, a sprite made while the enemy is intangible would show although the others are
    // hidden.
    if (m_flags & ENEMY_INTANGIBLE) g_sprtCtrl->hideSprt(&m_sprites[slot]);
}

int EnemyInf::runSprite(int16_t op) {
    switch (op) {
    case 258: {
        const int32_t entry = argInt(0);
        // An entry out of range leaves the earlier one selected for later sprites.
        if (entry >= 0 && entry < EnemyCtrlInf::kAnimEntries) m_animEntry = entry;
        return 0;
    }
    case 259:
    case 262: {
        const int32_t slot = argInt(0);
        const int32_t script = argInt(1);
        if (!validSlot(slot)) return 0;
        // A negative script number empties the slot instead of filling it.
        if (script < 0) {
            forgetSprite(slot);
            return 0;
        }
        setSlotSprite(slot, script, op == 259 ? wrapAdd(m_layerOffset, 7) : kMoveSpriteLayer);
        // 262 on the main slot also makes this script the base for 269, 274 and 276 and turns the
        // movement animation on, starting from direction 0. On other slots it only sets the
        // sprite.
        if (op == 262 && slot == 0) {
            m_flags |= ENEMY_MOVE_ANIM;
            m_mainScript = script;
            m_moveDir = 0;
        }
        return 0;
    }
    case 269:
    case 274: {
        const int32_t slot = argInt(0);
        const int32_t n = op == 274 ? argInt(1) : 0;
        // Plays a script counted from the base: with m_mainScript 10, 269 gives 15 and 274 with n
        // = 2 gives 17. m_mainScript itself is left alone, so 276 can return to it.
        if (validSlot(slot)) setSlotSprite(slot, wrapAdd(wrapAdd(m_mainScript, n), 5), kMoveSpriteLayer);
        return 0;
    }
    case 276:
        setSlotSprite(0, m_mainScript, kMoveSpriteLayer);
        m_flags &= ~ENEMY_MOVE_ANIM;
        m_moveDir = 0;
        return 0;
    case 263:
    case 264:
    case 272:
    case 273: {
        const int32_t entry = argInt(0);
        const int32_t script = argInt(1);
        if (g_sprtCtrl == nullptr || g_enemyCtrlInf == nullptr) return 0;
        // The entry comes from the instruction, not from m_animEntry, so a free sprite does not
        // disturb the file selected by 258.
        SprtGroupInf* file = g_enemyCtrlInf->anim(entry);
        if (file == nullptr) return 0;
        const Vec3 at = screenPosition();
        // The id stays local: once made, such a sprite is not tied to the enemy's slots and so is
        // neither moved nor deleted through them.
        int32_t id = 0;
        // 264 gives no start position, the other three start at the enemy. 263 and 273 ask for
        // SPRTCREATE_FRONT, 272 does not.
        if (op == 264) g_sprtCtrl->createSprt(kFreeSpriteLayer, nullptr, file, &id, script, 0);
        else g_sprtCtrl->createSprt(kFreeSpriteLayer, &at, file, &id, script, op == 272 ? 0u : SPRTCREATE_FRONT);
        if (op == 273) {
            if (SprtInf* s = g_sprtCtrl->findSprt(id)) {
                s->m_basePos = at;
                s->setRotationZ(argFloat(2));
            }
        }
        return 0;
    }
    case 275: {
        const int32_t slot = argInt(0);
        if (validSlot(slot) && g_sprtCtrl != nullptr) g_sprtCtrl->interruptSprt(m_sprites[slot], argInt(1));
        return 0;
    }
    case 277:
    case 278: {
        const int32_t slot = argInt(0);
        const float v = argFloat(1);
        if (!validSlot(slot) || g_sprtCtrl == nullptr) return 0;
        SprtInf* s = g_sprtCtrl->findSprt(m_sprites[slot]);
        if (s == nullptr) return 0;
        if (op == 277) {
            s->setRotationZ(v);
        } else {
            s->m_scale = {v, v};
            // The scale is written directly, so the flag must be set by hand to have the change
            // taken up. m_drawnSize is not measured again here.
            s->m_flags |= SPRT_SCALE_DIRTY;
        }
        return 0;
    }
    case 279: {
        const int32_t slot = argInt(0);
        // The offset belongs to the slot, not to the sprite: setSlotSprite applies it to whatever
        // sprite the slot gets later.
        if (validSlot(slot)) m_sprtOffsets[slot] = {argFloat(1), argFloat(2), 0.0f};
        return 0;
    }
    case 281: {
        const int32_t slot = argInt(0);
        const int32_t parent = argInt(1);
        // -1 is accepted besides real slots and stands for no parent; other values keep the old
        // one.
        if (validSlot(slot) && (parent == -1 || validSlot(parent))) m_sprtParents[slot] = parent;
        return 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Movement

namespace {

// Cleared together by instructions that set a position or a straight course, so that the circular
// motion does not go on computing the position.
constexpr uint32_t kPolarModes = MOVE_POLAR | MOVE_ELLIPSE;

// The goal angle moved by a turn so that the way there is shorter than pi.
float shortTurnGoal(float from, float goal) {
    // From 3.0 to -3.0 the difference is -6.0, so the goal becomes about 3.28 and the turn 0.28.
    // One full turn is corrected at most, which is enough while the angles are less than 3 pi
    // apart.
    if (goal - from > kPi) return goal - kTwoPi;
    if (goal - from < -kPi) return goal + kTwoPi;
    return goal;
}

}  // namespace

int EnemyInf::runMove(int16_t op) {
    // Every interpolator starts here: the next frame looks at them all again.
    m_interpsIdle = false;
    // The odd pairs of each family act on the relative motion.
    bool rel = false;
    switch (op) {
    case 302: case 303: case 306: case 307: case 310: case 311: case 313: case 315: case 317: case 319:
    case 322: case 323: case 326: case 330: case 331:
        rel = true;
        break;
    default:
        break;
    }
    // Bound once, so that each case below serves both motions. An instruction replaces what its
    // own interpolators were doing and leaves those of the other motion running.
    MoveInf& m = rel ? m_rel : m_abs;
    InterpInf<Vec3>& posInterp = rel ? m_relPosInterp : m_absPosInterp;
    InterpInf<Vec2>& angleInterp = rel ? m_relAngleInterp : m_absAngleInterp;
    InterpInf<Vec2>& radiusInterp = rel ? m_relRadiusInterp : m_absRadiusInterp;
    InterpInf<Vec2>& extraInterp = rel ? m_relExtraInterp : m_absExtraInterp;
    const bool mirrored = (m_flags & ENEMY_MIRRORED) != 0;

    switch (op) {
    case 300:
    case 302:
        m.m_pos.x = keep(argFloat(0), m.m_pos.x);
        m.m_pos.y = keep(argFloat(1), m.m_pos.y);
        m.m_flags &= ~kPolarModes;
        break;
    case 301:
    case 303: {
        const int32_t frames = argInt(0);
        // Zero or negative frames only stop the running move: the goal is not read and the
        // position stays where it got to. The other timed moves treat their frame count alike.
        if (frames <= 0) {
            posInterp.stop();
            break;
        }
        const Vec3 from = {m.m_pos.x, m.m_pos.y, 0.0f};
        const Vec3 to = {keep(argFloat(2), m.m_pos.x), keep(argFloat(3), m.m_pos.y), 0.0f};
        posInterp.startZeroTangents(frames, argInt(1), from, to);
        m.m_flags &= ~kPolarModes;
        break;
    }
    case 304: case 306: case 328: case 330: {
        const float a = argFloat(0);
        const bool mirrorIt = mirrored && (op == 304 || op == 306);
        // The keep test must come before mirroring, since pi minus the keep value would pass as a
        // huge angle. Mirroring flips left and right only: 0 becomes pi, pi/4 becomes 3 pi/4. 328
        // and 330 take the angle unmirrored.
        if (a > kKeep) m.setAngle(mirrorIt ? kPi - a : a);
        m.m_speed = keep(argFloat(1), m.m_speed);
        m.m_flags &= ~kPolarModes;
        break;
    }
    case 305: case 307: case 329: case 331: {
        const int32_t frames = argInt(0);
        const int32_t mode = argInt(1);
        if (frames <= 0) {
            angleInterp.stop();
            break;
        }
        const float a = argFloat(2);
        const float s = argFloat(3);
        const Vec2 from = {m.m_angle, m.m_speed};
        Vec2 to;
        // In velocity mode the pair is not a goal, so a kept argument becomes 0 rather than the
        // current value, and neither mirroring nor the shorter turn applies.
        if (mode == InterpInf<Vec2>::kVelocity) {
            to = {a <= kKeep ? 0.0f : a, s <= kKeep ? 0.0f : s};
        } else {
            const bool mirrorIt = mirrored && (op == 305 || op == 307);
            float goal = a <= kKeep ? m.m_angle : (mirrorIt ? kPi - a : a);
            // At angle -3.0, a mirrored 0 gives the goal 3.14, 6.14 away; it becomes -3.14 and the
            // enemy turns by 0.14.
            goal = shortTurnGoal(m.m_angle, goal);
            to = {goal, keep(s, m.m_speed)};
        }
        // 309, 311, 321, 323 and the wander use this same interpolator, so whichever starts last
        // wins. The polar flags are untouched, which lets a circling motion change its angular
        // speed this way.
        angleInterp.startZeroTangents(frames, mode, from, to);
        break;
    }
    case 308: case 310: case 320: case 322: {
        const bool ellipse = op == 320 || op == 322;
        // In polar motion m_vel holds the centre. Entering it makes the current position the
        // centre; when already circling the centre stays, so radius and speeds can change without
        // the circle jumping.
        if ((m.m_flags & MOVE_POLAR) == 0) m.m_vel = m.m_pos;
        m.m_angle = keep(argFloat(0), m.m_angle);
        m.m_speed = keep(argFloat(1), m.m_speed);
        m.m_radius = keep(argFloat(2), m.m_radius);
        m.m_radiusSpeed = keep(argFloat(3), m.m_radiusSpeed);
        m.m_flags |= MOVE_POLAR;
        if (ellipse) {
            m.m_ellipseAngle = keep(argFloat(4), m.m_ellipseAngle);
            m.m_ellipseScaleX = keep(argFloat(5), m.m_ellipseScaleX);
            m.m_flags |= MOVE_ELLIPSE;
        }
        // Puts the position on the circle at once, so that updatePosition below does not work from
        // the old one.
        m.stepPolar();
        break;
    }
    case 309: case 311: case 321: case 323: {
        const bool ellipse = op == 321 || op == 323;
        const int32_t frames = argInt(0);
        const int32_t mode = argInt(1);
        // The ellipse forms take a new centre every time, the circle forms only on entering polar
        // motion. This and the flags apply even when the frame count merely stops the
        // interpolators.
        if (ellipse || (m.m_flags & MOVE_POLAR) == 0) m.m_vel = m.m_pos;
        m.m_flags |= ellipse ? kPolarModes : MOVE_POLAR;
        if (frames <= 0) {
            angleInterp.stop();
            radiusInterp.stop();
        } else {
            // The angle is the same at both ends; only the angular speed gets a goal. The radius
            // and its speed run beside it over the same frames.
            angleInterp.startZeroTangents(frames, mode, {m.m_angle, m.m_speed}, {m.m_angle, keep(argFloat(2), m.m_speed)});
            radiusInterp.startZeroTangents(frames, mode, {m.m_radius, m.m_radiusSpeed},
                                           {keep(argFloat(3), m.m_radius), keep(argFloat(4), m.m_radiusSpeed)});
            // The ellipse's rotation and x scale are taken and left alone:
            // nothing steps this pair.
            if (ellipse)
                extraInterp.startZeroTangents(frames, mode, {m.m_ellipseAngle, m.m_ellipseScaleX},
                                              {argFloat(5), argFloat(6)});
        }
        m.stepPolar();
        break;
    }
    case 312:
    case 313:
        startWander(m, angleInterp, argInt(0), argInt(1), argFloat(2));
        break;
    case 314:
    case 315:
        // Takes over all three coordinates; without a boss in slot 0 the position is kept.
        if (EnemyInf* b = g_enemyCtrlInf != nullptr ? g_enemyCtrlInf->m_boss[0] : nullptr) m.m_pos = b->m_final.m_pos;
        break;
    case 316:
    case 317:
        // A plain sum including z: the keep value has no special meaning here.
        m.m_pos = vec3Add(m.m_pos, Vec3{argFloat(0), argFloat(1), argFloat(2)});
        break;
    case 318:
    case 319:
        // Moves the centre of a circling motion; stepPolar then carries the position along with
        // it.
        m.m_vel.x = keep(argFloat(0), m.m_vel.x);
        m.m_vel.y = keep(argFloat(1), m.m_vel.y);
        m.stepPolar();
        break;
    case 325:
    case 326: {
        const int32_t frames = argInt(0);
        if (frames <= 0) {
            posInterp.stop();
            break;
        }
        // The arguments are ordered start tangent, goal, end tangent. Only the goal honours the
        // keep value, and the tangents are stored before start begins the curve.
        posInterp.m_startTangent = {argFloat(1), argFloat(2), 0.0f};
        posInterp.m_endTangent = {argFloat(5), argFloat(6), 0.0f};
        const Vec3 to = {keep(argFloat(3), m.m_pos.x), keep(argFloat(4), m.m_pos.y), m.m_pos.z};
        posInterp.start(frames, InterpInf<Vec3>::kHermite, m.m_pos, to);
        m.m_flags &= ~kPolarModes;
        break;
    }
    case 324:
        // Changes only the flag, which 304-307 read when they run: a course already set is not
        // turned, and no position needs refreshing.
        if (argInt(0) & 1) m_flags |= ENEMY_MIRRORED;
        else m_flags &= ~ENEMY_MIRRORED;
        return 0;
    case 327:
        // Folds the relative offset into the absolute position before clearing it, so the enemy
        // halts where it stands: (100, 50) with offset (10, -5) becomes (110, 45) with offset 0.
        m_abs.m_pos = vec3Add(m_abs.m_pos, m_rel.m_pos);
        m_rel.m_pos = {0.0f, 0.0f, 0.0f};
        for (MoveInf* mv : {&m_abs, &m_rel}) {
            mv->m_vel = {0.0f, 0.0f, 0.0f};
            mv->m_speed = 0.0f;
            mv->m_radiusSpeed = 0.0f;
            mv->m_flags &= ~kPolarModes;
        }
        // All eight must stop, or one still running could set the halted motion going again in a
        // later frame.
        m_absPosInterp.stop();
        m_relPosInterp.stop();
        m_absAngleInterp.stop();
        m_relAngleInterp.stop();
        m_absRadiusInterp.stop();
        m_relRadiusInterp.stop();
        m_absExtraInterp.stop();
        m_relExtraInterp.stop();
        break;
    default:
        return 0;
    }
    // Brings m_final up to date now, so that a later instruction in the same frame, such as a
    // relative spawn, starts from the new place.
    updatePosition();
    return 0;
}

// Chooses a random heading that tends back to the middle of the limit area, then lets the speed
// run out along it.
void EnemyInf::startWander(MoveInf& m, InterpInf<Vec2>& angleInterp, int32_t frames, int32_t mode, float speed) {
    const Vec3& p = m_final.m_pos;
    const float cx = m_limitCentre.x, cy = m_limitCentre.y, w = m_limitSize.x, h = m_limitSize.y;
    const float r = randomAngle();
    float angle;
    // The outer quarters of the width send the enemy inward: with centre 0 and width 200, x below
    // -50 heads right and x above 50 heads left, within pi/3 of level for r from -pi to pi.
    if (p.x < cx - w / 4.0f) {
        angle = r / 3.0f;
    } else if (p.x > cx + w / 4.0f) {
        angle = normalizeAngle(r / 3.0f + kPi);
    } else {
        angle = r / 4.0f;
        const uint16_t v = g_rand.getU16();
        const float px = g_playerInf != nullptr ? g_playerInf->m_pos.x : 0.0f;
        // The heading points right before this. At or right of the player it is turned unless v
        // divides by 3, left of the player only if it does, so about two times in three the enemy
        // goes toward the player.
        const bool turn = p.x >= px ? v % 3 != 0 : v % 3 == 0;
        if (turn) angle = normalizeAngle(angle + kPi);
    }
    // The sign of the angle is its vertical direction, so forcing it turns an enemy in an outer
    // quarter of the height back to the centre while its sideways direction stays.
    if (p.y < cy - h / 4.0f) angle = std::fabs(angle);
    else if (p.y > cy + h / 4.0f) angle = -std::fabs(angle);
    const float halfPi = kPi / 2.0f;
    // Keeps the heading at least 0.05 from straight up or down, on the side it was already on:
    // 1.55 becomes about 1.52.
    if (std::fabs(angle + halfPi) < 0.05f) angle = angle < -halfPi ? -halfPi - 0.05f : -halfPi + 0.05f;
    else if (std::fabs(angle - halfPi) < 0.05f) angle = angle < halfPi ? halfPi - 0.05f : halfPi + 0.05f;
    // The heading is the same at both ends while the speed goes from the given value to 0, so in a
    // mode that ends on its goal the enemy glides to a halt.
    if (frames > 0) angleInterp.startZeroTangents(frames, mode, {angle, speed}, {angle, 0.0f});
    else angleInterp.stop();
    m.m_flags &= ~kPolarModes;
}
