// The enemy manager and the life of an enemy on the real stage objects:
// ids, the calc walk, kills and cancels, the include area, damage in and
// out of cards, interrupts by life and by time, death with its drops, boss
// slots, and damaged script files.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "enemy_world.hpp"
#include "pack/EnemyScriptParam.hpp"
#include "script/sptformat.hpp"

using namespace enemytest;

namespace {

// The only instruction waits for frame 100000, so an enemy on this sub stays as it is unless
// something outside its script changes it.
const char* const kIdle = "sub idle\n100000 nop\n";

}  // namespace

// Ids come from one running counter that clearEnemies puts back to its start, so the first spawn
// afterwards gets 0 again.
TEST_F(EnemyWorld, IdsCountFromZeroAndSkipZeroWhenTheyWrap) {
    ASSERT_NE(startWith(kIdle), nullptr);
    EXPECT_EQ(spawn("idle", at(0, 100))->m_id, 0);
    EXPECT_EQ(spawn("idle", at(0, 100))->m_id, 1);
    EXPECT_EQ(spawn("idle", at(0, 100))->m_id, 2);
    EXPECT_EQ(g_enemyCtrlInf->m_count, 3);
    EXPECT_EQ(g_enemyCtrlInf->lastId(), 2);
    g_enemyCtrlInf->clearEnemies();
    EXPECT_EQ(g_enemyCtrlInf->m_count, 0);
    EXPECT_EQ(spawn("idle", at(0, 100))->m_id, 0);
    // This puts the counter one step before its wrap: the next spawn takes -1, the step after
    // would give 0, which is skipped, and the following enemy gets 1. The enemy spawned just
    // before still sits in the list with id 0, so isAlive(0) below is false although such an enemy
    // exists.
    g_enemyCtrlInf->m_nextId = -1;
    EXPECT_EQ(spawn("idle", at(0, 100))->m_id, -1);
    EXPECT_EQ(spawn("idle", at(0, 100))->m_id, 1);
    // An id of 0 is never alive, even for the first enemy.
    EXPECT_FALSE(g_enemyCtrlInf->isAlive(0));
    EXPECT_TRUE(g_enemyCtrlInf->isAlive(1));
    EXPECT_TRUE(g_enemyCtrlInf->isAlive(-1));
}

// The child's loop counts exactly one per update: its jump waits for time 1 and sets the clock
// back to 0, so each frame runs the addition once. A second run within the same walk would
// therefore show up as an extra count.
TEST_F(EnemyWorld, AnEnemySpawnedDuringTheWalkRunsOnceThatFrame) {
    // The parent spawns a child at its frame 1; the child counts its own
    // updates in I0.
    ASSERT_NE(startWith("sub parent\n1 spawn_abs \"child\" 0.0 50.0 10 0 0\n100000 nop\n"
                        "sub child\n"
                        "count:\n"
                        "0 push_i $-9985\n0 push_i 1\n0 add_i\n0 pop_i $-9985\n1 jump :count 0\n"),
              nullptr);
    spawn("parent", at(0, 100));
    frame();  // the parent's frame 1: the child is made and runs once inside addEnemy
    EnemyInf* child = g_enemyCtrlInf->findById(1);
    ASSERT_NE(child, nullptr);
    // The walk is still under way when the child is linked. Without the updated bit it could reach
    // the child and run it again, and I0 would already be 2.
    EXPECT_EQ(child->m_i[0], 1);
    frame();
    EXPECT_EQ(child->m_i[0], 2);
}

// The instructions at time 0 run inside the spawn, so the boss slot and the flags are in place
// before killAll looks at them. 384 is 128 + 256: the last enemy carries the same bit as the
// undying one, plus the bit that overrides it.
TEST_F(EnemyWorld, KillAllSparesBossesAndUndyingUnlessKillAnyway) {
    ASSERT_NE(startWith(std::string(kIdle) + "sub boss\n0 boss 0\n100000 nop\n"
                                            "sub undying\n0 flag_set 128\n100000 nop\n"
                                            "sub forced\n0 flag_set 384\n100000 nop\n"),
              nullptr);
    EnemyInf* plain = spawn("idle", at(0, 100));
    EnemyInf* boss = spawn("boss", at(0, 100));
    EnemyInf* undying = spawn("undying", at(0, 100));
    EnemyInf* forced = spawn("forced", at(0, 100));
    g_enemyCtrlInf->killAll();
    EXPECT_NE(plain->m_flags & ENEMY_DELETE, 0u);
    EXPECT_EQ(boss->m_flags & ENEMY_DELETE, 0u);
    EXPECT_EQ(undying->m_flags & ENEMY_DELETE, 0u);
    EXPECT_NE(forced->m_flags & ENEMY_DELETE, 0u);
    // killAll only marks enemies with ENEMY_DELETE. The next calc takes the marked ones out, so
    // the count goes from four to two here and not earlier.
    frame();
    EXPECT_EQ(g_enemyCtrlInf->m_count, 2);
    // No items come from a kill.
    EXPECT_EQ(liveItems(), 0);
}

