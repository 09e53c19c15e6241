// The player with its 256 shot slots all live, against 100 enemies:
// - BM_PlayerCalc: one calc of the player (firing, the 256 shots' motion,
//   callbacks and sprite placement, options, damage areas);
// - BM_PlayerVsEnemies: that calc and the 100 enemies' shot tests
//   (collidePlayerShots per enemy box, as each enemy's update asks it).
// The shots are periodic ones, so hitting keeps them alive; a fifth of them
// home, a fifth arc. Enemy boxes are spread over the upper field.
//
// Run by hand (release build).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../common/stage_world.hpp"
#include "core/input_words.hpp"
#include "game/play/bomb.hpp"
#include "game/play/enemy.hpp"
#include "scpt/scptasm.hpp"

namespace {

constexpr int kEnemies = 100;

struct World : stagebench::Field {
    platform::Vec3 boxes[kEnemies];

    bool open() {
        // Level 4: twenty still periodic shots a frame, spread over the
        // field, a fifth of them homing and a fifth arcing.
        shtbuild::ShtFile sht;
        sht.levels = 4;
        sht.tables.resize(10);
        for (int k = 0; k < 20; ++k) {
            shtbuild::Entry e;
            e.rate = 1;
            e.kind = 4;
            e.damage = 1;
            e.offsetX = -180.0f + 18.0f * float(k);
            e.offsetY = -40.0f - 15.0f * float(k);
            e.speed = 0.0f;
            e.hitWidth = 16.0f;
            e.hitHeight = 16.0f;
            if (k % 5 == 1) e.updateFunc = 1;
            if (k % 5 == 2) e.updateFunc = 5;
            sht.tables[4].push_back(e);
        }
        scpt::File file;
        std::string error;
        if (!scpt::parseText("sub idle\n100000 nop\n", &file, &error)) return false;
        const scpt::Image ecl = scpt::build(file, &error);
        const std::vector<arcwrite::Entry> files = {{"bullet.anm", anmbuild::waitingFile(160)},
                                                    {"pl00.anm", anmbuild::waitingFile(40)},
                                                    {"pl00a.sht", shtbuild::build(sht)},
                                                    {"bench.ecl", ecl.bytes}};
        if (!openFiles("kiro_bench_player", files)) return false;
        g_gameStateInf.m_power = 400;
        if (!PlayerInf::create() || !BombInf::create() || !EnemyCtrlInf::create("bench.ecl")) return false;
        g_gameStateInf.m_power = 400;
        g_playerInf->resetForStage();
        g_playerInf->activate();
        g_playerInf->restorePosition(0, 420 * 128);
        for (int k = 0; k < kEnemies; ++k) {
            EnemyParamInf p{};
            p.x = -180.0f + 36.0f * float(k % 10);
            p.y = 20.0f + 36.0f * float(k / 10);
            p.life = 1000000;
            g_enemyCtrlInf->addEnemy("idle", p);
            boxes[k] = {p.x, p.y, 0.0f};
        }
        g_input.m_game = INPUT_SHOT;
        for (int f = 0; f < 20; ++f) g_playerInf->calc();
        return true;
    }

    int liveShots() const {
        int n = 0;
        for (const ShotInf& s : g_playerInf->m_shots) n += s.m_state != SHOT_FREE ? 1 : 0;
        return n;
    }

    void close() {
        EnemyCtrlInf::deleteGlobal();
        BombInf::deleteGlobal();
        PlayerInf::deleteGlobal();
        closeFiles();
    }
};

void BM_PlayerCalc(benchmark::State& state) {
    World w;
    if (!w.open()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(g_playerInf->calc());
    state.counters["shots"] = w.liveShots();
    w.close();
}
BENCHMARK(BM_PlayerCalc)->Unit(benchmark::kMicrosecond);

void BM_PlayerVsEnemies(benchmark::State& state) {
    World w;
    if (!w.open()) {
        state.SkipWithError("set-up failed");
        return;
    }
    int64_t damage = 0;
    for (auto _ : state) {
        g_playerInf->calc();
        for (const platform::Vec3& b : w.boxes) damage += collidePlayerShots(b, 24.0f, 24.0f);
    }
    benchmark::DoNotOptimize(damage);
    state.counters["shots"] = w.liveShots();
    state.counters["damage/frame"] = double(damage) / double(state.iterations());
    w.close();
}
BENCHMARK(BM_PlayerVsEnemies)->Unit(benchmark::kMicrosecond);

}  // namespace
