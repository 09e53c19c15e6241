// The effect commands of line and curve lasers: the dispatcher, the loop
// that runs the handlers of the running effects, and the motion handlers the
// kinds share. The command format and bits are the bullets' (bullet.hpp).
#include <cmath>

#include "core/sound.hpp"
#include "game/play/bullet.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"

using platform::Vec3;

namespace {

// Slots of the running effects (the bullets' numbering).
enum LaserEffectSlot {
    SLOT_SLOW = 0,
    SLOT_ACCEL = 1,
    SLOT_TURN = 2,
    SLOT_STEP = 3,  // 0x10, 0x20 and 0x40
    SLOT_BOUNCE = 4,
    SLOT_DELAY = 5,
    SLOT_WRAP = 6,  // 0x20000 and 0x40000
    SLOT_HOMING = 8,
    SLOT_KEEP_ALIVE = 12,
};

// A jump cycle (for example a jump to itself) must not hold the frame: one
// dispatch examines at most this many commands, one loop makes at most this
// many passes.
constexpr int kMaxDispatchSteps = 4 * kLaserEffectCount;
constexpr int kMaxLoopPasses = 4 * kLaserEffectCount;

// The handlers in the order the loop calls them.
constexpr uint32_t kHandlerOrder[] = {
    EXEFFECT_SLOW_START, EXEFFECT_ACCEL,  EXEFFECT_TURN,   EXEFFECT_STEP_TURN, EXEFFECT_STEP_TURN_ABS,
    EXEFFECT_STEP_TURN_AIMED, EXEFFECT_BOUNCE, EXEFFECT_WRAP_X, EXEFFECT_WRAP_Y, EXEFFECT_HOMING,
    EXEFFECT_KEEP_ALIVE,
};

void playTransition(int32_t sound, float x) {
    if (sound != -1) g_soundCtrl.playSEPan(sound, x);
}

// An angle parameter with its special values resolved.
float resolveAngle(float a, float current, const Vec3& pos) {
    if (a <= kExEffectCurrentAngle) return current;
    if (a >= kExEffectAimAngle) return angleToPlayer(pos);
    return a;
}

void setVelocity(LaserDataInf* l) {
    const platform::Vec2 v = polarToXY(l->m_angle, l->m_speed);
    l->m_vel.x = v.x;
    l->m_vel.y = v.y;
}

}  // namespace

