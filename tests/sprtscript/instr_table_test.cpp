// The instruction set, family by family: each row is a script, the number of
// steps it runs after its bind (which runs the first step) and the fields it
// must leave.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "script_fixture.hpp"

using namespace sprttest;

namespace {

// One row of a table. The wanted values are doubles so that integers, flag words and floats share
// one list; a 32-bit integer fits in a double exactly. The name "result" stands for the value that
// run returned, not for a field of the sprite.
struct Case {
    const char* name;
    Script script;
    int frames;
    std::vector<std::pair<const char*, double>> expect;
};

// Waits at the end, so that a row's fields stay as its instructions left them.
Script withWait(Script s, int16_t time = 0) {
    // The script arrives by value, so the caller's list stays as it was. A row whose last
    // instruction is due later than 0 passes that time here, so that the wait is due together with
    // it: the row that selects a sprite at time 3 also waits at time 3.
    s.push_back(op(SPRTOP_WAIT, time));
    return s;
}

class InstrTable : public ScriptTest {
protected:
    // Puts the scripts of a table in one file, so that a case's index is also its script's number,
    // and gives each case a fresh SprtInf, so that no row sees the variables of another. A failed
    // load leaves this function at once; a wrong field is only an EXPECT, so the remaining fields
    // and rows are still checked.
    void runTable(const std::vector<Case>& cases) {
        std::vector<Script> scripts;
        for (const Case& c : cases) scripts.push_back(c.script);
        SprtGroupInf* file = load(scripts, 8);
        ASSERT_NE(file, nullptr);
        for (size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            SprtInf s;
            const int result = run(s, file, int32_t(k), c.frames);
            for (const auto& [name, want] : c.expect) {
                const double got = std::string_view(name) == "result" ? result : field(s, name);
                // The tolerance is 1e-5 for wanted values up to 1 in size and relative above that:
                // 20 allows a difference of 2e-4. The floor of 1 keeps a wanted 0 from demanding
                // an exact match.
                EXPECT_NEAR(got, want, 1e-5 * std::max(1.0, std::fabs(want))) << c.name << ": " << name;
            }
        }
    }
};

// Serves as operand and as wanted value: INT32_MAX + 1 wraps to it, and so does its own negation,
// because 2^31 has no signed 32-bit form.
constexpr int32_t kMin = INT32_MIN;
// The flags of a bound script that waits: shown, rotation to build, waiting.
constexpr uint32_t kBound = SPRT_SHOWN | SPRT_ROTATION_DIRTY | SPRT_WAITING;

}  // namespace

