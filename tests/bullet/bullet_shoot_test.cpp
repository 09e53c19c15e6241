// Shooters: every aim mode with the player at a fixed place, row speeds,
// the pool's limits, the exclusion value, the appearance and bad input.
#include <cmath>

#include "bullet_world.hpp"

using namespace bullettest;

namespace {

// Expected angles are worked out in double, so the 1e-5 tolerances only have to absorb the
// rounding of the float values the bullets store.
constexpr double kPiD = 3.14159265358979323846;

// Takes off or adds whole turns until the angle lies within -pi to pi; both ends stay as they are.
// 3pi/2 becomes -pi/2. The input has to be finite, or the loops would not end.
double wrapD(double a) {
    while (a > kPiD) a -= 2 * kPiD;
    while (a < -kPiD) a += 2 * kPiD;
    return a;
}

// The shortest difference of two angles.
double angleDistance(double a, double b) { return std::fabs(wrapD(a - b)); }

class BulletShoot : public BulletWorld {
protected:
    void SetUp() override {
        BulletWorld::SetUp();
        start();
    }
    // A pattern from (-100, 300): the player at (0, 400) lies at pi/4.
    static BulletShooterInf pattern(uint16_t mode, int16_t ways, int16_t rows) {
        // Fields not set here keep the shooter's defaults, so a test adds only the distance,
        // effects or sound it is about.
        BulletShooterInf s;
        s.m_type = 3;
        s.m_color = 1;
        s.m_origin = {-100.0f, 300.0f, 0.0f};
        s.m_angle1 = 0.1f;
        // In a fan this is the step between ways, in a ring the extra turn of each further row,
        // and in the random angle modes the other bound beside angle1.
        s.m_angle2 = 0.2f;
        s.m_speed1 = 4.0f;
        s.m_speed2 = 2.0f;
        s.m_ways = ways;
        s.m_rows = rows;
        s.m_aimMode = mode;
        return s;
    }
    // Reads by pool index. Bullet k of a shot is record k only while the cursor starts at the
    // first record, which is why tests that shoot repeatedly call clearAll() in between.
    static const BulletDataInf& record(int k) { return g_bulletInf->m_records[k]; }
};

// atan2(400 - 300, 0 + 100). Y grows downwards, so this positive angle points down and to the
// right.
constexpr double kAim = kPiD / 4;

}  // namespace

TEST_F(BulletShoot, FansAimedAndFixed) {
    // Odd fan: 0, -a, +a; even fan: +a/2, -a/2, +3a/2, -3a/2.
    const double odd[3] = {0.0, -0.2, 0.2};
    // With a step of 0.2 an even fan has no middle way: the first pair lies half a step, 0.1, to
    // either side. The order counts too, since entry j is compared with record j.
    const double even[4] = {0.1, -0.1, 0.3, -0.3};
    struct Case {
        uint16_t mode;
        int16_t ways;
        const double* fan;
        double base;
    };
    const Case cases[] = {{AIM_FAN_AIMED, 3, odd, kAim + 0.1}, {AIM_FAN_AIMED, 4, even, kAim + 0.1},
                          {AIM_FAN, 3, odd, 0.1},              {AIM_FAN, 4, even, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ways " << c.ways);
        g_bulletInf->clearAll();
        g_bulletInf->shoot(pattern(c.mode, c.ways, 2));
        // An assertion, because the loops below index the records and would otherwise read ones
        // this shot never filled.
        ASSERT_EQ(liveBullets(), 2 * c.ways);
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < c.ways; ++j) {
                // Rows are the outer loop of a shot: with 3 ways, the second row takes records 3
                // to 5.
                const BulletDataInf& b = record(i * c.ways + j);
                EXPECT_NEAR(angleDistance(b.m_angle, c.base + c.fan[j]), 0.0, 1e-5) << i << " " << j;
                // Row speeds: speed1 - (speed1 - speed2) x i / rows.
                EXPECT_FLOAT_EQ(b.m_speed, i == 0 ? 4.0f : 3.0f);
                EXPECT_NEAR(b.m_velocity.x, b.m_speed * std::cos(b.m_angle), 1e-5);
                EXPECT_NEAR(b.m_velocity.y, b.m_speed * std::sin(b.m_angle), 1e-5);
            }
        }
    }
}