// The tag is set by the script in the spawn frame, so it can be matched at once. The kill is read
// from the delete bit, without a frame to remove the enemy.
TEST_F(EnemyWorld, KillByTagTakesOnlyTheTag) {
    ASSERT_NE(startWith(std::string(kIdle) + "sub tagged\n0 tag 7\n100000 nop\n"), nullptr);
    EnemyInf* a = spawn("idle", at(0, 100));
    EnemyInf* b = spawn("tagged", at(0, 100));
    g_enemyCtrlInf->killByTag(7);
    EXPECT_EQ(a->m_flags & ENEMY_DELETE, 0u);
    EXPECT_NE(b->m_flags & ENEMY_DELETE, 0u);
}

// The hidden enemy stands exactly on the first search point, at distance 0, and would win every
// search from there if not_target were ignored. The others are 50 and 20 away from that point.
TEST_F(EnemyWorld, FindNearestSkipsTheUntargetableAndNeedsARadius) {
    ASSERT_NE(startWith(std::string(kIdle) + "sub hidden\n0 not_target 1\n100000 nop\n"), nullptr);
    spawn("hidden", at(0, 100));
    EnemyInf* far = spawn("idle", at(50, 100));
    EnemyInf* near = spawn("idle", at(20, 100));
    EXPECT_EQ(g_enemyCtrlInf->findNearest({0, 100, 0}, 100.0f), near);
    EXPECT_EQ(g_enemyCtrlInf->findNearest({0, 100, 0}, 20.0f), nullptr);  // 20 is not below 20
    // From x = 60 the order turns round: the enemy at 50 is 10 away and the one at 20 is 40 away,
    // so the result follows the distance and not the order in the list.
    EXPECT_EQ(g_enemyCtrlInf->findNearest({60, 100, 0}, 100.0f), far);
    // The distance must be strictly below the radius, so a radius of 0 can match nothing, not even
    // at the same point.
    EXPECT_EQ(g_enemyCtrlInf->findNearest({0, 100, 0}, 0.0f), nullptr);
}

// Only bit 2048 makes an enemy cancellable. The hard one stands at the centre of the circle and
// still loses nothing and drops nothing. The last argument of the calls decides whether a
// cancelled enemy leaves an item.
TEST_F(EnemyWorld, AreaCancelsDamageOnlyCancellableEnemiesAndDropCancelItems) {
    ASSERT_NE(startWith(std::string(kIdle) + "sub soft\n0 flag_set 2048\n100000 nop\n"), nullptr);
    EnemyInf* hard = spawn("idle", at(0, 100, 50));
    EnemyInf* soft = spawn("soft", at(10, 100, 50));
    EnemyInf* outside = spawn("soft", at(300, 100, 50));  // outside the circle
    g_enemyCtrlInf->cancelInCircle({0, 100, 0}, 20.0f, 1);
    EXPECT_EQ(hard->m_lifeInf.m_life, 50);
    EXPECT_EQ(soft->m_lifeInf.m_life, 50 - 99999);
    EXPECT_EQ(outside->m_lifeInf.m_life, 50);
    EXPECT_EQ(liveItems(), 1);
    // The column is centred at y = 200 and the enemy stands at y = 100, yet it is hit: only the
    // horizontal distance counts. With 0 as the last argument the item count stays at 1.
    g_enemyCtrlInf->cancelInColumn({300, 200, 0}, 4.0f, 0);
    EXPECT_EQ(outside->m_lifeInf.m_life, 50 - 99999);
    EXPECT_EQ(liveItems(), 1);
    g_enemyCtrlInf->damageInRect({10, 100, 0}, {2, 2}, 1);  // edges included
    EXPECT_EQ(soft->m_lifeInf.m_life, 50 - 2 * 99999);
    // Death is decided on a frame with damage: the cancelled enemy goes at
    // its next hit.
    const int32_t id = soft->m_id;
    frames(2);
    // The life has been far below zero for two frames here without ending the enemy. The id can be
    // used for this check because it is 1: the hard enemy, spawned first, took 0.
    EXPECT_TRUE(g_enemyCtrlInf->isAlive(id));
    g_playerInf->addDamageArea({10, 100, 0}, 16.0f, 0.0f, 30, 10);
    // The hit need not land on the first frame, so the area gets several frames to bring one
    // about.
    frames(6);
    EXPECT_FALSE(g_enemyCtrlInf->isAlive(id));
}

