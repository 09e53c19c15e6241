// Effect commands by frames: positions, angles and speeds worked out by hand
// from each command's rule, and the dispatcher's order, async rule, jumps
// and sub-patterns.
#include <cmath>

#include "bullet_world.hpp"

using namespace bullettest;

namespace {

class BulletEffect : public BulletWorld {
protected:
    void SetUp() override {
        BulletWorld::SetUp();
        start();
    }
    // A type-3 bullet (16 x 16 sprite) at pos heading `angle` with the
    // given commands.
    static BulletDataInf* spawn(platform::Vec3 pos, float angle, float speed, std::vector<ExEffectInf> effects,
                                int16_t type = 3) {
        BulletShooterInf s = single(type, 1, pos, angle, speed);
        for (size_t k = 0; k < effects.size() && k < 18; ++k) s.m_effects[k] = effects[k];
        return fire(s);
    }
    static ExEffectInf cmd(uint32_t kind, float a = 0, float b = 0, int32_t c = 0, int32_t d = 0, int32_t async = 0) {
        return ExEffectInf{a, b, c, d, kind, async};
    }
};

constexpr float kTol = 1e-3f;

}  // namespace

TEST_F(BulletEffect, SlowStartFallsFromSevenToTheSpeed) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_SLOW_START)});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_activeEffects, EXEFFECT_SLOW_START);
    // Frame k (from 0) moves 2 + 5 - 5k/16 for k = 0..16.
    frames(17);
    EXPECT_NEAR(b->m_pos.x, 17 * 7.0f - 5.0f / 16.0f * (16 * 17 / 2), kTol);
    EXPECT_NEAR(b->m_velocity.x, 2.0f, kTol);
    frames(3);
    EXPECT_EQ(b->m_activeEffects, 0u);
    EXPECT_NEAR(b->m_pos.x, 76.5f + 6.0f, kTol);
}

TEST_F(BulletEffect, AccelerateAddsAlongItsDirection) {
    // 0.5 a frame downwards for 4 frames.
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_ACCEL, 0.5f, kPi / 2, 4)});
    frames(4);
    EXPECT_NEAR(b->m_velocity.x, 2.0f, kTol);
    EXPECT_NEAR(b->m_velocity.y, 2.0f, kTol);
    EXPECT_NEAR(b->m_pos.y, 100 + 0.5f + 1.0f + 1.5f + 2.0f, kTol);
    EXPECT_NEAR(b->m_angle, kPi / 4, 1e-5);
    EXPECT_NEAR(b->m_speed, 4.0f, kTol);
    frame();
    EXPECT_EQ(b->m_activeEffects, 0u);
    EXPECT_NEAR(b->m_pos.x, 10.0f, kTol);
    EXPECT_NEAR(b->m_pos.y, 107.0f, kTol);
}

TEST_F(BulletEffect, AccelerateToASpeedInEqualSteps) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_ACCEL_TO, 5.0f, 0.0f, 3)});
    frames(3);
    EXPECT_NEAR(b->m_pos.x, 3 + 4 + 5, kTol);
    EXPECT_NEAR(b->m_speed, 5.0f, kTol);
    // No frames: the speed is reached in one step, never divided by zero.
    BulletDataInf* c = spawn({0, 200, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_ACCEL_TO, 5.0f, 0.0f, 0)});
    frame();
    EXPECT_TRUE(std::isfinite(c->m_speed));
    EXPECT_EQ(c->m_activeEffects, 0u);
}

TEST_F(BulletEffect, TurnChangesAngleAndSpeedEachFrame) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 1.0f, {cmd(EXEFFECT_TURN, 0.1f, 0.25f, 2)});
    frames(3);
    const float x = 1.1f * std::cos(0.25f) + 2 * 1.2f * std::cos(0.5f);
    const float y = 100 + 1.1f * std::sin(0.25f) + 2 * 1.2f * std::sin(0.5f);
    EXPECT_NEAR(b->m_pos.x, x, kTol);
    EXPECT_NEAR(b->m_pos.y, y, kTol);
    EXPECT_NEAR(b->m_angle, 0.5f, 1e-5);
    EXPECT_EQ(b->m_activeEffects, 0u);
}

