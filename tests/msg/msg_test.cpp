// The dialogue runner: the text scrambling, a script from its first line to
// its end with confirmations, skipping and music, the text box, the
// stage-clear instruction's outcomes and damaged dialogue files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "front/play_fixture.hpp"
#include "game/replay.hpp"

namespace {

using playtest::PlayFixture;

constexpr uint32_t kShot = 0x1;
constexpr uint32_t kSkip = 0x200;

// ---------------------------------------------------------------------------
// Text scrambling

TEST(MsgText, UnscramblesARunningKeyXorByHand) {
    // Key 0x77, step 0x07, increment 0x10: 'H' ^ 0x77 = 0x3F; the key becomes
    // 0x7E and the step 0x17: 'i' ^ 0x7E = 0x17; then the key 0x95 hides the
    // terminator.
    const uint8_t stored[] = {0x3F, 0x17, 0x95};
    EXPECT_STREQ(unscrambleMsgText(stored), "Hi");
    EXPECT_EQ(msgbuild::scrambleText("Hi"), std::vector<uint8_t>(stored, stored + 3));
}

TEST(MsgText, StaysWithinItsBuffer) {
    // 200 bytes that never unscramble to a zero (a text without its end).
    std::vector<uint8_t> stored = msgbuild::scrambleText(std::string(200, 'a'));
    stored.pop_back();
    const char* text = unscrambleMsgText(stored.data(), static_cast<uint32_t>(stored.size()));
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(kMsgTextBufferSize - 1));
    EXPECT_EQ(std::string(text), std::string(kMsgTextBufferSize - 1, 'a'));
    // A text cut off by the end of the stored bytes ends there.
    EXPECT_STREQ(unscrambleMsgText(stored.data(), 3), "aaa");
    EXPECT_STREQ(unscrambleMsgText(nullptr, 3), "");
}

// ---------------------------------------------------------------------------
// Running scripts

class MsgTest : public PlayFixture {
protected:
    FrontInf* start(const std::string& text, int32_t script = 0) {
        FrontInf* front = makePanel(playtest::msgFile(text));
        if (front) {
            front->startStage();
            front->startMsg(script);
        }
        return front;
    }
    // Frames of the side panel until the dialogue ends (at most `limit`).
    int runToEnd(int limit) {
        int frames = 0;
        while (g_frontInf->m_msg && frames < limit) {
            calcPanel();
            ++frames;
        }
        return frames;
    }
};

const char* const kConversation = R"(
script
0 player_portrait
0 boss_portrait
0 frame
0 player_speaks
0 text_next "First line."
0 text_next "Second line."
0 wait 300
10 boss_speaks
10 text_next "Third line."
10 wait 300
20 boss_music
20 music_fade_time 1.5
30 release
40 end
script
0 end
)";