// The angle is a quarter turn, which points down the screen. From y = -40 at 10 px a frame the
// enemy is at -10 after 3 frames, at 90 after 13 and at 590 after 63.
TEST_F(EnemyWorld, AnEnemyOutsideTheFieldStaysUntilItHasBeenInside) {
    ASSERT_NE(startWith("sub fly\n0 dir_abs 1.5707964 10.0\n100000 nop\n"), nullptr);
    EnemyInf* e = spawn("fly", at(0, -40));
    const int32_t id = e->m_id;
    frames(3);  // still above the field
    // The pointer is compared with the head of the list before it is read, so a removed enemy
    // stops the test here. Asking by id would not work, since this first enemy has id 0.
    ASSERT_TRUE(g_enemyCtrlInf->firstEnemy() == e);
    EXPECT_EQ(e->m_flags & ENEMY_WAS_INSIDE, 0u);
    frames(10);
    EXPECT_NE(e->m_flags & ENEMY_WAS_INSIDE, 0u);
    frames(50);  // 10 px a frame: out at the bottom and gone
    EXPECT_EQ(g_enemyCtrlInf->firstEnemy(), nullptr);
    (void)id;
}

// In card mode the scaled life is what damage is taken from, and the shown life is derived from
// it. 700 - 11 = 689, and 689 / 7 = 98.4 gives 98; then 678 / 7 = 96.9 gives 96, so the fraction
// is dropped. Dividing each damage first would take only 1 off per hit and leave 99.
TEST_F(EnemyWorld, CardModeTakesDamageInSevenths) {
    ASSERT_NE(startWith(kIdle), nullptr);
    EnemyInf* e = spawn("idle", at(0, 100, 100));
    e->m_lifeInf.m_flags |= EnemyLifeInf::kCardMode;
    e->m_lifeInf.m_scaledLife = 700;
    e->m_lifeInf.m_threshold = 0;
    e->applyDamage(11);
    EXPECT_EQ(e->m_lifeInf.m_scaledLife, 689);
    EXPECT_EQ(e->m_lifeInf.m_life, 98);
    e->applyDamage(11);
    EXPECT_EQ(e->m_lifeInf.m_scaledLife, 678);
    EXPECT_EQ(e->m_lifeInf.m_life, 96);
}

TEST_F(EnemyWorld, LifeInterruptsFireInEntryOrder) {
    // Entry 0 at 500 goes to "p1", entry 1 at 200 to "p2"; each phase notes
    // itself in I0 and whether it came by time-out in I1.
    ASSERT_NE(startWith("sub main\n0 life 1000\n0 interrupt 0 500 0 \"p1\"\n0 interrupt 1 200 0 \"p2\"\n100000 nop\n"
                        "sub p1\n0 push_i 1\n0 pop_i $-9985\n0 push_i $-9986\n0 pop_i $-9984\n100000 nop\n"
                        "sub p2\n0 push_i 2\n0 pop_i $-9985\n100000 nop\n"),
              nullptr);
    EnemyInf* e = spawn("main", at(0, 100));
    e->applyDamage(900);  // life 100: below both thresholds
    frame();
    // Only the first free entry is tested: entry 0 fires and sets life 500.
    EXPECT_EQ(e->m_lifeInf.m_life, 500);
    EXPECT_EQ(e->m_interrupts[0].m_life, -1);
    EXPECT_EQ(e->m_interrupts[1].m_life, 200);
    // The interrupt only switches the sub. The instructions of the new phase first run in the
    // following calc, which is why the variables are read one frame after the life.
    frame();  // "p1" runs
    EXPECT_EQ(e->m_i[0], 1);
    // The phase copies -9986 into I1, and 0 there means that it was entered through life and not
    // through time.
    EXPECT_EQ(e->m_i[1], 0);
    // The phase life is what can be lost before the next entry in use: 500 - 200 = 300.
    EXPECT_EQ(e->m_lifeInf.m_phaseLife, 300);
    // 500 - 350 leaves 150, below the threshold of 200. One frame fires entry 1 and raises the
    // life to 200, the second runs "p2".
    e->applyDamage(350);
    frames(2);
    EXPECT_EQ(e->m_lifeInf.m_life, 200);
    EXPECT_EQ(e->m_i[0], 2);
}

