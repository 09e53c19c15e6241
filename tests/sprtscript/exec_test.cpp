// Script execution: interrupts and labels, waiting and returning, timing at
// two game speeds, variables and destinations, the random generators,
// hooks, children, the ring and arc vertex blocks, the screen-space UV
// corners and scripts damaged in the file image.
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "script_fixture.hpp"

using namespace sprttest;

namespace {

// Reads a parameter straight from the loaded file image, with at counted in bytes from the image
// start. The memcpy avoids any demand on alignment. Tests use it to see writes that went into the
// script itself instead of into a sprite variable.
int32_t paramAt(const SprtGroupInf* file, uint32_t at) {
    int32_t v;
    std::memcpy(&v, file->m_image + at, 4);
    return v;
}

// Counts by walking the next links, so the result is what is really linked in the world list.
// Sprites on the UI list are not included.
size_t worldCount(const SprtCtrlInf& c) {
    size_t n = 0;
    for (SprtNode* node = c.m_worldHead; node; node = node->next) ++n;
    return n;
}

}  // namespace

// --- Interrupts and labels

TEST_F(ScriptTest, InterruptsJumpToTheirLabelOrElseTheLastCatchAll) {
    // The label times 10, 30 and 20 are out of order on purpose: the timer value after the jump
    // then tells which label was taken, and the catch-all that comes last in the file is not the
    // one with the latest time.
    const Script labels = {
        op(SPRTOP_WAIT, 0),
        op(SPRTOP_LABEL, 10, {i(-1)}), op(SPRTOP_ISET, 10, {I(0), i(1)}), op(SPRTOP_WAIT, 10),
        op(SPRTOP_LABEL, 30, {i(3)}),  op(SPRTOP_ISET, 30, {I(0), i(3)}), op(SPRTOP_WAIT, 30),
        op(SPRTOP_LABEL, 20, {i(-1)}), op(SPRTOP_ISET, 20, {I(0), i(2)}), op(SPRTOP_WAIT, 20),
        op(SPRTOP_END, 0),
    };
    SprtGroupInf* file = load({labels});
    const struct {
        int16_t n;
        int32_t i0, timer;
    } cases[] = {
        {3, 3, 30},  // its own label, found before the second catch-all
        {7, 2, 20},  // no label 7: the last -1 label
        {-1, 1, 10}, // -1 itself matches the first -1 label
    };
    // A fresh sprite is used for each case, because a taken label leaves the sprite parked behind
    // it with another timer and I0.
    for (const auto& c : cases) {
        SprtInf s;
        // The bind already runs one step, so a frame count of 2 means three steps in total. The
        // sprite is parked on the first wait before the interrupt arrives.
        run(s, file, 0, 2);
        EXPECT_EQ(field(s, "waiting"), 1);
        s.m_pendingInterrupt = c.n;
        // For interrupt 3 this one step finds label 3, sets the timer to 30, runs the ISET due at
        // 30 and parks on the next wait, all before it returns 0.
        EXPECT_EQ(s.runScript(), 0);
        EXPECT_EQ(s.m_i0, c.i0) << c.n;
        EXPECT_EQ(s.m_timer.m_current, c.timer) << c.n;
        EXPECT_EQ(s.m_pendingInterrupt, 0);
        EXPECT_EQ(field(s, "visible"), 1);  // a label shows the sprite
        EXPECT_EQ(field(s, "waiting"), 1);  // and it waits again behind it
    }
}

TEST_F(ScriptTest, AnInterruptWithoutLabelHoldsTheTimerOneFrameAndIsForgotten) {
    // The label belongs to interrupt 3, there is no -1 label, and the IADD is due at 3. That
    // leaves interrupt 4 without a target at just the moment an instruction would run.
    SprtGroupInf* file = load({{op(SPRTOP_ISET, 0, {I(1), i(1)}), op(SPRTOP_IADD, 3, {I(1), i(1)}),
                                op(SPRTOP_LABEL, 30, {i(3)}), op(SPRTOP_ISET, 30, {I(0), i(3)}), op(SPRTOP_WAIT, 30)}});
    SprtInf s;
    run(s, file, 0, 2);
    // The bind's step and two more have each advanced the timer by one, so the next step is the
    // one that would run the IADD at 3.
    ASSERT_EQ(s.m_timer.m_current, 3);
    s.m_pendingInterrupt = 4;
    s.runScript();  // no instruction runs: the one due at 3 waits
    EXPECT_EQ(s.m_i1, 1);
    EXPECT_EQ(s.m_timer.m_current, 3);
    EXPECT_EQ(s.m_pendingInterrupt, 0);
    // With the interrupt gone, the held instruction runs one step late: I1 goes from 1 to 2 and
    // the timer moves on to 4. I0 stays 0 because label 3 was not entered.
    s.runScript();
    EXPECT_EQ(s.m_i1, 2);
    EXPECT_EQ(s.m_timer.m_current, 4);
    EXPECT_EQ(s.m_i0, 0);
}

TEST_F(ScriptTest, AReturnFromAnInterruptWaitsAgainWhereItWaited) {
    // The label body lies at time 50 while the wait lies at 0. A timer of 0 after the return
    // therefore proves that the saved time came back together with the saved position.
    SprtGroupInf* file = load({{op(SPRTOP_ISET, 0, {I(1), i(1)}), op(SPRTOP_WAIT, 0), op(SPRTOP_LABEL, 50, {i(2)}),
                                op(SPRTOP_IADD, 50, {I(0), i(1)}), op(SPRTOP_RETURN, 50), op(SPRTOP_END, 0)}});
    SprtInf s;
    run(s, file, 0, 3);
    EXPECT_EQ(s.m_timer.m_current, 0);  // a waiting sprite's timer stands still
    // Two rounds show that the return point is saved afresh for each interrupt. In each round I0
    // grows by one, and the plain step after it changes nothing since the sprite is parked again.
    for (int k = 1; k <= 2; ++k) {
        s.m_pendingInterrupt = 2;
        EXPECT_EQ(s.runScript(), 0);
        EXPECT_EQ(s.m_i0, k);
        EXPECT_EQ(field(s, "waiting"), 1);
        EXPECT_EQ(s.m_timer.m_current, 0);
        EXPECT_EQ(s.runScript(), 0);
        EXPECT_EQ(s.m_i0, k);
    }
}

TEST_F(ScriptTest, Instruction69HidesWhileItWaits) {
    // The sprite instruction comes first so that there is something to hide: the invisible state
    // seen after the bind can then only come from the hiding wait.
    SprtGroupInf* file = load({{op(SPRTOP_SPRITE, 0, {i(0)}), op(SPRTOP_HIDE_WAIT, 0), op(SPRTOP_LABEL, 5, {i(1)}),
                                op(SPRTOP_ISET, 5, {I(0), i(1)}), op(SPRTOP_WAIT, 5)}});
    SprtInf s;
    run(s, file, 0, 1);
    EXPECT_EQ(field(s, "visible"), 0);
    EXPECT_EQ(field(s, "waiting"), 1);
    s.m_pendingInterrupt = 1;
    // The jump to label 1 makes the sprite visible again, although the script has no instruction
    // of its own for that.
    s.runScript();
    EXPECT_EQ(field(s, "visible"), 1);
    EXPECT_EQ(s.m_i0, 1);
}

