// One frame of a busy stage through the whole calc and draw chains on the
// null device: 2,000 bullets, the benchmark's argument in enemies (60 and
// 960), 8 lasers, 600 items, 256 player shots, effects and the stage
// background, on sample stage 1 with its own waves running as well. Everything is spawned through the managers' own
// spawn functions (the bullet patterns, addEnemy, the laser and item spawns,
// the player's shot spawn, the effect spawn); before each measured frame the
// counts are topped up again outside the timing (bullets leave the field,
// enemies fly off or die, items are collected). The player is untouchable,
// so the hit and graze tests of every bullet still run but nobody dies.
#include <array>
#include <chrono>

#include "game/play/effect.hpp"
#include "game/play/enemy.hpp"
#include "game/play/item.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"
#include "stage_bench.hpp"

namespace {

using stagebench::liveBullets;
using stagebench::runFrame;

constexpr int kBullets = 2000;
constexpr int kLasers = 8;
constexpr int kItems = 600;
constexpr int kShots = 256;

// A small generator of the benchmark's own, so the filling does not draw
// from the game's.
struct Lcg {
    uint32_t s = 12345;
    float next() {  // [0, 1)
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
};

int liveEnemies() {
    int n = 0;
    for (EnemyInf* e = g_enemyCtrlInf ? g_enemyCtrlInf->firstEnemy() : nullptr; e;
         e = e->m_node.m_next ? e->m_node.m_next->m_enemy : nullptr)
        ++n;
    return n;
}

int liveItems() {
    int n = 0;
    for (int i = 0; g_itemInf && i < ItemInf::kSlotCount; ++i) n += g_itemInf->m_items[i].m_state != 0 ? 1 : 0;
    return n;
}

int liveShots() {
    int n = 0;
    for (int i = 0; g_playerInf && i < kShotSlots; ++i) n += g_playerInf->m_shots[i].m_state != 0 ? 1 : 0;
    return n;
}

// Sprites in the manager's world list (effects, enemies, shots, items'
// glows...; the bullets' and items' own sprites are stepped by their managers).
int worldSprites() {
    int n = 0;
    for (const SprtNode* node = g_sprtCtrl->m_worldHead; node; node = node->next) ++n;
    return n;
}

struct Filler {
    Lcg rng;
    int frame = 0;
    int enemyCount = 60;

    // Rings of slow bullets from points in the upper two thirds of the
    // field, of several types and colours.
    void bullets() {
        static constexpr std::array<int16_t, 4> kTypes = {0, 1, 3, 4};
        for (int guard = 0; liveBullets() < kBullets && guard < 64; ++guard) {
            BulletShooterInf s;
            s.m_type = kTypes[guard % kTypes.size()];
            s.m_color = static_cast<int16_t>(guard % 8);
            s.m_origin = {rng.next() * 360.0f - 180.0f, 20.0f + rng.next() * 280.0f, 0.0f};
            s.m_angle1 = rng.next() * 6.2831855f;
            s.m_speed1 = 0.3f + rng.next() * 0.6f;
            s.m_ways = static_cast<int16_t>(std::min(40, kBullets - liveBullets()));
            s.m_rows = 1;
            s.m_aimMode = AIM_RING;
            s.m_firstEffect = kExEffectCount;  // no effect list
            g_bulletInf->shoot(s);
        }
    }

    // Fairies of the stage's own script, with life enough to stay under fire.
    void enemies() {
        for (int n = liveEnemies(); n < enemyCount; ++n) {
            EnemyParamInf p{};
            p.x = rng.next() * 320.0f - 160.0f;
            p.y = -16.0f;
            p.life = 400;
            p.score = 100;
            p.item = 1 + static_cast<int32_t>(rng.next() * 2.0f);
            p.mirror = n & 1;
            if (!g_enemyCtrlInf->addEnemy(n % 3 == 0 ? "ringer" : "fairy", p)) break;
        }
    }

    // Infinite lasers that stay at full width, swinging slowly.
    void lasers() {
        for (int n = g_laserInf->count(); n < kLasers; ++n) {
            LaserParamInf block{};
            LaserInfiniteParamInf& l = block.infinite;
            l.m_origin = {-160.0f + 45.0f * static_cast<float>(n), 40.0f, 0.0f};
            l.m_angle = 1.2f + 0.1f * static_cast<float>(n);
            l.m_turn = (n & 1) ? 0.002f : -0.002f;
            l.m_fullLength = 480.0f;
            l.m_initialLength = 480.0f;
            l.m_fullWidth = 16.0f;
            l.m_warnFrames = 10;
            l.m_widenFrames = 10;
            l.m_fullFrames = 1000000;
            l.m_narrowFrames = 10;
            l.m_spawnSound = -1;
            l.m_unused = -1;
            l.m_type = 1;
            l.m_colour = static_cast<int16_t>(n % 8);
            if (g_laserInf->spawn(block, LASER_INFINITE) == 0) break;
        }
    }

