// The firing cycle, shot tables by power and focus, the 256 slots, each
// shot kind's damage against a fixed enemy box, the 80-damage cap and the
// shot callbacks.

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/sound.hpp"
#include "play_world.hpp"
#include "platform/audio/sound.hpp"
#include "support/test_config.hpp"
#include "wave/wavewriter.hpp"

namespace {

using playtest::PlayWorld;
using shtbuild::Entry;

Entry still(int8_t rate, int8_t delay, int16_t damage) {
    Entry e;
    e.rate = rate;
    e.delay = delay;
    e.damage = damage;
    e.speed = 0.0f;
    e.hitWidth = 8.0f;
    e.hitHeight = 8.0f;
    return e;
}

class PlayerShots : public PlayWorld {
protected:
    // Type 0 with `entries` in the unfocused table of power level 1.
    PlayerInf* startWith(const std::vector<Entry>& entries, int32_t power = 100) {
        m_sht[0].tables[size_t(power / 100)] = entries;
        return start(0, power);
    }
    ShotInf* firstShot(PlayerInf* p, int32_t state = SHOT_FLYING) {
        for (ShotInf& s : p->m_shots)
            if (s.m_state == state) return &s;
        return nullptr;
    }
};

TEST_F(PlayerShots, HeldButtonFiresCycleFrames14And0OnConsecutiveFrames) {
    // One entry fires on cycle frame 0, one on 14: damage tells them apart.
    PlayerInf* p = startWith({still(15, 0, 1), still(15, 14, 2)});
    ASSERT_NE(p, nullptr);
    std::vector<int> fired;
    for (int k = 0; k < 31; ++k) {
        const int before = liveShots(p);
        frame(INPUT_SHOT);
        if (liveShots(p) > before) fired.push_back(k);
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 14, 15, 29, 30}));
    // A short press runs the cycle to its end, then the timer idles.
    TearDown();
    SetUp();
    p = startWith({still(1, 0, 1)});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    frames(20);
    EXPECT_EQ(liveShots(p), 15);
    EXPECT_LT(p->m_shotTimer.current(), 0);
}

TEST_F(PlayerShots, RatesDelaysAndEmptyTables) {
    PlayerInf* p = startWith({still(5, 2, 1), still(0, 0, 1), still(3, 3, 1)});
    ASSERT_NE(p, nullptr);
    frames(15, INPUT_SHOT);  // cycle frames 0..14
    EXPECT_EQ(liveShots(p), 3);  // 2, 7, 12; rate 0 and delay 3 of rate 3 never
    TearDown();
    SetUp();
    Entry end = still(-1, 0, 1);
    p = startWith({end, still(1, 0, 1)});  // a first entry with a negative rate ends the table
    ASSERT_NE(p, nullptr);
    frames(15, INPUT_SHOT);
    EXPECT_EQ(liveShots(p), 0);
}

TEST_F(PlayerShots, TablesByPowerLevelAndFocus) {
    for (int t = 0; t < 10; ++t) m_sht[0].tables[size_t(t)] = {still(15, 0, int16_t(10 + t))};
    struct Case {
        int32_t power;
        uint32_t focus;
        int32_t damage;
    } const cases[] = {{100, 0, 11}, {199, 0, 11}, {399, 0, 13}, {400, 0, 14}, {399, INPUT_FOCUS, 18},
                       {200, INPUT_FOCUS, 17}};
    for (const Case& c : cases) {
        PlayerInf* p = start(0, c.power);
        ASSERT_NE(p, nullptr);
        frames(4);
        frame(INPUT_SHOT | c.focus);
        ShotInf* s = firstShot(p);
        ASSERT_NE(s, nullptr) << c.power;
        EXPECT_EQ(s->m_damage, c.damage) << c.power << " " << c.focus;
        TearDown();
        SetUp();
        for (int t = 0; t < 10; ++t) m_sht[0].tables[size_t(t)] = {still(15, 0, int16_t(10 + t))};
    }
}

TEST_F(PlayerShots, The257thShotIsNotCreated) {
    PlayerInf* p = startWith({still(1, 0, 1), still(1, 0, 1)});
    ASSERT_NE(p, nullptr);
    frames(140, INPUT_SHOT);
    EXPECT_EQ(liveShots(p), 256);
}