// The bind runs the step at time 0, so a row with n frames has also run what is due at time n. The
// end at time 2 is therefore reached with 2 frames but not with 1, which is what the first two
// rows tell apart.
TEST_F(InstrTable, Control) {
    // The loop must return to instruction 1, the add. Returning to instruction 0 would set the
    // counter to 3 again on each pass and the loop would not finish.
    const Script loopBody = {op(SPRTOP_ISET, 0, {I(0), i(3)}), op(SPRTOP_IADD, 0, {I(1), i(1)})};
    Script loop = loopBody;
    // The loop counts I0 down and jumps while it is not yet 0. I1 becomes 1, I0 drops to 2 and it
    // jumps; I1 becomes 2, I0 drops to 1 and it jumps; I1 becomes 3, I0 drops to 0 and the script
    // goes on.
    loop.push_back(op(SPRTOP_LOOP, 0, {I(0), i(anmbuild::offsetOf(loopBody, 1)), i(0)}));
    // The jump's first parameter is a placeholder until the offsets are known; the second is the
    // time the timer takes. The set to 99 lies between jump and target, so I0 stays 7 only if it
    // is skipped.
    const Script toJump = {op(SPRTOP_ISET, 0, {I(0), i(7)}), op(SPRTOP_JUMP, 0, {i(0), i(20)}),
                           op(SPRTOP_ISET, 0, {I(0), i(99)})};
    Script jump = toJump;
    // Index 3 is one past the end of toJump, which is where the instruction appended next will
    // start.
    jump[1].params[0] = i(anmbuild::offsetOf(toJump, 3));
    // Due at time 20 although the row runs no step after the bind, so I1 becomes 5 only if the
    // jump has moved the timer to 20 within the same step.
    jump.push_back(op(SPRTOP_ISET, 20, {I(1), i(5)}));
    // In the two rows for 75 the timer reaches 5 and drops to 2, so the set that is also due at
    // time 5 has to wait three more steps: it has not run after 7 frames and has run after 8. The
    // jump to its own offset must end the script inside the bind, since it could otherwise repeat
    // without end in that step.
    runTable({
        {"-1 ends and hides", {op(SPRTOP_SPRITE, 0, {i(1)}), op(SPRTOP_END, 2)}, 2,
         {{"ended", 1}, {"visible", 0}, {"result", 1}}},
        {"-1 not yet due", {op(SPRTOP_SPRITE, 0, {i(1)}), op(SPRTOP_END, 2)}, 1,
         {{"ended", 0}, {"visible", 1}, {"result", 0}}},
        {"1 ends and hides", {op(SPRTOP_SPRITE, 0, {i(1)}), op(SPRTOP_END_HIDE, 1)}, 1,
         {{"ended", 1}, {"visible", 0}, {"result", 1}}},
        {"2 ends and keeps the sprite shown", {op(SPRTOP_SPRITE, 0, {i(1)}), op(SPRTOP_STOP, 1)}, 1,
         {{"ended", 1}, {"visible", 1}, {"result", 1}}},
        {"0 and 64 do nothing", withWait({op(SPRTOP_NOP, 0), op(SPRTOP_LABEL, 0, {i(5)}), op(SPRTOP_ISET, 0, {I(0), i(1)})}),
         0, {{"I0", 1}, {"ended", 0}}},
        {"unknown opcodes do nothing", withWait({op(111, 0, {i(1), i(2)}), op(-7, 0), op(SPRTOP_ISET, 0, {I(0), i(1)})}), 0,
         {{"I0", 1}}},
        {"3 selects a sprite and notes the time", withWait({op(SPRTOP_SPRITE, 3, {i(2)})}, 3), 3,
         {{"sprite", 2}, {"changeTime", 3}, {"visible", 1}, {"width", 16}}},
        {"3 with a sprite the file lacks keeps the current one",
         withWait({op(SPRTOP_SPRITE, 0, {i(1)}), op(SPRTOP_SPRITE, 0, {i(99)})}), 0, {{"sprite", 1}, {"visible", 1}}},
        {"4 jumps and sets the timer", withWait(jump, 20), 0, {{"I0", 7}, {"I1", 5}, {"timer", 20}}},
        {"5 with counter I0 = 3 jumps back twice", withWait(loop), 0, {{"I0", 0}, {"I1", 3}}},
        {"75 moves the timer back", withWait({op(SPRTOP_TIME_BACK, 5, {i(3)}), op(SPRTOP_ISET, 5, {I(0), i(1)})}, 5), 7,
         {{"I0", 0}}},
        {"75 then runs the rest three frames later",
         withWait({op(SPRTOP_TIME_BACK, 5, {i(3)}), op(SPRTOP_ISET, 5, {I(0), i(1)})}, 5), 8, {{"I0", 1}}},
        {"a jump to itself ends the script", {op(SPRTOP_JUMP, 0, {i(0), i(0)})}, 0, {{"ended", 1}, {"result", 1}}},
    });
}

