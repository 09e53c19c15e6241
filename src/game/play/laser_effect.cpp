// The effect commands of line and curve lasers: the dispatcher, the loop
// that runs the handlers of the running effects, and the motion handlers the
// kinds share. The command format and bits are the bullets' (bullet.hpp).
#include "core/sound.hpp"
#include "game/play/bullet.hpp"
#include "game/play/laser.hpp"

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

// The handlers in the order the loop calls them.
constexpr uint32_t kHandlerOrder[] = {
    EXEFFECT_SLOW_START, EXEFFECT_ACCEL,  EXEFFECT_TURN,   EXEFFECT_STEP_TURN, EXEFFECT_STEP_TURN_ABS,
    EXEFFECT_STEP_TURN_AIMED, EXEFFECT_BOUNCE, EXEFFECT_WRAP_X, EXEFFECT_WRAP_Y, EXEFFECT_HOMING,
    EXEFFECT_KEEP_ALIVE,
};

// The slot of a running kind.
int32_t slotOf(uint32_t kind) {
    switch (kind) {
    case EXEFFECT_SLOW_START: return SLOT_SLOW;
    case EXEFFECT_ACCEL: return SLOT_ACCEL;
    case EXEFFECT_TURN: return SLOT_TURN;
    case EXEFFECT_BOUNCE: return SLOT_BOUNCE;
    case EXEFFECT_DELAY: return SLOT_DELAY;
    case EXEFFECT_WRAP_X:
    case EXEFFECT_WRAP_Y: return SLOT_WRAP;
    case EXEFFECT_HOMING: return SLOT_HOMING;
    case EXEFFECT_KEEP_ALIVE: return SLOT_KEEP_ALIVE;
    default: return SLOT_STEP;  // the three stepped turns
    }
}

// The frame's budget of commands: the manager's, or for a laser updated
// without one a budget of its own.
int64_t& frameBudget(int64_t& own) { return g_laserInf ? g_laserInf->m_effectStepsLeft : own; }

}  // namespace

void LaserDataInf::dispatchEffects(ExEffectInf* list, int32_t transitionSound, SprtInf* body, bool curve) {
    ExEffectRun run;
    int64_t own = LaserInf::kEffectStepsPerFrame;
    dispatchEffects(list, transitionSound, body, curve, run, frameBudget(own));
}

void LaserDataInf::dispatchEffects(ExEffectInf* list, int32_t transitionSound, SprtInf* body, bool curve,
                                   ExEffectRun& run, int64_t& budget) {
    while (m_effectCursor >= 0 && m_effectCursor < kLaserEffectCount) {
        const int32_t index = m_effectCursor;
        ExEffectInf& cmd = list[index];
        if (cmd.m_kind == EXEFFECT_END) break;
        if (cmd.m_async == 0 && m_activeEffects != 0) break;
        if (curve && (m_activeEffects & cmd.m_kind) != 0) break;
        if (!run.take(index, budget)) break;
        // A line laser starts a command again beside its own running
        // effect: a lap that only restarts what runs is the same lap again,
        // so only an effect that was not running counts as progress.
        const uint32_t running = m_activeEffects;
        int32_t advance = 1;
        switch (cmd.m_kind) {
        case EXEFFECT_SLOW_START:
        case EXEFFECT_ACCEL:
        case EXEFFECT_TURN:
        case EXEFFECT_STEP_TURN:
        case EXEFFECT_STEP_TURN_ABS:
        case EXEFFECT_STEP_TURN_AIMED:
        case EXEFFECT_HOMING:
            // The motion kinds start as they do for bullets.
            exEffectStart(m_effectSlots[slotOf(cmd.m_kind)], cmd, index, motion(transitionSound));
            m_activeEffects |= cmd.m_kind;
            break;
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
                if (script >= 0) laserSetupSprite(body, script + cmd.m_d, false, LaserSprite::RetypedBody);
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
        case EXEFFECT_BLEND:
            if (body) body->m_flags = (body->m_flags & ~SPRT_BLEND_MASK) | ((cmd.m_c != 0 ? 1u : 0u) << SPRT_BLEND_SHIFT);
            break;
        default:
            break;  // consumed without effect
        }
        if (m_activeEffects & ~running) run.progressed();
        m_effectCursor += advance;
    }
}

void LaserDataInf::runEffectLoop(ExEffectInf* list, int32_t transitionSound, SprtInf* body, bool curve) {
    // A finished effect lets the dispatcher go on in the same frame, through
    // a jump back as well, as far as the run's bounds allow; the rest waits
    // for the next frame.
    ExEffectRun run;
    int64_t own = LaserInf::kEffectStepsPerFrame;
    int64_t& budget = frameBudget(own);
    for (;;) {
        dispatchEffects(list, transitionSound, body, curve, run, budget);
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
        countDownProtection(m_protection);
        if (finished == 0) return;
        run.progressed();
    }
}

ExMotionInf LaserDataInf::motion(int32_t transitionSound) {
    return ExMotionInf{&m_pos, &m_vel, &m_angle, &m_speed, transitionSound};
}

int32_t LaserDataInf::stepMotion(uint32_t kind, int32_t transitionSound) {
    return exEffectStep(kind, m_effectSlots[slotOf(kind)], motion(transitionSound));
}

int32_t LaserDataInf::stepKeepAlive() {
    ExEffectSlotInf& s = m_effectSlots[SLOT_KEEP_ALIVE];
    --s.m_frames;
    return s.m_frames <= 0 ? 1 : 0;
}