    // Power and point items thrown up from the upper field.
    void items() {
        for (int n = liveItems(), guard = 0; n < kItems && guard < kItems; ++n, ++guard) {
            const platform::Vec3 at{rng.next() * 360.0f - 180.0f, 40.0f + rng.next() * 200.0f, 0.0f};
            const int32_t kind = (guard & 1) ? ITEM_POINT : ITEM_POWER;
            if (g_itemInf->spawn(kind, at, -1.5707964f + (rng.next() - 0.5f), 1.0f + rng.next() * 2.0f) < 0) break;
        }
    }

    // The player's own shot entries, fanned out from the player.
    void shots() {
        PlayerInf* p = g_playerInf;
        const ShtDataInf& d = p->m_shotData;
        if (d.m_tableCount < 1 || d.m_tableLength[0] < 1) return;
        for (int n = liveShots(), k = 0; n < kShots; ++n, ++k) {
            const ShotEntryInf* entry = &d.m_tables[0][k % d.m_tableLength[0]];
            const float angle = -1.5707964f + (rng.next() - 0.5f) * 0.6f;
            if (!p->spawnShotAt(entry, p->m_pos, angle)) break;
        }
    }

    // A ring and a line every other frame, and one fountain always running
    // (a fountain lives 300 frames and throws two ribbons every fourth).
    void effects() {
        int32_t id = 0;
        if (frame % 2 == 0) {
            const EffectPointArg ring{{rng.next() * 360.0f - 180.0f, rng.next() * 400.0f, 0.0f}};
            EffectInf::spawn(&id, EFFECT_RING, &ring);
            const EffectPointArg line{{224.0f + rng.next() * 384.0f, 16.0f + rng.next() * 448.0f, 0.0f}};
            EffectInf::spawn(&id, EFFECT_LINE, &line);
        }
        if (frame % EffectInf::kFountainLife == 1) {
            const EffectPointArg fountain{{rng.next() * 300.0f - 150.0f, 300.0f, 0.0f}};
            EffectInf::spawn(&id, EFFECT_FOUNTAIN, &fountain);
        }
    }

    void topUp() {
        ++frame;
        g_gameStateInf.m_lives = 2;
        g_playerInf->m_playerFlags |= PLAYER_UNTOUCHABLE;
        enemies();
        lasers();
        bullets();
        items();
        shots();
        effects();
    }
};

void BM_BusyStageFrame(benchmark::State& state) {
    stagebench::Stage1 stage;
    if (!stage.start(state, "kiro_bench_busy")) return;
    if (!g_bulletInf || !g_enemyCtrlInf || !g_laserInf || !g_itemInf || !g_playerInf || !g_effectInf) {
        state.SkipWithError("a stage object is missing");
        return;
    }
    // Past the stage start and the player's entry, then filled for a while
    // so every kind has reached its steady mix of ages.
    for (int n = 0; n < 120; ++n) runFrame(INPUT_SHOT);
    Filler fill;
    fill.enemyCount = static_cast<int>(state.range(0));
    for (int n = 0; n < 300; ++n) {
        fill.topUp();
        runFrame(INPUT_SHOT);
    }

    double calcSeconds = 0, drawSeconds = 0;
    int64_t bullets = 0, enemies = 0, lasers = 0, items = 0, shots = 0, world = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill.topUp();
        bullets += liveBullets();
        enemies += liveEnemies();
        lasers += g_laserInf->count();
        items += liveItems();
        shots += liveShots();
        world += worldSprites();
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        stagebench::beginFrame(INPUT_SHOT);
        g_funcCtrl->runCalcChain();
        const auto t1 = std::chrono::steady_clock::now();
        g_funcCtrl->runDrawChain();
        const auto t2 = std::chrono::steady_clock::now();
        calcSeconds += std::chrono::duration<double>(t1 - t0).count();
        drawSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["bullets"] = benchmark::Counter(static_cast<double>(bullets), avg);
    state.counters["enemies"] = benchmark::Counter(static_cast<double>(enemies), avg);
    state.counters["lasers"] = benchmark::Counter(static_cast<double>(lasers), avg);
    state.counters["items"] = benchmark::Counter(static_cast<double>(items), avg);
    state.counters["shots"] = benchmark::Counter(static_cast<double>(shots), avg);
    state.counters["world_sprites"] = benchmark::Counter(static_cast<double>(world), avg);
    state.counters["calc_ms"] = benchmark::Counter(calcSeconds * 1000.0, avg);
    state.counters["draw_ms"] = benchmark::Counter(drawSeconds * 1000.0, avg);
}
// 600 frames measured (ten seconds of play), with a crowd of 60 enemies and
// one sixteen times larger, whose cost should stay near the first's.
BENCHMARK(BM_BusyStageFrame)->Arg(60)->Arg(960)->ArgName("enemies")->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