TEST_F(MsgTest, ConversationRunsFromFirstLineToItsEndWithConfirm) {
    FrontInf* front = start(kConversation);
    ASSERT_NE(front, nullptr);
    MsgInf* msg = front->m_msg;
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(g_gameStateInf.m_sectionId, 1);
    for (int32_t id : msg->m_textSprites) EXPECT_NE(sprite(id), nullptr);

    calcPanel();  // frame 0: portraits, frame, two lines, then the wait
    EXPECT_NE(sprite(msg->m_frameSprite), nullptr);
    EXPECT_EQ(msg->m_speaker, 0);
    EXPECT_EQ(msg->m_lineIndex, 0);  // the second line closed the box
    EXPECT_EQ(pending(msg->m_textSprites[1]), 2);
    EXPECT_EQ(msg->m_scriptTimer.current(), 0);
    for (int i = 0; i < 20; ++i) calcPanel();
    EXPECT_EQ(msg->m_scriptTimer.current(), 0);  // the clock stands while it waits
    EXPECT_EQ(playedCount(0), 0);

    g_input.m_gamePressed = kShot;  // confirm
    calcPanel();
    g_input.m_gamePressed = 0;
    EXPECT_EQ(playedCount(0), 1);
    EXPECT_EQ(msg->m_scriptTimer.current(), 1);
    for (int i = 0; i < 10; ++i) calcPanel();
    EXPECT_EQ(msg->m_speaker, 1);  // clock 10: the boss speaks, then waits
    EXPECT_EQ(msg->m_textColours[msg->m_speaker], 0x8088FFu);

    g_input.m_gamePressed = 0x80000;  // enter confirms as well
    calcPanel();
    g_input.m_gamePressed = 0;
    EXPECT_EQ(playedCount(0), 2);
    // On to the music at clock 20 and the release at 30.
    bool released = false;
    for (int i = 0; i < 25 && front->m_msg; ++i) {
        calcPanel();
        released = released || front->isMsgReleased();
    }
    EXPECT_TRUE(released);
    const std::vector<SoundQueueInf> play = queued(SOUND_CMD_PLAY);
    ASSERT_EQ(play.size(), 1u);
    EXPECT_EQ(play[0].m_arg, 1);  // music slot 1
    const std::vector<SoundQueueInf> fade = queued(SOUND_CMD_FADE_OUT);
    ASSERT_EQ(fade.size(), 1u);
    EXPECT_EQ(fade[0].m_arg, 1);  // 1.5 s, whole seconds to the stream

    const int32_t text0 = msg->m_textSprites[0];
    EXPECT_GT(runToEnd(100), 0);
    EXPECT_EQ(front->m_msg, nullptr);
    EXPECT_TRUE(gone(text0));
    EXPECT_EQ(g_gameStateInf.m_sectionId, 0);
}

TEST_F(MsgTest, WaitEndsAfterItsFramesWithTheConfirmSound) {
    FrontInf* front = start("script\n0 wait 30\n1 end\n");
    ASSERT_NE(front, nullptr);
    for (int i = 0; i < 29; ++i) calcPanel();
    EXPECT_NE(front->m_msg, nullptr);
    EXPECT_EQ(playedCount(0), 0);
    calcPanel();  // the 30th frame
    EXPECT_EQ(playedCount(0), 1);
    // The clock stood at 0 throughout and counts on from there.
    ASSERT_NE(front->m_msg, nullptr);
    EXPECT_EQ(front->m_msg->m_scriptTimer.current(), 1);
    calcPanel();
    EXPECT_EQ(front->m_msg, nullptr);
}

TEST_F(MsgTest, WaitOfZeroEndsAtOnce) {
    FrontInf* front = start("script\n0 wait 0\n0 wait -5\n0 end\n");
    ASSERT_NE(front, nullptr);
    calcPanel();
    EXPECT_EQ(front->m_msg, nullptr);
    EXPECT_EQ(playedCount(0), 2);
}

TEST_F(MsgTest, SkipRunsOneInstructionTimeAFrameOnlyWhenAllowed) {
    const char* text = "script\n0 skippable 1\n100 player_speaks\n200 wait 500\n300 boss_speaks\n400 end\n";
    FrontInf* front = start(text);
    ASSERT_NE(front, nullptr);
    g_input.m_game = kSkip;
    calcPanel();  // skippable
    calcPanel();  // player speaks at once
    EXPECT_EQ(front->m_msg->m_speaker, 0);
    EXPECT_EQ(front->m_msg->m_scriptTimer.current(), 101);
    calcPanel();  // the wait ends in the frame it is reached, silently
    EXPECT_EQ(playedCount(0), 0);
    calcPanel();
    EXPECT_EQ(front->m_msg->m_speaker, 1);
    calcPanel();
    EXPECT_EQ(front->m_msg, nullptr);
    g_input.m_game = 0;

    // Not allowed: the skip bit changes nothing.
    front->startMsg(0);
    g_input.m_game = kSkip;
    front->m_msg->m_msgScript += 4 + 1;  // past "skippable"
    for (int i = 0; i < 50; ++i) calcPanel();
    EXPECT_EQ(front->m_msg->m_scriptTimer.current(), 50);
    g_input.m_game = 0;
}