TEST_F(PlayerShots, ShotsLeavingTheFieldAreFreed) {
    Entry e = still(15, 0, 1);
    e.speed = 20.0f;  // straight up
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    ASSERT_EQ(liveShots(p), 1);
    const int32_t id = firstShot(p)->m_sprite;
    frames(30);  // 400 pixels up in 20 frames
    EXPECT_EQ(liveShots(p), 0);
    EXPECT_EQ(g_sprtCtrl->findSprt(id), nullptr);
}

TEST_F(PlayerShots, OrdinaryShotHitsOnceAndBecomesItsHitEffect) {
    Entry e = still(1, 0, 12);
    e.hitSprite = 3;
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    ShotInf* s = firstShot(p);
    ASSERT_NE(s, nullptr);
    s->m_move.m_speed = 8.0f;
    const platform::Vec3 at = s->m_move.m_pos;
    const int32_t score = g_gameStateInf.m_score;
    EXPECT_EQ(collidePlayerShots(at, 32.0f, 32.0f), 12);
    EXPECT_EQ(s->m_state, SHOT_ENDING);
    EXPECT_FLOAT_EQ(s->m_move.m_speed, 1.0f);
    SprtInf* effect = g_sprtCtrl->findSprt(s->m_sprite);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->m_scriptIndex, 3 + 5);
    EXPECT_EQ(g_gameStateInf.m_score, score + (12 / 10 + 10) / 10);
    // No second hit.
    EXPECT_EQ(collidePlayerShots(at, 32.0f, 32.0f), 0);
    // A box that misses, and a box wholly above the field, take nothing.
    frame(INPUT_SHOT);
    ShotInf* s2 = firstShot(p);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(collidePlayerShots({at.x + 40.0f, at.y, 0}, 32.0f, 32.0f), 0);
    s2->m_move.m_pos = {0.0f, -20.0f, 0.0f};
    EXPECT_EQ(collidePlayerShots({0.0f, -20.0f, 0.0f}, 16.0f, 8.0f), 0);  // bottom at -16
    EXPECT_EQ(s2->m_state, SHOT_FLYING);
}

TEST_F(PlayerShots, NothingWhenThePlayerDidNotStepThisFrame) {
    PlayerInf* p = startWith({still(15, 0, 12)});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    const platform::Vec3 at = firstShot(p)->m_move.m_pos;
    p->m_timer.set(p->m_timer.current());  // as on a frame the player did not run
    p->m_timer.m_previous = p->m_timer.m_current;
    EXPECT_EQ(collidePlayerShots(at, 32.0f, 32.0f), 0);
}

TEST_F(PlayerShots, PeriodicShotsHitOnEveryFourthFrameOfTheirAge) {
    Entry e = still(15, 0, 7);
    e.kind = 4;
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    ShotInf* s = firstShot(p);
    ASSERT_NE(s, nullptr);
    std::vector<int32_t> damage;
    for (int k = 0; k < 8; ++k) {
        damage.push_back(collidePlayerShots(s->m_move.m_pos, 32.0f, 32.0f));
        frame();
    }
    // The shot's age after the frame it was fired on is 1.
    EXPECT_EQ(damage, (std::vector<int32_t>{0, 0, 0, 7, 0, 0, 0, 7}));
    EXPECT_EQ(s->m_state, SHOT_FLYING);
}

TEST_F(PlayerShots, BombBoostedShotsDealAThirdMoreWhileABombRuns) {
    Entry e = still(15, 0, 30);
    e.kind = 3;
    e.hitSprite = 2;
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    EXPECT_EQ(collidePlayerShots(firstShot(p)->m_move.m_pos, 32.0f, 32.0f), 30);
    frames(14, INPUT_SHOT);
    frame(INPUT_SHOT);  // cycle frame 0 again
    ShotInf* s = firstShot(p);
    ASSERT_NE(s, nullptr);
    g_bombInf->m_active = 1;
    g_bombInf->m_kind = 5;  // a kind without box damage of its own
    EXPECT_EQ(collidePlayerShots(s->m_move.m_pos, 32.0f, 32.0f), 40);
    EXPECT_EQ(g_sprtCtrl->findSprt(s->m_sprite)->m_scriptIndex, 2 + 6);
    g_bombInf->m_active = 0;
}

TEST_F(PlayerShots, AtMost80DamageToOneEnemyAFrame) {
    PlayerInf* p = startWith({still(15, 0, 20), still(15, 0, 20), still(15, 0, 20), still(15, 0, 20),
                              still(15, 0, 20)});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    ASSERT_EQ(liveShots(p), 5);
    const int32_t score = g_gameStateInf.m_score;
    EXPECT_EQ(collidePlayerShots(p->m_pos, 64.0f, 64.0f), 80);
    EXPECT_EQ(g_gameStateInf.m_score, score + (80 / 10 + 10) / 10);
}

