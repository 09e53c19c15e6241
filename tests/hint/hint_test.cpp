// The hint overlay: its two files read (versions, stage sections, bad
// values), the automatic file written back byte for byte, and tips shown in
// their sections as text sprites.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "game/menu/hint.hpp"
#include "sample/sample_extras.hpp"
#include "viewers/menu_world.hpp"

namespace {

using namespace menuworld;

class Hint : public MenuWorld {
protected:
    void SetUp() override {
        MenuWorld::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        g_hintTime = [] { return static_cast<std::time_t>(1767225600 + 13 * 3600 + 5 * 60); };  // 2026/01/01 13:05
        g_mother.m_config.m_hints = 1;
    }
    void destroyObjects() override {
        HintInf::deleteGlobal();
        g_hintTime = [] { return std::time(nullptr); };
    }
    static void autoFile(const std::string& text) { writeText("hint/hint_auto.txt", text); }
    static void userFile(const std::string& text) { writeText("hint/hint_user.txt", text); }
    static std::string readAll(const char* path) {
        const auto bytes = testsupport::readBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
};

// A file written by hand from the format's description: comments, blank
// lines, LF and CR line ends, keys in any order, unknown keys.
const char* const kHandFile =
    "# my tips\n"
    "\n"
    "Version : 0.0\r"
    "Stage : 2   # the second stage\n"
    "Tips\n"
    "  Text  : \"Watch the \"left\" side\"\n"
    "  Pos   : 100, -20\n"
    "  Count : 60\n"
    "  Base  : mboss_1\n"
    "  Align : right\n"
    "  Time  : 240\n"
    "  Remain: 3\n"
    "  Alpha : 128\n"
    "  Color : 10, 20, 300\n"
    "  Scale : 1.5\n"
    "  Shade : 7\n"
    "End\n"
    "Tips\n"
    "\tText\t: \"second\"\n"
    "End\n"
    "StageEnd\n"
    "Tips\n"  // outside a stage section: ignored
    "\tText\t: \"lost\"\n"
    "End\n";

TEST_F(Hint, AHandWrittenFileGivesTheTipsItDescribes) {
    mount();
    autoFile(kHandFile);
    ASSERT_NE(HintInf::create(), nullptr);
    const auto& list = g_hintInf->m_shown[2];
    ASSERT_EQ(list.size(), 2u);
    const HintDataInf& a = list[0];
    EXPECT_STREQ(a.m_text, "Watch the \"left\" side");
    EXPECT_EQ(a.m_x, 100.0f);
    EXPECT_EQ(a.m_y, -20.0f);
    EXPECT_EQ(a.m_count, 60);
    EXPECT_EQ(a.m_base, 6);
    EXPECT_EQ(a.m_align, 2);
    EXPECT_EQ(a.m_time, 240);
    EXPECT_EQ(a.m_remain, 3);
    EXPECT_EQ(a.m_alpha, 128);
    EXPECT_EQ(a.m_red, 10);
    EXPECT_EQ(a.m_green, 20);
    EXPECT_EQ(a.m_blue, 300 & 0xFF);
    EXPECT_EQ(a.m_scale, 1.5f);
    EXPECT_EQ(a.m_width, 1.5f * 21 * 15 * 0.5f);
    // Defaults of a tip that names nothing.
    const HintDataInf& b = list[1];
    EXPECT_STREQ(b.m_text, "second");
    EXPECT_EQ(b.m_count, 0);
    EXPECT_EQ(b.m_time, 300);
    EXPECT_EQ(b.m_remain, -1);
    EXPECT_EQ(b.m_scale, 1.0f);
    EXPECT_EQ(b.m_alpha, 255);
    // The automatic file's tips are kept for the rewrite too.
    EXPECT_EQ(g_hintInf->m_rewrite[2].size(), 2u);
    for (int s = 0; s < HintInf::kStages; ++s)
        EXPECT_TRUE(s == 2 || g_hintInf->m_shown[s].empty()) << s;
}

// Only the start of a huge file is read (here the hand-written tips, then
// a gigabyte of zeros that takes no room on the disk).
TEST_F(Hint, AHugeFileIsReadOnlyAtItsStart) {
    mount();
    userFile(kHandFile);
    ASSERT_TRUE(testsupport::growSparse("hint/hint_user.txt", uint64_t{1} << 30));
    const long before = testsupport::peakMemoryKiB();
    ASSERT_NE(HintInf::create(), nullptr);
    EXPECT_EQ(g_hintInf->m_shown[2].size(), 2u);
    EXPECT_LT(testsupport::peakMemoryKiB() - before, 64 * 1024) << "the file was read whole";
}

TEST_F(Hint, BadValuesAreHeldToTheirLimits) {
    mount();
    std::string file = "Stage : 1\n";
    const char* const scales[] = {"9", "-9", "nan", "1e40", "-inf", "0.5"};
    for (const char* s : scales) file += std::string("Tips\nText : \"x\"\nScale : ") + s + "\nEnd\n";
    file += "Tips\nText : \"" + std::string(200, 'a') + "\"\nEnd\n";
    file += "Tips\nCount : 99999999999\nTime : -99999999999\nText : \"%s%n%s\"\nEnd\n";
    file += "Tips\nCount : 5\nText : \"no end\nTime : 77\nEnd\n";  // an unterminated text ends the tip
    file += "Stage : 0\nTips\nText : \"none\"\nEnd\n";
    file += "Stage : 8\nTips\nText : \"none\"\nEnd\n";
    file += "Stage : 7\nTips\nText : \"last\"\nAlign : middle\nBase : boss_card_11\n";  // ends with the file
    autoFile(file);
    ASSERT_NE(HintInf::create(), nullptr);
    const auto& l = g_hintInf->m_shown[1];
    ASSERT_EQ(l.size(), 9u);
    const float want[] = {4.0f, -4.0f, 4.0f, 4.0f, -4.0f, 0.5f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(l[i].m_scale, want[i]) << scales[i];
    EXPECT_EQ(std::strlen(l[6].m_text), 64u);
    EXPECT_EQ(l[7].m_count, INT32_MAX);
    EXPECT_EQ(l[7].m_time, INT32_MIN);
    EXPECT_STREQ(l[7].m_text, "%s%n%s");
    EXPECT_EQ(l[8].m_count, 5);
    EXPECT_EQ(l[8].m_time, 300);
    EXPECT_STREQ(l[8].m_text, "");
    ASSERT_EQ(g_hintInf->m_shown[7].size(), 1u);
    EXPECT_EQ(g_hintInf->m_shown[7][0].m_align, 0);
    EXPECT_EQ(g_hintInf->m_shown[7][0].m_base, 0);
    EXPECT_TRUE(g_hintInf->m_shown[0].empty());
}

TEST_F(Hint, APositionOrColourCutShortReadsItsMissingPartsAsZero) {
    // No comma after the first number: nothing is left for the others.
    mount();
    autoFile("Stage : 1\nTips\nText : \"x\"\nPos : 7\nColor : 9\nEnd\n"
             "Tips\nText : \"y\"\nPos : 5,\nColor : 1, 2\nEnd\n");
    ASSERT_NE(HintInf::create(), nullptr);
    const auto& l = g_hintInf->m_shown[1];
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].m_x, 7.0f);
    EXPECT_EQ(l[0].m_y, 0.0f);
    EXPECT_EQ(l[0].m_red, 9);
    EXPECT_EQ(l[0].m_green, 0);
    EXPECT_EQ(l[0].m_blue, 0);
    EXPECT_EQ(l[1].m_x, 5.0f);
    EXPECT_EQ(l[1].m_y, 0.0f);
    EXPECT_EQ(l[1].m_red, 1);
    EXPECT_EQ(l[1].m_green, 2);
    EXPECT_EQ(l[1].m_blue, 0);
}

TEST_F(Hint, AKeyWithoutItsColonReadsAsAnEmptyValue) {
    // As "Scale :" and "Time :" with nothing after them: numbers of no
    // digits, 0.
    mount();
    autoFile("Stage : 1\nTips\nText : \"x\"\nScale\nTime\nCount : 5\nEnd\n");
    ASSERT_NE(HintInf::create(), nullptr);
    const auto& l = g_hintInf->m_shown[1];
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].m_scale, 0.0f);
    EXPECT_EQ(l[0].m_time, 0);
    EXPECT_EQ(l[0].m_count, 5);
}

