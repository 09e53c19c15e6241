// The player-data screen: the ranking, play count, play time and clear
// count of one player type and difficulty, and page by page the card
// history, all from the score data; and the hidden unlock sequence.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "game/gamestate.hpp"
#include "game/menu/title.hpp"
#include "game/menu/ranking.hpp"
#include "game/menu/title_common.hpp"
#include "game/score.hpp"
#include "platform/input/keys.hpp"

using namespace titlemenu;

namespace scan = platform::scan;

// Runs the player-data screen as a small state machine over three cursors: m_cursor picks the
// player type, m_cursor2 the difficulty and m_cursor3 the page. Page 0 is the ranking, which
// drawData prints anew on each call; the later pages are card lists, which printCardPage writes
// into text sprites only when a choice changes. runData must therefore create those sprites before
// it turns to a card page and print again after each change of type, difficulty or page. While one
// particular type and difficulty are chosen, it also follows the keys above, in order, and calls
// unlockAll after the last.
const uint8_t g_unlockKeys[12] = {scan::Q, scan::W, scan::E, scan::R, scan::A, scan::S,
                                  scan::D, scan::C, scan::P, scan::E, scan::W, scan::Q};

namespace {

constexpr int32_t kScriptDataFrame = 114;
constexpr int32_t kScriptCharacterLabel = 193;
constexpr int32_t kScriptShotLabel = 196;
constexpr int32_t kScriptDifficultyLabel = 198;
constexpr int32_t kScriptArrowLeft = 206;
constexpr int32_t kScriptArrowRight = 207;
constexpr int32_t kScriptArrowUp = 208;
constexpr int32_t kScriptArrowDown = 209;
constexpr int32_t kCardRowScript = 25;  // of the system text file, 25-34
constexpr int32_t kCardsPerPage = 10;
constexpr int32_t kCardNameWidth = 42;
constexpr int32_t kUnlockTimeout = 300;

// Scan codes of the letters A-Z, for moving a virtual-key table's letters
// to the device table's places.
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// May return 0; the page count built on it is then 1, the ranking page alone.
int32_t cardsOfDifficulty(int32_t difficulty) {
    int32_t n = 0;
    for (int c = 0; c < kScoreCardCount; ++c)
        if (scoreCardDifficulty(c) == difficulty) ++n;
    return n;
}

// An index outside the table falls back to entry 0, so the score arrays are not read out of bounds
// whatever the cursor holds.
int32_t playerTypeIndex(const MenuCursorInf& c) { return c.m_index >= 0 && c.m_index < kPlayerTypeCount ? c.m_index : 0; }
int32_t difficultyIndex(const MenuCursorInf& c) { return c.m_index >= 0 && c.m_index < kDifficultyCount ? c.m_index : 0; }

}  // namespace

// A card page: the chosen difficulty's cards after those of the pages
// before, one a text sprite; the rows past the last card are cleared.
void TitleInf::printCardPage() {
    // Page 0 has no card sprites, so callers may call this after any change without checking the
    // page.
    if (!g_scoreInf || !g_sprtCtrl || m_cursor3.m_index == 0) return;
    const int32_t difficulty = difficultyIndex(m_cursor2);
    const ScoreCRInf& mine = g_scoreInf->m_cr[playerTypeIndex(m_cursor)];
    const ScoreCRInf& all = g_scoreInf->m_cr[kScoreTotalsChunk];
    // Counts only cards of the chosen difficulty: page 3 skips 10 * (3 - 1) = 20 of them and
    // starts at the 21st.
    int32_t skip = kCardsPerPage * (m_cursor3.m_index - 1);
    int32_t row = 0;
    for (int c = 0; c < kScoreCardCount && row < kCardsPerPage; ++c) {
        if (scoreCardDifficulty(c) != difficulty) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        // The row is used up even when its sprite is missing, so the cards after it keep their
        // places.
        SprtInf* s = g_sprtCtrl->findSprt(m_cardRows[row++]);
        if (!s) continue;
        const ScoreCardInf& card = mine.m_cards[c];
        // The name shows once the totals entry has an attempt, even if the chosen player type has
        // none; the numbers and the capture colour come from the chosen type alone.
        if (all.m_cards[c].m_attempts != 0)
            s->printText(0, card.m_captures ? 0xFFFF80u : 0xEFEFEFu, 0, 0, 0, "No.%3d %-42.42s %4u/%4u", c + 1,
                         all.m_cards[c].m_name, card.m_captures, card.m_attempts);
        else
            s->printText(0, 0x808080u, 0, 0, 0, "No.%3d %.*s %4u/%4u", c + 1, kCardNameWidth,
                         "??????????????????????????????????????????", card.m_captures, card.m_attempts);
    }
    // With 23 cards, page 3 fills three rows and blanks seven, which would otherwise keep the text
    // of page 2.
    for (; row < kCardsPerPage; ++row)
        if (SprtInf* s = g_sprtCtrl->findSprt(m_cardRows[row])) s->printText(0, 0xFFFFFFu, 0, 0, 0, "%s", "");
}