TEST_F(InstrTable, IntegerArithmetic) {
    // I0 holds the first operand and also receives the result, as in 5 + 3 leaving 8 in I0. The
    // second operand is a plain number.
    auto two = [](int16_t opcode, int32_t a, int32_t b) {
        return withWait({op(SPRTOP_ISET, 0, {I(0), i(a)}), op(opcode, 0, {I(0), i(b)})});
    };
    // Operands and destination are three different variables, so a row can also check that a
    // source is left alone, as the one for 18 does with I1.
    auto three = [](int16_t opcode, int32_t a, int32_t b) {
        return withWait({op(SPRTOP_ISET, 0, {I(1), i(a)}), op(SPRTOP_ISET, 0, {I(2), i(b)}), op(opcode, 0, {I(3), I(1), I(2)})});
    };
    // Division and remainder by zero, and the smallest integer divided by -1, are undefined in
    // C++, so the interpreter has to settle them itself and they get rows of their own. Signs
    // follow truncation: -7 / 2 is -3, and -7 % 3 is -1 because -2 * 3 - 1 = -7. The last two rows
    // fix that an integer parameter naming no integer-readable variable counts as the number
    // itself: 42 stores 42, and the position's number is stored instead of the 5 at that position.
    runTable({
        {"6 sets", two(SPRTOP_ISET, 1, 5), 0, {{"I0", 5}}},
        {"8 adds", two(SPRTOP_IADD, 5, 3), 0, {{"I0", 8}}},
        {"8 wraps", two(SPRTOP_IADD, INT32_MAX, 1), 0, {{"I0", kMin}}},
        {"10 subtracts", two(SPRTOP_ISUB, 5, 3), 0, {{"I0", 2}}},
        {"12 multiplies", two(SPRTOP_IMUL, 5, -3), 0, {{"I0", -15}}},
        {"14 truncates toward zero", two(SPRTOP_IDIV, -7, 2), 0, {{"I0", -3}}},
        {"14 by zero gives 0", two(SPRTOP_IDIV, 7, 0), 0, {{"I0", 0}}},
        {"14 of the smallest by -1 wraps", two(SPRTOP_IDIV, kMin, -1), 0, {{"I0", kMin}}},
        {"16 keeps the sign of p0", two(SPRTOP_IMOD, -7, 3), 0, {{"I0", -1}}},
        {"16 by zero gives 0", two(SPRTOP_IMOD, 7, 0), 0, {{"I0", 0}}},
        {"16 of the smallest by -1", two(SPRTOP_IMOD, kMin, -1), 0, {{"I0", 0}}},
        {"18 adds p1 and p2", three(SPRTOP_IADD3, 4, 9), 0, {{"I3", 13}, {"I1", 4}}},
        {"20 subtracts", three(SPRTOP_ISUB3, 4, 9), 0, {{"I3", -5}}},
        {"22 multiplies", three(SPRTOP_IMUL3, 4, 9), 0, {{"I3", 36}}},
        {"24 divides", three(SPRTOP_IDIV3, 9, 4), 0, {{"I3", 2}}},
        {"24 by zero", three(SPRTOP_IDIV3, 9, 0), 0, {{"I3", 0}}},
        {"26 remainder", three(SPRTOP_IMOD3, 9, 4), 0, {{"I3", 1}}},
        {"26 by zero", three(SPRTOP_IMOD3, 9, 0), 0, {{"I3", 0}}},
        {"I4 and I5", withWait({op(SPRTOP_ISET, 0, {I(4), i(4)}), op(SPRTOP_IADD3, 0, {I(5), I(4), i(1)})}), 0,
         {{"I4", 4}, {"I5", 5}}},
        {"F0 read as an integer is truncated toward zero",
         withWait({op(SPRTOP_FSET, 0, {F(0), f(-2.75f)}), op(SPRTOP_ISET, 0, {I(0), IF(0)})}), 0, {{"I0", -2}}},
        {"the position is not a variable in integer context",
         withWait({op(SPRTOP_POS, 0, {f(5), f(0), f(0)}), op(SPRTOP_ISET, 0, {I(0), var(SPRTVAR_POS_X)})}), 0,
         {{"I0", SPRTVAR_POS_X}}},
        {"neither are other numbers", withWait({op(SPRTOP_ISET, 0, {I(0), var(42)})}), 0, {{"I0", 42}}},
    });
}

TEST_F(InstrTable, FloatArithmetic) {
    // The float twin of the integer helper: F0 is both first operand and destination.
    auto two = [](int16_t opcode, float a, float b) {
        return withWait({op(SPRTOP_FSET, 0, {F(0), f(a)}), op(opcode, 0, {F(0), f(b)})});
    };
    auto three = [](int16_t opcode, float a, float b) {
        return withWait({op(SPRTOP_FSET, 0, {F(1), f(a)}), op(SPRTOP_FSET, 0, {F(2), f(b)}), op(opcode, 0, {F(3), F(1), F(2)})});
    };
    // For functions of one argument: the result goes to F0 and the argument is a plain number, so
    // no variable has to be set first.
    auto fn = [](int16_t opcode, float a) { return withWait({op(opcode, 0, {F(0), f(a)})}); };
    // Position and angles are numbered by component from x, so the mixed row adds z of the
    // position and y of the angles: 7 + 0.25 = 7.25. The remainder keeps the sign of the dividend,
    // as -7.5 by 2 leaves -1.5. The row for 40 first puts 5 in I0, so that the 0 must have been
    // stored and cannot be the variable's starting value.
    runTable({
        {"7 sets", two(SPRTOP_FSET, 1, 2.5f), 0, {{"F0", 2.5}}},
        {"9 adds", two(SPRTOP_FADD, 1.5f, 2.25f), 0, {{"F0", 3.75}}},
        {"11 subtracts", two(SPRTOP_FSUB, 1.5f, 2.25f), 0, {{"F0", -0.75}}},
        {"13 multiplies", two(SPRTOP_FMUL, 1.5f, -2), 0, {{"F0", -3}}},
        {"15 divides", two(SPRTOP_FDIV, 3, 4), 0, {{"F0", 0.75}}},
        {"17 remainder", two(SPRTOP_FMOD, 7.5f, 2), 0, {{"F0", 1.5}}},
        {"17 keeps the sign of p0", two(SPRTOP_FMOD, -7.5f, 2), 0, {{"F0", -1.5}}},
        {"19 adds", three(SPRTOP_FADD3, 1.5f, 2), 0, {{"F3", 3.5}}},
        {"21 subtracts", three(SPRTOP_FSUB3, 1.5f, 2), 0, {{"F3", -0.5}}},
        {"23 multiplies", three(SPRTOP_FMUL3, 1.5f, 2), 0, {{"F3", 3}}},
        {"25 divides", three(SPRTOP_FDIV3, 1.5f, 2), 0, {{"F3", 0.75}}},
        {"27 remainder", three(SPRTOP_FMOD3, -5.5f, 2), 0, {{"F3", -1.5}}},
        {"an integer variable read as a float",
         withWait({op(SPRTOP_ISET, 0, {I(2), i(-9)}), op(SPRTOP_FSET, 0, {F(0), FI(2)})}), 0, {{"F0", -9}}},
        {"the position and angles are float variables",
         withWait({op(SPRTOP_POS, 0, {f(5), f(6), f(7)}), op(SPRTOP_ANGLE, 0, {f(0.5f), f(0.25f), f(0.125f)}),
                   op(SPRTOP_FADD3, 0, {F(0), varF(SPRTVAR_POS_X + 2), varF(SPRTVAR_ANGLE_X + 1)})}),
         0, {{"F0", 7.25}}},
        {"float destinations write the position and angles",
         withWait({op(SPRTOP_FSET, 0, {varF(SPRTVAR_POS_X + 1), f(3)}), op(SPRTOP_FSET, 0, {varF(SPRTVAR_ANGLE_X + 2), f(1)})}),
         0, {{"pos.y", 3}, {"angle.z", 1}}},
        {"42 sine", fn(SPRTOP_SIN, 1), 0, {{"F0", std::sin(1.0f)}}},
        {"43 cosine", fn(SPRTOP_COS, 1), 0, {{"F0", std::cos(1.0f)}}},
        {"44 tangent", fn(SPRTOP_TAN, 1), 0, {{"F0", std::tan(1.0f)}}},
        {"45 arc cosine", fn(SPRTOP_ACOS, 0.5f), 0, {{"F0", std::acos(0.5f)}}},
        {"46 arc tangent", fn(SPRTOP_ATAN, 1), 0, {{"F0", std::atan(1.0f)}}},
        {"47 wraps 7.0 to 7.0 - 2 pi", withWait({op(SPRTOP_FSET, 0, {F(0), f(7)}), op(SPRTOP_WRAP_ANGLE, 0, {F(0)})}), 0,
         {{"F0", 7.0f - kTwoPi}}},
        {"40 with range 0 stores 0", withWait({op(SPRTOP_ISET, 0, {I(0), i(5)}), op(SPRTOP_IRAND, 0, {I(0), i(0)})}), 0,
         {{"I0", 0}}},
    });
}

