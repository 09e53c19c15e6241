// The typed stack and the arithmetic, comparison and variable instructions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "script_fixture.hpp"

using namespace scpt;
using namespace scripttest;

namespace {

// Runs short scripts for one frame and checks what they leave in the owner's variables, its logs
// and the context's stack. In the table tests a case supplies pushes and an operation; OpRun adds
// a pop into an owner variable and a hold, then starts and steps the program. The stack and
// variable tests write whole programs instead, with locals in a frame and log instructions that
// record values on the way. Values on the stack carry an integer or float tag and are converted
// when popped as the other type.
Instr pi(int32_t v) { return ins(0, OP_PUSH_INT, {i32(v)}); }
Instr pf(float v) { return ins(0, OP_PUSH_FLOAT, {f32(v)}); }

// The pushes run in the order listed, so the last one is on top and becomes the right operand: {7,
// 5} with the subtraction gives 2.
struct IntCase {
    const char* what;
    std::vector<Instr> pushes;
    int16_t op;
    int32_t want;
};

// Results are compared exactly, so the operands are chosen to have exact answers, such as 1.5 +
// 2.25 = 3.75.
struct FloatCase {
    const char* what;
    std::vector<Instr> pushes;
    int16_t op;
    float want;
};

// One frame of pushes + op, with the result popped into an owner variable.
struct OpRun {
    // Members are destroyed in reverse order of declaration, so the program has to stay declared
    // ahead of the owner that runs it.
    std::unique_ptr<Program> program;
    std::unique_ptr<TestOwner> owner;  // destroyed before its program

    // Takes the code by value because the operation, the pop and the hold are appended to it.
    OpRun(std::vector<Instr> code, int16_t op, bool floatResult) {
        code.push_back(ins(0, op));
        // A float variable reference holds its id as a float, hence the cast; an integer reference
        // takes the id as it is.
        code.push_back(floatResult ? ins(0, OP_POP_FLOAT, {fvar(static_cast<float>(VAR_FLOAT))})
                                   : ins(0, OP_POP_INT, {ivar(VAR_INT)}));
        code.push_back(ins(0, OP_HOLD));
        program = std::make_unique<Program>(std::vector<Sub>{Sub{"main", code}});
        owner = program->start();
        // A value no case expects, so a case that wants 0 cannot pass when the pop stores nothing.
        owner->intVar = -12345;
        owner->step();
    }
};

}  // namespace