TEST_F(ScriptTest, AnInterruptAlsoRedirectsARunningScript) {
    // The first instruction is due at 100 and the label behind it is at 10, so the sprite is
    // running, not waiting, when the interrupt comes. The jump goes forward in the file but sets
    // its own time.
    SprtGroupInf* file = load({{op(SPRTOP_ISET, 100, {I(0), i(9)}), op(SPRTOP_LABEL, 10, {i(4)}),
                                op(SPRTOP_ISET, 10, {I(1), i(4)}), op(SPRTOP_ISET, 12, {I(2), i(5)}), op(SPRTOP_WAIT, 12)}});
    SprtInf s;
    run(s, file, 0, 3);
    s.m_pendingInterrupt = 4;
    s.runScript();
    EXPECT_EQ(s.m_i1, 4);
    // The jump set the timer to 10, the ISET due at 10 ran, and the step then advanced it to 11. A
    // running script keeps counting, unlike one that reaches a wait in the same step.
    EXPECT_EQ(s.m_timer.m_current, 11);
    // The first of these steps sees 11 and runs nothing, the second sees 12 and sets I2. I0 stays
    // 0 because the jump skipped the instruction due at 100.
    s.runScript();
    s.runScript();
    EXPECT_EQ(s.m_i2, 5);
    EXPECT_EQ(s.m_i0, 0);
}

TEST_F(ScriptTest, InterruptNowRunsTheStepAtOnce) {
    // Everything is at time 0, so a single step is enough to get from the wait through the label
    // to the second wait.
    SprtGroupInf* file = load({{op(SPRTOP_WAIT, 0), op(SPRTOP_LABEL, 0, {i(3)}), op(SPRTOP_ISET, 0, {I(0), i(3)}),
                                op(SPRTOP_WAIT, 0)}});
    int32_t id = 0;
    m_ctrl->createSprt(1, nullptr, file, &id, 0, 0);
    // No pass over the world list follows before the check. I0 can be 3 only if the call itself
    // ran the step instead of just leaving the interrupt pending.
    m_ctrl->interruptSprtNow(id, 3);
    EXPECT_EQ(m_ctrl->findSprt(id)->m_i0, 3);
}

// --- Timing

TEST_F(ScriptTest, TheFirstStepRunsInTheBindAndEqualTimesRunInFileOrder) {
    // The two instructions at time 5 do not commute: set then multiply gives 2 * 3 = 6, while the
    // other order would leave 2.
    SprtGroupInf* file = load({{op(SPRTOP_ISET, 0, {I(1), i(1)}), op(SPRTOP_ISET, 5, {I(0), i(2)}),
                                op(SPRTOP_IMUL, 5, {I(0), i(3)}), op(SPRTOP_WAIT, 5)}});
    SprtInf s;
    run(s, file, 0, 0);
    EXPECT_EQ(s.m_i1, 1);
    // The bind's step left the timer at 1, so these four steps see 1 to 4 and the fifth, below,
    // sees 5. An off-by-one in the timer shows up as an I0 that changes too early or too late.
    for (int k = 1; k < 5; ++k) s.runScript();
    EXPECT_EQ(s.m_i0, 0);
    s.runScript();
    EXPECT_EQ(s.m_i0, 6);
}

TEST_F(ScriptTest, TimeFollowsTheGameSpeedUnlessTheSpriteHasItsOwn) {
    const Script plain = {op(SPRTOP_ISET, 10, {I(0), i(1)}), op(SPRTOP_WAIT, 10)};
    const Script own = {op(SPRTOP_OWN_SPEED, 0, {i(1)}), op(SPRTOP_ISET, 10, {I(0), i(1)}), op(SPRTOP_WAIT, 10)};
    SprtGroupInf* file = load({plain, own});
    // With step n seeing the time left by the step before, full speed needs 10 steps to reach time
    // 10 and half speed needs 20. With its own speed the sprite leaves the bind at 0.5, sees 9.5
    // in step 10 and 10.5 in step 11, which is the first to reach 10.
    const struct {
        float speed;
        int32_t script;
        int steps;  // after the bind, up to the step that runs the instruction
    } cases[] = {
        {1.0f, 0, 10},
        {0.5f, 0, 20},
        // The bind's step runs before instruction 86 takes effect; every
        // later step counts one whole frame.
        {0.5f, 1, 11},
        {1.0f, 1, 10},
    };
    for (const auto& c : cases) {
        // The speed has to be set before the bind, since the bind's own step already advances the
        // timer by it.
        g_gameSpeed.m_speed = c.speed;
        SprtInf s;
        run(s, file, c.script, 0);
        int steps = 0;
        // The limit of 100 ends the loop if the instruction does not come due, so a timing error
        // fails the comparison below instead of hanging the test.
        while (s.m_i0 == 0 && steps < 100) {
            s.runScript();
            ++steps;
            EXPECT_EQ(g_gameSpeed.m_speed, c.speed);  // the frame keeps its speed
        }
        EXPECT_EQ(steps, c.steps) << c.speed << " script " << c.script;
    }
}

TEST_F(ScriptTest, AnOwnSpeedFlagSetBeforeAKeepStateBindCountsFromTheBind) {
    SprtGroupInf* file = load({{op(SPRTOP_ISET, 10, {I(0), i(1)}), op(SPRTOP_WAIT, 10)}});
    g_gameSpeed.m_speed = 0.5f;
    SprtInf s;
    s.initialize();
    // The flag is set between initialize and the bind, and the bind that keeps state leaves it
    // alone. The bind's step then already counts a whole frame, which gives 10 steps at half
    // speed, not the 11 of a flag set by the script.
    s.m_flags |= SPRT_OWN_SPEED;
    SprtGroupInf::setScriptKeepState(&s, 0, file);
    int steps = 0;
    while (s.m_i0 == 0 && steps < 100) {
        s.runScript();
        ++steps;
    }
    EXPECT_EQ(steps, 10);
}

TEST_F(ScriptTest, AFrozenSpriteDoesNothingAndTheTickHookCanEndIt) {
    // The jump at time 1 goes back to offset 0 and time 0, so each step after the bind adds one to
    // I0 and leaves the timer at 1.
    SprtGroupInf* file = load({{op(SPRTOP_IADD, 0, {I(0), i(1)}), op(SPRTOP_JUMP, 1, {i(0), i(0)})}});
    SprtInf s;
    run(s, file, 0, 2);
    ASSERT_EQ(s.m_i0, 3);
    // Freezing stops the step before the timer and the script: neither I0 nor the time may move,
    // and the return value still says that the sprite lives on.
    s.m_flags |= SPRT_FROZEN;
    EXPECT_EQ(s.runScript(), 0);
    EXPECT_EQ(s.m_i0, 3);
    EXPECT_EQ(s.m_timer.m_current, 1);
    s.m_flags &= ~SPRT_FROZEN;
    // The hook runs after the instructions of the step: I0 still grows to 4, but its result of 1
    // becomes the step's result and the timer is not advanced.
    s.m_tickHook = [](void*, SprtInf*) -> int32_t { return 1; };
    EXPECT_EQ(s.runScript(), 1);
    EXPECT_EQ(s.m_i0, 4);
    EXPECT_EQ(s.m_timer.m_current, 0);  // the jump set 0 and the step did not advance it
    s.m_tickHook = nullptr;
    // The 1 came from the hook and did not mark the script as ended, so without the hook the same
    // sprite steps on normally.
    EXPECT_EQ(s.runScript(), 0);
}

// --- Variables, destinations and random numbers

TEST_F(ScriptTest, DestinationsThatAreNoVariableWriteTheParameterSlot) {
    // The three instructions are 16 bytes each, an 8-byte header and two 4-byte parameters. Their
    // first parameters therefore lie 16 bytes apart, which the offsets at, at + 16 and at + 32
    // below rely on.
    SprtGroupInf* file = load({
        {op(SPRTOP_ISET, 0, {IF(0), i(5)}), op(SPRTOP_FSET, 0, {FI(0), f(2.5f)}), op(SPRTOP_IADD, 0, {i(40), i(2)}),
         op(SPRTOP_WAIT, 0)},
    });
    SprtInf s;
    run(s, file, 0, 0);
    const uint32_t at = m_built.scriptStart[0] + anm::kInstrOffParams;
    // F0 is no integer destination and I0 no float one: the slots change.
    EXPECT_EQ(s.m_f0, 0.0f);
    EXPECT_EQ(s.m_i0, 0);
    // These writes land in the loaded image, which is shared by all sprites bound to this file,
    // not in the sprite.
    EXPECT_EQ(paramAt(file, at), 5);
    float f1;
    std::memcpy(&f1, file->m_image + at + 16, 4);
    EXPECT_EQ(f1, 2.5f);
    // The literal 40 is both the first operand and the destination: 40 + 2 = 42 replaces it in the
    // slot.
    EXPECT_EQ(paramAt(file, at + 32), 42);
}