TEST_F(PlayerShots, OptionSourcesAboveTheOptionCountAreIgnored) {
    Entry fromOption2 = still(15, 0, 1);
    fromOption2.source = 2;
    Entry fromOption1 = still(15, 0, 1);
    fromOption1.source = 1;
    Entry fromOption9 = still(15, 0, 1);
    fromOption9.source = 9;
    PlayerInf* p = startWith({fromOption2, fromOption1, fromOption9});  // level 1: one option
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    ASSERT_EQ(liveShots(p), 1);
    // It starts at option 1 (row 0 at (10, 0) from the player).
    EXPECT_FLOAT_EQ(firstShot(p)->m_move.m_pos.x, p->m_pos.x + 10.0f);
}

// An exclusive beam from `source` (0: the player, 1-8: an option).
Entry beamEntry(int8_t source) {
    Entry beam = still(2, 0, 6);
    beam.kind = 2;
    beam.source = source;
    beam.hitHeight = 0.0f;
    beam.spawnFunc = 2;
    beam.updateFunc = 2;
    return beam;
}

TEST_F(PlayerShots, ExclusiveBeamOnePerOptionAndEndsOnRelease) {
    PlayerInf* p = startWith({beamEntry(1)});
    ASSERT_NE(p, nullptr);
    makeEmptyEnemyManager();  // a beam ends at once without one
    frames(10, INPUT_SHOT);
    ASSERT_EQ(liveShots(p), 1);
    ShotInf* s = firstShot(p);
    EXPECT_NE(s->m_sprite2, 0);
    EXPECT_FLOAT_EQ(s->m_hitHeight, 28.0f * 10.0f);
    // It stays on its option and reaches up from it.
    EXPECT_FLOAT_EQ(s->m_move.m_pos.x, p->m_options[0].pos().x);
    const platform::Vec3 above = {s->m_move.m_pos.x, s->m_move.m_pos.y - 100.0f, 0.0f};
    int32_t total = 0;
    for (int k = 0; k < 8; ++k) {
        total += collidePlayerShots(above, 16.0f, 16.0f);
        frame(INPUT_SHOT);
    }
    EXPECT_EQ(total, 12);  // two frames in eight
    EXPECT_EQ(s->m_touching, 1);
    frames(20);  // released: the cycle runs out and the timer idles, the beam ends
    EXPECT_EQ(s->m_state, SHOT_ENDING);
    EXPECT_EQ(p->m_exclusiveBusy[1], 0);
    EXPECT_EQ(collidePlayerShots(above, 16.0f, 16.0f), 0);
}

// The beam's looping sound (effect 21) is panned to the player's x every
// frame while the beam lasts: x 96 of the field's half-width 192 is pan 500.
TEST_F(PlayerShots, BeamSoundFollowsThePlayerAcrossTheField) {
    testsupport::setTestDefaults(g_mother.m_config);  // effects on, at full volume
    CSoundManager::s_openDevice = &platform::SoundDevice::createOffline;
    ASSERT_EQ(g_soundCtrl.startThread(nullptr), 0);
    const std::vector<uint8_t> tone =
        wavewrite::makeWav(wavewrite::pcmFormat(1, 16, 44100), std::vector<uint8_t>(2 * 4410, 0x40));
    for (int i = 0; i < kWaveFileCount; ++i) {
        auto* copy = static_cast<uint8_t*>(std::malloc(tone.size()));
        std::memcpy(copy, tone.data(), tone.size());
        g_soundCtrl.storeWaveImage(i, copy, static_cast<uint32_t>(tone.size()));
    }
    g_soundCtrl.resetVolume();
    ASSERT_TRUE(g_soundCtrl.isReady());
    platform::SoundBuffer* buffer = g_soundCtrl.m_se[21].m_buffer;
    ASSERT_NE(buffer, nullptr);

    Entry beam = beamEntry(0);
    beam.sound = 21;
    PlayerInf* p = startWith({beam});
    ASSERT_NE(p, nullptr);
    makeEmptyEnemyManager();
    frame(INPUT_SHOT);
    g_soundCtrl.update();  // the frame's effects start
    ASSERT_TRUE(buffer->status() & platform::kSoundStatusPlaying);
    const struct {
        float x;
        int32_t pan;
    } cases[] = {{96.0f, 500}, {-150.0f, -781}, {0.0f, 0}, {180.0f, 937}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        p->m_ix = static_cast<int32_t>(c.x * 128.0f);  // the position, in 1/128 pixel
        frame(INPUT_SHOT);
        ASSERT_FLOAT_EQ(p->m_pos.x, c.x);
        EXPECT_EQ(buffer->pan(), c.pan);
        EXPECT_EQ(g_soundCtrl.m_se[21].m_pan, c.pan);
        EXPECT_TRUE(buffer->status() & platform::kSoundStatusPlaying);
    }
    // Once the beam ends its sound is stopped and no longer moved.
    p->m_ix = 96 * 128;
    frames(20);
    g_soundCtrl.update();
    EXPECT_FALSE(buffer->status() & platform::kSoundStatusPlaying);
    p->m_ix = -96 * 128;
    frame();
    EXPECT_EQ(buffer->pan(), 500);

    g_soundCtrl.stopThreads();
    g_soundCtrl.waitThread();
    g_soundCtrl.release();
    CSoundManager::s_openDevice = &platform::SoundDevice::create;
}

