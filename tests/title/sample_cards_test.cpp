// The check make_sample runs on each stage's enemy script: Player Data lists
// a card under the difficulty the score file's card table gives its number
// (cards 0-53 repeat Hard, Lunatic, Easy, Normal; 54-92 Normal, Hard,
// Lunatic, Easy; 93-99 Normal, Hard, Lunatic, Easy, Normal, Hard, Lunatic;
// 100-112 Extra), so a card must be declared on that difficulty alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample/sample_stage1.hpp"
#include "scpt/scptasm.hpp"

namespace {

// The card lines a stage's check refuses, for a script of one sub holding
// `line`.
std::vector<std::string> refused(int stage, const std::string& line) {
    scpt::File file;
    std::string error;
    EXPECT_TRUE(scpt::parseText("sub boss_card\n" + line + "\n100000 nop\n", &file, &error)) << error;
    return samplestage1::misfiledCards(stage, file);
}

// The card stage 1 declared before its cards were numbered by difficulty:
// card 0, which the table files under Hard, met on every difficulty.
TEST(SampleCards, ACardDeclaredOnAnotherDifficultyIsNamedWithItsStageNumberAndBothDifficulties) {
    const std::string card = "sample stage 1: card \"Lantern Sign: Drifting Lights\" (sub boss_card) is declared on ";
    const std::vector<std::string> expected = {
        card + "Easy as card 0 (No. 1 in Player Data), which the card table files under Hard",
        card + "Normal as card 0 (No. 1 in Player Data), which the card table files under Hard",
        card + "Lunatic as card 0 (No. 1 in Player Data), which the card table files under Hard",
    };
    EXPECT_EQ(refused(1, "0 card 0 750 0 \"Lantern Sign: Drifting Lights\""), expected);
    // card_alt declares its number as card does.
    EXPECT_EQ(refused(1, "0 card_alt 0 750 0 \"Lantern Sign: Drifting Lights\""), expected);

    // The Extra stage is played on Extra alone: its card 96 was filed under
    // Easy.
    const std::vector<std::string> extra = {
        "sample stage 7: card \"Extra Sign\" (sub boss_card) is declared on Extra as card 96 (No. 97 in Player "
        "Data), which the card table files under Easy",
    };
    EXPECT_EQ(refused(7, "0 card 96 600 0 \"Extra Sign\""), extra);
}

// Which lines pass: each difficulty that runs the line (its stage's and its
// rank mask's) must get a number of its own; card_diff, card_diff1 and
// card_diff2 add the difficulty less 0, 1 and 2.
TEST(SampleCards, EachDifficultyThatRunsACardLineMustDeclareANumberFiledUnderIt) {
    struct Case {
        int stage;
        const char* line;
        // The difficulties refused, each with the number it declares.
        std::vector<std::pair<std::string, int>> refusedOn;
    };
    const Case cases[] = {
        // 2 Easy, 3 Normal, 4 Hard, 5 Lunatic.
        {1, "0 card_diff 2 750 0 \"A\"", {}},
        {1, "0 card_diff1 3 750 0 \"A\"", {}},
        {1, "0 card_diff2 4 750 0 \"A\"", {}},
        // One number on every difficulty is right on one of them at most.
        {3, "0 card 2 600 0 \"A\"", {{"Normal", 2}, {"Hard", 2}, {"Lunatic", 2}}},
        // Off by one: Easy gets Normal's 3, ..., Lunatic gets 6, Easy's.
        {1, "0 card_diff 3 750 0 \"A\"", {{"Easy", 3}, {"Normal", 4}, {"Hard", 5}, {"Lunatic", 6}}},
        // A rank mask keeps the line to the difficulties it names.
        {1, "0 card 2 750 0 \"A\" rank=0x01", {}},
        {1, "0 card 3 750 0 \"A\" rank=0x01", {{"Easy", 3}}},
        {1, "0 card 0 750 0 \"A\" rank=0x04", {}},
        {1, "0 card 0 750 0 \"A\" rank=0x10", {}},  // Extra only: never runs on stage 1
        // 54-92: 57 Easy, 58 Normal, 59 Hard, 60 Lunatic; 54 is Normal's.
        {6, "0 card_diff 57 600 0 \"A\"", {}},
        {6, "0 card_diff 54 600 0 \"A\"", {{"Easy", 54}, {"Normal", 55}, {"Hard", 56}, {"Lunatic", 57}}},
        // 93-99: 96 Easy to 99 Lunatic; from 98 the numbers run into Extra's.
        {6, "0 card_diff 96 600 0 \"A\"", {}},
        {6, "0 card_diff 98 600 0 \"A\"", {{"Easy", 98}, {"Normal", 99}, {"Hard", 100}, {"Lunatic", 101}}},
        // Extra's numbers on the Extra stage only.
        {7, "0 card 100 600 0 \"A\"", {}},
        {7, "0 card_diff 96 600 0 \"A\"", {}},  // 96 + 4
        {7, "0 card 99 600 0 \"A\"", {{"Extra", 99}}},
        {2, "0 card 112 600 0 \"A\"", {{"Easy", 112}, {"Normal", 112}, {"Hard", 112}, {"Lunatic", 112}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<std::string> lines = refused(c.stage, c.line);
        ASSERT_EQ(lines.size(), c.refusedOn.size()) << testing::PrintToString(lines);
        for (size_t k = 0; k < lines.size(); ++k)
            EXPECT_NE(lines[k].find(" is declared on " + c.refusedOn[k].first + " as card " +
                                    std::to_string(c.refusedOn[k].second) + " "),
                      std::string::npos)
                << lines[k];
    }
}

// A number the game would not start a card for, or one only play can tell.
TEST(SampleCards, ANumberOutsideTheTableOrFromAVariableIsRefused) {
    // card_diff2 0: -2 on Easy and -1 on Normal start no card; Hard 0 and
    // Lunatic 1 are right.
    const std::string card = "sample stage 1: card \"A\" (sub boss_card) ";
    const std::vector<std::string> below = {
        card + "is declared on Easy as card -2, outside the card table (0-112): no card starts",
        card + "is declared on Normal as card -1, outside the card table (0-112): no card starts",
    };
    EXPECT_EQ(refused(1, "0 card_diff2 0 750 0 \"A\""), below);
    const std::vector<std::string> above = {
        "sample stage 7: card \"A\" (sub boss_card) is declared on Extra as card 113, outside the card table "
        "(0-112): no card starts",
    };
    EXPECT_EQ(refused(7, "0 card_diff 109 600 0 \"A\""), above);
    const std::vector<std::string> variable = {
        card + "takes its number from a variable, so where it is filed cannot be told",
    };
    EXPECT_EQ(refused(1, "0 card $-9985 750 0 \"A\""), variable);
}

}  // namespace