TEST_F(ScriptTest, ALiteralLoopCounterCountsDownInTheSharedScript) {
    // The loop's counter is the literal 3, not a variable, so counting it down has to write to the
    // instruction's own parameter. The jump back goes to offset 0 at time 0, hence the whole loop
    // runs within one step.
    SprtGroupInf* file = load({{op(SPRTOP_IADD, 0, {I(1), i(1)}), op(SPRTOP_LOOP, 0, {i(3), i(0), i(0)}), op(SPRTOP_WAIT, 0)}});
    SprtInf first, second;
    run(first, file, 0, 0);
    // The counter goes 3, 2, 1, 0 and the loop falls through at 0, so the body in front of it has
    // run three times.
    EXPECT_EQ(first.m_i1, 3);
    EXPECT_EQ(paramAt(file, m_built.scriptStart[0] + 16 + anm::kInstrOffParams), 0);
    run(second, file, 0, 0);
    // The second sprite finds the counter already used up by the first. Its body runs once on the
    // way to the loop, which does not jump back any more.
    EXPECT_EQ(second.m_i1, 1);
}

TEST_F(ScriptTest, RandomVariablesDrawFromTheGeneratorTheFlagSelects) {
    // One kind of draw: the instruction that makes it, and the same draw made by hand on a copy of
    // the generator. The flag integer says whether the result is in I0 or F0; a double holds
    // either exactly, so one comparison serves both.
    struct Row {
        const char* name;
        Script script;
        double (*expected)(RandInf&);
        bool integer;
    };
    const Row rows[] = {
        {"10010", {op(SPRTOP_FSET, 0, {F(0), varF(SPRTVAR_RAND_ANGLE)})}, [](RandInf& r) { return double(r.getFloatSigned() * kPi); }, false},
        {"10011", {op(SPRTOP_FSET, 0, {F(0), varF(SPRTVAR_RAND_UNIT)})}, [](RandInf& r) { return double(r.getFloat()); }, false},
        {"10012", {op(SPRTOP_FSET, 0, {F(0), varF(SPRTVAR_RAND_SIGNED)})}, [](RandInf& r) { return double(r.getFloatSigned()); }, false},
        {"10022 float", {op(SPRTOP_FSET, 0, {F(0), varF(SPRTVAR_RAND_U32)})}, [](RandInf& r) { return double(float(r.getU32())); }, false},
        {"10022 integer", {op(SPRTOP_ISET, 0, {I(0), var(SPRTVAR_RAND_U32)})}, [](RandInf& r) { return double(int32_t(r.getU32())); }, true},
        {"40", {op(SPRTOP_IRAND, 0, {I(0), i(7)})}, [](RandInf& r) { return double(r.getU32() % 7); }, true},
        {"41", {op(SPRTOP_FRAND, 0, {F(0), f(3)})}, [](RandInf& r) { return double(r.getFloat() * 3.0f); }, false},
    };
    std::vector<Script> scripts;
    // Each row yields two scripts, first the plain one and then one that switches to the free
    // generator. Row k thus has the indices 2k and 2k + 1, which the loop below uses to bind them.
    for (const Row& r : rows) {
        Script game = r.script;
        game.push_back(op(SPRTOP_WAIT, 0));
        Script withFree = {op(SPRTOP_FREE_RANDOM, 0, {i(1)})};
        withFree.insert(withFree.end(), game.begin(), game.end());
        scripts.push_back(game);
        scripts.push_back(withFree);
    }
    SprtGroupInf* file = load(scripts);
    for (size_t k = 0; k < std::size(rows); ++k) {
        for (bool free : {false, true}) {
            RandInf& used = free ? g_randFree : g_rand;
            RandInf& other = free ? g_rand : g_randFree;
            // The copy must be taken before the bind, because the bind's step already makes the
            // draw. Afterwards the copy makes the same draw and has to give the same value.
            RandInf expect = used;
            const int32_t otherSteps = other.m_steps;
            SprtInf s;
            s.initialize();
            SprtGroupInf::setScript(file, &s, int32_t(2 * k + (free ? 1 : 0)));
            const double got = rows[k].integer ? double(s.m_i0) : double(s.m_f0);
            EXPECT_EQ(got, rows[k].expected(expect)) << rows[k].name << (free ? " free" : " game");
            // Equal states show that the script drew as often as expected, even where the values
            // alone would agree. The unchanged step count of the other generator shows that it was
            // not touched.
            EXPECT_EQ(used.m_state, expect.m_state) << rows[k].name;
            EXPECT_EQ(other.m_steps, otherSteps) << rows[k].name;
        }
    }
}

TEST_F(ScriptTest, FlagsSetBeforeTheBindAreClearedSoTheGameGeneratorIsUsed) {
    SprtGroupInf* file = load({{op(SPRTOP_FSET, 0, {F(0), varF(SPRTVAR_RAND_UNIT)}), op(SPRTOP_WAIT, 0)}});
    const int32_t game = g_rand.m_steps, free = g_randFree.m_steps;
    SprtInf s;
    s.initialize();
    // The flag is set before setScript, which clears it. The keep-state bind would be the one to
    // use for flags that have to survive.
    s.m_flags2 = SPRT2_FREE_RANDOM;
    SprtGroupInf::setScript(file, &s, 0);
    // One float draw takes two steps of the generator, so the game generator moves on by 2 and the
    // free one stays where it was.
    EXPECT_EQ(g_rand.m_steps, game + 2);
    EXPECT_EQ(g_randFree.m_steps, free);
}

TEST_F(ScriptTest, Opcode102PicksFromARangeWithTheGameGenerator) {
    // The first script asks for the free generator and then picks from three sprites starting at
    // 4. The expected values are still computed from the game generator, because this instruction
    // ignores the flag.
    SprtGroupInf* file = load({{op(SPRTOP_FREE_RANDOM, 0, {i(1)}), op(SPRTOP_RANDOM_SPRITE, 0, {i(4), i(3)}), op(SPRTOP_WAIT, 0)},
                               {op(SPRTOP_RANDOM_SPRITE, 0, {i(2), i(0)}), op(SPRTOP_WAIT, 0)}},
                              8);
    bool seen[8] = {};
    for (int k = 0; k < 40; ++k) {
        // The copy predicts the pick: 4 plus the draw modulo 3 gives 4, 5 or 6. The real generator
        // moves on with each bind, so the next round starts from a new state.
        RandInf expect = g_rand;
        SprtInf s;
        run(s, file, 0, 0);
        EXPECT_EQ(s.m_spriteIndex, int16_t(4 + expect.getU32() % 3));
        ASSERT_GE(s.m_spriteIndex, 4);
        // This has to be an ASSERT, since the index is used on the array in the next line.
        ASSERT_LE(s.m_spriteIndex, 6);
        seen[s.m_spriteIndex] = true;
    }
    EXPECT_TRUE(seen[4] && seen[5] && seen[6]);
    const int32_t steps = g_rand.m_steps;
    SprtInf s;
    run(s, file, 1, 0);
    // A modulo by the count of 0 would be undefined, so the first sprite, 2, is taken without a
    // draw. The step count checked next confirms that the sequence of the game's random numbers is
    // not disturbed.
    EXPECT_EQ(s.m_spriteIndex, 2);  // a range of 0 takes the first and draws nothing
    EXPECT_EQ(g_rand.m_steps, steps);
}

