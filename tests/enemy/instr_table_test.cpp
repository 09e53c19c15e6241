// The enemy instruction set, family by family: each row is a sub in the
// assembler's text form, the frames the manager runs after the enemy was
// spawned (its first frame runs inside the spawn) and the fields it must
// leave. Every row runs on the real stage objects.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "enemy_world.hpp"
#include "game/play/enemy_shoot.hpp"

using namespace enemytest;

namespace {

// One row of a table. The last three members have defaults, so most rows stop after the expected
// fields and run at rank 0 and difficulty 1, unmirrored. Members are filled in order: a row that
// needs only the mirror must also write out rank and difficulty.
struct Case {
    const char* name;
    std::string code;  // the body of sub "c<k>"
    // With 0 only the frame inside the spawn has run, which is enough for instructions at time 0.
    // Movement needs at least one more.
    int frames;
    // The names are those that field() knows, and the numbers are compared with a tolerance.
    std::vector<std::pair<const char*, double>> expect;
    int32_t rank = 0;
    int32_t difficulty = 1;
    int32_t mirror = 0;
};

// Subs every table may spawn: one that waits, one that becomes the boss.
const char* const kHelpers =
    "sub idle\n"
    "100000 nop\n"
    "sub bossy\n"
    "0 boss 0\n"
    "100000 nop\n";

// One named field as a double (every int32 and float is exact).
struct FieldRow {
    // The conversion inside the constructor lets integer and float members stand side by side in
    // one braced table, where a direct integer-to-double initialization would be a narrowing
    // error.
    template <class T>
    FieldRow(const char* n, T v) : name(n), value(static_cast<double>(v)) {}
    const char* name;
    double value;
};

// Every slot that is not free counts, whatever state its bullet is in.
int liveBulletCount() {
    int n = 0;
    for (int i = 0; i < kBulletPoolSize; ++i) n += g_bulletInf->m_records[i].m_state != BULLETSTATE_FREE ? 1 : 0;
    return n;
}

// This is the bullet in the lowest slot in use, not necessarily the oldest. runTable empties the
// pool before each row, so in a row that fires once it is the bullet just fired. Without any
// bullet the result is null.
const BulletDataInf* firstBullet() {
    for (int i = 0; i < kBulletPoolSize; ++i)
        if (g_bulletInf->m_records[i].m_state != BULLETSTATE_FREE) return &g_bulletInf->m_records[i];
    return nullptr;
}

// The slot holds a handle and not a pointer. Looking it up gives null for a slot without a sprite,
// and callers have to be ready for that.
SprtInf* slotSprite(EnemyInf* e, int k) { return g_sprtCtrl->findSprt(e->m_sprites[k]); }

// The order of the checks matters. Values of the stage as a whole are answered first, without
// touching the enemy, so a row can still ask for "alive" or "count" after its enemy has gone. Only
// then does a null enemy end the search, and the fields read from the enemy follow.
double field(EnemyInf* e, std::string_view n) {
    if (n == "alive") return e != nullptr ? 1 : 0;
    if (n == "count") return g_enemyCtrlInf->m_count;
    if (n == "bullets") return liveBulletCount();
    if (n == "items") return g_itemInf->countLive();
    if (n == "lasers") return g_laserInf->count();
    if (n == "G0") return g_enemyCtrlInf->m_global[0];
    if (n == "marker") return g_enemyCtrlInf->m_marker;
    if (n == "score") return g_gameStateInf.m_score;
    // -1 stands for no running card, so one field tells both whether a card started and which one.
    if (n == "card") return g_cardInf->isRunning() ? g_cardInf->m_cardNumber : -1;
    if (n == "bullet.x" || n == "bullet.y" || n == "bullet.speed" || n == "bullet.type") {
        const BulletDataInf* b = firstBullet();
        // No row expects -12345, so a missing object makes the comparison fail with a recognizable
        // number instead of crashing.
        if (b == nullptr) return -12345;
        return n == "bullet.x" ? b->m_pos.x : n == "bullet.y" ? b->m_pos.y : n == "bullet.speed" ? b->m_speed : b->m_type;
    }
    if (n.substr(0, 5) == "last.") {
        // The enemy the row's own spawned last: a child made in the spawn
        // frame is linked before its parent, so the last one that is not e.
        EnemyInf* l = nullptr;
        // The walk keeps overwriting its result, so the last other enemy in the list wins. Rows
        // that read these fields spawn a single child, which makes the choice unambiguous.
        for (EnemyNodeInf* node = g_enemyCtrlInf->m_first; node; node = node->m_next)
            if (node->m_enemy != e) l = node->m_enemy;
        if (l == nullptr) return -12345;
        const std::string_view f = n.substr(5);
        return f == "x" ? l->position().x : f == "y" ? l->position().y : f == "life" ? l->m_lifeInf.m_life
               : f == "mirrored" ? ((l->m_flags & ENEMY_MIRRORED) ? 1 : 0)
               : f == "I0"       ? l->m_i[0]
                                 : -12345;
    }
    if (e == nullptr) return -12345;
    const SprtInf* main = slotSprite(e, 0);
    // The shooters are a separate object that may not exist yet. The "sh." fields describe shooter
    // 0 only, so a row about another shooter has to copy it there first.
    const EnemyShooterSlotInf* sh = e->m_shooters ? &e->m_shooters->m_slots[0] : nullptr;
    // The whole table is built on every call, including the entries nobody asked for. Each entry
    // that goes through a pointer therefore needs its own null check, or an unrelated lookup would
    // crash.
    const FieldRow table[] = {
        {"x", e->position().x}, {"y", e->position().y}, {"absx", e->m_abs.m_pos.x}, {"absy", e->m_abs.m_pos.y},
        {"relx", e->m_rel.m_pos.x}, {"rely", e->m_rel.m_pos.y}, {"angle", e->m_abs.m_angle},
        {"speed", e->m_abs.m_speed}, {"relangle", e->m_rel.m_angle}, {"relspeed", e->m_rel.m_speed},
        {"radius", e->m_abs.m_radius}, {"polar", double(e->m_abs.m_flags)},
        {"life", e->m_lifeInf.m_life}, {"maxlife", e->m_lifeInf.m_maxLife}, {"lifeflags", double(e->m_lifeInf.m_flags)},
        {"flags", double(e->m_flags)}, {"I0", e->m_i[0]}, {"I1", e->m_i[1]}, {"I2", e->m_i[2]}, {"I3", e->m_i[3]},
        {"F0", e->m_f[0]}, {"F1", e->m_f[1]}, {"F4", e->m_f[4]}, {"hitw", e->m_hitBox.x}, {"hith", e->m_hitBox.y},
        {"colw", e->m_collisionSize.x}, {"tag", e->m_tag}, {"layerOffset", e->m_layerOffset},
        {"hitSound", e->m_hitSound}, {"animEntry", e->m_animEntry}, {"mainScript", e->m_mainScript},
        {"mainAnimScript", e->m_mainAnimScript}, {"deathEffect", e->m_deathEffect},
        {"dropMain", e->m_drop.m_mainKind}, {"drop2", e->m_drop.m_count[2]}, {"dropW", e->m_drop.m_burstWidth},
        {"boss0", g_enemyCtrlInf->m_boss[0] == e ? 1 : 0}, {"boss3", g_enemyCtrlInf->m_boss[3] == e ? 1 : 0},
        {"bossSlot", e->m_bossSlot}, {"timer", e->m_timer.current()}, {"immune", e->m_immunityTimer.current()},
        {"exclusion", e->m_bulletExclusion}, {"limitw", e->m_limitSize.x},
        {"int0.life", e->m_interrupts[0].m_life}, {"int0.time", e->m_interrupts[0].m_time},
        {"int7.life", e->m_interrupts[7].m_life},
        {"sprite0", main != nullptr ? 1 : 0}, {"sprite1", slotSprite(e, 1) != nullptr ? 1 : 0},
        {"sprite0.shown", main != nullptr && (main->m_flags & SPRT_SHOWN) ? 1 : 0},
        {"sprite0.script", main != nullptr ? main->m_scriptIndex : -1},
        {"sprite0.scalex", main != nullptr ? main->m_scale.x : -1}, {"sprite0.scaley", main != nullptr ? main->m_scale.y : -1},
        {"sprite0.rotz", main != nullptr ? main->m_angle.z : -1}, {"offset1.x", e->m_sprtOffsets[1].x},
        {"parent1", e->m_sprtParents[1]}, {"afterScript", e->m_afterScript != nullptr ? 1 : 0},
        {"damageCb", e->m_damageCallback != nullptr ? 1 : 0}, {"aura", e->m_bossRMesh != nullptr ? 1 : 0},
        {"sh.ways", sh ? sh->m_shooter.m_ways : -1}, {"sh.rows", sh ? sh->m_shooter.m_rows : -1},
        {"sh.speed1", sh ? sh->m_shooter.m_speed1 : -1}, {"sh.speed2", sh ? sh->m_shooter.m_speed2 : -1},
        {"sh.sound", sh ? sh->m_shooter.m_shotSound : -1}, {"sh.offx", sh ? sh->m_offset.x : -1},
        {"sh.offy", sh ? sh->m_offset.y : -1}, {"sh.fixed", sh ? sh->m_fixed.z : -1},
        {"sh.eff17", sh ? double(sh->m_shooter.m_effects[17].m_kind) : -1},
        {"sh.frames0", sh ? sh->m_shooter.m_laserFrames[0] : -1}, {"sh.width", sh ? sh->m_shooter.m_laserWidth : -1},
    };
    for (const auto& row : table)
        if (n == row.name) return row.value;
    // A misspelled name is a failure in itself; otherwise the 0 returned would satisfy a row that
    // expects 0.
    ADD_FAILURE() << "no field " << n;
    return 0;
}

// The rows of one table share a single world and a single script file, so starting the stage
// happens once per test. What one row leaves behind would reach the next, which is why runTable
// clears the stage before each of them.
class InstrTable : public EnemyWorld {
protected:
    // It first joins the helper subs and all rows into one script, then takes the rows in order:
    // clear the stage, set rank and difficulty, spawn the row's enemy, run its frames and compare
    // the fields.
    void runTable(const std::vector<Case>& cases) {
        std::string text = kHelpers;
        // Row k becomes sub "c<k>", and the spawn below builds the same name from the index. The
        // added newline closes rows whose code ends without one.
        for (size_t k = 0; k < cases.size(); ++k) text += "sub c" + std::to_string(k) + "\n" + cases[k].code + "\n";
        ASSERT_NE(startWith(text), nullptr);
        for (size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            // Clearing the enemies also restarts the ids, so the first enemy made in each row gets
            // id 0. The lookup after the frames depends on this.
            g_enemyCtrlInf->clearEnemies();
            g_enemyCtrlInf->enableTasks();
            // G0 is the one manager variable that field() reads, and it outlives the enemies.
            g_enemyCtrlInf->m_global[0] = 0;
            g_bulletInf->clearAll();
            g_itemInf->clearAll();
            g_laserInf->deleteAll();
            // A card started by one row would otherwise still be running in the next and spoil
            // rows that expect -1. endCard is called only while there is a card to end.
            if (g_cardInf->isRunning()) g_cardInf->endCard();
            // Rank and difficulty have to be set before addEnemy, because the first frame of the
            // script already runs inside it and may choose by them.
            g_gameStateInf.m_rank = c.rank;
            g_gameStateInf.m_difficulty = c.difficulty;
            g_gameStateInf.m_score = 0;
            EnemyParamInf p = at(0.0f, 100.0f, 100);
            p.mirror = c.mirror;
            // These starting values are not zero on purpose of the checks: a row that ends with I0
            // at 5 shows that an instruction left the variable alone, while one that ends with 0
            // shows that it was written.
            p.i[0] = 5;
            p.f[0] = 0.5f;
            EnemyInf* e = g_enemyCtrlInf->addEnemy(("c" + std::to_string(k)).c_str(), p);
            ASSERT_NE(e, nullptr);
            // As if spawned in the walk of the frame before: the calc would
            // clear the updated-this-frame bit without running it again.
            e->m_flags &= ~ENEMY_UPDATED;
            // The id is kept because the enemy may be removed during the frames, and the pointer
            // must not be read after that.
            const int32_t id = e->m_id;
            frames(c.frames);
            e = g_enemyCtrlInf->findById(id);
            // Id 0 is never found by id, so that enemy is taken from the head of the list. It has
            // id 0 only when its spawn frame made no child. Otherwise the child took 0, the row's
            // enemy got a later id, and the lookup above finds it.
            if (id == 0) e = g_enemyCtrlInf->firstEnemy() && g_enemyCtrlInf->firstEnemy()->m_id == 0 ? g_enemyCtrlInf->firstEnemy() : nullptr;
            for (const auto& [name, want] : c.expect) {
                const double got = field(e, name);
                // The tolerance is 0.0001 for values up to 1 and grows in proportion above that.
                // An integer below 10000 therefore has to match exactly: for 2000 the tolerance is
                // 0.2.
                EXPECT_NEAR(got, want, 1e-4 * std::max(1.0, std::fabs(want))) << c.name << ": " << name;
            }
        }
    }
};

constexpr double kPiD = 3.14159265358979;

}  // namespace

