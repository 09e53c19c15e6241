// The side panel: the score roll and the high score, score extends, the
// stage clear with its bonus and wait, icons, notices, tokens, the stage
// data it loads and keeps, and the numbers that come out of the game state.
#include <gtest/gtest.h>

#include "front/play_fixture.hpp"
#include "game/play/enemy.hpp"

namespace {

using playtest::PlayFixture;

// The smallest dialogue source these tests need: one script that only ends. It still gives
// startMsg(0) an entry to start.
const char* const kEmptyMsg = "script\n0 end\n";

// The base fixture supplies what the tests lean on: making and stepping the panel, the archive
// files, the sprite controller and the lookups by sprite id. Sprites held by value in the panel
// are read directly, while those held as an id go through sprite(), pending() or gone().
class FrontTest : public PlayFixture {
protected:
    // Creation can fail and give null, so each test asserts the result before using it.
    FrontInf* panel() { return makePanel(playtest::msgFile(kEmptyMsg)); }
};

// ---------------------------------------------------------------------------
// Score roll

struct RollCase {
    const char* name;
    int32_t from, to;          // tens
    // Signed change of the displayed score, so a loss has a negative step: 5000 to 1000 is -4000
    // in a single frame.
    int32_t firstStep;         // the first frame's step
    // Includes the first frame. For the capped case, 1,727 steps of 578,910 reach 999,777,570 and
    // one shorter step covers the last 222,429, so 1,728 in all.
    int32_t frames;            // frames until the displayed score arrives
};

// Hand-worked: 10,000 tens roll 312 a frame (10,000 / 32) for 32 frames
// (9,984) and the last 16 in one more; a gain below 32 tens rolls 1 a frame;
// the step is capped at 578,910; a loss is reached at once.
const RollCase kRollCases[] = {
    {"gain of 100,000 points", 0, 10000, 312, 33},
    {"small gain", 500, 505, 1, 5},
    {"capped step", 0, 999999999, 578910, 1728},
    {"loss", 5000, 1000, -4000, 1},
};

TEST_F(FrontTest, ScoreRollStepsAndCaps) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    GameStateInf& gs = g_gameStateInf;
    for (const RollCase& c : kRollCases) {
        SCOPED_TRACE(c.name);
        // The cases share one panel and one game state. Setting the high score, the displayed
        // score and the step back before each case makes the first update choose its step from
        // this case's gap alone.
        gs.m_hiscore = 0;
        front->m_displayedScore = c.from;
        front->m_scoreRollStep = 0;
        gs.m_score = c.to;
        front->updateScore();
        EXPECT_EQ(front->m_displayedScore - c.from, c.firstStep);
        int frames = 1;
        int32_t previous = front->m_displayedScore;
        // The limit turns a roll that never arrives into a failed check instead of a hang. It must
        // stay above the longest case, 1,728 frames.
        while (front->m_displayedScore != c.to && frames < 5000) {
            front->updateScore();
            // Never less than one ten a frame, never past the score.
            if (c.to > c.from) {
                EXPECT_GE(front->m_displayedScore - previous, 1);
                EXPECT_LE(front->m_displayedScore, c.to);
            }
            previous = front->m_displayedScore;
            ++frames;
        }
        EXPECT_EQ(front->m_displayedScore, c.to);
        EXPECT_EQ(frames, c.frames);
        // Arriving clears the step, so the next gain works out a new one from its own gap.
        EXPECT_EQ(front->m_scoreRollStep, 0);
    }
}

TEST_F(FrontTest, HighScoreFollowsTheDisplayedScoreDuringTheRoll) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    GameStateInf& gs = g_gameStateInf;
    // Below the 312 shown after one update, so the first frame already beats it. The high score
    // then takes the displayed 312, not the 10,000 the score has reached, and records the
    // continues used along with it.
    gs.m_hiscore = 100;
    gs.m_continues = 2;
    front->m_displayedScore = 0;
    gs.m_score = 10000;
    front->updateScore();  // displayed 312
    EXPECT_EQ(gs.m_hiscore, 312);
    EXPECT_EQ(gs.m_hiscoreContinues, 2);
    EXPECT_TRUE(gs.m_flags & GAME_HISCORE_BEATEN);
    front->updateScore();
    // Twice 312: the step chosen on the first frame is kept for the whole roll. Working it out
    // again from the remaining 9,688 would add only 302 and give 614.
    EXPECT_EQ(gs.m_hiscore, 624);
}