TEST_F(ScriptTest, CameraVariablesAndDrift) {
    // The values are all different, so a component read from the wrong place shows up in the sums.
    // The variables are taken from camera 2.
    g_mother.m_cameras[2].m_pos = {1, 2, 3};
    g_mother.m_cameras[2].m_viewDir = {0, 0.5f, 1};
    g_mother.m_cameras[2].m_drift = {1, -2, 0.5f};
    SprtGroupInf* file = load({{op(SPRTOP_FADD3, 0, {F(0), varF(SPRTVAR_CAMERA_X + 2), varF(SPRTVAR_VIEW_X + 1)}),
                                op(SPRTOP_FSET, 0, {F(1), varF(SPRTVAR_CAMERA_X)}), op(SPRTOP_CAMERA_DRIFT, 0, {i(1)}),
                                op(SPRTOP_WAIT, 0)}});
    SprtInf s;
    s.m_basePos = {10, 10, 10};
    run(s, file, 0, 2);
    // The sum of the camera's z, 3, and the view direction's y, 0.5.
    EXPECT_FLOAT_EQ(s.m_f0, 3.5f);
    EXPECT_FLOAT_EQ(s.m_f1, 1.0f);
    // The drift is added once per step, and the bind plus two frames make three steps: 10 + 3 * 1
    // = 13, 10 - 3 * 2 = 4 and 10 + 3 * 0.5 = 11.5. The base position set before the bind survives
    // it.
    EXPECT_FLOAT_EQ(s.m_basePos.x, 13);
    EXPECT_FLOAT_EQ(s.m_basePos.y, 4);
    EXPECT_FLOAT_EQ(s.m_basePos.z, 11.5f);
}

// --- Sprites, hooks and the special function

TEST_F(ScriptTest, NegativeSpritesComeFromTheTextLayersFileAndTheHookPicksTheNumber) {
    ScriptTest::AnimFile own{0, "own.anm", {entry({{op(SPRTOP_SPRITE, 0, {i(-1)}), op(SPRTOP_WAIT, 0)},
                                                   {op(SPRTOP_SPRITE, 0, {i(1)}), op(SPRTOP_WAIT, 0)}})}};
    ScriptTest::AnimFile text{kSprtTextLayerSlot, "ascii.anm", {entry({}, 265)}};
    loadFiles({own, text});
    SprtGroupInf* file = m_ctrl->anim(0);
    SprtInf s;
    run(s, file, 0, 0);
    // The sprite entry belongs to the text layer's file, while m_file still points to the file the
    // script came from. Code that uses both must not assume that they belong together.
    EXPECT_EQ(s.m_sprite, &m_ctrl->anim(kSprtTextLayerSlot)->m_sprites[kSprtTextLayerSprite]);
    EXPECT_EQ(s.m_file, file);

    s.initialize();
    // The hook gets the number from the script and returns the one to use, here 1 + 1 = 2. It must
    // be in place before the bind, whose first step already selects the sprite, and the bind must
    // be the one that keeps state.
    s.m_changeHook = [](void*, SprtInf*, int32_t n) { return n + 1; };
    SprtGroupInf::setScriptKeepState(&s, 1, file);
    EXPECT_EQ(s.m_spriteIndex, 2);

    // The slot has to be empty before t is bound, because the text layer's file is looked up when
    // the sprite instruction runs.
    m_ctrl->releaseAnim(kSprtTextLayerSlot);
    SprtInf t;
    run(t, file, 0, 0);
    EXPECT_EQ(t.m_sprite, nullptr);  // no text layer: nothing is selected
    EXPECT_EQ(field(t, "visible"), 1);
}

TEST_F(ScriptTest, RenderMode10StartsTheSpecialFunction) {
    // Static, so that the lambda below can count without a capture. It is set to 0 by hand because
    // a static keeps its value when the test is repeated in one process.
    static int calls;
    calls = 0;
    g_sprtSpecialStart = [](SprtInf*) {
        ++calls;
        return 0;
    };
    SprtGroupInf* file = load({{op(SPRTOP_RENDER_MODE, 0, {i(10)}), op(SPRTOP_RENDER_MODE, 0, {i(42)}),
                                op(SPRTOP_RENDER_MODE, 0, {i(9)}), op(SPRTOP_WAIT, 0)}});
    SprtInf s;
    run(s, file, 0, 0);
    // Modes 10 and 42 each start the function and mode 9 does not. Setting the mode is what
    // triggers the call, so two such instructions in one step give two calls.
    EXPECT_EQ(calls, 2);
}

TEST_F(ScriptTest, RestartUndoesBothFlipsAndKeepsTheUvScrollInterpolations) {
    // Both interpolations last 50 frames, far longer than the test, so one that is not running
    // after the restart was stopped and did not just finish.
    SprtGroupInf* file = load({{op(SPRTOP_FLIP_X, 0), op(SPRTOP_FLIP_Y, 0), op(SPRTOP_SCALE_TO, 0, {i(50), i(0), f(3), f(3)}),
                                op(SPRTOP_UV_SPEED_U_TO, 0, {i(50), i(0), f(1)}), op(SPRTOP_WAIT, 0)},
                               {op(SPRTOP_WAIT, 0)}});
    SprtInf s;
    run(s, file, 0, 0);
    // Known values with the signs that belong to the two flips. The restart takes back the flips
    // by changing the signs, which leaves 2 and 3, and does not reset the scale to 1.
    s.m_scale = {-2, -3};
    SprtGroupInf::restartScript(&s, file, 1);
    EXPECT_EQ(s.m_scale.x, 2);
    EXPECT_EQ(s.m_scale.y, 3);
    // The exact comparison also shows that both flip bits are gone. The waiting bit is there
    // because the restart runs the first step of script 1, which is a wait.
    EXPECT_EQ(s.m_flags & 0xFFFFu, SPRT_SHOWN | SPRT_ROTATION_DIRTY | SPRT_WAITING);
    EXPECT_EQ(s.m_scriptIndex, 1);
    EXPECT_FALSE(s.m_scaleInterp.isRunning());
    EXPECT_TRUE(s.m_uvScrollSpeedUInterp.isRunning());
}

