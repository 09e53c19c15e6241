// The debugging screens: the sound test, the script tester and the
// enemy-script viewer, driven frame by frame with their real components.
#include <algorithm>

#include "game/menu/eclview.hpp"
#include "game/menu/scripttest.hpp"
#include "game/menu/soundtest.hpp"
#include "game/play/enemy.hpp"
#include "sample/sample_bullet.hpp"
#include "sample/sample_enemy.hpp"
#include "scpt/scptasm.hpp"
#include "viewers/menu_world.hpp"

namespace {

using namespace menuworld;

class Viewers : public MenuWorld {
protected:
    void destroyObjects() override {
        SoundTestInf::deleteGlobal();
        SptTestInf::deleteGlobal();
        EclViewInf::deleteGlobal();
    }
};

// ---------------------------------------------------------------------------
// Sound test

TEST_F(Viewers, SoundTestStepsThroughEveryEffectAndWrapsBothWays) {
    mount();
    ASSERT_NE(SoundTestInf::create(), nullptr);
    frame();
    ASSERT_EQ(g_soundTestInf->m_state, 1);
    EXPECT_TRUE(shows("Sound Test\n"));
    EXPECT_TRUE(shows("S.E. 0"));
    EXPECT_EQ(where(">").y, 16.0f);

    // Every effect in turn: shot plays it, bomb stops it.
    for (int32_t id = 0; id < kSoundEffectCount; ++id) {
        SCOPED_TRACE(id);
        clearEffectBatch();
        frame(INPUT_SHOT);
        EXPECT_EQ(effectRequest(id), 1);
        EXPECT_TRUE(shows("S.E. " + std::to_string(id)));
        clearEffectBatch();
        frame(INPUT_BOMB);
        EXPECT_EQ(effectRequest(id), -1);
        frame();
        press(INPUT_RIGHT);
    }
    // Right on 59 came back to 0; left on 0 goes to 59.
    EXPECT_EQ(g_soundTestInf->m_effect.m_index, 0);
    press(INPUT_LEFT);
    EXPECT_EQ(g_soundTestInf->m_effect.m_index, 59);

    // A looping effect pressed again is requested again each time.
    for (int i = 0; i < 21 - 59 + 60; ++i) press(INPUT_RIGHT);
    ASSERT_EQ(g_soundTestInf->m_effect.m_index, 21);
    for (int i = 0; i < 3; ++i) {
        clearEffectBatch();
        frame(INPUT_SHOT);
        EXPECT_EQ(effectRequest(21), 1);
        frame();
    }
    EXPECT_EQ(g_mother.m_requestedScene, 0);
}

TEST_F(Viewers, SoundTestHeldDownRepeatsAndQuitEndsTheProgram) {
    mount();
    ASSERT_NE(SoundTestInf::create(), nullptr);
    frame();
    // Held down: the first press moves at once, then the key repeats.
    std::vector<int> moves;
    int32_t last = g_soundTestInf->m_line.m_index;
    for (int f = 1; f <= 60; ++f) {
        frame(INPUT_DOWN);
        if (g_soundTestInf->m_line.m_index != last) moves.push_back(f);
        last = g_soundTestInf->m_line.m_index;
    }
    ASSERT_GE(moves.size(), 3u);
    EXPECT_EQ(moves[0], 1);
    for (size_t i = 2; i < moves.size(); ++i) EXPECT_EQ(moves[i] - moves[i - 1], 8) << i;
    frame();
    if (g_soundTestInf->m_line.m_index != 1) press(INPUT_DOWN);
    ASSERT_EQ(g_soundTestInf->m_line.m_index, 1);
    EXPECT_EQ(where(">").y, 26.0f);
    clearEffectBatch();
    frame(INPUT_SHOT);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_QUIT);
    EXPECT_EQ(effectRequest(0), 0);  // the effect line did not take the press
}

// ---------------------------------------------------------------------------
// Script tester

std::vector<uint8_t> script(const std::string& text) {
    scpt::File file;
    std::string error;
    EXPECT_TRUE(scpt::parseText(text, &file, &error)) << error;
    return scpt::build(file, &error).bytes;
}