TEST_F(BulletEffect, SteppedTurnSlowsToZeroThenJumps) {
    // A quarter turn per step, new speed 3, 4 frames a step, 2 steps.
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_STEP_TURN, kPi / 2, 3.0f, 4, 2)});
    frames(4);  // 2, 1.5, 1, 0.5 to the right; the stored speed stays
    EXPECT_NEAR(b->m_pos.x, 5.0f, kTol);
    EXPECT_FLOAT_EQ(b->m_speed, 2.0f);
    frame();  // the step: down at 3
    EXPECT_NEAR(b->m_pos.y, 103.0f, kTol);
    EXPECT_NEAR(b->m_angle, kPi / 2, 1e-5);
    frames(4);  // 3, 2.25, 1.5, 0.75
    EXPECT_NEAR(b->m_pos.y, 110.5f, kTol);
    frame();  // second step: left at 3, finished
    EXPECT_NEAR(b->m_pos.x, 2.0f, kTol);
    EXPECT_EQ(b->m_activeEffects, 0u);
    frame();
    EXPECT_NEAR(b->m_pos.x, -1.0f, kTol);
}

TEST_F(BulletEffect, SteppedTurnsAbsoluteAndAimed) {
    BulletDataInf* abs = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_STEP_TURN_ABS, 2.0f, -999.0f, 1, 1)});
    BulletDataInf* aim = spawn({-300, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_STEP_TURN_AIMED, 0.1f, 4.0f, 1, 1)});
    frames(2);
    EXPECT_NEAR(abs->m_angle, 2.0f, 1e-6);
    EXPECT_FLOAT_EQ(abs->m_speed, 2.0f);  // -999 keeps the speed
    // Towards the player at (0, 400) from where it stood at the step.
    EXPECT_NEAR(aim->m_angle, std::atan2(300.0f, 300.0f - 2.0f) + 0.1f, 1e-5);
    EXPECT_FLOAT_EQ(aim->m_speed, 4.0f);
}

TEST_F(BulletEffect, BounceReflectsOffTheLeftEdge) {
    BulletDataInf* b = spawn({-185, 100, 0}, kPi, 5.0f, {cmd(EXEFFECT_BOUNCE, -999.0f, 0, 1, 4)});
    frames(2);
    EXPECT_NEAR(b->m_pos.x, -195.0f, kTol);
    frame();  // outside: reflected to -189, then moves right
    EXPECT_NEAR(b->m_pos.x, -184.0f, kTol);
    EXPECT_NEAR(b->m_velocity.x, 5.0f, kTol);
    EXPECT_EQ(b->m_slots[4].m_count, 1);
    frame();
    EXPECT_EQ(b->m_activeEffects, 0u);
    EXPECT_NEAR(b->m_pos.x, -179.0f, kTol);
}

TEST_F(BulletEffect, BounceOnlyCountsWithMask0x10) {
    BulletDataInf* b = spawn({-185, 100, 0}, kPi, 5.0f, {cmd(EXEFFECT_BOUNCE, 2.0f, 0, 2, 0x14)});
    frames(3);
    EXPECT_EQ(b->m_slots[4].m_count, 1);
    EXPECT_NEAR(b->m_pos.x, -197.0f, kTol);  // not reflected, now at speed 2
    EXPECT_NEAR(b->m_velocity.x, -2.0f, kTol);
    // Edges outside the mask are not met.
    BulletDataInf* c = spawn({-185, 100, 0}, kPi, 5.0f, {cmd(EXEFFECT_BOUNCE, -999.0f, 0, 1, 8)});
    frames(3);
    EXPECT_EQ(c->m_slots[4].m_count, 0);
    EXPECT_NEAR(c->m_velocity.x, -5.0f, kTol);
}

TEST_F(BulletEffect, HomingTurnsAFractionTowardsThePlayer) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_HOMING, 0.5f, 0.0f, 1)});
    frame();
    EXPECT_NEAR(b->m_angle, kPi / 4, 1e-5);
    EXPECT_NEAR(b->m_pos.x, std::sqrt(2.0f), kTol);
    EXPECT_NEAR(b->m_pos.y, 100 + std::sqrt(2.0f), kTol);
}