TEST_F(MsgTest, TextBoxLinesAndAnnotations) {
    const char* text = R"(
script
0 player_speaks
0 text_next "one"
1 text_next "two"
2 text_next "|12,3,note"
3 text_next "three"
4 text_next "|4,0,second note"
5 end
)";
    FrontInf* front = start(text);
    ASSERT_NE(front, nullptr);
    MsgInf* msg = front->m_msg;
    calcPanel();
    EXPECT_EQ(msg->m_lineIndex, 1);
    EXPECT_EQ(msg->m_boxOpen, 1);
    EXPECT_EQ(pending(msg->m_textSprites[0]), 2);
    EXPECT_EQ(pending(msg->m_textSprites[2]), 3);  // blanked when the box opened
    calcPanel();
    EXPECT_EQ(msg->m_lineIndex, 0);
    EXPECT_EQ(msg->m_boxOpen, 0);
    EXPECT_EQ(pending(msg->m_textSprites[1]), 2);
    calcPanel();  // an annotation opens the box and leaves the line index
    EXPECT_EQ(msg->m_lineIndex, 0);
    EXPECT_EQ(msg->m_boxOpen, 1);
    EXPECT_EQ(pending(msg->m_textSprites[2]), 2);
    EXPECT_EQ(pending(msg->m_textSprites[0]), 3);
    calcPanel();
    EXPECT_EQ(msg->m_lineIndex, 1);
    EXPECT_EQ(pending(msg->m_textSprites[0]), 2);
    calcPanel();  // an annotation of line 2 changes nothing else
    EXPECT_EQ(msg->m_lineIndex, 1);
    EXPECT_EQ(msg->m_boxOpen, 1);
    EXPECT_EQ(pending(msg->m_textSprites[3]), 2);
}

TEST_F(MsgTest, SpeakersSetBoldAndPositions) {
    const char* text = "script\n0 bold\n1 boss_speaks\n2 third_speaks\n3 text_y 24\n4 player_speaks\n5 end\n";
    FrontInf* front = start(text);
    ASSERT_NE(front, nullptr);
    MsgInf* msg = front->m_msg;
    calcPanel();
    EXPECT_TRUE(msg->m_msgFlags & MSG_FLAG_BOLD);
    calcPanel();
    EXPECT_FALSE(msg->m_msgFlags & MSG_FLAG_BOLD);  // the boss speaks plainly
    calcPanel();
    EXPECT_TRUE(msg->m_msgFlags & MSG_FLAG_BOLD);  // the third voice in bold
    EXPECT_EQ(msg->m_speaker, 2);
    calcPanel();
    for (int32_t id : msg->m_textSprites) EXPECT_EQ(sprite(id)->m_offsetPos.y, 24.0f);
    calcPanel();
    for (int32_t id : msg->m_textSprites) {
        EXPECT_EQ(sprite(id)->m_offsetPos.y, 0.0f);
        EXPECT_EQ(sprite(id)->m_basePos.x, 8.0f);
    }
}

TEST_F(MsgTest, SectionFollowsTheDialogueNumber) {
    FrontInf* front = makePanel(playtest::msgFile("script\n0 end\nscript\n0 end\nscript\n0 end\nscript\n0 wait 99\n"));
    ASSERT_NE(front, nullptr);
    GameStateInf& gs = g_gameStateInf;
    gs.m_sectionFrame = 77;
    front->startMsg(3);
    EXPECT_EQ(gs.m_sectionId, 4);
    EXPECT_EQ(gs.m_sectionFrame, 0);
    gs.m_sectionFrame = 12;
    front->startMsg(3);  // the same section keeps its frame
    EXPECT_EQ(gs.m_sectionFrame, 12);
    front->startMsg(0);
    calcPanel();
    EXPECT_EQ(gs.m_sectionId, 0);
}

