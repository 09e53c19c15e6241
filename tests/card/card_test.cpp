// Boss cards: declaration with its records in the score data, the falling
// bonus, capture and time-out, the card times kept with their check, and
// the stage header's 20 card-time slots.
#include <gtest/gtest.h>

#include <cstring>

#include "front/play_fixture.hpp"
#include "game/replay.hpp"

namespace {

using playtest::PlayFixture;

// Tests share one card made over a front panel and drive it by hand, one call per frame. They
// check two places: the fields of the card itself and the records in the global score data.
class CardTest : public PlayFixture {
protected:
    // Stage, difficulty and the current stage's table entry are set before the panel and the card
    // are created. The result is null when the panel can't be made, and a failed EXPECT_NE doesn't
    // stop the test, so callers must assert on the pointer. The defaults give the 8,000,000
    // starting bonus that most tests count with.
    CardInf* make(int32_t stage = 3, int32_t difficulty = 1) {
        g_gameStateInf.m_stage = stage;
        g_gameStateInf.m_difficulty = difficulty;
        g_curStage = &g_stageTable[stage];
        if (!makePanel(playtest::msgFile("script\n0 end\n"))) return nullptr;
        CardInf* card = CardInf::create();
        EXPECT_NE(card, nullptr);
        return card;
    }
    // Calls the card's calc step directly instead of through the chain, so one call is one frame
    // even while the card's tasks are still off.
    static void calcCard() { CardInf::onCalc(g_cardInf); }
    // Returns a reference into the live score data, so a test can also preset a count, as the one
    // for the attempt limit does.
    static ScoreCardInf& record(int chunk, int number) { return g_scoreInf->m_cr[chunk].m_cards[number]; }
};

TEST_F(CardTest, DeclarationCountsTheAttemptAndShowsTheName) {
    CardInf* card = make();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->m_flagWord, 2u);
    // A new card registers its two tasks switched off; nothing runs from the chain until
    // enableTasks.
    ASSERT_EQ(card->taskCount(), 2);
    EXPECT_FALSE(card->task(0)->isActive());
    card->enableTasks();
    EXPECT_TRUE(card->task(0)->isActive());

    card->startCard("Frost Sign \"Icicle Fall\"", 5, 3300);
    EXPECT_TRUE(card->isRunning());
    // Masking first keeps the check independent of other flags that may be set.
    EXPECT_EQ(card->m_cardFlags & (CARD_RUNNING | CARD_CAPTURABLE), CARD_RUNNING | CARD_CAPTURABLE);
    EXPECT_STREQ(card->m_name, "Frost Sign \"Icicle Fall\"");
    EXPECT_EQ(card->m_cardNumber, 5);
    // Normal (1) on stage 3: (1 + 3) x 2,000,000.
    EXPECT_EQ(card->m_bonus, 8000000);
    EXPECT_EQ(card->m_initialBonus, 8000000);
    // The count starts at 1 on declaration, not 0, so after n calc calls it reads n + 1.
    EXPECT_EQ(card->m_framesSinceStart, 1);
    // Each declaration writes the attempt and the name twice: to chunk 0 and to the totals chunk.
    for (int chunk : {0, kScoreTotalsChunk}) {
        EXPECT_EQ(record(chunk, 5).m_attempts, 1u);
        EXPECT_STREQ(record(chunk, 5).m_name, card->m_name);
    }
    EXPECT_EQ(record(1, 5).m_attempts, 0u);  // another player type's record
    EXPECT_EQ(playedCount(34), 1);
    EXPECT_NE(sprite(card->m_bannerSprite), nullptr);
    EXPECT_NE(sprite(card->m_banner2Sprite), nullptr);
    ASSERT_NE(sprite(card->m_namePlateSprite), nullptr);
    EXPECT_EQ(sprite(card->m_namePlateSprite)->m_scriptIndex, 74);
    EXPECT_NE(sprite(card->m_auraSprite), nullptr);

    // A second declaration counts again; the count stops at 99,999.
    record(0, 5).m_attempts = kScoreMaxCount;
    card->startCard("Frost Sign", 5, 3300);
    EXPECT_EQ(record(0, 5).m_attempts, kScoreMaxCount);
    // The limit holds for each record on its own: chunk 0 was already full and stays, while the
    // totals go from 1 to 2.
    EXPECT_EQ(record(kScoreTotalsChunk, 5).m_attempts, 2u);
}

