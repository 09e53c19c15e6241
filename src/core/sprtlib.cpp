// The sprite-script instruction set: reading parameters and variables, the
// interrupt labels, waiting, and every opcode from -1 to 110.
//
// Scripts are data: every instruction is checked against the file image
// before it runs. An instruction whose size is below its header, that
// reaches past the file, or whose parameters lie past it ends the script;
// so does a jump before the script's start or past the file.
#include "core/sprtlib.hpp"

#include <cstring>

#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "platform/system/byte_order.hpp"

using platform::Vec2;
using platform::Vec3;
using namespace anm;

// This is a constant initialiser, so the pointer is null before dynamic initialisers of other
// units run, and a function installed by one of them is not overwritten later.
SprtSpecialStart g_sprtSpecialStart = nullptr;

namespace {

// Division and remainder by 0 give 0; INT32_MIN / -1 wraps.
int32_t safeDiv(int32_t a, int32_t b) {
    // The two early cases cover the divisors that are undefined for int32_t: 0, and -1 with a =
    // INT32_MIN. Other quotients round toward zero, so -7 / 2 gives -3.
    if (b == 0) return 0;
    if (b == -1) return wrapSub(0, a);
    return a / b;
}
int32_t safeMod(int32_t a, int32_t b) {
    // The remainder by -1 is 0 for whole numbers, so returning early changes no result and keeps
    // INT32_MIN % -1, which is undefined, from being evaluated. The result takes the sign of a: -7
    // % 3 gives -1.
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// The stage background's camera, which the variables 10016-10021 read.
const CameraInf& camera2() { return g_mother.m_cameras[2]; }

// Values outside 0-255 wrap instead of being clamped: 300 becomes 44 and -1 becomes 255.
uint8_t low8(int32_t v) { return static_cast<uint8_t>(v); }

// Times that parameters give the script timer stay within +-2^24.
// Instruction times are 16-bit, so no instruction's turn changes, and the
// timer, which also counts in a float, never nears the ends of its range.
constexpr int64_t kTimeLimit = 1 << 24;
// The parameter is 64 bits wide so that callers can pass a sum or difference of 32-bit times
// without overflow. An input of 20000000 comes back as 16777216, and a float still holds each
// whole number up to that bound exactly.
int32_t clampTime(int64_t t) {
    return static_cast<int32_t>(t < -kTimeLimit ? -kTimeLimit : t > kTimeLimit ? kTimeLimit : t);
}

// Unpacks the packed colour from its low byte up and drops the alpha in bits 24-31: 0x80FF8040
// becomes {64, 128, 255}, which is blue, green, red.
ColorBGR colorBGR(uint32_t c) {
    return {static_cast<int32_t>(c & 0xFF), static_cast<int32_t>((c >> 8) & 0xFF), static_cast<int32_t>((c >> 16) & 0xFF)};
}


// The parameters and variables of one instruction.
class Operands {
public:
    // m_params points into the file image itself, not at a copy, so the object must not outlive
    // the image. The caller has to check beforehand that the opcode's parameters lie inside the
    // file, since the accessors below do no bounds checks.
    Operands(SprtInf& s, uint8_t* instr)
        : m_s(s), m_params(instr + kInstrOffParams), m_mask(get16(instr + kInstrOffVarMask)) {}

    int32_t raw(int k) const { return le::getS32(m_params + 4 * k); }
    float rawF(int k) const { return le::getF32(m_params + 4 * k); }
    // The mask has 16 bits, so a parameter with index 16 or above counts as a literal. The k < 16
    // test also keeps the shift from running past the mask.
    bool isVar(int k) const { return k < 16 && ((m_mask >> k) & 1) != 0; }

    // Float variables are truncated when read here, so 2.9 in F0 reads as 2. Reading
    // SPRTVAR_RAND_U32 draws a number and moves the generator on, so a caller that needs the value
    // twice must keep the first result.
    int32_t i(int k) const {
        const int32_t v = raw(k);
        if (!isVar(k)) return v;
        switch (v) {
        case SPRTVAR_I0: return m_s.m_i0;
        case SPRTVAR_I0 + 1: return m_s.m_i1;
        case SPRTVAR_I0 + 2: return m_s.m_i2;
        case SPRTVAR_I0 + 3: return m_s.m_i3;
        case SPRTVAR_F0: return truncToInt32(m_s.m_f0);
        case SPRTVAR_F0 + 1: return truncToInt32(m_s.m_f1);
        case SPRTVAR_F0 + 2: return truncToInt32(m_s.m_f2);
        case SPRTVAR_F0 + 3: return truncToInt32(m_s.m_f3);
        case SPRTVAR_I4: return m_s.m_i4;
        case SPRTVAR_I4 + 1: return m_s.m_i5;
        case SPRTVAR_RAND_U32: return static_cast<int32_t>(rng().getU32());
        default: return v;
        }
    }

    // The variable number is itself stored as a float, so a masked slot holding 10004.0 truncates
    // to 10004 and reads F0. Numbers with no case stand for their own float value. As in i(), the
    // random variables draw anew on each call.
    float f(int k) const {
        const float v = rawF(k);
        if (!isVar(k)) return v;
        switch (truncToInt32(v)) {
        case SPRTVAR_I0: return static_cast<float>(m_s.m_i0);
        case SPRTVAR_I0 + 1: return static_cast<float>(m_s.m_i1);
        case SPRTVAR_I0 + 2: return static_cast<float>(m_s.m_i2);
        case SPRTVAR_I0 + 3: return static_cast<float>(m_s.m_i3);
        case SPRTVAR_F0: return m_s.m_f0;
        case SPRTVAR_F0 + 1: return m_s.m_f1;
        case SPRTVAR_F0 + 2: return m_s.m_f2;
        case SPRTVAR_F0 + 3: return m_s.m_f3;
        case SPRTVAR_I4: return static_cast<float>(m_s.m_i4);
        case SPRTVAR_I4 + 1: return static_cast<float>(m_s.m_i5);
        case SPRTVAR_RAND_ANGLE: return rng().getFloatSigned() * kPi;
        case SPRTVAR_RAND_UNIT: return rng().getFloat();
        case SPRTVAR_RAND_SIGNED: return rng().getFloatSigned();
        case SPRTVAR_POS_X: return m_s.m_pos.x;
        case SPRTVAR_POS_X + 1: return m_s.m_pos.y;
        case SPRTVAR_POS_X + 2: return m_s.m_pos.z;
        case SPRTVAR_CAMERA_X: return camera2().m_pos.x;
        case SPRTVAR_CAMERA_X + 1: return camera2().m_pos.y;
        case SPRTVAR_CAMERA_X + 2: return camera2().m_pos.z;
        case SPRTVAR_VIEW_X: return camera2().m_viewDir.x;
        case SPRTVAR_VIEW_X + 1: return camera2().m_viewDir.y;
        case SPRTVAR_VIEW_X + 2: return camera2().m_viewDir.z;
        case SPRTVAR_RAND_U32: return static_cast<float>(rng().getU32());
        case SPRTVAR_ANGLE_X: return m_s.m_angle.x;
        case SPRTVAR_ANGLE_X + 1: return m_s.m_angle.y;
        case SPRTVAR_ANGLE_X + 2: return m_s.m_angle.z;
        default: return v;
        }
    }

    uint8_t b(int k) const { return low8(i(k)); }
    uint8_t rawB(int k) const { return low8(raw(k)); }

    // A destination: the variable it names when it is one of this
    // context's writable ones, else the parameter slot itself.
    void setI(int k, int32_t v) {
        // Integer results go into I0-I5 alone. A result aimed at a float variable such as F0
        // misses the switch and lands in the parameter slot, although i() can read that variable.
        if (isVar(k)) {
            switch (raw(k)) {
            case SPRTVAR_I0: m_s.m_i0 = v; return;
            case SPRTVAR_I0 + 1: m_s.m_i1 = v; return;
            case SPRTVAR_I0 + 2: m_s.m_i2 = v; return;
            case SPRTVAR_I0 + 3: m_s.m_i3 = v; return;
            case SPRTVAR_I4: m_s.m_i4 = v; return;
            case SPRTVAR_I4 + 1: m_s.m_i5 = v; return;
            default: break;
            }
        }
        le::putS32(m_params + 4 * k, v);
    }

    void setF(int k, float v) {
        // The writable set is smaller than the set f() reads: F0-F3, the position and the angles.
        // Camera, view direction, random and integer variables fall through to the slot. Writing
        // an angle here does not set SPRT_ROTATION_DIRTY, unlike SPRTOP_ANGLE.
        if (isVar(k)) {
            switch (truncToInt32(rawF(k))) {
            case SPRTVAR_F0: m_s.m_f0 = v; return;
            case SPRTVAR_F0 + 1: m_s.m_f1 = v; return;
            case SPRTVAR_F0 + 2: m_s.m_f2 = v; return;
            case SPRTVAR_F0 + 3: m_s.m_f3 = v; return;
            case SPRTVAR_POS_X: m_s.m_pos.x = v; return;
            case SPRTVAR_POS_X + 1: m_s.m_pos.y = v; return;
            case SPRTVAR_POS_X + 2: m_s.m_pos.z = v; return;
            case SPRTVAR_ANGLE_X: m_s.m_angle.x = v; return;
            case SPRTVAR_ANGLE_X + 1: m_s.m_angle.y = v; return;
            case SPRTVAR_ANGLE_X + 2: m_s.m_angle.z = v; return;
            default: break;
            }
        }
        le::putF32(m_params + 4 * k, v);
    }

    Vec3 vec3(int k) const {
        Vec3 v;
        // The components are read in separate statements because each may be a random variable.
        // The order x, y, z fixes which draw goes to which component, and with it the state of the
        // generator afterwards.
        v.x = f(k);
        v.y = f(k + 1);
        v.z = f(k + 2);
        return v;
    }
    Vec2 vec2(int k) const {
        Vec2 v;
        v.x = f(k);
        v.y = f(k + 1);
        return v;
    }

    // The flag is looked at again for each draw, so SPRTOP_FREE_RANDOM affects the instructions
    // that follow it within the same step.
    RandInf& rng() const { return (m_s.m_flags2 & SPRT2_FREE_RANDOM) ? g_randFree : g_rand; }

private:
    SprtInf& m_s;
    uint8_t* m_params;
    uint16_t m_mask;
};

// Only bit 0 of on counts: 1, 3 and -1 set the flag, while 0 and 2 clear it.
void setFlag(uint32_t& flags, uint32_t bit, int32_t on) { flags = (flags & ~bit) | ((on & 1) ? bit : 0u); }

void setRenderMode(SprtInf& s, uint32_t mode) {
    s.m_flags = (s.m_flags & ~SPRT_MODE_MASK) | ((mode & 31u) << SPRT_MODE_SHIFT);
}

// Sprite selection of instructions 3 and 102.
void selectSprite(SprtInf& s, int32_t n) {
    s.m_flags |= SPRT_VISIBLE;
    // The hook may replace the number, and it runs before the sign test, so it can also steer the
    // sprite to the text layer by returning a negative number.
    if (s.m_changeHook) n = s.m_changeHook(s.m_hookOwner, &s, n);
    // A number the file has no sprite for leaves the current sprite.
    if (n < 0) {
        SprtGroupInf* text = g_sprtCtrl ? g_sprtCtrl->anim(kSprtTextLayerSlot) : nullptr;
        SprtGroupInf::setSprite(&s, text, kSprtTextLayerSprite);
    } else {
        SprtGroupInf::setSprite(&s, s.m_file, n);
    }
    // Stamped on both paths, and also when setSprite kept the current sprite because the file has
    // none for the number.
    s.m_spriteChangeTime = s.m_timer.m_current;
}

}  // namespace

// ---------------------------------------------------------------------------
// Interrupts and waiting

bool SprtInf::takeInterrupt() {
    // Searches this script from its start for the label that carries the pending number and
    // continues behind it. Returns true when m_ip and the timer have been moved to a label, false
    // when the sprite has to go on waiting. The request is used up in both cases.
    const int32_t n = m_pendingInterrupt;
    const uint8_t* base = m_file ? m_file->m_image : nullptr;
    const uint64_t size = m_file ? m_file->m_imageSize : 0;
    int64_t found = -1, catchAll = -1;
    if (base && m_scriptStart) {
        // The walk ends at the first -1, at a damaged instruction or at the
        // end of the file, whichever comes first.
        uint64_t off = static_cast<uint64_t>(m_scriptStart - base);
        while (off + kInstrHeaderSize <= size) {
            const uint8_t* p = base + off;
            const int16_t op = static_cast<int16_t>(get16(p + kInstrOffOpcode));
            const uint16_t isize = get16(p + kInstrOffSize);
            // The size test also guarantees progress: a size of 0 would leave off unchanged and
            // the walk would not end.
            if (op == SPRTOP_END || isize < kInstrHeaderSize || off + isize > size) break;
            if (op == SPRTOP_LABEL && off + kInstrHeaderSize + 4 <= size) {
                const int32_t label = le::getS32(p + kInstrOffParams);
                if (label == n) {
                    found = static_cast<int64_t>(off);
                    break;
                }
                // The walk goes on after a catch-all, since an exact match further down has
                // priority. With several -1 labels the last one passed is kept, whereas for exact
                // matches the first one wins.
                if (label == -1) catchAll = static_cast<int64_t>(off);
            }
            off += isize;
        }
    }
    m_flags &= ~SPRT_WAITING;
    m_pendingInterrupt = 0;
    const int64_t target = found >= 0 ? found : catchAll;
    if (target < 0) {
        // Held for this frame: the step at the end brings the timer back.
        m_timer.add(-1.0f);
        return false;
    }
    uint8_t* label = m_file->m_image + target;
    // One return point is kept, so an interrupt taken before SPRTOP_RETURN replaces the earlier
    // one. When a wait instruction was running, m_ip still points at it, so returning resumes the
    // wait.
    m_savedTimer = m_timer;
    m_savedIp = m_ip;
    // The timer takes the label's own time, so the instructions behind it keep their spacing. With
    // a label at 100, an instruction at 110 runs 10 counts after the interrupt, however long the
    // sprite waited.
    m_timer.set(static_cast<int16_t>(get16(label + kInstrOffTime)));
    m_flags |= SPRT_VISIBLE;
    // Stepping past the label by its size stays within the file, because the walk above checked
    // that size before accepting the label.
    m_ip = label + get16(label + kInstrOffSize);
    return true;
}

SprtInf::ExecResult SprtInf::waitForInterrupt() {
    // A pending number of 0 means that no interrupt was requested, so a label numbered 0 cannot be
    // asked for this way.
    if (m_pendingInterrupt) return takeInterrupt() ? ExecResult::Continue : ExecResult::EndPhase;
    m_flags |= SPRT_WAITING;
    // Taking one count off keeps the timer from advancing while the sprite waits, so the wait
    // instruction is due again at the next step.
    m_timer.add(-1.0f);
    return ExecResult::EndPhase;
}

// ---------------------------------------------------------------------------
// Execution

SprtInf::ExecResult SprtInf::interpret() {
    // Runs the instructions that are due at the current timer count, one after another, and leaves
    // m_ip at the first one that is not. Continue means that the script lives on, EndPhase that it
    // is waiting, and EndScript that it is over, which a null m_ip records.
    if (!m_file || !m_file->m_image || !m_scriptStart) {
        m_ip = nullptr;
        return ExecResult::EndScript;
    }
    uint8_t* const base = m_file->m_image;
    const uint64_t size = m_file->m_imageSize;
    const uint64_t scriptOff = static_cast<uint64_t>(m_scriptStart - base);
    auto endScript = [this]() {
        m_ip = nullptr;
        return ExecResult::EndScript;
    };
    // Jump (offset, time): only to a place behind the script's start with
    // a whole header inside the file.
    auto jump = [&](int32_t offset, int32_t time) -> bool {
        // Offsets count from the script's start, not from the file or the current instruction:
        // offset 0x40 in a script that begins at 0x200 leads to 0x240. The 64-bit sum cannot wrap,
        // so a negative offset is caught by the comparison below.
        const int64_t target = static_cast<int64_t>(scriptOff) + offset;
        if (target < static_cast<int64_t>(scriptOff) || static_cast<uint64_t>(target) + kInstrHeaderSize > size)
            return false;
        // Nothing is changed until the target has passed its checks. The timer moves together with
        // m_ip because whether the target is due depends on both.
        m_ip = base + target;
        m_timer.set(clampTime(time));
        return true;
    };

    // The counter starts anew with each call. Instructions that share a time run in one call,
    // while one timed 30 stays untouched at timer 29.
    for (int32_t count = 0;; ++count) {
        if (!m_ip) return ExecResult::EndScript;
        const uint64_t off = static_cast<uint64_t>(m_ip - base);
        if (off + kInstrHeaderSize > size) return endScript();
        uint8_t* const p = m_ip;
        const int16_t op = static_cast<int16_t>(get16(p + kInstrOffOpcode));
        const uint16_t isize = get16(p + kInstrOffSize);
        // An instruction is judged when it comes due: until then a damaged
        // one is only where the script will end. It ends as instruction -1
        // does, hidden, so no half-run sprite stays on the screen.
        if (static_cast<int16_t>(get16(p + kInstrOffTime)) > m_timer.m_current) return ExecResult::Continue;
        // Without this test a size of 0 would run the same instruction over and over, and a large
        // one would carry m_ip outside the file.
        if (isize < kInstrHeaderSize || off + isize > size) {
            m_flags &= ~SPRT_VISIBLE;
            return endScript();
        }
        // This test is what lets the Operands accessors go unchecked, so an opcode that reads more
        // parameters needs its entry in kSprtParamCounts raised with it. Ending here leaves the
        // visibility as it was.
        if (off + kInstrHeaderSize + 4u * sprtParamCount(op) > size) return endScript();
        // The count starts at 0, so 4096 instructions can run and the next one that is due ends
        // the script.
        if (count >= kSprtMaxInstructionsPerStep) return endScript();

        Operands a(*this, p);
        // m_ip moves on before the instruction runs, so that jumps, waits and returns can
        // overwrite it. Moving it afterwards would undo them.
        m_ip = p + isize;
        switch (op) {
        // --- Control
        case SPRTOP_END:
        case SPRTOP_END_HIDE:
            m_flags &= ~SPRT_VISIBLE;
            return endScript();
        case SPRTOP_STOP: return endScript();
        case SPRTOP_SPRITE: selectSprite(*this, a.i(0)); break;
        case SPRTOP_JUMP:
            // The target and time are read raw, so a set mask bit does not turn them into
            // variables. A refused target ends the script rather than falling through.
            if (!jump(a.raw(0), a.raw(1))) return endScript();
            break;
        case SPRTOP_LOOP: {
            // The test comes after the decrement, so a count of 3 at the end of a loop body gives
            // three passes: 2 and 1 jump back, 0 goes on. A count of 0 or 1 also gives a single
            // pass.
            const int32_t left = wrapSub(a.i(0), 1);
            a.setI(0, left);
            if (left > 0 && !jump(a.raw(1), a.raw(2))) return endScript();
            break;
        }
        case SPRTOP_HIDE_WAIT:
            m_flags &= ~SPRT_VISIBLE;
            [[fallthrough]];
        case SPRTOP_WAIT: {
            // Goes back to the wait instruction itself, so that it runs again next step and is
            // what takeInterrupt saves as the return point. If an interrupt is taken, m_ip already
            // points behind the label and the loop carries on from there.
            m_ip = p;
            const ExecResult r = waitForInterrupt();
            if (r != ExecResult::Continue) return r;
            break;
        }
        case SPRTOP_TIME_BACK: {
            const int64_t now = m_timer.m_current;
            // The clamp applies to the resulting time, and the step is worked out from it. At
            // timer 50 with parameter 20 the goal is 30, so 20 is taken off. A negative parameter
            // moves the timer forward.
            m_timer.add(-static_cast<float>(now - clampTime(now - a.i(0))));
            break;
        }
        case SPRTOP_RETURN: {
            // The return point must still lie in this script's file.
            const auto saved = reinterpret_cast<uintptr_t>(m_savedIp);
            const auto first = reinterpret_cast<uintptr_t>(base);
            if (!m_savedIp || saved < first || saved - first + kInstrHeaderSize > size) return endScript();
            // Timer and position are restored as a pair, so the instructions after the return
            // point keep their due times. The saved point is not cleared, so a later return
            // without a new interrupt leads there again.
            m_timer = m_savedTimer;
            m_ip = m_savedIp;
            break;
        }
        case SPRTOP_RANDOM_SPRITE: {
            const int32_t first = a.i(0);
            const uint32_t range = static_cast<uint32_t>(a.i(1));
            // A range of 0 selects the first sprite and draws nothing.
            const uint32_t pick = range ? g_rand.getU32() % range : 0u;
            // With first 10, range 4 and a draw of 7 the pick is 3 and sprite 13 is selected. The
            // draw comes from g_rand directly, so SPRT2_FREE_RANDOM does not affect it.
            selectSprite(*this, wrapAdd(first, static_cast<int32_t>(pick)));
            break;
        }

        // --- Arithmetic
        case SPRTOP_ISET: a.setI(0, a.i(1)); break;
        case SPRTOP_FSET: a.setF(0, a.f(1)); break;
        // The left operand is read in its own statement here and in the cases below. C++ leaves
        // the order of function arguments open, and two random operands must be drawn in parameter
        // order.
        case SPRTOP_IADD: { const int32_t x = a.i(0); a.setI(0, wrapAdd(x, a.i(1))); break; }
        case SPRTOP_FADD: { const float x = a.f(0); a.setF(0, x + a.f(1)); break; }
        case SPRTOP_ISUB: { const int32_t x = a.i(0); a.setI(0, wrapSub(x, a.i(1))); break; }
        case SPRTOP_FSUB: { const float x = a.f(0); a.setF(0, x - a.f(1)); break; }
        case SPRTOP_IMUL: { const int32_t x = a.i(0); a.setI(0, wrapMul(x, a.i(1))); break; }
        case SPRTOP_FMUL: { const float x = a.f(0); a.setF(0, x * a.f(1)); break; }
        case SPRTOP_IDIV: { const int32_t x = a.i(0); a.setI(0, safeDiv(x, a.i(1))); break; }
        case SPRTOP_FDIV: { const float x = a.f(0); a.setF(0, x / a.f(1)); break; }
        case SPRTOP_IMOD: { const int32_t x = a.i(0); a.setI(0, safeMod(x, a.i(1))); break; }
        case SPRTOP_FMOD: { const float x = a.f(0); a.setF(0, fmodFloat(x, a.f(1))); break; }
        case SPRTOP_IADD3: { const int32_t x = a.i(1); a.setI(0, wrapAdd(x, a.i(2))); break; }
        case SPRTOP_FADD3: { const float x = a.f(1); a.setF(0, x + a.f(2)); break; }
        case SPRTOP_ISUB3: { const int32_t x = a.i(1); a.setI(0, wrapSub(x, a.i(2))); break; }
        case SPRTOP_FSUB3: { const float x = a.f(1); a.setF(0, x - a.f(2)); break; }
        case SPRTOP_IMUL3: { const int32_t x = a.i(1); a.setI(0, wrapMul(x, a.i(2))); break; }
        case SPRTOP_FMUL3: { const float x = a.f(1); a.setF(0, x * a.f(2)); break; }
        case SPRTOP_IDIV3: { const int32_t x = a.i(1); a.setI(0, safeDiv(x, a.i(2))); break; }
        case SPRTOP_FDIV3: { const float x = a.f(1); a.setF(0, x / a.f(2)); break; }
        case SPRTOP_IMOD3: { const int32_t x = a.i(1); a.setI(0, safeMod(x, a.i(2))); break; }
        case SPRTOP_FMOD3: { const float x = a.f(1); a.setF(0, fmodFloat(x, a.f(2))); break; }

        // --- Conditional jumps
        case SPRTOP_IJEQ: case SPRTOP_IJNE: case SPRTOP_IJLT:
        case SPRTOP_IJLE: case SPRTOP_IJGT: case SPRTOP_IJGE: {
            const int32_t x = a.i(0);
            const int32_t y = a.i(1);
            const bool take = op == SPRTOP_IJEQ ? x == y
                            : op == SPRTOP_IJNE ? x != y
                            : op == SPRTOP_IJLT ? x < y
                            : op == SPRTOP_IJLE ? x <= y
                            : op == SPRTOP_IJGT ? x > y
                                                : x >= y;
            // The target is checked when the condition holds, so a bad offset does no harm while
            // the branch is not taken.
            if (take && !jump(a.raw(2), a.raw(3))) return endScript();
            break;
        }
        case SPRTOP_FJEQ: case SPRTOP_FJNE: case SPRTOP_FJLT:
        case SPRTOP_FJLE: case SPRTOP_FJGT: case SPRTOP_FJGE: {
            const float x = a.f(0);
            const float y = a.f(1);
            // If either side is NaN, the comparisons are false except x != y, so only SPRTOP_FJNE
            // jumps.
            const bool take = op == SPRTOP_FJEQ ? x == y
                            : op == SPRTOP_FJNE ? x != y
                            : op == SPRTOP_FJLT ? x < y
                            : op == SPRTOP_FJLE ? x <= y
                            : op == SPRTOP_FJGT ? x > y
                                                : x >= y;
            if (take && !jump(a.raw(2), a.raw(3))) return endScript();
            break;
        }

        // --- Random numbers and functions
        case SPRTOP_IRAND: {
            const uint32_t range = static_cast<uint32_t>(a.i(1));
            // A range of 0 stores 0 without a draw. The range counts as unsigned, so a negative
            // parameter acts as a very large range, and the result can then be negative.
            a.setI(0, range ? static_cast<int32_t>(a.rng().getU32() % range) : 0);
            break;
        }
        case SPRTOP_FRAND: {
            const float range = a.f(1);
            a.setF(0, a.rng().getFloat() * range);
            break;
        }
        case SPRTOP_SIN: a.setF(0, sinFloat(a.f(1))); break;
        case SPRTOP_COS: a.setF(0, cosFloat(a.f(1))); break;
        case SPRTOP_TAN: a.setF(0, tanFloat(a.f(1))); break;
        case SPRTOP_ACOS: a.setF(0, acosFloat(a.f(1))); break;
        case SPRTOP_ATAN: a.setF(0, atanFloat(a.f(1))); break;
        // Adding 0 makes use of the wrapping in addAngle. The one parameter is both source and
        // destination.
        case SPRTOP_WRAP_ANGLE: a.setF(0, addAngle(a.f(0), 0.0f)); break;

        // --- Transform and colour
        case SPRTOP_POS:
            ((m_flags & SPRT_OFFSET_MOVES) ? m_offsetPos : m_pos) = a.vec3(0);
            break;
        case SPRTOP_ANGLE:
            m_angle = a.vec3(0);
            m_flags |= SPRT_ROTATION_DIRTY;
            break;
        case SPRTOP_SCALE:
            m_scale = a.vec2(0);
            m_flags |= SPRT_SCALE_DIRTY;
            break;
        case SPRTOP_ALPHA: setAlpha(a.b(0)); break;
        case SPRTOP_COLOR: {
            const uint32_t red = a.b(0), green = a.b(1), blue = a.b(2);
            // Masking keeps the alpha in the top byte, which SPRTOP_ALPHA and the alpha
            // interpolations handle separately.
            m_color = (m_color & 0xFF000000u) | (red << 16) | (green << 8) | blue;
            break;
        }
        case SPRTOP_ANGLE_SPEED:
            m_angleSpeed = a.vec3(0);
            m_flags |= SPRT_ROTATION_DIRTY;
            break;
        case SPRTOP_SCALE_SPEED: m_scaleSpeed = a.vec2(0); break;
        case SPRTOP_FLIP_X:
            // The flag is toggled, not set, and the scale changes sign along with it, so flipping
            // twice restores both.
            m_flags = (m_flags ^ SPRT_FLIP_X) | SPRT_SCALE_DIRTY;
            m_scale.x = -m_scale.x;
            break;
        case SPRTOP_FLIP_Y:
            m_flags = (m_flags ^ SPRT_FLIP_Y) | SPRT_SCALE_DIRTY;
            m_scale.y = -m_scale.y;
            break;
        case SPRTOP_UV_SPEED_U: m_uvScrollSpeed.x = a.f(0); break;
        case SPRTOP_UV_SPEED_V: m_uvScrollSpeed.y = a.f(0); break;
        case SPRTOP_COLOR2: {
            const uint32_t red = a.b(0), green = a.b(1), blue = a.b(2);
            m_color2 = (m_color2 & 0xFF000000u) | (red << 16) | (green << 8) | blue;
            break;
        }
        case SPRTOP_ALPHA2: m_color2 = (m_color2 & 0x00FFFFFFu) | (uint32_t{a.b(0)} << 24); break;
        case SPRTOP_TAKE_BASE_POS:
            m_pos = m_basePos;
            m_basePos = {0.0f, 0.0f, 0.0f};
            break;
        case SPRTOP_UV_FROM_SCREEN:
            SprtCtrlInf::calcSprtVertices(this, m_corner);
            for (int k = 0; k < 4; ++k) {
                // Turns corner positions into fractions of a 640x480 area: a corner at (320, 120)
                // gets u 0.5 and v 0.25. Negative results are raised to 0, but nothing limits
                // values above 1.
                const float u = m_corner[k].x / 640.0f;
                const float v = m_corner[k].y / 480.0f;
                m_uv[k] = {u < 0.0f ? 0.0f : u, v < 0.0f ? 0.0f : v};
            }
            break;
        case SPRTOP_UV_SCALE:
            m_uvScale = a.vec2(0);
            m_flags |= SPRT_UVSCALE_DIRTY;
            break;

        // --- Interpolations
        case SPRTOP_FADE: {
            const int32_t goal = a.rawB(0);
            // Here the goal comes first and the duration second, the reverse of SPRTOP_ALPHA_TO.
            // The fade starts from the current alpha, and its goal is a literal byte, even if the
            // mask marks it as a variable.
            m_alphaInterp.start(a.i(1), 0, static_cast<int32_t>(m_color >> 24), goal);
            m_stepping |= SPRTINTERP_ALPHA;
            break;
        }
        case SPRTOP_MOVE_TO: {
            const int32_t d = a.i(0);
            const Vec3 goal = a.vec3(2);
            // The start must come from the same field that SPRT_OFFSET_MOVES selects, as in
            // SPRTOP_POS. The flag is read when the move starts, so a script has to set it
            // beforehand.
            const Vec3 from = (m_flags & SPRT_OFFSET_MOVES) ? m_offsetPos : m_pos;
            m_posInterp.startZeroTangents(d, a.raw(1), from, goal);
            m_stepping |= SPRTINTERP_POS;
            break;
        }
        case SPRTOP_COLOR_TO:
        case SPRTOP_COLOR2_TO: {
            const int32_t d = a.i(0);
            // The script gives red, green, blue, while the interpolator works on blue, green, red,
            // hence the swapped order in the goal below. The start colour goes through colorBGR to
            // match.
            const int32_t red = a.b(2), green = a.b(3), blue = a.b(4);
            const bool second = op == SPRTOP_COLOR2_TO;
            (second ? m_color2Interp : m_colorInterp)
                .startZeroTangents(d, a.rawB(1), colorBGR(second ? m_color2 : m_color), ColorBGR{blue, green, red});
            m_stepping |= second ? SPRTINTERP_COLOR2 : SPRTINTERP_COLOR;
            break;
        }
        case SPRTOP_ALPHA_TO: {
            const int32_t d = a.i(0);
            m_alphaInterp.startZeroTangents(d, a.rawB(1), static_cast<int32_t>(m_color >> 24), a.i(2));
            m_stepping |= SPRTINTERP_ALPHA;
            break;
        }
        case SPRTOP_ALPHA2_TO: {
            const int32_t d = a.i(0);
            m_alpha2Interp.start(d, a.rawB(1), static_cast<int32_t>(m_color2 >> 24), a.i(2));
            m_stepping |= SPRTINTERP_ALPHA2;
            break;
        }
        case SPRTOP_ANGLE_TO: {
            const int32_t d = a.i(0);
            const Vec3 goal = a.vec3(2);
            m_angleInterp.startZeroTangents(d, a.raw(1), m_angle, goal);
            m_stepping |= SPRTINTERP_ANGLE;
            m_flags |= SPRT_ROTATION_DIRTY;
            break;
        }
        case SPRTOP_SCALE_TO: {
            const int32_t d = a.i(0);
            const Vec2 goal = a.vec2(2);
            startScaleInterp(d, a.rawB(1), m_scale, goal);
            m_flags |= SPRT_SCALE_DIRTY;
            break;
        }
        case SPRTOP_UV_SPEED_U_TO: {
            const int32_t d = a.i(0);
            m_uvScrollSpeedUInterp.startZeroTangents(d, a.raw(1), m_uvScrollSpeed.x, a.f(2));
            m_stepping |= SPRTINTERP_UV_SPEED_U;
            break;
        }
        case SPRTOP_UV_SPEED_V_TO: {
            const int32_t d = a.i(0);
            m_uvScrollSpeedVInterp.startZeroTangents(d, a.raw(1), m_uvScrollSpeed.y, a.f(2));
            m_stepping |= SPRTINTERP_UV_SPEED_V;
            break;
        }
        case SPRTOP_MOVE_HERMITE: {
            const int32_t d = a.i(0);
            // The parameters are the duration, start tangent (1-3), goal (4-6) and end tangent
            // (7-9). They are read in that order, and both tangents are stored before the
            // interpolation is started in Hermite mode.
            m_posInterp.m_startTangent = a.vec3(1);
            const Vec3 goal = a.vec3(4);
            m_posInterp.m_endTangent = a.vec3(7);
            const Vec3 from = (m_flags & SPRT_OFFSET_MOVES) ? m_offsetPos : m_pos;
            m_posInterp.start(d, InterpInf<Vec3>::kHermite, from, goal);
            m_stepping |= SPRTINTERP_POS;
            break;
        }
        case SPRTOP_UV_SCALE_TO: {
            const int32_t d = a.i(0);
            const Vec2 goal = a.vec2(2);
            m_uvScaleInterp.start(d, a.rawB(1), m_uvScale, goal);
            m_stepping |= SPRTINTERP_UV_SCALE;
            m_flags |= SPRT_UVSCALE_DIRTY;
            break;
        }

        // --- Flags, modes and layers
        case SPRTOP_ANCHOR: {
            const uint32_t v = static_cast<uint32_t>(a.raw(0));
            // The horizontal anchor is in bits 0-1 and the vertical one in bits 16-17: 0x00020001
            // gives horizontal 1 and vertical 2. The mask clears both old values first, since OR
            // alone would mix them with the new ones.
            m_flags = (m_flags & ~(15u << SPRT_HANCHOR_SHIFT)) | ((v & 3u) << SPRT_HANCHOR_SHIFT) |
                      (((v >> 16) & 3u) << SPRT_VANCHOR_SHIFT);
            break;
        }
        case SPRTOP_BLEND:
            m_flags = (m_flags & ~SPRT_BLEND_MASK) | ((static_cast<uint32_t>(a.raw(0)) & 7u) << SPRT_BLEND_SHIFT);
            break;
        case SPRTOP_RENDER_MODE: {
            const uint32_t mode = static_cast<uint32_t>(a.raw(0)) & 31u;
            setRenderMode(*this, mode);
            // The mode has been cut to five bits by now, so a parameter of 42 also counts as 10.
            // It is stored before the call, so the function finds the sprite already in that mode.
            if (mode == 10 && g_sprtSpecialStart) g_sprtSpecialStart(this);
            break;
        }
        case SPRTOP_LAYER: m_layer = a.rawB(0); break;
        case SPRTOP_VISIBLE: setFlag(m_flags, SPRT_VISIBLE, a.raw(0)); break;
        case SPRTOP_NO_ZWRITE: setFlag(m_flags, SPRT_NO_ZWRITE, a.raw(0)); break;
        case SPRTOP_CAMERA_DRIFT: setFlag(m_flags, SPRT_CAMERA_DRIFT, a.raw(0)); break;
        case SPRTOP_USE_COLOR2: setFlag(m_flags, SPRT_USE_COLOR2, a.rawB(0)); break;
        case SPRTOP_TURN_WITH_OWNER: setFlag(m_flags, SPRT_TURN_WITH_OWNER, a.rawB(0)); break;
        case SPRTOP_FLAG30: setFlag(m_flags, SPRT_FLAG30, a.rawB(0)); break;
        case SPRTOP_OWN_SPEED: setFlag(m_flags, SPRT_OWN_SPEED, a.i(0)); break;
        case SPRTOP_FREE_RANDOM: setFlag(m_flags2, SPRT2_FREE_RANDOM, a.rawB(0)); break;
        case SPRTOP_POINT_FILTER: setFlag(m_flags2, SPRT2_POINT_FILTER, a.raw(0)); break;
        case SPRTOP_UV_FOLLOW_SCREEN: setFlag(m_flags2, SPRT2_UV_FOLLOWS_SCREEN, a.i(0)); break;

        // --- Vertex blocks and shapes
        case SPRTOP_RING:
        case SPRTOP_ARC:
            setRenderMode(*this, op == SPRTOP_RING ? 9 : 13);
            allocVertexBlock(a.i(0));
            break;
        case SPRTOP_RECT:
        case SPRTOP_RECT_GRADIENT:
        case SPRTOP_RECT_SMOOTH:
        case SPRTOP_RECT_GRADIENT_SMOOTH: {
            setRenderMode(*this, op == SPRTOP_RECT ? 14 : op == SPRTOP_RECT_GRADIENT ? 18
                                 : op == SPRTOP_RECT_SMOOTH ? 19 : 20);
            // Read ahead of the call so that the width is evaluated before the height, which
            // matters when both are random variables.
            const float w = a.f(0);
            setSize(w, a.f(1));
            break;
        }
        case SPRTOP_CIRCLE:
        case SPRTOP_CIRCLE_OUTLINE:
            setRenderMode(*this, op == SPRTOP_CIRCLE ? 15 : 16);
            m_width = a.f(0);
            // The second parameter is stored in I0, so a script loses whatever it kept in variable
            // 10000. The parameter may name I0 itself, since it is read before the store.
            m_i0 = a.i(1);
            m_flags |= SPRT_SCALE_DIRTY;
            break;

        // --- Children and copies
        case SPRTOP_CHILD: spawnChild(0, a.i(0), false); break;
        case SPRTOP_CHILD_FRONT: spawnChild(SPRTCREATE_FRONT, a.i(0), false); break;
        case SPRTOP_CHILD_UI: spawnChild(SPRTCREATE_UI, a.i(0), false); break;
        case SPRTOP_CHILD_UI_FRONT: spawnChild(SPRTCREATE_UI | SPRTCREATE_FRONT, a.i(0), false); break;
        case SPRTOP_COPY: spawnChild(0, a.i(0), true); break;
        case SPRTOP_CHILD_AT:
        case SPRTOP_COPY_AT:
            // spawnChild returns null when it creates nothing. The offsets are then not read
            // either, so random variables in them draw nothing. They are written after the call
            // and replace the x and y it left, while z stays.
            if (SprtInf* c = spawnChild(0, a.i(0), op == SPRTOP_COPY_AT)) {
                c->m_offsetPos.x = a.f(1);
                c->m_offsetPos.y = a.f(2);
            }
            break;

        // A label met in normal flow does nothing, so a script can run straight through it.
        // Unknown opcodes are skipped by their stored size, as m_ip has already moved on.
        default:  // 0, 64 and opcodes outside the set
            break;
        }
    }
}