TEST_F(MsgTest, BossCaptionOnTheTestStageIndexesNothing) {
    g_gameStateInf.m_stage = 0;
    g_curStage = &g_stageTable[0];
    FrontInf* front = start("script\n0 boss_caption\n0 boss_portrait\n0 boss_face 2\n1 end\n");
    ASSERT_NE(front, nullptr);
    calcPanel();
    EXPECT_EQ(front->m_msg->m_bossCaption, 0);
}

// ---------------------------------------------------------------------------
// Stage clear

class StageClearTest : public MsgTest {
protected:
    void clearStage(int32_t stage) {
        GameStateInf& gs = g_gameStateInf;
        gs.m_stage = stage;
        g_curStage = &g_stageTable[stage];
        FrontInf* front = start("script\n0 stage_clear\n0 end\n");
        ASSERT_NE(front, nullptr);
        calcPanel();
        EXPECT_EQ(front->m_msg, nullptr);
    }
    void setRun(int32_t lives, int32_t bombs, int32_t power, int32_t pointValue) {
        GameStateInf& gs = g_gameStateInf;
        gs.m_lives = lives;
        gs.m_bombs = bombs;
        gs.m_power = power;
        gs.m_pointValue = pointValue;
        gs.m_score = 0;
    }
};

TEST_F(StageClearTest, MidStageLeadsToTheNextStage) {
    clearStage(3);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_NEXT_STAGE);
    EXPECT_EQ(g_gameStateInf.m_stage, 4);
    EXPECT_EQ(g_curStage, &g_stageTable[4]);
    EXPECT_EQ(g_frontInf->m_clearBonus, 3000000);
    EXPECT_EQ(g_gameStateInf.m_score, 300000);
    EXPECT_TRUE(g_frontInf->m_panelFlags & FRONT_STAGE_CLEAR_WAIT);
    EXPECT_EQ(s_endOfRunMenus + s_replayEndMenus, 0);
}

TEST_F(StageClearTest, LastStageStartsTheCountdownToTheEnding) {
    // Normal, 2 lives, 3 bombs, power 400, point value 1,234,567 (shown
    // 12,340): B = 1,234,000 + ((3 + 4) x 50 + 400) x 10,000 = 8,734,000.
    setRun(2, 3, 400, 1234567);
    const uint32_t clears = g_scoreInf->m_cr[0].m_clearCount[1];
    clearStage(6);
    EXPECT_EQ(g_gameStateInf.m_score, (6000000 + 8734000) / 10);
    EXPECT_EQ(g_frontInf->m_clearBonus, 6000000 + 8734000);
    EXPECT_TRUE(g_frontInf->m_panelFlags & FRONT_ALL_CLEAR);
    EXPECT_TRUE(g_frontInf->m_panelFlags & FRONT_NO_EXTENDS);
    EXPECT_EQ(g_scoreInf->m_cr[0].m_clearCount[1], clears + 1);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_GAME);
    // The countdown: the fade at 180, the ending from 380.
    for (int i = 0; i < 379; ++i) calcPanel();
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_GAME);
    calcPanel();
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_ENDING);
}

TEST_F(StageClearTest, ExtraStageOpensTheEndOfRunMenu) {
    // 0 lives, 1 bomb, power 200: B = 1,234,000 + (1 x 150 + 200) x 10,000.
    setRun(0, 1, 200, 1234567);
    clearStage(kStageExtra);
    EXPECT_EQ(g_frontInf->m_clearBonus, 7000000 + 4734000);
    EXPECT_EQ(s_endOfRunMenus, 1);
    EXPECT_EQ(s_replayEndMenus, 0);
    EXPECT_FALSE(g_frontInf->m_panelFlags & FRONT_ALL_CLEAR);
    EXPECT_EQ(g_scoreInf->m_cr[0].m_clearCount[1], 1u);
}

