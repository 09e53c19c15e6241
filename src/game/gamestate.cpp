/*
 * Keeps the values of a run in one record and changes them through small operations that hold them
 * within limits. Operations with something to show reach the side panel through optional
 * callbacks, so the record changes in the same way without a panel. A start fills the record in
 * two steps, because finishRunValues bounds the power by m_maxPower and m_powerPerLevel, which are
 * not yet known when startRunValues runs. Collected tokens go through a small state machine of
 * their own, and the stage table is constant data.
 */
#include "game/gamestate.hpp"

#include <climits>

#include <algorithm>

#include "core/sound.hpp"
#include "game/score.hpp"

const char* const g_playerTypeNames[kPlayerTypeCount] = {"HavriA ", "HavriB ", "OstivaA", "OstivaB", "PirelA ", "PirelB "};
const char* const g_difficultyNames[kDifficultyCount] = {"Easy   ", "Normal ", "Hard   ", "Lunatic", "Extra  "};

const GameStatePanelInf* g_gameStatePanel = nullptr;

GameStateInf g_gameStateInf = [] {
    GameStateInf s{};
    s.m_difficulty = 1;
    s.m_powerPerLevel = 1;
    return s;
}();

namespace {

// ---- what the operations show: the side panel's entries and sound effects

void refreshLifeIcons(const GameStateInf& s) {
    // The panel and its single entries are tested separately, so a panel may leave an entry null.
    if (g_gameStatePanel && g_gameStatePanel->setLifeIcons) g_gameStatePanel->setLifeIcons(s.m_lives, s.m_lifePieces);
}

void refreshBombIcons(const GameStateInf& s) {
    if (g_gameStatePanel && g_gameStatePanel->setBombIcons) g_gameStatePanel->setBombIcons(s.m_bombs, s.m_bombPieces);
}

void showNotice(int32_t notice) {
    if (g_gameStatePanel && g_gameStatePanel->showNotice) g_gameStatePanel->showNotice(notice);
}

void shiftTokenIcons() {
    if (g_gameStatePanel && g_gameStatePanel->shiftTokenIcons) g_gameStatePanel->shiftTokenIcons();
}

void playSE(int id) { g_soundCtrl.playSE(id); }

// ---- tables

constexpr int32_t kPointValueBase[kDifficultyCount] = {5000, 10000, 15000, 20000, 20000};
constexpr int32_t kPointValueMax[kDifficultyCount] = {100000, 200000, 300000, 400000, 500000};

// Keeps table lookups in bounds: a difficulty of 7 reads the Extra row, a negative one the Easy
// row.
int32_t difficultyIndex(int32_t difficulty) { return std::clamp<int32_t>(difficulty, 0, kDifficultyCount - 1); }

// One more bomb, as a bomb item and the fifth bomb piece give it.
void gainBomb(GameStateInf& s) {
    // At 9 bombs the count goes to 10 and is put back, without the sound.
    if (++s.m_bombs > kMaxBombs) {
        s.m_bombs = kMaxBombs;
    } else {
        playSE(kSeBomb);
    }
}

}  // namespace

// The tables hold whole points and the record hundredths, so Normal starts at 10000 * 100 =
// 1000000.
int32_t pointValueBaseOf(int32_t difficulty) { return kPointValueBase[difficultyIndex(difficulty)] * 100; }
int32_t pointValueMaxOf(int32_t difficulty) { return kPointValueMax[difficultyIndex(difficulty)] * 100; }

// ---------------------------------------------------------------------------
// Tokens

int32_t VogTokenInf::push(int32_t colour) {
    if (colour <= 0) return 0;
    // Reset before the full-slot test, so a token that is then lost still restarts the count.
    m_framesSincePush = 0;
    // A filled third slot waits for the Vog to take it: the token is lost.
    if (m_slots[2] != 0) return 0;
    if (m_slots[0] == 0) {
        m_slots[0] = colour;
        m_count = 1;
        m_displayState = 1;
        return 0;
    }
    if (m_slots[1] == 0) {
        m_slots[1] = colour;
        m_count = 2;
        m_displayState = 2;
        return 0;
    }
    m_slots[2] = colour;
    m_count = 3;
    m_displayState = 3;
    // On a summon, here or for three different colours, the slots stay full. Later tokens are lost
    // until clear() empties them.
    if (m_slots[0] == colour && m_slots[1] == colour) {
        m_summoned = colour;
        return colour;
    }
    if (m_slots[0] != m_slots[1] && m_slots[0] != colour && m_slots[1] != colour) {
        m_summoned = -1;
        return -1;
    }
    // Two equal and one different: the oldest goes, the other two move up.
    shiftTokenIcons();
    // Holding 1, 2 and taking 1 leaves 2, 1; holding 1, 2 and taking 2 leaves 2, 2, so another 2
    // would summon.
    m_slots[0] = m_slots[1];
    m_slots[1] = colour;
    m_slots[2] = 0;
    m_count = 2;
    m_displayState = 4;
    return 0;
}