TEST(SptArithmetic, IntegerOperations) {
    // Overflow wraps at 32 bits: 65536 x 65536 is 2^32 and leaves 0. Division and remainder give 0
    // for a zero divisor and for INT_MIN by -1, both undefined in plain C++. With one value short,
    // the 9 is popped first as the right operand and the missing left one reads as 0, so the
    // result is -9.
    const IntCase cases[] = {
        {"add", {pi(7), pi(5)}, OP_ADD_INT, 12},
        {"add wraps", {pi(INT_MAX), pi(1)}, OP_ADD_INT, INT_MIN},
        {"sub", {pi(7), pi(5)}, OP_SUB_INT, 2},
        {"sub wraps", {pi(INT_MIN), pi(1)}, OP_SUB_INT, INT_MAX},
        {"mul", {pi(7), pi(-5)}, OP_MUL_INT, -35},
        {"mul wraps", {pi(65536), pi(65536)}, OP_MUL_INT, 0},
        {"div truncates", {pi(7), pi(-2)}, OP_DIV_INT, -3},
        {"div negative", {pi(-7), pi(2)}, OP_DIV_INT, -3},
        {"div by zero", {pi(5), pi(0)}, OP_DIV_INT, 0},
        {"div min by -1", {pi(INT_MIN), pi(-1)}, OP_DIV_INT, 0},
        {"mod takes the sign of a", {pi(-7), pi(3)}, OP_MOD_INT, -1},
        {"mod positive", {pi(7), pi(-3)}, OP_MOD_INT, 1},
        {"mod by zero", {pi(5), pi(0)}, OP_MOD_INT, 0},
        {"mod min by -1", {pi(INT_MIN), pi(-1)}, OP_MOD_INT, 0},
        {"eq", {pi(3), pi(3)}, OP_EQ_INT, 1},
        {"eq differs", {pi(3), pi(4)}, OP_EQ_INT, 0},
        {"ne", {pi(3), pi(4)}, OP_NE_INT, 1},
        {"lt", {pi(3), pi(4)}, OP_LT_INT, 1},
        {"lt order", {pi(4), pi(3)}, OP_LT_INT, 0},
        {"le", {pi(4), pi(4)}, OP_LE_INT, 1},
        {"gt", {pi(5), pi(4)}, OP_GT_INT, 1},
        {"ge", {pi(4), pi(5)}, OP_GE_INT, 0},
        {"or none", {pi(0), pi(0)}, OP_OR, 0},
        {"or one", {pi(0), pi(2)}, OP_OR, 1},
        {"and one", {pi(3), pi(0)}, OP_AND, 0},
        {"and both", {pi(3), pi(-1)}, OP_AND, 1},
        {"xor", {pi(6), pi(3)}, OP_XOR_BITS, 5},
        {"bitwise or", {pi(6), pi(3)}, OP_OR_BITS, 7},
        {"bitwise and", {pi(6), pi(3)}, OP_AND_BITS, 2},
        {"not zero", {pi(0)}, OP_NOT_INT, 1},
        {"not other", {pi(5)}, OP_NOT_INT, 0},
        {"neg", {pi(5)}, OP_NEG_INT, -5},
        {"neg min", {pi(INT_MIN)}, OP_NEG_INT, INT_MIN},
        {"float comparison", {pf(1.5f), pf(1.5f)}, OP_EQ_FLOAT, 1},
        {"float ne", {pf(1.5f), pf(2.0f)}, OP_NE_FLOAT, 1},
        {"float lt", {pf(1.5f), pf(2.0f)}, OP_LT_FLOAT, 1},
        {"float le", {pf(2.0f), pf(2.0f)}, OP_LE_FLOAT, 1},
        {"float gt", {pf(1.5f), pf(2.0f)}, OP_GT_FLOAT, 0},
        {"float ge", {pf(1.5f), pf(2.0f)}, OP_GE_FLOAT, 0},
        {"float not zero", {pf(0.0f)}, OP_NOT_FLOAT, 1},
        {"float not other", {pf(0.5f)}, OP_NOT_FLOAT, 0},
        // A float-tagged value popped as an integer is truncated.
        {"0.5 equals 0", {pf(0.5f), pi(0)}, OP_EQ_INT, 1},
        {"-2.75 adds as -2", {pf(-2.75f), pi(0)}, OP_ADD_INT, -2},
        {"too large a float", {pf(3e9f), pi(0)}, OP_ADD_INT, INT_MIN},
        {"NaN", {pf(std::numeric_limits<float>::quiet_NaN()), pi(0)}, OP_ADD_INT, INT_MIN},
        // Popping an empty stack gives 0.
        {"empty add", {}, OP_ADD_INT, 0},
        {"empty eq", {}, OP_EQ_INT, 1},
        {"one value short", {pi(9)}, OP_SUB_INT, -9},
    };
    for (const IntCase& c : cases) {
        // A fresh program and owner for each case, so nothing left by one can change the next.
        OpRun r(c.pushes, c.op, false);
        TestOwner* s = r.owner.get();
        EXPECT_EQ(s->intVar, c.want) << c.what;
        // The operation takes its operands and pushes one result, which the pop removes. The
        // pointer must be back at 0 even where operands were missing, so popping an empty stack
        // must not move it below the bottom.
        EXPECT_EQ(s->mainContext()->stackPointer(), 0) << c.what;
    }
}

TEST(SptArithmetic, FloatOperations) {
    // Unlike the integer division, 1 / 0 follows the floating-point rule and gives infinity.
    const FloatCase cases[] = {
        {"add", {pf(1.5f), pf(2.25f)}, OP_ADD_FLOAT, 3.75f},
        {"sub", {pf(1.5f), pf(2.25f)}, OP_SUB_FLOAT, -0.75f},
        {"mul", {pf(1.5f), pf(-2.0f)}, OP_MUL_FLOAT, -3.0f},
        {"div", {pf(1.0f), pf(4.0f)}, OP_DIV_FLOAT, 0.25f},
        {"div by zero", {pf(1.0f), pf(0.0f)}, OP_DIV_FLOAT, std::numeric_limits<float>::infinity()},
        {"neg", {pf(2.5f)}, OP_NEG_FLOAT, -2.5f},
        {"sin", {pf(0.0f)}, OP_SIN, 0.0f},
        {"cos", {pf(0.0f)}, OP_COS, 1.0f},
        {"sqrt", {pf(9.0f)}, OP_SQRT, 3.0f},
        // Integer-tagged values popped as floats are converted.
        {"int plus float", {pi(2), pf(0.5f)}, OP_ADD_FLOAT, 2.5f},
        {"sqrt of an int", {pi(16)}, OP_SQRT, 4.0f},
        {"empty", {}, OP_ADD_FLOAT, 0.0f},
    };
    for (const FloatCase& c : cases) {
        OpRun r(c.pushes, c.op, true);
        TestOwner* s = r.owner.get();
        EXPECT_EQ(s->floatVar, c.want) << c.what;
        EXPECT_EQ(s->mainContext()->stackPointer(), 0) << c.what;
    }
}