TEST_F(FrontTest, ExtendTableGivesNoLifeBelowItsThreshold) {
    // Both tables hold one threshold of 1,000,000,000 tens, above the score
    // cap: even the capped score gives no life, on any difficulty.
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    GameStateInf& gs = g_gameStateInf;
    for (int32_t difficulty : {1, kDifficultyExtra}) {
        gs.m_difficulty = difficulty;
        gs.m_lives = 2;
        gs.m_extendIndex = 0;
        gs.m_score = kMaxScore;
        // Displayed score and score start equal, so no roll is needed before the extend check sees
        // the full score.
        front->m_displayedScore = kMaxScore;
        for (int i = 0; i < 3; ++i) front->updateScore();
        EXPECT_EQ(gs.m_lives, 2);
        EXPECT_EQ(gs.m_extendIndex, 0);
    }
    // An index past the table reads nothing.
    gs.m_extendIndex = 7;
    front->updateScore();
    EXPECT_EQ(gs.m_lives, 2);
    // A negative index must be refused just like one past the end. The score is still at the cap
    // here, so only the index differs from the passes above.
    gs.m_extendIndex = -1;
    front->updateScore();
    EXPECT_EQ(gs.m_lives, 2);
}

// ---------------------------------------------------------------------------
// Stage clear

TEST_F(FrontTest, StageClearAddsTheStageBonusAndRunsTheWait) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    GameStateInf& gs = g_gameStateInf;
    gs.m_stage = 3;
    gs.m_score = 1000;
    front->showStageClear();
    // The bonus is kept in points but the score counts tens: stage 3 gives 3,000,000 points, which
    // adds 300,000 to the score.
    EXPECT_EQ(front->m_clearBonus, 3000000);
    EXPECT_EQ(gs.m_score, 1000 + 300000);
    EXPECT_TRUE(front->m_panelFlags & FRONT_STAGE_CLEAR_WAIT);
    ASSERT_NE(sprite(front->m_stageClearSprite), nullptr);

    // The game object waits while the counter is below 120: one step a calc.
    for (int i = 0; i < FrontInf::kStageClearWait; ++i) {
        // Read before each step, so the loop sees 0 up to one below the wait, and the full wait
        // shows only after the last calc.
        EXPECT_LT(front->m_stageClearTimer.current(), FrontInf::kStageClearWait);
        calcPanel();
    }
    EXPECT_EQ(front->m_stageClearTimer.current(), FrontInf::kStageClearWait);

    front->endStageClear();
    EXPECT_FALSE(front->m_panelFlags & FRONT_STAGE_CLEAR_WAIT);
    EXPECT_EQ(front->m_stageClearTimer.current(), 0);
    // Ending the wait does not drop the sprite at once; it posts interrupt 1 to it and leaves the
    // rest to its script.
    EXPECT_EQ(pending(front->m_stageClearSprite), 1);
    calcPanel();
    EXPECT_EQ(front->m_stageClearTimer.current(), 0);  // no longer stepped
}

TEST_F(FrontTest, StageClearBonusStopsAtTheScoreCap) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    g_gameStateInf.m_stage = 5;
    // Only 10 tens are left below the cap, far less than the bonus, so the sum has to be cut to
    // exactly the cap.
    g_gameStateInf.m_score = kMaxScore - 10;
    front->showStageClear();
    EXPECT_EQ(g_gameStateInf.m_score, kMaxScore);
}

// ---------------------------------------------------------------------------
// Icons, notices and tokens

struct IconCase {
    int32_t count, pieces;
    // Interrupt 2 is a full icon and 3 an empty one. The icon just after the full ones gets 7 plus
    // the pieces: count 3 with 2 pieces gives three 2s, then 9, then 3s.
    int expected[FrontInf::kIconCount];  // interrupts of icons 0-7
};
// The edge rows matter most. At 8 or more no icon is left to show pieces, so 12 with 4 pieces is
// all 2s; a count of -1 fills none and puts the pieces icon first, with 7 for no pieces.
const IconCase kIconCases[] = {
    {8, 0, {2, 2, 2, 2, 2, 2, 2, 2}},
    {12, 4, {2, 2, 2, 2, 2, 2, 2, 2}},
    {0, 3, {10, 3, 3, 3, 3, 3, 3, 3}},
    {-1, 0, {7, 3, 3, 3, 3, 3, 3, 3}},
    {3, 2, {2, 2, 2, 9, 3, 3, 3, 3}},
    {7, 1, {2, 2, 2, 2, 2, 2, 2, 8}},
};