TEST_F(BulletShoot, RingsWholeAndHalfStep) {
    struct Case {
        uint16_t mode;
        double aim;
        bool half;
    };
    // The half modes turn the whole ring by half the gap between two ways: pi/5 when five ways
    // stand 2pi/5 apart.
    const Case cases[] = {{AIM_RING_AIMED, kAim, false},
                          {AIM_RING, 0.0, false},
                          {AIM_RING_AIMED_HALF, kAim, true},
                          {AIM_RING_HALF, 0.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        g_bulletInf->clearAll();
        g_bulletInf->shoot(pattern(c.mode, 5, 2));
        ASSERT_EQ(liveBullets(), 10);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 5; ++j) {
                // For the aimed half ring, row 1, way 4: 0.785 + 0.628 + 5.027 + 0.1 + 0.2 =
                // 6.740, which is 0.457 after a whole turn is taken off. The comparison therefore
                // has to ignore whole turns.
                const double expected =
                    c.aim + (c.half ? kPiD / 5 : 0.0) + j * 2 * kPiD / 5 + 0.1 + i * 0.2;
                EXPECT_NEAR(angleDistance(record(i * 5 + j).m_angle, expected), 0.0, 1e-5) << i << " " << j;
                // The check above forgives whole turns; this one demands that the stored angle
                // itself is already wrapped.
                EXPECT_LE(std::fabs(record(i * 5 + j).m_angle), 3.1415927f);
            }
    }
}

TEST_F(BulletShoot, RandomModesDrawFromTheReplayedGenerator) {
    BulletShooterInf s = pattern(AIM_RANDOM_ANGLE, 3, 1);
    s.m_angle1 = 1.0f;
    s.m_angle2 = 0.5f;
    // Copied before the shot, because shooting advances g_rand. The copy then yields the same
    // numbers, and one draw too many or too few per bullet would put the later ways out of step.
    RandInf copy = g_rand;
    g_bulletInf->shoot(s);
    for (int j = 0; j < 3; ++j) {
        const float r = copy.getFloat();
        EXPECT_NEAR(record(j).m_angle, 0.5f + r * 0.5f, 1e-6);
        EXPECT_FLOAT_EQ(record(j).m_speed, 4.0f);
    }

    g_bulletInf->clearAll();
    s.m_aimMode = AIM_RANDOM_SPEED;
    copy = g_rand;
    g_bulletInf->shoot(s);
    for (int j = 0; j < 3; ++j) {
        const float r = copy.getFloat();
        // Only the speed is random here; the angles form a plain ring turned by angle1. Way 2 is
        // at 4.189 + 1.0, stored wrapped as about -1.094.
        EXPECT_NEAR(angleDistance(record(j).m_angle, j * 2 * kPiD / 3 + 1.0), 0.0, 1e-5);
        EXPECT_NEAR(record(j).m_speed, 2.0f + r * 2.0f, 1e-6);
    }

    g_bulletInf->clearAll();
    s.m_aimMode = AIM_RANDOM_BOTH;
    copy = g_rand;
    g_bulletInf->shoot(s);
    for (int j = 0; j < 3; ++j) {
        // The angle is drawn before the speed. Two separate statements keep that order fixed.
        const float r1 = copy.getFloat();
        const float r2 = copy.getFloat();
        EXPECT_NEAR(record(j).m_angle, 0.5f + r1 * 0.5f, 1e-6);
        EXPECT_NEAR(record(j).m_speed, 2.0f + r2 * 2.0f, 1e-6);
    }
}

TEST_F(BulletShoot, OtherAimModesFireAtAngleZero) {
    g_bulletInf->shoot(pattern(9, 3, 1));
    ASSERT_EQ(liveBullets(), 3);
    // Even angle1, 0.1 in this pattern, is left out, so the comparison is exact.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(record(j).m_angle, 0.0f);
}

TEST_F(BulletShoot, SingleAimedBulletGoesStraightAtThePlayer) {
    BulletShooterInf s = pattern(AIM_FAN_AIMED, 1, 1);
    s.m_angle1 = 0.0f;
    g_bulletInf->shoot(s);
    EXPECT_NEAR(record(0).m_angle, kAim, 1e-6);
    // Fewer than two rows: speed1 whatever speed2 is.
    EXPECT_FLOAT_EQ(record(0).m_speed, 4.0f);
}

TEST_F(BulletShoot, ZeroRowsOrWaysFireNothing) {
    g_bulletInf->shoot(pattern(AIM_RING, 0, 3));
    g_bulletInf->shoot(pattern(AIM_RING, 4, 0));
    EXPECT_EQ(liveBullets(), 0);
}

TEST_F(BulletShoot, DistanceStartsEachBulletAlongItsAngle) {
    BulletShooterInf s = pattern(AIM_FAN, 1, 1);
    s.m_angle1 = 0.0f;
    s.m_distance = 20.0f;
    BulletDataInf* b = fire(s);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->m_pos.x, -80.0f);
    EXPECT_FLOAT_EQ(b->m_pos.y, 300.0f);
    // The origin's z is 0, yet the bullet lies at depth 0.1.
    EXPECT_FLOAT_EQ(b->m_pos.z, 0.1f);
}