// The child's position comes from the row's enemy at (0, 100): an offset of (10, 20) gives (10,
// 120). It also takes over the parent's variables, hence the 5 in its I0. In the row with a boss
// the count of 2 is the enemy and the boss, and the idle one was not made.
TEST_F(InstrTable, Spawning) {
    // runTable clears the updated bit only on the row's own enemy. A child still has it, so its
    // first calc merely clears the bit and the second one ends an enemy without a sub. That is why
    // this row needs 2 frames. The last row passes $-1 as the life, which takes the 77 just pushed
    // on the stack.
    runTable({
        {"256 spawns at this enemy's position plus the offset", "0 spawn_rel \"idle\" 10.0 20.0 50 7 3\n100000 nop", 0,
         {{"count", 2}, {"last.x", 10}, {"last.y", 120}, {"last.life", 50}, {"last.I0", 5}}},
        {"257 spawns at the point", "0 spawn_abs \"idle\" 30.0 40.0 60 0 0\n100000 nop", 0,
         {{"count", 2}, {"last.x", 30}, {"last.y", 40}, {"last.mirrored", 0}}},
        {"261 spawns mirrored", "0 spawn_abs_mirror \"idle\" 30.0 40.0 60 0 0\n100000 nop", 0,
         {{"count", 2}, {"last.mirrored", 1}}},
        {"265 spawns without a boss", "0 spawn_rel_noboss \"idle\" 0.0 0.0 1 0 0\n100000 nop", 0, {{"count", 2}}},
        {"265 spawns nothing while a boss exists",
         "0 spawn_abs \"bossy\" 0.0 50.0 10 0 0\n0 spawn_rel_noboss \"idle\" 0.0 0.0 1 0 0\n100000 nop", 0,
         {{"count", 2}}},
        {"a spawn of a missing sub lives until the next calc",
         "0 spawn_abs \"nothing\" 0.0 50.0 10 0 0\n100000 nop", 0, {{"count", 2}}},
        {"a spawn of a missing sub ends in the calc after its spawn frame",
         "0 spawn_abs \"nothing\" 0.0 50.0 10 0 0\n100000 nop", 2, {{"count", 1}}},
        {"the spawn's integers may be variables", "0 push_i 77\n0 spawn_abs \"idle\" 1.0 2.0 $-1 0 0\n100000 nop", 0,
         {{"last.life", 77}}},
    });
}

