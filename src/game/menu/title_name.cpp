// After a game the title opens on the ranking: the run is inserted into
// the ten places of its player type and difficulty and, when it entered,
// the player types a name for it; then the run's replay may be saved into
// one of the 25 numbered slots before the main menu returns.
#include <cstdio>
#include <ctime>

#include "core/sprtanim.hpp"
#include "game/gamestate.hpp"
#include "game/menu/ranking.hpp"
#include "game/menu/title.hpp"
#include "game/menu/title_common.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"

using namespace titlemenu;

namespace {

constexpr int32_t kScriptRankingFrame = 116;
constexpr int32_t kScriptSaveFrame = 117;
constexpr int32_t kScriptBackground = 99;
constexpr int32_t kScriptCharacterLabel = 193;
constexpr int32_t kScriptShotLabel = 196;
constexpr int32_t kScriptDifficultyLabel = 198;
constexpr int32_t kWaitFrames = 6;
// The stage a finished run is ranked and saved with.
constexpr int32_t kClearedStage = 8;
constexpr int32_t kSeSaved = 18;

constexpr float kRankingX = 48.0f;
constexpr float kRankingY = 160.0f;
constexpr float kRankingNameX = 84.0f;
constexpr float kRowHeight = 18.0f;
constexpr float kSlotX = 58.0f;
constexpr float kSlotY = 80.0f;
constexpr float kSlotRowHeight = 15.0f;
constexpr float kSlotNameX = kSlotX + 6 * 9.0f;  // after "No.nn "
constexpr float kGridX = 212.0f;
// Seven rows of 18 from here: at 360 the last row's 14-pixel glyphs ran
// past the screen's bottom edge (y 480); 348 keeps the grid on the screen
// and still below the ranking's tenth row (y 322 to 336).
constexpr float kGridY = 348.0f;

void slotName(char (&name)[32], int32_t slot) { std::snprintf(name, sizeof name, "kiro_%.2d.rpy", slot + 1); }

// One ranking row as the title prints it; a damaged record still prints
// within the row.
void formatRankingRow(char* out, size_t size, int32_t place, const ScoreRankingInf& e) {
    const int32_t digit = e.m_continues % 10;
    const long score = static_cast<long>(e.m_score);
    if (e.m_date == 0) {
        std::snprintf(out, size, "%2d  %.8s  %9ld%d  ----/--/-- --:--  Stage -  ---%%", place, e.m_name, score, digit);
        return;
    }
    std::tm t{};
    const std::time_t when = static_cast<std::time_t>(e.m_date);
    if (!localtime_r(&when, &t)) t = std::tm{};
    const char* stage = rankingStageName(e.m_stage);
    std::snprintf(out, size, "%2d  %.8s  %9ld%d  %.4d/%.2d/%.2d %.2d:%.2d  %s  %2.1f%%", place, e.m_name, score, digit,
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, stage,
                  static_cast<double>(e.m_slowRate));
}

void recreateBackground(TitleInf& t) {
    if (t.hasScript(kScriptBackground)) return;
    t.createScript(kScriptBackground);
    t.interruptScript(kScriptBackground, 3);
}

}  // namespace

void TitleInf::runNameEntry() {
    GameStateInf& gs = g_gameStateInf;
    const uint32_t pressed = g_input.m_livePressed;
    switch (m_subState) {
    case 0: {
        playMenuMusic("bgm/ruvo_17.wav", 17);
        showTextLayerSprite();
        createScript(kScriptRankingFrame);
        createScript(kScriptCharacterLabel + gs.m_character);
        createScript(kScriptShotLabel + gs.m_shotType);
        createScript(kScriptDifficultyLabel + gs.m_difficulty);
        recreateBackground(*this);
        // A finished run is ranked as cleared. The stage table pointer
        // stays on a real row: nothing reads it for the insert.
        gs.m_stage = kClearedStage;
        gs.m_startStage = kClearedStage;
        m_rankPlace = insertScoreRanking();
        setStage(0);
        m_notRanked = m_rankPlace < 0;
        m_cursor.m_index = m_rankPlace;
        if (!m_notRanked) m_nameEntry.start(g_scoreInf ? g_scoreInf->m_st.m_name : nullptr);
        setSubState(1);
        return;
    }
    case 1:
        if (m_timer.current() >= kWaitFrames) setSubState(2);
        return;
    case 2:
        if (m_notRanked) {
            if (pressed & (kConfirm | kCancel)) {
                playSE(kSeConfirm);
                setSubState(3);
            }
            return;
        }
        // The grid takes input after 6 frames of its own, as the replay's
        // name entry does.
        if (m_timer.current() < kWaitFrames) return;
        if (m_nameEntry.input(pressed, g_input.m_liveRepeat) == NAME_FINISHED) {
            storeRankingName(m_rankPlace, m_nameEntry.m_text);
            playSE(kSeConfirm);
            setSubState(3);
        }
        return;
    case 3:
        if (m_timer.current() < kWaitFrames) return;
        deleteScript(kScriptRankingFrame);
        deleteScript(kScriptCharacterLabel + gs.m_character);
        deleteScript(kScriptShotLabel + gs.m_shotType);
        deleteScript(kScriptDifficultyLabel + gs.m_difficulty);
        setState(TITLE_REPLAY_SAVE);
        return;
    default: return;
    }
}

