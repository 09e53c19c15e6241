// The interpreter: timing, control flow, calls with typed arguments,
// asynchronous contexts and the owner's extension points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "script_fixture.hpp"

using namespace scpt;
using namespace scripttest;

namespace {

using Log = std::vector<std::pair<int, int32_t>>;

}  // namespace

// --- timing ------------------------------------------------------------------

TEST(SptTiming, InstructionsRunInTheFirstFrameTheirTimeIsReached) {
    struct Case {
        float speed;
        // The clock starts at 0 and grows by the speed after each frame, so frame n runs at time
        // (n - 1) * speed. Time 5 is reached in frame 6 at speed 1, in frame 11 at speed 0.5, and
        // in frame 4 at speed 2, where the clock already stands at 6.
        int thirdFrame;
    };
    for (const Case c : {Case{1.0f, 6}, Case{0.5f, 11}, Case{2.0f, 4}}) {
        Program p({Sub{"main", {ins(0, OP_LOG, {i32(1)}), ins(0, OP_LOG, {i32(2)}), ins(5, OP_LOG, {i32(3)}),
                                ins(5, OP_HOLD)}}});
        auto s = p.start();
        EXPECT_EQ(s->steps(20, c.speed), 0);
        EXPECT_EQ(s->log, (Log{{1, 1}, {1, 2}, {c.thirdFrame, 3}})) << "speed " << c.speed;
    }
}

// The jump at time 1 sets the clock back to 0, so the body is due again in the frame that jumps.
// At speed 0.5 the clock needs two frames to get from 0 to 1, hence a log in every second frame.
TEST(SptTiming, LoopWithAWaitRunsItsBodyOncePerFrameAtEachSpeed) {
    // body at time 0, a wait at time 1, then a jump back with time 0.
    for (const float speed : {1.0f, 0.5f}) {
        Program p({Sub{"main",
                       {labelled("top", ins(0, OP_LOG, {i32(7)})), ins(1, OP_NOP), ins(1, OP_JUMP, {label("top"), i32(0)})}}});
        auto s = p.start();
        s->steps(10, speed);
        std::vector<int> frames;
        for (const auto& e : s->log) frames.push_back(e.first);
        const std::vector<int> expect = speed == 1.0f ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
                                                      : std::vector<int>{1, 3, 5, 7, 9};
        EXPECT_EQ(frames, expect) << "speed " << speed;
    }
}

TEST(SptTiming, JumpToAnEarlierTimeRerunsTheLoopInTheSameFrame) {
    // Count local 0 down from 3 within one frame: the loop's jump sets the
    // time back to 0, so its body is due again at once.
    Program p({Sub{"main",
                   {ins(0, OP_FRAME_ENTER, {i32(4)}), ins(0, OP_PUSH_INT, {i32(3)}), ins(0, OP_POP_INT, {ivar(0)}),
                    labelled("top", ins(0, OP_LOG, {ivar(0)})), ins(0, OP_DEC, {ivar(0)}),
                    ins(0, OP_PUSH_INT, {i32(1)}), ins(0, OP_GT_INT), ins(0, OP_JUMP_NONZERO, {label("top"), i32(0)}),
                    ins(2, OP_LOG, {i32(99)}), ins(2, OP_END)}}});
    auto s = p.start();
    // steps gives the number of the frame in which the main context ended, and 0 if it was still
    // running after the last one. Here END has time 2, which frame 3 reaches.
    EXPECT_EQ(s->steps(10), 3);
    EXPECT_EQ(s->log, (Log{{1, 3}, {1, 2}, {1, 1}, {3, 99}}));
}

TEST(SptTiming, OwnerInstructionThatWaitsHoldsTheClock) {
    Program p({Sub{"main", {ins(0, OP_LOG, {i32(1)}), ins(0, OP_HOLD), ins(0, OP_LOG, {i32(2)})}}});
    auto s = p.start();
    EXPECT_EQ(s->steps(5), 0);
    EXPECT_EQ(s->log, (Log{{1, 1}}));
    // Five frames have passed, yet the clock still reads 0: as long as the owner's instruction
    // waits, neither time nor the position in the code moves on, so LOG 2 is never reached.
    EXPECT_EQ(s->mainContext()->time(), 0.0f);
}