// A refused argument must neither stop the script nor disturb what was set before. So slot 16 is
// followed by a sprite in slot 0 that has to appear, and entry 5 comes after entry 2, which has to
// stay. Sprite parents work alike: 2 is accepted, and 16 leaves it in place.
TEST_F(InstrTable, Sprites) {
    // The rows on "flags" compare the whole word, so any further bit would fail them.
    // ENEMY_WAS_INSIDE is part of the expected value because the enemy starts inside the field and
    // gets the bit in its spawn frame. The updated bit is not, since runTable has cleared it.
    runTable({
        {"259 makes the main sprite of the current entry", "0 anim 1\n0 sprite 0 3\n100000 nop", 0,
         {{"sprite0", 1}, {"sprite0.script", 3}, {"mainAnimScript", 3}}},
        {"259 with script -1 deletes the slot's sprite", "0 anim 1\n0 sprite 1 3\n0 sprite 1 -1\n100000 nop", 1,
         {{"sprite1", 0}}},
        {"slot 16 is refused", "0 anim 1\n0 sprite 16 3\n0 sprite 0 2\n100000 nop", 0, {{"sprite0.script", 2}}},
        {"entry 5 is refused and entry 2 kept", "0 anim 2\n0 anim 5\n100000 nop", 0, {{"animEntry", 2}}},
        {"a negative entry is refused", "0 anim -1\n100000 nop", 0, {{"animEntry", 0}}},
        {"262 turns on movement animation", "0 anim 1\n0 sprite_moving 0 10\n100000 nop", 0,
         {{"mainScript", 10}, {"flags", double(ENEMY_MOVE_ANIM | ENEMY_WAS_INSIDE)}}},
        {"269 uses main script + 5", "0 anim 1\n0 sprite_moving 0 10\n0 sprite_next 1\n100000 nop", 0,
         {{"sprite1", 1}}},
        {"276 goes back to the main script without animation",
         "0 anim 1\n0 sprite_moving 0 10\n0 sprite_main\n100000 nop", 0,
         {{"sprite0.script", 10}, {"flags", double(ENEMY_WAS_INSIDE)}}},
        {"278 scales both axes by one factor", "0 anim 1\n0 sprite 0 3\n0 sprite_scale 0 2.5\n100000 nop", 0,
         {{"sprite0.scalex", 2.5}, {"sprite0.scaley", 2.5}}},
        {"277 turns the slot's sprite", "0 anim 1\n0 sprite 0 3\n0 sprite_rotate 0 1.25\n100000 nop", 0,
         {{"sprite0.rotz", 1.25}}},
        {"279 sets the slot offset", "0 sprite_offset 1 7.0 8.0\n100000 nop", 0, {{"offset1.x", 7}}},
        {"281 sets a parent, and refuses one outside the slots",
         "0 sprite_parent 1 2\n0 sprite_parent 1 16\n100000 nop", 0, {{"parent1", 2}}},
        {"402 with the intangible bit hides the sprites", "0 anim 1\n0 sprite 0 3\n0 flag_set 32\n100000 nop", 0,
         {{"sprite0.shown", 0}}},
        {"403 clearing bit 2 shows sprites the script had hidden",
         "0 anim 1\n0 sprite 0 3\n0 flag_set 32\n0 flag_clear 32\n100000 nop", 0, {{"sprite0.shown", 1}}},
    });
}

