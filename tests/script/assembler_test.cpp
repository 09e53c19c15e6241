// The SCPT assembler's text form gives the same images as its builder, and
// assembled text runs.
#include <gtest/gtest.h>

#include <string>

#include "script_fixture.hpp"

using namespace scpt;
using namespace scripttest;

// Compares whole images byte for byte and then runs the parsed one, so text and builder must agree
// on include bytes, labels, argument types and masks. In a call argument such as fi:2.75 the first
// letter is the type of the value given and the second the type the callee receives, which is
// typedFloat(2.75f, 'i') in the builder.
TEST(ScptAssembler, TextFormBuildsTheSameImageAsTheBuilder) {
    const std::string text = R"(
# counts local 0 down from 3
include 414E494D 00000000
sub main
  0 enter 8
  0 push_i 3
  0 pop_i $0
top:
  0 op300 $0            # log
  0 dec $0
  0 push_i 1
  0 gt_i
  0 jnz :top 0
  0 call "sub" fi:2.75 if:3 ii:$0 ff:$4.0 rank=0x0f
  1 push_f 1.5
  1 pop_f $4.0
  1 op302 argc=0
sub sub
  0 enter 0
  0 ret
)";
    File parsed;
    std::string error;
    ASSERT_TRUE(parseText(text, &parsed, &error)) << error;

    Instr call = ins(0, OP_CALL, {str("sub"), typedFloat(2.75f, 'i'), typedInt(3, 'f'), typedIntVar(0, 'i'),
                                  typedFloatVar(4.0f, 'f')});
    call.rankMask = 0x0f;
    Instr hold = ins(1, OP_HOLD);
    // Mirrors argc=0 in the text; the argument count is stored in the image, so it takes part in
    // the byte comparison.
    hold.argCount = 0;
    File built{{0x41, 0x4E, 0x49, 0x4D, 0, 0, 0, 0},
               {Sub{"main",
                    {ins(0, OP_FRAME_ENTER, {i32(8)}), ins(0, OP_PUSH_INT, {i32(3)}), ins(0, OP_POP_INT, {ivar(0)}),
                     labelled("top", ins(0, OP_LOG, {ivar(0)})), ins(0, OP_DEC, {ivar(0)}), ins(0, OP_PUSH_INT, {i32(1)}),
                     ins(0, OP_GT_INT), ins(0, OP_JUMP_NONZERO, {label("top"), i32(0)}), call,
                     ins(1, OP_PUSH_FLOAT, {f32(1.5f)}), ins(1, OP_POP_FLOAT, {fvar(4.0f)}), hold}},
                Sub{"sub", {ins(0, OP_FRAME_ENTER, {i32(0)}), ins(0, OP_RETURN)}}}};
    EXPECT_EQ(build(parsed).bytes, build(built).bytes);

    Program p(parsed);
    auto s = p.start();
    EXPECT_EQ(s->steps(3), 0);
    // DEC leaves the value from before the decrement on the stack: 3 > 1 and 2 > 1 jump back, 1 >
    // 1 falls through, which gives three logged values.
    EXPECT_EQ(s->values(), (std::vector<int32_t>{3, 2, 1}));
}

TEST(ScptAssembler, EveryBaseOpcodeHasAMnemonic) {
    // Counts the opcodes that have a name, because a lost or added mnemonic would otherwise slip
    // through the null check in the loop.
    int named = 0;
    for (int op = 0; op <= kLastBaseOpcode; ++op) {
        const char* name = mnemonic(static_cast<int16_t>(op));
        if (name == nullptr) continue;
        ++named;
        // Starts at a value no base opcode has, so a lookup that succeeds without writing its
        // result fails the comparison.
        int16_t back = -1;
        ASSERT_TRUE(opcodeOf(name, &back)) << name;
        EXPECT_EQ(back, op) << name;
    }
    // 0, 1, 10-21, 30, 40-45, 50-89.
    EXPECT_EQ(named, 2 + 12 + 1 + 6 + 40);
}

TEST(ScptAssembler, ErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* expect;
    } cases[] = {
        {"0 nop", "line 1: instruction outside a sub"},
        {"sub a\n0 frobnicate", "line 2: unknown mnemonic frobnicate"},
        {"sub a\n0 push_i x12", "line 2: bad argument x12"},
        {"sub a\n0 call \"open", "line 2: unterminated string"},
        {"sub a\n0 nop\nend:", "line 3: label end names no instruction"},
    };
    for (const auto& c : cases) {
        File f;
        std::string error;
        EXPECT_FALSE(parseText(c.text, &f, &error)) << c.text;
        EXPECT_EQ(error, c.expect) << c.text;
    }
    // A jump to a label nobody defines is reported by build, which names the sub instead of a line
    // and returns no bytes.
    File f{{}, {Sub{"a", {ins(0, OP_JUMP, {label("nowhere"), i32(0)})}}}};
    std::string error;
    EXPECT_TRUE(build(f, &error).bytes.empty());
    EXPECT_EQ(error, "unknown label nowhere in sub a");
}