void LaserDataInf::dispatchEffects(ExEffectInf* list, int32_t transitionSound, SprtInf* body, bool curve) {
    for (int steps = 0; m_effectCursor >= 0 && m_effectCursor < kLaserEffectCount && steps < kMaxDispatchSteps;
         ++steps) {
        const int32_t index = m_effectCursor;
        ExEffectInf& cmd = list[index];
        if (cmd.m_kind == EXEFFECT_END) break;
        if (cmd.m_async == 0 && m_activeEffects != 0) break;
        if (curve && (m_activeEffects & cmd.m_kind) != 0) break;
        int32_t advance = 1;
        switch (cmd.m_kind) {
        case EXEFFECT_SLOW_START:
            m_effectSlots[SLOT_SLOW].m_timer.reset();
            m_activeEffects |= cmd.m_kind;
            break;
        case EXEFFECT_ACCEL: {
            ExEffectSlotInf& s = m_effectSlots[SLOT_ACCEL];
            s.m_timer.reset();
            s.m_a = cmd.m_a;
            s.m_frames = cmd.m_c;
            const platform::Vec2 g = polarToXY(resolveAngle(cmd.m_b, m_angle, m_pos), cmd.m_a);
            s.m_vector = {g.x, g.y, 0.0f};
            m_activeEffects |= cmd.m_kind;
            if (index != 0) playTransition(transitionSound, m_pos.x);
            break;
        }
        case EXEFFECT_TURN: {
            ExEffectSlotInf& s = m_effectSlots[SLOT_TURN];
            s.m_timer.reset();
            s.m_a = cmd.m_a;
            s.m_b = cmd.m_b;
            s.m_frames = cmd.m_c;
            m_activeEffects |= cmd.m_kind;
            if (index != 0) playTransition(transitionSound, m_pos.x);
            break;
        }
        case EXEFFECT_STEP_TURN:
        case EXEFFECT_STEP_TURN_ABS:
        case EXEFFECT_STEP_TURN_AIMED: {
            ExEffectSlotInf& s = m_effectSlots[SLOT_STEP];
            s.m_timer.reset();
            s.m_a = cmd.m_a;
            s.m_b = cmd.m_b;
            s.m_frames = cmd.m_c;
            s.m_limit = cmd.m_d;
            s.m_count = 0;
            s.m_mask = static_cast<int32_t>(cmd.m_kind);
            m_activeEffects |= cmd.m_kind;
            break;
        }
        case EXEFFECT_BOUNCE:
            if (cmd.m_c >= 1) {
                ExEffectSlotInf& s = m_effectSlots[SLOT_BOUNCE];
                s.m_a = cmd.m_a >= 0.0f ? cmd.m_a : m_speed;
                // The command keeps the bounces left, so a reflected laser,
                // which copies the list, bounces one time fewer.
                --cmd.m_c;
                s.m_limit = cmd.m_c;
                s.m_mask = cmd.m_d;
                m_activeEffects |= cmd.m_kind;
            }
            break;
        case EXEFFECT_PROTECT:
            m_protection = cmd.m_c;
            break;
        case EXEFFECT_KEEP_ALIVE:
            if (curve) {
                ExEffectSlotInf& s = m_effectSlots[SLOT_KEEP_ALIVE];
                s.m_frames = cmd.m_c;
                s.m_mask = cmd.m_d;
                m_activeEffects |= cmd.m_kind;
            }
            break;
        case EXEFFECT_CHANGE_TYPE:
            if (body) {
                const int32_t script = bulletTypeScript(cmd.m_c);
                if (script >= 0) laserSetupSprite(body, script + cmd.m_d, false, true);
            }
            break;
        case EXEFFECT_DELAY:
            m_effectSlots[SLOT_DELAY].m_timer.set(cmd.m_c);
            m_activeEffects |= cmd.m_kind;
            break;
        case EXEFFECT_CANCEL:
            m_state = LASERST_WARN;
            break;
        case EXEFFECT_SOUND:
            g_soundCtrl.playSEPan(cmd.m_c, m_pos.x);
            break;
        case EXEFFECT_WRAP_X:
        case EXEFFECT_WRAP_Y:
            m_effectSlots[SLOT_WRAP].m_count = cmd.m_c;
            m_activeEffects |= cmd.m_kind;
            break;
        case EXEFFECT_SUB_PATTERN: {
            const platform::Vec2 d = polarToXY(m_angle, m_length);
            const Vec3 tip{m_pos.x + d.x, m_pos.y + d.y, 0.0f};
            const BulletShooterInf sub = BulletShooterInf::fromSubPattern(list, index, tip);
            if (g_bulletInf) g_bulletInf->shoot(sub);
            advance = 2;
            if (static_cast<uint32_t>(cmd.m_c) & 0x80000000u) {
                cancel(0, 0);
                advance = 3;
            }
            break;
        }
        case EXEFFECT_SET_ID:
            m_id = cmd.m_c;
            break;
        case EXEFFECT_JUMP:
            m_effectCursor = cmd.m_c;
            advance = 0;
            break;
        case EXEFFECT_HOMING: {
            ExEffectSlotInf& s = m_effectSlots[SLOT_HOMING];
            s.m_timer.reset();
            s.m_a = cmd.m_a;
            s.m_b = cmd.m_b;
            s.m_frames = cmd.m_c;
            m_activeEffects |= cmd.m_kind;
            break;
        }
        case EXEFFECT_BLEND:
            if (body) body->m_flags = (body->m_flags & ~SPRT_BLEND_MASK) | ((cmd.m_c != 0 ? 1u : 0u) << SPRT_BLEND_SHIFT);
            break;
        default:
            break;  // consumed without effect
        }
        m_effectCursor += advance;
    }
}