// A value takes 8 bytes on the stack, so 512 of the 600 pushes fit and the last 88 are dropped
// without stopping the script.
TEST(SptStack, PushesThatDoNotFitAreDroppedAndFramesThatDoNotFitChangeNothing) {
    std::vector<Instr> code;
    for (int k = 0; k < 600; ++k) code.push_back(pi(k));
    code.push_back(ins(0, OP_HOLD));
    Program p({Sub{"main", code}});
    auto s = p.start();
    s->step();
    SptBaseInf* c = s->mainContext();
    EXPECT_EQ(c->stackPointer(), SptBaseInf::STACK_SIZE);
    // The last value that fitted is on top: 4096 / 8 = 512 values.
    EXPECT_EQ(c->popInt(), 511);
    // After the pop the pointer stands at 4088. A frame must end below 4096, so 8 bytes are
    // refused, and -5000 would end below the bottom.
    EXPECT_EQ(c->enterFrame(8), -1);  // would reach 4096
    EXPECT_EQ(c->enterFrame(-5000), -1);
    EXPECT_EQ(c->stackPointer(), 4088);
    // 4088 + 5 = 4093 is accepted. The 3 bytes left cannot take the 4-byte frame base, yet the new
    // frame base is set.
    EXPECT_EQ(c->enterFrame(5), 0);
    EXPECT_EQ(c->stackPointer(), 4093);  // no room left for the saved frame base
    EXPECT_EQ(c->frameBase(), 4088);
    // A failed push reports -1 and leaves the pointer where it was.
    EXPECT_EQ(c->pushInt(1), -1);
    EXPECT_EQ(c->stackPointer(), 4093);
}

// The 8-byte frame holds an integer local at offset 0 and a float local at offset 4. A reference
// to -1 pops the top of the stack, which is how the log sees what a decrement pushed.
TEST(SptVariables, PopsAndDecrementsStoreIntoLocalsAndOwnerVariables) {
    Program p({Sub{"main",
                   {ins(0, OP_FRAME_ENTER, {i32(8)}),
                    // local 0 <- 5; owner int <- 10; read-only and far-away locals store nothing
                    pi(5), ins(0, OP_POP_INT, {ivar(0)}), pi(10), ins(0, OP_POP_INT, {ivar(VAR_INT)}), pi(3),
                    ins(0, OP_POP_INT, {ivar(VAR_READONLY)}), pi(4), ins(0, OP_POP_INT, {ivar(5000)}), pi(4),
                    ins(0, OP_POP_INT, {ivar(-5000)}),
                    // 78 pushes the value read and stores it - 1
                    ins(0, OP_DEC, {ivar(0)}), ins(0, OP_LOG, {ivar(-1)}), ins(0, OP_LOG, {ivar(0)}),
                    ins(0, OP_DEC, {ivar(VAR_INT)}), ins(0, OP_LOG, {ivar(-1)}), ins(0, OP_DEC, {ivar(VAR_READONLY)}),
                    ins(0, OP_LOG, {ivar(-1)}), ins(0, OP_DEC, {i32(3)}), ins(0, OP_LOG, {ivar(-1)}),
                    ins(0, OP_LOG, {ivar(5000)}),
                    // floats: pop into a local and an owner variable, read a local through a float reference
                    pf(1.25f), ins(0, OP_POP_FLOAT, {fvar(4.0f)}), ins(0, OP_LOGF, {fvar(4.0f)}), pf(-0.5f),
                    ins(0, OP_POP_FLOAT, {fvar(static_cast<float>(VAR_FLOAT))}),
                    // the owner writes through the address of argument 0
                    ins(0, OP_STORE, {ivar(0), i32(31)}), ins(0, OP_LOG, {ivar(0)}), ins(0, OP_STORE, {i32(0), i32(32)}),
                    ins(0, OP_LOG, {ivar(0)}), ins(0, OP_HOLD)}}});
    auto s = p.start();
    s->step();
    // In order: local 0 before and after its decrement (5, 4), the owner's integer (10), the
    // read-only variable untouched by the pop of 3 (77), the immediate 3, and 0 for a local out of
    // range. The first store changes local 0 to 31; the second has an immediate as its target,
    // with no address to write through, so 31 is read again.
    EXPECT_EQ(s->values(), (std::vector<int32_t>{5, 4, 10, 77, 3, 0, 31, 31}));
    EXPECT_EQ(s->intVar, 9);
    ASSERT_EQ(s->logf.size(), 1u);
    EXPECT_EQ(s->logf[0].second, 1.25f);
    EXPECT_EQ(s->floatVar, -0.5f);
    // 8 bytes of locals and 4 for the saved frame base; all pushed values have been popped.
    EXPECT_EQ(s->mainContext()->stackPointer(), 12);
}