TEST_F(InstrTable, ConditionalJumps) {
    // Jumps over the marker I2 = 1; I3 = 1 shows the script went on.
    auto cond = [](int16_t opcode, float a, float b) {
        const bool isFloat = opcode & 1;
        Script s = {isFloat ? op(SPRTOP_FSET, 0, {F(0), f(a)}) : op(SPRTOP_ISET, 0, {I(0), i(int32_t(a))}),
                    isFloat ? op(SPRTOP_FSET, 0, {F(1), f(b)}) : op(SPRTOP_ISET, 0, {I(1), i(int32_t(b))}),
                    op(opcode, 0, {isFloat ? F(0) : I(0), isFloat ? F(1) : I(1), i(0), i(0)}),
                    op(SPRTOP_ISET, 0, {I(2), i(1)}), op(SPRTOP_ISET, 0, {I(3), i(1)})};
        // The target is instruction 4, the set of I3, which skips the marker at 3. It can be
        // filled in only now, because offsetOf needs the finished list.
        s[2].params[2] = i(anmbuild::offsetOf(s, 4));
        return withWait(s);
    };
    // a and b are floats for both forms; for the integer opcodes cond casts them to int32_t, so
    // those rows must use whole numbers.
    struct Row {
        int16_t opcode;
        float a, b;
        bool taken;
    };
    // Pairs of equal values separate the strict comparisons from the others: 3 and 3 jump for IJLE
    // and IJGE but not for IJLT and IJGT.
    const Row rows[] = {
        {SPRTOP_IJEQ, 3, 3, true},  {SPRTOP_IJEQ, 3, 4, false}, {SPRTOP_FJEQ, 0.5f, 0.5f, true},
        {SPRTOP_FJEQ, 0.5f, 0.75f, false}, {SPRTOP_IJNE, 3, 4, true}, {SPRTOP_IJNE, 3, 3, false},
        {SPRTOP_FJNE, 1, 2, true},  {SPRTOP_IJLT, -4, 3, true}, {SPRTOP_IJLT, 3, 3, false},
        {SPRTOP_FJLT, 0.25f, 0.5f, true}, {SPRTOP_FJLT, 0.5f, 0.5f, false}, {SPRTOP_IJLE, 3, 3, true},
        {SPRTOP_IJLE, 4, 3, false}, {SPRTOP_FJLE, 0.5f, 0.5f, true}, {SPRTOP_IJGT, 4, 3, true},
        {SPRTOP_IJGT, 3, 3, false}, {SPRTOP_FJGT, 0.5f, 0.25f, true}, {SPRTOP_IJGE, 3, 3, true},
        {SPRTOP_IJGE, 2, 3, false}, {SPRTOP_FJGE, 0.25f, 0.5f, false},
    };
    std::vector<Case> cases;
    // I3 must be 1 whether or not the jump is taken. Without it, a jump that ended the script or
    // landed too far on would also leave I2 at 0 and pass as taken.
    for (const Row& r : rows)
        cases.push_back({"compare", cond(r.opcode, r.a, r.b), 0, {{"I2", r.taken ? 0 : 1}, {"I3", 1}}});
    // 28 compares the number 10013 itself; 29 compares the position x.
    Script intPos = {op(SPRTOP_POS, 0, {f(5), f(0), f(0)}),
                     op(SPRTOP_IJEQ, 0, {var(SPRTVAR_POS_X), i(SPRTVAR_POS_X), i(0), i(0)}),
                     op(SPRTOP_ISET, 0, {I(2), i(1)}), op(SPRTOP_ISET, 0, {I(3), i(1)})};
    // The jump is instruction 1 here and its marker instruction 2, so the target is 3 and not 4 as
    // in cond. Position x is 5: had the integer form read it, 5 would differ from 10013 and the
    // marker would have been set.
    intPos[1].params[2] = i(anmbuild::offsetOf(intPos, 3));
    cases.push_back({"28 with 10013", withWait(intPos), 0, {{"I2", 0}, {"I3", 1}}});
    // The reverse of the case above: the float form must read position x, which is 5, and jump.
    // Taken as a plain number, 10013 would differ from 5 and I2 would become 1.
    Script floatPos = {op(SPRTOP_POS, 0, {f(5), f(0), f(0)}),
                       op(SPRTOP_FJEQ, 0, {varF(SPRTVAR_POS_X), f(5), i(0), i(0)}),
                       op(SPRTOP_ISET, 0, {I(2), i(1)}), op(SPRTOP_ISET, 0, {I(3), i(1)})};
    floatPos[1].params[2] = i(anmbuild::offsetOf(floatPos, 3));
    cases.push_back({"29 with 10013", withWait(floatPos), 0, {{"I2", 0}, {"I3", 1}}});
    // A taken jump also sets the timer.
    Script timed = cond(SPRTOP_IJEQ, 1, 1);
    // The fourth parameter of a conditional jump is the new time.
    timed[2].params[3] = i(30);
    // The target and the wait after it move to time 30 while the row runs no step after the bind.
    // I3 can be 1 only if the jump has set the timer to 30 in that same step.
    timed[4].time = 30;
    timed.back().time = 30;
    cases.push_back({"a taken jump sets the timer", timed, 0, {{"I2", 0}, {"I3", 1}, {"timer", 30}}});
    runTable(cases);
}