TEST_F(CardTest, LongNamesAndCardNumbersOutsideTheTableStayInBounds) {
    CardInf* card = make();
    ASSERT_NE(card, nullptr);
    // 300 characters are more than either name buffer holds, so both copies have to cut the name
    // and still end it with a zero.
    const std::string name(300, 'x');
    card->startCard(name.c_str(), 200, 1000);
    EXPECT_EQ(std::strlen(card->m_name), static_cast<size_t>(CardInf::kNameSize - 1));
    card->startCard(name.c_str(), -1, 1000);
    card->startCard(name.c_str(), 112, 1000);
    EXPECT_EQ(std::strlen(record(0, 112).m_name), 127u);
    // Only the declaration with number 112 counts here. A 2 or more would mean that 200 or -1 had
    // been bent onto this record.
    EXPECT_EQ(record(0, 112).m_attempts, 1u);
    card->endCard();
}

TEST_F(CardTest, BonusFallsInTensAfter300Frames) {
    // Easy on stage 1: 2,000,000; over 1,000 frames the fall is
    // (2,000,000 - 500,000) / 700 = 2,142 a frame, then cut to tens:
    // 1,997,858 -> 1,997,850, then 1,995,708 -> 1,995,700.
    CardInf* card = make(1, 0);
    ASSERT_NE(card, nullptr);
    card->startCard("Sign", 0, 1000);
    for (int i = 0; i < 300; ++i) calcCard();
    EXPECT_EQ(card->m_bonus, 2000000);
    EXPECT_EQ(card->m_cardTimer.current(), 300);
    // The 301st call is the first that lowers the bonus; the 300 before it only move the timer.
    calcCard();
    EXPECT_EQ(card->m_bonus, 1997850);
    calcCard();
    EXPECT_EQ(card->m_bonus, 1995700);
    // 1 from the declaration plus 302 calc calls.
    EXPECT_EQ(card->m_framesSinceStart, 303);

    // Normal on stage 3 over 3,300 frames: 2,000 a frame.
    FrontInf::deleteGlobal();
    // make() builds the panel and the card a second time within this test, so the first ones, the
    // loaded sprite files and the archive all have to go before it.
    CardInf::deleteGlobal();
    AsciiInf::deleteGlobal();
    for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
    g_arcFile.close();
    card = make(3, 1);
    ASSERT_NE(card, nullptr);
    card->startCard("Sign", 0, 3300);
    // 300 calls leave the bonus alone and 10 lower it. With a quarter of the start as the floor,
    // as in the first case, the step is (8,000,000 - 2,000,000) / 3,000 = 2,000, already a
    // multiple of ten.
    for (int i = 0; i < 310; ++i) calcCard();
    EXPECT_EQ(card->m_bonus, 8000000 - 10 * 2000);

    // Frozen: the bonus stays.
    card->m_cardFlags |= CARD_BONUS_FROZEN;
    for (int i = 0; i < 10; ++i) calcCard();
    EXPECT_EQ(card->m_bonus, 8000000 - 10 * 2000);
    // A new declaration clears the freeze.
    card->startCard("Sign", 0, 3300);
    EXPECT_FALSE(card->m_cardFlags & CARD_BONUS_FROZEN);
}

TEST_F(CardTest, ShortCardsKeepTheirBonus) {
    // The fall divides by duration - 300: for 300 frames or less there is
    // no rest of the card to fall over.
    CardInf* card = make();
    ASSERT_NE(card, nullptr);
    // 300 would make the divisor zero, the others negative. The 400 frames run well past frame
    // 300, where the fall would begin.
    for (int32_t duration : {300, 120, 0, -50}) {
        card->startCard("Short", 1, duration);
        for (int i = 0; i < 400; ++i) calcCard();
        EXPECT_EQ(card->m_bonus, 8000000) << duration;
    }
}

TEST_F(CardTest, CaptureAddsTheBonusAndCountsIt) {
    CardInf* card = make();
    ASSERT_NE(card, nullptr);
    // A score that isn't zero shows that the bonus is added to it and doesn't replace it.
    g_gameStateInf.m_score = 500;
    card->startCard("Sign", 7, 3300);
    // Forgets what the declaration played, so the count below covers endCard alone.
    clearSound();
    card->endCard();
    EXPECT_FALSE(card->isRunning());
    // The score takes a tenth of the bonus: 8,000,000 / 10 = 800,000.
    EXPECT_EQ(g_gameStateInf.m_score, 500 + 800000);
    for (int chunk : {0, kScoreTotalsChunk}) EXPECT_EQ(record(chunk, 7).m_captures, 1u);
    EXPECT_EQ(playedCount(48), 1);
    ASSERT_NE(sprite(g_frontInf->m_noticeSprite), nullptr);
    EXPECT_EQ(sprite(g_frontInf->m_noticeSprite)->m_scriptIndex, 43);
    // Digits are right-aligned in eight places and the sprite is 243 plus the digit: place 7 holds
    // the final 0, place 1 the leading 8, and place 0 stays without a sprite file.
    EXPECT_EQ(g_frontInf->m_bonusDigits[7].m_spriteIndex, 243);   // 8,000,000: last digit 0
    EXPECT_EQ(g_frontInf->m_bonusDigits[1].m_spriteIndex, 243 + 8);  // seven digits
    EXPECT_EQ(g_frontInf->m_bonusDigits[0].m_file, nullptr);
    EXPECT_TRUE(gone(card->m_auraSprite) || card->m_auraSprite == 0);
    // Ending again does nothing.
    card->endCard();
    // The first call cleared the running state, so a second one can't pay the bonus twice.
    EXPECT_EQ(g_gameStateInf.m_score, 500 + 800000);
}