TEST_F(PlayerShots, FuseShotSlowsDownAndLeavesADamageArea) {
    Entry e = still(15, 0, 1);
    e.speed = 1.0f;
    e.updateFunc = 4;
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    const int areas = activeAreas(p);
    frame(INPUT_SHOT);
    ShotInf* s = firstShot(p);
    ASSERT_NE(s, nullptr);
    frames(8);
    EXPECT_EQ(s->m_state, SHOT_FLYING);
    frames(2);  // ten updates of -0.1
    EXPECT_EQ(s->m_state, SHOT_ENDING);
    EXPECT_EQ(activeAreas(p), areas + 1);
}

TEST_F(PlayerShots, DamageAreasInEverySlotHitUntilTheyEndOrAreSwitchedOff) {
    PlayerInf* p = startWith({still(15, 0, 1)});
    ASSERT_NE(p, nullptr);
    frame();
    ASSERT_EQ(activeAreas(p), 0);
    const platform::Vec3 enemy{40.0f, 200.0f, 0.0f}, away{-150.0f, 400.0f, 0.0f};
    // Every slot taken, the last two requests landing on the spare record;
    // three areas on the enemy, on both sides of the 64-slot boundaries.
    std::vector<DamageAreaInf*> areas;
    for (int32_t n = 0; n < kDamageAreaSlots + 2; ++n) {
        const bool onEnemy = n == 3 || n == 64 || n == 127;
        const int32_t damage = n == 3 ? 1 : n == 64 ? 2 : 4;
        DamageAreaInf* a = p->addDamageArea(onEnemy ? enemy : away, 16.0f, 0.0f, n == 127 ? 2 : 30, damage);
        a->m_interval = 0;
        areas.push_back(a);
    }
    ASSERT_EQ(areas[kDamageAreaSlots], &p->m_spareDamageArea);
    frame();
    EXPECT_EQ(collidePlayerShots(enemy, 8.0f, 8.0f), 1 + 2 + 4);
    areas[64]->m_flags &= ~static_cast<uint32_t>(DAMAGE_AREA_ACTIVE);  // as its owner lets it go
    frame();                                                          // slot 127's lifetime runs out
    EXPECT_EQ(collidePlayerShots(enemy, 8.0f, 8.0f), 1);
    // A new area takes the lowest free slot and hits at once.
    DamageAreaInf* fresh = p->addDamageArea(enemy, 16.0f, 0.0f, 30, 8);
    EXPECT_EQ(fresh, &p->m_damageAreas[64]);
    fresh->m_interval = 0;
    EXPECT_EQ(collidePlayerShots(enemy, 8.0f, 8.0f), 1 + 8);
}

TEST_F(PlayerShots, RotatedAreaHitsAlongItsLengthAndFollowsItsTurn) {
    PlayerInf* p = startWith({still(15, 0, 1)});
    ASSERT_NE(p, nullptr);
    frame();
    // A bar 100 long and 10 across at (0, 200), against enemies of 4 x 4.
    DamageAreaInf* bar = p->addDamageArea({0.0f, 200.0f, 0.0f}, 0.0f, 0.0f, 30, 5);
    bar->m_flags &= ~static_cast<uint32_t>(DAMAGE_AREA_CIRCLE);
    bar->m_width = 100.0f;
    bar->m_height = 10.0f;
    bar->m_interval = 0;
    const platform::Vec3 below{0.0f, 240.0f, 0.0f}, beside{40.0f, 200.0f, 0.0f};
    struct Turn {
        float rotation;
        int32_t belowDamage, besideDamage;
    };
    // Upright, it reaches 40 below its centre (within 52) but not 40 to the
    // side (beyond 7); lying almost flat, the other way round; and upright
    // again. Each turn is tested by two enemies in a row.
    for (const Turn& t : {Turn{kPi / 2.0f, 5, 0}, Turn{0.0001f, 0, 5}, Turn{-kPi / 2.0f, 5, 0}}) {
        bar->m_rotation = t.rotation;
        EXPECT_EQ(collidePlayerShots(below, 4.0f, 4.0f), t.belowDamage) << t.rotation;
        EXPECT_EQ(collidePlayerShots(beside, 4.0f, 4.0f), t.besideDamage) << t.rotation;
    }
}