TEST_F(Hint, TheLargestPositionsAreWrittenBackAsTheyWereRead) {
    // 2147483647 kept as a float is 2^31, one past what the file's int32
    // holds.
    mount();
    autoFile("Stage : 1\nTips\nText : \"x\"\nPos : 2147483647, -2147483648\nEnd\n");
    ASSERT_NE(HintInf::create(), nullptr);
    const std::string text = g_hintInf->autoFileText();
    EXPECT_NE(text.find("\tPos\t\t: 2147483647, -2147483648\r\n"), std::string::npos) << text;
}

TEST_F(Hint, AStageSectionTakes255TipsAndAWrongVersionDiscardsEverything) {
    mount();
    std::string many = "Stage : 3\n";
    for (int i = 0; i < 300; ++i) many += "Tips\nText : \"t\"\nEnd\n";
    autoFile(many);
    ASSERT_NE(HintInf::create(), nullptr);
    EXPECT_EQ(g_hintInf->m_shown[3].size(), 255u);
    HintInf::deleteGlobal();

    // The user file's wrong version, read second, empties the auto file's
    // tips too; a tip from the user file is not kept for the rewrite.
    autoFile("Stage : 1\nTips\nText : \"auto\"\nEnd\n");
    userFile("Stage : 2\nTips\nText : \"user\"\nEnd\n");
    ASSERT_NE(HintInf::create(), nullptr);
    EXPECT_EQ(g_hintInf->m_shown[1].size(), 1u);
    ASSERT_EQ(g_hintInf->m_shown[2].size(), 1u);
    EXPECT_TRUE(g_hintInf->m_rewrite[2].empty());
    HintInf::deleteGlobal();
    userFile("Version : 1.0\nStage : 2\nTips\nText : \"user\"\nEnd\n");
    ASSERT_NE(HintInf::create(), nullptr);
    for (int s = 0; s < HintInf::kStages; ++s) EXPECT_TRUE(g_hintInf->m_shown[s].empty() && g_hintInf->m_rewrite[s].empty());
    HintInf::deleteGlobal();
    // Setting 0 reads nothing.
    g_mother.m_config.m_hints = 0;
    userFile("");
    ASSERT_NE(HintInf::create(), nullptr);
    EXPECT_TRUE(g_hintInf->m_shown[1].empty());
}