// Traced at speed 1: the wait runs in frame 1 and leaves the clock at -3, the following frames see
// -2, -1 and 0, and frame 5 sees 1, when the LOG is due. Without the wait it would run in frame 2.
TEST(SptTiming, WaitInstructionDelaysWhatFollows) {
    // 83 sets the clock back by 3, so the instruction at time 1 runs 3 frames later.
    Program p({Sub{"main", {ins(0, OP_WAIT, {i32(3)}), ins(1, OP_LOG, {i32(5)}), ins(1, OP_HOLD)}}});
    auto s = p.start();
    s->steps(10);
    EXPECT_EQ(s->log, (Log{{5, 5}}));
}

TEST(SptTiming, RankMaskSkipsInstructionsForOtherRanks) {
    Program p({Sub{"main", {withRank(ins(0, OP_LOG, {i32(1)}), 0x01), withRank(ins(0, OP_LOG, {i32(2)}), 0x02),
                            withRank(ins(0, OP_LOG, {i32(3)}), 0x06), ins(0, OP_HOLD)}}});
    auto s = p.start();
    // An instruction runs if its mask shares a bit with the context's mask. With 0x04 the masks
    // 0x01 and 0x02 have nothing in common with it, while 0x06 does. The mask must be set before
    // the first step, since every LOG here is due in frame 1.
    s->mainContext()->setRankMask(0x04);
    s->step();
    EXPECT_EQ(s->values(), (std::vector<int32_t>{3}));
}

// Both instructions have time 0 and the jump sets the clock to 0 again, so nothing in the script
// would ever make the frame end. Only a bound on the steps of a context can stop it, and reaching
// that bound ends the context.
TEST(SptTiming, ContextLoopingWithoutAWaitIsEndedInsteadOfHangingTheFrame) {
    Program p({Sub{"main", {labelled("top", ins(0, OP_NOP)), ins(0, OP_JUMP, {label("top"), i32(0)})}}});
    auto s = p.start();
    EXPECT_EQ(s->step(), -1);
    EXPECT_FALSE(s->mainContext()->isRunning());
}

// --- control flow and owners -------------------------------------------------

TEST(SptControl, EndAndMissingSubsEndTheMainContext) {
    Program p({Sub{"main", {ins(0, OP_LOG, {i32(1)}), ins(0, OP_END), ins(0, OP_LOG, {i32(2)})}}});
    auto s = p.start();
    EXPECT_EQ(s->step(), -1);
    EXPECT_EQ(s->values(), (std::vector<int32_t>{1}));
    // An ended main context stays ended: further steps keep returning -1 and run nothing.
    EXPECT_EQ(s->step(), -1);

    auto none = p.start("nowhere");
    EXPECT_FALSE(none->mainContext()->isRunning());
    EXPECT_EQ(none->step(), -1);

    // This instance is a plain SptInf without the test owner, which is what handles LOG. The
    // unique_ptr owns what create returns.
    std::unique_ptr<SptInf> bare(SptInf::create(&p.res, "main"));
    EXPECT_EQ(bare->run(1.0f), -1);
}

TEST(SptControl, OpcodesTheBaseDoesNotKnowGoToTheOwner) {
    // Mostly the neighbours of the base's opcode ranges, for example 9 and 22 around 10-21 or 49
    // and 90 around 50-89, plus far values. Opcodes are signed 16-bit numbers, so a negative one
    // has to reach the owner as well. HOLD, added behind them, is an opcode the test owner
    // handles, so it doesn't show up in the unknown list.
    const std::vector<int16_t> ops = {2, 9, 22, 29, 31, 39, 46, 49, 90, 256, 611, -5, 32767};
    std::vector<Instr> code;
    for (int16_t op : ops) code.push_back(ins(0, op));
    code.push_back(ins(0, OP_HOLD));
    Program p({Sub{"main", code}});
    auto s = p.start();
    s->step();
    EXPECT_EQ(s->unknown, ops);
}

