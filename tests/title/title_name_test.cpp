// The title after a finished run: the scene switch's name-entry request
// (scene 16) opens the ranking of the run's player type and difficulty,
// the typed name lands in the score data, and the run's replay can be
// saved into a numbered slot before the main menu returns.
#include "game/supervisor.hpp"
#include "title/title_fixture.hpp"

#include "game/menu/ranking.hpp"

namespace {

using namespace titletest;

constexpr int32_t kCharacter = 1;
constexpr int32_t kShot = 0;
constexpr int32_t kDifficulty = 2;

class TitleNameTest : public TitleTest {
protected:
    void TearDown() override {
        ReplayInf::destroy(g_replayInf);
        g_replayInf = nullptr;
        TitleTest::TearDown();
    }

    // The ranking of the run's player type and difficulty.
    static ScoreRankingInf* ranking() {
        return g_scoreInf->m_cr[playerTypeOf(kCharacter, kShot)].m_ranking[kDifficulty];
    }

    // Ten dated entries with the scores (tens) 10000, 9000, ... 1000.
    void fillRanking() {
        if (!g_scoreInf) g_scoreInf = new ScoreInf(nullptr, 0);
        ScoreRankingInf* r = ranking();
        for (int i = 0; i < kScoreRankingSize; ++i) {
            r[i] = ScoreRankingInf{};
            r[i].m_score = static_cast<uint32_t>(10000 - 1000 * i);
            r[i].m_stage = 3;
            char name[16];
            std::snprintf(name, sizeof name, "OLD%d    ", i);
            std::memcpy(r[i].m_name, name, sizeof r[i].m_name);
            r[i].m_date = 1700000000 + i;
        }
    }

    // The run the ending hands over: its score (tens) and two continues,
    // with a recording of stages 1 and 2 as the game's replay object.
    void finishRun(int32_t score) {
        GameStateInf& gs = g_gameStateInf;
        gs.m_character = kCharacter;
        gs.m_shotType = kShot;
        gs.m_difficulty = kDifficulty;
        gs.m_score = score;
        gs.m_continues = 2;
        gs.m_stage = 6;
        gs.m_startStage = 1;
        auto* r = new ReplayInf;
        ASSERT_EQ(r->newHeaders(), 0);
        r->m_dataHeader->m_character = kCharacter;
        r->m_dataHeader->m_difficulty = kDifficulty;
        r->m_dataHeader->m_config.m_version = CONFIG_VERSION;
        for (int stage : {1, 2}) {
            r->newStageHeader(stage);
            r->startChunk(stage);
            r->m_curStage = stage;
            for (int f = 0; f < 40; ++f) {
                if (f % kReplayRateInterval == 0) r->pushRate(60);
                r->pushRecord({0, 0, 0});
            }
        }
        g_replayInf = r;
    }

    // The supervisor's switch from the ending to scene 16, then frames
    // until the title's loader has switched its calc on.
    TitleInf* enterFromEnding() {
        mount();
        g_mother.m_scene = SCENE_ENDING;
        g_mother.m_requestedScene = SCENE_NAME_ENTRY;
        supervisor::switchScene();
        EXPECT_EQ(g_mother.m_scene, SCENE_TITLE);
        EXPECT_EQ(g_titleReturn, 3);
        TitleInf* t = g_titleInf;
        EXPECT_NE(t, nullptr);
        if (!t) return nullptr;
        EXPECT_TRUE(testsupport::stepUntil([t] { return t->task(0) && t->task(0)->isActive(); },
                                           [this] { m_ctrl->pollAnimLoad(); }));
        t->m_loader.stop();
        m_realSwitch = true;
        return t;
    }

    // The grid from cell 1 to the end cell: left to 0, left wraps to 12,
    // up wraps over the 91 cells to 90.
    void gridToEnd() {
        press(INPUT_LEFT);
        press(INPUT_LEFT);
        press(INPUT_UP);
    }

    static std::string name8(const char* p) { return std::string(p, 8); }