TEST_F(FrontTest, LifeAndBombIconsShowCountAndPieces) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    // Must come first, since it sets up the icon sprites that the interrupts are posted to.
    front->startStage();
    for (const IconCase& c : kIconCases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " pieces " << c.pieces);
        front->setLifeIcons(c.count, c.pieces);
        front->setBombIcons(c.count, c.pieces);
        for (int i = 0; i < FrontInf::kIconCount; ++i) {
            EXPECT_EQ(front->m_panelSprites[FrontInf::kLifeIcon0 + i].m_pendingInterrupt, c.expected[i]) << i;
            EXPECT_EQ(front->m_panelSprites[FrontInf::kBombIcon0 + i].m_pendingInterrupt, c.expected[i]) << i;
        }
    }
}

TEST_F(FrontTest, GameStateOperationsReachThePanel) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    front->startStage();
    // The game state reaches the panel through this pointer, so addLife() below can update icons
    // and notices without being given the panel.
    ASSERT_NE(g_gameStatePanel, nullptr);
    g_gameStateInf.m_lives = 7;
    g_gameStateInf.addLife();  // 8 lives: every icon full, extend notice
    for (int i = 0; i < FrontInf::kIconCount; ++i) EXPECT_EQ(front->m_panelSprites[i].m_pendingInterrupt, 2);
    ASSERT_NE(sprite(front->m_notice2Sprite), nullptr);
    EXPECT_EQ(sprite(front->m_notice2Sprite)->m_scriptIndex, 47);
    FrontInf::deleteGlobal();
    // Deleting the panel must clear the link too, or the next life or bomb change would call into
    // a deleted object.
    EXPECT_EQ(g_gameStatePanel, nullptr);
}

TEST_F(FrontTest, BonusNoticeShowsDigitsAndCommas) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    struct Case {
        int32_t value;
        // Index 0 is the ten-millions digit and 7 the units. 1,234,560 has seven digits and starts
        // at 1, 500 starts at 5, and 0 still shows its units digit at 7.
        int firstShown;  // digit sprites from here on show
        // The first comma shows from the millions on and the second from the thousands on, so
        // 8,000 has only the second.
        bool comma0, comma1;
    } cases[] = {{1234560, 1, true, true}, {500, 5, false, false}, {8000, 4, false, true}, {0, 7, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        front->showNotice(FRONT_NOTICE_BONUS, c.value);
        ASSERT_NE(sprite(front->m_noticeSprite), nullptr);
        EXPECT_EQ(sprite(front->m_noticeSprite)->m_scriptIndex, 43);
        EXPECT_EQ(front->m_cardTimeOn, 1);
        // Place value of digit 0, divided by ten for each digit to the right. For 1,234,560 at
        // index 1 it is 1,000,000, giving digit 1 and sprite 244.
        int32_t div = 10000000;
        for (int i = 0; i < FrontInf::kBonusDigitCount; ++i, div /= 10) {
            const SprtInf& d = front->m_bonusDigits[i];
            if (i < c.firstShown) {
                // A hidden digit has no file. The same panel shows the values in turn, so this
                // also checks that 500 blanks the digits 1,234,560 left at indexes 1 to 4.
                EXPECT_EQ(d.m_file, nullptr) << i;
            } else {
                ASSERT_NE(d.m_file, nullptr) << i;
                EXPECT_EQ(d.m_scriptIndex, 5 + i);
                EXPECT_EQ(d.m_spriteIndex, 243 + c.value / div % 10) << i;
            }
        }
        EXPECT_EQ(front->m_bonusCommas[0].m_file != nullptr, c.comma0);
        EXPECT_EQ(front->m_bonusCommas[1].m_file != nullptr, c.comma1);
    }
}

