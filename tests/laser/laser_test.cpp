// Lasers on the real stage objects: the manager's list, ids and limits; the
// geometry of each kind after a number of frames; hit tests at the edge of
// the beam; hits and grazes of the real player; cuts and cancels with the
// cancel items they leave; the curve laser's trail; lasers fired by an
// enemy script.

#include <algorithm>
#include <cmath>
#include <vector>

#include "item/stage_world.hpp"

namespace {

using namespace stagetest;
using platform::Vec2;
using platform::Vec3;

class Lasers : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        m_player = start();
        ASSERT_NE(m_player, nullptr);
        placePlayer(0.0f, 430.0f);  // out of the way unless a test moves it
        frame();
    }
    // The new laser (the list's tail), or null when none was made.
    static LaserDataInf* spawn(const LaserParamInf& b, int32_t kind) {
        const int32_t before = g_laserInf->count();
        g_laserInf->spawn(b, kind);
        return g_laserInf->count() > before ? g_laserInf->m_tail : nullptr;
    }
    PlayerInf* m_player = nullptr;
};

// ---------------------------------------------------------------------------
// The manager

TEST_F(Lasers, IdsStartAbove0x10000AndThe257thIsRefused) {
    const LaserParamInf b = lineBlock({0, 100, 0}, 0.0f, 10.0f, 10.0f, 0.0f, 8.0f);
    int32_t previous = 0;
    for (int n = 0; n < LaserInf::kMaxLasers; ++n) {
        const int32_t id = g_laserInf->spawn(b, LASER_LINE);
        ASSERT_EQ(id, n == 0 ? 0x10001 : previous + 1);
        previous = id;
    }
    EXPECT_EQ(g_laserInf->count(), 256);
    EXPECT_EQ(g_laserInf->spawn(b, LASER_LINE), 0);
    EXPECT_EQ(g_laserInf->count(), 256);
    // The walk the scripts use visits them in order.
    int walked = 0;
    for (LaserDataInf* l = g_laserInf->iterFirst(); l; l = g_laserInf->iterNext()) {
        EXPECT_EQ(l->m_id, 0x10001 + walked);
        ++walked;
    }
    EXPECT_EQ(walked, 256);
    EXPECT_EQ(g_laserInf->findById(0), nullptr);
    EXPECT_EQ(g_laserInf->findById(0x10005)->m_id, 0x10005);
    g_laserInf->deleteAll();
    EXPECT_EQ(g_laserInf->count(), 0);
    EXPECT_EQ(g_laserInf->first(), nullptr);
}

TEST_F(Lasers, IdsStayPositivePastTheTop) {
    g_laserInf->m_nextId = 0x7FFFFFFF;
    const int32_t id = g_laserInf->spawn(lineBlock({0, 100, 0}, 0.0f, 10.0f, 10.0f, 0.0f, 8.0f), LASER_LINE);
    EXPECT_EQ(id, 0x10000);
}

TEST_F(Lasers, UnknownKindsAndBadPointCountsMakeNothing) {
    EXPECT_NE(g_laserInf->spawn(lineBlock({0, 100, 0}, 0.0f, 10.0f, 10.0f, 0.0f, 8.0f), 3), 0);
    EXPECT_NE(g_laserInf->spawn(lineBlock({0, 100, 0}, 0.0f, 10.0f, 10.0f, 0.0f, 8.0f), -1), 0);
    // A curve laser without a point, or with more than memory allows, is
    // refused as a full list refuses one: id 0, so the script knows.
    for (int32_t points : {INT32_MIN, -5, 0, kLaserCurveMaxPoints + 1, INT32_MAX})
        EXPECT_EQ(g_laserInf->spawn(curveBlock({0, 100, 0}, 0.0f, 2.0f, 8.0f, points), LASER_CURVE), 0) << points;
    EXPECT_EQ(g_laserInf->count(), 0);
    for (int32_t points : {1, 2, 600, kLaserCurveMaxPoints})
        EXPECT_NE(g_laserInf->spawn(curveBlock({0, 100, 0}, 0.0f, 2.0f, 8.0f, points), LASER_CURVE), 0) << points;
    EXPECT_EQ(g_laserInf->count(), 4);
    frames(3);
    drawFrame();
}

TEST_F(Lasers, RemoveMarkStopsTheUpdateFromTheNextFrame) {
    LaserDataInf* l = spawn(lineBlock({0, 100, 0}, kPi / 2.0f, 0.0f, 200.0f, 4.0f, 8.0f), LASER_LINE);
    frame();
    EXPECT_FLOAT_EQ(l->m_length, 4.0f);
    l->m_removeMark = 1;
    frame();
    EXPECT_EQ(g_laserInf->count(), 0);
}

// ---------------------------------------------------------------------------
// Line lasers

struct LineCase {
    int frames;
    float length, travelled, originY;
};

TEST_F(Lasers, LineLaserGrowsThenTravels) {
    // From (0, 100) straight down, growing 4 a frame to 128, then moving on.
    LaserDataInf* l = spawn(lineBlock({0, 100, 0}, kPi / 2.0f, 0.0f, 128.0f, 4.0f, 16.0f), LASER_LINE);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_state, LASERST_LIVE);
    const LineCase cases[] = {{1, 4.0f, 0.0f, 100.0f},    {10, 40.0f, 0.0f, 100.0f}, {32, 128.0f, 0.0f, 100.0f},
                              {33, 128.0f, 4.0f, 104.0f}, {42, 128.0f, 40.0f, 140.0f}};
    int done = 0;
    for (const LineCase& c : cases) {
        frames(c.frames - done);
        done = c.frames;
        EXPECT_FLOAT_EQ(l->m_length, c.length) << c.frames;
        EXPECT_FLOAT_EQ(l->m_travelled, c.travelled) << c.frames;
        EXPECT_NEAR(l->m_pos.x, 0.0f, 1e-4f);
        EXPECT_NEAR(l->m_pos.y, c.originY, 1e-3f) << c.frames;
        EXPECT_FLOAT_EQ(l->m_width, 16.0f);
        const Vec3 tip = l->farEnd();
        EXPECT_NEAR(tip.y, c.originY + c.length, 1e-3f);
    }
}