TEST_F(BulletShoot, NewBulletSetUp) {
    BulletShooterInf s = pattern(AIM_FAN, 1, 1);
    s.m_type = 26;  // round class
    s.m_color = 2;
    s.m_transitionSound = 7;
    BulletDataInf* b = fire(s);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_state, BULLETSTATE_LIVE);
    // Compared as a whole, so any further flag on a new bullet fails too.
    EXPECT_EQ(b->m_flags, BULLET_SPAWNED | BULLET_COLLIDES | BULLET_ROUND);
    EXPECT_EQ(b->m_hitWidth, 14.0f);
    EXPECT_EQ(b->m_hitHeight, 14.0f);
    EXPECT_EQ(b->m_layer, 0);
    EXPECT_EQ(b->m_grace, 10);
    EXPECT_EQ(b->m_cancelScript, -1);
    EXPECT_EQ(b->m_transitionSound, 7);
    EXPECT_EQ(b->m_sprite.m_scriptIndex, 75);
    // The script's sprite 0 is the type's sprite of colour 2.
    ASSERT_NE(b->m_sprite.m_sprite, nullptr);
    // Type 26 has its colours from sprite 352 on, so colour 2 is 352 + 2 = 354.
    EXPECT_EQ(b->m_sprite.m_sprite, SprtInf::spriteRecordOf(g_bulletInf->m_anim, 354));
    EXPECT_EQ(g_bulletInf->m_cursor, b + 1);
}

TEST_F(BulletShoot, TypeBeyondTheTableCreatesNothing) {
    BulletShooterInf s = pattern(AIM_RING, 4, 1);
    s.m_type = 31;
    g_bulletInf->shoot(s);
    s.m_type = -2;
    g_bulletInf->shoot(s);
    EXPECT_EQ(liveBullets(), 0);
}