TEST_F(PlayerShots, ArcShotFallsUpAndCurves) {
    Entry e = still(15, 0, 1);
    e.angle = 0.0f;
    e.speed = 4.0f;
    e.spawnFunc = 6;
    e.updateFunc = 5;
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    ShotInf* s = firstShot(p);
    ASSERT_NE(s, nullptr);
    EXPECT_GE(s->m_curveRate, -0.002f);
    EXPECT_LT(s->m_curveRate, 0.002f);
    const float vy = s->m_move.m_vel.y;
    frame();
    EXPECT_NEAR(s->m_move.m_vel.y, vy - 0.38f, 1e-4f);
    EXPECT_NEAR(s->m_move.m_vel.x, 4.0f + 2.0f * s->m_curveRate, 1e-4f);
}

TEST_F(PlayerShots, BurstHitSpawnsSixPeriodicShots) {
    Entry e = still(15, 0, 5);
    e.hitFunc = 1;
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    ShotInf* s = firstShot(p);
    const platform::Vec3 at = s->m_move.m_pos;
    // The six burst shots land in later slots of the same pass and, being
    // periodic at age 0, hit the same box at once: 5 + 6 x 2.
    EXPECT_EQ(collidePlayerShots({at.x, at.y - 20.0f, 0}, 16.0f, 60.0f), 17);
    EXPECT_EQ(liveShots(p), 7);
    int burst = 0;
    for (const ShotInf& b : p->m_shots) {
        if (b.m_entry != &g_burstShotEntry) continue;
        ++burst;
        EXPECT_EQ(b.m_damage, 2);
        // 12 pixels out from the hit point, less one step of speed 3.
        const float dx = b.m_move.m_pos.x + b.m_move.m_vel.x - at.x;
        const float dy = b.m_move.m_pos.y + b.m_move.m_vel.y - at.y;
        EXPECT_NEAR(dx * dx + dy * dy, 144.0f, 0.01f);
    }
    EXPECT_EQ(burst, 6);
}

TEST_F(PlayerShots, EnemiesMeetTheShotsInFlightInSlotOrder) {
    // Slot 0 a plain shot, slot 1 a burst shot, both on one spot; slot 0
    // then frees, so the burst's first shot lands before the shot that hit.
    Entry burst = still(15, 0, 5);
    burst.hitFunc = 1;
    PlayerInf* p = startWith({still(15, 0, 1), burst});
    ASSERT_NE(p, nullptr);
    frame(INPUT_SHOT);
    ASSERT_EQ(p->m_shots[0].m_state, SHOT_FLYING);
    ASSERT_EQ(p->m_shots[1].m_state, SHOT_FLYING);
    const platform::Vec3 at = p->m_shots[1].m_move.m_pos;
    g_sprtCtrl->deleteSprtByHandle(&p->m_shots[0].m_sprite);
    p->freeShot(&p->m_shots[0]);
    const platform::Vec3 box = {at.x, at.y - 20.0f, 0};
    // The first enemy: the burst shot (5), then the five new shots in the
    // slots after it (2 each), not the one in slot 0 behind its walk.
    EXPECT_EQ(collidePlayerShots(box, 16.0f, 60.0f), 15);
    for (int slot = 0; slot <= 6; ++slot) EXPECT_EQ(p->m_shots[slot].m_state, slot == 1 ? SHOT_ENDING : SHOT_FLYING);
    // The next enemy in the frame: all six new shots, the spent one no more.
    EXPECT_EQ(collidePlayerShots(box, 16.0f, 60.0f), 12);
}