TEST_F(StageClearTest, PracticeClearOpensTheMenuWithoutAllClearBonus) {
    setRun(2, 3, 400, 1234567);
    g_gameStateInf.m_flags |= GAME_PRACTICE;
    clearStage(6);
    EXPECT_EQ(s_endOfRunMenus, 1);
    EXPECT_EQ(g_frontInf->m_clearBonus, 6000000);  // the stage bonus only
    EXPECT_FALSE(g_frontInf->m_panelFlags & FRONT_ALL_CLEAR);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_GAME);
}

TEST_F(StageClearTest, PracticeReplayOpensTheReplayEndMenu) {
    ReplayInf replay;
    ReplayDataHeaderInf header{};
    header.m_flags = REPLAY_FLAG_PRACTICE;
    replay.m_mode = REPLAY_PLAYBACK;
    replay.m_dataHeader = &header;
    g_replayInf = &replay;
    clearStage(2);
    g_replayInf = nullptr;
    replay.m_dataHeader = nullptr;
    EXPECT_EQ(s_replayEndMenus, 1);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_GAME);
}

TEST_F(StageClearTest, LastStageInPlaybackOpensTheReplayEndMenu) {
    ReplayInf replay;
    ReplayDataHeaderInf header{};
    replay.m_mode = REPLAY_PLAYBACK;
    replay.m_dataHeader = &header;
    g_replayInf = &replay;
    setRun(2, 3, 400, 1234567);
    clearStage(6);
    EXPECT_EQ(s_replayEndMenus, 1);
    EXPECT_FALSE(g_frontInf->m_panelFlags & FRONT_ALL_CLEAR);
    EXPECT_EQ(g_scoreInf->m_cr[0].m_clearCount[1], 0u);
    // Stages 1-5 of a normal replay go on as in live play.
    FrontInf::deleteGlobal();
    AsciiInf::deleteGlobal();
    for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
    g_arcFile.close();
    clearStage(4);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_NEXT_STAGE);
    g_replayInf = nullptr;
    replay.m_dataHeader = nullptr;
}

TEST_F(StageClearTest, RecordingMarksThePracticeRecordOfTheStage) {
    setGameObject(REPLAY_RECORD);
    g_gameStateInf.m_flags |= GAME_PRACTICE;
    g_gameStateInf.m_difficulty = 2;
    clearStage(3);
    const ScorePracticeInf& rec = g_scoreInf->m_cr[0].practice(2, 3);
    EXPECT_EQ(rec.m_reached, 1);
    EXPECT_EQ(rec.m_unlocked, 1);
    EXPECT_EQ(s_endOfRunMenus, 1);
    EXPECT_EQ(g_scoreInf->m_cr[0].practice(2, 4).m_unlocked, 0);
}

TEST_F(StageClearTest, NoPracticeRecordOnTheExtraDifficultyOrInPlayback) {
    setGameObject(REPLAY_RECORD);
    g_gameStateInf.m_difficulty = kDifficultyExtra;
    clearStage(2);
    for (int d = 0; d < kScorePracticeDifficulties; ++d) EXPECT_EQ(g_scoreInf->m_cr[0].practice(d, 2).m_unlocked, 0);
    FrontInf::deleteGlobal();
    AsciiInf::deleteGlobal();
    for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
    g_arcFile.close();
    setGameObject(REPLAY_PLAYBACK);
    g_gameStateInf.m_difficulty = 1;
    clearStage(2);
    EXPECT_EQ(g_scoreInf->m_cr[0].practice(1, 2).m_unlocked, 0);
}