TEST_F(InstrTable, TransformAndColour) {
    // A speed already acts in the step that sets it, so a row with n frames has applied it n + 1
    // times: 0.5 with 2 frames turns by 1.5, and 0.3 with 3 frames scrolls by 1.2, which wraps to
    // 0.2. Adding 1e-45 leaves the scale at 1, yet the dirty flag must appear: it depends on the
    // speed being nonzero, not on the scale having changed. Flipping twice restores the sign and
    // clears the flip flag but leaves the scale marked dirty.
    runTable({
        {"48 position", withWait({op(SPRTOP_POS, 0, {f(1), f(2), f(3)})}), 0, {{"pos.x", 1}, {"pos.y", 2}, {"pos.z", 3}}},
        {"49 angles", withWait({op(SPRTOP_ANGLE, 0, {f(0.5f), f(1), f(1.5f)})}), 0,
         {{"angle.x", 0.5}, {"angle.z", 1.5}, {"flags", kBound}}},
        {"50 scale", withWait({op(SPRTOP_SCALE, 0, {f(2), f(3)})}), 0,
         {{"scale.x", 2}, {"scale.y", 3}, {"flags", kBound | SPRT_SCALE_DIRTY}}},
        {"51 alpha takes the low byte", withWait({op(SPRTOP_ALPHA, 0, {i(0x180)})}), 0, {{"alpha", 0x80}, {"red", 255}}},
        {"52 colour", withWait({op(SPRTOP_COLOR, 0, {i(1), i(2), i(3)})}), 0,
         {{"red", 1}, {"green", 2}, {"blue", 3}, {"alpha", 255}}},
        {"53 rotation speed turns every step", withWait({op(SPRTOP_ANGLE_SPEED, 0, {f(0), f(0), f(0.5f)})}), 2,
         {{"angle.z", 1.5}, {"angleSpeed.z", 0.5}}},
        {"53 turns within [-pi, pi]", withWait({op(SPRTOP_ANGLE, 0, {f(0), f(0), f(3)}), op(SPRTOP_ANGLE_SPEED, 0, {f(0), f(0), f(0.5f)})}),
         0, {{"angle.z", 3.5f - kTwoPi}}},
        {"54 scale speed grows every step", withWait({op(SPRTOP_SCALE_SPEED, 0, {f(0.25f), f(0.5f)})}), 1,
         {{"scale.x", 1.5}, {"scale.y", 2}, {"flags", kBound | SPRT_SCALE_DIRTY}}},
        {"54 the smallest scale speed still marks the scale", withWait({op(SPRTOP_SCALE_SPEED, 0, {f(0), f(1e-45f)})}), 0,
         {{"scale.y", 1}, {"flags", kBound | SPRT_SCALE_DIRTY}}},
        {"61 flips x", withWait({op(SPRTOP_FLIP_X, 0)}), 0,
         {{"scale.x", -1}, {"flags", kBound | SPRT_SCALE_DIRTY | SPRT_FLIP_X}}},
        {"61 twice flips back", withWait({op(SPRTOP_FLIP_X, 0), op(SPRTOP_FLIP_X, 0)}), 0,
         {{"scale.x", 1}, {"flags", kBound | SPRT_SCALE_DIRTY}}},
        {"62 flips y", withWait({op(SPRTOP_FLIP_Y, 0)}), 0, {{"scale.y", -1}, {"scale.x", 1}}},
        {"70 scroll 0.9 + 0.3 wraps to 0.2", withWait({op(SPRTOP_UV_SPEED_U, 0, {f(0.3f)})}), 3,
         {{"uvScroll.x", 0.2}, {"uvSpeed.x", 0.3}}},
        {"71 scroll below 0 wraps to 0.9", withWait({op(SPRTOP_UV_SPEED_V, 0, {f(-0.1f)})}), 0, {{"uvScroll.y", 0.9}}},
        // One correction a step: 2.5 leaves 1.5, which the next step, at
        // speed 0, brings to 0.5; -1e-10 wraps to 1 - 1e-10, which is 1 as
        // a float, and the next step at speed 0 takes it to 0.
        {"70 a scroll left at 1.5 is corrected at speed 0",
         withWait({op(SPRTOP_UV_SPEED_U, 0, {f(2.5f)}), op(SPRTOP_UV_SPEED_U, 1, {f(0)})}, 1), 2,
         {{"uvScroll.x", 0.5}, {"uvSpeed.x", 0}}},
        {"71 a scroll wrapped to 1 is corrected at speed 0",
         withWait({op(SPRTOP_UV_SPEED_V, 0, {f(-1e-10f)}), op(SPRTOP_UV_SPEED_V, 1, {f(0)})}, 1), 2,
         {{"uvScroll.y", 0}, {"uvSpeed.y", 0}}},
        {"76 second colour", withWait({op(SPRTOP_COLOR2, 0, {i(0x101), i(2), i(3)})}), 0,
         {{"red2", 1}, {"green2", 2}, {"blue2", 3}, {"alpha2", 0}}},
        {"77 second alpha", withWait({op(SPRTOP_ALPHA2, 0, {i(77)})}), 0, {{"alpha2", 77}, {"red2", 0}}},
        {"106 UV scale", withWait({op(SPRTOP_UV_SCALE, 0, {f(2), f(0.5f)})}), 0,
         {{"uvScale.x", 2}, {"uvScale.y", 0.5}, {"flags", kBound | SPRT_UVSCALE_DIRTY}}},
    });
}