// Leaves m_summoned and m_framesSincePush as they are, so the last summoned colour can still be
// read afterwards.
void VogTokenInf::clear() {
    m_slots[0] = m_slots[1] = m_slots[2] = 0;
    m_count = 0;
    m_displayState = 0;
}

// ---------------------------------------------------------------------------
// Operations

void GameStateInf::addScore(int32_t points) {
    // Summed wide: a score restored from a file may lie anywhere in 32 bits.
    const int64_t sum = static_cast<int64_t>(m_score) + points / 10;
    // Only the upper bound is a game limit. The lower one just keeps the cast in range, so a
    // negative score stays negative.
    m_score = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, kMaxScore));
}

void GameStateInf::addLife() {
    if (++m_lives > kMaxLives) {
        m_lives = kMaxLives;
    } else {
        playSE(kSeExtend);
        showNotice(kNoticeExtend);
    }
    refreshLifeIcons(*this);
}

void GameStateInf::addLifePiece(int32_t n) {
    if (m_lives >= kPracticeMaxLives) {
        m_lifePieces = 0;
        return;
    }
    m_lifePieces += n;
    if (m_lifePieces >= kPiecesPerLife) {
        // Pieces beyond the fifth are not carried over: 4 + 3 gives one life and 0 pieces. They
        // are zeroed before addLife, which already redraws the icons from both values.
        m_lifePieces = 0;
        addLife();
    }
    refreshLifeIcons(*this);
}

void GameStateInf::addBomb() {
    gainBomb(*this);
    refreshBombIcons(*this);
}

void GameStateInf::addBombPiece() {
    if (m_bombs >= kMaxBombs) {
        m_bombPieces = 0;
        return;
    }
    // The count runs 2, 4, 6; the third call passes 5, gives the bomb and drops the extra one.
    m_bombPieces += 2;
    if (m_bombPieces >= kPiecesPerBomb) {
        m_bombPieces = 0;
        // Calls gainBomb rather than addBomb, so the icons are redrawn once, below.
        gainBomb(*this);
    }
    refreshBombIcons(*this);
}

void GameStateInf::useBomb() {
    // With no bombs the count stays 0, and nothing tells the caller that none was used.
    m_bombs = std::clamp<int32_t>(m_bombs - 1, 0, kMaxBombs - 1);
    refreshBombIcons(*this);
}

void GameStateInf::resetBombs() {
    m_bombs = 2;
    refreshBombIcons(*this);
}

int32_t GameStateInf::addPower(int32_t n) {
    if (m_power >= m_maxPower) return 0;
    m_power += n;
    if (m_power > m_maxPower) {
        m_power = m_maxPower;
        showNotice(kNoticeFullPower);
    }
    // The shot data always sets 100 per level; a zeroed record must not divide by 0.
    const int32_t perLevel = m_powerPerLevel > 0 ? m_powerPerLevel : 1;
    // At 100 per level, 195 + 10 goes from level 1 to 2 and returns 1. When the sum was capped,
    // m_power - n lies below the real old power: 395 + 10 capped at 400 compares 390 with 400,
    // still level 3 against 4.
    return (m_power - n) / perLevel != m_power / perLevel ? 1 : 0;
}

void GameStateInf::addRank(int32_t delta) {
    const int64_t r = static_cast<int64_t>(m_rank) + delta;
    m_rank = static_cast<int32_t>(std::clamp<int64_t>(r, kMinRank, kMaxRank));
}

// ---------------------------------------------------------------------------
// Run values

void GameStateInf::startRunValues() {
    // Must come before the high-score lookup and the point values, which both depend on the
    // difficulty.
    if (m_stage == kStageExtra) m_difficulty = kDifficultyExtra;

    // These zeros stand when there is no score data or when the player type or difficulty is out
    // of range.
    m_hiscore = 0;
    m_hiscoreContinues = 0;
    const int32_t type = playerType();
    if (g_scoreInf && type >= 0 && type < kPlayerTypeCount && m_difficulty >= 0 && m_difficulty < kDifficultyCount) {
        const ScoreRankingInf& top = g_scoreInf->m_cr[type].m_ranking[m_difficulty][0];
        // The stored score is compared as unsigned and capped before the cast, so a huge value
        // cannot turn negative.
        m_hiscore = static_cast<int32_t>(std::min<uint32_t>(top.m_score, kMaxScore));
        m_hiscoreContinues = top.m_continues;
    }
    if (!(m_flags & GAME_CONTINUING)) m_continues = 0;

    m_graze = 0;
    m_score = 0;
    m_bombs = 2;
    m_bombPieces = 0;
    refreshBombIcons(*this);
    m_pointValueBase = pointValueBaseOf(m_difficulty);
    m_pointValueMax = pointValueMaxOf(m_difficulty);
    m_tokens.clear();
    m_pointValue = m_pointValueBase;
    m_lifePieces = 0;

    m_lives = 2;
    // m_lives leaves out the life in play, so a setting of 3 gives 2; a setting of 0 gives 9.
    if (m_flags & GAME_PRACTICE) m_lives = m_practiceLives == 0 ? kPracticeMaxLives : m_practiceLives - 1;
}