// No damage is dealt here, so the life stays at 1000, above the threshold of 500, and only the
// clock can fire the entry. Firing by time sets the life to the entry's threshold just as firing
// by life does.
TEST_F(EnemyWorld, TimeInterruptFiresAtItsFrameAndMarksTheTimeOut) {
    ASSERT_NE(startWith("sub main\n0 life 1000\n0 interrupt 0 500 30 \"p1\"\n100000 nop\n"
                        "sub p1\n0 push_i 1\n0 pop_i $-9985\n0 push_i $-9986\n0 pop_i $-9984\n100000 nop\n"
                        "sub never\n0 life 1000\n0 interrupt 0 500 0 \"p1\"\n100000 nop\n"),
              nullptr);
    EnemyInf* e = spawn("main", at(0, 100));
    // Counts of 28 and then 30 frames bracket the entry's time of 30. The spawn has already run
    // one frame of its own.
    frames(28);
    EXPECT_EQ(e->m_i[0], 0);
    frames(2);
    EXPECT_EQ(e->m_lifeInf.m_life, 500);
    EXPECT_NE(e->m_flags & ENEMY_TIMED_OUT, 0u);
    frame();
    EXPECT_EQ(e->m_i[0], 1);
    EXPECT_EQ(e->m_i[1], 1);  // -9986 reads the time-out in the new phase
    // A time threshold of 0 never fires by time.
    EnemyInf* n = spawn("never", at(0, 100));
    frames(200);
    EXPECT_EQ(n->m_i[0], 0);
    EXPECT_EQ(n->m_lifeInf.m_life, 1000);
}

TEST_F(EnemyWorld, TheTimeInterruptIsTheFirstEntryInUseWithATime) {
    // Entry 0 is freed but keeps its time of 30; entry 1 is in use without
    // a time; entry 2 is in use with 40 and is the one that times out.
    ASSERT_NE(startWith("sub main\n0 life 1000\n0 interrupt 0 50 30 \"p1\"\n0 interrupt 0 -1 7 \"p1\"\n"
                        "0 interrupt 1 500 0 \"p1\"\n0 interrupt 2 300 40 \"p2\"\n100000 nop\n"
                        "sub p1\n0 push_i 1\n0 pop_i $-9985\n100000 nop\n"
                        "sub p2\n0 push_i 2\n0 pop_i $-9985\n100000 nop\n"),
              nullptr);
    EnemyInf* e = spawn("main", at(0, 100));
    // If the freed entry 0 still counted, its time of 30 would have fired by now. The second
    // interrupt instruction gave it life -1 and 7 as the time, but freeing leaves the stored 30 in
    // place.
    frames(38);
    EXPECT_EQ(e->m_lifeInf.m_life, 1000);
    EXPECT_EQ(e->m_flags & ENEMY_TIMED_OUT, 0u);
    frames(2);
    EXPECT_EQ(e->m_lifeInf.m_life, 300);
    EXPECT_NE(e->m_flags & ENEMY_TIMED_OUT, 0u);
    // Entry 1 comes first in the table and stays in use: the time-out passes over it because its
    // time is 0, and frees only the entry that fired.
    EXPECT_EQ(e->m_interrupts[1].m_life, 500);
    EXPECT_EQ(e->m_interrupts[2].m_life, -1);
    frame();
    EXPECT_EQ(e->m_i[0], 2);
}

TEST_F(EnemyWorld, DiesToThePlayersDamageWithItsDrops) {
    ASSERT_NE(startWith("sub main\n0 drop_main 1\n0 drop_count 2 4\n100000 nop\n"), nullptr);
    EnemyInf* e = spawn("main", at(0, 100, 10));
    g_playerInf->addDamageArea({0, 100, 0}, 32.0f, 0.0f, 30, 150);
    // The loop ends on the frame in which the enemy disappears, and its limit of 10 makes a kill
    // that never comes a failure instead of an endless loop.
    for (int k = 0; k < 10 && g_enemyCtrlInf->firstEnemy() != nullptr; ++k) frame();
    EXPECT_EQ(g_enemyCtrlInf->firstEnemy(), nullptr);
    (void)e;
    // The main item and the four of the burst.
    EXPECT_EQ(liveItems(), 5);
}

// The burst is called directly, so no hit is needed, and no frame runs before the positions are
// read: they are the points at which the items were placed.
TEST_F(EnemyWorld, TheItemBurstGoesRoundTheEnemy) {
    ASSERT_NE(startWith(kIdle), nullptr);
    EnemyInf* e = spawn("idle", at(0, 200));
    e->m_drop.m_count[1] = 4;
    e->dropItemBurst();
    std::vector<platform::Vec3> pos;
    // Slots are read in rising order, and the angle check further down relies on this being the
    // order in which the burst made its items.
    for (int32_t s = 0; s < ItemInf::kSlotCount; ++s) {
        ItemDataInf* it = g_itemInf->item(s);
        if (it && it->m_state != ITEMST_FREE) pos.push_back(it->m_pos);
    }
    ASSERT_EQ(pos.size(), 4u);
    for (const platform::Vec3& p : pos) {
        const float d = std::sqrt(p.x * p.x + (p.y - 200) * (p.y - 200));
        EXPECT_GE(d, 16.0f - 0.01f);
        EXPECT_LE(d, 32.0f + 0.01f);
    }
    // Consecutive items roughly a quarter turn apart (pi/2 plus at most pi/4).
    for (size_t k = 1; k < pos.size(); ++k) {
        const float a0 = std::atan2(pos[k - 1].y - 200, pos[k - 1].x);
        const float a1 = std::atan2(pos[k].y - 200, pos[k].x);
        // atan2 jumps from pi to -pi, so a raw difference can be nearly a full turn. From 3.0 to
        // -3.0 it is -6.0, which normalizes to about 0.28, the real distance between the two.
        float d = std::fabs(normalizeAngle(a1 - a0));
        EXPECT_GE(d, kPi / 4 - 0.01f);
        EXPECT_LE(d, 3 * kPi / 4 + 0.01f);
    }
    // The burst empties the counts it has used, so the same items cannot be dropped a second time.
    for (int32_t n : e->m_drop.m_count) EXPECT_EQ(n, 0);
}