TEST_F(ScriptTest, UvCornersFromTheScreen) {
    SprtGroupInf* file = load({
        {op(SPRTOP_SPRITE, 0, {i(0)}), op(SPRTOP_POS, 0, {f(100), f(120), f(0)}), op(SPRTOP_UV_FROM_SCREEN, 0),
         op(SPRTOP_WAIT, 0)},
        // Negative coordinates become 0.
        {op(SPRTOP_SPRITE, 0, {i(0)}), op(SPRTOP_UV_FROM_SCREEN, 0), op(SPRTOP_WAIT, 0)},
        // Mode 1 turns the corners.
        {op(SPRTOP_SPRITE, 0, {i(0)}), op(SPRTOP_RENDER_MODE, 0, {i(1)}), op(SPRTOP_ANGLE, 0, {f(0), f(0), f(kPi / 2)}),
         op(SPRTOP_POS, 0, {f(100), f(100), f(0)}), op(SPRTOP_UV_FROM_SCREEN, 0), op(SPRTOP_WAIT, 0)},
        // 99 follows the sprite every step.
        {op(SPRTOP_SPRITE, 0, {i(0)}), op(SPRTOP_UV_FOLLOW_SCREEN, 0, {i(1)}), op(SPRTOP_POS, 1, {f(200), f(120), f(0)}),
         op(SPRTOP_WAIT, 1)},
    });
    // The sprite is 16 by 16, so its corners lie 8 pixels around its position, and the 640 by 480
    // screen scales them to UV. Position (100, 120) gives 92 / 640 and 112 / 480 for the top left.
    // Turned by a quarter, the top left offset (-8, -8) becomes (8, -8), hence 108 and 92 around
    // (100, 100).
    const struct {
        int32_t script;
        int frames;
        platform::Vec2 tl, br;
    } cases[] = {
        {0, 0, {92 / 640.0f, 112 / 480.0f}, {108 / 640.0f, 128 / 480.0f}},
        {1, 0, {0, 0}, {8 / 640.0f, 8 / 480.0f}},
        {2, 0, {108 / 640.0f, 92 / 480.0f}, {92 / 640.0f, 108 / 480.0f}},
        {3, 0, {0, 0}, {8 / 640.0f, 8 / 480.0f}},
        {3, 1, {192 / 640.0f, 112 / 480.0f}, {208 / 640.0f, 128 / 480.0f}},
    };
    for (const auto& c : cases) {
        SprtInf s;
        run(s, file, c.script, c.frames);
        // Corner 0 is the top left and corner 3 the bottom right. The follow script is run with 0
        // and 1 frames to see the corners both before and after its move at time 1.
        EXPECT_NEAR(s.m_uv[0].x, c.tl.x, 1e-5) << c.script;
        EXPECT_NEAR(s.m_uv[0].y, c.tl.y, 1e-5) << c.script;
        EXPECT_NEAR(s.m_uv[3].x, c.br.x, 1e-5) << c.script;
        EXPECT_NEAR(s.m_uv[3].y, c.br.y, 1e-5) << c.script;
    }
}

TEST_F(ScriptTest, PositionMovesAddressTheOffsetUnderBit9) {
    // Both instructions are due at 1, so the bind runs neither of them. That leaves room to set
    // the flag after the bind, which clears flags set earlier.
    SprtGroupInf* file = load({{op(SPRTOP_POS, 1, {f(4), f(5), f(6)}), op(SPRTOP_MOVE_TO, 1, {i(2), i(0), f(8), f(0), f(0)}),
                                op(SPRTOP_WAIT, 1)}});
    SprtInf s;
    run(s, file, 0, 0);
    s.m_flags |= SPRT_OFFSET_MOVES;
    // The position instruction writes (4, 5, 6) to the offset, and the move over two frames starts
    // from there and takes its first step at once: x is 6, and z is 3 on its way from 6 to 0.
    s.runScript();
    EXPECT_EQ(s.m_pos.x, 0);
    EXPECT_EQ(s.m_offsetPos.x, 6);  // halfway from 4 to 8
    EXPECT_EQ(s.m_offsetPos.z, 3);
}

TEST_F(ScriptTest, EmbeddedArraysSetUpRunAndInterrupt) {
    SprtGroupInf* file = load({{op(SPRTOP_WAIT, 0)},
                               {op(SPRTOP_SPRITE, 0, {i(2)}), op(SPRTOP_WAIT, 0), op(SPRTOP_LABEL, 0, {i(1)}),
                                op(SPRTOP_IADD, 0, {I(0), i(1)}), op(SPRTOP_WAIT, 0)},
                               {op(SPRTOP_SPRITE, 0, {i(3)}), op(SPRTOP_IADD, 0, {I(1), i(1)}), op(SPRTOP_JUMP, 1, {i(12), i(0)})}});
    SprtInf sprites[2];
    // The sprites get consecutive scripts starting at 1: sprite 0 runs script 1 and sprite 1 runs
    // script 2. Their first steps run here, so the sprite numbers are known right after the call.
    SprtInf::setupScripts(sprites, 2, file, 1);
    EXPECT_EQ(sprites[0].m_baseSpriteIndex, 2);
    EXPECT_EQ(sprites[1].m_baseSpriteIndex, 3);
    EXPECT_EQ(sprites[0].m_fontSize[0], 16);
    EXPECT_TRUE(sprites[0].isReady());
    // The interrupt is only left pending here and takes effect in the next runScripts.
    SprtInf::interruptScripts(sprites, 2, 1);
    SprtInf::runScripts(sprites, 2);
    EXPECT_EQ(sprites[0].m_i0, 1);
    EXPECT_EQ(sprites[1].m_i1, 1);  // no label 1: this frame runs nothing
    SprtInf::runScripts(sprites, 2);
    // Now the jump due at 1 runs. It goes to offset 12, just behind the 12-byte sprite
    // instruction, and back to time 0, so the IADD runs again in the same step.
    EXPECT_EQ(sprites[1].m_i1, 2);
    SprtInf unbound;
    EXPECT_FALSE(unbound.isReady());
}

// --- Children

TEST_F(ScriptTest, ChildrenAndCopiesAreCreatedOnTheirLists) {
    // Script 0 sets its position and angle before it creates anything, because the copies take
    // over the values the parent has at that moment. Script 1 only waits and so leaves the
    // inherited values as they are.
    SprtGroupInf* file = load({
        {op(SPRTOP_POS, 0, {f(1), f(2), f(3)}), op(SPRTOP_ANGLE, 0, {f(0), f(0), f(0.5f)}), op(SPRTOP_CHILD, 0, {i(1)}),
         op(SPRTOP_CHILD_FRONT, 0, {i(1)}), op(SPRTOP_CHILD_UI, 0, {i(1)}), op(SPRTOP_CHILD_UI_FRONT, 0, {i(1)}),
         op(SPRTOP_COPY, 0, {i(1)}), op(SPRTOP_CHILD_AT, 0, {i(1), f(5), f(6)}), op(SPRTOP_COPY_AT, 0, {i(1), f(7), f(8)}),
         op(SPRTOP_WAIT, 0)},
        {op(SPRTOP_WAIT, 0)},
    });
    const platform::Vec3 at{10, 20, 0};
    int32_t id = 0;
    // The position goes to the parent's base position, while the script's own position (1, 2, 3)
    // stays separate. The copies below show both.
    m_ctrl->createSprt(3, &at, file, &id, 0, 0);
    SprtInf* parent = m_ctrl->findSprt(id);
    ASSERT_NE(parent, nullptr);

    std::vector<SprtInf*> world, ui;
    for (SprtNode* n = m_ctrl->m_worldHead; n; n = n->next) world.push_back(n->sprite);
    for (SprtNode* n = m_ctrl->m_uiHead; n; n = n->next) ui.push_back(n->sprite);
    // The parent is linked after its first step has made the children.
    ASSERT_EQ(world.size(), 6u);
    ASSERT_EQ(ui.size(), 2u);
    EXPECT_EQ(world.back(), parent);
    // The front child is placed at the head of the list. The other children and the copies follow
    // in the order of their instructions, ahead of the parent at the end.
    SprtInf* front = world[0];
    SprtInf* tail = world[1];
    SprtInf* copy = world[2];
    SprtInf* childAt = world[3];
    SprtInf* copyAt = world[4];
    for (SprtInf* c : {front, tail, childAt, ui[0], ui[1]}) {
        EXPECT_EQ(c->m_parent, parent);
        EXPECT_EQ(c->m_scriptIndex, 1);
        EXPECT_EQ(c->m_layer, 3);
    }
    int family = 0;
    // The family list holds the five children from both the world and the UI list. The two copies
    // are not in it, so an operation that walks the family does not reach them.
    for (SprtNode* n = parent->m_familyNode.next; n; n = n->next) ++family;
    EXPECT_EQ(family, 5);
    EXPECT_EQ(childAt->m_offsetPos.x, 5);
    EXPECT_EQ(childAt->m_offsetPos.y, 6);
    // A copy has no parent to take its place from, so it carries the parent's base position, angle
    // and layer itself.
    for (SprtInf* c : {copy, copyAt}) {
        EXPECT_EQ(c->m_parent, nullptr);
        EXPECT_EQ(c->m_layer, 3);
        EXPECT_EQ(c->m_basePos.y, 20);
        EXPECT_EQ(c->m_angle.z, 0.5f);
    }
    // The parent's script position becomes the copy's offset. The variant with coordinates
    // replaces x and y by 7 and 8 but keeps the parent's z of 3.
    EXPECT_EQ(copy->m_offsetPos.x, 1);
    EXPECT_EQ(copy->m_offsetPos.z, 3);
    EXPECT_EQ(copyAt->m_offsetPos.x, 7);
    EXPECT_EQ(copyAt->m_offsetPos.y, 8);
    EXPECT_EQ(copyAt->m_offsetPos.z, 3);
    // No script here has the index -1, and yet a child is found: -1 asks for a child regardless of
    // its script.
    EXPECT_EQ(parent->findChild(-1)->m_parent, parent);
}

