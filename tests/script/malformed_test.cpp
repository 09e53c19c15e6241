// Instructions that do not fit their image or their own size end the
// context cleanly; nothing is read outside the image or the stack.
#include <gtest/gtest.h>

#include <vector>

#include "script_fixture.hpp"

using namespace scpt;
using namespace scripttest;

namespace {

// main: LOG 1, then the instruction under test (index 1), then LOG 2.
struct BadCode {
    // Names the case in failure messages.
    const char* what;
    Instr in;
    void (*spoil)(Image& img);  // may be null
};

// Points at an instruction of the first sub, counted from 0. The pointer goes stale once bytes is
// resized, so each change fetches it anew.
uint8_t* at(Image& img, size_t instr) { return img.bytes.data() + img.instrOffsets[0][instr]; }

// The changes are made after building, because the builder writes sizes and lengths that fit. The
// length 0xFFFFFFFC is chosen to wrap: adding the 4 bytes of the length word gives 0 in 32 bits,
// which would pass a plain comparison with the size.
const BadCode kBadCode[] = {
    {"size below the header", ins(0, OP_NOP), [](Image& i) { put16(at(i, 1) + kInstrOffSize, 8); }},
    {"size 0", ins(0, OP_NOP), [](Image& i) { put16(at(i, 1) + kInstrOffSize, 0); }},
    {"size past the image", ins(0, OP_NOP), [](Image& i) { put16(at(i, 1) + kInstrOffSize, 0xFFFF); }},
    {"image ends inside the header", ins(0, OP_NOP),
     [](Image& i) { i.bytes.resize(i.instrOffsets[0][1] + 10); }},
    {"string length past the instruction", ins(0, OP_CALL, {str("main")}),
     [](Image& i) { put32(at(i, 1) + kInstrOffArgs, 1000); }},
    {"string length wraps", ins(0, OP_CALL, {str("main")}),
     [](Image& i) { put32(at(i, 1) + kInstrOffArgs, 0xFFFFFFFCu); }},
    {"string without its zero", ins(0, OP_CALL, {str("abc")}), [](Image& i) { at(i, 1)[kInstrOffArgs + 7] = 'd'; }},
    {"typed arguments past the instruction", ins(0, OP_CALL, {str("main"), typedInt(1, 'i')}),
     [](Image& i) { at(i, 1)[kInstrOffArgCount] = 40; }},
    {"start without its zero", ins(0, OP_START, {str("abc")}), [](Image& i) { at(i, 1)[kInstrOffArgs + 7] = 'd'; }},
    {"start arguments past the instruction", ins(0, OP_START_ID, {str("main"), i32(1), typedInt(1, 'i')}),
     [](Image& i) { at(i, 1)[kInstrOffArgCount] = 200; }},
    {"print without its zero", ins(0, OP_PRINT, {str("%s%s")}),
     [](Image& i) {
         // The length word takes bytes 0 to 3 and the text 4 to 7, so 8 to 11 are the padding that
         // holds the terminating zero. All four are overwritten.
         for (uint32_t k = 8; k < 12; ++k) at(i, 1)[kInstrOffArgs + k] = 'x';
     }},
    {"print arguments past the instruction", ins(0, OP_PRINT, {str("%d")}),
     [](Image& i) { at(i, 1)[kInstrOffArgCount] = 3; }},
    {"jump before the image", ins(0, OP_JUMP, {i32(-100000), i32(0)}), nullptr},
    {"jump past the image", ins(0, OP_JUMP, {i32(100000), i32(0)}), nullptr},
    {"jump to the image's end", ins(0, OP_JUMP, {i32(0), i32(0)}),
     [](Image& i) {
         // Jump offsets count from the jump instruction itself, so this one lands exactly one byte
         // past the last.
         put32(at(i, 1) + kInstrOffArgs, static_cast<uint32_t>(i.bytes.size() - i.instrOffsets[0][1]));
     }},
    {"jump into a partial instruction", ins(0, OP_JUMP, {i32(0), i32(0)}),
     [](Image& i) {
         // Leaves 4 bytes at the target, inside the image but too few for an instruction header.
         put32(at(i, 1) + kInstrOffArgs, static_cast<uint32_t>(i.bytes.size() - i.instrOffsets[0][1] - 4));
     }},
};

}  // namespace

