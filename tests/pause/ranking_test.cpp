// The ranking insert, the ranking rows and the name grid.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pause_fixture.hpp"

namespace pausetest {
namespace {

using Ranking = PauseFixture;

// The stored scores (tens) of player type 0 at Normal.
std::vector<uint32_t> scores() {
    std::vector<uint32_t> out;
    // The indexes are player type first, then difficulty. The table is read anew on each call, so
    // a call after an insert sees the changed order.
    for (const ScoreRankingInf& e : g_scoreInf->m_cr[0].m_ranking[1]) out.push_back(e.m_score);
    return out;
}

// Each case inserts one score into a fresh table and compares all ten scores with a list built by
// hand, so a wrong place, a lost entry or a wrong shift shows up.
TEST_F(Ranking, InsertKeepsTheOrderAndPutsAnEqualScoreAboveTheOlder) {
    // A fresh file: 100,000 down to 10,000 tens.
    const std::vector<uint32_t> fresh = {100000, 90000, 80000, 70000, 60000, 50000, 40000, 30000, 20000, 10000};
    // The expected lists below are derived from this one, so it has to match the real starting
    // table first.
    ASSERT_EQ(scores(), fresh);
    struct Case {
        int32_t score;
        int32_t place;
    };
    // A place is an index from 0 to 9, and -1 means the score did not rank. 55000 is below the
    // 60000 at index 4 and above the 50000 at index 5, so it takes place 5.
    const Case cases[] = {
        {100001, 0},  // best
        {100000, 0},  // equal to the best: above it
        {55000, 5},
        {10000, 9},   // equal to the tenth: enters at tenth, pushes the old one out
        {9999, -1},   // below every entry
        {0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        // Without this reset the inserts would pile up: the second case would find 100001 on top
        // and land at place 1 instead of 0.
        g_scoreInf->m_cr[0] = ScoreInf(nullptr, 0).m_cr[0];
        setRun(0, 1, c.score, 3);
        g_gameStateInf.m_stage = 5;
        EXPECT_EQ(insertScoreRanking(), c.place);
        std::vector<uint32_t> expect = fresh;
        if (c.place >= 0) {
            // For 55000 this gives 60000, 55000, 50000 around index 5, and the 10000 at the end
            // drops out. When the place is -1 the list stays as it was, so the table must be
            // unchanged.
            expect.insert(expect.begin() + c.place, static_cast<uint32_t>(c.score));
            expect.pop_back();
            const ScoreRankingInf& e = g_scoreInf->m_cr[0].m_ranking[1][c.place];
            EXPECT_EQ(std::string(e.m_name, 8), "        ");
            EXPECT_EQ(e.m_stage, 5);
            EXPECT_EQ(e.m_continues, 3);
            EXPECT_NE(int64_t{e.m_date}, 0);
            EXPECT_EQ(e.m_nameEnd, 0);
        }
        EXPECT_EQ(scores(), expect);
    }
    // Other difficulties and player types are untouched.
    EXPECT_EQ(g_scoreInf->m_cr[0].m_ranking[2][0].m_score, 100000u);
    // Only player type 0 is rebuilt for each case, so a 100001 wrongly put here by the first case
    // would still be on top.
    EXPECT_EQ(g_scoreInf->m_cr[1].m_ranking[1][0].m_score, 100000u);
}

TEST_F(Ranking, TheScoreCapHoldsInTheRankingAndItsRow) {
    setRun(0, 1, 0, 9);
    // The calls ask for 10,000,000,000 in total, more than an int32_t can hold. The score has to
    // stop at nine digits, which with the continues digit fill the ten digits of the row.
    for (int i = 0; i < 5; ++i) g_gameStateInf.addScore(2000000000);
    EXPECT_EQ(g_gameStateInf.m_score, 999999999);
    ASSERT_EQ(insertScoreRanking(), 0);
    const ScoreRankingInf& e = g_scoreInf->m_cr[0].m_ranking[1][0];
    EXPECT_EQ(e.m_score, 999999999u);
    char row[128];
    formatPauseRankingRow(row, sizeof row, 1, e);
    // Two characters of place, a space, eight of name, a space and ten digits make 22; the last 9
    // is the continues.
    EXPECT_EQ(std::string(row).substr(0, 22), " 1          9999999999") << row;
}

TEST_F(Ranking, RowsShowTheContinuesAsTheLastDigitAndStayBounded) {
    ScoreRankingInf e{};
    e.m_score = 1234567;  // 12,345,670 points
    e.m_continues = 2;
    std::memcpy(e.m_name, "Ann     ", 8);
    char row[128];
    formatPauseRankingRow(row, sizeof row, 3, e);
    // The score is padded to nine digits, 001234567, and the continues digit 2 follows it. A zero
    // date and stage 0 show as dashes.
    EXPECT_STREQ(row, " 3 Ann      0012345672 --/--/-- Stage -");

    // A record damaged on disk: no terminator after the name, a stage byte
    // past the table, continues past one digit.
    std::memset(e.m_name, 'Z', 8);
    // The bytes after the name are set to a letter found nowhere else in the row, so reading past
    // the eight characters would show as a Q.
    e.m_nameEnd = 'Q';
    e.m_reserved = 'Q';
    e.m_stage = 200;
    // Only the last digit, 7, may appear, or the number would grow wider and shift the rest of the
    // row.
    e.m_continues = 57;
    // Any date but zero prints as a date instead of dashes. Its text is not compared, only the 23
    // characters before it and the 7 at the end.
    e.m_date = 86400 * 365;
    formatPauseRankingRow(row, sizeof row, 10, e);
    const std::string s = row;
    EXPECT_EQ(s.substr(0, 23), "10 ZZZZZZZZ 0012345677 ") << s;
    EXPECT_EQ(s.find('Q'), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 7), "Stage ?");
    // A short buffer is never overrun.
    char small[8];
    // With a limit of 6 the terminator belongs at index 5, and the filler at index 6 shows that
    // nothing was written beyond the limit.
    std::memset(small, 'x', sizeof small);
    formatPauseRankingRow(small, 6, 1, e);
    EXPECT_EQ(small[5], 0);
    EXPECT_EQ(small[6], 'x');
}

// ---------------------------------------------------------------------------
// Name grid

uint32_t cellOf(char ch) { return static_cast<uint32_t>(std::strchr(kNameAlphabet, ch) - kNameAlphabet); }

TEST(NameEntry, TheGridHoldsTheAlphabetThenSpaceDeleteAndEnd) {
    // The 88 characters and the three special cells make 91 cells, 7 rows of 13.
    EXPECT_EQ(std::strlen(kNameAlphabet), 88u);
    EXPECT_EQ(NameEntryInf::cellChar(0), 'A');
    EXPECT_EQ(NameEntryInf::cellChar(26), 'a');
    EXPECT_EQ(NameEntryInf::cellChar(52), '0');
    EXPECT_EQ(NameEntryInf::cellChar(87), '*');
    EXPECT_EQ(NameEntryInf::cellChar(88), ' ');
    // Delete and end stand for actions and have no character, so both give 0.
    EXPECT_EQ(NameEntryInf::cellChar(89), 0);
    EXPECT_EQ(NameEntryInf::cellChar(90), 0);
}

TEST(NameEntry, CursorMovesWrapOverRowsAndColumns) {
    struct Case {
        int32_t from;
        uint32_t key;
        int32_t to;
    };
    const Case cases[] = {
        {5, INPUT_UP, 83},     // 5 - 13 wraps over 91 cells
        {85, INPUT_DOWN, 7},   // 85 + 13 - 91
        {20, INPUT_DOWN, 33},
        {13, INPUT_LEFT, 25},  // column 0 to column 12 of its row
        {25, INPUT_RIGHT, 13}, // and back
        {78, INPUT_LEFT, 90},  // the last row ends on the end cell
        {90, INPUT_RIGHT, 78},
        {40, INPUT_LEFT, 39},
    };
    for (const Case& c : cases) {
        NameEntryInf n{};
        n.start(nullptr);
        n.m_grid.m_index = c.from;
        // Moves go in through the second argument, while the tests below pass confirm and cancel
        // keys through the first.
        EXPECT_EQ(n.input(0, c.key), NAME_GOING_ON);
        EXPECT_EQ(n.m_grid.m_index, c.to) << c.from;
    }
}

TEST(NameEntry, TheEighthCharacterJumpsToEndAndANinthReplacesIt) {
    NameEntryInf n{};
    n.start(kDefaultName);
    EXPECT_EQ(n.m_length, 0);
    EXPECT_EQ(n.m_grid.m_index, 0) << "eight spaces count as no name";
    for (char ch : std::string("ABCDEFG")) {
        // The cursor is set directly, so this test does not depend on the movement rules.
        n.m_grid.m_index = static_cast<int32_t>(cellOf(ch));
        n.input(INPUT_SHOT, 0);
    }
    EXPECT_EQ(std::string(n.m_text), "ABCDEFG ");
    n.m_grid.m_index = static_cast<int32_t>(cellOf('H'));
    n.input(INPUT_ENTER, 0);
    EXPECT_EQ(n.m_length, 8);
    // With the name full, the cursor waits on the end cell, so one more press would finish the
    // entry.
    EXPECT_EQ(n.m_grid.m_index, kNameCellEnd);
    // Typing on: the last character is replaced, nothing is written past it.
    for (int i = 0; i < 100; ++i) {
        // The cursor is put back on the letter before each press, so all 100 presses type. The
        // first turns the H into z and the others replace z with z.
        n.m_grid.m_index = static_cast<int32_t>(cellOf('z'));
        n.input(INPUT_SHOT, 0);
    }
    EXPECT_EQ(std::string(n.m_text), "ABCDEFGz");
    EXPECT_EQ(n.m_text[8], 0);
    EXPECT_EQ(n.m_length, 8);
    n.m_grid.m_index = kNameCellEnd;
    EXPECT_EQ(n.input(INPUT_SHOT, 0), NAME_FINISHED);
}

TEST(NameEntry, DeleteAndCancelStopAtAnEmptyName) {
    NameEntryInf n{};
    n.start("Ab      ");
    EXPECT_EQ(n.m_length, 2);
    n.m_grid.m_index = kNameCellDelete;
    n.input(INPUT_SHOT, 0);
    EXPECT_EQ(std::string(n.m_text), "A       ");
    // While characters remain, cancel erases the last one and the entry goes on; it leaves the
    // entry only once the name is empty, as the last press below shows.
    EXPECT_EQ(n.input(INPUT_BOMB, 0), NAME_GOING_ON);
    EXPECT_EQ(n.m_length, 0);
    n.input(INPUT_SHOT, 0);  // delete at length 0
    EXPECT_EQ(n.m_length, 0);
    EXPECT_EQ(std::string(n.m_text), "        ");
    EXPECT_EQ(n.input(INPUT_PAUSE, 0), NAME_CANCELLED) << "cancel at length 0";
    EXPECT_EQ(n.m_length, 0);
}

TEST(NameEntry, AStoredNameStartsOnEndSoConfirmingReusesIt) {
    struct Case {
        const char stored[9];
        const char* text;
        int32_t length;
        int32_t cell;
    };
    // The length runs up to the last character that is not a space, so the gap in "A B" counts and
    // gives 3. Eight spaces give length 0 and start on the first cell.
    const Case cases[] = {
        {"Bob     ", "Bob     ", 3, kNameCellEnd},
        {"A B     ", "A B     ", 3, kNameCellEnd},
        {"ABCDEFGH", "ABCDEFGH", 8, kNameCellEnd},
        {"        ", "        ", 0, 0},
        {{'A', 'l', 0, 'x', 'x', 'x', 'x', 'x', 0}, "Al      ", 2, kNameCellEnd},  // a zero ends a damaged name
    };
    for (const Case& c : cases) {
        NameEntryInf n{};
        n.start(c.stored);
        EXPECT_EQ(std::string(n.m_text), c.text);
        EXPECT_EQ(n.m_length, c.length);
        EXPECT_EQ(n.m_grid.m_index, c.cell);
    }
    // A single press is enough here, because start already put the cursor on the end cell.
    NameEntryInf n{};
    n.start("Bob     ");
    EXPECT_EQ(n.input(INPUT_SHOT, 0), NAME_FINISHED);
}

}  // namespace
}  // namespace pausetest