TEST(SptControl, ConditionalJumpsFollowThePoppedValue) {
    struct Case {
        int16_t op;
        int32_t value;
        int32_t logged;
    };
    // A jump that is taken lands on LOG 2; one that isn't falls into LOG 1 and the END behind it.
    // The value -3 checks that a negative number counts as nonzero.
    const Case cases[] = {{OP_JUMP_ZERO, 0, 2}, {OP_JUMP_ZERO, 5, 1}, {OP_JUMP_NONZERO, 0, 1}, {OP_JUMP_NONZERO, -3, 2}};
    for (const Case& c : cases) {
        Program p({Sub{"main", {ins(0, OP_PUSH_INT, {i32(c.value)}), ins(0, c.op, {label("two"), i32(0)}),
                                ins(0, OP_LOG, {i32(1)}), ins(0, OP_END), labelled("two", ins(0, OP_LOG, {i32(2)})),
                                ins(0, OP_END)}}});
        auto s = p.start();
        s->step();
        EXPECT_EQ(s->values(), (std::vector<int32_t>{c.logged})) << c.op << " " << c.value;
    }
}

TEST(SptControl, PrintReadsItsArgumentsButFormatsNothing) {
    // The format asks for more than there is; the typed argument pops 4.
    Program p({Sub{"main", {ins(0, OP_PUSH_INT, {i32(4)}), ins(0, OP_PUSH_INT, {i32(9)}),
                            ins(0, OP_PRINT, {str("%s%s%n%d"), typedIntVar(-1, 'i')}), ins(0, OP_LOG, {ivar(-1)}),
                            ins(0, OP_LOG, {ivar(-1)}), ins(0, OP_HOLD)}}});
    auto s = p.start();
    EXPECT_EQ(s->step(), 0);
    // Reading int variable -1 pops the stack: the print's argument takes 9 from the top, the first
    // LOG takes 4, and the second finds the stack empty and gets 0 while the stack pointer stays
    // at 0.
    EXPECT_EQ(s->values(), (std::vector<int32_t>{4, 0}));
    EXPECT_EQ(s->mainContext()->stackPointer(), 0);
}

// --- calls -------------------------------------------------------------------

TEST(SptCall, TypedArgumentsArriveConvertedAsTheCalleesLocals) {
    Program p({
        Sub{"main",
            {ins(0, OP_FRAME_ENTER, {i32(8)}), ins(0, OP_PUSH_INT, {i32(41)}), ins(0, OP_POP_INT, {ivar(4)}),
             ins(0, OP_PUSH_FLOAT, {f32(1.5f)}),
             ins(0, OP_CALL,
                 {str("callee"), typedFloat(2.75f, 'i'), typedFloat(-2.75f, 'i'), typedInt(3, 'f'), typedInt(-8, 'i'),
                  typedIntVar(4, 'i'), typedFloatVar(-1.0f, 'f'), typedIntVar(VAR_INT, 'f')}),
             ins(0, OP_LOG, {i32(100)}), ins(0, OP_HOLD)}},
        Sub{"callee",
            {ins(0, OP_FRAME_ENTER, {i32(28)}), ins(0, OP_LOG, {ivar(0)}), ins(0, OP_LOG, {ivar(4)}),
             ins(0, OP_LOGF, {fvar(8.0f)}), ins(0, OP_LOG, {ivar(12)}), ins(0, OP_LOG, {ivar(16)}),
             ins(0, OP_LOGF, {fvar(20.0f)}), ins(0, OP_LOGF, {fvar(24.0f)}), ins(0, OP_RETURN)}},
    });
    auto s = p.start();
    // The last argument reads this owner variable through VAR_INT at the time of the call and
    // converts it, so the callee gets 6.0 in its local 24.
    s->intVar = 6;
    EXPECT_EQ(s->step(), 0);
    // Each argument fills four bytes of the callee's locals in the order written, so seven of them
    // need the callee's FRAME_ENTER 28. Float to int cuts towards zero, giving 2 and -2 for 2.75
    // and -2.75. The final 100 shows that the caller went on behind the call.
    EXPECT_EQ(s->values(), (std::vector<int32_t>{2, -2, -8, 41, 100}));
    ASSERT_EQ(s->logf.size(), 3u);
    EXPECT_EQ(s->logf[0].second, 3.0f);
    EXPECT_EQ(s->logf[1].second, 1.5f);
    EXPECT_EQ(s->logf[2].second, 6.0f);
    // The popped argument and the whole call frame are gone again.
    EXPECT_EQ(s->mainContext()->stackPointer(), 12);
    // The 12 bytes still in use are main's 8 bytes of locals and the 4 more that FRAME_ENTER takes
    // on top of its size. The base is main's own again, not the callee's.
    EXPECT_EQ(s->mainContext()->frameBase(), 0);
}