TEST_F(Lasers, LineLaserStartsAtItsDistanceAndShowsItsGlowOnlyWhenGrowingFromNothing) {
    LaserParamInf b = lineBlock({0, 100, 0}, 0.0f, 0.0f, 64.0f, 4.0f, 16.0f);
    b.line.m_distance = 20.0f;
    LaserDataInf* grows = spawn(b, LASER_LINE);
    EXPECT_FLOAT_EQ(grows->m_pos.x, 20.0f);
    EXPECT_EQ(grows->m_travelled, 0.0f);
    LaserDataInf* born = spawn(lineBlock({0, 150, 0}, 0.0f, 32.0f, 64.0f, 4.0f, 16.0f), LASER_LINE);
    EXPECT_FLOAT_EQ(born->m_travelled, 0.01f);
    frames(15);
    EXPECT_EQ(grows->m_travelled, 0.0f);  // 60 of 64: still growing
    frames(2);
    EXPECT_GT(grows->m_travelled, 0.0f);
}

TEST_F(Lasers, TravelLimitShortensTheBarUntilItIsGone) {
    LaserParamInf b = lineBlock({0, 100, 0}, kPi / 2.0f, 100.0f, 100.0f, 4.0f, 8.0f);
    b.line.m_travelLimit = 150.0f;
    LaserDataInf* l = spawn(b, LASER_LINE);
    frames(12);
    EXPECT_FLOAT_EQ(l->m_length, 100.0f);  // 100 + 48 <= 150
    // It has travelled 0.01 from its start (the glow's marker) + 4 a frame.
    frame();
    EXPECT_NEAR(l->m_length, 97.99f, 1e-3f);  // 150 - 52.01
    frames(24);
    EXPECT_NEAR(l->m_length, 1.99f, 1e-3f);   // 150 - 148.01
    EXPECT_EQ(g_laserInf->count(), 1);
    frame();
    EXPECT_EQ(g_laserInf->count(), 0);
}

TEST_F(Lasers, LineLaserLeavesTheFieldOnlyAfterItsAppearance) {
    spawn(lineBlock({0, 440, 0}, kPi / 2.0f, 64.0f, 64.0f, 4.0f, 8.0f), LASER_LINE);
    frames(30);
    EXPECT_EQ(g_laserInf->count(), 1);  // wholly outside since frame 5, kept for 30 frames
    frame();
    EXPECT_EQ(g_laserInf->count(), 0);
}

