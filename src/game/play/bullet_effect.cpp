// The effect commands of a bullet: the dispatcher that starts them in list
// order, and the handlers of the running ones.

#include "core/sound.hpp"
#include "game/play/bullet.hpp"
#include "game/play/player.hpp"

namespace {

// Slots of the running effects.
enum EffectSlot : int32_t {
    // A slot is fixed by kind, so effects of different slots run side by side in one bullet
    // without touching each other's timer or parameters.
    SLOT_SLOW_START = 0,
    SLOT_ACCEL = 1,
    SLOT_TURN = 2,
    SLOT_STEP_TURN = 3,  // the three stepped turns share it
    SLOT_BOUNCE = 4,
    SLOT_DELAY = 5,
    SLOT_WRAP_X = 6,
    SLOT_WRAP_Y = 7,
    SLOT_HOMING = 8,
    SLOT_MOVE_TO = 9,
    SLOT_DRIFT = 10,
    SLOT_ACCEL_TO = 11,
    SLOT_KEEP_ALIVE = 12,
};

// Angles of 990 and more aim at the player, -990 and less keep the angle.
float directionParam(const ExMotionInf& m, float a) {
    // Both limits are inclusive. The direction is worked out once, when the effect starts, so an
    // aimed gain does not follow the player afterwards.
    if (a <= kExEffectCurrentAngle) return *m.angle;
    if (a >= kExEffectAimAngle) return angleToPlayer(*m.pos);
    return a;
}

// Used before atan2: a velocity this small has no usable direction, and the bullet then keeps its
// old angle.
bool almostZero(const platform::Vec3& v) { return !(fabsFloat(v.x) > 0.0001f || fabsFloat(v.y) > 0.0001f); }

void playTransition(const ExMotionInf& m) {
    if (m.transitionSound != -1) g_soundCtrl.playSEPan(m.transitionSound, m.pos->x);
}

void setPolarVelocity(const ExMotionInf& m, float angle, float speed) {
    const platform::Vec2 v = polarToXY(angle, speed);
    *m.vel = {v.x, v.y, 0.0f};
}

void startSlot(ExEffectSlotInf& slot) { slot.m_timer.set(0); }

bool boxOutside(const BulletDataInf* b, float w, float h) { return bulletBoxOutsideField(b->m_pos, w, h); }

ExMotionInf motionOf(BulletDataInf* b) {
    return ExMotionInf{&b->m_pos, &b->m_velocity, &b->m_angle, &b->m_speed, b->m_transitionSound};
}

// The slot each motion kind of a bullet uses.
int32_t motionSlot(uint32_t kind) {
    // The result is used as an array index without a check, so a new motion kind needs its entry
    // here before the dispatcher or the handlers pass it in.
    switch (kind) {
    case EXEFFECT_SLOW_START: return SLOT_SLOW_START;
    case EXEFFECT_ACCEL: return SLOT_ACCEL;
    case EXEFFECT_ACCEL_TO: return SLOT_ACCEL_TO;
    case EXEFFECT_TURN: return SLOT_TURN;
    case EXEFFECT_STEP_TURN:
    case EXEFFECT_STEP_TURN_AIMED:
    case EXEFFECT_STEP_TURN_ABS: return SLOT_STEP_TURN;
    case EXEFFECT_BOUNCE: return SLOT_BOUNCE;
    case EXEFFECT_HOMING: return SLOT_HOMING;
    case EXEFFECT_DRIFT: return SLOT_DRIFT;
    default: return -1;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The motion effects

int32_t exEffectStart(ExEffectSlotInf& slot, const ExEffectInf& e, int32_t index, const ExMotionInf& m) {
    // The timer goes back to 0 before the kind is looked at, because nearly all the steps measure
    // their length from it.
    startSlot(slot);
    switch (e.m_kind) {
    case EXEFFECT_SLOW_START: return 0;
    case EXEFFECT_ACCEL: {
        slot.m_a = e.m_a;
        const platform::Vec2 g = polarToXY(directionParam(m, e.m_b), e.m_a);
        slot.m_vector = {g.x, g.y, 0.0f};
        slot.m_frames = e.m_c;
        // The command at index 0 starts silently; the sound marks a change of motion later in the
        // list.
        if (index != 0) playTransition(m);
        return 0;
    }
    case EXEFFECT_ACCEL_TO: {
        // Reaching the speed in no frames takes one frame, so the step
        // stays finite.
        const float frames = e.m_c > 0 ? static_cast<float>(e.m_c) : 1.0f;
        // The gain per frame is fixed from the speed at the start: from 2 to 5 in 60 frames it is
        // 0.05. The vector below gets the same length, so speed and velocity grow at one rate.
        slot.m_a = (e.m_a - *m.speed) / frames;
        const platform::Vec2 g = polarToXY(directionParam(m, e.m_b), slot.m_a);
        slot.m_vector = {g.x, g.y, 0.0f};
        slot.m_frames = e.m_c;
        if (index != 0) playTransition(m);
        return 0;
    }
    case EXEFFECT_TURN:
        slot.m_a = e.m_a;
        slot.m_b = e.m_b;
        slot.m_frames = e.m_c;
        if (index != 0) playTransition(m);
        return 0;
    case EXEFFECT_STEP_TURN:
    case EXEFFECT_STEP_TURN_AIMED:
    case EXEFFECT_STEP_TURN_ABS:
        slot.m_a = e.m_a;
        slot.m_b = e.m_b;
        slot.m_frames = e.m_c;
        // m_frames is the length of one step and m_limit the number of steps, so 30 and 4 turn
        // four times over about 120 frames.
        slot.m_limit = e.m_d;
        slot.m_count = 0;
        return 0;
    case EXEFFECT_BOUNCE:
        slot.m_a = e.m_a;
        slot.m_limit = e.m_c;
        slot.m_mask = e.m_d;
        slot.m_count = 0;
        return 0;
    case EXEFFECT_HOMING:
        slot.m_a = e.m_a;
        slot.m_b = e.m_b;
        slot.m_frames = e.m_c;
        return 0;
    case EXEFFECT_DRIFT: {
        // The angle is used as it stands here: the values for the current angle and for aiming
        // have no special meaning to a drift.
        const platform::Vec2 v = polarToXY(e.m_a, e.m_b);
        slot.m_vector = {v.x, v.y, 0.0f};
        slot.m_frames = e.m_c;
        return 0;
    }
    default: return -1;
    }
}

int32_t exEffectStep(uint32_t kind, ExEffectSlotInf& slot, const ExMotionInf& m) {
    // Gains and turns per frame are scaled by the game speed, so a slowed game stretches the
    // motion instead of changing its path much.
    const float gs = g_gameSpeed.m_speed;
    float& angle = *m.angle;
    float& speed = *m.speed;
    switch (kind) {
    case EXEFFECT_SLOW_START: {
        if (slot.m_timer.current() > 16) return 1;
        const float t = slot.m_timer.currentF();
        // The extra speed falls from 5 to 0 over 16 frames: a bullet of speed 2 moves at 7 at
        // first, 4.5 at frame 8 and 2 at frame 16. The stored speed stays 2 throughout, for the
        // other effects to build on.
        setPolarVelocity(m, angle, speed + 5.0f - 5.0f * t / 16.0f);
        break;
    }
    case EXEFFECT_ACCEL:
    case EXEFFECT_ACCEL_TO:
        if (slot.m_timer.current() >= slot.m_frames) return 1;
        // Speed takes the plain gain and velocity the vector gain, each on its own. They match
        // while the gain points along the heading; a sideways gain bends the path, and the angle
        // follows the velocity below.
        speed += slot.m_a * gs;
        m.vel->x += slot.m_vector.x * gs;
        m.vel->y += slot.m_vector.y * gs;
        if (!almostZero(*m.vel)) angle = atan2Float(m.vel->y, m.vel->x);
        break;
    case EXEFFECT_TURN:
        if (slot.m_timer.current() >= slot.m_frames) return 1;
        angle = normalizeAngle(angle + slot.m_b * gs);
        speed += slot.m_a * gs;
        setPolarVelocity(m, angle, speed);
        break;
    case EXEFFECT_STEP_TURN:
    case EXEFFECT_STEP_TURN_AIMED:
    case EXEFFECT_STEP_TURN_ABS: {
        if (slot.m_timer.current() < slot.m_frames) {
            // The stored speed stays; only the velocity slows towards 0.
            const float t = slot.m_timer.currentF();
            // With speed 3 and 30 frames the bullet moves at 1.5 by frame 15 and nearly stands
            // still before the turn. The division cannot be by 0, as a step of no frames goes
            // straight to the turn.
            setPolarVelocity(m, angle, speed - speed * t / static_cast<float>(slot.m_frames));
            break;
        }
        playTransition(m);
        ++slot.m_count;
        // The three kinds differ only here: the first adds to the heading, the second replaces it,
        // and the aimed one takes m_a as an offset from the direction to the player.
        if (kind == EXEFFECT_STEP_TURN) angle += directionParam(m, slot.m_a);
        else if (kind == EXEFFECT_STEP_TURN_ABS) angle = directionParam(m, slot.m_a);
        else angle = normalizeAngle(angleToPlayer(*m.pos) + slot.m_a);
        // A value of -999 or less keeps the speed the bullet had before it slowed down.
        if (slot.m_b > -999.0f) speed = slot.m_b;
        // The new step starts at 0 in the next frame.
        slot.m_timer.set(0);
        setPolarVelocity(m, angle, speed);
        // The count goes up before this test, so a limit of 0 or 1 both give one turn.
        return slot.m_count >= slot.m_limit ? 1 : 0;
    }
    case EXEFFECT_BOUNCE: {
        // The limit is tested before the edges, so the effect ends in the frame after its last
        // bounce and commands waiting for it start then.
        if (slot.m_count >= slot.m_limit) return 1;
        platform::Vec3& p = *m.pos;
        if (p.x <= kBulletFieldLeft || p.x >= kBulletFieldRight || p.y <= kBulletFieldTop || p.y >= kBulletFieldBottom) {
            // Mask bits 1, 2, 4 and 8 choose the top, bottom, left and right edge. With 0x10 the
            // edge still counts and sets the speed, but the bullet flies on through it.
            const bool reflect = (slot.m_mask & 0x10) == 0;
            bool met = false;
            if ((slot.m_mask & 1) && p.y < kBulletFieldTop) {
                met = true;
                if (reflect) angle = -angle, p.y = -p.y;
            }
            if ((slot.m_mask & 2) && p.y >= kBulletFieldBottom) {
                met = true;
                // The position is mirrored at the edge, 896 being twice 448: y = 450 becomes 446.
                // The overshoot is kept, and negating the angle turns the vertical motion round.
                if (reflect) angle = -angle, p.y = 896.0f - p.y;
            }
            if ((slot.m_mask & 8) && p.x >= kBulletFieldRight) {
                met = true;
                // Mirroring across a vertical edge reverses only the horizontal motion, so an
                // angle of 0 becomes a half turn. 384 is twice 192: x = 195 becomes 189.
                if (reflect) angle = normalizeAngle(-angle - kPi), p.x = 384.0f - p.x;
            }
            if ((slot.m_mask & 4) && p.x < kBulletFieldLeft) {
                met = true;
                if (reflect) angle = normalizeAngle(-angle - kPi), p.x = -384.0f - p.x;
            }
            if (slot.m_a > -990.0f) speed = slot.m_a;
            setPolarVelocity(m, angle, speed);
            // A corner that meets two edges in one frame counts as one bounce and plays one sound.
            if (met) {
                ++slot.m_count;
                playTransition(m);
            }
        }
        break;
    }
    case EXEFFECT_HOMING: {
        if (slot.m_timer.current() >= slot.m_frames) return 1;
        // Normalizing the difference makes the bullet turn the shorter way round. m_a is the share
        // of it closed per frame: 0.1 of a difference of 0.5 turns by 0.05, so the turn eases off
        // as it nears its aim.
        const float d = normalizeAngle(angleToPlayer(*m.pos) + slot.m_b - angle);
        angle = normalizeAngle(angle + d * slot.m_a * gs);
        setPolarVelocity(m, angle, speed);
        break;
    }
    case EXEFFECT_DRIFT:
        if (slot.m_timer.current() >= slot.m_frames) return 1;
        // Drift shifts the position itself and leaves velocity, angle and speed alone, so it adds
        // to whatever motion the bullet has.
        m.pos->x += slot.m_vector.x * gs;
        m.pos->y += slot.m_vector.y * gs;
        break;
    default: return 0;
    }
    // Paths that finish the effect or complete a step return earlier; the rest advance the timer
    // here, after using its value for this frame.
    slot.m_timer.step();
    return 0;
}

// ---------------------------------------------------------------------------
// The dispatcher

void BulletInf::runDispatcher(BulletDataInf* b, ExEffectRun& run) {
    // The state is checked again on every pass, so a command that cancels the bullet also stops
    // the commands behind it. Leaving the loop keeps the cursor, and the next call goes on from
    // there.
    while (b->m_effectCursor >= 0 && b->m_effectCursor < kExEffectCount &&
           (b->m_state == BULLETSTATE_LIVE || b->m_state == BULLETSTATE_SPAWNING)) {
        const int32_t index = b->m_effectCursor;
        const ExEffectInf e = b->m_effects[index];
        if (e.m_kind == EXEFFECT_END) break;
        if (e.m_async == 0 && b->m_activeEffects != 0) break;
        // A kind still running holds the list back even when the command is asynchronous, because
        // starting it again would overwrite the slot in use.
        if (b->m_activeEffects & e.m_kind) break;
        if (!run.take(index, m_effectStepsLeft)) break;
        int32_t advance = 1;
        switch (e.m_kind) {
        // --- Immediate kinds
        case EXEFFECT_PROTECT: b->m_protection = e.m_c; break;
        case EXEFFECT_CHANGE_TYPE:
        case EXEFFECT_CHANGE_TYPE_INT: {
            // A type the table does not have changes nothing.
            if (e.m_c < 0 || e.m_c >= kBulletTypeCount) break;
            b->m_type = static_cast<int16_t>(e.m_c);
            b->m_color = static_cast<int16_t>(e.m_d);
            SprtInf& s = b->m_sprite;
            // The sprite is set up anew, so the hook and its owner go back in before a script is
            // bound. Type and colour are already stored, since the hook is given this record to
            // map sprites from.
            s.initialize();
            s.m_changeHook = &bulletSpriteHook;
            s.m_hookOwner = b;
            SprtGroupInf::setScriptKeepState(&s, bulletTypeScript(b->m_type), m_anim);
            setBulletType(b, b->m_type, b->m_color);
            if (e.m_kind == EXEFFECT_CHANGE_TYPE_INT) s.m_pendingInterrupt = 2;
            break;
        }
        case EXEFFECT_CANCEL: cancelBullet(b); break;
        case EXEFFECT_SOUND: g_soundCtrl.playSEPan(e.m_c, b->m_pos.x); break;
        case EXEFFECT_SET_COURSE:
            // 999 means straight at the player and the rest is an offset: 999.5 aims half a radian
            // past. Values from -990 up to 990 are plain angles, and lower ones keep the heading.
            if (e.m_a >= kExEffectAimAngle) b->m_angle = normalizeAngle(angleToPlayer(b->m_pos) + (e.m_a - 999.0f));
            else if (e.m_a >= kExEffectCurrentAngle) b->m_angle = e.m_a;
            if (e.m_b >= -990.0f) b->m_speed = e.m_b;
            b->updateVelocity();
            break;
        case EXEFFECT_BLEND:
            // Only the blend bits are replaced; the sprite's other flags must survive.
            b->m_sprite.m_flags = (b->m_sprite.m_flags & ~SPRT_BLEND_MASK) | ((e.m_c != 0 ? 1u : 0u) << SPRT_BLEND_SHIFT);
            break;
        case EXEFFECT_JUMP:
            // A negative target stays on the jump, which ends dispatching
            // until the next frame.
            if (e.m_c < 0) return;
            // A target of 18 or more parks the cursor behind the list, which ends it for good. The
            // advance is 0 because the cursor already stands on the target.
            b->m_effectCursor = e.m_c < kExEffectCount ? e.m_c : kExEffectCount;
            advance = 0;
            break;
        case EXEFFECT_SUB_PATTERN: {
            // A new bullet runs its dispatcher at once, so a list whose
            // sub-pattern starts its bullets at the same command fires
            // within itself until the pool is full, one call deeper each
            // time; at the nesting bound the command fires nothing.
            if (m_subPatternDepth < kMaxSubPatternDepth) {
                ++m_subPatternDepth;
                shoot(BulletShooterInf::fromSubPattern(b->m_effects, index, b->m_pos));
                --m_subPatternDepth;
            }
            // The next command holds data for the pattern and must not be run itself, so a
            // sub-pattern at index 4 continues at 6.
            advance = 2;
            // The top bit of m_c makes the bullet vanish as it fires, as when one bullet splits
            // into several.
            if (static_cast<uint32_t>(e.m_c) & 0x80000000u) {
                cancelBullet(b);
                advance = 3;
            }
            break;
        }
        case EXEFFECT_SET_ID: b->m_id = e.m_c; break;

        // --- Running kinds
        case EXEFFECT_SLOW_START:
        case EXEFFECT_ACCEL:
        case EXEFFECT_ACCEL_TO:
        case EXEFFECT_TURN:
        case EXEFFECT_STEP_TURN:
        case EXEFFECT_STEP_TURN_AIMED:
        case EXEFFECT_STEP_TURN_ABS:
        case EXEFFECT_BOUNCE:
        case EXEFFECT_HOMING:
        case EXEFFECT_DRIFT: exEffectStart(b->m_slots[motionSlot(e.m_kind)], e, index, motionOf(b)); break;
        case EXEFFECT_MOVE_TO: {
            ExEffectSlotInf& slot = b->m_slots[SLOT_MOVE_TO];
            startSlot(slot);
            platform::Vec3 target = {e.m_a, e.m_b, 0.0f};
            // With bit 0x100 the target is relative: from (50, 100), the values -20 and 30 lead to
            // (30, 130). The low byte of m_d goes to the interpolation.
            if (e.m_d & 0x100) {
                target.x += b->m_pos.x;
                target.y += b->m_pos.y;
            }
            target.z = 0.0f;
            slot.m_vector = target;
            // The speed at the start is kept to be put back on arrival, whatever other effects did
            // to it on the way.
            slot.m_b = b->m_speed;
            slot.m_frames = e.m_c;
            b->m_moveTo.startZeroTangents(e.m_c, e.m_d & 0xff, b->m_pos, target);
            break;
        }
        case EXEFFECT_KEEP_ALIVE: {
            ExEffectSlotInf& slot = b->m_slots[SLOT_KEEP_ALIVE];
            startSlot(slot);
            // The countdown is kept as a float because it drops by the game speed, which need not
            // be whole.
            slot.m_a = static_cast<float>(e.m_c);
            slot.m_mask = e.m_d;
            break;
        }
        case EXEFFECT_DELAY: {
            ExEffectSlotInf& slot = b->m_slots[SLOT_DELAY];
            startSlot(slot);
            slot.m_a = static_cast<float>(e.m_c);
            break;
        }
        case EXEFFECT_WRAP_X: b->m_slots[SLOT_WRAP_X].m_count = e.m_c; break;
        case EXEFFECT_WRAP_Y: b->m_slots[SLOT_WRAP_Y].m_count = e.m_c; break;
        default: break;  // the appearance, 0x80000000 and unknown kinds do nothing here
        }
        // Kinds listed here stay running: without their bit in m_activeEffects no handler would
        // step them, so a new running kind belongs in both switches. Immediate kinds do not report
        // progress, so a cycle made of them alone stops when it meets a command again.
        switch (e.m_kind) {
        case EXEFFECT_SLOW_START:
        case EXEFFECT_ACCEL:
        case EXEFFECT_ACCEL_TO:
        case EXEFFECT_TURN:
        case EXEFFECT_STEP_TURN:
        case EXEFFECT_STEP_TURN_AIMED:
        case EXEFFECT_STEP_TURN_ABS:
        case EXEFFECT_BOUNCE:
        case EXEFFECT_HOMING:
        case EXEFFECT_MOVE_TO:
        case EXEFFECT_DRIFT:
        case EXEFFECT_KEEP_ALIVE:
        case EXEFFECT_DELAY:
        case EXEFFECT_WRAP_X:
        case EXEFFECT_WRAP_Y:
            b->m_activeEffects |= e.m_kind;
            run.progressed();
            break;
        default: break;
        }
        b->m_effectCursor += advance;
        // A sub-pattern near the end can step past the list, from 17 to 19 for example; the cursor
        // is held at 18.
        if (b->m_effectCursor > kExEffectCount) b->m_effectCursor = kExEffectCount;
    }
}

namespace {

// The handlers of the effects only bullets have; each returns 1 when its
// effect finished (its bit is cleared).
struct Handlers {
    BulletDataInf* b;
    float gs;

    int32_t finish(uint32_t bit) {
        // Clearing the bit is what releases the commands waiting in the dispatcher, either for
        // this kind or for all effects to end.
        b->m_activeEffects &= ~bit;
        return 1;
    }

    int32_t motion(uint32_t bit) {
        return exEffectStep(bit, b->m_slots[motionSlot(bit)], motionOf(b)) ? finish(bit) : 0;
    }

    int32_t moveTo() {
        ExEffectSlotInf& slot = b->m_slots[SLOT_MOVE_TO];
        if (slot.m_timer.current() >= slot.m_frames) {
            // The bullet is put exactly on the target, so no rounding from the curve remains. It
            // then flies on along the last heading of the curve at the speed it had before.
            b->m_pos = slot.m_vector;
            b->m_speed = slot.m_b;
            b->updateVelocity();
            return finish(EXEFFECT_MOVE_TO);
        }
        // The velocity brings the normal move onto the curve.
        const platform::Vec3 next = b->m_moveTo.isRunning() ? b->m_moveTo.step() : slot.m_vector;
        // From (10, 20) with the next point at (13, 24) the velocity is (3, 4). It is taken from
        // the present position, so a shift by another effect is made good in the next frame.
        b->m_velocity = {next.x - b->m_pos.x, next.y - b->m_pos.y, 0.0f};
        if (!almostZero(b->m_velocity)) b->m_angle = atan2Float(b->m_velocity.y, b->m_velocity.x);
        slot.m_timer.step();
        return 0;
    }

    int32_t keepAlive() {
        ExEffectSlotInf& slot = b->m_slots[SLOT_KEEP_ALIVE];
        slot.m_a -= 1.0f * gs;
        if (slot.m_a <= 0.0f) return finish(EXEFFECT_KEEP_ALIVE);
        const SprtDataInf* sprite = b->m_sprite.m_sprite;
        // With m_mask 0 only the countdown ends the effect. Otherwise it may also end early, once
        // the bullet is off the field and no longer heading for it.
        if (slot.m_mask == 0 || !sprite) return 0;
        const float w = sprite->m_width, h = sprite->m_height;
        if (!boxOutside(b, w, h)) return 0;
        // Still coming in when some widened field corner lies ahead on each
        // side of the heading.
        const float hx = cosFloat(b->m_angle), hy = sinFloat(b->m_angle);
        // The field is widened by half the sprite on all sides: a 16 x 16 sprite gives x = -200
        // and 200, y = -8 and 456.
        const float cx[2] = {-(192.0f + w / 2.0f), 192.0f + w / 2.0f};
        const float cy[2] = {-h / 2.0f, 448.0f + h / 2.0f};
        bool right = false, left = false;
        for (float x : cx) {
            for (float y : cy) {
                platform::Vec3 d = {x - b->m_pos.x, y - b->m_pos.y, 0.0f};
                vec3SetLength(&d, 1.0f);
                // The sign of the cross product tells the side of the heading the corner is on,
                // and a dot product of 0 or more that it is not behind. A bullet above the field
                // flying down has corners ahead on both sides and stays; flying up, it has them
                // all behind and the effect ends.
                const float cross = hx * d.y - hy * d.x;
                const float dot = hx * d.x + hy * d.y;
                if (dot >= 0.0f && cross <= 0.0f) right = true;
                if (dot >= 0.0f && cross >= 0.0f) left = true;
            }
        }
        return right && left ? 0 : finish(EXEFFECT_KEEP_ALIVE);
    }
};

}  // namespace

int32_t BulletInf::runEffectHandlers(BulletDataInf* b) {
    Handlers h{b, g_gameSpeed.m_speed};
    int32_t finished = 0;
    // The bits are read once, so the pass covers the effects that ran when it began; a handler
    // that finishes clears only its own bit.
    const uint32_t on = b->m_activeEffects;
    // The order is fixed: handlers see what the earlier ones changed.
    if (on & EXEFFECT_SLOW_START) finished += h.motion(EXEFFECT_SLOW_START);
    if (on & EXEFFECT_ACCEL) finished += h.motion(EXEFFECT_ACCEL);
    if (on & EXEFFECT_ACCEL_TO) finished += h.motion(EXEFFECT_ACCEL_TO);
    if (on & EXEFFECT_TURN) finished += h.motion(EXEFFECT_TURN);
    if (on & EXEFFECT_STEP_TURN) finished += h.motion(EXEFFECT_STEP_TURN);
    if (on & EXEFFECT_STEP_TURN_ABS) finished += h.motion(EXEFFECT_STEP_TURN_ABS);
    if (on & EXEFFECT_STEP_TURN_AIMED) finished += h.motion(EXEFFECT_STEP_TURN_AIMED);
    if (on & EXEFFECT_BOUNCE) finished += h.motion(EXEFFECT_BOUNCE);
    if (on & EXEFFECT_HOMING) finished += h.motion(EXEFFECT_HOMING);
    // This comes after the effects that set a velocity from angle and speed, so the curve's
    // velocity replaces theirs.
    if (on & EXEFFECT_MOVE_TO) finished += h.moveTo();
    if (on & EXEFFECT_DRIFT) finished += h.motion(EXEFFECT_DRIFT);
    if (on & EXEFFECT_KEEP_ALIVE) finished += h.keepAlive();
    if (on & EXEFFECT_DELAY) {
        ExEffectSlotInf& slot = b->m_slots[SLOT_DELAY];
        // The test comes before the countdown: at normal speed a delay of 3 goes to 2, 1 and 0,
        // and finishes in the fourth pass.
        if (slot.m_a <= 0.0f) finished += h.finish(EXEFFECT_DELAY);
        else slot.m_a -= 1.0f * h.gs;
    }
    countDownProtection(b->m_protection);
    return finished;
}

namespace {

// One wrap effect on one axis: the position moves by the field's extent
// plus the sprite's when its box has left the field across that axis.
void wrapAxis(BulletDataInf* b, uint32_t bit, ExEffectSlotInf& slot, float& coord, float low, float high,
              float size, float w, float h) {
    if (!(b->m_activeEffects & bit)) return;
    // The bit goes at the call after the last wrap, so commands waiting for this effect are held
    // until then.
    if (slot.m_count <= 0) {
        b->m_activeEffects &= ~bit;
        return;
    }
    if (!boxOutside(b, w, h)) return;
    // With a sprite 16 wide, x = -201 becomes 199: the bullet leaves on the left and its edge is
    // just showing on the right. A bullet that is outside only across the other axis passes both
    // tests and uses up no wrap.
    if (coord < low) coord += size + (high - low);
    else if (coord > high) coord -= size + (high - low);
    else return;
    --slot.m_count;
    playTransition(motionOf(b));
}

}  // namespace

void BulletInf::runWrapEffects(BulletDataInf* b) {
    const SprtDataInf* sprite = b->m_sprite.m_sprite;
    // Without a sprite there is no size to wrap by, so the wraps left stay untouched.
    if (!sprite) return;
    const float w = sprite->m_width, h = sprite->m_height;
    wrapAxis(b, EXEFFECT_WRAP_X, b->m_slots[SLOT_WRAP_X], b->m_pos.x, kBulletFieldLeft, kBulletFieldRight, w, w, h);
    // The y axis sees the x already wrapped, so a bullet leaving past a corner can wrap on both
    // axes in one call.
    wrapAxis(b, EXEFFECT_WRAP_Y, b->m_slots[SLOT_WRAP_Y], b->m_pos.y, kBulletFieldTop, kBulletFieldBottom, h, w, h);
}