TEST_F(FrontTest, NoticeKindsUseTheirSlots) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    front->showNotice(FRONT_NOTICE_NO_BONUS, 0);
    EXPECT_EQ(sprite(front->m_noticeSprite)->m_scriptIndex, 44);
    EXPECT_EQ(sprite(front->m_cardTimeSprite)->m_scriptIndex, 78);
    const int32_t first = front->m_noticeSprite;
    front->showNotice(6, 0);  // replaces the notice of the same slot
    EXPECT_TRUE(gone(first));
    EXPECT_EQ(sprite(front->m_noticeSprite)->m_scriptIndex, 48);
    // This kind goes to the second slot, so it can stand beside a notice in the first one.
    front->showNotice(FRONT_NOTICE_FULL_POWER, 0);
    EXPECT_EQ(sprite(front->m_notice2Sprite)->m_scriptIndex, 45);
    const int32_t kept = front->m_noticeSprite;
    front->showNotice(FRONT_NOTICE_NONE, 0);
    EXPECT_EQ(front->m_noticeSprite, kept);
    // The card-time panel goes off once its sprite has gone.
    m_ctrl->deleteSprtById(front->m_cardTimeSprite);
    calcPanel();
    EXPECT_EQ(front->m_cardTimeOn, 1);  // still there until the sprite calc
    // Deleting by id takes effect only in the controller's calc. The panel tells that the sprite
    // has gone by looking it up, so the flag falls on the panel calc after this one.
    m_ctrl->calcWorld();
    calcPanel();
    EXPECT_EQ(front->m_cardTimeOn, 0);
}

TEST_F(FrontTest, TokenSlotsRotateWhenTheOldestIsDropped) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    front->startStage();
    g_gameStateInf.m_tokens.m_slots[0] = 1;
    g_gameStateInf.m_tokens.m_slots[1] = 2;
    g_gameStateInf.m_tokens.m_slots[2] = 3;
    front->showTokens(-1);
    // A token's interrupt is 10 plus its value, so values 1, 2 and 3 give 11, 12 and 13.
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 0].m_pendingInterrupt, 11);
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 1].m_pendingInterrupt, 12);
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 2].m_pendingInterrupt, 13);
    front->shiftTokens();
    // Shifting moves only the starting sprite and posts the movement interrupts; the values in
    // m_slots stay as the test set them. Slot i is shown by sprite (i + first) modulo 3, so with
    // first at 1, slot 2 wraps round to sprite 0.
    EXPECT_EQ(front->m_firstTokenSlot, 1);
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 0].m_pendingInterrupt, 9);
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 1].m_pendingInterrupt, 7);
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 2].m_pendingInterrupt, 8);
    // The first slot now shows in the second sprite, and the order wraps.
    front->showTokens(-1);
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 1].m_pendingInterrupt, 11);
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 2].m_pendingInterrupt, 12);
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 0].m_pendingInterrupt, 13);
    front->blinkTokens(true);
    // Sprite 1 is checked because it shows slot 0 after the shift. Blinking posts 64 when turned
    // on and 60 when turned off.
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 1].m_pendingInterrupt, 64);
    front->blinkTokens(false);
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0 + 1].m_pendingInterrupt, 60);
    // One shift was done above, so two more go from 1 to 2 and back to 0.
    for (int i = 0; i < 2; ++i) front->shiftTokens();
    EXPECT_EQ(front->m_firstTokenSlot, 0);
}

// ---------------------------------------------------------------------------
// Small operations

TEST(FrontNumbers, PointValueShownRoundsDownToTens) {
    // The points are divided by 1,000 with the rest dropped, then multiplied by 10: 1,234,567
    // becomes 1,234, then 12,340. Anything under 1,000 therefore gives 0.
    EXPECT_EQ(roundPointValue(1234567), 12340);
    EXPECT_EQ(roundPointValue(99), 0);
    EXPECT_EQ(roundPointValue(1000), 10);
    EXPECT_EQ(roundPointValue(1999), 10);
}