TEST_F(Viewers, ScriptTesterListsLoadsAndRunsASubUntilItEnds) {
    const auto a = script("sub alpha\n0 end\nsub beta\n0 nop\n5 nop\n10 end\n");
    const auto b = script("sub gamma\n0 end\n");
    const auto c = script("sub delta\n0 end\n");
    for (auto& [name, bytes] : {std::pair{"a.ecl", a}, {"b.ecl", b}, {"c.ecl", c}})
        testsupport::writeBytes(dataDir() / name, bytes);
    writeText(dataDir() / "notes.txt", "not a script");
    mount({{"a.ecl", a}, {"b.ecl", b}, {"c.ecl", c}});
    ASSERT_NE(SptTestInf::create(), nullptr);
    frame();
    ASSERT_EQ(g_sptTestInf->m_state.load(), SptTestInf::STATE_MENU);
    ASSERT_EQ(g_sptTestInf->m_files.size(), 3u);
    EXPECT_TRUE(shows("File a.ecl"));
    EXPECT_TRUE(shows("Ecl not load"));
    // Left on the first file selects the third.
    press(INPUT_LEFT);
    EXPECT_TRUE(shows("File c.ecl"));
    press(INPUT_RIGHT);
    EXPECT_TRUE(shows("File a.ecl"));

    // The sub row does nothing before a file is loaded.
    press(INPUT_DOWN);
    press(INPUT_SHOT);
    EXPECT_EQ(g_sptTestInf->m_state.load(), SptTestInf::STATE_MENU);
    EXPECT_EQ(g_sptTestInf->m_script, nullptr);
    press(INPUT_UP);

    frame(INPUT_SHOT);
    ASSERT_TRUE(waitFor([] { return g_sptTestInf->m_state.load() == SptTestInf::STATE_MENU; }));
    frame();
    EXPECT_TRUE(shows("Ecl alpha"));
    EXPECT_EQ(g_sptTestInf->m_sub.m_count, 2);

    // "beta" runs until its end at frame 10.
    press(INPUT_DOWN);
    press(INPUT_RIGHT);
    EXPECT_TRUE(shows("Ecl beta"));
    frame(INPUT_SHOT);
    EXPECT_EQ(g_sptTestInf->m_state.load(), SptTestInf::STATE_MENU);  // it starts on the release
    frame();
    ASSERT_EQ(g_sptTestInf->m_state.load(), SptTestInf::STATE_RUNNING);
    int ran = 0;
    while (g_sptTestInf->m_state.load() == SptTestInf::STATE_RUNNING && ran < 100) {
        frame();
        ++ran;
    }
    EXPECT_GE(ran, 10);
    EXPECT_LE(ran, 12);
    EXPECT_EQ(g_sptTestInf->m_script, nullptr);

    // "alpha" ends at once: back to the menu in the next frame.
    press(INPUT_LEFT);
    frame(INPUT_SHOT);
    frame();
    ASSERT_EQ(g_sptTestInf->m_state.load(), SptTestInf::STATE_RUNNING);
    frame();
    EXPECT_EQ(g_sptTestInf->m_state.load(), SptTestInf::STATE_MENU);

    // A second file replaces the first file's script set.
    press(INPUT_UP);
    press(INPUT_RIGHT);
    frame(INPUT_SHOT);
    ASSERT_TRUE(waitFor([] { return g_sptTestInf->m_state.load() == SptTestInf::STATE_MENU; }));
    frame();
    EXPECT_TRUE(shows("Ecl gamma"));
    EXPECT_EQ(g_sptTestInf->m_sub.m_count, 1);

    // Quit.
    press(INPUT_UP);
    frame(INPUT_SHOT);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_QUIT);
}

TEST_F(Viewers, ScriptTesterWithoutFilesOrWithAFileMissingFromTheArchive) {
    mount();
    ASSERT_NE(SptTestInf::create(), nullptr);
    frame();
    EXPECT_TRUE(shows("File not found."));
    press(INPUT_SHOT);
    EXPECT_EQ(g_sptTestInf->m_state.load(), SptTestInf::STATE_MENU);
    SptTestInf::deleteGlobal();

    // On disk but not in the archive: no subs, "Ecl not load" stays.
    testsupport::writeBytes(dataDir() / "lost.ecl", script("sub x\n0 end\n"));
    ASSERT_NE(SptTestInf::create(), nullptr);
    frame();
    EXPECT_TRUE(shows("File lost.ecl"));
    frame(INPUT_SHOT);
    ASSERT_TRUE(waitFor([] { return g_sptTestInf->m_state.load() == SptTestInf::STATE_MENU; }));
    frame();
    EXPECT_TRUE(shows("Ecl not load"));
}