TEST_F(StageClearTest, TestStageClearChangesNoScoreRecord) {
    // The practice records cover stages 1-6: the test stage has none, and
    // no other record may take its place.
    setGameObject(REPLAY_RECORD);
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(g_scoreInf->m_cr),
                                      reinterpret_cast<const uint8_t*>(g_scoreInf->m_cr + kScoreCrCount));
    clearStage(0);
    const std::vector<uint8_t> after(reinterpret_cast<const uint8_t*>(g_scoreInf->m_cr),
                                     reinterpret_cast<const uint8_t*>(g_scoreInf->m_cr + kScoreCrCount));
    EXPECT_EQ(before, after);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_NEXT_STAGE);
    EXPECT_EQ(g_gameStateInf.m_stage, 1);
}

TEST(MsgBonus, AllClearBonusByDifficulty) {
    struct Case {
        int32_t stage, difficulty, pointValue, bombs, lives, power, bonus;
    } cases[] = {
        {6, 1, 1234567, 3, 2, 400, 8734000},
        {6, 0, 100000, 0, 0, 100, 100000 + 1000000},
        {6, 2, 0, 2, 1, 0, 4 * 100 * 10000},
        {6, 3, 0, 1, 1, 0, 3 * 150 * 10000},
        {7, 0, 1234567, 1, 0, 200, 4734000},
        // Extra difficulty on stage 6: P x 100 + (lives x 100 + power) x 400,000.
        {6, 4, 1234567, 9, 3, 400, 1234000 + 700 * 400000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calcAllClearBonus(c.stage, c.difficulty, c.pointValue, c.bombs, c.lives, c.power), c.bonus)
            << c.stage << " " << c.difficulty;
}

// ---------------------------------------------------------------------------
// Damaged files

// A dialogue file written byte by byte from the format's table: one script
// entry {unused word, offset 8}, then {time 0, opcode 17, 3 bytes, "Hi"
// scrambled}, {time 5, opcode 12, 0 bytes}, {time 6, opcode 0}.
const std::vector<uint8_t> kHandFile = {
    0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,  // entry 0
    0x00, 0x00, 0x11, 0x03, 0x3F, 0x17, 0x95,        // text_next "Hi"
    0x05, 0x00, 0x0C, 0x00,                          // release at 5
    0x06, 0x00, 0x00, 0x00,                          // end at 6
};

TEST_F(MsgTest, HandWrittenFileRuns) {
    FrontInf* front = makePanel(kHandFile);
    ASSERT_NE(front, nullptr);
    front->startMsg(0);
    MsgInf* msg = front->m_msg;
    ASSERT_NE(msg, nullptr);
    ASSERT_TRUE(msg->isValid());
    calcPanel();
    EXPECT_EQ(msg->m_lineIndex, 1);
    EXPECT_EQ(pending(msg->m_textSprites[0]), 2);
    for (int i = 0; i < 5; ++i) calcPanel();
    EXPECT_EQ(msg->m_releaseCounter, 1);
    calcPanel();
    EXPECT_EQ(front->m_msg, nullptr);
    // The builder writes the same bytes from the text form.
    EXPECT_EQ(playtest::msgFile("script\n0 text_next \"Hi\"\n5 release\n6 end\n"), kHandFile);
}

TEST_F(MsgTest, DamagedFilesEndTheDialogueSafely) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t script;
    };
    std::vector<Case> cases;
    cases.push_back({"script number past the table", kHandFile, 3});
    cases.push_back({"negative script number", kHandFile, -1});
    cases.push_back({"huge script number", kHandFile, 0x7FFFFFFF});
    std::vector<uint8_t> offset = kHandFile;
    offset[4] = 0xF0;  // offset 240 of a 23-byte file
    cases.push_back({"offset past the end", offset, 0});
    std::vector<uint8_t> offset2 = kHandFile;
    offset2[7] = 0xFF;  // offset near 4 GB
    cases.push_back({"offset wrapping", offset2, 0});
    std::vector<uint8_t> size = kHandFile;
    size[11] = 0xFF;  // arguments run past the end
    cases.push_back({"argument size past the end", size, 0});
    std::vector<uint8_t> cut(kHandFile.begin(), kHandFile.begin() + 14);  // no end, text cut
    cases.push_back({"cut inside a text", cut, 0});
    std::vector<uint8_t> head(kHandFile.begin(), kHandFile.begin() + 10);  // half an instruction head
    cases.push_back({"cut inside a head", head, 0});
    cases.push_back({"table only", std::vector<uint8_t>(kHandFile.begin(), kHandFile.begin() + 8), 0});
    cases.push_back({"shorter than an entry", std::vector<uint8_t>(kHandFile.begin(), kHandFile.begin() + 6), 0});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<arcwrite::Entry> files = baseFiles(c.bytes);
        mount(files);
        loadSlots();
        if (!g_asciiInf) AsciiInf::create();
        FrontInf* front = FrontInf::create();
        ASSERT_NE(front, nullptr);
        front->startMsg(c.script);
        int frames = 0;
        while (front->m_msg && frames < 10) {
            calcPanel();
            ++frames;
        }
        EXPECT_EQ(front->m_msg, nullptr);
        EXPECT_LE(frames, 2);
        FrontInf::deleteGlobal();
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot)
            if (slot != AsciiInf::kAnimSlot) m_ctrl->releaseAnim(slot);
        g_arcFile.close();
    }
}