TEST_F(ScriptTest, EmbeddedSpritesWithoutAManagerCreateNoChildren) {
    SprtGroupInf* file = load({{op(SPRTOP_CHILD, 0, {i(0)}), op(SPRTOP_COPY_AT, 0, {i(0), f(1), f(1)}), op(SPRTOP_ISET, 0, {I(0), i(1)}),
                                op(SPRTOP_WAIT, 0)}});
    // The manager is taken away only for the bind, whose step runs the creating instructions, and
    // is put back before the checks.
    g_sprtCtrl = nullptr;
    SprtInf s;
    run(s, file, 0, 0);
    g_sprtCtrl = m_ctrl.get();
    // The ISET behind the two creating instructions did run, so a missing manager makes them do
    // nothing and does not end the script.
    EXPECT_EQ(s.m_i0, 1);
    EXPECT_EQ(worldCount(*m_ctrl), 0u);
}

// --- Ring and arc vertex blocks

TEST_F(ScriptTest, ARingOfFiveSegmentsClosesOnItsFirst) {
    // I0 is the number of points, I1 the span of v, the x scale the width of the band and the y
    // scale its middle radius. The band thus reaches from 10 - 2 = 8 to 10 + 2 = 12 around (100,
    // 100).
    SprtGroupInf* file = load({{op(SPRTOP_ISET, 0, {I(0), i(5)}), op(SPRTOP_ISET, 0, {I(1), i(2)}), op(SPRTOP_SCALE, 0, {f(4), f(10)}),
                                op(SPRTOP_POS, 0, {f(100), f(100), f(7)}), op(SPRTOP_COLOR2, 0, {i(1), i(2), i(3)}),
                                op(SPRTOP_USE_COLOR2, 0, {i(1)}), op(SPRTOP_RING, 0, {i(5)}), op(SPRTOP_WAIT, 0)}});
    SprtInf s;
    s.m_basePos = {0, 0, 0};
    run(s, file, 0, 0);
    ASSERT_NE(s.m_vertices, nullptr);
    // Five points make four steps of a quarter turn, and the fifth falls on the first to close the
    // ring. The v values rise by 2 / 4 = 0.5 per point, so the closing point has v 2 and not 0,
    // although its place is the same.
    const float outerX[] = {112, 100, 88, 100, 112};
    const float outerY[] = {100, 112, 100, 88, 100};
    const float innerX[] = {108, 100, 92, 100, 108};
    const float v[] = {0, 0.5f, 1, 1.5f, 2};
    for (int k = 0; k < 5; ++k) {
        // Vertices come in pairs, the outer one at the even index and the inner one behind it,
        // both with the same v.
        const sprtVERTEXC& o = s.m_vertices[2 * k];
        const sprtVERTEXC& in = s.m_vertices[2 * k + 1];
        EXPECT_NEAR(o.x, outerX[k], 1e-4) << k;
        EXPECT_NEAR(o.y, outerY[k], 1e-4) << k;
        EXPECT_NEAR(in.x, innerX[k], 1e-4) << k;
        EXPECT_EQ(o.z, 7);
        EXPECT_EQ(o.rhw, 1);
        EXPECT_EQ(o.color, 0x00010203u);
        EXPECT_FLOAT_EQ(o.v, v[k]) << k;
        EXPECT_FLOAT_EQ(in.v, v[k]) << k;
    }
}

TEST_F(ScriptTest, AnArcSpansAngleXAroundAngleZ) {
    // The x angle is the whole span, a quarter turn, and the z angle of 0 its middle. Width 2
    // around radius 10 gives the radii 11 and 9.
    SprtGroupInf* file = load({{op(SPRTOP_ISET, 0, {I(0), i(3)}), op(SPRTOP_ISET, 0, {I(1), i(1)}), op(SPRTOP_SCALE, 0, {f(2), f(10)}),
                                op(SPRTOP_ANGLE, 0, {f(kPi / 2), f(0), f(0)}), op(SPRTOP_ARC, 0, {i(3)}), op(SPRTOP_WAIT, 0)}});
    SprtInf s;
    run(s, file, 0, 0);
    ASSERT_NE(s.m_vertices, nullptr);
    for (int k = 0; k < 3; ++k) {
        // Three points leave two gaps, so the points lie at -45, 0 and 45 degrees. Unlike the
        // ring, the last point does not return to the first.
        const float a = -kPi / 4 + k * kPi / 4;
        EXPECT_NEAR(s.m_vertices[2 * k].x, 11 * std::cos(a), 1e-4) << k;
        EXPECT_NEAR(s.m_vertices[2 * k].y, 11 * std::sin(a), 1e-4) << k;
        EXPECT_NEAR(s.m_vertices[2 * k + 1].x, 9 * std::cos(a), 1e-4) << k;
        EXPECT_FLOAT_EQ(s.m_vertices[2 * k].v, 0.5f * k);
    }
}

TEST_F(ScriptTest, ASegmentCountBeyondTheBlockWritesOnlyWhatFits) {
    // The block is sized by the ring or arc instruction, but the number of points is read from I0,
    // which the script changes afterwards. The scripts cover too many points, the largest int, a
    // drawing mode without a block, and negative numbers for both.
    SprtGroupInf* file = load({
        {op(SPRTOP_RING, 0, {i(2)}), op(SPRTOP_ISET, 0, {I(0), i(1000)}), op(SPRTOP_ISET, 0, {I(1), i(1)}), op(SPRTOP_WAIT, 0)},
        {op(SPRTOP_ARC, 0, {i(1)}), op(SPRTOP_ISET, 0, {I(0), i(INT32_MAX)}), op(SPRTOP_WAIT, 0)},
        {op(SPRTOP_RENDER_MODE, 0, {i(9)}), op(SPRTOP_ISET, 0, {I(0), i(8)}), op(SPRTOP_WAIT, 0)},
        {op(SPRTOP_RING, 0, {i(-5)}), op(SPRTOP_ISET, 0, {I(0), i(INT32_MIN)}), op(SPRTOP_WAIT, 0)},
    });
    for (int32_t n = 0; n < 4; ++n) {
        SprtInf s;
        run(s, file, n, 3);  // the sanitizers see any write past the block
        // Each point takes two vertices: 2 points give 4 and 1 point gives 2. Script 2 asks for no
        // block and script 3 for a negative one, and both end up with a capacity of 0.
        EXPECT_EQ(s.m_vertexCapacity, n == 0 ? 4 : n == 1 ? 2 : 0);
        if (n == 0) {
            // The last vertex of the block is filled as well: a count of 1000 is cut down to what
            // fits, and the block is not just left unwritten.
            EXPECT_EQ(s.m_vertices[3].rhw, 1.0f);
        }
    }
}

// --- Damaged scripts