TEST(SptMalformed, BadInstructionsEndTheContextAndNothingBehindThemRuns) {
    for (const BadCode& bad : kBadCode) {
        Program p({Sub{"main", {ins(0, OP_LOG, {i32(1)}), bad.in, ins(0, OP_LOG, {i32(2)}), ins(0, OP_HOLD)}}});
        if (bad.spoil != nullptr) bad.spoil(p.image);
        // Re-add the spoiled image to a fresh resource (its size may have changed).
        SptResourceInf res;
        // Adding still succeeds: addScript doesn't check single instructions, so the damage has to
        // be caught while running.
        ASSERT_EQ(res.addScript(p.image.bytes.data(), static_cast<uint32_t>(p.image.bytes.size())), 0) << bad.what;
        TestOwner s(&res, "main");
        // The context ends in frame 1, after LOG 1 and before LOG 2.
        EXPECT_EQ(s.steps(3), 1) << bad.what;
        EXPECT_EQ(s.values(), (std::vector<int32_t>{1})) << bad.what;
        EXPECT_LE(s.asyncContextCount(), 1) << bad.what;
    }
}

TEST(SptMalformed, SubWhoseCodeLiesPastTheImageEndsAtOnce) {
    // The sub header fits, the first instruction does not.
    File f{{}, {Sub{"main", {ins(0, OP_LOG, {i32(1)})}}}};
    Image img = build(f);
    // Keeps the sub's header and 4 bytes of its first instruction, which is enough for addScript
    // to accept the image.
    img.bytes.resize(img.subOffsets[0] + kSubHeaderSize + 4);
    SptResourceInf res;
    ASSERT_EQ(res.addScript(img.bytes.data(), static_cast<uint32_t>(img.bytes.size())), 0);
    TestOwner s(&res, "main");
    EXPECT_EQ(s.step(), -1);
    EXPECT_TRUE(s.log.empty());
}

TEST(SptMalformed, CallWithoutRoomForItsFrameEndsTheCaller) {
    std::vector<Instr> code;
    // Each push takes 8 bytes, so 511 of them fill 4088 of 4096 and leave 8, while a call frame
    // needs 12.
    for (int k = 0; k < 511; ++k) code.push_back(ins(0, OP_PUSH_INT, {i32(k)}));
    code.push_back(ins(0, OP_CALL, {str("main"), typedInt(1, 'i')}));
    code.push_back(ins(0, OP_LOG, {i32(1)}));
    Program p({Sub{"main", code}});
    auto s = p.start();
    EXPECT_EQ(s->step(), -1);
    EXPECT_TRUE(s->log.empty());
}

TEST(SptMalformed, CallArgumentsAboveTheStackAreDroppedNotWritten) {
    // The frame fits at 4080, its arguments (4092 onwards) do not all fit.
    std::vector<Instr> code;
    // 510 pushes fill 4080 bytes and the call frame reaches to 4092, so just one argument of 4
    // bytes fits.
    for (int k = 0; k < 510; ++k) code.push_back(ins(0, OP_PUSH_INT, {i32(k)}));
    code.push_back(ins(0, OP_CALL, {str("callee"), typedInt(7, 'i'), typedInt(8, 'i'), typedInt(9, 'i')}));
    code.push_back(ins(0, OP_HOLD));
    Program p({Sub{"main", code}, Sub{"callee", {ins(0, OP_HOLD)}}});
    auto s = p.start();
    EXPECT_EQ(s->step(), 0);
    // The argument lies above the stack pointer, since it is the callee's FRAME_ENTER that would
    // claim it and this callee has none. For the same reason the base is still 0 and local offsets
    // equal stack offsets.
    EXPECT_EQ(s->mainContext()->stackPointer(), 4092);
    EXPECT_EQ(s->mainContext()->frameBase(), 0);
    EXPECT_EQ(*s->mainContext()->localAddress(4092), 7);
    EXPECT_EQ(s->mainContext()->localAddress(4096), nullptr);
}