TEST_F(Hint, TheAutomaticFileIsWrittenBackByteForByte) {
    mount();
    autoFile(kHandFile);
    userFile("Stage : 4\nTips\nText : \"mine\"\nEnd\n");
    // Setting 2: destroying the overlay rewrites the automatic file.
    g_mother.m_config.m_hints = 2;
    ASSERT_NE(HintInf::create(), nullptr);
    g_hintInf->m_rewrite[2][1].m_remain = 0;  // dropped from the rewrite
    HintInf::deleteGlobal();
    const std::string expected =
        "# ============== \r\n"
        "# Orvane Dravenloch Hint File \r\n"
        "#\r\n"
        "# Automatically generated; can be overwritten \r\n"
        "# When making your own strategy tips, use a different file. \r\n"
        "#\r\n"
        "#                                Time-stamp: <2026/01/01 13:05>\r\n"
        "\r\n\r\n"
        "Version = 0.0\r\n\r\n"
        "# ================================== \r\n"
        "Stage : 2\r\n\r\n"
        "Tips\r\n"
        "\tRemain\t: 3\r\n"
        "\tText\t: \"Watch the \"left\" side\"\r\n"
        "\tPos\t\t: 100, -20\r\n"
        "\tCount\t: 60\r\n"
        "\tBase\t: mboss_1\r\n"
        "\tAlign\t: right\r\n"
        "\tTime\t: 240\r\n"
        "\tAlpha\t: 128\r\n"
        "\tColor\t: 10, 20, 44\r\n"
        "\tScale\t: 1.5\r\n"
        "End\r\n\r\n"
        "StageEnd\r\n";
    EXPECT_EQ(readAll("hint/hint_auto.txt"), expected);

    // Read again (the version line has no colon, so it is not tested) and
    // written again: the same bytes.
    ASSERT_NE(HintInf::create(), nullptr);
    ASSERT_EQ(g_hintInf->m_rewrite[2].size(), 1u);
    EXPECT_EQ(g_hintInf->m_rewrite[2][0].m_remain, 3);
    HintInf::deleteGlobal();
    EXPECT_EQ(readAll("hint/hint_auto.txt"), expected);
}

TEST_F(Hint, TheFolderIsMadeAndARecordedTipSurvivesThirtyRewrites) {
    mount();
    g_mother.m_config.m_hints = 2;
    ASSERT_NE(HintInf::create(), nullptr);
    g_gameStateInf.m_stage = 5;
    g_gameStateInf.m_sectionId = 0;
    g_gameStateInf.m_stageFrame = 1234;
    g_hintInf->recordTip("%d recorded", 12.0f, 34.0f);
    ASSERT_EQ(g_hintInf->m_rewrite[5].size(), 1u);
    EXPECT_EQ(g_hintInf->m_rewrite[5][0].m_count, 1234);
    EXPECT_EQ(g_hintInf->m_rewrite[5][0].m_remain, 30);
    for (int i = 0; i < 29; ++i) g_hintInf->decrementRemain();
    HintInf::deleteGlobal();
    const std::string text = readAll("hint/hint_auto.txt");
    EXPECT_NE(text.find("Stage : 5\r\n\r\nTips\r\n\tRemain\t: 1\r\n\tText\t: \"%d recorded\"\r\n\tPos\t\t: 12, 34\r\n"
                        "\tCount\t: 1234\r\n\tBase\t: start\r\n"),
              std::string::npos)
        << text;
}

