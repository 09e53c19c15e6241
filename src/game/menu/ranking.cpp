#include "game/menu/ranking.hpp"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"

const char kNameAlphabet[89] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-=.,!?@:;[]()_/{}|~^#$%&*";
const char kDefaultName[kNameLength + 1] = "        ";

namespace {

constexpr uint32_t kConfirm = INPUT_SHOT | INPUT_ENTER;
constexpr uint32_t kCancel = INPUT_BOMB | INPUT_PAUSE;
constexpr int32_t kSeType = 7;
constexpr int32_t kSeErase = 9;
constexpr int32_t kSeMove = 10;

constexpr uint32_t kScoreCap = 999999999u;

const char* const kStageNames[10] = {"test   ", "Stage 1", "Stage 2", "Stage 3", "Stage 4",
                                     "Stage 5", "Stage 6", "Extra  ", "Clear  ", "ExClear"};

}  // namespace

// ---------------------------------------------------------------------------
// Name entry

char NameEntryInf::cellChar(int32_t cell) {
    if (cell >= 0 && cell < kNameCellSpace) return kNameAlphabet[cell];
    if (cell == kNameCellSpace) return ' ';
    return 0;
}

void NameEntryInf::start(const char* stored) {
    m_grid = MenuCursorInf{};
    m_grid.m_count = kNameGridCells;
    m_grid.m_wrap = 1;
    std::memcpy(m_text, kDefaultName, sizeof m_text);
    m_length = 0;
    if (!stored) return;
    // The stored name is exactly eight characters; a zero inside ends it.
    for (int32_t i = 0; i < kNameLength && stored[i]; ++i) m_text[i] = stored[i];
    for (int32_t i = 0; i < kNameLength; ++i)
        if (m_text[i] != ' ') m_length = i + 1;
    if (m_length > 0) m_grid.m_index = kNameCellEnd;
}

void NameEntryInf::type(char c) {
    if (m_length < kNameLength) {
        m_text[m_length++] = c;
        if (m_length == kNameLength) m_grid.m_index = kNameCellEnd;
    } else {
        m_text[kNameLength - 1] = c;
    }
    m_text[kNameLength] = 0;
}

void NameEntryInf::erase() {
    if (m_length <= 0) return;
    m_text[--m_length] = ' ';
}

int32_t NameEntryInf::input(uint32_t pressed, uint32_t repeat) {
    const uint32_t keys = pressed | repeat;
    int32_t& i = m_grid.m_index;
    if (i < 0 || i >= kNameGridCells) i = 0;
    const int32_t column = i % kNameGridColumns;
    bool moved = true;
    if (keys & INPUT_UP)
        m_grid.move(-kNameGridColumns);
    else if (keys & INPUT_DOWN)
        m_grid.move(kNameGridColumns);
    else if (keys & INPUT_LEFT)
        i = column == 0 ? i + kNameGridColumns - 1 : i - 1;
    else if (keys & INPUT_RIGHT)
        i = column == kNameGridColumns - 1 ? i - (kNameGridColumns - 1) : i + 1;
    else
        moved = false;
    if (moved) g_soundCtrl.playSE(kSeMove);

    if (pressed & kConfirm) {
        if (i == kNameCellEnd) return NAME_FINISHED;
        if (i == kNameCellDelete) {
            erase();
            g_soundCtrl.playSE(kSeErase);
        } else {
            type(cellChar(i));
            g_soundCtrl.playSE(kSeType);
        }
    } else if (pressed & kCancel) {
        g_soundCtrl.playSE(kSeErase);
        if (m_length == 0) return NAME_CANCELLED;
        erase();
    }
    return NAME_GOING_ON;
}

// ---------------------------------------------------------------------------
// Ranking

ScoreRankingInf* currentRanking() {
    if (!g_scoreInf) return nullptr;
    const GameStateInf& gs = g_gameStateInf;
    const int32_t type = gs.playerType();
    if (type < 0 || type >= kPlayerTypeCount || gs.m_difficulty < 0 || gs.m_difficulty >= kScoreDifficulties)
        return nullptr;
    return g_scoreInf->m_cr[type].m_ranking[gs.m_difficulty];
}

void storeRankingName(int32_t place, const char* name) {
    ScoreRankingInf* ranking = currentRanking();
    if (ranking && place >= 0 && place < kScoreRankingSize) std::memcpy(ranking[place].m_name, name, kNameLength);
    storeLastName(name);
}

void storeLastName(const char* name) {
    if (!g_scoreInf) return;
    // Eight characters, space-padded, no terminator in the record.
    std::memcpy(g_scoreInf->m_st.m_name, name, kNameLength);
}

float getSlowRate() { return replaySlowRate(); }