// An interpolation takes its first step in the bind, so n frames give n + 1 steps. Over a duration
// of 10 the sprite is at a tenth with 0 frames, halfway with 4 and at the goal with 9, where it
// also stops moving.
TEST_F(InstrTable, Interpolations) {
    // Integer channels are cut, not rounded: 255 to 100 halfway is 177.5 and gives 177, and 255 to
    // 0 over 4 passes 191, 127 and 63. The fade to 0x100 must head for 0, the low byte. In the
    // Hermite row the goal's y is 0 and the end tangent's y is 8, so halfway y is 8 * 0.25 * (0.5
    // - 1) = -1; used as a start tangent, the 8 would give +1.
    runTable({
        {"56 moves linearly: first step in the bind", withWait({op(SPRTOP_MOVE_TO, 0, {i(10), i(0), f(10), f(20), f(0)})}), 0,
         {{"pos.x", 1}, {"pos.y", 2}, {"moving", 1}}},
        {"56 halfway", withWait({op(SPRTOP_MOVE_TO, 0, {i(10), i(0), f(10), f(20), f(0)})}), 4, {{"pos.x", 5}, {"pos.y", 10}}},
        {"56 ends on the goal", withWait({op(SPRTOP_MOVE_TO, 0, {i(10), i(0), f(10), f(20), f(0)})}), 9,
         {{"pos.x", 10}, {"pos.y", 20}, {"moving", 0}}},
        {"56 eased: mode 3 is calcEase 2", withWait({op(SPRTOP_MOVE_TO, 0, {i(4), i(3), f(100), f(0), f(0)})}), 1,
         {{"pos.x", 100 * calcEase(2, 0.5f)}}},
        {"56 starts where the sprite is",
         withWait({op(SPRTOP_POS, 0, {f(10), f(0), f(0)}), op(SPRTOP_MOVE_TO, 0, {i(2), i(0), f(20), f(0), f(0)})}), 0,
         {{"pos.x", 15}}},
        {"57 colour", withWait({op(SPRTOP_COLOR_TO, 0, {i(2), i(0), i(0), i(100), i(200)})}), 0,
         {{"red", 127}, {"green", 177}, {"blue", 227}, {"alpha", 255}}},
        {"57 colour at its goal", withWait({op(SPRTOP_COLOR_TO, 0, {i(2), i(0), i(0), i(100), i(200)})}), 1,
         {{"red", 0}, {"green", 100}, {"blue", 200}}},
        {"58 alpha 255 to 0 over 4", withWait({op(SPRTOP_ALPHA_TO, 0, {i(4), i(0), i(0)})}), 0, {{"alpha", 191}}},
        {"58 second step", withWait({op(SPRTOP_ALPHA_TO, 0, {i(4), i(0), i(0)})}), 1, {{"alpha", 127}}},
        {"58 third step", withWait({op(SPRTOP_ALPHA_TO, 0, {i(4), i(0), i(0)})}), 2, {{"alpha", 63}}},
        {"58 last step", withWait({op(SPRTOP_ALPHA_TO, 0, {i(4), i(0), i(0)})}), 3, {{"alpha", 0}}},
        {"55 fades with the low byte of p0", withWait({op(SPRTOP_FADE, 0, {i(0x100), i(4)})}), 1, {{"alpha", 127}}},
        {"59 angles", withWait({op(SPRTOP_ANGLE_TO, 0, {i(4), i(0), f(0), f(0), f(2)})}), 0, {{"angle.z", 0.5}}},
        {"60 scale", withWait({op(SPRTOP_SCALE_TO, 0, {i(4), i(0), f(2), f(3)})}), 0, {{"scale.x", 1.25}, {"scale.y", 1.5}}},
        {"78 second colour", withWait({op(SPRTOP_COLOR2_TO, 0, {i(2), i(0), i(100), i(50), i(10)})}), 0,
         {{"red2", 50}, {"green2", 25}, {"blue2", 5}}},
        {"79 second alpha", withWait({op(SPRTOP_ALPHA2_TO, 0, {i(4), i(0), i(200)})}), 0, {{"alpha2", 50}}},
        {"93 UV-scroll speed u", withWait({op(SPRTOP_UV_SPEED_U_TO, 0, {i(4), i(0), f(0.4f)})}), 0, {{"uvSpeed.x", 0.1}}},
        {"94 UV-scroll speed v", withWait({op(SPRTOP_UV_SPEED_V_TO, 0, {i(4), i(0), f(0.4f)})}), 1, {{"uvSpeed.y", 0.2}}},
        {"100 Hermite halfway", withWait({op(SPRTOP_MOVE_HERMITE, 0, {i(2), f(0), f(0), f(0), f(10), f(0), f(0), f(0), f(8), f(0)})}), 0,
         {{"pos.x", 5}, {"pos.y", -1}}},
        {"107 UV scale", withWait({op(SPRTOP_UV_SCALE_TO, 0, {i(2), i(0), f(3), f(5)})}), 0, {{"uvScale.x", 2}, {"uvScale.y", 3}}},
        {"a duration from a variable", withWait({op(SPRTOP_ISET, 0, {I(0), i(2)}), op(SPRTOP_MOVE_TO, 0, {I(0), i(0), f(8), f(0), f(0)})}), 0,
         {{"pos.x", 4}}},
    });
}