// ---------------------------------------------------------------------------
// Showing

TEST_F(Hint, ATipShowsSixtyFramesIntoItsSectionAndFadesUnderThePlayer) {
    mount();
    autoFile(
        "Stage : 1\n"
        "Tips\nText : \"boss\"\nBase : mboss_1\nCount : 60\nPos : 10, 20\nAlpha : 200\nColor : 1, 2, 3\nTime : 90\nEnd\n"
        "Tips\nText : \"big\"\nBase : boss_1\nCount : 1\nScale : 9\nEnd\n");
    ASSERT_NE(HintInf::create(), nullptr);
    g_gameStateInf.m_stage = 1;
    g_gameStateInf.m_sectionId = 0;
    frames(100);  // not its section: nothing
    EXPECT_EQ(g_hintInf->m_slots[0].m_sprite, 0);
    g_gameStateInf.m_sectionId = 6;
    frames(59);
    EXPECT_EQ(g_hintInf->m_slots[0].m_sprite, 0);
    g_gameStateInf.m_sectionId = 24;  // another section does not count for it
    frame();
    ASSERT_NE(g_hintInf->m_slots[0].m_sprite, 0);  // "big" showed at once in its section
    EXPECT_EQ(g_hintInf->m_shown[1].size(), 1u);
    SprtInf* big = g_sprtCtrl->findSprt(g_hintInf->m_slots[0].m_sprite);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->m_fontSize[0], 30);  // any Scale above 2
    EXPECT_EQ(big->m_scriptIndex, 14);
    g_gameStateInf.m_sectionId = 6;
    frame();
    ASSERT_NE(g_hintInf->m_slots[1].m_sprite, 0);
    SprtInf* s = g_sprtCtrl->findSprt(g_hintInf->m_slots[1].m_sprite);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_scriptIndex, 1 + 4);
    EXPECT_EQ(s->m_basePos.x, 10.0f + 224.0f);
    EXPECT_EQ(s->m_basePos.y, 20.0f + 8.0f + 16.0f);
    EXPECT_EQ(s->m_i0, 90);
    EXPECT_EQ(s->m_i1, 200);
    EXPECT_EQ(s->m_color & 0x00FFFFFFu, 0x010203u);
    EXPECT_EQ(s->m_fontSize[0], 15);
    EXPECT_TRUE(g_hintInf->m_shown[1].empty());
}

TEST_F(Hint, TheEleventhTipTakesTheFirstSlotAgain) {
    mount();
    std::string file = "Stage : 2\n";
    for (int i = 0; i < 11; ++i) file += "Tips\nText : \"tip " + std::to_string(i) + "\"\nEnd\n";
    autoFile(file);
    ASSERT_NE(HintInf::create(), nullptr);
    g_gameStateInf.m_stage = 2;
    frames(10);  // one tip a frame
    int32_t first = g_hintInf->m_slots[0].m_sprite;
    ASSERT_NE(first, 0);
    for (int i = 0; i < HintInf::kSlots; ++i) EXPECT_NE(g_hintInf->m_slots[i].m_sprite, 0) << i;
    EXPECT_EQ(g_hintInf->m_nextSlot, 0);
    frame();
    EXPECT_NE(g_hintInf->m_slots[0].m_sprite, first);
    EXPECT_EQ(g_sprtCtrl->findSprt(first), nullptr);  // marked and gone
    EXPECT_EQ(g_hintInf->m_nextSlot, 1);
}

TEST_F(Hint, TheSampleHintFileHoldsThreeTipsForStageOne) {
    std::string text;
    ASSERT_TRUE(sampleextras::hintFile(&text));
    mount();
    userFile(text);
    ASSERT_NE(HintInf::create(), nullptr);
    const auto& l = g_hintInf->m_shown[1];
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].m_base, 0);
    EXPECT_EQ(l[1].m_base, 24);  // boss_1
    EXPECT_EQ(l[1].m_align, 1);
    EXPECT_EQ(l[2].m_base, 43);  // boss_card_1
    EXPECT_EQ(l[2].m_scale, 2.0f);
    EXPECT_STREQ(l[2].m_text, "Spell card!");
    EXPECT_TRUE(g_hintInf->m_rewrite[1].empty());  // a user file is never rewritten
    // The start tip shows 90 frames into the stage.
    g_gameStateInf.m_stage = 1;
    frames(89);
    EXPECT_EQ(g_hintInf->m_slots[0].m_sprite, 0);
    frame();
    EXPECT_NE(g_hintInf->m_slots[0].m_sprite, 0);
}

}  // namespace
