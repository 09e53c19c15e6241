// Saving the run's replay from the pause menu and the game-over menu into
// the numbered slots, and a save that cannot reach the disk.

#include <gtest/gtest.h>

#include "support/test_support.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pause_fixture.hpp"

namespace pausetest {
namespace {

class ReplaySave : public PauseFixture {
protected:
    // A recording game of `frames` recorded frames at stage 2.
    void startRecording(int frames) {
        setRun(0, 1, 12345);
        g_gameStateInf.m_stage = 2;
        g_gameStateInf.m_startStage = 2;
        g_curStage = &g_stageTable[2];
        startPlay(0);
        ASSERT_NE(ReplayInf::create(REPLAY_RECORD), nullptr);
        g_replayInf->onStageEnd();
        for (int i = 0; i < frames; ++i) frame(i % 3 == 0 ? uint32_t{INPUT_SHOT} : 0u);
    }

    // From the pause menu to the slot list through the question.
    void openSlotsFromPause() {
        frame(INPUT_PAUSE);
        ASSERT_TRUE(runUntil(PAUSE_MENU));
        frame(INPUT_DOWN);
        frame(INPUT_DOWN);
        ASSERT_EQ(index(), 2);
        frame(INPUT_SHOT);
        ASSERT_EQ(state(), PAUSE_CONFIRM_SAVE);
        frames(31);
        frame(INPUT_UP);
        ASSERT_EQ(index(), 0);
        frame(INPUT_SHOT);
        ASSERT_TRUE(runUntil(PAUSE_SLOTS));
        frames(11);
    }

    // On the slot list: pick the slot, type the name and end.
    void saveInto(int32_t slot, const std::string& name) {
        const int32_t list = state();
        g_pauseInf->m_cursor.m_index = slot;
        frame(INPUT_SHOT);
        ASSERT_EQ(state(), list + 1);
        frames(11);
        // Clear whatever name the score data offered.
        for (int i = 0; i < 8; ++i) {
            g_pauseInf->m_name.m_grid.m_index = kNameCellDelete;
            frame(INPUT_SHOT);
        }
        typeName(name);
        clearSound();
        confirmEnd();
        EXPECT_EQ(state(), list) << "back on the slot list";
        const int32_t result = g_pauseInf->m_lastSaveResult;
        const int saved = playedCount(18), refused = playedCount(17);
        frames(11);  // the list takes input again after 10 frames
        clearSound();
        for (int i = 0; i < saved; ++i) g_soundCtrl.playSE(18);
        for (int i = 0; i < refused; ++i) g_soundCtrl.playSE(17);
        ASSERT_EQ(g_pauseInf->m_lastSaveResult, result);
    }