void GameStateInf::finishRunValues(bool recording) {
    const bool continuing = (m_flags & GAME_CONTINUING) != 0;
    // Starting past the first stage grants power the player would have collected by then, and a
    // continue grants more.
    if (m_stage >= 2 && m_stage <= 6) {
        m_power = continuing ? 400 : 200;
    } else {
        m_power = 0;
    }
    m_power = std::min(m_power, m_maxPower);
    // The floor is applied last and so wins over the cap: a start at 0 is raised to one full
    // level, 100 with the usual shot data.
    m_power = std::max(m_power, m_powerPerLevel);

    m_flags &= ~GAME_HISCORE_BEATEN;
    const int32_t type = playerType();
    if (recording && g_scoreInf && type >= 0 && type < kPlayerTypeCount) {
        addCapped(g_scoreInf->m_cr[type].m_playCount, 1, kScoreMaxCount);
    }

    m_extendIndex = 0;
    // A continued run starts halfway down to kMinRank.
    m_rank = continuing ? -512 : 0;
}

void GameStateInf::resetStageCounters() {
    m_stageFrame = 0;
    m_sectionFrame = 0;
    m_sectionId = 0;
    m_stageTimer.set(0);
}

// ---------------------------------------------------------------------------
// Stage table

#define KIRO_STAGE_MSG(nn) \
    {"st" nn "_00a.msg", "st" nn "_00b.msg", "st" nn "_01a.msg", "st" nn "_01b.msg", "st" nn "_02a.msg", "st" nn "_02b.msg"}

// The row index equals m_stage, so rows must stay in stage order. The six dialogue files follow
// playerTypeOf: character 1 with shot type 1 is index 3, the "_01b" file. Rows 0 and 1 share
// sprites, dialogue, logo and track numbers.
const StageTableInf g_stageTable[kStageCount] = {
    {0, "stage00.std", "stgenm01.anm", "stage00.ecl", "bgm/kiro_00.wav", "bgm/sapi_02.wav", KIRO_STAGE_MSG("01"), "st01logo.anm", 1, 2},
    {1, "stage01.std", "stgenm01.anm", "stage01.ecl", "bgm/kiro_00.wav", "bgm/kiro_02.wav", KIRO_STAGE_MSG("01"), "st01logo.anm", 1, 2},
    {2, "stage02.std", "stgenm02.anm", "stage02.ecl", "bgm/kiro_04.wav", "bgm/kiro_05.wav", KIRO_STAGE_MSG("02"), "st02logo.anm", 3, 4},
    {3, "stage03.std", "stgenm03.anm", "stage03.ecl", "bgm/kiro_07.wav", "bgm/kiro_08.wav", KIRO_STAGE_MSG("03"), "st03logo.anm", 5, 6},
    {4, "stage04.std", "stgenm04.anm", "stage04.ecl", "bgm/kiro_09.wav", "bgm/kiro_10.wav", KIRO_STAGE_MSG("04"), "st04logo.anm", 7, 8},
    {5, "stage05.std", "stgenm05.anm", "stage05.ecl", "bgm/kiro_13.wav", "bgm/kiro_14.wav", KIRO_STAGE_MSG("05"), "st05logo.anm", 9, 10},
    {6, "stage06.std", "stgenm06.anm", "stage06.ecl", "bgm/kiro_16.wav", "bgm/kiro_17.wav", KIRO_STAGE_MSG("06"), "st06logo.anm", 11, 12},
    {7, "stage07.std", "stgenm07.anm", "stage07.ecl", "bgm/kiro_18.wav", "bgm/kiro_19.wav", KIRO_STAGE_MSG("07"), "st07logo.anm", 13, 14},
};

#undef KIRO_STAGE_MSG

// Starts on row 0 to match the record's initial m_stage of 0.
const StageTableInf* g_curStage = &g_stageTable[0];
