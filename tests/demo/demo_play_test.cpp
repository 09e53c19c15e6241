// Demo play as the program shows it: the real title on the whole sample data
// set, whose archive holds the three demo replays the build recorded with
// the game itself (tools/demo), goes idle, and the supervisor's own scene
// switch replaces it by the game object, which plays the demo back from the
// archive and hands back to the title.
#include "title/sample_title_fixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/funcctrl.hpp"
#include "core/screen.hpp"
#include "game/play/enemy.hpp"
#include "game/play/game.hpp"
#include "game/play/player.hpp"
#include "platform/system/thread.hpp"
#include "support/stage_counts.hpp"

namespace {

using namespace titletest;

class DemoPlayTest : public SampleTitleTest {};

int32_t liveShots() {
    int32_t n = 0;
    if (g_playerInf)
        for (const ShotInf& s : g_playerInf->m_shots) n += s.m_state == SHOT_FLYING ? 1 : 0;
    return n;
}
using testsupport::liveEnemies;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// An entry of the mounted archive, by its base name.
std::vector<uint8_t> archiveEntry(const char* name) {
    uint8_t* bytes = g_arcFile.readEntry(name, nullptr);
    if (!bytes) return {};
    std::vector<uint8_t> out(bytes, bytes + g_arcFile.getEntrySize(name));
    std::free(bytes);
    return out;
}

// The run each demo recorded: the first stage, character and shot type.
struct DemoCase {
    const char* name;
    int32_t stage, character, shotType;
};
// The order the title takes them in, from demo index 0, and round again.
constexpr DemoCase kCycle[] = {
    {"demo/demo2.rpy", 3, 0, 1},
    {"demo/demo1.rpy", 2, 1, 1},
    {"demo/demo0.rpy", 1, 0, 0},
    {"demo/demo2.rpy", 3, 0, 1},
};

TEST_F(DemoPlayTest, TheIdleTitlePlaysTheThreeRecordedDemosInTurnAndAKeyEndsEach) {
    ASSERT_NE(start(), nullptr);
    for (const DemoCase& c : kCycle) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(untilMainMenu());
        // The idle count runs in the main menu from its first frame.
        EXPECT_EQ(idleUntilDemo(2000), TitleInf::kDemoIdleFrames);
        ASSERT_NE(g_gameInf, nullptr);
        EXPECT_EQ(g_titleInf, nullptr);
        ASSERT_TRUE(untilLoaded()) << logText();
        EXPECT_STREQ(g_replayName, c.name);
        EXPECT_EQ(g_gameInf->m_replayMode, REPLAY_PLAYBACK);
        EXPECT_NE(g_gameStateInf.m_flags & GAME_DEMO, 0u);
        EXPECT_EQ(g_gameStateInf.m_stage, c.stage);
        EXPECT_EQ(g_curStage, &g_stageTable[c.stage]);
        EXPECT_EQ(g_gameStateInf.m_character, c.character);
        EXPECT_EQ(g_gameStateInf.m_shotType, c.shotType);
        for (int n = 0; n < 120; ++n) step();
        EXPECT_EQ(m_scene, SCENE_GAME);
        // The viewer's key ends the demo in its frame.
        step(INPUT_ENTER);
        EXPECT_EQ(m_scene, SCENE_TITLE);
        EXPECT_EQ(g_gameInf, nullptr);
        EXPECT_NE(g_titleInf, nullptr);
    }
    EXPECT_EQ(g_log.m_error, 0) << logText();
}