// A starts in frame 1 with a clock of its own at 0, so its time 2 is frame 3. B starts there at 0
// and reaches 3 in frame 6. Both returns happen in that frame: A goes on at time 2, main at time
// 0, which is why 4, 2 and 100 share frame 6.
TEST(SptCall, NestedCallsResumeTheRightInstructionWithEachCallersTime) {
    Program p({
        Sub{"main", {ins(0, OP_FRAME_ENTER, {i32(4)}), ins(0, OP_CALL, {str("A")}), ins(0, OP_LOG, {i32(100)}),
                     ins(1, OP_LOG, {i32(101)}), ins(1, OP_HOLD)}},
        Sub{"A", {ins(0, OP_FRAME_ENTER, {i32(0)}), ins(0, OP_LOG, {i32(1)}), ins(2, OP_CALL, {str("B")}),
                  ins(2, OP_LOG, {i32(2)}), ins(2, OP_RETURN)}},
        Sub{"B", {ins(0, OP_FRAME_ENTER, {i32(0)}), ins(0, OP_LOG, {i32(3)}), ins(3, OP_LOG, {i32(4)}),
                  ins(3, OP_RETURN)}},
    });
    auto s = p.start();
    s->steps(10);
    // main stands still at time 0 while A and B run; 101 follows one frame
    // after the return.
    EXPECT_EQ(s->log, (Log{{1, 1}, {3, 3}, {6, 4}, {6, 2}, {6, 100}, {7, 101}}));
}

// A failed call isn't skipped: the caller ends, so LOG 2 doesn't run with the call's work undone.
TEST(SptCall, CallToAMissingSubEndsTheCaller) {
    Program p({Sub{"main", {ins(0, OP_LOG, {i32(1)}), ins(0, OP_CALL, {str("missing")}), ins(0, OP_LOG, {i32(2)})}}});
    auto s = p.start();
    EXPECT_EQ(s->step(), -1);
    EXPECT_EQ(s->values(), (std::vector<int32_t>{1}));
}

TEST(SptCall, ReturnFromTheOutermostSubEndsTheContext) {
    Program p({Sub{"main", {ins(0, OP_FRAME_ENTER, {i32(8)}), ins(0, OP_RETURN), ins(0, OP_LOG, {i32(1)})}}});
    auto s = p.start();
    EXPECT_EQ(s->step(), -1);
    EXPECT_TRUE(s->log.empty());
}

// FRAME_ENTER 100 followed by FRAME_ENTER 0 puts the second frame's base at 104, directly above
// bytes 92 to 103. Those are the 12 bytes where a return looks for its call frame, so the three
// POPs fill exactly that place.
TEST(SptCall, ReturnThroughAFrameTheContextDidNotSaveEndsIt) {
    // The script writes a call frame of its own (saved stack pointer, time,
    // the offset of a LOG 666) into its locals and returns through it.
    Program p({Sub{"main", {ins(0, OP_FRAME_ENTER, {i32(100)}), ins(0, OP_PUSH_INT, {i32(0)}),
                            ins(0, OP_POP_INT, {ivar(92)}), ins(0, OP_PUSH_INT, {i32(0)}),
                            ins(0, OP_POP_INT, {ivar(96)}), ins(0, OP_PUSH_INT, {i32(0)}),  // patched below
                            ins(0, OP_POP_INT, {ivar(100)}), ins(0, OP_FRAME_ENTER, {i32(0)}), ins(0, OP_RETURN),
                            ins(0, OP_END), ins(0, OP_LOG, {i32(666)}), ins(0, OP_END)}}});
    // Point the forged return address at the END in front of LOG 666.
    const uint32_t target = p.image.instrOffsets[0][9];
    // Replaces the operand of the third PUSH, which the script then stores at local 100 as its
    // return address. A return that accepted it and went on with the next instruction would log
    // 666; the empty log rules that out.
    put32(p.image.bytes.data() + p.image.instrOffsets[0][5] + kInstrOffArgs, target);
    auto s = p.start();
    EXPECT_EQ(s->step(), -1);
    EXPECT_TRUE(s->log.empty());
}