void TitleInf::runData() {
    const uint32_t pressed = g_input.m_livePressed;
    const uint32_t keys = pressed | g_input.m_liveRepeat;
    MenuCursorInf& type = m_cursor;
    MenuCursorInf& diff = m_cursor2;
    MenuCursorInf& page = m_cursor3;
    // Rounds up and adds the ranking page: 23 cards give (23 + 9) / 10 + 1 = 4 pages.
    auto pageCount = [&] { return (cardsOfDifficulty(difficultyIndex(diff)) + kCardsPerPage - 1) / kCardsPerPage + 1; };
    auto showCardRows = [&](bool on) {
        for (int32_t r = 0; r < kCardsPerPage; ++r) {
            // Old sprites go first in both cases, so switching on twice leaves no row sprite
            // without an id to delete it by.
            if (g_sprtCtrl && m_cardRows[r]) g_sprtCtrl->deleteSprtById(m_cardRows[r]);
            m_cardRows[r] = 0;
            if (on && g_sprtCtrl && g_mother.m_textAnm)
                g_sprtCtrl->createSprt(kSpriteLayer, nullptr, g_mother.m_textAnm, &m_cardRows[r], kCardRowScript + r, 0);
        }
    };
    auto deleteLabels = [&] {
        for (int32_t s = kScriptCharacterLabel; s <= 210; ++s) deleteScript(s);
    };
    switch (m_subState) {
    case 0:
        type.m_count = kPlayerTypeCount;
        type.m_index = 0;
        type.m_disabledCount = 0;
        diff = MenuCursorInf{};
        diff.m_count = kDifficultyCount;
        diff.m_wrap = 1;
        diff.m_index = 1;
        page = MenuCursorInf{};
        page.m_wrap = 1;
        // Must follow the setting of the difficulty cursor, which pageCount reads.
        page.m_count = pageCount();
        m_unlockPos = 0;
        m_unlockFrames = 0;
        getKeyState(m_prevKeys);
        showTextLayerSprite();
        createScript(kScriptDataFrame);
        createScript(kScriptCharacterLabel + type.m_index / 2);
        createScript(kScriptShotLabel + type.m_index % 2);
        createScript(kScriptDifficultyLabel + diff.m_index);
        for (int32_t s = kScriptArrowLeft; s <= kScriptArrowDown; ++s) createScript(s);
        for (int32_t s = 203; s <= 205; ++s) createScript(s);
        createScript(210);
        setSubState(1);
        return;
    case 1:
        if (m_timer.current() >= 6) setSubState(2);
        return;
    case 2: {
        const int32_t oldDiff = diff.m_index;
        if (keys & INPUT_UP) {
            diff.move(-1);
            interruptScript(kScriptArrowUp, 2);
        } else if (keys & INPUT_DOWN) {
            diff.move(1);
            interruptScript(kScriptArrowDown, 2);
        }
        if (diff.m_index != oldDiff) {
            playSE(kSeMove);
            deleteScript(kScriptDifficultyLabel + oldDiff);
            createScript(kScriptDifficultyLabel + diff.m_index);
            // Another difficulty may have fewer pages, so a card page goes back to the first one;
            // the ranking page stays.
            if (page.m_index != 0) page.m_index = 1;
            page.m_count = pageCount();
            printCardPage();
        }
        const int32_t oldType = type.m_index;
        if (keys & INPUT_LEFT) {
            type.move(-1);
            interruptScript(kScriptArrowLeft, 2);
        } else if (keys & INPUT_RIGHT) {
            type.move(1);
            interruptScript(kScriptArrowRight, 2);
        }
        if (type.m_index != oldType) {
            playSE(kSeMove);
            // A type is character * 2 + shot, and each half has its own label. Going from type 1
            // to 2 changes both halves, from 0 and 1 to 1 and 0, while going from 2 to 3 changes
            // only the shot label.
            if (oldType / 2 != type.m_index / 2) {
                deleteScript(kScriptCharacterLabel + oldType / 2);
                createScript(kScriptCharacterLabel + type.m_index / 2);
            }
            if (oldType % 2 != type.m_index % 2) {
                deleteScript(kScriptShotLabel + oldType % 2);
                createScript(kScriptShotLabel + type.m_index % 2);
            }
            printCardPage();
        }
        if (difficultyIndex(diff) == kDifficultyExtra && type.m_index == 2) {
            // The unlock sequence.
            if (pressed & (kConfirm | kCancel)) {
                m_unlockPos = 0;
                m_unlockFrames = 0;
            }
            uint8_t now[256];
            // A result of 2 means the table is indexed by virtual-key codes. Letters move to their
            // scan codes, Q from 0x51 to 0x10 for example, and their old places are left clear so
            // that they don't read as other keys. The OR keeps a key already held at the target
            // place.
            if (getKeyState(now) == 2) {
                uint8_t moved[256] = {};
                for (int k = 0; k < 256; ++k)
                    if (!(k >= 'A' && k <= 'Z')) moved[k] = now[k];
                for (int l = 0; l < 26; ++l) moved[kLetterScanCodes[l]] |= now['A' + l];
                std::copy(moved, moved + 256, now);
            }
            bool fresh[256];
            // Only the change from up to down counts, so a held key neither advances the sequence
            // twice nor breaks it.
            for (int k = 0; k < 256; ++k) fresh[k] = (now[k] & 0x80) && !(m_prevKeys[k] & 0x80);
            std::copy(now, now + 256, m_prevKeys);
            if (m_unlockPos < 12) {
                // The expected key wins even if others go down in the same frame. Otherwise a new
                // press among codes 0 to 56 starts over, and that press is not tried as the first
                // key; higher codes are ignored.
                if (fresh[g_unlockKeys[m_unlockPos]]) {
                    ++m_unlockPos;
                    m_unlockFrames = 0;
                } else {
                    for (int k = 0; k < 57; ++k)
                        if (fresh[k]) {
                            m_unlockPos = 0;
                            break;
                        }
                }
            }
            if (m_unlockPos >= 12) {
                unlockAll();
                playSE(kSeUnlocked);
                m_unlockPos = 0;
            }
            // Counts frames since the last right key, so a pause of more than 300 frames drops the
            // progress.
            if (++m_unlockFrames > kUnlockTimeout) {
                m_unlockPos = 0;
                m_unlockFrames = 0;
            }
        }
        if (pressed & kConfirm) {
            // Rows are made while the page is still 0, because printCardPage needs them right
            // after the move. When the move wraps back to page 0, they are deleted again.
            if (page.m_index == 0) showCardRows(true);
            page.move(1);
            if (page.m_index == 0) showCardRows(false);
            printCardPage();
            playSE(kSeConfirm);
        } else if (pressed & kCancel) {
            setSubState(3);
            playSE(kSeCancel);
            // Labels, arrows and card rows go at once; the frame and the text layer stay until
            // sub-state 3 closes them.
            deleteLabels();
            showCardRows(false);
        }
        return;
    }
    case 3:
        if (m_timer.current() < 5) return;
        closeTextScreen(kScriptDataFrame);
        return;
    default: return;
    }
}