TEST_F(BulletShoot, FullPoolStopsThePatternAndTheSearchEnds) {
    // 100 ways by 25 rows ask for 2500 bullets, enough to fill every record.
    BulletShooterInf s = pattern(AIM_RING, 100, 25);
    g_bulletInf->shoot(s);
    EXPECT_EQ(liveBullets(), kBulletPoolSize);
    // A full pool: nothing more, and the sentinel stays what it is.
    EXPECT_EQ(BulletInf::shootOne(g_bulletInf, s, 0, 0, 0.0f), 1);
    g_bulletInf->shoot(s);
    EXPECT_EQ(liveBullets(), kBulletPoolSize);
    EXPECT_EQ(g_bulletInf->sentinel()->m_state, BULLETSTATE_SENTINEL);
    // The cursor wrapped to the first record after the last one.
    EXPECT_EQ(g_bulletInf->m_cursor, g_bulletInf->m_records);
    // A freed record is found wherever the cursor stands.
    g_bulletInf->m_records[1500].free();
    // shootOne() returns 0 for a bullet placed, 1 for a full pool and -1 for a refusal by the
    // exclusion. Here the search passes 1500 live records from the cursor before it finds the free
    // one.
    EXPECT_EQ(BulletInf::shootOne(g_bulletInf, s, 0, 0, 0.0f), 0);
    EXPECT_EQ(g_bulletInf->m_records[1500].m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(g_bulletInf->m_cursor, &g_bulletInf->m_records[1501]);
}

TEST_F(BulletShoot, AFullPoolTakesShotsAgainOnceAnUpdateOrAClearFreesRecords) {
    BulletShooterInf s = pattern(AIM_RING, 100, 25);
    g_bulletInf->shoot(s);
    ASSERT_EQ(liveBullets(), kBulletPoolSize);
    EXPECT_EQ(BulletInf::shootOne(g_bulletInf, s, 0, 0, 0.0f), 1);
    EXPECT_EQ(BulletInf::shootOne(g_bulletInf, s, 0, 0, 0.0f), 1);
    // One bullet far off the field and past its grace leaves in the update.
    BulletDataInf& gone = g_bulletInf->m_records[700];
    gone.m_pos = {1000.0f, 300.0f, 0.0f};
    // The cull spares a bullet while grace is left. The others still have theirs, so this update
    // frees record 700 alone.
    gone.m_grace = 0;
    g_bulletInf->calc();
    ASSERT_EQ(gone.m_state, BULLETSTATE_FREE);
    EXPECT_EQ(BulletInf::shootOne(g_bulletInf, s, 0, 0, 0.0f), 0);
    EXPECT_EQ(gone.m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(BulletInf::shootOne(g_bulletInf, s, 0, 0, 0.0f), 1);
    g_bulletInf->clearAll();
    // The clear also put the cursor back, so the shot lands in record 0.
    EXPECT_EQ(BulletInf::shootOne(g_bulletInf, s, 0, 0, 0.0f), 0);
    EXPECT_EQ(record(0).m_state, BULLETSTATE_LIVE);
    EXPECT_EQ(liveBullets(), 1);
}

TEST_F(BulletShoot, ExclusionRefusesBulletsNearThePlayerOnly) {
    // Ways at 0 and pi from (0, 350): the first starts 20 below, towards
    // the player at (0, 400), the other 20 above.
    BulletShooterInf s = pattern(AIM_RING, 2, 1);
    s.m_origin = {0.0f, 350.0f, 0.0f};
    s.m_angle1 = kPi / 2.0f;
    s.m_distance = 20.0f;
    // The limit is a squared distance. The way starting at (0, 370) is 30 from the player, 900
    // against 961, and is refused; the one at (0, 330) is 70 away and passes.
    g_bulletInf->setExclusion(31.0f * 31.0f);
    EXPECT_EQ(BulletInf::shootOne(g_bulletInf, s, 0, 0, 0.0f), -1);
    g_bulletInf->shoot(s);
    // Unlike a full pool, a refusal does not end the pattern, and it uses up no record: the second
    // way sits in record 0.
    EXPECT_EQ(liveBullets(), 1);
    EXPECT_NEAR(record(0).m_pos.y, 330.0f, 1e-4);
    g_bulletInf->setExclusion(0.0f);
    g_bulletInf->shoot(s);
    EXPECT_EQ(liveBullets(), 3);
}

TEST_F(BulletShoot, AppearanceCommandSpawnsBehindItsPlace) {
    BulletShooterInf s = pattern(AIM_FAN, 1, 1);
    s.m_angle1 = 0.0f;
    // The third value, 1, picks the appearance variant.
    s.m_effects[0] = {0, 0, 1, 0, EXEFFECT_APPEAR, 0};
    BulletDataInf* b = fire(s);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_state, BULLETSTATE_SPAWNING);
    EXPECT_FLOAT_EQ(b->m_pos.x, -100.0f - 16.0f);
    // The command was already consumed when the bullet was created, so the cursor stands on the
    // next one.
    EXPECT_EQ(b->m_effectCursor, 1);
    // The appearance (variant 1: 16 frames) sets I0 at its end; the bullet
    // moves at half speed until then, then goes live.
    frames(16);
    EXPECT_EQ(b->m_state, BULLETSTATE_SPAWNING);
    EXPECT_FLOAT_EQ(b->m_pos.x, -116.0f + 16 * 2.0f);
    frame();
    EXPECT_EQ(b->m_state, BULLETSTATE_LIVE);
    // That frame: half a move, then a whole one.
    EXPECT_FLOAT_EQ(b->m_pos.x, -116.0f + 17 * 2.0f + 4.0f);
}

TEST_F(BulletShoot, FirstEffectBeyondTheListMeansNoEffect) {
    BulletShooterInf s = pattern(AIM_FAN, 1, 1);
    // A slow start waits in slot 0; it would show in m_activeEffects if a start index past the end
    // fell back to the beginning.
    s.m_effects[0] = {0, 0, 0, 0, EXEFFECT_SLOW_START, 0};
    s.m_firstEffect = 18;
    BulletDataInf* b = fire(s);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_effectCursor, 18);
    // Any index past the end is held at 18, the end of the list.
    s.m_firstEffect = 1000;
    BulletDataInf* c = fire(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_effectCursor, 18);
    frame();
    EXPECT_EQ(b->m_activeEffects, 0u);
    EXPECT_EQ(c->m_activeEffects, 0u);
}

TEST_F(BulletShoot, AnyAppearanceVariantEnds) {
    // The sample file's scripts know variants 0-5; any other plays the
    // first (8 frames), so the bullet still goes live.
    BulletShooterInf s = pattern(AIM_FAN, 1, 1);
    s.m_effects[0] = {0, 0, 20, 0, EXEFFECT_APPEAR, 0};
    BulletDataInf* b = fire(s);
    ASSERT_EQ(b->m_state, BULLETSTATE_SPAWNING);
    // The state changes in the frame after the script's last one: the ninth here, as the
    // seventeenth for the 16-frame variant.
    frames(8);
    EXPECT_EQ(b->m_state, BULLETSTATE_SPAWNING);
    frame();
    EXPECT_EQ(b->m_state, BULLETSTATE_LIVE);
}