TEST(SptVariables, VectorAndAngleInstructions) {
    const float wrapped7 = 7.0f - 6.2831855f;
    // One instruction that writes its result to the owner's float variable, and the value expected
    // there.
    struct Case {
        const char* what;
        Instr in;
        float want;
    };
    const float out = static_cast<float>(VAR_FLOAT);
    // The angle runs from the first point to the second: (1, 1) to (1, 3) is atan2(2, 0). The
    // difference is the second angle minus the first, brought back by a full turn when it leaves
    // the half-turn range: 3 - (-3) = 6 becomes about -0.283.
    const Case cases[] = {
        {"wrap 7", ins(0, OP_WRAP_ANGLE, {fvar(out)}), wrapped7},  // floatVar starts at 7
        {"square sum", ins(0, OP_SQUARE_SUM, {fvar(out), f32(3.0f), f32(4.0f)}), 25.0f},
        {"angle up", ins(0, OP_ANGLE_TO, {fvar(out), f32(1.0f), f32(1.0f), f32(1.0f), f32(3.0f)}), std::atan2(2.0f, 0.0f)},
        {"angle left", ins(0, OP_ANGLE_TO, {fvar(out), f32(1.0f), f32(1.0f), f32(0.0f), f32(1.0f)}), std::atan2(0.0f, -1.0f)},
        {"diff plain", ins(0, OP_ANGLE_DIFF, {fvar(out), f32(0.0f), f32(1.0f)}), 1.0f},
        {"diff over pi", ins(0, OP_ANGLE_DIFF, {fvar(out), f32(-3.0f), f32(3.0f)}), 6.0f - 6.2831855f},
        {"diff under -pi", ins(0, OP_ANGLE_DIFF, {fvar(out), f32(3.0f), f32(-3.0f)}), -6.0f + 6.2831855f},
    };
    for (const Case& c : cases) {
        Program p({Sub{"main", {c.in, ins(0, OP_HOLD)}}});
        auto s = p.start();
        // Set between start and step because the wrap case reads its input from the variable it
        // writes.
        s->floatVar = 7.0f;
        s->step();
        EXPECT_FLOAT_EQ(s->floatVar, c.want) << c.what;
    }
    // Checks the expected value itself against a plain number, as the cases above use the same
    // subtraction.
    EXPECT_NEAR(wrapped7, 0.7168f, 1e-4f);

    // -pi stays; the polar form writes both parts; popped arguments are popped once.
    Program p({Sub{"main", {ins(0, OP_FRAME_ENTER, {i32(8)}), ins(0, OP_POLAR, {fvar(0.0f), fvar(4.0f), f32(7.0f), f32(2.0f)}),
                            ins(0, OP_LOGF, {fvar(0.0f)}), ins(0, OP_LOGF, {fvar(4.0f)}), pf(3.0f), pf(4.0f),
                            ins(0, OP_SQUARE_SUM, {fvar(0.0f), fvar(-1.0f), fvar(-1.0f)}), ins(0, OP_LOGF, {fvar(0.0f)}),
                            ins(0, OP_WRAP_ANGLE, {fvar(out)}), ins(0, OP_HOLD)}}});
    auto s = p.start();
    // The last instruction wraps this value in place, which tests the lower end of the range.
    s->floatVar = -3.1415927f;
    s->step();
    ASSERT_EQ(s->logf.size(), 3u);
    EXPECT_FLOAT_EQ(s->logf[0].second, 2.0f * std::cos(wrapped7));
    EXPECT_FLOAT_EQ(s->logf[1].second, 2.0f * std::sin(wrapped7));
    // The two -1 references pop 4 and then 3, giving 16 + 9. Reading either argument twice would
    // take more off the stack and spoil the sum or the final pointer.
    EXPECT_EQ(s->logf[2].second, 25.0f);
    EXPECT_EQ(s->floatVar, -3.1415927f);
    EXPECT_EQ(s->mainContext()->stackPointer(), 12);
}

// The log and the push both come without arguments and must work with 0 instead of reading past
// the instruction. The pushed 0 is then popped by the second log.
TEST(SptVariables, ArgumentsMissingFromTheInstructionReadAsZero) {
    Program p({Sub{"main", {ins(0, OP_LOG), ins(0, OP_PUSH_INT), ins(0, OP_LOG, {ivar(-1)}), ins(0, OP_HOLD)}}});
    auto s = p.start();
    s->step();
    EXPECT_EQ(s->values(), (std::vector<int32_t>{0, 0}));
    // The hold the script stopped at has no arguments, so there is no address to give out.
    EXPECT_EQ(s->mainContext()->getFloatArgAddress(0), nullptr);
}