TEST_F(EnemyWorld, BossSlotIsClearedWhenTheBossGoes) {
    ASSERT_NE(startWith("sub boss\n0 boss 2\n0 boss 0\n100000 nop\nsub waiter\n0 boss_wait\n0 push_i 1\n"
                        "0 pop_i $-9985\n100000 nop\n"),
              nullptr);
    EnemyInf* b = spawn("boss", at(0, 100));
    EnemyInf* w = spawn("waiter", at(0, 100));
    // The script ran both boss instructions in the spawn frame. The second does not give up the
    // slot taken by the first, so one enemy is found in slots 0 and 2.
    EXPECT_TRUE(g_enemyCtrlInf->hasBoss());
    EXPECT_EQ(g_enemyCtrlInf->boss(0), b);
    EXPECT_EQ(g_enemyCtrlInf->boss(2), b);
    frames(3);
    EXPECT_EQ(w->m_i[0], 0);  // 420 waits while slot 0 is set
    b->m_flags |= ENEMY_DELETE;
    // Two frames leave room for the boss to be removed and for the waiting script to look at the
    // slot again, whichever of the two enemies is updated first.
    frames(2);
    EXPECT_FALSE(g_enemyCtrlInf->hasBoss());
    EXPECT_EQ(w->m_i[0], 1);
}

// ---------------------------------------------------------------------------
// The include area

TEST(EnemyIncludeArea, EcliFollowsTheAnimationNamesRoundedToFour) {
    // The layout in numbers: 4 bytes of tag, 4 of count and 7 for the name with its zero make 15,
    // rounded up to 16. "ECLI" starts there, and its count of 0 at 20 ends the area at 24 bytes.
    const std::vector<uint8_t> area = scpt::enemyIncludeArea({"ab.anm"}, {});
    ASSERT_GE(area.size(), 24u);
    EXPECT_EQ(std::memcmp(area.data(), "ANIM", 4), 0);
    EXPECT_EQ(scpt::get32(area.data() + 4), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(area.data() + 8), "ab.anm");
    EXPECT_EQ(std::memcmp(area.data() + 16, "ECLI", 4), 0);
    EXPECT_EQ(scpt::get32(area.data() + 20), 0u);
}

TEST_F(EnemyWorld, IncludeAreaLoadsItsAnimationsAndIncludedScripts) {
    // Extra files have to be added before startWith, which mounts the archive they go into.
    m_extraFiles.push_back({"more.ecl", assemble("sub extra\n100000 nop\n")});
    ASSERT_NE(startWith("ecli \"more.ecl\"\n" + std::string(kIdle)), nullptr);
    // The manager takes up the very animations already loaded in slots 8 and 9. Its own entry 0 is
    // not from the include area: it is the bullets' animation.
    EXPECT_EQ(g_enemyCtrlInf->anim(1), m_ctrl->anim(8));
    EXPECT_EQ(g_enemyCtrlInf->anim(2), m_ctrl->anim(9));
    EXPECT_EQ(g_enemyCtrlInf->anim(3), nullptr);
    EXPECT_EQ(g_enemyCtrlInf->anim(0), g_bulletInf->anim());
    // The two files are the stage script itself and the one it includes. Their subs are found
    // through the same resource.
    EXPECT_EQ(g_enemyCtrlInf->resource()->fileCount(), 2);
    EXPECT_NE(g_enemyCtrlInf->resource()->findSub("extra"), nullptr);
    EXPECT_NE(g_enemyCtrlInf->resource()->findSub("idle"), nullptr);
}