TEST_F(BulletEffect, MoveToLandsOnTheTargetThenGoesOn) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_MOVE_TO, 50.0f, 160.0f, 10, 0)});
    frames(4);
    EXPECT_NEAR(b->m_pos.x, 20.0f, kTol);
    EXPECT_NEAR(b->m_pos.y, 124.0f, kTol);
    frames(6);
    EXPECT_NEAR(b->m_pos.x, 50.0f, kTol);
    EXPECT_NEAR(b->m_pos.y, 160.0f, kTol);
    frame();  // at the target, the saved speed along the last heading
    const float a = std::atan2(60.0f, 50.0f);
    EXPECT_EQ(b->m_activeEffects, 0u);
    EXPECT_NEAR(b->m_pos.x, 50.0f + 2 * std::cos(a), kTol);
    EXPECT_NEAR(b->m_pos.y, 160.0f + 2 * std::sin(a), kTol);
    // Relative to the bullet with bit 0x100.
    BulletDataInf* c = spawn({10, 20, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_MOVE_TO, 5.0f, 5.0f, 2, 0x100)});
    frames(2);
    EXPECT_NEAR(c->m_pos.x, 15.0f, kTol);
    EXPECT_NEAR(c->m_pos.y, 25.0f, kTol);
}

TEST_F(BulletEffect, DriftAddsBesideTheMove) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_DRIFT, kPi / 2, 1.0f, 3)});
    frames(3);
    EXPECT_NEAR(b->m_pos.x, 6.0f, kTol);
    EXPECT_NEAR(b->m_pos.y, 103.0f, kTol);
    frame();
    EXPECT_NEAR(b->m_pos.y, 103.0f, kTol);
}

TEST_F(BulletEffect, DelayHoldsTheNextCommandBack) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f,
                             {cmd(EXEFFECT_DELAY, 0, 0, 3), cmd(EXEFFECT_SET_COURSE, kPi / 2, 1.0f)});
    frames(3);
    EXPECT_NEAR(b->m_pos.x, 6.0f, kTol);
    EXPECT_EQ(b->m_effectCursor, 1);
    frame();
    EXPECT_NEAR(b->m_pos.x, 6.0f, kTol);
    EXPECT_NEAR(b->m_pos.y, 101.0f, kTol);
    EXPECT_EQ(b->m_effectCursor, 2);
}

TEST_F(BulletEffect, AsyncStartsBesideOthersButNotBesideItsOwnKind) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 0.0f,
                             {cmd(EXEFFECT_TURN, 0, 0, 5), cmd(EXEFFECT_ACCEL, 0, 0, 100, 0, 1),
                              cmd(EXEFFECT_TURN, 0, 0, 5, 0, 1), cmd(EXEFFECT_PROTECT, 0, 0, 9)});
    EXPECT_EQ(b->m_activeEffects, EXEFFECT_TURN | EXEFFECT_ACCEL);
    EXPECT_EQ(b->m_effectCursor, 2);
    frames(5);
    EXPECT_EQ(b->m_effectCursor, 2);
    frame();  // the first turn finishes, the second starts in the same frame
    EXPECT_EQ(b->m_effectCursor, 3);
    EXPECT_EQ(b->m_activeEffects, EXEFFECT_TURN | EXEFFECT_ACCEL);
    // Two commands without async run one after the other.
    BulletDataInf* c = spawn({0, 200, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_SLOW_START), cmd(EXEFFECT_TURN, 0, 0.1f, 1)});
    EXPECT_EQ(c->m_activeEffects, EXEFFECT_SLOW_START);
    frames(17);
    EXPECT_EQ(c->m_effectCursor, 1);
    frame();
    EXPECT_EQ(c->m_effectCursor, 2);
    EXPECT_NEAR(c->m_angle, 0.1f, 1e-6);
}

TEST_F(BulletEffect, AProtectionAtTheEndOfTheIntRangeWrapsAndStays) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 0.0f, {cmd(EXEFFECT_PROTECT, 0, 0, INT32_MIN)});
    ASSERT_EQ(b->m_protection, INT32_MIN);
    frame();
    EXPECT_EQ(b->m_protection, INT32_MAX);
    // With an effect running the count goes down in its handlers' pass as
    // well as at the end of the update: twice a frame.
    BulletDataInf* c = spawn({0, 100, 0}, 0.0f, 0.0f,
                             {cmd(EXEFFECT_PROTECT, 0, 0, INT32_MIN), cmd(EXEFFECT_TURN, 0, 0.01f, 5)});
    ASSERT_EQ(c->m_protection, INT32_MIN);
    frame();
    EXPECT_EQ(c->m_protection, INT32_MAX - 1);
}