    // The sound effects requested since the last clear (the frame loop
    // plays and empties the batch; these frames do not).
    static void clearEffects() { testsupport::clearEffectBatch(); }
    static bool effectRequested(int32_t id) {
        for (int i = 0; i < kSeBatchSize; ++i)
            if (g_soundCtrl.m_batchIds[i] == id && g_soundCtrl.m_batchCounts[i] > 0) return true;
        return false;
    }
};

TEST_F(TitleNameTest, SceneSixteenOpensTheNameEntryAndTheTypedNameLandsInItsPlace) {
    finishRun(5500);
    if (HasFatalFailure()) return;
    fillRanking();
    TitleInf* t = enterFromEnding();
    ASSERT_NE(t, nullptr);
    frame();
    EXPECT_EQ(state(), TITLE_NAME_ENTRY);
    EXPECT_EQ(g_titleReturn, 1);
    EXPECT_EQ(t->m_rankPlace, 5);
    EXPECT_EQ(index(), 5);
    // Ranked as cleared, then the stage goes back to 0.
    EXPECT_EQ(ranking()[5].m_score, 5500u);
    EXPECT_EQ(ranking()[5].m_stage, 8);
    EXPECT_EQ(ranking()[5].m_continues, 2);
    EXPECT_EQ(ranking()[6].m_score, 5000u);
    EXPECT_EQ(ranking()[9].m_score, 2000u);
    EXPECT_EQ(g_gameStateInf.m_stage, 0);
    EXPECT_EQ(g_gameStateInf.m_startStage, 0);
    EXPECT_EQ(g_curStage, &g_stageTable[0]);
    EXPECT_EQ(g_scoreInf->m_st.m_musicHeard[17], 1);

    // Input waits 6 frames, and the grid 6 more of its own: a press that
    // ended the wait is not taken as a letter.
    press(INPUT_SHOT);
    EXPECT_EQ(t->m_nameEntry.m_length, 0);
    ASSERT_TRUE(runUntil(TITLE_NAME_ENTRY, 2));
    press(INPUT_SHOT);
    press(INPUT_SHOT);
    frame(INPUT_SHOT);  // the grid's fifth frame after the one that opened it
    EXPECT_EQ(t->m_nameEntry.m_length, 0);
    EXPECT_EQ(t->m_nameEntry.m_grid.m_index, 0);
    frame();
    press(INPUT_SHOT);  // A
    press(INPUT_RIGHT);
    press(INPUT_SHOT);  // B
    gridToEnd();
    EXPECT_EQ(t->m_nameEntry.m_grid.m_index, kNameCellEnd);

    // The row of the place, as drawn, with the name over it.
    const std::vector<std::string> drawn = drawnTexts();
    const std::string row6 = std::string(" 6  ") + "        " + "  " + "     5500" + "2  ";
    bool rowFound = false, nameFound = false;
    for (const std::string& s : drawn) {
        if (s.rfind(row6, 0) == 0) rowFound = true;
        if (s == "AB      ") nameFound = true;
    }
    EXPECT_TRUE(rowFound);
    EXPECT_TRUE(nameFound);
    // The whole grid on the screen, below the ranking: its first row (cell
    // "A") under the tenth place (from y 322, 14 pixels high in the sample's
    // font), its last (the end cell) ending above the bottom edge.
    float firstRow = -1.0f, lastRow = -1.0f;
    for (int32_t i = 0; i < g_asciiInf->m_textCount; ++i) {
        const AsciiTextInf& e = g_asciiInf->m_texts[i];
        if (std::string(e.m_text) == "A") firstRow = e.m_pos.y;
        if (std::string(e.m_text) == "\x80") lastRow = e.m_pos.y;
    }
    EXPECT_GE(firstRow, 322.0f + 14.0f + 4.0f);
    EXPECT_GE(lastRow, 0.0f);
    EXPECT_LE(lastRow + 14.0f, 480.0f - 4.0f);

    press(INPUT_SHOT);
    EXPECT_EQ(state(), TITLE_NAME_ENTRY);
    EXPECT_EQ(sub(), 3);
    EXPECT_EQ(name8(ranking()[5].m_name), "AB      ");
    EXPECT_EQ(name8(g_scoreInf->m_st.m_name), "AB      ");
    EXPECT_EQ(name8(ranking()[4].m_name), "OLD4    ");
    EXPECT_EQ(name8(ranking()[6].m_name), "OLD5    ");
    EXPECT_TRUE(runUntil(TITLE_REPLAY_SAVE, 2, 20));
}

struct InsertCase {
    const char* what;
    int32_t score;      // the run's (tens)
    uint32_t top;       // place 0's stored score
    int32_t place;      // expected
    uint32_t stored;    // expected score at the place
};

TEST_F(TitleNameTest, TheInsertPlacesTiesAboveAndCapsTheScore) {
    const InsertCase cases[] = {
        {"tie with place 4", 6000, 10000, 4, 6000},
        {"tie with the tenth", 1000, 10000, 9, 1000},
        {"above all", 20000, 10000, 0, 20000},
        {"capped, tie with a capped top", 1500000000, 999999999, 0, 999999999},
        {"capped, above all", 1500000000, 10000, 0, 999999999},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.what);
        finishRun(c.score);
        if (HasFatalFailure()) return;
        fillRanking();
        ranking()[0].m_score = c.top;
        TitleInf* t = enterFromEnding();
        ASSERT_NE(t, nullptr);
        frame();
        EXPECT_EQ(t->m_rankPlace, c.place);
        EXPECT_EQ(ranking()[c.place].m_score, c.stored);
        EXPECT_EQ(name8(ranking()[c.place].m_name), "        ");
        // The old entry at the place moved one down; the tenth is gone.
        if (c.place < 9) {
            EXPECT_EQ(ranking()[c.place + 1].m_name[3], '0' + c.place);
        }
        EXPECT_EQ(ranking()[9].m_name[3], c.place == 9 ? ' ' : '8');
        TitleInf::deleteGlobal();
        ReplayInf::destroy(g_replayInf);
        g_replayInf = nullptr;
        g_mother.m_scene = SCENE_TITLE;
        g_mother.m_requestedScene = SCENE_TITLE;
        m_realSwitch = false;
        AsciiInf::deleteGlobal();
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
        g_arcFile.close();
    }
}