TEST_F(EnemyWorld, AMissingAnimationStopsTheIncludesAndIsLogged) {
    m_extraFiles.push_back({"more.ecl", assemble("sub extra\n100000 nop\n")});
    ASSERT_NE(startWith("anim \"absent.anm\"\necli \"more.ecl\"\n" + std::string(kIdle)), nullptr);
    EXPECT_NE(std::strstr(g_log.m_text, "Data is corrupt.\r\n"), nullptr);
    // The animation names are worked through before the included scripts, so stopping at the
    // absent one leaves "more.ecl" unread. The subs in the main file are still there.
    EXPECT_EQ(g_enemyCtrlInf->resource()->findSub("extra"), nullptr);
    EXPECT_NE(g_enemyCtrlInf->resource()->findSub("idle"), nullptr);
}

// ---------------------------------------------------------------------------
// Damaged script files

namespace {

// The assembled file with its include area overwritten by `area` bytes
// (same length, so the rest of the file stays valid).
std::vector<uint8_t> withArea(std::vector<uint8_t> image, const std::vector<uint8_t>& area) {
    // The size comes from the header of the image. The image is a copy of the caller's, so one
    // correct file can serve for several damaged ones.
    const uint32_t size = scpt::get16(image.data() + scpt::kOffIncludeSize);
    EXPECT_LE(area.size(), size);
    // EXPECT_LE only records a failure and goes on, so the copy is also clipped to keep an
    // oversized area from running into the subs behind it.
    std::memcpy(image.data() + scpt::kHeaderSize, area.data(), std::min<size_t>(area.size(), size));
    return image;
}

}  // namespace

TEST_F(EnemyWorld, DamagedIncludeAreasAreReadWithinTheirBounds) {
    // A correct file to damage: five animation names and an included file.
    std::string text = "anim \"enemy1.anm\"\nanim \"enemy2.anm\"\nanim \"enemy1.anm\"\nanim \"enemy2.anm\"\n"
                       "anim \"enemy1.anm\"\necli \"stage.ecl\"\nsub idle\n100000 nop\n";
    scpt::File file;
    std::string error;
    ASSERT_TRUE(scpt::parseText(text, &file, &error)) << error;
    const std::vector<uint8_t> good = scpt::build(file).bytes;
    // This cuts out just the include area, which starts directly after the header, so the damage
    // below stays away from the subs.
    std::vector<uint8_t> area(good.begin() + scpt::kHeaderSize,
                              good.begin() + scpt::kHeaderSize + scpt::get16(good.data() + scpt::kOffIncludeSize));

    std::vector<std::vector<uint8_t>> variants;
    // Counts far beyond the names.
    std::vector<uint8_t> a = area;
    scpt::put32(a.data() + 4, 0xFFFFFFFFu);
    variants.push_back(withArea(good, a));
    // Names without their terminating zeros.
    a = area;
    // Starting at 8 spares the first tag and count. The zero bytes in the count after "ECLI" are
    // replaced too, so this variant also claims far more included files than the one it names.
    for (size_t k = 8; k < a.size(); ++k)
        if (a[k] == 0) a[k] = 'x';
    variants.push_back(withArea(good, a));
    // "ECLI" counting more names than there are.
    a = area;
    // The offset is counted from the end: 8 bytes of tag and count, 9 letters and a zero, 18 in
    // all. It holds only while the area ends right after that last name.
    const size_t ecli = a.size() - 8 - std::strlen("stage.ecl") - 1;
    scpt::put32(a.data() + ecli + 4, 1000u);
    variants.push_back(withArea(good, a));

    m_extraFiles.push_back({"x0.ecl", variants[0]});
    m_extraFiles.push_back({"x1.ecl", variants[1]});
    m_extraFiles.push_back({"x2.ecl", variants[2]});
    // The fourth file is undamaged. It has five animation names and includes "stage.ecl", which
    // startWith mounts.
    m_extraFiles.push_back({"self.ecl", good});
    ASSERT_NE(startWith(kIdle), nullptr);
    for (const char* name : {"x0.ecl", "x1.ecl", "x2.ecl", "self.ecl"}) {
        // Each round needs a new manager, because the include area is read while it is created.
        // The slots are filled first so that the names find their animations.
        EnemyCtrlInf::deleteGlobal();
        m_ctrl->loadAnim(8, "enemy1.anm");
        m_ctrl->loadAnim(9, "enemy2.anm");
        m_ctrl->loadAnim(10, "enemy1.anm");
        m_ctrl->loadAnim(11, "enemy2.anm");
        EnemyCtrlInf* m = EnemyCtrlInf::create(name);
        ASSERT_NE(m, nullptr) << name;
        // Only four animation slots exist; a fifth name overwrites nothing.
        EXPECT_EQ(m->m_resource, m->resource()) << name;
        EXPECT_LE(m->resource()->fileCount(), SptResourceInf::MAX_FILES) << name;
        EXPECT_NE(m->resource()->findSub("idle"), nullptr) << name;
    }
}