// The call's frame takes bytes 0 to 11 and FRAME_ENTER 0 the next 4, so the stack pointer is 16.
// Two pops of 8 bytes bring it to 0, and the two pushes then cover the call frame and the saved
// base with 12345 and whatever else a push stores.
TEST(SptCall, CalleeThatBreaksItsFrameEndsTheContextCleanly) {
    // The callee pops below its frame base and pushes over the call frame.
    Program p({Sub{"main", {ins(0, OP_CALL, {str("bad")}), ins(0, OP_LOG, {i32(1)}), ins(0, OP_END)}},
               Sub{"bad", {ins(0, OP_FRAME_ENTER, {i32(0)}), ins(0, OP_POP_INT, {ivar(0)}), ins(0, OP_POP_INT, {ivar(0)}),
                           ins(0, OP_PUSH_INT, {i32(12345)}), ins(0, OP_PUSH_INT, {i32(12345)}), ins(0, OP_RETURN)}}});
    auto s = p.start();
    EXPECT_EQ(s->step(), -1);
    EXPECT_TRUE(s->log.empty());
}

TEST(SptCall, DeepRecursionStopsAtTheStackInsteadOfOverrunningIt) {
    // Each level costs 12 bytes of call frame and 8 of frame; the stack runs
    // out long before 1000 levels and the context ends.
    Program p({Sub{"main", {ins(0, OP_CALL, {str("r")})}},
               Sub{"r", {ins(0, OP_FRAME_ENTER, {i32(4)}), ins(0, OP_CALL, {str("r")}), ins(0, OP_RETURN)}}});
    // At 20 bytes a level, a stack of 4096 bytes lasts for about 204 levels.
    auto s = p.start();
    EXPECT_EQ(s->step(), -1);
    EXPECT_LE(s->mainContext()->stackPointer(), SptBaseInf::STACK_SIZE);
}

// --- asynchronous contexts ---------------------------------------------------

namespace {

// "w" logs its first argument every frame.
Sub worker() {
    // The jump at time 1 goes back to time 0, so the loop runs once per frame at speed 1. It has
    // no exit, so a worker runs until it is killed or its instance is cleared.
    return Sub{"w", {ins(0, OP_FRAME_ENTER, {i32(4)}), labelled("top", ins(0, OP_LOG, {ivar(0)})), ins(1, OP_NOP),
                     ins(1, OP_JUMP, {label("top"), i32(0)})}};
}

}  // namespace

TEST(SptAsync, NewerContextsRunFirstAfterTheMainOneFromTheNextFrame) {
    Program p({Sub{"main", {ins(0, OP_START, {str("w"), typedInt(1, 'i')}), ins(1, OP_START, {str("w"), typedInt(2, 'i')}),
                            ins(2, OP_START, {str("w"), typedInt(3, 'i')}), ins(3, OP_LOG, {i32(0)}), ins(3, OP_HOLD)}},
               worker()});
    auto s = p.start();
    s->steps(4);
    // A started context first runs in the frame after its START: worker 1, started in frame 1,
    // logs from frame 2. Within a frame main comes first and then the newest worker, so frame 4
    // reads 0, 3, 2, 1.
    EXPECT_EQ(s->log, (Log{{2, 1}, {3, 2}, {3, 1}, {4, 0}, {4, 3}, {4, 2}, {4, 1}}));
    // The main context isn't part of this count, but it can be found under id -1.
    EXPECT_EQ(s->asyncContextCount(), 3);
    EXPECT_EQ(s->findContext(-1), s->mainContext());
}