TEST_F(Lasers, BounceSpawnsTheReflectionAtTheEdge) {
    // Going up from (0, 100) with a bar of 50: its far end passes y 0 after
    // 11 moves, so the 12th frame's bounce sees it at -5.
    LaserParamInf b = lineBlock({0, 100, 0}, -kPi / 2.0f, 50.0f, 50.0f, 5.0f, 8.0f);
    b.line.m_effects[0] = ExEffectInf{-1.0f, 0.0f, 1, 1, EXEFFECT_BOUNCE, 0};
    LaserDataInf* l = spawn(b, LASER_LINE);
    frames(11);
    EXPECT_EQ(g_laserInf->count(), 1);
    EXPECT_TRUE(l->m_activeEffects & EXEFFECT_BOUNCE);
    frame();
    ASSERT_EQ(g_laserInf->count(), 2);
    EXPECT_FALSE(l->m_activeEffects & EXEFFECT_BOUNCE);
    const LaserDataInf* r = l->m_next;
    // The reflection starts at (0, 5) heading down at the kept speed of 5
    // (appended behind the walk, it is updated from the next frame).
    EXPECT_NEAR(r->m_angle, kPi / 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(r->m_speed, 5.0f);
    EXPECT_NEAR(r->m_pos.y, 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(r->m_length, 50.0f);
    // Its copy of the list has no bounce left.
    EXPECT_EQ(static_cast<const LaserLineInf*>(r)->m_block.m_effects[0].m_c, 0);
    // The first leaves the top of the field; the reflection goes on and
    // bounces no more.
    frames(30);
    ASSERT_EQ(g_laserInf->count(), 1);
    EXPECT_EQ(g_laserInf->first(), r);
    EXPECT_NEAR(r->m_pos.y, 155.0f, 1e-3f);
}

TEST_F(Lasers, BounceWithMask0x10OnlyDetectsTheEdge) {
    LaserParamInf b = lineBlock({0, 100, 0}, -kPi / 2.0f, 50.0f, 50.0f, 5.0f, 8.0f);
    b.line.m_effects[0] = ExEffectInf{-1.0f, 0.0f, 1, 0x11, EXEFFECT_BOUNCE, 0};
    LaserDataInf* l = spawn(b, LASER_LINE);
    frames(12);
    EXPECT_EQ(g_laserInf->count(), 1);
    EXPECT_FALSE(l->m_activeEffects & EXEFFECT_BOUNCE);
}

TEST_F(Lasers, HitTestAtTheEdgesOfTheBeam) {
    // Along +x from (0, 100), 100 long, 20 wide.
    LaserDataInf* l = spawn(lineBlock({0, 100, 0}, 0.0f, 100.0f, 100.0f, 0.0f, 20.0f), LASER_LINE);
    struct Case {
        float x, y, r;
        int32_t expect;
    } cases[] = {
        {50, 110, 0, 2},   {50, 110.5f, 0, 0}, {50, 90, 0, 2},    {50, 89.5f, 0, 0},  {100, 100, 0, 2},
        {100.5f, 100, 0, 0}, {0, 100, 0, 2},   {-0.5f, 100, 0, 0}, {101, 100, 1, 2},  {101.5f, 100, 1, 0},
        {50, 111, 1, 2},   {-1, 111, 1, 2},    {-1.5f, 100, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(l->hitTest(Vec3{c.x, c.y, 0}, c.r), c.expect) << c.x << "," << c.y << " r " << c.r;
        EXPECT_EQ(g_laserInf->hitTestAll(Vec3{c.x, c.y, 0}, c.r), c.expect);
    }
}

TEST_F(Lasers, LineLaserGrazesEveryThirdFrameBesideTheBeam) {
    // The collision beam: from 30 along, 240 long, half-width 8. The player
    // 12 pixels off the axis is outside it but inside the 16-pixel margin.
    spawn(lineBlock({-150, 300, 0}, 0.0f, 300.0f, 300.0f, 0.0f, 16.0f), LASER_LINE);
    placePlayer(0.0f, 312.0f);
    frame();
    const int32_t g0 = g_gameStateInf.m_graze;
    EXPECT_EQ(g0, 1);  // the first graze frame counts
    frames(8);
    EXPECT_EQ(g_gameStateInf.m_graze, 3);  // graze frames 0, 3 and 6
    frame();
    EXPECT_EQ(g_gameStateInf.m_graze, 4);
    EXPECT_EQ(m_player->m_state, PLAYER_NORMAL);
}

TEST_F(Lasers, HitOnTheBeamCutsTheLaserAroundThePlayer) {
    spawn(lineBlock({-150, 300, 0}, 0.0f, 300.0f, 300.0f, 0.0f, 16.0f), LASER_LINE);
    placePlayer(0.0f, 300.0f);
    frame();
    EXPECT_EQ(m_player->m_state, PLAYER_HIT);
    // Segments 8 and 9 (centres -14 and 2) lie in the 32 x 32 box: the near
    // 8 segments stay, the far 8 fly on as a laser of their own; no items.
    ASSERT_EQ(g_laserInf->count(), 2);
    const LaserDataInf* nearPart = g_laserInf->first();
    const LaserDataInf* farPart = nearPart->m_next;
    EXPECT_FLOAT_EQ(nearPart->m_length, 128.0f);
    EXPECT_NEAR(farPart->m_pos.x, 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ(farPart->m_length, 128.0f);
    EXPECT_EQ(itemsOfKind(ITEM_CANCEL), 0);
}

TEST_F(Lasers, CutInTheMiddleLeavesTheNearPartAndAPieceWithItems) {
    // 160 long from (-100, 200): segment centres at -92 + 16k. A circle of
    // 20 at (0, 200) takes k = 5, 6, 7 (-12, 4, 20).
    LaserDataInf* l = spawn(lineBlock({-100, 200, 0}, 0.0f, 160.0f, 160.0f, 0.0f, 16.0f), LASER_LINE);
    frame();
    EXPECT_EQ(g_laserInf->cancelInCircle(Vec3{0, 200, 0}, 20.0f, 1, 1), 3);
    EXPECT_EQ(itemsOfKind(ITEM_CANCEL), 3);
    ASSERT_EQ(g_laserInf->count(), 2);
    EXPECT_FLOAT_EQ(l->m_length, 80.0f);
    EXPECT_FLOAT_EQ(static_cast<LaserLineInf*>(l)->m_block.m_fullLength, 80.0f);
    const LaserDataInf* piece = l->m_next;
    EXPECT_NEAR(piece->m_pos.x, 28.0f, 1e-3f);
    EXPECT_FLOAT_EQ(piece->m_length, 32.0f);
    // Too short a far part is dropped: a cut of k = 8 leaves 16 pixels beyond.
}

TEST_F(Lasers, LeadingCutMovesTheOriginAndAFullCutRemovesTheLaser) {
    LaserDataInf* l = spawn(lineBlock({-100, 200, 0}, 0.0f, 160.0f, 160.0f, 0.0f, 16.0f), LASER_LINE);
    frame();
    EXPECT_EQ(l->cancelInCircle(Vec3{-92, 200, 0}, 10.0f, 0, 0), 1);
    EXPECT_NEAR(l->m_pos.x, -84.0f, 1e-4f);
    EXPECT_FLOAT_EQ(l->m_length, 144.0f);
    EXPECT_FLOAT_EQ(l->m_travelled, 16.0f);
    EXPECT_EQ(g_laserInf->count(), 1);
    EXPECT_EQ(l->cancelInRect(Vec3{0, 200, 0}, Vec2{400, 40}, 0, 0), 9);
    EXPECT_EQ(l->m_removeMark, 1);
    frames(2);
    EXPECT_EQ(g_laserInf->count(), 0);
}

TEST_F(Lasers, FullCancelLeavesItemsAndProtectionIsRespected) {
    LaserDataInf* l = spawn(lineBlock({-100, 200, 0}, 0.0f, 160.0f, 160.0f, 0.0f, 16.0f), LASER_LINE);
    frame();
    l->m_protection = 5;
    EXPECT_EQ(l->cancel(1, 1), 0);
    EXPECT_EQ(g_laserInf->cancelInRect(Vec3{0, 200, 0}, Vec2{400, 40}, 1), 0);
    EXPECT_EQ(l->m_state, LASERST_LIVE);
    // Points 8 + 16k while 16(k + 1) < 160: nine of them.
    EXPECT_EQ(l->cancel(1, 0), 9);
    EXPECT_EQ(l->m_state, LASERST_FINISHED);
    EXPECT_EQ(itemsOfKind(ITEM_CANCEL), 9);
    frame();
    EXPECT_EQ(g_laserInf->count(), 0);
}

TEST_F(Lasers, BombRectangleSkipsLasersNotYetUpdated) {
    spawn(lineBlock({-100, 200, 0}, 0.0f, 160.0f, 160.0f, 0.0f, 16.0f), LASER_LINE);
    EXPECT_EQ(g_laserInf->cancelInRect(Vec3{0, 200, 0}, Vec2{400, 40}, 0), 0);
    frame();
    EXPECT_EQ(g_laserInf->cancelInRect(Vec3{0, 200, 0}, Vec2{400, 40}, 0), 10);
}

TEST_F(Lasers, CancelAllClearsProtectionAndDropsItems) {
    LaserDataInf* l = spawn(lineBlock({-100, 200, 0}, 0.0f, 160.0f, 160.0f, 0.0f, 16.0f), LASER_LINE);
    frame();
    l->m_protection = 100;
    EXPECT_EQ(g_laserInf->cancelAll(), 0);
    EXPECT_EQ(l->m_state, LASERST_FINISHED);
    EXPECT_EQ(itemsOfKind(ITEM_CANCEL), 9);
}

TEST_F(Lasers, HugeLengthsAreCutWithinBounds) {
    LaserDataInf* l = spawn(lineBlock({-100, 200, 0}, 0.0f, 1e30f, 1e30f, 0.0f, 1e30f), LASER_LINE);
    frame();
    EXPECT_GT(l->cancelInCircle(Vec3{-92, 200, 0}, 1.0f, 1, 0), 0);
    EXPECT_GE(l->cancel(1, 0), 0);
    frames(2);
    drawFrame();
}

// ---------------------------------------------------------------------------
// Infinite lasers

struct PhaseCase {
    int frames;
    int32_t state;
    float width;
};

TEST_F(Lasers, InfiniteLaserWarnsWidensStaysAndNarrows) {
    LaserDataInf* l = spawn(infiniteBlock({-150, 100, 0}, 0.0f, 300.0f, 40.0f, 10, 20, 30, 20), LASER_INFINITE);
    ASSERT_NE(l, nullptr);
    // The age the update sees is one less than the frame number; each phase
    // change starts it again.
    const PhaseCase cases[] = {
        {5, LASERST_WARN, 2.0f},     {10, LASERST_WARN, 2.0f},   {11, LASERST_WIDEN, 0.0f},
        {12, LASERST_WIDEN, 2.0f},   {21, LASERST_WIDEN, 20.0f}, {31, LASERST_LIVE, 40.0f},
        {60, LASERST_LIVE, 40.0f},   {61, LASERST_NARROW, 40.0f}, {62, LASERST_NARROW, 38.0f},
        {71, LASERST_NARROW, 20.0f}, {80, LASERST_NARROW, 2.0f},
    };
    int done = 0;
    for (const PhaseCase& c : cases) {
        frames(c.frames - done);
        done = c.frames;
        ASSERT_EQ(g_laserInf->count(), 1) << c.frames;
        EXPECT_EQ(l->m_state, c.state) << c.frames;
        EXPECT_FLOAT_EQ(l->m_width, c.width) << c.frames;
        EXPECT_FLOAT_EQ(l->m_length, 300.0f);
    }
    frame();
    EXPECT_EQ(g_laserInf->count(), 0);
}

TEST_F(Lasers, InfiniteLaserTakesItsIdTurnsAndMoves) {
    LaserParamInf b = infiniteBlock({0, 100, 0}, 0.0f, 100.0f, 40.0f, 100, 20, 30, 20);
    b.infinite.m_id = 77;
    b.infinite.m_turn = 0.01f;
    b.infinite.m_velocity = {1.0f, 0.5f, 0.0f};
    b.infinite.m_initialLength = 0.0f;
    LaserDataInf* l = spawn(b, LASER_INFINITE);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_id, 77);
    frames(10);
    EXPECT_NEAR(l->m_angle, 0.1f, 1e-5f);
    EXPECT_NEAR(l->m_pos.x, 10.0f, 1e-4f);
    EXPECT_NEAR(l->m_pos.y, 105.0f, 1e-4f);
    EXPECT_FLOAT_EQ(l->m_length, 80.0f);  // grows 8 a frame toward 100
    l->setBlockWords(0.0f, 0.0f);
    l->setBlockWord8(0.0f);
    frame();
    EXPECT_NEAR(l->m_pos.x, 10.0f, 1e-4f);
    EXPECT_NEAR(l->m_angle, 0.1f, 1e-5f);
}

TEST_F(Lasers, InfiniteLaserHitsOnlyOnceItWidens) {
    spawn(infiniteBlock({-150, 300, 0}, 0.0f, 300.0f, 40.0f, 10, 20, 30, 20), LASER_INFINITE);
    placePlayer(0.0f, 300.0f);
    frames(10);
    EXPECT_EQ(m_player->m_state, PLAYER_NORMAL);
    frame();  // widening, width 0: the player's own half-size still touches
    EXPECT_EQ(m_player->m_state, PLAYER_HIT);
    // Cut around the player: segments 8 and 9; the laser keeps 8, the far
    // part (k 10..17) flies on as a line laser at speed 8.
    ASSERT_EQ(g_laserInf->count(), 2);
    const LaserDataInf* inf = g_laserInf->first();
    const LaserDataInf* piece = inf->m_next;
    EXPECT_EQ(piece->m_kind, LASER_LINE);
    EXPECT_NEAR(piece->m_pos.x, 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ(piece->m_speed, 8.0f);
    EXPECT_FLOAT_EQ(static_cast<const LaserLineInf*>(piece)->m_block.m_travelLimit, 140.0f);
}

TEST_F(Lasers, InfiniteLaserWithItsFirstSegmentCutKeepsNoLength) {
    LaserDataInf* l = spawn(infiniteBlock({-100, 200, 0}, 0.0f, 160.0f, 40.0f, 100, 20, 30, 20), LASER_INFINITE);
    frame();
    EXPECT_EQ(g_laserInf->cancelInCircle(Vec3{-92, 200, 0}, 10.0f, 1, 0), 1);
    EXPECT_FLOAT_EQ(l->m_length, 0.0f);
    EXPECT_EQ(itemsOfKind(ITEM_CANCEL), 1);
    ASSERT_EQ(g_laserInf->count(), 2);
    const LaserDataInf* piece = l->m_next;
    EXPECT_NEAR(piece->m_pos.x, -84.0f, 1e-3f);
    EXPECT_FLOAT_EQ(piece->m_length, 144.0f);
    EXPECT_FLOAT_EQ(piece->m_speed, 8.0f);
    EXPECT_FLOAT_EQ(piece->m_width, 2.0f);  // this laser's width in its warning
}

// ---------------------------------------------------------------------------
// Curve lasers

// Where the head of a laser turning 0.1 a frame at speed 4 is after k frames.
Vec3 turningHead(int k) {
    double x = 0.0, y = 200.0;
    for (int j = 1; j <= k; ++j) {
        x += 4.0 * std::cos(0.1 * j);
        y += 4.0 * std::sin(0.1 * j);
    }
    return {float(x), float(y), 0.0f};
}

TEST_F(Lasers, CurveTrailFollowsATurningHead) {
    LaserParamInf b = curveBlock({0, 200, 0}, 0.0f, 4.0f, 10.0f, 8);
    b.curve.m_effects[0] = ExEffectInf{0.0f, 0.1f, 100, 0, EXEFFECT_TURN, 0};
    LaserCurveInf* l = static_cast<LaserCurveInf*>(spawn(b, LASER_CURVE));
    ASSERT_NE(l, nullptr);
    frames(5);
    // Points 0..5 are the heads of frames 5..0; the older ones still wait at
    // the origin, with the block's angle.
    for (int i = 0; i < 8; ++i) {
        const Vec3 want = turningHead(std::max(5 - i, 0));
        EXPECT_NEAR(l->m_trail[i].m_pos.x, want.x, 1e-3f) << i;
        EXPECT_NEAR(l->m_trail[i].m_pos.y, want.y, 1e-3f) << i;
        EXPECT_NEAR(l->m_trail[i].m_angle, i <= 4 ? 0.1f * float(5 - i) : 0.0f, 1e-5f) << i;
        EXPECT_FLOAT_EQ(l->m_trail[i].m_speed, 4.0f);
    }
    frames(7);
    for (int i = 0; i < 8; ++i) {
        const Vec3 want = turningHead(12 - i);
        EXPECT_NEAR(l->m_trail[i].m_pos.x, want.x, 1e-3f) << i;
        EXPECT_NEAR(l->m_trail[i].m_pos.y, want.y, 1e-3f) << i;
    }
    EXPECT_NEAR(l->m_pos.x, turningHead(12).x, 1e-3f);
}

TEST_F(Lasers, CurveRibbonVerticesAndWidthsThatDrawNothing) {
    LaserCurveInf* l = static_cast<LaserCurveInf*>(spawn(curveBlock({0, 200, 0}, 0.0f, 4.0f, 10.0f, 5), LASER_CURVE));
    frames(10);
    const uint32_t calls = m_ctrl->m_drawCalls;
    l->draw();
    EXPECT_EQ(m_ctrl->m_drawCalls, calls + 1);
    // Straight along +x: each pair lies 5 pixels either side of its point.
    for (int i = 0; i < 5; ++i) {
        const sprtVERTEXC& plus = l->m_strip[2 * i];
        const sprtVERTEXC& minus = l->m_strip[2 * i + 1];
        EXPECT_NEAR(plus.x, l->m_trail[i].m_pos.x + 224.0f, 1e-3f);
        EXPECT_NEAR(plus.y, l->m_trail[i].m_pos.y + 16.0f + 5.0f, 1e-3f);
        EXPECT_NEAR(minus.y, l->m_trail[i].m_pos.y + 16.0f - 5.0f, 1e-3f);
        EXPECT_FLOAT_EQ(plus.u, float(i) / 4.0f);
        EXPECT_EQ(plus.rhw, 1.0f);
        EXPECT_EQ(plus.color, 0xFFFFFFFFu);
    }
    for (float w : {0.0f, -3.0f, std::nanf("")}) {
        l->m_block.m_width = w;
        const uint32_t before = m_ctrl->m_drawCalls;
        l->draw();
        EXPECT_EQ(m_ctrl->m_drawCalls, before) << w;
    }
    l->m_block.m_width = 1e30f;
    l->draw();
}

TEST_F(Lasers, CurveCutAcrossTheMiddleKeepsTheOlderPart) {
    LaserCurveInf* l = static_cast<LaserCurveInf*>(spawn(curveBlock({0, 200, 0}, 0.0f, 4.0f, 10.0f, 20), LASER_CURVE));
    frames(25);
    // Point i at x = 4 (25 - i): the circle of 5 around x 60 takes 9, 10, 11.
    EXPECT_NEAR(l->m_trail[10].m_pos.x, 60.0f, 1e-3f);
    EXPECT_EQ(l->cancelInCircle(Vec3{60, 200, 0}, 5.0f, 1, 0), 3);
    EXPECT_EQ(l->m_block.m_pointCount, 8);
    EXPECT_NEAR(l->m_trail[0].m_pos.x, 52.0f, 1e-3f);
    EXPECT_NEAR(l->m_pos.x, 52.0f, 1e-3f);
    // Items at every third index: the cut point 9 and the head part's 0, 3, 6.
    EXPECT_EQ(itemsOfKind(ITEM_CANCEL), 4);
    // A cut at the head drops those points; one at the tail drops the tail.
    EXPECT_EQ(l->cancelInCircle(Vec3{52, 200, 0}, 1.0f, 0, 0), 1);
    EXPECT_EQ(l->m_block.m_pointCount, 7);
    EXPECT_EQ(l->cancelInCircle(Vec3{24, 200, 0}, 5.0f, 0, 0), 2);
    EXPECT_EQ(l->m_block.m_pointCount, 5);
    frame();
    drawFrame();
}

TEST_F(Lasers, CurveCutDownToOnePointMovesOnAndLeaves) {
    LaserCurveInf* l = static_cast<LaserCurveInf*>(spawn(curveBlock({0, 200, 0}, 0.0f, 4.0f, 10.0f, 5), LASER_CURVE));
    frames(10);
    // Points at x 40, 36, 32, 28, 24: the circle of 7 around x 30 takes the
    // tail behind the head.
    EXPECT_EQ(l->cancelInCircle(Vec3{30, 200, 0}, 7.0f, 0, 0), 4);
    ASSERT_EQ(l->m_block.m_pointCount, 1);
    frame();
    EXPECT_NEAR(l->m_trail[0].m_pos.x, 44.0f, 1e-3f);
    EXPECT_NEAR(l->m_pos.x, 44.0f, 1e-3f);
    // At 4 a frame it is past x 202 (the edge plus its width of 10, the half
    // size of the box tested) after 40 more frames, at x 204.
    frames(39);
    EXPECT_EQ(g_laserInf->count(), 1);
    frame();
    EXPECT_EQ(g_laserInf->count(), 0);
}

TEST_F(Lasers, CurveOfOnePointIsAHeadAlone) {
    // Down the player's column from 4 a frame, gaining 0.1 a frame, with a
    // sub-pattern of one type-3 bullet fired at once.
    placePlayer(0.0f, 300.0f);
    LaserParamInf b = curveBlock({0, 200, 0}, kPi / 2.0f, 4.0f, 10.0f, 1);
    b.curve.m_effects[0] = ExEffectInf{2.0f, 2.0f, (1 << 24) | (3 << 16) | (1 << 8) | 17, 1, EXEFFECT_SUB_PATTERN, 0};
    b.curve.m_effects[1] = ExEffectInf{0.0f, 0.0f, 1, 0, 0, 0};
    b.curve.m_effects[2] = ExEffectInf{0.1f, kPi / 2.0f, 1000, 0, EXEFFECT_ACCEL, 0};
    LaserCurveInf* l = static_cast<LaserCurveInf*>(spawn(b, LASER_CURVE));
    ASSERT_NE(l, nullptr);
    frame();
    // The bullet came from the head's point and went one frame along +x.
    int32_t fired = 0;
    for (int32_t k = 0; k < kBulletPoolSize; ++k) {
        const BulletDataInf& r = g_bulletInf->m_records[k];
        if (r.m_state == BULLETSTATE_FREE) continue;
        ++fired;
        EXPECT_NEAR(r.m_pos.x, 2.0f, 1e-3f);
        EXPECT_FLOAT_EQ(r.m_pos.y, 200.0f);
    }
    EXPECT_EQ(fired, 1);
    // One point makes no strip (its glow goes into the batch).
    const uint32_t calls = m_ctrl->m_drawCalls;
    l->draw();
    EXPECT_EQ(m_ctrl->m_drawCalls, calls);
    frames(29);
    // The head went down through the player without a hit, faster each
    // frame.
    EXPECT_EQ(m_player->m_state, PLAYER_NORMAL);
    EXPECT_NEAR(l->m_speed, 7.0f, 1e-3f);
    EXPECT_GT(l->m_pos.y, 330.0f);
    EXPECT_NEAR(l->m_pos.x, 0.0f, 1e-3f);
    // It leaves the field as a longer laser does.
    frames(200);
    EXPECT_EQ(g_laserInf->count(), 0);
}

TEST_F(Lasers, CurveOfOnePointShowsItsOriginGlowAtItsPoint) {
    // The glow stands at the oldest point while the age is at most the
    // point count: for a head alone, in its first frame and not after.
    LaserCurveInf* l = static_cast<LaserCurveInf*>(spawn(curveBlock({0, 200, 0}, 0.0f, 4.0f, 10.0f, 1), LASER_CURVE));
    ASSERT_NE(l, nullptr);
    frame();
    ASSERT_EQ(l->m_age.current(), 1);
    ASSERT_NE(l->m_originSprt.m_sprite, nullptr);
    // Drawn through the field's camera, whose viewport the quad is culled
    // by.
    g_mother.setupCameras();
    const uint32_t start = m_ctrl->m_batchWrite;
    l->draw();
    ASSERT_EQ(m_ctrl->m_batchWrite - start, 6u);  // one quad
    // Its quad is the origin sprite's picture, centred on the point
    // (4 + 224, 200 + 16): the glow takes no anchor of the beam's.
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (uint32_t v = start; v < start + 6; ++v) {
        const sprtVERTEXC& q = m_ctrl->m_batch[v];
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    EXPECT_NEAR((x0 + x1) / 2.0f, 228.0f, 0.5f);
    EXPECT_NEAR((y0 + y1) / 2.0f, 216.0f, 0.5f);
    EXPECT_GT(x1 - x0, 1.0f);
    EXPECT_GT(y1 - y0, 1.0f);
    const sprtVERTEXC& first = m_ctrl->m_batch[start];
    EXPECT_FLOAT_EQ(first.u, l->m_originSprt.m_uv[0].x);
    EXPECT_FLOAT_EQ(first.v, l->m_originSprt.m_uv[0].y);
    frame();
    const uint32_t later = m_ctrl->m_batchWrite;
    l->draw();
    EXPECT_EQ(m_ctrl->m_batchWrite, later);
}

TEST_F(Lasers, CurveOf600PointsKeepsItsWholeRibbon) {
    LaserCurveInf* l = static_cast<LaserCurveInf*>(spawn(curveBlock({-180, 100, 0}, 0.0f, 1.0f, 10.0f, 600), LASER_CURVE));
    ASSERT_NE(l, nullptr);
    frames(300);
    ASSERT_EQ(l->m_block.m_pointCount, 600);
    // Point k is the head of frame 300 - k; the older ones wait at the
    // origin.
    for (int32_t k : {0, 1, 150, 299, 300, 450, 599})
        EXPECT_NEAR(l->m_trail[k].m_pos.x, k <= 300 ? 120.0f - float(k) : -180.0f, 1e-3f) << k;
    drawFrame();
}

TEST_F(Lasers, CurveKeepAliveHoldsItOffTheField) {
    LaserParamInf b = curveBlock({-180, 200, 0}, kPi, 8.0f, 10.0f, 4);
    LaserParamInf held = b;
    held.curve.m_effects[0] = ExEffectInf{0.0f, 0.0f, 60, 0, EXEFFECT_KEEP_ALIVE, 0};
    spawn(b, LASER_CURVE);
    LaserDataInf* kept = spawn(held, LASER_CURVE);
    frames(31);
    EXPECT_EQ(g_laserInf->count(), 1);
    EXPECT_EQ(g_laserInf->first(), kept);
    frames(40);
    EXPECT_EQ(g_laserInf->count(), 0);
}

TEST_F(Lasers, CurveHeadIgnoresTheGameSpeed) {
    LaserCurveInf* l = static_cast<LaserCurveInf*>(spawn(curveBlock({0, 200, 0}, 0.0f, 4.0f, 10.0f, 6), LASER_CURVE));
    g_gameSpeed.setSpeed(0.5f);
    frames(10);
    g_gameSpeed.setSpeed(1.0f);
    EXPECT_NEAR(l->m_pos.x, 40.0f, 1e-3f);
}

TEST_F(Lasers, CurveLaserHitsThePlayerAndIsCutThere) {
    LaserCurveInf* l = static_cast<LaserCurveInf*>(spawn(curveBlock({-100, 300, 0}, 0.0f, 4.0f, 10.0f, 40), LASER_CURVE));
    placePlayer(0.0f, 300.0f);
    int f = 0;
    while (m_player->m_state == PLAYER_NORMAL && f < 60) {
        frame();
        ++f;
    }
    EXPECT_EQ(m_player->m_state, PLAYER_HIT);
    // The head reached the player first: the head part round it went.
    EXPECT_LT(l->m_block.m_pointCount, 40);
    for (int i = 0; i < l->m_block.m_pointCount; ++i) EXPECT_LT(l->m_trail[i].m_pos.x, -16.0f + 1e-3f) << i;
}

// ---------------------------------------------------------------------------
// Lasers from an enemy script

class LaserScripts : public StageWorld {};

TEST_F(LaserScripts, EnemyScriptFiresEveryKindAndSteersThem) {
    const char* script =
        "sub main\n"
        "0 shooter_reset 0\n"
        "0 shooter_angle 0 1.5707964 0f\n"
        "0 shooter_speed 0 4f 0f\n"
        "0 laser_shape 0 0f 64f 0f 10f\n"
        "0 laser_line 0\n"
        // The spawn leaves the laser's id on the stack: kept in I0, it
        // steers the laser.
        "0 pop_i $-9985\n"
        "0 laser_width $-9985 12f\n"
        "0 laser_words 0 5 10 20 10 0\n"
        "0 laser_infinite 0 77\n"
        "0 pop_i $-9984\n"
        "0 laser_words 0 16 0 0 0 0\n"
        "0 laser_curve 0\n"
        "0 pop_i $-9984\n"
        "0 laser_angle 77 0.5\n"
        "0 laser_width 77 30f\n"
        "1000000 nop\n";
    // The stage start spawns "main", which fires at once.
    ASSERT_NE(start(script), nullptr);
    ASSERT_EQ(g_laserInf->count(), 3);
    const LaserDataInf* line = g_laserInf->first();
    const LaserDataInf* inf = line->m_next;
    const LaserDataInf* curve = inf->m_next;
    EXPECT_EQ(line->m_kind, LASER_LINE);
    EXPECT_EQ(inf->m_kind, LASER_INFINITE);
    EXPECT_EQ(curve->m_kind, LASER_CURVE);
    EXPECT_NEAR(line->m_angle, kPi / 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(line->m_width, 12.0f);
    EXPECT_EQ(g_enemyCtrlInf->firstEnemy()->mainContext()->stackPointer(), 0);
    EXPECT_FLOAT_EQ(static_cast<const LaserLineInf*>(line)->m_block.m_fullLength, 64.0f);
    EXPECT_EQ(inf->m_id, 77);
    EXPECT_FLOAT_EQ(inf->m_angle, 0.5f);
    EXPECT_FLOAT_EQ(inf->m_width, 30.0f);
    EXPECT_EQ(static_cast<const LaserInfiniteInf*>(inf)->m_block.m_warnFrames, 5);
    EXPECT_EQ(static_cast<const LaserCurveInf*>(curve)->m_block.m_pointCount, 16);
    frame();
    EXPECT_FLOAT_EQ(line->m_length, 4.0f);
}

}  // namespace

namespace {

using namespace stagetest;
using platform::Vec3;

class LaserEffects : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        ASSERT_NE(start(), nullptr);
        placePlayer(0.0f, 430.0f);
        frame();
    }
    static LaserDataInf* spawnLine(const LaserParamInf& b) {
        g_laserInf->spawn(b, LASER_LINE);
        return g_laserInf->m_tail;
    }
    static int liveBullets() {
        int n = 0;
        for (int i = 0; i < kBulletPoolSize; ++i) n += g_bulletInf->m_records[i].m_state != BULLETSTATE_FREE ? 1 : 0;
        return n;
    }
};

TEST_F(LaserEffects, SubPatternFiresAtTheTipAndMayEndTheLaser) {
    // Four bullets of type 3, colour 1, fan aim mode 1, no effect, at speed 2.
    const int32_t c = (1 << 24) | (3 << 16) | (1 << 8) | 18;
    LaserParamInf b = lineBlock({-50.0f, 200.0f, 0.0f}, 0.0f, 100.0f, 100.0f, 0.0f, 8.0f);
    b.line.m_effects[0] = ExEffectInf{2.0f, 0.0f, c, 4, EXEFFECT_SUB_PATTERN, 0};
    b.line.m_effects[1] = ExEffectInf{0.0f, 0.1f, 1, 0, EXEFFECT_NOP, 0};
    LaserDataInf* l = spawnLine(b);
    frame();
    EXPECT_EQ(liveBullets(), 4);
    const BulletDataInf& first = g_bulletInf->m_records[0];
    EXPECT_NEAR(first.m_pos.x, 50.0f, 3.0f);  // from the tip, moved by one frame at most
    EXPECT_NEAR(first.m_pos.y, 200.0f, 3.0f);
    EXPECT_EQ(l->m_state, LASERST_LIVE);
    // With bit 0x80000000 the laser goes.
    g_bulletInf->clearAll();
    b.line.m_effects[0].m_c = static_cast<int32_t>(static_cast<uint32_t>(c) | 0x80000000u);
    LaserDataInf* gone = spawnLine(b);
    frame();
    EXPECT_EQ(liveBullets(), 4);
    EXPECT_EQ(gone->m_state, LASERST_FINISHED);
}

TEST_F(LaserEffects, IdStateAndAJumpCycleThatEndsThePass) {
    LaserParamInf b = lineBlock({-50.0f, 200.0f, 0.0f}, 0.0f, 10.0f, 100.0f, 2.0f, 8.0f);
    b.line.m_effects[0] = ExEffectInf{0.0f, 0.0f, 4242, 0, EXEFFECT_SET_ID, 0};
    b.line.m_effects[1] = ExEffectInf{0.0f, 0.0f, 0, 0, EXEFFECT_CANCEL, 0};
    b.line.m_effects[2] = ExEffectInf{0.0f, 0.0f, 2, 0, EXEFFECT_JUMP, 0};  // to itself
    LaserDataInf* l = spawnLine(b);
    frames(3);
    EXPECT_EQ(g_laserInf->findById(4242), l);
    EXPECT_EQ(l->m_state, LASERST_WARN);  // 0x2000 sets state 3, it does not cancel
    EXPECT_FLOAT_EQ(l->m_length, 16.0f);  // and the laser goes on growing
}

TEST_F(LaserEffects, AChainThatEndsWithinItsFirstUpdateKeepsItsResult) {
    // Up from (0, 100), 200 long: the far end starts at y -100. Each lap
    // turns the bar 0.01 at once (one step of no frames) and, while the far
    // end is still above the field, the detect-only bounce of the top
    // finishes and lets the jump restart the lap. After k laps the far end
    // is at y = 100 - 200 cos(0.01 k), inside from cos(0.01 k) <= 1/2, that
    // is k >= 100 pi / 3 = 104.7: 105 laps, all in the first update.
    LaserParamInf b = lineBlock({0.0f, 100.0f, 0.0f}, -kPi / 2.0f, 200.0f, 200.0f, 0.0f, 8.0f);
    b.line.m_effects[0] = ExEffectInf{0.01f, -999.0f, 0, 1, EXEFFECT_STEP_TURN, 0};
    b.line.m_effects[1] = ExEffectInf{0.0f, 0.0f, 1000, 0x11, EXEFFECT_BOUNCE, 1};
    b.line.m_effects[2] = ExEffectInf{0.0f, 0.0f, 0, 0, EXEFFECT_JUMP, 0};
    const LaserLineInf* l = static_cast<const LaserLineInf*>(spawnLine(b));
    frame();
    EXPECT_NEAR(l->m_angle, -kPi / 2.0f + 1.05f, 1e-4f);
    EXPECT_NEAR(l->farEnd().y, 100.0f - 200.0f * std::cos(1.05f), 1e-2f);  // 0.48
    // Every lap started the bounce once, each start taking one from the
    // count the command keeps; the last waits for the far end to leave
    // again and holds back the jump.
    EXPECT_EQ(l->m_block.m_effects[1].m_c, 1000 - 105);
    EXPECT_EQ(l->m_activeEffects, static_cast<uint32_t>(EXEFFECT_BOUNCE));
    EXPECT_EQ(l->m_effectCursor, 2);
    frame();
    EXPECT_NEAR(l->m_angle, -kPi / 2.0f + 1.05f, 1e-4f);
}

TEST_F(LaserEffects, CyclesThatStartNothingEndTheUpdateOfEitherKind) {
    // A jump to itself, and a lap of a command that starts nothing: each
    // closes on a command met again with nothing started or finished since,
    // and the laser goes on as though its list had ended.
    const std::vector<ExEffectInf> lists[] = {
        {ExEffectInf{0.0f, 0.0f, 0, 0, EXEFFECT_JUMP, 0}},
        {ExEffectInf{0.0f, 0.0f, 4242, 0, EXEFFECT_SET_ID, 0}, ExEffectInf{0.0f, 0.0f, 0, 0, EXEFFECT_JUMP, 0}},
    };
    for (const std::vector<ExEffectInf>& list : lists) {
        LaserParamInf line = lineBlock({-50.0f, 200.0f, 0.0f}, 0.0f, 10.0f, 100.0f, 2.0f, 8.0f);
        LaserParamInf curve = curveBlock({-50.0f, 100.0f, 0.0f}, 0.0f, 2.0f, 10.0f, 8);
        for (size_t k = 0; k < list.size(); ++k) line.line.m_effects[k] = curve.curve.m_effects[k] = list[k];
        LaserDataInf* bar = spawnLine(line);
        g_laserInf->spawn(curve, LASER_CURVE);
        LaserDataInf* head = g_laserInf->m_tail;
        frames(3);
        for (const LaserDataInf* l : {bar, head}) {
            EXPECT_EQ(l->m_activeEffects, 0u) << l->m_kind;
            EXPECT_EQ(l->m_effectCursor, 0) << l->m_kind;
            if (list.size() == 2) {
                EXPECT_EQ(l->m_id, 4242) << l->m_kind;
            }
        }
        EXPECT_FLOAT_EQ(bar->m_length, 16.0f);  // 10 + 2 a frame
        EXPECT_NEAR(head->m_pos.x, -44.0f, 1e-4f);
        g_laserInf->deleteAll();
    }
}

TEST_F(LaserEffects, LapsWhoseEffectsStartAndFinishEveryTimeMeetTheBounds) {
    // A stepped turn of 0.001 in one step of no frames and a jump back
    // never end: a lap of two commands (the first update's first lap only
    // the turn) starts and finishes an effect every time. One update
    // examines 4,096 commands: 2,048 laps. A full list of 256 such lasers
    // shares the frame's 2^18 commands: the first 64 take them all and the
    // others wait.
    LaserParamInf b = lineBlock({0.0f, 200.0f, 0.0f}, 0.0f, 100.0f, 100.0f, 0.0f, 8.0f);
    b.line.m_effects[0] = ExEffectInf{0.001f, -999.0f, 0, 1, EXEFFECT_STEP_TURN, 0};
    b.line.m_effects[1] = ExEffectInf{0.0f, 0.0f, 0, 0, EXEFFECT_JUMP, 0};
    const LaserDataInf* one = spawnLine(b);
    frame();
    EXPECT_NEAR(one->m_angle, 2.048f, 1e-3f);
    frame();
    EXPECT_NEAR(one->m_angle, 4.096f, 2e-3f);
    g_laserInf->deleteAll();

    for (int k = 0; k < LaserInf::kMaxLasers; ++k) g_laserInf->spawn(b, LASER_LINE);
    ASSERT_EQ(g_laserInf->count(), LaserInf::kMaxLasers);
    frame();
    int k = 0;
    for (const LaserDataInf* l = g_laserInf->first(); l; l = l->m_next, ++k)
        EXPECT_NEAR(l->m_angle, k < 64 ? 2.048f : 0.0f, 1e-3f) << k;
    EXPECT_EQ(k, LaserInf::kMaxLasers);
}

TEST_F(LaserEffects, AccelerationAndSteppedTurnMoveTheBar) {
    // Fully grown: it travels; accelerate by 0.5 a frame along its own angle
    // for 4 frames.
    LaserParamInf b = lineBlock({-100.0f, 200.0f, 0.0f}, 0.0f, 50.0f, 50.0f, 1.0f, 8.0f);
    b.line.m_effects[0] = ExEffectInf{0.5f, -999.0f, 4, 0, EXEFFECT_ACCEL, 0};
    LaserDataInf* l = spawnLine(b);
    frames(4);
    EXPECT_FLOAT_EQ(l->m_speed, 3.0f);
    EXPECT_NEAR(l->m_angle, 0.0f, 1e-6f);
    // Moved 1.5 + 2 + 2.5 + 3 = 9.
    EXPECT_NEAR(l->m_pos.x, -91.0f, 1e-3f);
}

}  // namespace

namespace {

using namespace stagetest;

class LaserWidths : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        ASSERT_NE(start(), nullptr);
    }
};

TEST_F(LaserWidths, ZeroOrNegativeWidthsDrawNoBody) {
    g_laserInf->spawn(lineBlock({-50.0f, 200.0f, 0.0f}, 0.0f, 100.0f, 100.0f, 0.0f, 16.0f), LASER_LINE);
    LaserLineInf* l = static_cast<LaserLineInf*>(g_laserInf->m_tail);
    frame();
    for (float w : {16.0f, 0.0f, -8.0f, std::nanf("")}) {
        l->m_width = w;
        l->m_body.m_pos = {0.0f, 0.0f, 0.0f};
        l->draw();
        // The body is placed (and drawn) only for a real width.
        EXPECT_EQ(l->m_body.m_pos.x != 0.0f, w > 0.0f) << w;
    }
}

}  // namespace