TEST_F(TitleNameTest, ARunOutsideTheRankingGetsNoNameEntryAndReachesTheMainMenu) {
    finishRun(500);
    if (HasFatalFailure()) return;
    fillRanking();
    ScoreRankingInf before[kScoreRankingSize];
    std::memcpy(before, ranking(), sizeof before);
    TitleInf* t = enterFromEnding();
    ASSERT_NE(t, nullptr);
    frame();
    EXPECT_EQ(state(), TITLE_NAME_ENTRY);
    EXPECT_EQ(t->m_notRanked, 1);
    EXPECT_EQ(index(), -1);
    EXPECT_EQ(std::memcmp(before, ranking(), sizeof before), 0);
    ASSERT_TRUE(runUntil(TITLE_NAME_ENTRY, 2));
    // Every row fades: red and green 255, 239, ... 111.
    const std::vector<std::string> drawn = drawnTexts();
    ASSERT_GE(g_asciiInf->m_textCount, 10);
    EXPECT_EQ(g_asciiInf->m_texts[0].m_color, 0xFFFFFFFFu);
    EXPECT_EQ(g_asciiInf->m_texts[9].m_color, 0xFF6F6FFFu);
    EXPECT_EQ(drawn.size(), 10u);  // no name and no grid
    // Any key but confirm or cancel waits; confirm leaves.
    press(INPUT_LEFT);
    EXPECT_EQ(sub(), 2);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_REPLAY_SAVE, 2, 20));
    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2, 400));
    EXPECT_EQ(g_replayInf, nullptr);
    EXPECT_EQ(index(), TITLE_ITEM_START);
    EXPECT_EQ(std::memcmp(before, ranking(), sizeof before), 0);
    EXPECT_EQ(g_scoreInf->m_st.m_musicHeard[0], 1);
}