TEST_F(MsgTest, UnknownOpcodesAndFormatTextsArePassedSafely) {
    // Opcode 200 with 4 argument bytes is skipped; a text full of
    // conversions is printed as it stands; an expression beyond the sprite
    // file keeps the current sprite.
    std::vector<msgbuild::Script> scripts(1);
    msgbuild::Instr unknown = msgbuild::op(0, 200);
    unknown.args = {1, 2, 3, 4};
    scripts[0].push_back(unknown);
    scripts[0].push_back(msgbuild::opText(0, MSG_TEXT_LINE1, "%s%s%n%x%s"));
    scripts[0].push_back(msgbuild::opText(0, MSG_TEXT_LINE2, "|%n,%s,%s%s"));
    scripts[0].push_back(msgbuild::opInt(0, MSG_TEXT_Y, 5));
    scripts[0].push_back(msgbuild::opInt(0, MSG_WAIT, 2));
    scripts[0].push_back(msgbuild::op(1, MSG_END));
    FrontInf* front = makePanel(msgbuild::build(scripts).bytes);
    ASSERT_NE(front, nullptr);
    front->startMsg(0);
    calcPanel();
    ASSERT_NE(front->m_msg, nullptr);
    EXPECT_EQ(sprite(front->m_msg->m_textSprites[0])->m_offsetPos.y, 5.0f);  // went past the unknown opcode
    EXPECT_EQ(pending(front->m_msg->m_textSprites[0]), 2);
    EXPECT_EQ(pending(front->m_msg->m_textSprites[3]), 2);
    EXPECT_EQ(runToEnd(10), 2);
}

}  // namespace

// ---------------------------------------------------------------------------
// The sample dialogue and the text form