TEST_F(EnemyWorld, DamagedInstructionsEndTheirEnemyOrDoNothing) {
    // Instructions whose string runs past their end, and arguments cut off.
    std::string text = "sub a\n0 spawn_abs \"idle\" 1.0 2.0 3 0 0\n100000 nop\n"
                       "sub b\n0 interrupt 0 10 0 \"idle\"\n100000 nop\n"
                       "sub c\n0 card 5 600 0 \"A sign\"\n100000 nop\n"
                       + std::string(kIdle);
    scpt::File file;
    std::string error;
    ASSERT_TRUE(scpt::parseText(text, &file, &error)) << error;
    scpt::Image img = scpt::build(file);
    // Each first instruction's string length word made huge.
    for (int s = 0; s < 3; ++s) {
        // The string is the first argument of spawn_abs, but in interrupt and card it follows
        // three 4-byte integers, hence the 12.
        const uint32_t at = img.instrOffsets[s][0] + scpt::kInstrOffArgs + (s == 0 ? 0 : 12);
        // The value stays positive as a signed integer, so a check for negative lengths would not
        // catch it. The length has to be compared with the size of the instruction.
        scpt::put32(img.bytes.data() + at, 0x7FFFFFF0u);
    }
    m_extraFiles.push_back({"bad.ecl", img.bytes});
    ASSERT_NE(startWith(kIdle), nullptr);
    EnemyCtrlInf::deleteGlobal();
    m_ctrl->loadAnim(8, "enemy1.anm");
    ASSERT_NE(EnemyCtrlInf::create("bad.ecl"), nullptr);
    g_enemyCtrlInf->enableTasks();
    for (const char* sub : {"a", "b", "c"}) spawn(sub, at(0, 100));
    frames(5);
    // All three enemies are still there and no fourth has joined them: the spawn was dropped
    // without ending the script that asked for it.
    EXPECT_EQ(g_enemyCtrlInf->m_count, 3);  // nothing was spawned
    EXPECT_FALSE(g_cardInf->isRunning());
    for (EnemyInf* e = g_enemyCtrlInf->firstEnemy(); e; e = e->m_node.m_next ? e->m_node.m_next->m_enemy : nullptr)
        EXPECT_EQ(e->m_interrupts[0].m_life, -1);
}

// The manager is created even when its file cannot be found. Its enemies then have no sub to run,
// and the first calc after the spawn takes them out.
TEST_F(EnemyWorld, AStageWithoutItsScriptEndsEveryEnemy) {
    ASSERT_NE(startWith(kIdle), nullptr);
    EnemyCtrlInf::deleteGlobal();
    ASSERT_NE(EnemyCtrlInf::create("missing.ecl"), nullptr);
    g_enemyCtrlInf->enableTasks();
    spawn("main", at(0, 100));
    frame();
    EXPECT_EQ(g_enemyCtrlInf->m_count, 0);
}

// ---------------------------------------------------------------------------
// Bombs, cards and hits as the update meets them