TEST_F(ScriptTest, DamagedInstructionsEndTheScript) {
    const Script three = {op(SPRTOP_ISET, 0, {I(0), i(1)}), op(SPRTOP_ISET, 1, {I(0), i(2)}), op(SPRTOP_WAIT, 5)};
    struct Row {
        const char* name;
        uint16_t size;  // of the second instruction
    };
    // The first two sizes are smaller than the 8-byte header, and 0 would also keep the script on
    // the same instruction for ever. The third would lead past the end of the image.
    const Row rows[] = {{"size below the header", 4}, {"size 0", 0}, {"size past the file", 0xFFFF}};
    for (const Row& r : rows) {
        SprtGroupInf* file = load({three});
        // The first ISET is 16 bytes long, so the second instruction starts at offset 16. Only its
        // size is changed; its time of 1 stays.
        anm::put16(file->m_image + m_built.scriptStart[0] + 16 + anm::kInstrOffSize, r.size);
        SprtInf s;
        run(s, file, 0, 0);
        // The instruction in front of the damaged one still runs in the bind. I0 stays 1 at the
        // end because the damaged instruction is not carried out, though its parameters are
        // intact.
        EXPECT_EQ(s.m_i0, 1) << r.name;
        EXPECT_EQ(s.runScript(), 1) << r.name;
        EXPECT_EQ(field(s, "ended"), 1) << r.name;
        EXPECT_EQ(s.m_i0, 1) << r.name;
        // The image was changed in place, so the next round needs a fresh one: the slot is
        // released and the archive closed before load runs again.
        m_ctrl->releaseAnim(0);
        g_arcFile.close();
    }
}

TEST_F(ScriptTest, ADamagedInstructionEndsTheScriptHiddenOnlyWhenItComesDue) {
    // A damaged terminator at time 5: the sprite shows its first frames and
    // is hidden when the terminator is reached, as by instruction -1.
    const Script script = {op(SPRTOP_SPRITE, 0, {i(0)}), op(SPRTOP_ISET, 0, {I(0), i(1)}), op(SPRTOP_END, 5)};
    const uint16_t sizes[] = {0, 4, 0xFFFF};
    for (uint16_t size : sizes) {
        SCOPED_TRACE(size);
        SprtGroupInf* file = load({script});
        // The terminator lies behind the 12-byte sprite instruction and the 16-byte ISET, at
        // offset 28.
        anm::put16(file->m_image + m_built.scriptStart[0] + 12 + 16 + anm::kInstrOffSize, size);
        SprtInf s;
        run(s, file, 0, 0);
        EXPECT_EQ(s.m_i0, 1);
        // These steps see the times 1 to 4, when the terminator is not due yet. The damage must
        // not be acted on when the script merely arrives at the instruction.
        for (int frame = 1; frame < 5; ++frame) {
            EXPECT_EQ(s.runScript(), 0) << frame;
            EXPECT_NE(s.m_flags & SPRT_VISIBLE, 0u) << frame;
        }
        EXPECT_EQ(s.runScript(), 1);
        EXPECT_EQ(field(s, "ended"), 1);
        EXPECT_EQ(s.m_flags & SPRT_VISIBLE, 0u);
        m_ctrl->releaseAnim(0);
        g_arcFile.close();
    }
}