// The spawn frame sets a speed but does not move the enemy yet: speed 3 over 4 frames gives 12.
// The value -999999 keeps a coordinate, an angle or a speed as it is. The position is the sum of
// the absolute and the relative motion, so an offset of (5, 6) gives (5, 106) while "absx" stays
// 0.
TEST_F(InstrTable, Movement) {
    // Worked numbers: from 3.0 to -3.0 the short way is 2 pi - 6, about 0.283, and 2 of 10 frames
    // cover a fifth of it. The second move runs from 10 to 60, and half of its frames give 35.
    // stop at frame 2 folds 4 + 2 * 3 into 10. The circle is at 50 cos 0.1 and 100 + 50 sin 0.1
    // after one frame. The limit is 40 wide round 0, so x = 100 becomes 20.
    runTable({
        {"300 sets the position, each coordinate keep-able", "0 pos_abs 10.0 -999999.0\n100000 nop", 0,
         {{"x", 10}, {"y", 100}}},
        {"302 moves the relative motion", "0 pos_rel 5.0 6.0\n100000 nop", 0, {{"x", 5}, {"y", 106}, {"absx", 0}}},
        {"304 keeps the angle at -999999 and sets the speed", "0 dir_abs -999999.0 3.0\n100000 nop", 4,
         {{"speed", 3}, {"angle", 0}, {"x", 12}}},
        {"304 is mirrored for a mirrored enemy", "0 dir_abs 0.0 2.0\n100000 nop", 5, {{"x", -10}}, 0, 1, 1},
        {"328 is not mirrored", "0 dir_abs_plain 0.0 2.0\n100000 nop", 5, {{"x", 10}}, 0, 1, 1},
        {"305 from 3.0 to -3.0 turns the short way through pi",
         "0 dir_abs 3.0 0.0\n0 turn_abs 10 0 -3.0 -999999.0\n100000 nop", 2, {{"angle", 3.0 + 0.2 * (2 * kPiD - 6.0)}}},
        {"305 in mode 7 adds rates", "0 dir_abs 0.0 1.0\n0 turn_abs 3 7 0.25 0.5\n100000 nop", 2,
         {{"angle", 0.5}, {"speed", 2.0}}},
        {"301 moves linearly", "0 move_abs 10 0 50.0 -999999.0\n100000 nop", 5, {{"x", 25}, {"y", 100}}},
        // Moves that start after frames without any, or after one has ended.
        {"301 started on a later frame moves from there", "5 move_abs 10 0 50.0 -999999.0\n100000 nop", 10,
         {{"x", 25}, {"y", 100}}},
        {"301 after an earlier move ended moves again",
         "0 move_abs 2 0 10.0 -999999.0\n10 move_abs 10 0 60.0 -999999.0\n100000 nop", 15, {{"x", 35}}},
        {"303 started on a later frame moves the relative motion", "5 move_rel 10 0 20.0 0.0\n100000 nop", 10,
         {{"x", 10}, {"absx", 0}}},
        {"305 started on a later frame turns", "0 dir_abs 0.0 1.0\n5 turn_abs 4 0 -999999.0 3.0\n100000 nop", 7,
         {{"speed", 2}}},
        {"301 with frames 0 stops a running move where it is",
         "0 move_abs 10 0 50.0 100.0\n5 move_abs 0 0 0.0 0.0\n100000 nop", 10, {{"x", 25}}},
        {"308 circles its position, placed at once", "0 circle_abs 0.0 0.1 50.0 0.0\n100000 nop", 1,
         {{"x", 49.75}, {"y", 104.99}, {"polar", double(MOVE_POLAR)}}},
        {"-9969 reads the angular speed in polar motion",
         "0 circle_abs 0.0 0.1 50.0 0.0\n0 push_f $-9969.0\n0 pop_f $-9981.0\n100000 nop", 0, {{"F0", 0.1}}},
        {"316 shifts the position", "0 shift_abs 5.0 6.0 0.0\n100000 nop", 0, {{"x", 5}, {"y", 106}}},
        {"327 stops and folds the relative motion into the absolute one",
         "0 pos_rel 4.0 0.0\n0 dir_abs 0.0 3.0\n2 stop\n100000 nop", 5,
         {{"absx", 10}, {"relx", 0}, {"speed", 0}, {"x", 10}}},
        {"404 limits the position", "0 limit 0.0 100.0 40.0 40.0\n0 pos_abs 100.0 100.0\n100000 nop", 0,
         {{"x", 20}, {"absx", 20}}},
        {"312 wanders and slows to a stop", "0 limit 0.0 100.0 200.0 100.0\n0 wander_abs 10 0 2.0\n100000 nop", 12,
         {{"speed", 0}}},
        {"314 without a boss does nothing", "0 pos_abs 3.0 4.0\n0 to_boss_abs\n100000 nop", 0, {{"x", 3}}},
        {"325 follows a Hermite curve to its end", "0 curve_abs 8 0.0 0.0 40.0 100.0 0.0 0.0\n100000 nop", 8,
         {{"x", 40}, {"y", 100}}},
        {"324 mirrors", "0 mirror 1\n0 dir_abs 0.0 1.0\n100000 nop", 3, {{"x", -3}}},
    });
}