TEST_F(InstrTable, FlagsModesAndLayers) {
    // Compares the whole flag word, so a stray bit fails the row too. In flags the bits of a bound
    // script are added to the wanted one; flags2 must hold the wanted bit alone. A bit of 0 means
    // that nothing may be added.
    auto flagRow = [](const char* name, int16_t opcode, int32_t p0, uint32_t bit, bool second = false) {
        return Case{name, withWait({op(opcode, 0, {i(p0)})}), 0,
                    {{second ? "flags2" : "flags", double(second ? bit : (kBound | bit))}}};
    };
    // Values too wide for their field show which bits survive: blend 13 is 8 + 5 and leaves 5,
    // mode 42 is 32 + 10 and leaves 10, layer 0x105 leaves 5. The switches look at the lowest bit,
    // so 3 shows and 2 hides. The hiding row selects a sprite first, so that there is a shown
    // sprite to hide.
    runTable({
        {"65 anchors: low half 1, high half 2", withWait({op(SPRTOP_ANCHOR, 0, {i(0x00020001)})}), 0,
         {{"hanchor", 1}, {"vanchor", 2}}},
        {"65 keeps two bits of each half", withWait({op(SPRTOP_ANCHOR, 0, {i(0x00070006)})}), 0, {{"hanchor", 2}, {"vanchor", 3}}},
        {"66 blend mode", withWait({op(SPRTOP_BLEND, 0, {i(13)})}), 0, {{"blend", 5}}},
        {"67 render mode", withWait({op(SPRTOP_RENDER_MODE, 0, {i(42)})}), 0, {{"mode", 10}}},
        {"68 layer takes the low byte", withWait({op(SPRTOP_LAYER, 0, {i(0x105)})}), 0, {{"layer", 5}}},
        {"72 shows", withWait({op(SPRTOP_VISIBLE, 0, {i(3)})}), 0, {{"visible", 1}}},
        {"72 hides", withWait({op(SPRTOP_SPRITE, 0, {i(0)}), op(SPRTOP_VISIBLE, 0, {i(2)})}), 0, {{"visible", 0}}},
        flagRow("73 no depth writing", SPRTOP_NO_ZWRITE, 1, SPRT_NO_ZWRITE),
        flagRow("74 camera drift", SPRTOP_CAMERA_DRIFT, 1, SPRT_CAMERA_DRIFT),
        flagRow("80 second colour", SPRTOP_USE_COLOR2, 0x101, SPRT_USE_COLOR2),
        flagRow("82 turn with the owner", SPRTOP_TURN_WITH_OWNER, 1, SPRT_TURN_WITH_OWNER),
        flagRow("85 flag 30", SPRTOP_FLAG30, 1, SPRT_FLAG30),
        flagRow("86 own speed", SPRTOP_OWN_SPEED, 1, SPRT_OWN_SPEED),
        flagRow("86 cleared by an even value", SPRTOP_OWN_SPEED, 2, 0),
        flagRow("87 free random generator", SPRTOP_FREE_RANDOM, 1, SPRT2_FREE_RANDOM, true),
        flagRow("89 point filter", SPRTOP_POINT_FILTER, 1, SPRT2_POINT_FILTER, true),
        flagRow("99 UV corners follow the screen", SPRTOP_UV_FOLLOW_SCREEN, 1, SPRT2_UV_FOLLOWS_SCREEN, true),
    });
}