TEST_F(BulletEffect, ImmediateCommands) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f,
                             {cmd(EXEFFECT_PROTECT, 0, 0, 5), cmd(EXEFFECT_SET_ID, 0, 0, 77),
                              cmd(EXEFFECT_BLEND, 0, 0, 1), cmd(EXEFFECT_SOUND, 0, 0, 3), cmd(EXEFFECT_NOP),
                              cmd(0x40000000u), cmd(EXEFFECT_SET_COURSE, 999.5f, -995.0f)});
    EXPECT_EQ(b->m_protection, 5);
    EXPECT_EQ(b->m_id, 77);
    EXPECT_EQ(g_bulletInf->findById(77), b);
    EXPECT_EQ(g_bulletInf->findById(78), nullptr);
    // A record used again starts without the tag of its last bullet.
    b->free();
    g_bulletInf->m_cursor = b;
    BulletDataInf* again = spawn({0, 120, 0}, 0.0f, 2.0f, {});
    EXPECT_EQ(again, b);
    EXPECT_EQ(again->m_id, 0);
    EXPECT_EQ(g_bulletInf->findById(77), nullptr);
    b = spawn({0, 100, 0}, 0.0f, 2.0f,
              {cmd(EXEFFECT_PROTECT, 0, 0, 5), cmd(EXEFFECT_SET_ID, 0, 0, 77), cmd(EXEFFECT_BLEND, 0, 0, 1),
               cmd(EXEFFECT_SOUND, 0, 0, 3), cmd(EXEFFECT_NOP), cmd(0x40000000u), cmd(EXEFFECT_SET_COURSE, 999.5f, -995.0f)});
    EXPECT_EQ((b->m_sprite.m_flags & SPRT_BLEND_MASK) >> SPRT_BLEND_SHIFT, 1u);
    // Aimed at the player below plus 0.5; the speed kept.
    EXPECT_NEAR(b->m_angle, kPi / 2 + 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(b->m_speed, 2.0f);
    EXPECT_EQ(b->m_effectCursor, 7);
    frame();
    EXPECT_EQ(b->m_protection, 4);
    // Keep the angle, set the speed.
    BulletDataInf* c = spawn({0, 100, 0}, 1.0f, 2.0f, {cmd(EXEFFECT_SET_COURSE, -995.0f, 3.0f)});
    EXPECT_FLOAT_EQ(c->m_angle, 1.0f);
    EXPECT_FLOAT_EQ(c->m_speed, 3.0f);
}

TEST_F(BulletEffect, ChangeTypeRederivesFromTheNewType) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_CHANGE_TYPE, 0, 0, 17, 3)});
    EXPECT_EQ(b->m_type, 17);
    EXPECT_EQ(b->m_color, 3);
    EXPECT_EQ(b->m_hitWidth, 10.0f);
    EXPECT_EQ(b->m_cancelScript, 16);
    EXPECT_EQ(b->m_layer, 3);  // from the spawn
    EXPECT_EQ(b->m_sprite.m_scriptIndex, 69);
    EXPECT_EQ(b->m_sprite.m_sprite, SprtInf::spriteRecordOf(g_bulletInf->m_anim, 307));
    BulletDataInf* c = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_CHANGE_TYPE_INT, 0, 0, 26, 1)});
    EXPECT_NE(c->m_flags & BULLET_ROUND, 0u);
    EXPECT_EQ(c->m_cancelScript, -1);
    EXPECT_EQ(c->m_sprite.m_scriptIndex, 75);
    // A type outside the table changes nothing.
    BulletDataInf* d = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_CHANGE_TYPE, 0, 0, 31, 3)});
    EXPECT_EQ(d->m_type, 3);
    EXPECT_EQ(d->m_effectCursor, 1);
}

TEST_F(BulletEffect, JumpsForwardAndBackWithoutHanging) {
    BulletDataInf* f = spawn({0, 100, 0}, 0.0f, 2.0f,
                             {cmd(EXEFFECT_JUMP, 0, 0, 2), cmd(EXEFFECT_CHANGE_TYPE, 0, 0, 17, 0),
                              cmd(EXEFFECT_PROTECT, 0, 0, 7)});
    EXPECT_EQ(f->m_type, 3);
    EXPECT_EQ(f->m_protection, 7);
    // Cycles of commands that start nothing end the frame's dispatching
    // without holding it.
    BulletDataInf* back = spawn({0, 100, 0}, 0.0f, 2.0f,
                                {cmd(EXEFFECT_SET_ID, 0, 0, 1), cmd(EXEFFECT_JUMP, 0, 0, 0)});
    BulletDataInf* self = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_JUMP, 0, 0, 0)});
    BulletDataInf* neg = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_JUMP, 0, 0, -5)});
    BulletDataInf* far = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_JUMP, 0, 0, 40), cmd(EXEFFECT_PROTECT, 0, 0, 3)});
    frames(3);
    EXPECT_EQ(back->m_id, 1);
    EXPECT_EQ(self->m_effectCursor, 0);
    EXPECT_EQ(neg->m_effectCursor, 0);
    EXPECT_EQ(far->m_effectCursor, 18);
    EXPECT_EQ(far->m_protection, 0);
    EXPECT_NEAR(back->m_pos.x, 6.0f, kTol);
    EXPECT_NEAR(self->m_pos.x, 6.0f, kTol);
}