void TitleInf::runReplaySave() {
    GameStateInf& gs = g_gameStateInf;
    const uint32_t pressed = g_input.m_livePressed;
    const uint32_t repeat = g_input.m_liveRepeat;
    char name[32];
    switch (m_subState) {
    case 0:
        m_cursor.m_count = kNumberedSlots;
        m_cursor.m_wrap = 1;
        m_cursor.m_index = 0;
        m_cursor.m_disabledCount = 0;
        gs.m_stage = kClearedStage;
        gs.m_startStage = kClearedStage;
        for (int32_t slot = 0; slot < kNumberedSlots; ++slot) {
            ReplayInf::destroy(m_replays[slot]);
            slotName(name, slot);
            m_replays[slot] = ReplayInf::createFromFile(name);
        }
        recreateBackground(*this);
        createScript(kScriptSaveFrame);
        setSubState(1);
        return;
    case 1:
        if (m_timer.current() >= kWaitFrames) setSubState(2);
        return;
    case 2:
        moveCursor(m_cursor, pressed, repeat);
        if (pressed & kCancel) {
            playSE(kSeCancel);
            setSubState(4);
            return;
        }
        if (pressed & kConfirm) {
            m_saveSlot = m_cursor.m_index;
            if (g_replayInf && g_replayInf->m_dataHeader) {
                g_replayInf->m_dataHeader->m_date = static_cast<int64_t>(std::time(nullptr));
                g_replayInf->m_dataHeader->m_lastStage = kClearedStage;
            }
            m_nameEntry.start(g_scoreInf ? g_scoreInf->m_st.m_name : nullptr);
            setSubState(3);
        }
        return;
    case 3: {
        // The press that chose the slot is not taken as a letter.
        if (m_timer.current() < kWaitFrames) return;
        const int32_t r = m_nameEntry.input(pressed, repeat);
        if (r == NAME_CANCELLED) {
            setSubState(2);
            return;
        }
        if (r != NAME_FINISHED) return;
        const int32_t slot = m_saveSlot >= 0 && m_saveSlot < kNumberedSlots ? m_saveSlot : 0;
        slotName(name, slot);
        ReplayInf::destroy(m_replays[slot]);
        m_replays[slot] = nullptr;
        const bool saved = g_replayInf && g_replayInf->save(name, m_nameEntry.m_text, false) == 0;
        // A save that did not reach the disk is not reported as saved; the
        // slot then shows what the disk still holds.
        playSE(saved ? kSeSaved : kSeNotAllowed);
        m_replays[slot] = ReplayInf::createFromFile(name);
        storeLastName(m_nameEntry.m_text);
        setSubState(2);
        return;
    }
    case 4:
        if (m_timer.current() < kWaitFrames) return;
        deleteScript(kScriptSaveFrame);
        hideTextLayerSprite();
        setState(TITLE_MAIN);
        m_cursor.pop();
        ReplayInf::destroy(g_replayInf);
        g_replayInf = nullptr;
        playMenuMusic("bgm/kiro_01.wav", 0);
        freeReplays();
        return;
    default: return;
    }
}

void TitleInf::drawNameEntry() {
    if (m_subState < 1 || !g_asciiInf) return;
    const ScoreRankingInf* ranking = currentRanking();
    if (!ranking) return;
    char line[160];
    for (int32_t i = 0; i < kScoreRankingSize; ++i) {
        uint32_t color;
        if (m_notRanked) {
            const uint32_t v = 255u - 16u * static_cast<uint32_t>(i);
            color = 0xFF0000FFu | v << 16 | v << 8;
        } else {
            color = i == m_rankPlace ? 0xFFFFFFFFu : 0xFF404040u;
        }
        formatRankingRow(line, sizeof line, i + 1, ranking[i]);
        text(kRankingX, kRankingY + kRowHeight * static_cast<float>(i), color, line);
    }
    if (!m_notRanked && m_subState == 2)
        ::drawNameEntry(m_nameEntry, kRankingNameX, kRankingY + kRowHeight * static_cast<float>(m_rankPlace), kGridX,
                        kGridY);
}

void TitleInf::drawReplaySave() {
    if ((m_subState != 2 && m_subState != 3) || !g_asciiInf) return;
    char line[160];
    for (int32_t i = 0; i < kNumberedSlots; ++i) {
        formatReplayRow(line, sizeof line, i, m_replays[i]);
        text(kSlotX, kSlotY + kSlotRowHeight * static_cast<float>(i), i == m_cursor.m_index ? 0xFFFFFF00u : 0xFF808080u,
             line);
    }
    if (m_subState == 3)
        ::drawNameEntry(m_nameEntry, kSlotNameX, kSlotY + kSlotRowHeight * static_cast<float>(m_saveSlot), kGridX,
                        kGridY);
}
