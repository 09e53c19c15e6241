// The game-state operations: score in tens, lives and bombs with their
// pieces, power levels, the Vog tokens, the new-run values and the stage
// table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/sound.hpp"
#include "game/gamestate.hpp"
#include "game/score.hpp"

namespace {

// What the operations showed: the side panel's calls and the effects that
// went into the sound system's batch of the frame.
struct PanelLog {
    std::vector<std::pair<int, int>> lifeIcons;
    std::vector<std::pair<int, int>> bombIcons;
    std::vector<int> notices;
    int tokenShifts = 0;
};
// The lambdas in kPanel capture nothing, so they reach the running test's log through this
// pointer. It has to be set before an operation calls the panel: SetUp points it at the fixture's
// log, and TearDown clears it together with the panel.
PanelLog* s_log = nullptr;

// The entries are positional and must keep the member order of GameStatePanelInf. The life and
// bomb entries take the same arguments, so swapping them would still compile and only mix up the
// two icon lists.
const GameStatePanelInf kPanel = {
    [](int32_t l, int32_t p) { s_log->lifeIcons.emplace_back(l, p); },
    [](int32_t b, int32_t p) { s_log->bombIcons.emplace_back(b, p); },
    [](int32_t n) { s_log->notices.push_back(n); },
    [] { ++s_log->tokenShifts; },
};

class GameState : public ::testing::Test {
protected:
    // Tests also call this directly between cases to get a fresh record, an empty log and an empty
    // effect batch. It leaves g_scoreInf alone; TearDown resets that one.
    void SetUp() override {
        s = GameStateInf{};
        s.m_difficulty = 1;
        s.m_powerPerLevel = 100;
        s.m_maxPower = 400;
        log = PanelLog{};
        s_log = &log;
        g_gameStatePanel = &kPanel;
        // The batch is global and outlives a test. Filling it with -1, the value effects() skips,
        // keeps the effects of one case from being counted in the next.
        for (int i = 0; i < kSeBatchSize; ++i) g_soundCtrl.m_batchIds[i] = -1;
    }
    void TearDown() override {
        g_gameStatePanel = nullptr;
        s_log = nullptr;
        g_scoreInf = nullptr;
    }
    std::vector<int> effects() const {
        std::vector<int> ids;
        for (int i = 0; i < kSeBatchSize; ++i) {
            if (g_soundCtrl.m_batchIds[i] != -1) ids.push_back(g_soundCtrl.m_batchIds[i]);
        }
        return ids;
    }