TEST_F(EnemyWorld, BombSwapChangesTheMainScriptWhileABombIsInEffect) {
    ASSERT_NE(startWith("sub main\n0 anim 1\n0 sprite_moving 0 3\n0 bomb_swap 1 7\n100000 nop\n"), nullptr);
    EnemyInf* e = spawn("main", at(0, 100));
    ASSERT_NE(g_bombInf, nullptr);
    // The bomb starts after the enemy's spawn frame, so bomb_swap is already set up when the next
    // update meets the active bomb.
    ASSERT_EQ(g_bombInf->start(), 0);
    frame();
    EXPECT_NE(e->m_flags & ENEMY_BOMB_SWAPPED, 0u);
    EXPECT_NE(e->m_flags & ENEMY_NO_DAMAGE, 0u);
    EXPECT_EQ(e->m_mainScript, 7);
    // The sprite is looked up through the slot's handle after the swap, because a pointer taken
    // earlier might not be the sprite now shown.
    SprtInf* s = g_sprtCtrl->findSprt(e->m_sprites[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_scriptIndex, 7);
    g_bombInf->abort();
    // abort does not have to end the bomb at once, so frames run until it is inactive, with a
    // limit that turns a bomb that never ends into a failed assertion.
    for (int k = 0; k < 400 && g_bombInf->isActive(); ++k) frame();
    ASSERT_FALSE(g_bombInf->isActive());
    // The enemy notices the end of the bomb in its own update, so one more frame is needed before
    // script 3 and the cleared flags can be seen.
    frame();
    EXPECT_EQ(e->m_flags & (ENEMY_BOMB_SWAPPED | ENEMY_NO_DAMAGE), 0u);
    EXPECT_EQ(e->m_mainScript, 3);
}

TEST_F(EnemyWorld, ATimeOutAfterTheCardsFirstSecondTakesItsBonus) {
    ASSERT_NE(startWith("sub main\n0 life 1000\n0 interrupt 0 500 90 \"idle\"\n0 card 5 3000 0 \"Sign\"\n"
                        "0 push_i 4\n0 pop_i $-9947\n100000 nop\n" + std::string(kIdle)),
              nullptr);
    spawn("main", at(0, 100));
    ASSERT_TRUE(g_cardInf->isRunning());
    EXPECT_EQ(g_enemyCtrlInf->m_global[2], 4);
    // The interrupt time of 90 frames lies past the card's first second, and 91 frames carry the
    // enemy over it. The card itself would run for much longer.
    frames(91);
    EXPECT_EQ(g_cardInf->m_bonus, 0);
    EXPECT_EQ(g_cardInf->m_cardFlags & (CARD_CAPTURABLE | CARD_BOMB_USED), 0u);
    EXPECT_EQ(g_enemyCtrlInf->m_global[2], 0);
}

TEST_F(EnemyWorld, AHitFlashesTheMainSpriteForFourFrames) {
    ASSERT_NE(startWith("sub main\n0 anim 1\n0 sprite 0 3\n100000 nop\n"), nullptr);
    EnemyInf* e = spawn("main", at(0, 100, 100000));
    SprtInf* s = g_sprtCtrl->findSprt(e->m_sprites[0]);
    ASSERT_NE(s, nullptr);
    frames(3);  // past the two frames of immunity a spawn has
    g_playerInf->addDamageArea({0, 100, 0}, 16.0f, 0.0f, 3, 10);
    int hitAt = -1;
    // The frame of the hit has to be caught exactly, since the flash flag is gone one frame later.
    // The large life keeps the enemy from dying on it.
    for (int k = 0; k < 6 && hitAt < 0; ++k) {
        frame();
        if (e->m_flags & ENEMY_HIT) hitAt = k;
    }
    ASSERT_GE(hitAt, 0);
    EXPECT_LT(e->m_lifeInf.m_life, 100000);
    EXPECT_NE(s->m_flags & SPRT_USE_COLOR2, 0u);
    EXPECT_EQ(s->m_color2, 0xff0000ffu);
    EXPECT_EQ(e->m_flashCount, 4);
    frame();  // the pause: the flash flag goes, the counter runs down
    EXPECT_EQ(s->m_flags & SPRT_USE_COLOR2, 0u);
    EXPECT_EQ(e->m_flashCount, 3);
}

TEST_F(EnemyWorld, A3DSpawnFollowsTheStageCamera) {
    ASSERT_NE(startWith("sub main\n0 spawn_3d \"idle\" 10.0 20.0 30.0 5 0 0\n100000 nop\n" + std::string(kIdle)),
              nullptr);
    g_mother.m_cameras[2].m_pos = {100.0f, 200.0f, 0.0f};
    g_mother.m_cameras[2].m_drift = {0.0f, 2.0f, 0.0f};
    spawn("main", at(0, 100));
    // A child made during its parent's spawn frame is linked before the parent, so the head of the
    // list is the child.
    EnemyInf* c = g_enemyCtrlInf->firstEnemy();
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->m_flags & ENEMY_FOLLOW_SCROLL, 0u);
    EXPECT_FLOAT_EQ(c->position().x, 110.0f);
    EXPECT_FLOAT_EQ(c->position().z, 30.0f);
    // The helper cleared the updated bit of the parent only. Left set on the child, it would cost
    // one of the three frames below, and y would end at 226.
    c->m_flags &= ~ENEMY_UPDATED;
    // Moved with the stage scroll in its spawn frame and three more, never
    // tested against the field.
    frames(3);
    // 200 from the camera and 20 from the instruction give 220, and four frames with a drift of 2
    // add 8.
    EXPECT_FLOAT_EQ(c->position().y, 228.0f);
    // The cameras belong to a global object, so they are put back for the tests that run
    // afterwards.
    g_mother.m_cameras[2] = CameraInf{};
}

TEST_F(EnemyWorld, TheAuraGrowsTwoPixelsAFrameToItsRadius) {
    ASSERT_NE(startWith("sub main\n0 aura 21.0 255\n100000 nop\n"), nullptr);
    EnemyInf* e = spawn("main", at(0, 100));
    ASSERT_NE(e->m_bossRMesh, nullptr);
    EXPECT_FLOAT_EQ(e->m_auraRadius, 18.0f);  // 16, and its spawn frame
    frame();
    EXPECT_FLOAT_EQ(e->m_auraRadius, 20.0f);
    frame();
    // A full step would give 22. The radius stops at the 21 the script asked for and stays there.
    EXPECT_FLOAT_EQ(e->m_auraRadius, 21.0f);
    frame();
    EXPECT_FLOAT_EQ(e->m_auraRadius, 21.0f);
}