TEST_F(BulletEffect, ALoopThroughAJumpBackLosesNoFrame) {
    // A turn of 0.01 a frame for 2 frames, looped: in the frame it finishes
    // the jump restarts it, so the bullet turns 0.01 in every one of 30
    // frames.
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_TURN, 0.0f, 0.01f, 2), cmd(EXEFFECT_JUMP, 0, 0, 0)});
    frames(30);
    EXPECT_NEAR(b->m_angle, 0.30f, 1e-4f);
    EXPECT_EQ(b->m_activeEffects, static_cast<uint32_t>(EXEFFECT_TURN));
}

TEST_F(BulletEffect, AChainThatEndsWithinItsFrameKeepsItsResult) {
    // A detect-only bounce off the top, a one-frame drift of 1 down, an
    // acceleration of no frames and a jump back. While the bullet is above
    // the field each lap counts a contact, so the bounce ends and the chain
    // restarts: 40 laps of 4 commands take it from y -40 to 0, where the
    // bounce meets no edge; the drift then carries it to 1 and the frame's
    // effects end there (speed 0, so the move adds nothing).
    BulletDataInf* b = spawn({0, -40, 0}, 0.0f, 0.0f,
                             {cmd(EXEFFECT_BOUNCE, -999.0f, 0, 1, 0x11), cmd(EXEFFECT_DRIFT, kPi / 2.0f, 1.0f, 1, 0, 1),
                              cmd(EXEFFECT_ACCEL, 0, 0, 0, 0, 1), cmd(EXEFFECT_JUMP, 0, 0, 0, 0, 1)});
    ASSERT_NE(b, nullptr);
    frame();
    EXPECT_FLOAT_EQ(b->m_pos.y, 1.0f);
    EXPECT_EQ(b->m_effectCursor, 0);
    EXPECT_EQ(b->m_activeEffects, static_cast<uint32_t>(EXEFFECT_BOUNCE));
}

TEST_F(BulletEffect, CyclesThatNeverEndAreCutWithoutHoldingTheFrame) {
    // Every record holds a cycle whose acceleration of no frames starts and
    // finishes in each lap, each lap also firing a pattern into the full
    // pool; the frame still ends, and the next one as well.
    const int32_t c = (1 << 24) | (3 << 16) | (1 << 8) | 17;
    BulletShooterInf s = single(3, 1, {0, 100, 0}, 0.0f, 1.0f);
    s.m_effects[0] = cmd(EXEFFECT_ACCEL, 0.0f, 0.0f, 0);
    s.m_effects[1] = cmd(EXEFFECT_SUB_PATTERN, 1.0f, 1.0f, c, 1, 1);
    s.m_effects[2] = cmd(0, 0.0f, 0.0f, 1, 0);
    s.m_effects[3] = cmd(EXEFFECT_JUMP, 0, 0, 0, 0, 1);
    s.m_ways = 2000;
    g_bulletInf->shoot(s);
    EXPECT_EQ(liveBullets(), kBulletPoolSize);
    frames(2);
    EXPECT_EQ(liveBullets(), kBulletPoolSize);
}