    GameStateInf s{};
    PanelLog log;
};

TEST_F(GameState, AddScoreTakesPointsAndKeepsTensUpToTheCap) {
    // Points are divided by ten, truncating toward zero, before they are added: 15 gives 1, -15
    // gives -1 (so 10 becomes 9), and both 9 and -9 give 0. From 999999990, 1000 points add 100,
    // which would pass the cap and so stops at 999999999. The smallest int32_t is written as
    // -2147483647 - 1 because the literal 2147483648 does not fit an int.
    struct Case {
        int32_t start, points, expected;
    } cases[] = {
        {0, 15, 1},          {10, -15, 9},      {0, 9, 0},        {0, -9, 0},
        {999999990, 1000, 999999999}, {999999999, 2147483647, 999999999}, {5, -2147483647 - 1, 5 - 214748364},
        // A stored score past the cap (a replay's, say) saturates instead of
        // overflowing, as does one near the lower limit.
        {2147483000, 1000, 999999999}, {-2147483647 - 1, -10, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        s.m_score = c.start;
        s.addScore(c.points);
        EXPECT_EQ(s.m_score, c.expected);
    }
}

TEST_F(GameState, ExtendPlaysAndNotifiesUnlessLivesAreFull) {
    s.m_lives = 3;
    s.addLife();
    EXPECT_EQ(s.m_lives, 4);
    EXPECT_EQ(effects(), std::vector<int>{kSeExtend});
    EXPECT_EQ(log.notices, std::vector<int>{kNoticeExtend});
    ASSERT_EQ(log.lifeIcons.size(), 1u);

    // Eight is the most addLife leaves. A record that already holds nine comes down to eight, and
    // neither case plays the effect or sends the notice.
    for (int32_t full : {8, 9}) {
        SetUp();
        s.m_lives = full;
        s.addLife();
        EXPECT_EQ(s.m_lives, 8);
        EXPECT_TRUE(effects().empty());
        EXPECT_TRUE(log.notices.empty());
        EXPECT_EQ(log.lifeIcons.size(), 1u);  // the icons are refreshed either way
    }
}

TEST_F(GameState, LifePieces) {
    s.m_lives = 2;
    s.m_lifePieces = 3;
    // Pieces go from 3 to 4 without a life; the next one makes five, which turns into a life and
    // sets the pieces back to 0.
    s.addLifePiece(1);
    EXPECT_EQ(s.m_lifePieces, 4);
    EXPECT_EQ(s.m_lives, 2);
    s.addLifePiece(1);  // the fifth
    EXPECT_EQ(s.m_lifePieces, 0);
    EXPECT_EQ(s.m_lives, 3);
    EXPECT_EQ(effects(), std::vector<int>{kSeExtend});
    EXPECT_EQ(log.lifeIcons.back(), std::make_pair(3, 0));

    SetUp();
    // With nine lives the fifth piece is still used up, but the lives stay at nine. That differs
    // from addLife, which lowers nine to eight, and here the panel is not called at all.
    s.m_lives = 9;
    s.m_lifePieces = 4;
    s.addLifePiece(1);
    EXPECT_EQ(s.m_lives, 9);
    EXPECT_EQ(s.m_lifePieces, 0);
    EXPECT_TRUE(log.lifeIcons.empty());
    EXPECT_TRUE(effects().empty());
}

TEST_F(GameState, BombsAndBombPieces) {
    s.m_bombs = 2;
    // One piece adds two to m_bombPieces: two calls give 4, and the third reaches six, which
    // becomes a bomb and leaves 0.
    s.addBombPiece();
    s.addBombPiece();
    EXPECT_EQ(s.m_bombPieces, 4);
    EXPECT_EQ(s.m_bombs, 2);
    EXPECT_TRUE(effects().empty());
    s.addBombPiece();  // the third makes a bomb
    EXPECT_EQ(s.m_bombPieces, 0);
    EXPECT_EQ(s.m_bombs, 3);
    EXPECT_EQ(effects(), std::vector<int>{kSeBomb});
    EXPECT_EQ(log.bombIcons.back(), std::make_pair(3, 0));

    SetUp();
    // At nine bombs neither call adds one or plays the effect, and the two pieces already held are
    // gone afterwards.
    s.m_bombs = 9;
    s.m_bombPieces = 2;
    s.addBombPiece();
    s.addBomb();
    EXPECT_EQ(s.m_bombs, 9);
    EXPECT_EQ(s.m_bombPieces, 0);
    EXPECT_TRUE(effects().empty());
    EXPECT_EQ(log.bombIcons.size(), 1u);  // only the bomb item refreshes

    SetUp();
    s.m_bombs = 8;
    s.m_bombPieces = 4;
    s.addBombPiece();  // a ninth bomb from pieces
    EXPECT_EQ(s.m_bombs, 9);
    EXPECT_EQ(effects(), std::vector<int>{kSeBomb});
}

TEST_F(GameState, UsingAndResettingBombs) {
    // The count stops at zero, so using a bomb with none left changes nothing. The loop keeps one
    // log without calling SetUp, which the icon count at the end relies on.
    struct Case {
        int32_t before, after;
    } cases[] = {{0, 0}, {1, 0}, {3, 2}, {9, 8}};
    for (const Case& c : cases) {
        s.m_bombs = c.before;
        s.useBomb();
        EXPECT_EQ(s.m_bombs, c.after) << c.before;
    }
    s.resetBombs();
    EXPECT_EQ(s.m_bombs, 2);

    // Without a side panel the record still changes.
    g_gameStatePanel = nullptr;
    s.useBomb();
    s.addLife();
    EXPECT_EQ(s.m_bombs, 1);
    // Four calls of useBomb and one of resetBombs reached the panel, the call with no bombs
    // included. The useBomb made after the panel was removed adds no entry.
    EXPECT_EQ(log.bombIcons.size(), 5u);
}

TEST_F(GameState, AddPowerReportsLevelCrossings) {
    // A level is 100 power here, and the result is 1 when the addition enters a higher one: 199 +
    // 2 goes from level 1 to 2, while 150 + 10 stays in level 1. The notice comes when the sum
    // passes the maximum, as 390 + 20 = 410 does before it is cut to 400; landing on 400 exactly
    // gives the result 1 without a notice.
    struct Case {
        int32_t power, n, result, after;
        bool fullNotice;
    } cases[] = {
        {400, 10, 0, 400, false},  // full power: nothing
        {199, 2, 1, 201, false},   // crosses 200
        {150, 10, 0, 160, false},
        {390, 20, 1, 400, true},   // capped at full power
        {300, 100, 1, 400, false}, // reaches full power exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        SetUp();
        s.m_power = c.power;
        EXPECT_EQ(s.addPower(c.n), c.result);
        EXPECT_EQ(s.m_power, c.after);
        EXPECT_EQ(log.notices, c.fullNotice ? std::vector<int>{kNoticeFullPower} : std::vector<int>{});
    }
}

TEST_F(GameState, RankStaysWithinItsRange) {
    // The calls build on each other: 1, then 1 - 5000 = -4999, which is raised to kMinRank, then
    // the largest int32_t added to that minimum, which has to end at kMaxRank.
    s.addRank(1);
    EXPECT_EQ(s.m_rank, 1);
    s.addRank(-5000);
    EXPECT_EQ(s.m_rank, kMinRank);
    s.addRank(2147483647);
    EXPECT_EQ(s.m_rank, kMaxRank);
}

TEST_F(GameState, TokenPushes) {
    // Three equal colours summon that colour, and three different ones summon -1. Any other third
    // token pushes out the oldest: 1, 2, 2 leaves 2, 2 with one shift and display state 4. Without
    // a shift the display state equals the count.
    struct Case {
        std::vector<int32_t> colours;
        std::vector<int32_t> results;
        int32_t slots[3];
        int32_t count, displayState, summoned, shifts;
    } cases[] = {
        {{1}, {0}, {1, 0, 0}, 1, 1, 0, 0},
        {{1, 2, 2}, {0, 0, 0}, {2, 2, 0}, 2, 4, 0, 1},
        {{2, 2, 1}, {0, 0, 0}, {2, 1, 0}, 2, 4, 0, 1},
        {{3, 3, 3}, {0, 0, 3}, {3, 3, 3}, 3, 3, 3, 0},
        {{1, 2, 3}, {0, 0, -1}, {1, 2, 3}, 3, 3, -1, 0},
        {{1, 2, 3, 1}, {0, 0, -1, 0}, {1, 2, 3}, 3, 3, -1, 0},  // lost while the summon is pending
        {{0, -1, 2}, {0, 0, 0}, {2, 0, 0}, 1, 1, 0, 0},        // no colour: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.colours));
        SetUp();
        for (size_t i = 0; i < c.colours.size(); ++i) {
            // 77 is a marker that push must replace with 0 for a real colour and leave alone
            // otherwise. A token lost to a pending summon returns 0 but still restarts this count.
            s.m_tokens.m_framesSincePush = 77;
            EXPECT_EQ(s.m_tokens.push(c.colours[i]), c.results[i]);
            EXPECT_EQ(s.m_tokens.m_framesSincePush, c.colours[i] > 0 ? 0 : 77);
        }
        EXPECT_EQ(std::vector<int32_t>(s.m_tokens.m_slots, s.m_tokens.m_slots + 3),
                  std::vector<int32_t>(c.slots, c.slots + 3));
        EXPECT_EQ(s.m_tokens.m_count, c.count);
        EXPECT_EQ(s.m_tokens.m_displayState, c.displayState);
        EXPECT_EQ(s.m_tokens.m_summoned, c.summoned);
        EXPECT_EQ(log.tokenShifts, c.shifts);
    }
}

TEST_F(GameState, NewRunValues) {
    auto score = std::make_unique<ScoreInf>(nullptr, 0);
    // The entry is stored under Extra only, while the record below asks for difficulty 0. The high
    // score can therefore be found only if stage 7 switches the difficulty before the ranking is
    // read.
    score->m_cr[playerTypeOf(2, 1)].m_ranking[kDifficultyExtra][0].m_score = 123456;
    score->m_cr[playerTypeOf(2, 1)].m_ranking[kDifficultyExtra][0].m_continues = 3;
    g_scoreInf = score.get();

    // The Extra stage plays at the Extra difficulty and its point values.
    s.m_character = 2;
    s.m_shotType = 1;
    s.m_difficulty = 0;
    s.m_stage = 7;
    s.m_score = 500;
    s.m_graze = 40;
    s.m_bombs = 7;
    s.m_continues = 4;
    s.m_lifePieces = 3;
    s.m_tokens.push(1);
    s.startRunValues();
    EXPECT_EQ(s.m_difficulty, kDifficultyExtra);
    EXPECT_EQ(s.m_hiscore, 123456);
    EXPECT_EQ(s.m_hiscoreContinues, 3);
    EXPECT_EQ(s.m_score, 0);
    EXPECT_EQ(s.m_graze, 0);
    EXPECT_EQ(s.m_continues, 0);
    EXPECT_EQ(s.m_bombs, 2);
    EXPECT_EQ(log.bombIcons.back(), std::make_pair(2, 0));
    EXPECT_EQ(s.m_lives, 2);
    EXPECT_EQ(s.m_lifePieces, 0);
    EXPECT_EQ(s.m_pointValueBase, 2000000);
    EXPECT_EQ(s.m_pointValueMax, 50000000);
    EXPECT_EQ(s.m_pointValue, 2000000);
    EXPECT_EQ(s.m_tokens.m_slots[0], 0);
    EXPECT_EQ(s.m_tokens.m_count, 0);

    // These values are left over on purpose: finishRunValues, not startRunValues, is expected to
    // clear the flags, the rank and the extend index.
    s.m_flags = GAME_HISCORE_BEATEN;
    s.m_rank = 300;
    s.m_extendIndex = 5;
    s.finishRunValues(true);
    EXPECT_EQ(s.m_power, 100);  // stage 7 starts at the least power
    EXPECT_EQ(s.m_flags, 0u);
    EXPECT_EQ(s.m_rank, 0);
    EXPECT_EQ(s.m_extendIndex, 0);
    // Index 5 is playerTypeOf(2, 1), two shot types per character: 2 * 2 + 1. The play is counted
    // for that player type and not in the totals chunk.
    EXPECT_EQ(score->m_cr[5].m_playCount, 1u);
    EXPECT_EQ(score->m_cr[kScoreTotalsChunk].m_playCount, 0u);

    // Playback does not count a play; the count stops at its cap.
    s.finishRunValues(false);
    EXPECT_EQ(score->m_cr[5].m_playCount, 1u);
    score->m_cr[5].m_playCount = kScoreMaxCount;
    s.finishRunValues(true);
    EXPECT_EQ(score->m_cr[5].m_playCount, kScoreMaxCount);
}

TEST_F(GameState, PracticeLivesAndStartPower) {
    // In practice the chosen number includes the life in play, so 5 leaves 4 in stock. Zero means
    // no choice was made and gives nine.
    struct Lives {
        int32_t practiceLives, lives;
    } lives[] = {{0, 9}, {1, 0}, {5, 4}, {9, 8}};
    for (const Lives& c : lives) {
        s.m_flags = GAME_PRACTICE;
        s.m_practiceLives = c.practiceLives;
        s.startRunValues();
        EXPECT_EQ(s.m_lives, c.lives) << c.practiceLives;
        EXPECT_EQ(s.m_hiscore, 0);  // no score data
    }

    // Starting power is the stage number times 100, at least 100 and at most m_maxPower: stage 2
    // gives 200, stage 6 would give 600 and is cut to 400, and stage 4 stops at 300 when that is
    // the maximum. Stage 7 is the exception with 100. Continuing sets the rank to -512.
    struct Power {
        int32_t stage;
        bool continuing;
        int32_t maxPower, power, rank;
    } powers[] = {
        {0, false, 400, 100, 0}, {1, true, 400, 100, -512}, {2, false, 400, 200, 0},
        {6, true, 400, 400, -512}, {4, true, 300, 300, -512}, {7, true, 400, 100, -512},
    };
    for (const Power& c : powers) {
        SCOPED_TRACE(c.stage);
        s.m_flags = c.continuing ? uint32_t{GAME_CONTINUING} : 0u;
        s.m_stage = c.stage;
        s.m_maxPower = c.maxPower;
        // A continuing run must keep this count through startRunValues, while a new run sets it to
        // 0.
        s.m_continues = 2;
        s.startRunValues();
        EXPECT_EQ(s.m_continues, c.continuing ? 2 : 0);
        s.finishRunValues(true);
        EXPECT_EQ(s.m_power, c.power);
        EXPECT_EQ(s.m_rank, c.rank);
    }
}

TEST_F(GameState, StageCountersStartAtZero) {
    s.m_stageFrame = 10;
    s.m_sectionFrame = 20;
    s.m_sectionId = 3;
    s.m_stageTimer.set(99);
    s.resetStageCounters();
    EXPECT_EQ(s.m_stageFrame, 0);
    EXPECT_EQ(s.m_sectionFrame, 0);
    EXPECT_EQ(s.m_sectionId, 0);
    EXPECT_EQ(s.m_stageTimer.current(), 0);
}

TEST(GameStateStart, ProgramStartValues) {
    GameStateInf fresh{};
    fresh.m_difficulty = 1;
    fresh.m_powerPerLevel = 1;
    // The static instance as the program starts (no other test here changes it).
    EXPECT_EQ(std::memcmp(&fresh, &g_gameStateInf, offsetof(GameStateInf, m_stageTimer)), 0);
    EXPECT_EQ(g_gameStateInf.m_difficulty, 1);
    EXPECT_EQ(g_gameStateInf.m_powerPerLevel, 1);
    EXPECT_EQ(g_gameStateInf.m_flags, 0u);
    EXPECT_EQ(g_curStage, &g_stageTable[0]);
}

TEST(StageTable, RowsNameTheirStageData) {
    for (int row = 0; row < kStageCount; ++row) {
        SCOPED_TRACE(row);
        const StageTableInf& t = g_stageTable[row];
        // Code that picks a row by stage number relies on the table being in this order.
        EXPECT_EQ(t.m_stage, row);
        char expect[32];
        std::snprintf(expect, sizeof expect, "stage%02d.std", row);
        EXPECT_STREQ(t.m_stdFile, expect);
        std::snprintf(expect, sizeof expect, "stage%02d.ecl", row);
        EXPECT_STREQ(t.m_eclFile, expect);
        const int data = row == 0 ? 1 : row;  // the test stage borrows stage 1's files
        std::snprintf(expect, sizeof expect, "stgenm%02d.anm", data);
        EXPECT_STREQ(t.m_enemyAnm, expect);
        std::snprintf(expect, sizeof expect, "st%02dlogo.anm", data);
        EXPECT_STREQ(t.m_logoAnm, expect);
        for (int type = 0; type < kPlayerTypeCount; ++type) {
            // A player type holds the character in its upper part and the shot type in its lowest
            // bit: type 3 in row 5 gives st05_01b.msg.
            std::snprintf(expect, sizeof expect, "st%02d_0%d%c.msg", data, type / 2, type % 2 ? 'b' : 'a');
            EXPECT_STREQ(t.m_msgFiles[type], expect);
        }
        // Each data set has two tracks in a row, stage first: row 5 has 9 and 10, and row 0 shares
        // 1 and 2 with row 1.
        EXPECT_EQ(t.m_stageTrack, data * 2 - 1);
        EXPECT_EQ(t.m_bossTrack, data * 2);
    }
    // The wave file numbers do not follow the track numbers (row 5 plays track 9 from kiro_13), so
    // a few rows are checked against literal names.
    EXPECT_STREQ(g_stageTable[0].m_bossBgm, "bgm/sapi_02.wav");
    EXPECT_STREQ(g_stageTable[5].m_stageBgm, "bgm/kiro_13.wav");
    EXPECT_STREQ(g_stageTable[7].m_bossBgm, "bgm/kiro_19.wav");
}

}  // namespace