TEST_F(CardTest, TimeOutShowsNoBonus) {
    CardInf* card = make();
    ASSERT_NE(card, nullptr);
    card->startCard("Sign", 9, 3300);
    // The time-out bookkeeping after 60 frames: the capture is gone.
    card->m_bonus = 0;
    // endCard decides from the flags and the bonus alone, so setting them by hand stands for
    // running the card to its limit.
    card->m_cardFlags &= ~(CARD_CAPTURABLE | CARD_BOMB_USED);
    card->endCard();
    EXPECT_EQ(g_gameStateInf.m_score, 0);
    EXPECT_EQ(record(0, 9).m_captures, 0u);
    // The attempt was counted at the declaration and stays, although no capture follows.
    EXPECT_EQ(record(0, 9).m_attempts, 1u);
    EXPECT_EQ(sprite(g_frontInf->m_noticeSprite)->m_scriptIndex, 44);
    EXPECT_EQ(g_frontInf->m_cardTimeOn, 1);
}

TEST_F(CardTest, PlaybackCountsNeitherAttemptsNorCaptures) {
    CardInf* card = make();
    ASSERT_NE(card, nullptr);
    ReplayInf replay;
    replay.m_mode = REPLAY_PLAYBACK;
    g_replayInf = &replay;
    card->startCard("Sign", 11, 3300);
    card->endCard();
    // replay is a local object, so the global pointer must be cleared before the test returns.
    g_replayInf = nullptr;
    EXPECT_EQ(record(0, 11).m_attempts, 0u);
    EXPECT_EQ(record(0, 11).m_captures, 0u);
    EXPECT_EQ(g_gameStateInf.m_score, 800000);  // the bonus is still paid
}

// ---------------------------------------------------------------------------
// Card times

TEST(CardTime, EncodingByHandAndItsCheck) {
    // 12.34 s: check (12 x 7 + 34 x 3 + 5) mod 1000 = 191, seconds
    // (12 + 417) mod 1000 = 429, hundredths (34 + 29) mod 100 = 63.
    EXPECT_EQ(CardInf::encodeCardTime(12, 34), 19142963);
    // The check returns 0 for a good value and 1 for a bad one. The parts lie side by side in
    // decimal, 191 | 429 | 63.
    EXPECT_EQ(CardInf::checkCardTime(19142963), 0);
    // One more hundredth makes 12.35 s, whose check would be 84 + 105 + 5 = 194 and not the 191
    // stored.
    EXPECT_EQ(CardInf::checkCardTime(19142964), 1);
    EXPECT_EQ(CardInf::checkCardTime(0), 1);
    EXPECT_EQ(CardInf::checkCardTime(-5), 1);
    EXPECT_EQ(CardInf::checkCardTime(static_cast<int32_t>(kReplayCardTimeFill)), 1);
    int32_t s = 0, h = 0;
    FrontInf::decodeCardTime(19142963, &s, &h);
    EXPECT_EQ(s, 12);
    EXPECT_EQ(h, 34);
    FrontInf::decodeCardTime(19142964, &s, &h);
    // A value that fails its check decodes to 999.99 s instead of to its damaged parts.
    EXPECT_EQ(s, 999);
    EXPECT_EQ(h, 99);
    // These values cover the wrap of both parts: 998 + 417 is stored as 415 and 99 + 29 as 28, and
    // decoding has to undo that.
    for (int32_t sec : {0, 1, 59, 998, 999})
        for (int32_t hun : {0, 1, 50, 99}) {
            FrontInf::decodeCardTime(CardInf::encodeCardTime(sec, hun), &s, &h);
            EXPECT_EQ(s, sec);
            EXPECT_EQ(h, hun);
        }
}