TEST_F(ScriptTest, AParkedWaitIsJudgedAgainAtEveryStep) {
    // Scripts write into the file image, also over the header of the wait
    // a sprite is parked on: the next step sees what is there now.
    const Script script = {op(SPRTOP_SPRITE, 0, {i(0)}), op(SPRTOP_WAIT, 0)};
    const uint32_t wait = 12;  // behind the sprite instruction
    struct Row {
        const char* name;
        uint32_t at;
        uint16_t value;
        int ended;
    };
    // An opcode of 0xFFFF is -1 as a signed 16-bit value, the end instruction. In the last row the
    // wait becomes due at 9 while the parked sprite's timer is still 0, so nothing ends and the
    // sprite stays visible.
    const Row rows[] = {
        {"size below the header", anm::kInstrOffSize, 4, 1},
        {"size past the file", anm::kInstrOffSize, 0xFFFF, 1},
        {"turned into -1", anm::kInstrOffOpcode, 0xFFFF, 1},
        {"due later", anm::kInstrOffTime, 9, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SprtGroupInf* file = load({script});
        SprtInf s;
        run(s, file, 0, 3);
        // The image may be changed only once the sprite is parked, otherwise the test would show
        // the first reading of the wait and not a later one.
        ASSERT_EQ(field(s, "waiting"), 1);
        anm::put16(file->m_image + m_built.scriptStart[0] + wait + r.at, r.value);
        EXPECT_EQ(s.runScript(), r.ended);
        EXPECT_EQ(field(s, "ended"), r.ended);
        EXPECT_EQ(s.m_flags & SPRT_VISIBLE, r.ended ? 0u : SPRT_VISIBLE);
        m_ctrl->releaseAnim(0);
        g_arcFile.close();
    }
}

TEST_F(ScriptTest, ParametersPastTheEndOfTheFileEndTheScript) {
    // The script is the file's last: behind it only the texture name "@".
    SprtGroupInf* file = load({{op(SPRTOP_ISET, 0, {I(0), i(1)}), op(SPRTOP_POS, 1)}});
    // Checks the layout the test depends on: 16 bytes for the ISET, 8 for the bare header and 2
    // for "@" with its terminating zero. Only 2 of the 12 bytes needed are left.
    ASSERT_EQ(file->m_imageSize, m_built.scriptStart[0] + 16 + 8 + 2);
    SprtInf s;
    EXPECT_EQ(run(s, file, 0, 1), 1);
    EXPECT_EQ(s.m_pos.x, 0);
}

TEST_F(ScriptTest, JumpsOutsideTheScriptEndIt) {
    const int32_t far = 1 << 20;
    // The conditional jumps compare 1 with 1 so that they are taken, and the loop counter of 5 is
    // high enough to jump back. The bad target, not the condition, is then what decides the
    // outcome.
    SprtGroupInf* file = load({
        {op(SPRTOP_JUMP, 0, {i(-8), i(0)})},
        {op(SPRTOP_JUMP, 0, {i(far), i(0)})},
        {op(SPRTOP_IJEQ, 0, {i(1), i(1), i(-100), i(0)})},
        {op(SPRTOP_FJGE, 0, {f(1), f(1), i(far), i(0)})},
        {op(SPRTOP_LOOP, 0, {i(5), i(INT32_MIN), i(0)})},
        {op(SPRTOP_RETURN, 0)},  // no interrupt saved a return point
        {op(SPRTOP_ISET, 0, {I(0), i(1)})},  // runs off its end into the next script
        {op(SPRTOP_WAIT, 0)},
    });
    for (int32_t n = 0; n < 6; ++n) {
        SprtInf s;
        run(s, file, n, 0);
        EXPECT_EQ(field(s, "ended"), 1) << n;
    }
    SprtInf s;
    // Script 6 has no end instruction, and the instruction that follows it in the file is the wait
    // of script 7. Running on into it is allowed as long as it stays within the file, so the
    // sprite ends up waiting.
    run(s, file, 6, 2);
    EXPECT_EQ(s.m_i0, 1);
    EXPECT_EQ(field(s, "waiting"), 1);
}

TEST_F(ScriptTest, TheLabelSearchStopsAtTheEndOfTheFile) {
    // No -1 ends this script: the search walks to the end of the file.
    SprtGroupInf* file = load({{op(SPRTOP_WAIT, 0), op(SPRTOP_LABEL, 0, {i(1)})}});
    SprtInf s;
    run(s, file, 0, 1);
    s.m_pendingInterrupt = 2;
    // A search without a result is no error: the interrupt is dropped and the sprite stays where
    // it was, ready for the next one.
    EXPECT_EQ(s.runScript(), 0);
    EXPECT_EQ(s.m_pendingInterrupt, 0);
    s.m_pendingInterrupt = 1;
    EXPECT_EQ(s.runScript(), 1);  // behind label 1 lies the end of the file
}

TEST_F(ScriptTest, ChildrenThatMakeChildrenInTheirFirstStepStopAtTheLimits) {
    // Script 0 makes one child of its own kind per step, which tests the depth. Script 1 makes a
    // copy and a child, so its number doubles with each level and the depth limit alone would not
    // hold it.
    SprtGroupInf* file = load({{op(SPRTOP_CHILD, 0, {i(0)}), op(SPRTOP_WAIT, 0)},
                               {op(SPRTOP_COPY, 0, {i(1)}), op(SPRTOP_CHILD, 0, {i(1)}), op(SPRTOP_WAIT, 0)}});
    int32_t id = 0;
    m_ctrl->createSprt(0, nullptr, file, &id, 0, 0);
    // The chain is as long as the nesting limit, plus the root, which is no child.
    EXPECT_EQ(worldCount(*m_ctrl), size_t(kSprtMaxChildNesting) + 1);
    // Two children each, 64 deep, would never end: one step makes at most
    // the step limit.
    m_ctrl->createSprt(0, nullptr, file, &id, 1, 0);
    // The sprites of the first chain are still in the list. The second call adds its root and as
    // many sprites as one step may create, so the count starts afresh for each creation from
    // outside.
    EXPECT_EQ(worldCount(*m_ctrl), size_t(kSprtMaxChildNesting) + 1 + size_t(kSprtMaxChildrenPerStep) + 1);
}

TEST_F(ScriptTest, ChildrenThatMakeChildrenInTheSamePassStopAtThePassLimit) {
    // Each child, stepped later in the same pass, makes the next: two such
    // chains would keep the pass going for ever.
    SprtGroupInf* file = load({{op(SPRTOP_CHILD, 1, {i(0)}), op(SPRTOP_WAIT, 1)}});
    int32_t a = 0, b = 0;
    m_ctrl->createSprt(0, nullptr, file, &a, 0, 0);
    m_ctrl->createSprt(0, nullptr, file, &b, 0, 0);
    m_ctrl->calcWorld();
    // The limit is shared by both chains; the 2 are the roots created before the pass.
    EXPECT_EQ(worldCount(*m_ctrl), size_t(kSprtMaxChildrenPerPass) + 2);
    // The sprites stepped after the limit ran their instruction without
    // result, so the next pass creates nothing.
    m_ctrl->calcWorld();
    EXPECT_EQ(worldCount(*m_ctrl), size_t(kSprtMaxChildrenPerPass) + 2);
}

TEST_F(ScriptTest, InterruptingAFamilyAtOnceStopsAtThePassLimit) {
    // Every interrupted sprite makes a child, which the walk of the family
    // interrupts in turn.
    SprtGroupInf* file = load({{op(SPRTOP_WAIT, 0), op(SPRTOP_LABEL, 0, {i(1)}), op(SPRTOP_CHILD, 0, {i(0)}), op(SPRTOP_WAIT, 0)}});
    int32_t id = 0;
    m_ctrl->createSprt(0, nullptr, file, &id, 0, 0);
    m_ctrl->interruptSprtNow(id, 1);
    EXPECT_EQ(worldCount(*m_ctrl), size_t(kSprtMaxChildrenPerPass) + 1);
}

TEST_F(ScriptTest, GrandchildrenMadeInAChildsFirstStepStayInTheFamily) {
    SprtGroupInf* file = load({{op(SPRTOP_CHILD, 0, {i(1)}), op(SPRTOP_WAIT, 0)},
                               {op(SPRTOP_CHILD, 0, {i(2)}), op(SPRTOP_WAIT, 0)},
                               {op(SPRTOP_WAIT, 0)}});
    int32_t id = 0;
    m_ctrl->createSprt(0, nullptr, file, &id, 0, 0);
    SprtInf* root = m_ctrl->findSprt(id);
    // A child is looked up by the index of its script, and the search from the root also finds the
    // grandchild, since the family is one list.
    SprtInf* child = root->findChild(1);
    SprtInf* grandchild = root->findChild(2);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(grandchild, nullptr);
    // The grandchild is created while the child's own first step is still running. It still has to
    // be linked right behind the child and in both directions, with the child and not the root as
    // its parent.
    EXPECT_EQ(child->m_familyNode.next, &grandchild->m_familyNode);
    EXPECT_EQ(grandchild->m_familyNode.prev, &child->m_familyNode);
    EXPECT_EQ(grandchild->m_parent, child);
    // Deleting the root takes the whole family (the sanitizers check the
    // links as they are undone).
    m_ctrl->deleteSprtById(id);
    // The list is checked after a full pass, which completes the removal.
    m_ctrl->calcWorld();
    EXPECT_EQ(worldCount(*m_ctrl), 0u);
}

TEST_F(ScriptTest, HugeTimesFromParametersStayWithinTheTimersRange) {
    // The jump goes to offset 16, right behind itself, with the largest time. INT32_MIN has no
    // positive counterpart in int32_t, so taking it back needs care, and doing it twice adds a
    // second huge step to the first.
    SprtGroupInf* file = load({{op(SPRTOP_JUMP, 0, {i(16), i(INT32_MAX)}), op(SPRTOP_WAIT, 0)},
                               {op(SPRTOP_TIME_BACK, 0, {i(INT32_MIN)}), op(SPRTOP_TIME_BACK, 0, {i(INT32_MIN)}), op(SPRTOP_STOP, 100)},
                               {op(SPRTOP_TIME_BACK, 0, {i(INT32_MAX)}), op(SPRTOP_WAIT, 0)}});
    for (float speed : {1.0f, 0.5f}) {  // at 0.5 the timer counts in its float
        g_gameSpeed.m_speed = speed;
        for (int32_t n = 0; n < 3; ++n) {
            SprtInf s;
            run(s, file, n, 3);  // the sanitizers see any overflow
            // The range ends at 2^24 = 16777216, up to which a float holds each whole number
            // exactly. The lower bound shows that a huge time is cut to a still huge one and not
            // dropped; the absolute value covers times that went far below 0.
            EXPECT_LE(std::abs(s.m_timer.m_current), 1 << 24) << n;
            EXPECT_GE(std::abs(s.m_timer.m_current), 1 << 22) << n;
        }
    }
}

// Interpolations an owner starts on a sprite run in the sprite's own steps,
// as those its script starts do: linear over two steps, halfway after one.
TEST_F(ScriptTest, InterpolationsAnOwnerStartsRunInTheSteps) {
    SprtGroupInf* file = load({{op(SPRTOP_WAIT, 0)}});
    SprtInf s;
    // The script is parked on its wait throughout the test. Its timer stands still, yet the
    // interpolations go on, because they are advanced by the step and not by the script's time.
    run(s, file, 0, 0);
    s.startMoveInterp(2, 0, {0, 0, 0}, {10, 20, 0});
    s.startScaleInterp(2, 0, {1, 1}, {3, 5});
    s.runScript();
    EXPECT_FLOAT_EQ(s.m_pos.x, 5);
    EXPECT_FLOAT_EQ(s.m_pos.y, 10);
    EXPECT_FLOAT_EQ(s.m_scale.x, 2);
    EXPECT_FLOAT_EQ(s.m_scale.y, 3);
    s.runScript();
    // The second step reaches the exact end values, and the interpolations stop in that same step,
    // not one later.
    EXPECT_FLOAT_EQ(s.m_pos.y, 20);
    EXPECT_FLOAT_EQ(s.m_scale.y, 5);
    EXPECT_FALSE(s.m_posInterp.isRunning());
    EXPECT_FALSE(s.m_scaleInterp.isRunning());
    // Started again after stopping, they run again.
    s.startMoveInterp(2, 0, {10, 20, 0}, {0, 0, 0});
    s.runScript();
    EXPECT_FLOAT_EQ(s.m_pos.x, 5);
}
