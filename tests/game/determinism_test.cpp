// The same inputs give the same game: stage 1 of the sample data played from
// a scripted list of input words while it is recorded, the replay saved,
// loaded and played back, and a hash of the game state every 60 frames
// compared between the two. The hash list is written to build/determinism,
// shared by every build of the source tree; the lists of other builds of the
// same sources found there must match it (a difference between optimisation
// levels or the sanitizers would show there).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/meklib.hpp"
#include "game_world.hpp"
#include "source_fingerprint.hpp"
#include "state_trace.hpp"
#include "support/stage_counts.hpp"
#include "support/test_support.hpp"

namespace {

using gametest::GameWorld;

constexpr int32_t kFrames = 3060;
constexpr int32_t kHashEvery = 60;

// The input of frame n (0 from the stage's first frame): shots while
// weaving left and right near the bottom, a bomb at frame 340, a stretch
// without input from 1000, focused weaving later (the player is shot down
// there), bombs at the mid-boss and the lasers after it and one more
// stretch of plain shots. The last bomb's screen shake (330 frames) ends
// before the run does: a shake outlives the game and would draw from the
// replayed generator in the playback that follows at once.
uint32_t scriptedInput(int32_t n) {
    const uint32_t weave = (n / 45) % 2 == 0 ? INPUT_LEFT : INPUT_RIGHT;
    if (n < 30) return INPUT_DOWN;
    if (n == 340 || n == 341) return INPUT_SHOT | INPUT_BOMB;
    // Bombs through the thickest of the later patterns.
    for (int32_t at : {1680, 2005, 2090, 2425, 2700})
        if (n == at || n == at + 1) return INPUT_SHOT | INPUT_BOMB;
    if (n >= 1000 && n < 1400) return 0;
    if (n >= 2000 && n < 2300) return INPUT_SHOT | INPUT_FOCUS | weave;
    if (n >= 2700 && n < 2800) return INPUT_SHOT;
    return INPUT_SHOT | weave;
}

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    template <typename T>
    void add(const T& v) {
        add(&v, sizeof v);
    }
    void addPos(const platform::Vec3& v) {
        add(v.x);
        add(v.y);
    }
};

// Score, graze, the player's position, every live bullet's and enemy's
// position, the random generator's state.
uint64_t stateHash() {
    Fnv f;
    const GameStateInf& gs = g_gameStateInf;
    f.add(gs.m_score);
    f.add(gs.m_graze);
    if (g_playerInf) f.addPos(g_playerInf->m_pos);
    if (g_bulletInf) {
        const BulletDataInf* b = g_bulletInf->records();
        for (int32_t i = 0; i < kBulletPoolSize; ++i)
            if (b[i].m_state != BULLETSTATE_FREE) f.addPos(b[i].m_pos);
    }
    if (g_enemyCtrlInf) {
        for (EnemyInf* e = g_enemyCtrlInf->firstEnemy(); e; e = e->m_node.m_next ? e->m_node.m_next->m_enemy : nullptr)
            f.addPos(e->position());
    }
    f.add(g_rand.m_state);
    return f.h;
}

struct RunFacts {
    std::vector<uint64_t> hashes;
    int32_t misses = 0, bombs = 0, graze = 0, maxBullets = 0, maxEnemies = 0;
};

using testsupport::liveBullets;
using testsupport::liveEnemies;

class Determinism : public GameWorld {
protected:
    // Plays kFrames frames, `recording` with the scripted input, else with
    // no live input at all (the replay gives the game words).
    RunFacts play(bool recording) {
        RunFacts r;
        // Every frame's state, field by field, for tracing a difference
        // between builds (KIRO_DETERMINISM_TRACE names the folder).
        FILE* trace = nullptr;
        if (const char* dir = std::getenv("KIRO_DETERMINISM_TRACE"); dir && *dir) {
            const std::string path = std::string(dir) + "/trace_" + KIRO_BUILD_NAME + (recording ? "_rec" : "_back") +
                                     ".txt";
            trace = std::fopen(path.c_str(), "w");
        }
        for (int32_t n = 0; n < kFrames; ++n) {
            frame(recording ? scriptedInput(n) : 0);
            if (trace) gametest::writeStateTrace(trace, n);
            if (g_mother.m_requestedScene != SCENE_GAME) {
                ADD_FAILURE() << "scene " << g_mother.m_requestedScene << " asked for in frame " << n;
                break;
            }
            if (n % kHashEvery == kHashEvery - 1) r.hashes.push_back(stateHash());
            r.maxBullets = std::max(r.maxBullets, liveBullets());
            r.maxEnemies = std::max(r.maxEnemies, liveEnemies());
        }
        if (trace) std::fclose(trace);
        if (g_enemyCtrlInf) {
            r.misses = g_enemyCtrlInf->m_missCount;
            r.bombs = g_enemyCtrlInf->m_bombCount;
        }
        r.graze = g_gameStateInf.m_graze;
        return r;
    }
};