// The enemies' test picks the shots near their boxes by the field's columns
// and rows: it must still find every shot whose box meets the enemy's,
// wherever the boxes lie (on a column's or row's edge, off the field,
// inverted, endless, NaN), and no other.
TEST_F(PlayerShots, AnEnemyMeetsEveryShotWhoseBoxMeetsItsOwn) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        platform::Vec3 shot;
        float shotWidth, shotHeight;
        platform::Vec3 enemy;
        float width, height;
    } const cases[] = {
        {"edges touching on the middle column's edge", {-4, 100, 0}, 8, 8, {16, 100, 0}, 32, 32},
        {"a hair apart at the middle column's edge", {-4.5f, 100, 0}, 8, 8, {16, 100, 0}, 32, 32},
        {"edges touching on a row's edge", {50, 24, 0}, 8, 8, {50, 44, 0}, 32, 32},
        {"a hair apart at a row's edge", {50, 23.5f, 0}, 8, 8, {50, 44, 0}, 32, 32},
        {"a shot in the last of the enemy's columns", {4, 100, 0}, 8, 8, {-8, 100, 0}, 16, 16},
        {"a shot in the last of the enemy's rows", {50, 228, 0}, 8, 8, {50, 216, 0}, 16, 16},
        {"near the field's right side", {175, 100, 0}, 6, 6, {175, 100, 0}, 10, 10},
        {"near the field's bottom", {0, 440, 0}, 6, 6, {0, 440, 0}, 10, 10},
        {"beside the field on the left", {-300, 100, 0}, 8, 8, {-250, 100, 0}, 120, 32},
        {"beside the field on the right", {300, 100, 0}, 8, 8, {260, 100, 0}, 100, 32},
        {"apart beside the field", {-300, 100, 0}, 8, 8, {-250, 100, 0}, 80, 32},
        {"below the field", {0, 500, 0}, 8, 8, {0, 470, 0}, 32, 60},
        {"across the field's top", {0, 2, 0}, 8, 8, {0, -5, 0}, 32, 12},
        {"a shot across many columns", {-150, 200, 0}, 360, 8, {170, 200, 0}, 16, 16},
        {"a shot across many rows", {0, 50, 0}, 8, 420, {0, 250, 0}, 16, 16},
        {"an enemy box given inverted", {0, 300, 0}, 40, 40, {0, 300, 0}, -32, -32},
        {"a shot box given inverted", {100, 300, 0}, -40, -40, {100, 300, 0}, 80, 80},
        {"an endless enemy box", {-180, 440, 0}, 8, 8, {0, 200, 0}, inf, inf},
        {"an enemy at NaN", {0, 100, 0}, 8, 8, {nan, nan, 0}, 32, 32},
        {"a shot at NaN", {nan, nan, 0}, 8, 8, {0, 100, 0}, 32, 32},
    };
    for (const Case& c : cases) {
        PlayerInf* p = startWith({still(15, 0, 12)});
        ASSERT_NE(p, nullptr);
        frame(INPUT_SHOT);
        ShotInf* s = firstShot(p);
        ASSERT_NE(s, nullptr) << c.what;
        s->m_move.m_pos = c.shot;
        s->m_hitWidth = c.shotWidth;
        s->m_hitHeight = c.shotHeight;
        p->m_flyingGathered = 0;  // moved by hand
        const platform::Vec3 sh = {c.shotWidth / 2.0f, c.shotHeight / 2.0f, 0};
        const platform::Vec3 eh = {c.width / 2.0f, c.height / 2.0f, 0};
        const bool meets = c.shot.x - sh.x <= c.enemy.x + eh.x && c.shot.x + sh.x >= c.enemy.x - eh.x &&
                           c.shot.y - sh.y <= c.enemy.y + eh.y && c.shot.y + sh.y >= c.enemy.y - eh.y &&
                           c.enemy.y + eh.y >= 0.0f;
        EXPECT_EQ(collidePlayerShots(c.enemy, c.width, c.height), meets ? 12 : 0) << c.what;
        TearDown();
        SetUp();
    }
}

TEST_F(PlayerShots, OptionRotationSetsTheDirection) {
    Entry e = still(15, 0, 1);
    e.source = 1;
    e.speed = 2.0f;
    e.spawnFunc = 5;
    PlayerInf* p = startWith({e});
    ASSERT_NE(p, nullptr);
    SprtInf* option = g_sprtCtrl->findSprt(p->m_options[0].m_sprite);
    ASSERT_NE(option, nullptr);
    option->m_angle.z = 0.5f;
    frame(INPUT_SHOT);
    ShotInf* s = firstShot(p);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_move.m_angle, 0.5f);
}

}  // namespace