// Script variables are reached by negative ids: the rows push a value and pop it into the variable
// under test, or read an id and store it in I0 or F0, where field() can see it. An id may also be
// written as a float, in which case the value is converted.
TEST_F(InstrTable, Variables) {
    // I0 starts at 5, which makes the two rows on unknown ids differ: reading one stores a 0 over
    // the 5, while writing to one leaves the 5. Popping 7.9 into an integer drops the fraction and
    // gives 7. The four difficulty ids have to be 0 together at difficulty 4, so that row copies
    // them to I0 to I3.
    runTable({
        {"I0 written through pop", "0 push_i 7\n0 pop_i $-9985\n100000 nop", 0, {{"I0", 7}}},
        {"I0 read as a float", "0 push_i 7\n0 pop_i $-9985\n0 push_f $-9985.0\n0 pop_f $-9981.0\n100000 nop", 0,
         {{"F0", 7}}},
        {"a float popped into I0 is truncated", "0 push_f 7.9\n0 pop_i $-9985\n100000 nop", 0, {{"I0", 7}}},
        {"F4 lives at -9935", "0 push_f 2.5\n0 pop_f $-9935.0\n100000 nop", 0, {{"F4", 2.5}}},
        {"an id outside the table reads 0", "0 push_i $-9929\n0 pop_i $-9985\n100000 nop", 0, {{"I0", 0}}},
        {"an id outside the table cannot be written", "0 push_i 3\n0 pop_i $-10001\n100000 nop", 0, {{"I0", 5}}},
        {"-9953..-9950 are all 0 at difficulty 4",
         "0 push_i $-9953\n0 pop_i $-9985\n0 push_i $-9952\n0 pop_i $-9984\n0 push_i $-9951\n0 pop_i $-9983\n"
         "0 push_i $-9950\n0 pop_i $-9982\n100000 nop",
         0, {{"I0", 0}, {"I1", 0}, {"I2", 0}, {"I3", 0}}, 0, 4},
        {"-9952 is 1 at difficulty 1", "0 push_i $-9952\n0 pop_i $-9985\n100000 nop", 0, {{"I0", 1}}},
        {"-9962 reads 128 without a boss", "0 push_f $-9962.0\n0 pop_f $-9981.0\n100000 nop", 0, {{"F0", 128}}},
        {"-9943 without a boss reads 0", "0 push_i $-9943\n0 pop_i $-9985\n100000 nop", 0, {{"I0", 0}}},
        {"-9961 without a main sprite reads -1", "0 push_i $-9961\n0 pop_i $-9985\n100000 nop", 0, {{"I0", -1}}},
        {"G0 is the manager's", "0 push_i 9\n0 pop_i $-9949\n100000 nop", 0, {{"G0", 9}}},
        {"-9960 is the rank", "0 push_i $-9960\n0 pop_i $-9985\n100000 nop", 0, {{"I0", 321}}, 321},
        {"-9989 reads 0 as an integer", "0 push_i $-9989\n0 pop_i $-9985\n100000 nop", 0, {{"I0", 0}}},
        {"-9988 is the frame counter", "3 push_i $-9988\n3 pop_i $-9985\n100000 nop", 3, {{"I0", 3}}},
    });
}

// Several values are stored in another form than the script gives: the exclusion radius as its
// square, 12 * 12 = 144, and points in tens with the remainder dropped, so 1230 adds 123 and -15
// takes off 1. The marker keeps only bit 0 of its 3. Dropping at once makes 1 + 3 = 4 items and
// empties the counts.
TEST_F(InstrTable, Properties) {
    // Timers advance in the frame that sets them: an immunity of 30 reads 29 after the spawn
    // frame, and a counter reset at frame 5 reads 1 after that frame and 2 after the sixth. Rows
    // that kill the other enemies do so at time 1, when the child spawned at time 0 is already in
    // the list.
    runTable({
        {"400 hit box", "0 hitbox 30.0 40.0\n100000 nop", 0, {{"hitw", 30}, {"hith", 40}}},
        {"401 collision size", "0 collision 10.0 12.0\n100000 nop", 0, {{"colw", 10}}},
        {"411 life", "0 life 500\n100000 nop", 0, {{"life", 500}, {"maxlife", 500}}},
        {"412 makes the boss of a slot", "0 boss 3\n100000 nop", 0, {{"boss3", 1}, {"bossSlot", 3}}},
        {"412 with -1 gives the slot up", "0 boss 0\n0 boss -1\n100000 nop", 0,
         {{"boss0", 0}, {"flags", double(ENEMY_WAS_INSIDE)}}},
        {"412 with slot 8 is refused", "0 boss 8\n100000 nop", 0, {{"bossSlot", -1}}},
        {"411 for a boss sets big life", "0 boss 0\n0 life 2000\n100000 nop", 0,
         {{"flags", double(ENEMY_BOSS | ENEMY_BIG_LIFE | ENEMY_WAS_INSIDE)}}},
        {"414 sets an interrupt", "0 interrupt 0 50 600 \"idle\"\n100000 nop", 0, {{"int0.life", 50}, {"int0.time", 600}}},
        {"414 with life -1 frees it and keeps the time",
         "0 interrupt 0 50 600 \"idle\"\n0 interrupt 0 -1 7 \"bossy\"\n100000 nop", 0,
         {{"int0.life", -1}, {"int0.time", 600}}},
        {"414 with entry 8 is refused", "0 interrupt 8 50 600 \"idle\"\n0 interrupt -1 50 600 \"idle\"\n100000 nop", 0,
         {{"int7.life", -1}, {"int0.life", -1}}},
        {"415 immunity, counting down from its own frame", "0 immune 30\n100000 nop", 0, {{"immune", 29}}},
        {"413 resets the frame counter", "5 timer_reset\n100000 nop", 6, {{"timer", 2}}},
        {"450, 452, 453", "0 tag 4\n0 layer 3\n0 hit_sound 12\n100000 nop", 0,
         {{"tag", 4}, {"layerOffset", 3}, {"hitSound", 12}}},
        {"426 squares the radius", "0 bullet_exclusion 12.0\n100000 nop", 0, {{"exclusion", 144}}},
        {"407 counts a kind and kind 0 sets the main item", "0 drop_count 2 5\n0 drop_count 0 3\n100000 nop", 0,
         {{"drop2", 5}, {"dropMain", 3}}},
        {"407 with kind 19 or -1 is refused", "0 drop_count 19 5\n0 drop_count -1 5\n100000 nop", 0, {{"drop2", 0}}},
        {"406 clears the counts", "0 drop_count 2 5\n0 drop_clear\n100000 nop", 0, {{"drop2", 0}}},
        {"408 burst size", "0 drop_area 48.0 20.0\n100000 nop", 0, {{"dropW", 48}}},
        {"409 drops now", "0 drop_main 1\n0 drop_count 2 3\n0 drop_now\n100000 nop", 0,
         {{"items", 4}, {"dropMain", 0}, {"drop2", 0}}},
        {"535 adds points (in tens)", "0 score 1230\n100000 nop", 0, {{"score", 123}}},
        {"535 takes negative points off (in tens)", "0 score -15\n100000 nop", 0, {{"score", -1}}},
        {"418 with a negative dialogue still kills the others",
         "0 boss 0\n0 spawn_abs \"idle\" 0.0 50.0 10 0 0\n1 dialogue -1\n100000 nop", 4, {{"count", 1}}},
        // The child spawned in the first frame got id 0 (never alive), the
        // row's enemy id 1 after it.
        {"455 tells whether an id lives",
         "0 spawn_abs \"idle\" 0.0 50.0 10 0 0\n1 is_alive $-9985 $-9931\n1 is_alive $-9984 99\n"
         "1 is_alive $-9983 0\n100000 nop",
         1, {{"I0", 1}, {"I1", 0}, {"I2", 0}}},
        {"528 sets the marker's bit 0", "0 marker 3\n100000 nop", 0, {{"marker", 1}}},
    });
}