void TitleInf::drawData() {
    if (m_subState != 2 || !g_scoreInf || !g_asciiInf) return;
    const int32_t type = playerTypeIndex(m_cursor);
    const int32_t difficulty = difficultyIndex(m_cursor2);
    const ScoreCRInf& cr = g_scoreInf->m_cr[type];
    char line[160];
    if (m_cursor3.m_index == 0) {
        for (int32_t i = 0; i < kScoreRankingSize; ++i) {
            const ScoreRankingInf& r = cr.m_ranking[difficulty][i];
            const uint32_t rg = static_cast<uint32_t>(255 - 16 * i);
            // Blue stays full while red and green drop by 16 a place: row index 3 has 207 (0xCF),
            // giving 0xFFCFCFFF.
            const uint32_t color = 0xFF0000FFu | rg << 16 | rg << 8;
            // The continue count is printed straight after the score as its last digit: 123456
            // with 2 continues reads 1234562.
            const uint32_t tens = r.m_score;
            const uint32_t digit = r.m_continues;
            std::tm t{};
            const std::time_t when = static_cast<std::time_t>(r.m_date);
            // A zero or unconvertible date, or a year that would not fit four digits, selects the
            // dashed line below, as does a stage number of 10 or more.
            const bool dated = r.m_date != 0 && localtime_r(&when, &t) != nullptr && t.tm_year + 1900 <= 9999 &&
                               t.tm_year + 1900 >= 0;
            if (dated && r.m_stage < 10) {
                std::snprintf(line, sizeof line, "%2d  %.8s  %9u%u  %.4d/%.2d/%.2d %.2d:%.2d  %s  %2.1f%%", i + 1,
                              r.m_name, tens, digit, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                              rankingStageName(r.m_stage), static_cast<double>(r.m_slowRate));
            } else {
                std::snprintf(line, sizeof line, "%2d  %.8s  %9u%u  ----/--/-- --:--  Stage -  ---%%", i + 1,
                              r.m_name, tens, digit);
            }
            text(48.0f, 160.0f + 18.0f * static_cast<float>(i), color, line);
        }
    }
    // The counts and times from here on are drawn on the card pages too.
    std::snprintf(line, sizeof line, "    %5u", cr.m_playCount);
    text(328.0f, 378.0f, 0xFFFFFFFFu, line);
    const uint32_t frames = cr.m_playTime;
    // At 60 frames a second, 225000 frames are 1 hour, 62 % 60 = 2 minutes and 3750 % 60 = 30
    // seconds, shown as 1:02:30.
    std::snprintf(line, sizeof line, "%3u:%.2u:%.2u", frames / 216000, frames / 3600 % 60, frames / 60 % 60);
    text(328.0f, 396.0f, 0xFFFFFFFFu, line);
    std::snprintf(line, sizeof line, "    %5u", cr.m_clearCount[difficulty]);
    text(328.0f, 414.0f, 0xFFFFFFFFu, line);
}