    static std::vector<uint8_t> bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The last input record of a stage of a loaded replay.
    static ReplayInputRecInf lastRecord(const ReplayInf& r, int stage) {
        const ReplayRecDataInf& c = r.m_cursors[stage];
        return readReplayRecord(c.m_firstRecord + (c.m_header->m_recordCount - 1) * REPLAY_RECORD_SIZE);
    }
};

TEST_F(ReplaySave, FromThePauseMenuTheFileEndsWithTheEndMarker) {
    startRecording(45);
    openSlotsFromPause();
    for (int i = 0; i < PauseInf::kReplaySlots; ++i) EXPECT_EQ(g_pauseInf->m_slots[i], nullptr) << "no files yet";
    saveInto(4, "Zed");
    EXPECT_EQ(playedCount(18), 1);
    EXPECT_EQ(g_pauseInf->m_lastSaveResult, 0);
    ASSERT_TRUE(std::filesystem::exists("replay/kiro_05.rpy"));
    EXPECT_FALSE(std::filesystem::exists("replay/kiro_05.rpy.tmp"));

    // The slot is listed again from the file just written.
    ReplayInf* listed = g_pauseInf->m_slots[4];
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(std::string(listed->m_dataHeader->m_name, 8), "Zed     ");
    EXPECT_EQ(listed->m_dataHeader->m_lastStage, 2);
    EXPECT_EQ(listed->m_dataHeader->m_score, 12345);
    EXPECT_NE(int64_t{listed->m_dataHeader->m_date}, 0);
    ASSERT_NE(listed->m_cursors[2].m_header, nullptr);
    EXPECT_EQ(listed->m_cursors[2].m_header->m_recordCount, 46u) << "45 frames and the end marker";
    EXPECT_TRUE(lastRecord(*listed, 2).isEndMarker());
    EXPECT_EQ(std::string(g_scoreInf->m_st.m_name, 8), "Zed     ") << "the last entered name";

    // The list draws the slot's row.
    g_asciiInf->m_textCount = 0;
    PauseInf::onDraw(g_pauseInf);
    ASSERT_GE(g_asciiInf->m_textCount, PauseInf::kReplaySlots);
    EXPECT_EQ(std::string(g_asciiInf->m_texts[4].m_text).substr(0, 15), "No.05 Zed      ");
    EXPECT_EQ(g_asciiInf->m_texts[4].m_color, 0xFFFFFF00u) << "the selected row";
    EXPECT_STREQ(g_asciiInf->m_texts[0].m_text, "No.01 -------- --/--/-- ------- - St-");
    EXPECT_EQ(g_asciiInf->m_texts[0].m_color, 0xFF808080u);

    // Cancelling the list ends the pause by returning to the title.
    frame(INPUT_BOMB);
    EXPECT_EQ(state(), PAUSE_CLOSING);
    EXPECT_EQ(index(), 1);
    ASSERT_TRUE(runUntil(PAUSE_IDLE, 20));
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_TITLE);
}

TEST_F(ReplaySave, AFailedSaveIsNotReportedAsSavedAndKeepsThePreviousFile) {
    startRecording(30);
    openSlotsFromPause();
    saveInto(0, "First");
    ASSERT_EQ(g_pauseInf->m_lastSaveResult, 0);
    const std::vector<uint8_t> before = bytesOf("replay/kiro_01.rpy");
    ASSERT_FALSE(before.empty());

    // The disk fills up while the new file is written (also for a user
    // whom permissions do not stop).
    {
        testsupport::FileSizeLimit full(64);
        saveInto(0, "Second");
    }
    EXPECT_EQ(playedCount(18), 0) << "no saved sound";
    EXPECT_EQ(playedCount(17), 1) << "the refusal instead";
    EXPECT_EQ(g_pauseInf->m_lastSaveResult, -1);
    EXPECT_EQ(bytesOf("replay/kiro_01.rpy"), before) << "the previous file stays whole";
    ASSERT_NE(g_pauseInf->m_slots[0], nullptr);
    EXPECT_EQ(std::string(g_pauseInf->m_slots[0]->m_dataHeader->m_name, 8), "First   ");

    // The list says so.
    g_asciiInf->m_textCount = 0;
    PauseInf::onDraw(g_pauseInf);
    bool said = false;
    for (int i = 0; i < g_asciiInf->m_textCount; ++i)
        said = said || std::string(g_asciiInf->m_texts[i].m_text) == "The replay could not be saved.";
    EXPECT_TRUE(said);

    // A save that works again clears the message.
    saveInto(1, "Third");
    EXPECT_EQ(g_pauseInf->m_lastSaveResult, 0);
    EXPECT_EQ(playedCount(18), 1);
}

TEST_F(ReplaySave, AfterAGameOverTheFileHasNoEndMarker) {
    startRecording(20);
    g_gameStateInf.m_score = 5;  // below the ranking: straight to the menu
    PauseInf::openGameOverMenu();
    ASSERT_TRUE(runUntil(PAUSE_GAMEOVER_MENU));
    frame(INPUT_DOWN);
    frame(INPUT_DOWN);
    frame(INPUT_SHOT);
    ASSERT_EQ(state(), PAUSE_GAMEOVER_SLOTS);
    frames(11);
    saveInto(2, "Over");
    ReplayInf* listed = g_pauseInf->m_slots[2];
    ASSERT_NE(listed, nullptr);
    EXPECT_FALSE(lastRecord(*listed, 2).isEndMarker());
    // Cancel goes back to the game-over menu on the save item.
    frame(INPUT_BOMB);
    EXPECT_EQ(state(), PAUSE_GAMEOVER_MENU);
    EXPECT_EQ(index(), 2);
    EXPECT_EQ(g_pauseInf->m_slots[2], nullptr) << "the listed replays are let go";
}

TEST_F(ReplaySave, SlotRowsFromDamagedFilesAreBounded) {
    startRecording(10);
    openSlotsFromPause();
    saveInto(0, "Okay");
    // Damage the listed copy as a foreign file could: a name without its
    // terminator, indexes past every table.
    ReplayDataHeaderInf* d = g_pauseInf->m_slots[0]->m_dataHeader;
    std::memset(d->m_name, 'W', 8);
    d->m_nameEnd = 'Q';
    d->m_character = 77;
    d->m_difficulty = -3;
    d->m_lastStage = 1000;
    g_asciiInf->m_textCount = 0;
    PauseInf::onDraw(g_pauseInf);
    const std::string row = g_asciiInf->m_texts[0].m_text;
    EXPECT_EQ(row.substr(0, 15), "No.01 WWWWWWWW ") << row;
    EXPECT_EQ(row.find('Q'), std::string::npos);
    EXPECT_EQ(row.substr(row.size() - 13), "??????? ? ???");
}

}  // namespace
}  // namespace pausetest