// Signed overflow is undefined in C++, so the wrapped results expected here cannot rest on plain
// int arithmetic in the code that runs these instructions.
TEST_F(InstrTable, ScriptValuesAtTheEndsOfTheirRangeWrapAsRegistersDo) {
    // The last two rows use the same lerp with ranks beyond both ends. Limiting the rank first
    // makes them 1024 and -1024, which give exactly the end values 100 and 0. Calculating with the
    // raw rank would overflow or leave the range.
    runTable({
        // The sprite's layer is the offset plus 7: INT32_MAX + 7 wraps to a
        // negative layer, which leaves the new sprite's layer as it was.
        {"452 at INT32_MAX, then 259", "0 layer 2147483647\n0 sprite 0 0\n100000 nop", 0,
         {{"layerOffset", 2147483647}, {"sprite0", 1}}},
        // The point display hands the boss's I3 to I1 and steps it:
        // INT32_MAX + 1 wraps to INT32_MIN, outside the table, so no points.
        {"534 behaviour 2 with the boss's I3 at INT32_MAX",
         "0 boss 0\n0 push_i 2147483647\n0 pop_i $-9982\n0 push_i 1\n0 pop_i $-9985\n0 behaviour 2\n100000 nop", 0,
         {{"I1", 2147483647}, {"I3", -2147483648.0}, {"score", 0}}},
        // A rank a damaged replay restored counts as the range's end (1024):
        // the lerp from 0 to 100 gives 100.
        {"434 with a rank far outside the range", "0 rank_lerp_i $-9985 0 100\n100000 nop", 0, {{"I0", 100}},
         INT32_MAX},
        {"434 with a rank far below the range", "0 rank_lerp_i $-9985 0 100\n100000 nop", 0, {{"I0", 0}}, INT32_MIN},
    });
}

// The rank chooses among the arguments, and the lowest range changes nothing: the variable keeps
// what it had. So a choice out of three takes only two values, and one out of five takes four.
TEST_F(InstrTable, SelectionsByRank) {
    // F0 is set to 1.0 first, so that an untouched variable differs from all the arguments and
    // from the 0.5 each row starts with.
    const std::string s429 = "0 push_f 1.0\n0 pop_f $-9981.0\n0 rank3_f $-9981.0 2.0 3.0\n100000 nop";
    const std::string s430 = "0 push_f 1.0\n0 pop_f $-9981.0\n0 rank5_f $-9981.0 2.0 3.0 4.0 5.0\n100000 nop";
    std::vector<Case> cases;
    // Each pair of ranks stands on both sides of a border: the variable is kept up to -513, 2.0
    // applies from -512 to 511, and 3.0 from 512 on.
    for (auto [r, v] : std::vector<std::pair<int32_t, double>>{{-513, 1}, {-512, 2}, {511, 2}, {512, 3}})
        cases.push_back({"429", s429, 0, {{"F0", v}}, r});
    // The borders here are -400, -200, 200 and 600, and each belongs to the range above it: 199
    // still gives 3.0 and 200 gives 4.0.
    for (auto [r, v] : std::vector<std::pair<int32_t, double>>{
             {-401, 1}, {-400, 2}, {-201, 2}, {-200, 3}, {199, 3}, {200, 4}, {599, 4}, {600, 5}})
        cases.push_back({"430", s430, 0, {{"F0", v}}, r});
    const std::string s434 = "0 rank_lerp_i $-9985 0 100\n100000 nop";
    // The lerp runs over the full rank range of -1024 to 1024, so rank 0 lies exactly in the
    // middle and gives 50.
    for (auto [r, v] : std::vector<std::pair<int32_t, double>>{{-1024, 0}, {0, 50}, {1024, 100}})
        cases.push_back({"434 up", s434, 0, {{"I0", v}}, r});
    // Falling values show how the division rounds: -100 * 1023 / 2048 is -49.95, which is cut to
    // -49, and 100 - 49 = 51. Rounding the final result instead would give 50.
    cases.push_back({"434 down at -1", "0 rank_lerp_i $-9985 100 0\n100000 nop", 0, {{"I0", 51}}, -1});
    // The float form keeps the fraction: 512 is three quarters of the way from -1024 to 1024, so 0
    // to 2 gives 1.5.
    cases.push_back({"431", "0 rank_lerp_f $-9981.0 0.0 2.0\n100000 nop", 0, {{"F0", 1.5}}, 512});
    // -600 is below the first border at -512, so I0 keeps the 5 it was spawned with.
    cases.push_back({"432 keeps the variable in the lowest range", "0 rank3_i $-9985 8 9\n100000 nop", 0,
                     {{"I0", 5}}, -600});
    // 700 is past the highest border at 600 and takes the last of the four arguments.
    cases.push_back({"433", "0 rank5_i $-9985 6 7 8 9\n100000 nop", 0, {{"I0", 9}}, 700});
    runTable(cases);
}