TEST(SptAsync, ContextsAreEndedByIdAllTogetherOrByReturning) {
    Program p({Sub{"main", {ins(0, OP_START_ID, {str("w"), i32(7), typedInt(70, 'i')}),
                            ins(0, OP_START_ID, {str("w"), ivar(VAR_INT), typedInt(80, 'i')}),
                            ins(0, OP_START, {str("once"), typedInt(90, 'i')}), ins(2, OP_KILL, {i32(7)}),
                            ins(4, OP_KILL_ALL), ins(6, OP_HOLD)}},
               worker(), Sub{"once", {ins(0, OP_FRAME_ENTER, {i32(4)}), ins(0, OP_LOG, {ivar(0)}), ins(0, OP_RETURN)}}});
    auto s = p.start();
    // Must be set before the first step, because main reads it in frame 1 as the id of the second
    // worker.
    s->intVar = 8;
    s->steps(2);
    EXPECT_EQ(s->asyncContextCount(), 2);  // "once" returned and was freed
    ASSERT_NE(s->findContext(8), nullptr);
    EXPECT_EQ(s->findContext(7)->id(), 7);
    s->steps(2);
    EXPECT_EQ(s->findContext(7), nullptr);
    EXPECT_NE(s->findContext(8), nullptr);
    s->steps(3);
    EXPECT_EQ(s->asyncContextCount(), 0);
    // Main runs before the others, so a kill already counts in its own frame: KILL 7 at time 2
    // stops 70 from frame 3 on, and KILL_ALL at time 4 leaves nothing to log in frame 5.
    EXPECT_EQ(s->log, (Log{{2, 90}, {2, 80}, {2, 70}, {3, 80}, {4, 80}}));
}

TEST(SptAsync, EndingIdMinusOneEndsTheMainContextFirst) {
    Program p({Sub{"main", {ins(0, OP_START, {str("w"), typedInt(1, 'i')}), ins(1, OP_KILL, {i32(-1)}),
                            ins(1, OP_LOG, {i32(5)})}},
               worker()});
    auto s = p.start();
    EXPECT_EQ(s->step(), 0);
    EXPECT_EQ(s->step(), -1);
    // The worker was due in this frame, but the run returns as soon as main has ended and doesn't
    // get to the asynchronous contexts. The worker still exists and counts as one.
    EXPECT_TRUE(s->log.empty());
    EXPECT_EQ(s->asyncContextCount(), 1);
}

TEST(SptAsync, ContextThatEndsItselfStopsAtOnce) {
    Program p({Sub{"main", {ins(0, OP_START_ID, {str("self"), i32(3)}), ins(0, OP_HOLD)}},
               Sub{"self", {ins(0, OP_LOG, {i32(1)}), ins(0, OP_KILL, {i32(3)}), ins(0, OP_LOG, {i32(2)})}}});
    auto s = p.start();
    s->steps(3);
    EXPECT_EQ(s->values(), (std::vector<int32_t>{1}));
    EXPECT_EQ(s->asyncContextCount(), 0);

    // Ending every asynchronous context from one of them ends it too.
    Program q({Sub{"main", {ins(0, OP_START, {str("all")}), ins(0, OP_START_ID, {str("w"), i32(2), typedInt(5, 'i')}),
                            ins(0, OP_HOLD)}},
               Sub{"all", {ins(0, OP_KILL_ALL), ins(0, OP_LOG, {i32(3)})}}, worker()});
    auto t = q.start();
    t->steps(3);
    // The worker is newer than "all", so it logs its 5 first. Then KILL_ALL removes both, the
    // running context included, while the list is being gone through, and LOG 3 must not run any
    // more.
    EXPECT_EQ(t->values(), (std::vector<int32_t>{5}));
    EXPECT_EQ(t->asyncContextCount(), 0);
}

TEST(SptAsync, MarksAreSetOnTheNamedContext) {
    Program p({Sub{"main", {ins(0, OP_START_ID, {str("w"), i32(4), typedInt(0, 'i')}), ins(1, OP_MARK_SET, {i32(4)}),
                            ins(1, OP_MARK_VALUE, {i32(4), i32(-9)}), ins(1, OP_MARK_SET, {i32(-1)}), ins(2, OP_MARK_CLEAR, {i32(-1)}),
                            ins(2, OP_HOLD)}},
               worker()});
    auto s = p.start();
    s->steps(2);
    // Main set the marks in frame 2, one frame after the START. Id 4 reaches the worker and id -1
    // main itself, so each context has to keep flags of its own.
    SptBaseInf* w = s->findContext(4);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->markFlags() & 1u, 1u);
    EXPECT_EQ(w->markValue(), -9);
    EXPECT_EQ(s->mainContext()->markFlags() & 1u, 1u);
    s->step();
    EXPECT_EQ(s->mainContext()->markFlags() & 1u, 0u);
    // Clearing the instance frees the worker, which would otherwise loop on, and stops main
    // although it was only waiting.
    s->initContext();
    EXPECT_EQ(s->asyncContextCount(), 0);
    EXPECT_FALSE(s->mainContext()->isRunning());
}