TEST(FrontNumbers, StageNumberAdvancesUpToTheExtraStage) {
    g_gameStateInf.m_stage = 3;
    advanceStageNumber();
    EXPECT_EQ(g_gameStateInf.m_stage, 4);
    // The stage number and the current stage entry must move together, also when the number stays
    // at the extra stage.
    EXPECT_EQ(g_curStage, &g_stageTable[4]);
    g_gameStateInf.m_stage = kStageExtra;
    advanceStageNumber();
    EXPECT_EQ(g_gameStateInf.m_stage, kStageExtra);
    EXPECT_EQ(g_curStage, &g_stageTable[kStageExtra]);
    // These tests use no fixture, so the globals are put back to stage 1 by hand for whatever runs
    // next.
    g_gameStateInf.m_stage = 1;
    g_curStage = &g_stageTable[1];
}

// ---------------------------------------------------------------------------
// Stage data

TEST_F(FrontTest, MissingFilesFailCreationWithTheLogLine) {
    struct Case {
        const char* missing;
    } cases[] = {{"front.anm"}, {"st01logo.anm"}, {"st01_00a.msg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        std::vector<arcwrite::Entry> files = baseFiles(playtest::msgFile(kEmptyMsg));
        // Each case takes one file out of a full set, so the failure can only come from that file.
        std::erase_if(files, [&](const arcwrite::Entry& e) { return e.name == c.missing; });
        mount(files);
        // The animations are normally loaded before the panel is created. The one under test is
        // skipped here so that create() itself meets the gap.
        if (std::string(c.missing) != "front.anm") m_ctrl->loadAnim(FrontInf::kAnimSlot, "front.anm");
        if (std::string(c.missing) != "st01logo.anm") loadLogo();
        // Cleared so that the message found below was written by this create() call and not by an
        // earlier case.
        g_log.clear();
        EXPECT_EQ(FrontInf::create(), nullptr);
        EXPECT_EQ(g_frontInf, nullptr);
        EXPECT_NE(std::string(g_log.m_text, g_log.length()).find("Data is corrupt.\r\n"), std::string::npos);
        // A failed creation must leave no trace: neither the global panel nor the game state's
        // link to it.
        EXPECT_EQ(g_gameStatePanel, nullptr);
        // Loaded animations would outlive the case. The logo loaded while front.anm is missing
        // would otherwise still be there when the logo is the missing file.
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
        g_arcFile.close();
    }
}

TEST_F(FrontTest, DialogueFileOutlivesThePanelOnAContinue) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    const uint8_t* image = front->m_msgFile;
    ASSERT_NE(image, nullptr);
    // With this flag set, deleting the panel keeps the dialogue image for the next one instead of
    // releasing it.
    g_gameStateInf.m_flags |= GAME_CONTINUING;
    FrontInf::deleteGlobal();
    // The next panel takes the same image, even with the file gone.
    g_arcFile.close();
    front = FrontInf::create();
    ASSERT_NE(front, nullptr);
    // The same address, with the archive closed, shows the image was handed over and not read
    // again.
    EXPECT_EQ(front->m_msgFile, image);
    // Cleared so that the next deletion is not taken for a continue.
    g_gameStateInf.m_flags = 0;
}

TEST_F(FrontTest, NextStageReloadsTheStageData) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    g_gameStateInf.m_score = 4321;
    // Starts a dialogue so that the release has a running one to end, besides the file and the
    // logo animation.
    front->startMsg(0);
    front->releaseStageData();
    EXPECT_EQ(front->m_msg, nullptr);
    EXPECT_EQ(front->m_msgFile, nullptr);
    EXPECT_EQ(m_ctrl->anim(FrontInf::kLogoSlot), nullptr);
    // The order counts: the stage number is moved on first, then the logo is put in its slot, and
    // only then does loadStageData() run, which returns 0 on success.
    advanceStageNumber();
    loadLogo();
    ASSERT_EQ(front->loadStageData(), 0);
    EXPECT_NE(front->m_msgFile, nullptr);
    // A reload sets the displayed score straight to the score, so the new stage does not begin
    // with a roll. The countdown goes back to -1, meaning none was given.
    EXPECT_EQ(front->m_displayedScore, 4321);
    EXPECT_EQ(front->m_bossCountdown, -1);
}