void LaserDataInf::runEffectLoop(ExEffectInf* list, int32_t transitionSound, SprtInf* body, bool curve) {
    for (int pass = 0; pass < kMaxLoopPasses; ++pass) {
        dispatchEffects(list, transitionSound, body, curve);
        if (m_activeEffects == 0) return;
        int finished = 0;
        for (uint32_t bit : kHandlerOrder) {
            if (!(m_activeEffects & bit)) continue;
            if (bit == EXEFFECT_KEEP_ALIVE && !curve) continue;
            int32_t done = 0;
            switch (bit) {
            case EXEFFECT_SLOW_START: done = exSlowDown(); break;
            case EXEFFECT_ACCEL: done = exAccel(); break;
            case EXEFFECT_TURN: done = exAngleAccel(); break;
            case EXEFFECT_STEP_TURN: done = exStepAngle(); break;
            case EXEFFECT_STEP_TURN_ABS: done = exStepAngleAbs(); break;
            case EXEFFECT_STEP_TURN_AIMED: done = exStepAngleAimed(); break;
            case EXEFFECT_BOUNCE: done = exBounce(); break;
            case EXEFFECT_WRAP_X: done = exWrapX(); break;
            case EXEFFECT_WRAP_Y: done = exWrapY(); break;
            case EXEFFECT_HOMING: done = exHoming(); break;
            case EXEFFECT_KEEP_ALIVE: done = exTimer(); break;
            default: break;
            }
            if (done) {
                m_activeEffects &= ~bit;
                ++finished;
            }
        }
        if (m_activeEffects & EXEFFECT_DELAY) {
            TimerInf& t = m_effectSlots[SLOT_DELAY].m_timer;
            if (t.current() <= 0) {
                m_activeEffects &= ~static_cast<uint32_t>(EXEFFECT_DELAY);
                ++finished;
            } else {
                t.sub(1.0f);
            }
        }
        if (m_protection != 0) --m_protection;
        if (finished == 0) return;
    }
}

int32_t LaserDataInf::stepAccel() {
    ExEffectSlotInf& s = m_effectSlots[SLOT_ACCEL];
    const float gs = g_gameSpeed.m_speed;
    m_speed += s.m_a * gs;
    m_vel.x += s.m_vector.x * gs;
    m_vel.y += s.m_vector.y * gs;
    if (std::fabs(m_vel.x) > 0.0001f || std::fabs(m_vel.y) > 0.0001f) m_angle = atan2Float(m_vel.y, m_vel.x);
    return s.m_timer.step() >= s.m_frames ? 1 : 0;
}

int32_t LaserDataInf::stepTurn() {
    ExEffectSlotInf& s = m_effectSlots[SLOT_TURN];
    const float gs = g_gameSpeed.m_speed;
    m_angle = normalizeAngle(m_angle + s.m_b * gs);
    m_speed += s.m_a * gs;
    setVelocity(this);
    return s.m_timer.step() >= s.m_frames ? 1 : 0;
}

int32_t LaserDataInf::stepSteppedTurn(int32_t transitionSound) {
    ExEffectSlotInf& s = m_effectSlots[SLOT_STEP];
    if (s.m_timer.current() < s.m_frames) {
        // Slows to a stop within each step; the stored speed stays.
        const float t = s.m_frames > 0 ? s.m_timer.currentF() / float(s.m_frames) : 1.0f;
        const platform::Vec2 v = polarToXY(m_angle, m_speed - m_speed * t);
        m_vel.x = v.x;
        m_vel.y = v.y;
        s.m_timer.step();
        return 0;
    }
    playTransition(transitionSound, m_pos.x);
    ++s.m_count;
    const float turn = s.m_a;
    switch (static_cast<uint32_t>(s.m_mask)) {
    case EXEFFECT_STEP_TURN_ABS: m_angle = turn; break;
    case EXEFFECT_STEP_TURN_AIMED: m_angle = normalizeAngle(angleToPlayer(m_pos) + turn); break;
    default:
        if (turn >= kExEffectAimAngle) m_angle = angleToPlayer(m_pos);
        else if (turn > kExEffectCurrentAngle) m_angle += turn;
        break;
    }
    if (s.m_b > -999.0f) m_speed = s.m_b;
    s.m_timer.reset();
    setVelocity(this);
    return s.m_count >= s.m_limit ? 1 : 0;
}

int32_t LaserDataInf::stepKeepAlive() {
    ExEffectSlotInf& s = m_effectSlots[SLOT_KEEP_ALIVE];
    --s.m_frames;
    return s.m_frames <= 0 ? 1 : 0;
}