// The stage-1 demo from its start to its end without a key: the player
// sweeps the field and shoots, the stage's enemies come and the score
// rises; the demo ends on its own after 3,600 frames of play or, when the
// recorded run cleared the stage first, at the recording's end in the stage
// it reached, with the player still in the game and the score the
// recording ended with (frames run on while each stage loads, as in the
// program, and the playback does not part from the recording).
TEST_F(DemoPlayTest, TheStageOneDemoShowsTheRecordedRunAndEndsOnItsOwn) {
    g_gameStateInf.m_demoIndex = 2;  // "demo/demo0.rpy"
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(untilMainMenu());
    ASSERT_NE(idleUntilDemo(2000), 0);
    ASSERT_TRUE(untilLoaded()) << logText();
    ASSERT_STREQ(g_replayName, "demo/demo0.rpy");
    ASSERT_NE(g_playerInf, nullptr);

    float minX = 1e9f, maxX = -1e9f;
    int32_t maxShots = 0, maxEnemies = 0, played = 0, lastStage = g_gameStateInf.m_stage;
    int32_t livesAtEnd = -1;
    bool ended = false, fadeSeen = false;
    // A stage change loads on the sub-thread while frames run on: those
    // frames take as long as the loader does, so only the frames of play
    // count towards the bound, and a load is bounded in time.
    bool loading = false;
    testsupport::Deadline load;
    while (played < 8000 && !ended) {
        step();
        if (m_scene != SCENE_GAME || !g_gameInf) {
            ended = true;
            break;
        }
        if (g_mother.m_subThread.m_running.load() || (g_gameInf->m_flags & GameInf::kFlagLoading)) {
            if (!loading) load = testsupport::Deadline();
            loading = true;
            ASSERT_FALSE(load.passed()) << "a stage load hangs";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        loading = false;
        ++played;
        lastStage = g_gameStateInf.m_stage;
        livesAtEnd = g_gameStateInf.m_lives;
        if (g_playerInf) {
            minX = std::min(minX, g_playerInf->m_pos.x);
            maxX = std::max(maxX, g_playerInf->m_pos.x);
        }
        maxShots = std::max(maxShots, liveShots());
        maxEnemies = std::max(maxEnemies, liveEnemies());
        // The closing fade draws over the whole screen, which sets the
        // whole screen's viewport: it comes after the world's sprite layers
        // (the last drawn through the stage's view is layer 20, at draw
        // priority 42), at the game object's priority 59, so that no world
        // sprite is drawn stretched beyond the field.
        for (funcChainNode* n = g_funcCtrl->m_drawRoot.m_node.m_next; n && n->m_task; n = n->m_next)
            if (n->m_task->m_run == ScreenInf::drawFullScreen) {
                fadeSeen = true;
                EXPECT_EQ(n->m_task->m_priority, 59);
            }
    }
    EXPECT_TRUE(fadeSeen) << "the demo's closing fade";
    ASSERT_TRUE(ended) << "the demo did not end";
    EXPECT_EQ(m_scene, SCENE_TITLE);
    EXPECT_GT(maxX - minX, 100.0f);
    EXPECT_GT(maxShots, 5);
    // The stage's script enemy and several of its waves at once.
    EXPECT_GT(maxEnemies, 3);
    EXPECT_GT(g_gameStateInf.m_score, 1000);
    EXPECT_GE(livesAtEnd, 0);

    // What the recording holds, from the file's data header: its number of
    // stage blocks, the last stage reached and the score it ended with.
    const std::vector<uint8_t> file = archiveEntry("demo0.rpy");
    ReplayInf r;
    ASSERT_EQ(r.loadImage(file.data(), static_cast<uint32_t>(file.size()), false), 0);
    EXPECT_EQ(static_cast<uint32_t>(lastStage), le32(r.m_body + 104));
    if (le32(r.m_body + 88) == 1) {
        // A stage that outlasts the demo: it ends when the game object's
        // timer reads 3600.
        EXPECT_GE(played, 3600);
        EXPECT_LE(played, 3601);
    } else {
        // The boss went and the run went on into the next stage as it was
        // recorded, up to the end marker after the recorded frames.
        EXPECT_GT(played, 3600);
        EXPECT_EQ(static_cast<uint32_t>(g_gameStateInf.m_score), le32(r.m_body + 20));
    }
    EXPECT_EQ(g_log.m_error, 0) << logText();
}

// A demo file as the replay file table lays it out, read at the table's
// offsets: the file header, the data header's run, and stage blocks in
// increasing stage order whose sizes add up, the last ending in the end
// marker.
TEST_F(DemoPlayTest, TheStageThreeDemoFileHasTheLayoutOfTheTable) {
    const std::vector<uint8_t> file = archiveEntry("demo2.rpy");
    ASSERT_GT(file.size(), 36u);
    EXPECT_EQ(std::memcmp(file.data(), "kvrp", 4), 0);
    EXPECT_EQ(le16(&file[4]), 4);
    const uint32_t packed = le32(&file[28]);
    EXPECT_EQ(le32(&file[12]), packed + 36);
    EXPECT_EQ(le32(&file[16]), 256u);
    ASSERT_LE(packed + 36 + 12, file.size());
    EXPECT_EQ(std::memcmp(&file[packed + 36], "USER", 4), 0);
    EXPECT_EQ(le32(&file[packed + 36 + 8]), 0u) << "the information text comes first";

    ReplayInf r;
    ASSERT_EQ(r.loadImage(file.data(), static_cast<uint32_t>(file.size()), false), 0);
    ASSERT_EQ(r.m_bodySize, le32(&file[32]));
    const uint8_t* body = r.m_body;
    EXPECT_EQ(std::memcmp(body, "Demo    ", 8), 0);
    EXPECT_EQ(body[8], 0);
    EXPECT_EQ(body[10] & 1, 0) << "not a practice run";
    EXPECT_EQ(le32(&body[12]), 1798761600u);  // 2027-01-01 00:00 UTC
    EXPECT_EQ(le32(&body[16]), 0u);
    EXPECT_EQ(le32(&body[92]), 0u) << "character";
    EXPECT_EQ(le32(&body[96]), 1u) << "shot type B";
    EXPECT_EQ(le32(&body[100]), 1u) << "Normal";

    const uint32_t blocks = le32(&body[88]);
    ASSERT_GE(blocks, 1u);
    ASSERT_LE(blocks, 5u);
    uint32_t at = 112;
    int32_t previous = -1;
    uint32_t records = 0, total = 0, lastBlock = at;
    for (uint32_t b = 0; b < blocks; ++b) {
        SCOPED_TRACE(b);
        ASSERT_LE(at + 160, r.m_bodySize);
        const int32_t stage = le16(&body[at]);
        EXPECT_EQ(stage, b == 0 ? 3 : previous + 1);
        previous = stage;
        records = le32(&body[at + 4]);
        total += records;
        lastBlock = at;
        // One frame-rate byte for frames 0, 30, 60, ...
        EXPECT_EQ(le32(&body[at + 8]), records * 6 + (records + 29) / 30);
        EXPECT_EQ(le32(&body[at + 156]) & 1, b == 0 ? 1u : 0u) << "built from scratch for the first stage only";
        at += 160 + le32(&body[at + 8]);
    }
    EXPECT_EQ(at, r.m_bodySize);
    EXPECT_EQ(le32(&body[104]), static_cast<uint32_t>(previous)) << "the last stage reached";
    // The last record of the last block is the end marker, after more than
    // the 3,600 frames demo play shows.
    ASSERT_GE(records, 1u);
    const uint8_t* marker = body + lastBlock + 160 + (records - 1) * 6;
    EXPECT_EQ(le16(marker), 0xFFFF);
    EXPECT_EQ(le16(marker + 2), 0xFFFF);
    EXPECT_EQ(le16(marker + 4), 0xFFFF);
    EXPECT_GT(total, 3600u);
}

}  // namespace