// ---------------------------------------------------------------------------
// Enemy-script viewer

class EclViewer : public Viewers {
protected:
    void mountSample() {
        std::vector<arcwrite::Entry> extra;
        for (auto& [name, bytes] : sampleenemy::enemyFiles()) {
            if (name.ends_with(".ecl") && (name == "stage00.ecl" || name == "stage01.ecl"))
                testsupport::writeBytes(dataDir() / name, bytes);
            extra.push_back({name, bytes});
        }
        ASSERT_FALSE(extra.empty());
        extra.push_back({"bullet.anm", anmbuild::build(samplebullet::bulletAnm()).bytes});
        mount(std::move(extra));
    }
};

TEST_F(EclViewer, ListsTheFilesLoadsOneAndRunsASubAsAnEnemyWithLife10000) {
    mountSample();
    ASSERT_NE(EclViewInf::create(), nullptr);
    frame();
    ASSERT_EQ(g_eclViewInf->m_state.load(), EclViewInf::STATE_MENU);
    EXPECT_TRUE(shows("SprtView\n"));
    EXPECT_TRUE(shows("File stage00.ecl"));
    EXPECT_TRUE(shows("Ecl 0"));  // no enemy manager yet
    // Confirming the Ecl line before a file is loaded does nothing.
    press(INPUT_DOWN);
    press(INPUT_SHOT);
    EXPECT_EQ(g_eclViewInf->m_state.load(), EclViewInf::STATE_MENU);
    EXPECT_EQ(g_enemyCtrlInf, nullptr);
    press(INPUT_UP);
    press(INPUT_RIGHT);
    EXPECT_TRUE(shows("File stage01.ecl"));

    frame(INPUT_SHOT);
    ASSERT_TRUE(waitFor([] { return g_eclViewInf->m_state.load() == EclViewInf::STATE_MENU; }));
    ASSERT_NE(g_enemyCtrlInf, nullptr);
    const EclResourceInf* r = g_enemyCtrlInf->resource();
    ASSERT_NE(r, nullptr);
    ASSERT_GT(r->subCount(), 1);
    EXPECT_EQ(g_eclViewInf->m_sub.m_count, r->subCount());
    frame();
    EXPECT_TRUE(shows(std::string("Ecl ") + r->subEntry(0)->name));

    // Choose "fairy" and run it.
    press(INPUT_DOWN);
    for (int i = 0; i < r->subCount() && std::string(g_eclViewInf->chosenSub()) != "fairy"; ++i) press(INPUT_RIGHT);
    ASSERT_STREQ(g_eclViewInf->chosenSub(), "fairy");
    frame(INPUT_SHOT);
    ASSERT_EQ(g_eclViewInf->m_state.load(), EclViewInf::STATE_RUNNING);
    ASSERT_EQ(g_enemyCtrlInf->count(), 1);
    EnemyInf* e = g_enemyCtrlInf->firstEnemy();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_lifeInf.m_maxLife, 10000);
    frames(5);
    EXPECT_TRUE(shows("Enemy 1"));
    EXPECT_TRUE(g_enemyCtrlInf->task(0)->isActive());

    // Pause stops it: enemies gone, tasks off, back to the menu.
    press(INPUT_PAUSE);
    EXPECT_EQ(g_eclViewInf->m_state.load(), EclViewInf::STATE_MENU);
    EXPECT_EQ(g_enemyCtrlInf->count(), 0);
    EXPECT_FALSE(g_enemyCtrlInf->task(0)->isActive());

    // Quit ends the program.
    press(INPUT_DOWN);
    press(INPUT_SHOT);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_QUIT);
    EclViewInf::deleteGlobal();
    EXPECT_EQ(g_enemyCtrlInf, nullptr);
}

TEST_F(EclViewer, WithoutFilesTheFileLineShowsFileNotFoundAndLoadsNothing) {
    mount();
    ASSERT_NE(EclViewInf::create(), nullptr);
    frame();
    EXPECT_TRUE(shows("File not found."));
    press(INPUT_SHOT);
    EXPECT_EQ(g_eclViewInf->m_state.load(), EclViewInf::STATE_MENU);
    EXPECT_EQ(g_enemyCtrlInf, nullptr);
}

}  // namespace