namespace {

std::string readText(const char* path) {
    const std::vector<uint8_t> bytes = testsupport::readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(MsgTest, SampleDialogueRunsBeforeAndAfterTheBoss) {
    g_gameStateInf.m_stage = 3;
    g_curStage = &g_stageTable[3];
    FrontInf* front = makePanel(playtest::msgFile(readText(SAMPLE_DIALOGUE)));
    ASSERT_NE(front, nullptr);
    front->startStage();

    // Before the boss: confirmed every tenth frame, released near its end.
    front->startMsg(0);
    bool released = false;
    int frames = 0;
    for (; front->m_msg && frames < 2000; ++frames) {
        g_input.m_gamePressed = frames % 10 == 9 ? 0x1 : 0;
        calcPanel();
        released = released || front->isMsgReleased();
    }
    g_input.m_gamePressed = 0;
    EXPECT_EQ(front->m_msg, nullptr);
    EXPECT_LT(frames, 200);  // the confirmations, not the 600-frame waits, moved it on
    EXPECT_TRUE(released);
    EXPECT_EQ(playedCount(0), 4);
    EXPECT_EQ(queued(SOUND_CMD_PLAY).size(), 1u);
    EXPECT_EQ(g_gameStateInf.m_sectionId, 0);

    // After the boss: skipped through with the skip key; the stage is cleared.
    front->startMsg(1);
    g_input.m_game = kSkip;
    frames = 0;
    for (; front->m_msg && frames < 100; ++frames) calcPanel();
    g_input.m_game = 0;
    EXPECT_EQ(front->m_msg, nullptr);
    EXPECT_EQ(queued(SOUND_CMD_FADE_OUT).size(), 1u);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_NEXT_STAGE);
    EXPECT_EQ(g_gameStateInf.m_stage, 4);
}

TEST(MsgTextForm, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 end\n", "line 1: an instruction before the first \"script\""},
        {"script\n0 shout\n", "line 2: unknown instruction \"shout\""},
        {"script\n\n70000 end\n", "line 3: a time of 0-65535 expected"},
        {"script\n0 wait\n", "line 2: an integer argument expected"},
        {"script\n0 wait soon\n", "line 2: an integer argument expected"},
        {"script\n0 text_next \"open\n", "line 2: a quoted text expected"},
        {"script\n0 music_fade_time x\n", "line 2: a float argument expected"},
    };
    for (const Case& c : cases) {
        std::vector<msgbuild::Script> scripts;
        std::string error;
        EXPECT_EQ(msgbuild::parse(c.text, &scripts, &error), -1) << c.text;
        EXPECT_EQ(error, c.error);
    }
    // Comments, escapes and numbered opcodes.
    std::vector<msgbuild::Script> scripts;
    std::string error;
    ASSERT_EQ(msgbuild::parse("script # one\n5 text_next \"a\\\"#\\x41\" # said\n6 op99\n", &scripts, &error), 0)
        << error;
    ASSERT_EQ(scripts.size(), 1u);
    ASSERT_EQ(scripts[0].size(), 2u);
    EXPECT_EQ(scripts[0][0].time, 5);
    EXPECT_EQ(scripts[0][0].args, msgbuild::scrambleText("a\"#A"));
    EXPECT_EQ(scripts[0][1].opcode, 99);
}

}  // namespace

namespace {

// Files of random bytes (a seeded generator, so every run sees the same
// ones), some with a valid table in front, run for a while with random keys:
// the runner reads nothing outside the image and every dialogue ends or
// waits without harm.
TEST_F(MsgTest, RandomFilesAreReadWithinTheirImage) {
    uint32_t seed = 0x1234567u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    FrontInf* front = makePanel(kHandFile);
    ASSERT_NE(front, nullptr);
    front->startStage();
    for (int file = 0; file < 300; ++file) {
        std::vector<uint8_t> bytes(next() % 96);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(next());
        if (file % 2 == 0 && bytes.size() >= 8) {
            const uint32_t offset = 8;
            std::memcpy(&bytes[4], &offset, 4);
        }
        // The panel's image is replaced in place of a loaded file.
        std::free(front->m_msgFile);
        front->m_msgFile = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
        if (!bytes.empty()) std::memcpy(front->m_msgFile, bytes.data(), bytes.size());
        front->m_msgFileSize = static_cast<uint32_t>(bytes.size());
        front->startMsg(static_cast<int32_t>(next() % 3));
        for (int frame = 0; frame < 40 && front->m_msg; ++frame) {
            g_input.m_game = next() & 0x201;
            g_input.m_gamePressed = next() & 0x1;
            calcPanel();
        }
        g_input.m_game = 0;
        g_input.m_gamePressed = 0;
        g_mother.m_requestedScene = SCENE_GAME;
        g_gameStateInf.m_stage = 1;
        g_curStage = &g_stageTable[1];
        g_gameStateInf.m_flags = 0;
        m_ctrl->calcWorld();  // sprites the scripts deleted go
    }
}

}  // namespace