// Four arguments serve five difficulties: 4 takes the last argument just as 3 does. Anything
// beyond that, such as 5, matches no argument and leaves the variable alone.
TEST_F(InstrTable, SelectionsByDifficulty) {
    const std::string s435 = "0 diff_i $-9985 10 11 12 13\n100000 nop";
    std::vector<Case> cases;
    // Every argument is different, so a choice that is off by one cannot pass unnoticed. The 0
    // before d in the rows is the rank, which has to be written out to reach the difficulty.
    for (auto [d, v] : std::vector<std::pair<int32_t, double>>{{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 13}, {5, 5}})
        cases.push_back({"435", s435, 0, {{"I0", v}}, 0, d});
    cases.push_back({"436", "0 diff_f $-9981.0 1.0 2.0 3.0 4.0\n100000 nop", 0, {{"F0", 3}}, 0, 2});
    // 448 puts the clock back by its argument: the instruction at 2 runs
    // only at frame 2 + t.
    for (auto [d, frames, v] : std::vector<std::tuple<int32_t, int, double>>{{0, 3, 0}, {0, 4, 1}, {4, 6, 0}, {4, 7, 1}})
        cases.push_back({"448", "0 diff_wait 2 3 4 5\n2 push_i 1\n2 pop_i $-9985\n100000 nop\n", frames, {{"I0", v == 1 ? 1 : 5}}, 0, d});
    // The wait rows come in pairs, one frame before the delayed instruction and on it. At
    // difficulty 0 the wait is 2, so the instruction at 2 runs at frame 4: I0 is still 5 after 3
    // frames and 1 after 4. At difficulty 4 the wait is the last argument, 5, and the change comes
    // between frames 6 and 7.
    runTable(cases);
}

// A shot starts at the enemy plus the shooter's offset: (0, 100) and (4, -6) give (4, 94). A fixed
// origin replaces the enemy's position until x = -999 switches it off, after which the bullet
// starts at (0, 100) again. Ways and rows multiply: 5 * 2 makes 10 bullets.
TEST_F(InstrTable, Shooters) {
    // The speed instructions take pairs, and their ranges are their own: at rank -600 the five-way
    // form already uses its second pair, whereas 430 would still be in its lowest range. The ways
    // lerp runs from (2, 1) to (6, 3), so rank 0 gives 4 ways and 2 rows. Making a laser leaves
    // its id on the stack, which the cancelling row pops into I0 and hands back.
    runTable({
        {"500 then 501 fires one bullet at speed 2", "0 shooter_reset 0\n0 shoot 0\n100000 nop", 0,
         {{"bullets", 1}, {"bullet.speed", 2}, {"sh.sound", 22}, {"sh.ways", 1}}},
        {"shooter 8 and -1 are refused", "0 shooter_reset 8\n0 shoot 8\n0 shoot -1\n100000 nop", 0, {{"bullets", 0}}},
        {"506 ways and rows", "0 shooter_reset 0\n0 shooter_ways 0 5 2\n0 shoot 0\n100000 nop", 0, {{"bullets", 10}}},
        {"503 offsets the origin", "0 shooter_reset 0\n0 shooter_offset 0 4.0 -6.0\n0 shoot 0\n100000 nop", 0,
         {{"bullet.x", 4}, {"bullet.y", 94}}},
        {"525 fires from the fixed origin", "0 shooter_reset 0\n0 shooter_origin 0 50.0 60.0\n0 shoot 0\n100000 nop", 0,
         {{"bullet.x", 50}, {"bullet.y", 60}, {"sh.fixed", 1}}},
        {"525 with x = -999 switches the fixed origin off",
         "0 shooter_reset 0\n0 shooter_origin 0 50.0 60.0\n0 shooter_origin 0 -999.0 0.0\n0 shoot 0\n100000 nop", 0,
         {{"bullet.x", 0}, {"bullet.y", 100}, {"sh.fixed", 0}}},
        {"523 polar offset", "0 shooter_reset 0\n0 shooter_offset_polar 0 0.0 8.0\n100000 nop", 0, {{"sh.offx", 8}}},
        {"514 at rank -512 takes arguments 3 and 4",
         "0 shooter_reset 0\n0 shooter_speed_rank3 0 1.0 1.5 3.0 3.5 5.0 5.5\n100000 nop", 0,
         {{"sh.speed1", 3}, {"sh.speed2", 3.5}}, -512},
        {"514 at rank 512 takes arguments 5 and 6",
         "0 shooter_reset 0\n0 shooter_speed_rank3 0 1.0 1.5 3.0 3.5 5.0 5.5\n100000 nop", 0, {{"sh.speed1", 5}}, 512},
        {"515 at rank -600 takes arguments 3 and 4",
         "0 shooter_reset 0\n0 shooter_speed_rank5 0 1.0 1.0 2.0 2.0 3.0 3.0 4.0 4.0 5.0 5.0\n100000 nop", 0,
         {{"sh.speed1", 2}}, -600},
        {"519 ways by rank", "0 shooter_reset 0\n0 shooter_ways_lerp 0 2 1 6 3\n100000 nop", 0,
         {{"sh.ways", 4}, {"sh.rows", 2}}},
        {"522 ways and rows by difficulty", "0 shooter_reset 0\n0 shooter_ways_diff 0 1 2 3 4 5 6 7 8\n100000 nop", 0,
         {{"sh.ways", 4}, {"sh.rows", 8}}, 0, 4},
        {"509 with effect 18 is refused",
         "0 shooter_reset 0\n0 shooter_effect 0 18 0 4 0 0 0.0 0.0\n0 shooter_effect 0 17 0 8 0 0 0.0 0.0\n100000 nop", 0,
         {{"sh.eff17", 8}}},
        {"511 copies a shooter", "0 shooter_reset 1\n0 shooter_ways 1 3 2\n0 shooter_copy 0 1\n100000 nop", 0,
         {{"sh.ways", 3}, {"sh.rows", 2}}},
        {"600 and 601 fill the laser words",
         "0 shooter_reset 0\n0 laser_shape 0 64.0 64.0 0.0 8.0\n0 laser_words 0 30 10 60 10 0\n100000 nop", 0,
         {{"sh.width", 8}, {"sh.frames0", 30}}},
        {"602 spawns a line laser", "0 shooter_reset 0\n0 laser_shape 0 64.0 64.0 0.0 8.0\n0 laser_line 0\n100000 nop",
         0, {{"lasers", 1}}},
        {"603 spawns an infinite laser",
         "0 shooter_reset 0\n0 laser_shape 0 300.0 20.0 0.0 16.0\n0 laser_words 0 30 10 60 10 0\n0 laser_infinite 0 0\n"
         "100000 nop",
         0, {{"lasers", 1}}},
        {"610 cancels the laser by its id",
         "0 shooter_reset 0\n0 laser_shape 0 64.0 64.0 0.0 8.0\n0 laser_line 0\n0 pop_i $-9985\n0 laser_cancel $-9985\n"
         "100000 nop",
         2, {{"lasers", 0}}},
        {"526 makes the aura mesh", "0 aura 64.0 255\n100000 nop", 0, {{"aura", 1}}},
        {"526 with radius 0 makes none", "0 aura 64.0 255\n0 aura 0.0 255\n100000 nop", 0, {{"aura", 0}}},
        {"520 angle to the player", "0 angle_to_player $-9981.0 0.0 0.0\n100000 nop", 0, {{"F0", kPiD / 2}}},
    });
}