TEST_F(InstrTable, ShapesAndVertexBlocks) {
    // A block's capacity is twice its first parameter: 5 gives 10 and 3 gives 6. When a second one
    // follows, the capacity is that of the last alone, 4 and not 14. A count of 0 or one past the
    // limit leaves capacity 0, and with 0 the mode is still set. The circles store their count in
    // I0, so a script that uses them loses what it kept there.
    runTable({
        {"84 ring block", withWait({op(SPRTOP_RING, 0, {i(5)})}), 0, {{"mode", 9}, {"capacity", 10}}},
        {"101 arc block", withWait({op(SPRTOP_ARC, 0, {i(3)})}), 0, {{"mode", 13}, {"capacity", 6}}},
        {"84 a second block replaces the first", withWait({op(SPRTOP_RING, 0, {i(5)}), op(SPRTOP_RING, 0, {i(2)})}), 0,
         {{"capacity", 4}}},
        {"84 with 0 segments has no block", withWait({op(SPRTOP_RING, 0, {i(0)})}), 0, {{"capacity", 0}, {"mode", 9}}},
        {"84 beyond the limit has no block", withWait({op(SPRTOP_RING, 0, {i(kSprtMaxBlockSegments + 1)})}), 0,
         {{"capacity", 0}}},
        {"103 rectangle", withWait({op(SPRTOP_RECT, 0, {f(30), f(20)})}), 0, {{"mode", 14}, {"width", 30}, {"height", 20}}},
        {"104 filled circle", withWait({op(SPRTOP_CIRCLE, 0, {f(12), i(24)})}), 0, {{"mode", 15}, {"width", 12}, {"I0", 24}}},
        {"105 circle outline", withWait({op(SPRTOP_CIRCLE_OUTLINE, 0, {f(12), i(8)})}), 0, {{"mode", 16}, {"I0", 8}}},
        {"108 two-colour rectangle", withWait({op(SPRTOP_RECT_GRADIENT, 0, {f(3), f(4)})}), 0, {{"mode", 18}, {"height", 4}}},
        {"109 smoothed rectangle", withWait({op(SPRTOP_RECT_SMOOTH, 0, {f(3), f(4)})}), 0, {{"mode", 19}}},
        {"110 smoothed two-colour rectangle", withWait({op(SPRTOP_RECT_GRADIENT_SMOOTH, 0, {f(3), f(4)})}), 0, {{"mode", 20}}},
    });
}