// The list's first line names the sources it was built from and the build
// type; then one line per hash: the frame and the hash.
std::string hashText(const std::vector<uint64_t>& hashes) {
    std::ostringstream s;
    s << "sources " << KIRO_SOURCE_FINGERPRINT << " build " << KIRO_BUILD_TYPE << "\n";
    for (size_t i = 0; i < hashes.size(); ++i) {
        char line[48];
        std::snprintf(line, sizeof line, "%zu %016llx\n", (i + 1) * kHashEvery, static_cast<unsigned long long>(hashes[i]));
        s << line;
    }
    return s.str();
}

// The sources fingerprint of a list's first line; empty without one.
std::string listSources(const std::string& list) {
    std::istringstream in(list);
    std::string word, sources;
    if (in >> word && word == "sources" && in >> sources) return sources;
    return {};
}

// The frame of the first hash line two lists differ on; 0 when they agree.
// The first line (sources and build type) is not compared.
int firstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string la, lb;
    std::getline(x, la);
    std::getline(y, lb);
    while (true) {
        const bool ga = static_cast<bool>(std::getline(x, la));
        const bool gb = static_cast<bool>(std::getline(y, lb));
        if (!ga && !gb) return 0;
        if (!ga || !gb || la != lb) {
            const int frame = std::atoi((ga ? la : lb).c_str());
            return frame > 0 ? frame : -1;
        }
    }
}

TEST_F(Determinism, ARecordedStagePlaysBackToTheSameStateEverySixtyFrames) {
    boot();
    setFreshRun();
    g_rand.setSeed(0x5A17);
    GameInf* recorder = startGame(REPLAY_RECORD);
    ASSERT_NE(recorder, nullptr);
    // The loader's flag drops after its last step: the first frame already
    // runs the game's calc, so the stage starts in frame 0 of the script.
    ASSERT_NE(recorder->task(0), nullptr);
    EXPECT_TRUE(recorder->task(0)->isActive());
    const RunFacts rec = play(true);
    ASSERT_EQ(rec.hashes.size(), static_cast<size_t>(kFrames / kHashEvery));
    // The script did what it is there for.
    EXPECT_GE(rec.misses, 1);
    EXPECT_GE(rec.bombs, 1);
    EXPECT_GT(rec.graze, 0);
    EXPECT_GE(g_gameStateInf.m_lives, 0);
    EXPECT_GT(rec.maxBullets, 20);
    EXPECT_GT(rec.maxEnemies, 2);
    ASSERT_NE(g_replayInf, nullptr);
    ASSERT_EQ(g_replayInf->save("determinism.rpy", "TESTER", false), 0);
    leaveGame(SCENE_TITLE);
    ASSERT_EQ(g_replayInf, nullptr);

    // Playback from the file, as the replay menu starts it.
    g_gameStateInf = GameStateInf{};
    setFreshRun();
    g_rand.setSeed(0x1111);  // the replay's stage header gives the seed
    std::snprintf(g_replayName, sizeof g_replayName, "%s", "determinism.rpy");
    g_mother.m_requestedScene = SCENE_GAME;
    GameInf* game = startGame(REPLAY_PLAYBACK);
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->m_flags & GameInf::kFlagLoadFailed, 0u);
    const RunFacts back = play(false);
    ASSERT_EQ(back.hashes.size(), rec.hashes.size());
    for (size_t i = 0; i < rec.hashes.size(); ++i)
        ASSERT_EQ(back.hashes[i], rec.hashes[i]) << "first difference at frame " << (i + 1) * kHashEvery;
    EXPECT_EQ(back.misses, rec.misses);
    EXPECT_EQ(back.graze, rec.graze);

    // The list for this build, and the comparison with the lists other
    // builds of this source tree left in the shared folder (build/determinism):
    // the optimised, the plain debug and the sanitizer builds must agree on
    // every hash. A list built from other sources (an older build not rebuilt
    // since) is reported and left out; it says nothing about this build.
    const std::filesystem::path out = KIRO_DETERMINISM_DIR;
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const std::string mine = std::string("determinism_") + KIRO_BUILD_NAME + ".txt";
    const std::string text = hashText(rec.hashes);
    {
        std::ofstream f(out / mine, std::ios::binary | std::ios::trunc);
        f << text;
        ASSERT_TRUE(static_cast<bool>(f));
    }
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        if (name == mine || name.rfind("determinism_", 0) != 0 || entry.path().extension() != ".txt") continue;
        std::ifstream f(entry.path(), std::ios::binary);
        std::stringstream other;
        other << f.rdbuf();
        if (listSources(other.str()) != KIRO_SOURCE_FINGERPRINT) {
            std::printf("%s was built from other sources: not compared\n", name.c_str());
            continue;
        }
        ++compared;
        EXPECT_EQ(firstDifference(other.str(), text), 0)
            << name << " differs from " << mine << " from frame " << firstDifference(other.str(), text);
    }
    if (compared == 0) std::printf("no hash list of another build of these sources in %s yet\n", out.string().c_str());
}

}  // namespace