// These instructions pick a built-in routine by number, and 0 means none. A number outside the
// list is ignored, so a routine chosen before it stays: after 1 and then 2 the damage routine is
// still set.
TEST_F(InstrTable, NativeBehaviours) {
    // The two tether rows look at the enemy on either side of its 20 frames, at 18 and at 21. The
    // point display reads from the boss, so one row spawns a boss first and gets 10 points, while
    // the row without one must leave both the score and I1 at 0. The laser row has to set F0 to 0
    // itself, because every row starts with 0.5.
    runTable({
        {"529 with 0 clears the after-script routine", "0 after_script 1\n0 after_script 0\n100000 nop", 0,
         {{"afterScript", 0}}},
        {"529 refuses 7 and -1", "0 after_script 7\n0 after_script -1\n100000 nop", 0, {{"afterScript", 0}}},
        {"530 damage routine 1, and 2 refused", "0 damage_routine 1\n0 damage_routine 2\n100000 nop", 0,
         {{"damageCb", 1}}},
        {"534 with 0 runs nothing", "0 behaviour 0\n0 behaviour 9\n0 behaviour -4\n100000 nop", 0, {{"alive", 1}}},
        {"tether without its bullet keeps the enemy for 20 frames", "0 after_script 6\n100000 nop", 18, {{"alive", 1}}},
        {"tether without its bullet deletes it then", "0 after_script 6\n100000 nop", 21, {{"alive", 0}}},
        {"point display without a boss does nothing", "0 push_i 1\n0 pop_i $-9985\n0 behaviour 2\n100000 nop", 0,
         {{"score", 0}, {"I1", 0}}},
        {"point display awards the boss's counter",
         "0 spawn_abs \"bossy\" 0.0 50.0 10 0 0\n0 push_i 1\n0 pop_i $-9985\n0 behaviour 2\n100000 nop", 0,
         {{"score", 10}}},
        {"laser break-up with F0 = 0 returns", "0 push_f 0.0\n0 pop_f $-9981.0\n0 shooter_reset 0\n"
                                               "0 laser_shape 0 64.0 64.0 0.0 8.0\n0 laser_line 0\n0 behaviour 5\n100000 nop",
         0, {{"alive", 1}, {"bullets", 0}}},
    });
}

// A running card shows in two places that have to agree: the card object holds the number, and the
// enemy's life flags hold card mode. Rows in which no card starts therefore expect -1, and some
// check that the flags are 0 as well.
TEST_F(InstrTable, Cards) {
    // The difficulty goes into the card number: 10 at difficulty 3 becomes card 13. The same
    // addition to 2147483647 leaves the integer range and has to end as no card, not as a wrapped
    // number that looks valid. In the last row the child is spawned at time 0 and killed at time
    // 1, so only the boss that gave the order remains.
    runTable({
        {"422 starts the card and card mode", "0 life 700\n0 card 5 600 0 \"Test Sign\"\n100000 nop", 0,
         {{"card", 5}, {"lifeflags", 1}, {"timer", 1}}},
        {"439 at difficulty 0 with number 1 starts nothing", "0 card_diff2 1 600 0 \"Sign\"\n100000 nop", 0,
         {{"card", -1}, {"lifeflags", 0}}, 0, 0},
        {"437 adds the difficulty", "0 card_diff 10 600 0 \"Sign\"\n100000 nop", 0, {{"card", 13}}, 0, 3},
        {"a card number past the table starts nothing", "0 card 113 600 0 \"Sign\"\n100000 nop", 0, {{"card", -1}}},
        {"437 at the top of the number's range starts nothing", "0 card_diff 2147483647 600 0 \"Sign\"\n100000 nop", 0,
         {{"card", -1}}, 0, 3},
        {"439 at the bottom of the number's range starts nothing", "0 card_diff2 -2147483648 600 0 \"Sign\"\n100000 nop",
         0, {{"card", -1}}, 0, 0},
        {"423 ends the card", "0 card 5 600 0 \"Sign\"\n0 card_end\n100000 nop", 0, {{"card", -1}, {"lifeflags", 0}}},
        {"425 kills the others but not itself while a boss",
         "0 boss 0\n0 spawn_abs \"idle\" 0.0 50.0 10 0 0\n1 kill_enemies\n100000 nop", 2, {{"count", 1}, {"alive", 1}}},
    });
}

// The card name arrives unscrambled as the assembler stored it.
TEST_F(EnemyWorld, CardNameIsUnscrambled) {
    ASSERT_NE(startWith("sub main\n0 card 7 600 0 \"Night Sign\"\n100000 nop\n"), nullptr);
    // The card instruction is at time 0 and so runs inside addEnemy. The name can be checked
    // directly afterwards without running a frame.
    ASSERT_NE(g_enemyCtrlInf->addEnemy("main", at(0, 100)), nullptr);
    EXPECT_TRUE(g_cardInf->isRunning());
    EXPECT_STREQ(g_cardInf->m_name, "Night Sign");
}