int32_t insertScoreRanking() {
    ScoreRankingInf* ranking = currentRanking();
    if (!ranking) return -1;
    const GameStateInf& gs = g_gameStateInf;
    // The stored score is unsigned tens; the run's is kept within the cap.
    const uint32_t score = gs.m_score < 0 ? 0u
                           : static_cast<uint32_t>(gs.m_score) > kScoreCap ? kScoreCap
                                                                           : static_cast<uint32_t>(gs.m_score);
    int32_t place = 0;
    while (place < kScoreRankingSize && ranking[place].m_score > score) ++place;
    if (place >= kScoreRankingSize) return -1;
    for (int32_t k = kScoreRankingSize - 1; k > place; --k) ranking[k] = ranking[k - 1];
    ScoreRankingInf& e = ranking[place];
    e = ScoreRankingInf{};
    e.m_score = score;
    e.m_stage = static_cast<uint8_t>(gs.m_stage);
    e.m_continues = static_cast<uint8_t>(gs.m_continues);
    e.m_date = static_cast<int64_t>(std::time(nullptr));
    std::memcpy(e.m_name, kDefaultName, kNameLength);
    e.m_slowRate = getSlowRate();
    return place;
}

void playMenuMusic(const char* name, int32_t track) {
    g_mother.loadBgm(0, name);
    g_mother.playBgm(0, track);
    if (g_scoreInf && track >= 0 && track < kScoreMusicCount) g_scoreInf->m_st.m_musicHeard[track] = 1;
}

// ---------------------------------------------------------------------------
// Drawing

void drawMenuText(float x, float y, uint32_t color, const char* text) {
    if (!g_asciiInf) return;
    g_asciiInf->m_color = color;
    g_asciiInf->addFormatText(platform::Vec3{x, y, 0.0f}, "%s", text);
    g_asciiInf->m_color = 0xFFFFFFFFu;
}

int32_t formatPauseRankingRow(char* out, int32_t size, int32_t place, const ScoreRankingInf& e) {
    if (!out || size <= 0) return 0;
    // The digit after the score is the continues count; a damaged record
    // still prints one digit.
    const int32_t digit = e.m_continues % 10;
    int n;
    if (e.m_date == 0) {
        n = std::snprintf(out, static_cast<size_t>(size), "%2d %.8s %.9ld%d --/--/-- Stage -", place,
                          e.m_name, static_cast<long>(e.m_score), digit);
    } else {
        std::tm t{};
        const std::time_t when = static_cast<std::time_t>(e.m_date);
        if (!localtime_r(&when, &t)) t = std::tm{};
        const char* stage = rankingStageName(e.m_stage);
        n = std::snprintf(out, static_cast<size_t>(size), "%2d %.8s %.9ld%d %.2d/%.2d/%.2d %s", place, e.m_name,
                          static_cast<long>(e.m_score), digit, t.tm_year % 100, t.tm_mon + 1, t.tm_mday, stage);
    }
    return n < 0 ? 0 : (n >= size ? size - 1 : n);
}

void drawPauseRanking(const ScoreRankingInf* ranking, int32_t place, float x, float y) {
    if (!ranking) return;
    char row[128];
    for (int32_t i = 0; i < kScoreRankingSize; ++i) {
        formatPauseRankingRow(row, sizeof row, i + 1, ranking[i]);
        drawMenuText(x, y + 18.0f * static_cast<float>(i), i == place ? 0xFFFFFF00u : 0xFF808080u, row);
    }
}

void drawNameEntry(const NameEntryInf& entry, float x, float y, float gx, float gy) {
    char text[kNameLength + 1];
    std::memcpy(text, entry.m_text, kNameLength);
    text[kNameLength] = 0;
    drawMenuText(x, y, 0xFFFFFFFFu, text);
    const int32_t at = entry.m_length < kNameLength ? entry.m_length : kNameLength - 1;
    drawMenuText(x + 9.0f * static_cast<float>(at), y + 2.0f, 0xFFFFFF00u, "_");
    for (int32_t cell = 0; cell < kNameGridCells; ++cell) {
        char glyph[2] = {NameEntryInf::cellChar(cell), 0};
        if (cell == kNameCellSpace) glyph[0] = static_cast<char>(0x81);
        else if (cell == kNameCellDelete) glyph[0] = static_cast<char>(0x7F);
        else if (cell == kNameCellEnd) glyph[0] = static_cast<char>(0x80);
        const float cx = gx + 16.0f * static_cast<float>(cell % kNameGridColumns);
        const float cy = gy + 18.0f * static_cast<float>(cell / kNameGridColumns);
        drawMenuText(cx, cy, cell == entry.m_grid.m_index ? 0xFFFFFF00u : 0xFF808080u, glyph);
    }
}

const char* rankingStageName(uint32_t stage) { return stage < 10 ? kStageNames[stage] : "Stage ?"; }