TEST_F(CardTest, RealTimeIsMeasuredAfterThePresentThatFollowsTheEnd) {
    CardInf* card = make();
    ASSERT_NE(card, nullptr);
    card->startCard("Sign", 3, 3300);
    card->recordCardTime();  // the first present: the measurement starts
    EXPECT_TRUE(card->m_cardFlags & CARD_TIMING);
    // 90 calls on top of the 1 from the declaration give the 91 frames expected below.
    for (int i = 0; i < 90; ++i) calcCard();
    card->endCard();
    // Only this call, made after endCard, closes the measurement and writes the encoded time.
    card->recordCardTime();
    EXPECT_FALSE(card->m_cardFlags & CARD_TIMING);
    EXPECT_EQ(card->m_lastCardFrames, 91);
    EXPECT_EQ(CardInf::checkCardTime(card->m_encodedTime), 0);
    int32_t s = 0, h = 0;
    FrontInf::decodeCardTime(card->m_encodedTime, &s, &h);
    EXPECT_LT(s, 999);  // a real measurement, however fast the machine
    EXPECT_EQ(card->m_cardsTimed, 1);
    card->recordCardTime();  // nothing more until the next card
    EXPECT_EQ(card->m_cardsTimed, 1);
}

TEST_F(CardTest, PlaybackTakesTheCardTimesOfTheReplayAndStopsAtTwentySlots) {
    CardInf* card = make();
    ASSERT_NE(card, nullptr);
    ReplayInf replay;
    replay.m_mode = REPLAY_PLAYBACK;
    ReplayStageDataHeaderInf header{};
    // Slot k holds k seconds and k hundredths, so slot 7 reads 7.07 s and a mixed-up slot shows at
    // once.
    for (int k = 0; k < kReplayCardTimeSlots; ++k) header.m_cardTime[k] = CardInf::encodeCardTime(k, k);
    header.m_cardTime[4] = 12345;  // a slot whose check fails
    // Index 3 is the stage that make() sets by default.
    replay.m_stageHeaders[3] = &header;
    g_replayInf = &replay;
    for (int k = 0; k < 25; ++k) {
        card->startCard("Sign", 1, 3300);
        card->recordCardTime();
        card->endCard();
        card->recordCardTime();
        int32_t s = 0, h = 0;
        FrontInf::decodeCardTime(card->m_encodedTime, &s, &h);
        if (k < kReplayCardTimeSlots && k != 4) {
            EXPECT_EQ(s, k) << k;
            EXPECT_EQ(h, k) << k;
        } else {
            // Slot 4 with its bad check and the cards from 20 on, which have no slot, both end at
            // the 999.99 fallback.
            EXPECT_EQ(s, 999) << k;
            EXPECT_EQ(h, 99) << k;
        }
    }
    EXPECT_EQ(card->m_cardsTimed, 25);
    replay.m_stageHeaders[3] = nullptr;
    g_replayInf = nullptr;
}

TEST_F(CardTest, RecordingKeepsTwentyCardTimesInTheStageHeader) {
    CardInf* card = make();
    ASSERT_NE(card, nullptr);
    setGameObject(REPLAY_RECORD);
    ReplayInf replay;
    replay.m_mode = REPLAY_RECORD;
    ReplayStageDataHeaderInf header{};
    // Besides marking the stage, this value serves as a guard: a store past the last slot would
    // change it.
    header.m_flags = REPLAY_STAGE_FRESH_START;
    replay.m_stageHeaders[3] = &header;
    g_replayInf = &replay;
    // More cards than slots: the later ones are timed but not stored.
    for (int k = 0; k < 25; ++k) {
        card->startCard("Sign", 1, 3300);
        card->recordCardTime();
        card->endCard();
        card->recordCardTime();
        EXPECT_EQ(CardInf::checkCardTime(card->m_encodedTime), 0) << k;
    }
    for (int k = 0; k < kReplayCardTimeSlots; ++k)
        EXPECT_EQ(CardInf::checkCardTime(static_cast<int32_t>(header.m_cardTime[k])), 0) << k;
    EXPECT_EQ(header.m_flags, REPLAY_STAGE_FRESH_START);  // the field after the slots
    EXPECT_EQ(card->m_cardsTimed, 25);
    // Recording counts the attempts and captures.
    EXPECT_EQ(record(0, 1).m_attempts, 25u);
    // Nothing takes the capturable flag away here, so each of the 25 endings counts as a capture.
    EXPECT_EQ(record(0, 1).m_captures, 25u);
    replay.m_stageHeaders[3] = nullptr;
    g_replayInf = nullptr;
}

TEST(CardTable, EveryCardCountsUnderOneDifficulty) {
    int32_t total = 0;
    for (int32_t d = 0; d < kScoreDifficulties; ++d) total += countCardsOfDifficulty(d);
    // The per-difficulty counts add up to the whole table, so the counting neither leaves cards
    // out nor counts more than there are.
    EXPECT_EQ(total, kScoreCardCount);
    EXPECT_EQ(countCardsOfDifficulty(9), 0);
    EXPECT_EQ(countCardsOfDifficulty(-1), 0);
}

}  // namespace