// The starting context is main here, so the failed START shows up as -1 from the step.
TEST(SptAsync, StartOfAMissingSubEndsTheStartingContext) {
    Program p({Sub{"main", {ins(0, OP_START, {str("missing")}), ins(0, OP_LOG, {i32(1)})}}});
    auto s = p.start();
    EXPECT_EQ(s->step(), -1);
    EXPECT_TRUE(s->log.empty());
}

TEST(SptAsync, NewContextInheritsTheRankMask) {
    Program p({Sub{"main", {ins(0, OP_START_ID, {str("r"), i32(5)}), ins(0, OP_HOLD)}},
               Sub{"r", {withRank(ins(0, OP_LOG, {i32(1)}), 0x01), withRank(ins(0, OP_LOG, {i32(2)}), 0x02), ins(0, OP_HOLD)}}});
    auto s = p.start();
    // Set before the first step, since the new context takes over the mask its starter has at the
    // START. With 0x02 inherited, LOG 1 is skipped and LOG 2 runs.
    s->mainContext()->setRankMask(0x02);
    s->steps(2);
    EXPECT_EQ(s->findContext(5)->rankMask(), 0x02);
    EXPECT_EQ(s->values(), (std::vector<int32_t>{2}));
}

// Contexts that each stay below their own bound but together take more
// steps than a run allows: outside a frame's shared budget the instance's
// run has one of its own, so those past it end in the first frame and the
// rest then run in full.
TEST(SptAsync, TheStepsOfOneRunAreBounded) {
    constexpr int kSpinners = 30;
    // Each round of the inner loop is two steps, DEC and the jump, and the few instructions around
    // it add a little.
    constexpr int kStepsPerSpin = 2 * 24000 + 3;
    // Keeps the test meaningful if the budget is raised: the spinners together must want more
    // steps than one run grants.
    static_assert(kSpinners * kStepsPerSpin > SptFrameBudget::STEPS);
    std::vector<Instr> main;
    for (int n = 0; n < kSpinners; ++n) main.push_back(ins(0, OP_START, {str("spin")}));
    main.push_back(ins(0, OP_HOLD));
    Program p({Sub{"main", main},
               Sub{"spin",
                   {ins(0, OP_FRAME_ENTER, {i32(4)}), labelled("again", ins(0, OP_PUSH_INT, {i32(24000)})),
                    ins(0, OP_POP_INT, {ivar(0)}), labelled("top", ins(0, OP_DEC, {ivar(0)})),
                    ins(0, OP_JUMP_NONZERO, {label("top"), i32(0)}), ins(1, OP_JUMP, {label("again"), i32(0)})}}});
    auto s = p.start();
    EXPECT_EQ(s->step(), 0);
    EXPECT_EQ(s->asyncContextCount(), kSpinners);
    EXPECT_EQ(s->step(), 0);
    const int32_t left = s->asyncContextCount();
    EXPECT_GT(left, 0);
    // The budget pays for STEPS / kStepsPerSpin whole spins, and one more context may survive at
    // the edge.
    EXPECT_LE(left, SptFrameBudget::STEPS / kStepsPerSpin + 1);
    EXPECT_EQ(s->steps(3), 0);
    EXPECT_EQ(s->asyncContextCount(), left);
    // A value of -1 means that no budget is open, so the run has closed the one it opened for
    // itself.
    EXPECT_EQ(SptFrameBudget::left(), -1);

    // Inside a budget already open, the run takes its steps from that one.
    SptFrameBudget frame(10);
    EXPECT_EQ(s->step(), 0);
    EXPECT_EQ(SptFrameBudget::left(), 0);
    EXPECT_EQ(s->asyncContextCount(), 0);
}

TEST(SptAsync, StartingContextsInALoopStopsAtTheLimit) {
    Program p({Sub{"main", {labelled("top", ins(0, OP_START, {str("idle")})), ins(0, OP_JUMP, {label("top"), i32(0)})}},
               Sub{"idle", {ins(0, OP_HOLD)}}});
    auto s = p.start();
    EXPECT_EQ(s->step(), -1);
    // The contexts started before the refusal stay alive when main ends, and their number doesn't
    // go past the limit.
    EXPECT_EQ(s->asyncContextCount(), SptInf::MAX_ASYNC_CONTEXTS);
}
