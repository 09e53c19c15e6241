// One enemy-manager calc with 200 enemies, each with two sprites, looping a
// movement, an interpolated move and a wait (written in the assembler's
// text form), on the null device.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../common/chains.hpp"
#include "../common/temp_archive.hpp"
#include "anm/anmbuilder.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "game/play/enemy.hpp"
#include "platform/gfx/device.hpp"
#include "scpt/scptasm.hpp"

namespace {

// Every line is at time 0, so the two waits of 20 alone pace the loop, 40 to a lap. The absolute
// targets bring an enemy back to the same two points each lap, however long the run.
const char* const kScript =
    "anim \"e.anm\"\n"
    "sub mover\n"
    "0 anim 1\n"
    "0 sprite 0 0\n"
    "0 sprite 1 1\n"
    "0 sprite_offset 1 0.0 -12.0\n"
    "0 circle_rel 0.0 0.05 20.0 0.0\n"
    "loop:\n"
    "0 move_abs 20 1 40.0 150.0\n"
    "0 circle_to_rel 20 0 -0.05 24.0 0.0\n"
    "0 wait 20\n"
    "0 move_abs 20 4 -40.0 100.0\n"
    "0 circle_to_rel 20 0 0.05 20.0 0.0\n"
    "0 wait 20\n"
    "0 jump :loop 0\n";

// One sprite serves two identical scripts, as kScript asks for numbers 0 and 1.
std::vector<uint8_t> anm() {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 64, 64);
    e.sprites.push_back({0, 0, 32, 32});
    for (int n = 0; n < 2; ++n)
        e.scripts.push_back({anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(0)}), anmbuild::instr(SPRTOP_WAIT, 0)});
    return anmbuild::build({e}).bytes;
}

void BM_EnemyCalc200(benchmark::State& state) {
    // The library may call this function several times, and nothing here deletes the locks, so a
    // later call finds them live.
    if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
    auto device = platform::createNullDevice(platform::PresentParams{});
    bench::Chains chains;
    chains.open(device.get());

    scpt::File file;
    std::string error;
    if (!scpt::parseText(kScript, &file, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    bench::TempArchive archive;
    // The entry names must match those used by kScript, loadAnim and create.
    archive.open("kiro_bench_enemy", {{"stage.ecl", scpt::build(file).bytes}, {"e.anm", anm()}}, "bench_enemy.dat");
    chains.ctrl->loadAnim(8, "e.anm");
    EnemyCtrlInf* m = EnemyCtrlInf::create("stage.ecl");
    m->enableTasks();
    for (int k = 0; k < 200; ++k) {
        EnemyParamInf p{};
        // A grid of 20 columns and 10 rows: k = 199 gives column 19, row 9, so x = 144 and y =
        // 310.
        p.x = static_cast<float>(k % 20) * 16.0f - 160.0f;
        p.y = 40.0f + static_cast<float>(k / 20) * 30.0f;
        p.life = 100;
        m->addEnemy("mover", p);
    }
    // No return here: after the error the timed loop runs no iterations, and the clean-up below
    // still happens.
    if (m->m_count != 200) state.SkipWithError("the enemies were not all made");
    for (auto _ : state) {
        EnemyCtrlInf::onCalc(m);
        benchmark::DoNotOptimize(m->m_count);
    }
    // Every enemy stays in the field for the whole run.
    state.counters["enemies"] = m->m_count;
    // The manager and the slot go before chains.close(), which destroys the sprite manager and
    // nulls the globals.
    EnemyCtrlInf::deleteGlobal();
    chains.ctrl->releaseAnim(8);
    chains.close();
    archive.close();
}
BENCHMARK(BM_EnemyCalc200)->Unit(benchmark::kMicrosecond);

}  // namespace