TEST_F(BulletEffect, SubPatternFiresFromTheBullet) {
    // Ring (mode 3) of 4 type-7 colour-2 bullets at speed 3, their list
    // starting at command 5 (empty).
    const int32_t c = (3 << 24) | (7 << 16) | (2 << 8) | 5;
    BulletDataInf* b = spawn({10, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_SUB_PATTERN, 3.0f, 1.0f, c, 4), cmd(0, 0, 0, 1, 0)});
    EXPECT_EQ(liveBullets(), 5);
    EXPECT_EQ(b->m_effectCursor, 2);
    EXPECT_EQ(b->m_state, BULLETSTATE_LIVE);
    int children = 0;
    for (int k = 0; k < kBulletPoolSize; ++k) {
        const BulletDataInf& r = g_bulletInf->m_records[k];
        if (&r == b || r.m_state == BULLETSTATE_FREE) continue;
        ++children;
        EXPECT_EQ(r.m_type, 7);
        EXPECT_EQ(r.m_color, 2);
        EXPECT_FLOAT_EQ(r.m_speed, 3.0f);
        EXPECT_FLOAT_EQ(r.m_pos.x, 10.0f);
        EXPECT_EQ(r.m_effectCursor, 5);
        EXPECT_EQ(r.m_transitionSound, -1);
    }
    EXPECT_EQ(children, 4);
}

TEST_F(BulletEffect, SubPatternWithCancelBitReplacesTheParent) {
    const uint32_t c = 0x80000000u | (1u << 24) | (3u << 16) | (0xFFu << 8) | 9u;  // colour -1
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f,
                             {cmd(EXEFFECT_SUB_PATTERN, 2.0f, 2.0f, static_cast<int32_t>(c), 3), cmd(0, 0, 0.3f, 1, 0)});
    EXPECT_EQ(b->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(b->m_effectCursor, 3);
    EXPECT_EQ(bulletsInState(BULLETSTATE_LIVE), 3);
    for (int k = 0; k < kBulletPoolSize; ++k) {
        const BulletDataInf& r = g_bulletInf->m_records[k];
        if (r.m_state == BULLETSTATE_LIVE) {
            EXPECT_EQ(r.m_color, -1);
        }
    }
}

TEST_F(BulletEffect, SubPatternThatRefiresItselfEnds) {
    // Each child starts at the same command: a pattern within a pattern.
    const int32_t c = (3 << 24) | (3 << 16) | (1 << 8) | 0;
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_SUB_PATTERN, 1.0f, 1.0f, c, 2), cmd(0, 0, 0, 1, 0)});
    ASSERT_NE(b, nullptr);
    // Generations of two below the first bullet until the pool is full.
    EXPECT_EQ(liveBullets(), kBulletPoolSize);
    frame();
    EXPECT_EQ(liveBullets(), kBulletPoolSize);
}

TEST_F(BulletEffect, NineNestedSubPatternsAllFire) {
    // Command 2k fires a pair whose list starts at command 2k + 2, and
    // replaces its bullet: nine generations below the first bullet,
    // 1 + 2 + ... + 512 records in use.
    std::vector<ExEffectInf> list;
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t c = 0x80000000u | (3u << 24) | (3u << 16) | (1u << 8) | (2 * k + 2);
        list.push_back(cmd(EXEFFECT_SUB_PATTERN, 1.0f, 1.0f, static_cast<int32_t>(c), 2));
        list.push_back(cmd(0, 0, 0, 1, 0));
    }
    ASSERT_NE(spawn({0, 100, 0}, 0.0f, 2.0f, list), nullptr);
    EXPECT_EQ(liveBullets(), 1023);
    EXPECT_EQ(bulletsInState(BULLETSTATE_CANCELLING), 511);
}

TEST_F(BulletEffect, ASubPatternOfATypeTheTableLacksCostsNothingHoweverLarge) {
    // The pattern within a pattern above, each of its bullets also firing
    // 32,767 x 32,767 bullets of type 200: before, the fans were walked way
    // by way, one billion steps for each of the bullets.
    const int32_t refire = (3 << 24) | (3 << 16) | (1 << 8) | 0;
    const int32_t unknown = (3 << 24) | (200 << 16) | (1 << 8) | 9;
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f,
                             {cmd(EXEFFECT_SUB_PATTERN, 1.0f, 1.0f, refire, 2), cmd(0, 0, 0, 1, 0),
                              cmd(EXEFFECT_SUB_PATTERN, 1.0f, 1.0f, unknown, 32767), cmd(0, 0, 0, 32767, 0)});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(liveBullets(), kBulletPoolSize);
}

TEST_F(BulletEffect, CancelCommand) {
    BulletDataInf* b = spawn({0, 100, 0}, 0.0f, 2.0f, {cmd(EXEFFECT_CANCEL), cmd(EXEFFECT_PROTECT, 0, 0, 4)});
    EXPECT_EQ(b->m_state, BULLETSTATE_CANCELLING);
    EXPECT_EQ(b->m_protection, 0);  // nothing runs once it is cancelled
    EXPECT_EQ(worldSpritesOfScript(4 + 2 * 1), 1);
}