TEST_F(TitleNameTest, TheRunsReplayIsSavedIntoTheChosenSlotUnderTheLastName) {
    finishRun(5500);
    if (HasFatalFailure()) return;
    fillRanking();
    std::memcpy(g_scoreInf->m_st.m_name, "KIRO    ", 8);
    TitleInf* t = enterFromEnding();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(runUntil(TITLE_NAME_ENTRY, 2));
    // The stored name is offered with the cursor on end: confirm reuses it.
    EXPECT_EQ(t->m_nameEntry.m_grid.m_index, kNameCellEnd);
    frames(6);
    press(INPUT_SHOT);
    EXPECT_EQ(name8(ranking()[5].m_name), "KIRO    ");
    ASSERT_TRUE(runUntil(TITLE_REPLAY_SAVE, 2, 20));
    EXPECT_EQ(g_gameStateInf.m_stage, 8);
    for (int i = 0; i < TitleInf::kNumberedSlots; ++i) EXPECT_EQ(t->m_replays[i], nullptr);

    // Slot 3; a fresh name cancelled at length 0 goes back to the list.
    press(INPUT_DOWN);
    press(INPUT_DOWN);
    std::memcpy(g_scoreInf->m_st.m_name, "        ", 8);
    press(INPUT_SHOT);
    EXPECT_EQ(sub(), 3);
    // The name entry takes no input in its first six frames.
    press(INPUT_BOMB);
    EXPECT_EQ(sub(), 3);
    press(INPUT_SHOT);
    EXPECT_EQ(sub(), 3);
    EXPECT_EQ(t->m_nameEntry.m_length, 0);
    frames(2);
    press(INPUT_BOMB);
    EXPECT_EQ(sub(), 2);
    EXPECT_FALSE(fs::exists(fs::path("replay") / "kiro_03.rpy"));

    press(INPUT_SHOT);
    frames(6);
    press(INPUT_SHOT);  // A
    press(INPUT_RIGHT);
    press(INPUT_RIGHT);
    press(INPUT_SHOT);  // C
    // From cell 2: left to 1 and 0, left wraps to 12, up to 90.
    press(INPUT_LEFT);
    gridToEnd();
    EXPECT_EQ(t->m_nameEntry.m_grid.m_index, kNameCellEnd);
    clearEffects();
    press(INPUT_SHOT);
    EXPECT_EQ(sub(), 2);
    EXPECT_TRUE(effectRequested(18));

    // The file is the run's recording under the name, stamped as cleared.
    ReplayInf* listed = t->m_replays[2];
    ASSERT_NE(listed, nullptr);
    ASSERT_NE(listed->m_dataHeader, nullptr);
    EXPECT_EQ(name8(listed->m_dataHeader->m_name), "AC      ");
    EXPECT_EQ(listed->m_dataHeader->m_lastStage, 8);
    const int64_t date = listed->m_dataHeader->m_date;  // a packed field
    EXPECT_NE(date, 0);
    EXPECT_NE(listed->m_stageHeaders[1], nullptr);
    EXPECT_NE(listed->m_stageHeaders[2], nullptr);
    EXPECT_EQ(name8(g_scoreInf->m_st.m_name), "AC      ");
    const std::vector<uint8_t> bytes = testsupport::readBytes(fs::path("replay") / "kiro_03.rpy");
    ASSERT_GE(bytes.size(), 4u);
    // The list row names the slot, the name and the cleared run.
    bool rowFound = false;
    for (const std::string& s : drawnTexts())
        if (s.rfind("No.03 AC       ", 0) == 0 && s.find(" All ") != std::string::npos) rowFound = true;
    EXPECT_TRUE(rowFound);

    // A slot that cannot be written is not reported as saved and shows
    // what the disk holds (nothing).
    fs::create_directories(fs::path("replay") / "kiro_01.rpy" / "x");
    press(INPUT_UP);
    press(INPUT_UP);
    EXPECT_EQ(index(), 0);
    press(INPUT_SHOT);
    frames(6);
    EXPECT_EQ(t->m_nameEntry.m_grid.m_index, kNameCellEnd);
    clearEffects();
    press(INPUT_SHOT);
    EXPECT_EQ(sub(), 2);
    EXPECT_TRUE(effectRequested(17));
    EXPECT_FALSE(effectRequested(18));
    EXPECT_EQ(t->m_replays[0], nullptr);

    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2, 400));
    EXPECT_EQ(g_replayInf, nullptr);
    for (int i = 0; i < TitleInf::kReplayPlaces; ++i) EXPECT_EQ(t->m_replays[i], nullptr);
}

TEST_F(TitleNameTest, RecordNamesArePrintedWithinTheirEightCharacters) {
    finishRun(5500);
    if (HasFatalFailure()) return;
    fillRanking();
    // A damaged record: no end after the name.
    std::memcpy(ranking()[0].m_name, "ABCDEFGH", 8);
    ranking()[0].m_nameEnd = 'X';
    ranking()[0].m_reserved = 'Y';
    ASSERT_NE(enterFromEnding(), nullptr);
    ASSERT_TRUE(runUntil(TITLE_NAME_ENTRY, 2));
    bool found = false;
    for (const std::string& s : drawnTexts()) {
        EXPECT_EQ(s.find("ABCDEFGHX"), std::string::npos);
        if (s.rfind(std::string(" 1  ABCDEFGH") + "  " + "    10000" + "0  ", 0) == 0) found = true;
    }
    EXPECT_TRUE(found);
}

}  // namespace