TEST_F(FrontTest, StartStageBuildsThePanelSprites) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    front->startStage();
    for (int i = 0; i < FrontInf::kIconCount; ++i) {
        EXPECT_EQ(front->m_panelSprites[FrontInf::kLifeIcon0 + i].m_scriptIndex, 13 + i);
        EXPECT_EQ(front->m_panelSprites[FrontInf::kBombIcon0 + i].m_scriptIndex, 21 + i);
    }
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenFrame].m_scriptIndex, 79);
    EXPECT_EQ(front->m_panelSprites[FrontInf::kTokenSlot0].m_scriptIndex, 80);
    ASSERT_NE(sprite(front->m_difficultySprites[0]), nullptr);
    EXPECT_EQ(sprite(front->m_difficultySprites[0])->m_scriptIndex, 64 + 1);
    EXPECT_EQ(pending(front->m_difficultySprites[0]), 3);
    EXPECT_EQ(sprite(front->m_difficultySprites[1])->m_scriptIndex, 69 + 1);
    for (funcChainInf* t : {front->m_calcTask, front->m_drawIconsTask, front->m_drawNumbersTask}) {
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->isActive());
    }
}

// The boss marker's stage follows the frames left in the boss's timed phase
// (its interrupt's time less its frame counter), whether or not the panel's
// countdown was ever given: without a card it moves on below 700, 400 and
// 200 frames and back to stage 0 at 200 or more.
TEST_F(FrontTest, BossMarkerFollowsTheBossesTimeLeft) {
    FrontInf* front = panel();
    ASSERT_NE(front, nullptr);
    front->startStage();
    // The panel finds the boss through the enemy controller's first boss entry, so the controller
    // has to exist before the boss is put there.
    ASSERT_NE(EnemyCtrlInf::create("none.ecl"), nullptr);
    EnemyInf* boss = new EnemyInf("boss");
    boss->m_flags |= ENEMY_BOSS;
    // The phase lasts 1,000 frames, so a timer of 300 leaves 700.
    boss->m_interrupts[0] = {0, 1000, nullptr, nullptr};
    g_enemyCtrlInf->m_boss[0] = boss;
    ASSERT_EQ(front->m_bossCountdown, -1);

    struct Step {
        int32_t timer;  // the boss's frame counter
        uint32_t stage;
        int16_t interrupt;  // the marker's, 0 none
    };
    // The limits are strict: 700 left stays at stage 0 and 699 moves to 1. Entering stages 1, 2
    // and 3 posts 7, 8 and 9, and going back to 0 posts 10. At stage 3, 200 left returns straight
    // to 0, although 200 is also below the first two limits.
    const Step steps[] = {
        {300, 0, 0},  // 700 left
        {301, 1, 7},  // 699
        {600, 1, 0},  // 400
        {601, 2, 8},  // 399
        {801, 3, 9},  // 199
        {900, 3, 0},  // 100
        {800, 0, 10}, // 200: a longer phase again
    };
    SprtInf& marker = front->m_panelSprites[FrontInf::kBossMarker];
    for (const Step& st : steps) {
        // Nothing here runs the sprite and uses up its interrupt, so it is cleared by hand; a 0
        // afterwards means this calc posted none.
        marker.m_pendingInterrupt = 0;
        boss->m_timer.set(st.timer);
        calcPanel();
        EXPECT_EQ((front->m_panelFlags & FRONT_MARKER_STAGE_MASK) >> FRONT_MARKER_STAGE_SHIFT, st.stage) << st.timer;
        EXPECT_EQ(marker.m_pendingInterrupt, st.interrupt) << st.timer;
    }
    // The phase's time used up and no timed phase left: nothing to warn of.
    boss->m_timer.set(999);
    for (int k = 0; k < 3; ++k) calcPanel();  // one stage a frame
    ASSERT_EQ((front->m_panelFlags & FRONT_MARKER_STAGE_MASK) >> FRONT_MARKER_STAGE_SHIFT, 3u);
    // A life of -1 takes the interrupt out of use. The boss then has no timed phase, and the
    // marker drops from stage 3 to 0 even though the timer still reads 999.
    boss->m_interrupts[0].m_life = -1;
    marker.m_pendingInterrupt = 0;
    calcPanel();
    EXPECT_EQ(front->m_panelFlags & FRONT_MARKER_STAGE_MASK, 0u);
    EXPECT_EQ(marker.m_pendingInterrupt, 10);
    delete boss;
    EnemyCtrlInf::deleteGlobal();
}

}  // namespace