TEST_F(BulletEffect, WrapsMoveAcrossOnlyOnARealWrap) {
    BulletDataInf* b = spawn({185, 100, 0}, 0.0f, 5.0f, {cmd(EXEFFECT_WRAP_X, 0, 0, 1)});
    frames(2);
    EXPECT_NEAR(b->m_pos.x, 195.0f, kTol);
    frame();  // 200: the 16-pixel box is wholly outside, so it comes in at the left
    EXPECT_NEAR(b->m_pos.x, 200.0f - 400.0f, kTol);
    EXPECT_EQ(b->m_slots[6].m_count, 0);
    frame();
    EXPECT_EQ(b->m_activeEffects, 0u);
    // Leaving downwards under a horizontal wrap moves nothing.
    BulletDataInf* c = spawn({0, 445, 0}, kPi / 2, 5.0f, {cmd(EXEFFECT_WRAP_X, 0, 0, 1)});
    frames(3);
    EXPECT_NEAR(c->m_pos.y, 460.0f, kTol);
    EXPECT_EQ(c->m_slots[6].m_count, 1);
    // The vertical wrap.
    BulletDataInf* d = spawn({0, 445, 0}, kPi / 2, 5.0f, {cmd(EXEFFECT_WRAP_Y, 0, 0, 2)});
    frames(3);
    EXPECT_NEAR(d->m_pos.y, 460.0f - 464.0f, kTol);
    EXPECT_EQ(d->m_slots[7].m_count, 1);
}

TEST_F(BulletEffect, KeepAliveHoldsTheCullOff) {
    BulletDataInf* kept = spawn({250, 100, 0}, 0.0f, 0.0f, {cmd(EXEFFECT_KEEP_ALIVE, 0, 0, 30, 0)});
    BulletDataInf* plain = spawn({250, 200, 0}, 0.0f, 0.0f, {});
    frames(10);
    EXPECT_EQ(plain->m_state, BULLETSTATE_LIVE);  // grace
    frame();
    EXPECT_EQ(plain->m_state, BULLETSTATE_FREE);
    frames(18);
    EXPECT_EQ(kept->m_state, BULLETSTATE_LIVE);
    frame();  // the countdown reaches 0 in frame 30
    EXPECT_EQ(kept->m_state, BULLETSTATE_FREE);
}

TEST_F(BulletEffect, KeepAliveEndsEarlyWhenHeadingAway) {
    BulletDataInf* away = spawn({250, 100, 0}, 0.0f, 0.0f, {cmd(EXEFFECT_KEEP_ALIVE, 0, 0, 300, 1)});
    BulletDataInf* in = spawn({250, 101, 0}, kPi, 0.0f, {cmd(EXEFFECT_KEEP_ALIVE, 0, 0, 300, 1)});
    frame();
    EXPECT_EQ(away->m_activeEffects, 0u);
    EXPECT_EQ(in->m_activeEffects, EXEFFECT_KEEP_ALIVE);
    frames(20);
    EXPECT_EQ(away->m_state, BULLETSTATE_FREE);
    EXPECT_EQ(in->m_state, BULLETSTATE_LIVE);
}

TEST(BulletMotion, SharedOperationsOnAnyMovingState) {
    // A laser head moves through the same operations.
    platform::Vec3 pos{0, 0, 0}, vel{0, 0, 0};
    float angle = 0.0f, speed = 1.0f;
    const ExMotionInf m{&pos, &vel, &angle, &speed, -1};
    ExEffectSlotInf slot{};
    EXPECT_EQ(exEffectStart(slot, ExEffectInf{0.5f, 0.0f, 2, 0, EXEFFECT_TURN, 0}, 0, m), 0);
    EXPECT_EQ(exEffectStep(EXEFFECT_TURN, slot, m), 0);
    EXPECT_EQ(exEffectStep(EXEFFECT_TURN, slot, m), 0);
    EXPECT_EQ(exEffectStep(EXEFFECT_TURN, slot, m), 1);
    EXPECT_FLOAT_EQ(speed, 2.0f);
    EXPECT_NEAR(vel.x, 2.0f, 1e-6);
    EXPECT_EQ(exEffectStart(slot, ExEffectInf{0, 0, 0, 0, EXEFFECT_DELAY, 0}, 0, m), -1);
}
