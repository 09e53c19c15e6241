// The screens from the main menu's start items to a new game: difficulty,
// character, shot type and, for practice, the stage.
#include <cstdio>

#include "core/mother.hpp"
#include "core/screen.hpp"
#include "core/sprtanim.hpp"
#include "game/gamestate.hpp"
#include "game/loading.hpp"
#include "game/menu/title.hpp"
#include "game/menu/title_common.hpp"
#include "game/score.hpp"

using namespace titlemenu;

namespace {

// Runs the difficulty, character, shot and practice screens as small state machines. In each,
// m_subState goes from 0 (build the scripts) through 1 (wait) to 2 (read keys), then to 3 (go on)
// or 4 (go back). The screens use m_cursor as a stack: going on pushes the chosen line and
// cancelling pops the line of the screen before. Choices go to g_gameStateInf for the game and to
// the g_titleLast globals, which place the cursor on a later visit. The shot or practice screen
// ends the path by setting the stage and requesting the game scene.
constexpr int32_t kScriptDifficultyTitle = 110;
constexpr int32_t kScriptCharacterTitle = 111;
constexpr int32_t kScriptShotTitle = 112;
constexpr int32_t kScriptPracticeTitle = 118;
constexpr int32_t kScriptPracticeFrame = 120;
constexpr int32_t kScriptDifficultyMenu = 131;
constexpr int32_t kScriptExtraMenu = 132;
constexpr int32_t kScriptCharacterMenu = 143;
constexpr int32_t kScriptShotMenu = 160;  // + character
constexpr int32_t kFadeFrames = 32;
constexpr int32_t kShotFadePriority = 64;
constexpr int32_t kPracticeFadePriority = 59;

const char* const kPracticeStageNames[7] = {"test   ", "Stage 1", "Stage 2", "Stage 3",
                                            "Stage 4", "Stage 5", "Stage 6"};

bool isExtra() { return g_gameStateInf.m_difficulty == kDifficultyExtra; }

// Every player type cleared the difficulty at least once.
bool clearedByAll(int32_t difficulty) {
    if (!g_scoreInf) return false;
    for (int t = 0; t < kPlayerTypeCount; ++t)
        if (g_scoreInf->m_cr[t].m_clearCount[difficulty] == 0) return false;
    return true;
}

// A start menu of `count` lines, nothing disabled, keeps the line it had
// when that is one of them.
void resetCursor(MenuCursorInf& cursor, int32_t count) {
    cursor.m_count = count;
    cursor.m_disabledCount = 0;
    // Only an index outside the menu is reset: with count 1 a kept index of 2 becomes 0, with
    // count 4 it stays 2.
    if (cursor.m_index < 0 || cursor.m_index >= count) cursor.m_index = 0;
}

// The character and shot menus open alike: their heading, then the menu
// showing the line the cursor kept.
void openChoiceMenu(TitleInf& title, int32_t heading, int32_t menu) {
    title.createScript(heading);
    // moveChoice() and the confirm steps reach the open menu through m_menuScript, since the shot
    // menu's number depends on the character.
    title.m_menuScript = menu;
    title.createScript(menu);
    title.showChoice(menu, 7);
}

// Up or down on a start menu: the move sound and the new line shown (the
// chosen line's interrupt is first + the line).
void moveChoice(TitleInf& title, int32_t first) {
    if (moveCursor(title.m_cursor, g_input.m_livePressed, g_input.m_liveRepeat))
        title.showChoice(title.m_menuScript, first);
}

// The stage has to be stored before the request: MotherInf::switchScene() later calls createGame()
// with a replay mode only and passes no stage.
void startGameAt(int32_t stage) {
    setStage(stage);
    g_mother.requestScene(SCENE_GAME);
}

}  // namespace

// A nonzero m_textLayerSprite means the sprite exists. Cancelling the character screen runs sub
// state 0 of the difficulty screen again with the sprite still there, and this test keeps a second
// one from replacing its id.
void TitleInf::showTextLayerSprite() {
    if (m_textLayerSprite || !g_sprtCtrl || !g_asciiInf || !g_asciiInf->m_anim) return;
    g_sprtCtrl->createSprt(kSpriteLayer, nullptr, g_asciiInf->m_anim, &m_textLayerSprite, kTextLayerScript, 0);
}

void TitleInf::hideTextLayerSprite() {
    if (g_sprtCtrl && m_textLayerSprite) g_sprtCtrl->deleteSprtById(m_textLayerSprite);
    m_textLayerSprite = 0;
}

void TitleInf::closeTextScreen(int32_t frameScript) {
    deleteScript(frameScript);
    hideTextLayerSprite();
    setState(TITLE_MAIN);
    m_cursor.pop();
}

// The three values are set together so that they name one stage. The stage indexes g_stageTable
// directly, so a caller must pass an entry that exists.
void titlemenu::setStage(int32_t stage) {
    GameStateInf& gs = g_gameStateInf;
    gs.m_stage = stage;
    gs.m_startStage = stage;
    g_curStage = &g_stageTable[stage];
}

// ---------------------------------------------------------------------------

void TitleInf::runDifficulty() {
    GameStateInf& gs = g_gameStateInf;
    const uint32_t pressed = g_input.m_livePressed;
    // Picks between the two forms of the screen on each call: one fixed line for the extra
    // difficulty, four lines otherwise. g_titleLastDifficulty must therefore stay unchanged until
    // the screen is left.
    const bool extra = g_titleLastDifficulty == kDifficultyExtra;
    switch (m_subState) {
    case 0:
        showTextLayerSprite();
        resetCursor(m_cursor, extra ? 1 : 4);
        gs.m_difficulty = g_titleLastDifficulty;
        m_menuScript = extra ? kScriptExtraMenu : kScriptDifficultyMenu;
        createScript(m_menuScript);
        showChoice(m_menuScript, 17);
        createScript(kScriptDifficultyTitle);
        // The mark of a difficulty is child 170 + d, so difficulty 2 has child 172. The normal
        // menu stops before the extra difficulty, the extra menu tries them all, and an id of 0 is
        // skipped.
        for (int32_t d = 0; d < (extra ? kDifficultyCount : kDifficultyExtra); ++d)
            if (!clearedByAll(d) && hasScript(m_menuScript)) {
                int32_t mark = g_sprtCtrl->findChildById(&m_sprites[m_menuScript], 170 + d);
                if (mark) g_sprtCtrl->hideSprt(&mark);
            }
        setSubState(1);
        return;
    case 1:
        if (m_timer.current() > 6) setSubState(2);
        return;
    case 2:
        if (!extra) moveChoice(*this, 17);
        if (pressed & kCancel) {
            setSubState(4);
            playSE(kSeCancel);
            deleteScript(kScriptDifficultyTitle);
        } else if (pressed & kConfirm) {
            interruptScript(m_menuScript, 6);
            interruptChild(m_menuScript, extra ? 125 : 121 + m_cursor.m_index, 2);
            setSubState(3);
            playSE(kSeConfirm);
        }
        return;
    case 3:
        if (m_timer.current() < 14) return;
        deleteScript(kScriptDifficultyTitle);
        setState(TITLE_CHARACTER);
        // The chosen line is read before m_index is overwritten with the last character below. The
        // push in between keeps this screen's cursor for the pop when the character screen is
        // cancelled.
        gs.m_difficulty = extra ? kDifficultyExtra : m_cursor.m_index;
        g_titleLastDifficulty = gs.m_difficulty;
        m_cursor.push();
        m_cursor.m_wrap = 1;
        m_cursor.m_count = kCharacterCount;
        m_cursor.m_index = g_titleLastCharacter;
        gs.m_character = g_titleLastCharacter;
        return;
    case 4:
        if (m_timer.current() < 6) return;
        deleteScript(kScriptDifficultyTitle);
        deleteScript(m_menuScript);
        hideTextLayerSprite();
        setState(TITLE_MAIN);
        // The extra menu's index is 0 and would name the first normal difficulty, so
        // m_savedDifficulty is put back instead. Both values are taken before pop() replaces the
        // cursor.
        gs.m_difficulty = extra ? m_savedDifficulty : m_cursor.m_index;
        g_titleLastDifficulty = gs.m_difficulty;
        m_cursor.pop();
        return;
    default: return;
    }
}

void TitleInf::runCharacter() {
    GameStateInf& gs = g_gameStateInf;
    const uint32_t pressed = g_input.m_livePressed;
    switch (m_subState) {
    case 0: {
        resetCursor(m_cursor, kCharacterCount);
        if (isExtra()) {
            bool enabled[kCharacterCount];
            for (int32_t c = 0; c < kCharacterCount; ++c) {
                // The flags are numbered two per character, so character 2 owns flags 4 and 5.
                // Either one is enough to enable the character.
                enabled[c] = extraEndingFlag(2 * c) || extraEndingFlag(2 * c + 1);
                if (!enabled[c]) disable(m_cursor, c);
            }
            const int32_t c = m_cursor.m_index;
            if (!enabled[c]) {
                if (c == 0) m_cursor.m_index = 1;
                else if (c == 1) m_cursor.m_index = enabled[0] ? 0 : 2;
                else m_cursor.m_index = enabled[0] ? 0 : 1;
            }
        }
        openChoiceMenu(*this, kScriptCharacterTitle, kScriptCharacterMenu);
        setSubState(1);
        return;
    }
    case 1:
        if (m_timer.current() > 6) setSubState(2);
        return;
    case 2:
        moveChoice(*this, 7);
        if (pressed & kCancel) {
            setSubState(4);
            playSE(kSeCancel);
        } else if (pressed & kConfirm) {
            // The chosen line addresses children in three groups: with character 1, 141 and 134
            // get interrupt 6 and 137 gets 2, while the other children from 136 up get 1.
            interruptChild(m_menuScript, 140 + m_cursor.m_index, 6);
            interruptChild(m_menuScript, 133 + m_cursor.m_index, 6);
            interruptChild(m_menuScript, 95, 1);
            interruptChild(m_menuScript, 96, 1);
            for (int32_t c = 0; c < kCharacterCount; ++c)
                interruptChild(m_menuScript, 136 + c, c == m_cursor.m_index ? 2 : 1);
            playSE(kSeConfirm);
            setSubState(3);
        }
        return;
    case 3: {
        if (m_timer.current() < 14) return;
        deleteScript(kScriptCharacterTitle);
        setState(TITLE_SHOT);
        // Compared before g_titleLastCharacter is overwritten. A different character starts at
        // shot type 0, while the same one keeps the shot type used last.
        const bool changed = m_cursor.m_index != g_titleLastCharacter;
        gs.m_character = m_cursor.m_index;
        g_titleLastCharacter = gs.m_character;
        m_cursor.push();
        m_cursor.m_count = kShotTypeCount;
        if (changed) g_titleLastShotType = 0;
        m_cursor.m_index = g_titleLastShotType;
        gs.m_shotType = g_titleLastShotType;
        return;
    }
    case 4:
        if (m_timer.current() < 6) return;
        deleteScript(kScriptCharacterMenu);
        deleteScript(kScriptCharacterTitle);
        setState(TITLE_DIFFICULTY);
        gs.m_character = m_cursor.m_index;
        m_cursor.pop();
        g_titleLastCharacter = gs.m_character;
        return;
    default: return;
    }
}

void TitleInf::runShot() {
    GameStateInf& gs = g_gameStateInf;
    const uint32_t pressed = g_input.m_livePressed;
    const int32_t character = gs.m_character >= 0 && gs.m_character < kCharacterCount ? gs.m_character : 0;
    const bool practice = (gs.m_flags & GAME_PRACTICE) != 0;
    switch (m_subState) {
    case 0:
        resetCursor(m_cursor, kShotTypeCount);
        if (isExtra()) {
            const bool a = extraEndingFlag(2 * character) != 0;
            const bool b = extraEndingFlag(2 * character + 1) != 0;
            if (!a) {
                disable(m_cursor, 0);
                if (b) m_cursor.m_index = 1;
            }
            if (!b) {
                disable(m_cursor, 1);
                if (a) m_cursor.m_index = 0;
            }
        }
        openChoiceMenu(*this, kScriptShotTitle, kScriptShotMenu + character);
        setSubState(1);
        return;
    case 1:
        if (m_timer.current() > 6) setSubState(2);
        return;
    case 2:
        moveChoice(*this, 7);
        if (pressed & kCancel) {
            setSubState(4);
            playSE(kSeCancel);
        } else if (pressed & kConfirm) {
            setSubState(3);
            playSE(kSeConfirm);
            // Each character has a block of four child ids from 144, so character 2 with shot type
            // 1 is child 153.
            interruptChild(m_menuScript, 144 + 4 * character + m_cursor.m_index, 6);
            // In practice the stage is still to be chosen, so the music plays on and runPractice()
            // fades it on leaving.
            if (!practice) g_mother.fadeOutBgm(1.0f);
        }
        return;
    case 3:
        if (practice) {
            gs.m_shotType = m_cursor.m_index;
            g_titleLastShotType = gs.m_shotType;
            m_cursor.push();
            deleteScript(kScriptShotTitle);
            setState(TITLE_PRACTICE);
            return;
        }
        // The changed() test is needed beside isAt(10), because a timer that stays at 10 for
        // several frames would otherwise create a fade on each of them.
        if (m_timer.isAt(10) && m_timer.changed()) {
            showLoadingSprite(kLoadingX, kLoadingY);
            ScreenInf::create(SCREEN_FADE_OUT, kFadeFrames, 0, 0, 0, kShotFadePriority);
        }
        if (m_timer.current() >= 40) {
            gs.m_shotType = m_cursor.m_index;
            g_titleLastShotType = gs.m_shotType;
            m_cursor.push();
            setState(TITLE_LEAVING);
            startGameAt(gs.m_difficulty == kDifficultyExtra ? kStageExtra : 1);
        }
        return;
    case 4:
        if (m_timer.current() < 6) return;
        gs.m_shotType = m_cursor.m_index;
        g_titleLastShotType = gs.m_shotType;
        deleteScript(m_menuScript);
        deleteScript(kScriptShotTitle);
        setState(TITLE_CHARACTER);
        m_cursor.pop();
        return;
    default: return;
    }
}

// ---------------------------------------------------------------------------
// Practice stage

namespace {

// Finds the score entry for the current player type and difficulty, with stages counted from 1.
// Null stands for missing score data or a value outside the tables, and both callers treat it as a
// locked stage.
ScorePracticeInf* practiceRecord(int32_t stage) {
    const GameStateInf& gs = g_gameStateInf;
    if (!g_scoreInf || gs.m_difficulty < 0 || gs.m_difficulty >= kScorePracticeDifficulties) return nullptr;
    if (stage < 1 || stage > kScorePracticeStages) return nullptr;
    const int32_t type = gs.playerType();
    if (type < 0 || type >= kPlayerTypeCount) return nullptr;
    return &g_scoreInf->m_cr[type].practice(gs.m_difficulty, stage);
}

// The digit 1-9 of the first digit key held, 0 for none.
int32_t heldDigit() {
    uint8_t keys[256];
    // The result tells how the array is indexed: by key code for 1, by character for other nonzero
    // kinds, and 0 means that no key is read. Bit 0x80 marks a key that is down. Digit 3 is index
    // 4 in the first layout and '3' in the second.
    const int kind = getKeyState(keys);
    for (int32_t d = 1; d <= 9; ++d) {
        const int index = kind == 1 ? 1 + d : '0' + d;  // key codes 2-10, or the keys '1'-'9'
        if (kind != 0 && (keys[index] & 0x80)) return d;
    }
    return 0;
}

}  // namespace

void TitleInf::runPractice() {
    GameStateInf& gs = g_gameStateInf;
    const uint32_t pressed = g_input.m_livePressed;
    switch (m_subState) {
    case 0:
        m_cursor.m_count = kScorePracticeStages;
        m_cursor.m_disabledCount = 0;
        m_cursor.m_index = g_titleLastPracticeStage >= 0 && g_titleLastPracticeStage < kScorePracticeStages
                               ? g_titleLastPracticeStage : 0;
        createScript(kScriptPracticeTitle);
        createScript(kScriptPracticeFrame);
        setSubState(1);
        return;
    case 1:
        if (m_timer.current() > 10) setSubState(2);
        return;
    case 2:
        moveCursor(m_cursor, pressed, g_input.m_liveRepeat);
        if (pressed & kCancel) {
            setSubState(4);
            playSE(kSeCancel);
            g_titleLastPracticeStage = m_cursor.m_index;
        } else if (pressed & kConfirm) {
            const ScorePracticeInf* rec = practiceRecord(m_cursor.m_index + 1);
            // A locked stage leaves the sub state at 2, so the player can go on choosing.
            if (!rec || !rec->m_unlocked) {
                playSE(kSeNotAllowed);
                return;
            }
            setSubState(3);
            playSE(kSeConfirm);
            g_titleLastPracticeStage = m_cursor.m_index;
            gs.m_practiceLives = heldDigit();
        }
        return;
    case 3:
        if (m_timer.isAt(10) && m_timer.changed()) {
            showLoadingSprite(kLoadingX, kLoadingY);
            ScreenInf::create(SCREEN_FADE_OUT, kFadeFrames, 0, 0, 0, kPracticeFadePriority);
        }
        if (m_timer.current() >= 40) {
            const int32_t stage = m_cursor.m_index + 1;
            m_cursor.push();
            setState(TITLE_LEAVING);
            g_mother.fadeOutBgm(6.0f);
            startGameAt(stage);
        }
        return;
    case 4:
        if (m_timer.current() < 6) return;
        deleteScript(kScriptPracticeTitle);
        deleteScript(kScriptPracticeFrame);
        setState(TITLE_SHOT);
        m_cursor.pop();
        return;
    default: return;
    }
}

void TitleInf::drawPractice() {
    if (m_subState != 2 && m_subState != 3) return;
    for (int32_t row = 0; row < kScorePracticeStages; ++row) {
        const ScorePracticeInf* rec = practiceRecord(row + 1);
        const bool unlocked = rec && rec->m_unlocked;
        uint32_t color = 0xFF808080u;
        if (row == m_cursor.m_index) {
            color = unlocked ? 0xFFFFFF00u : 0xFFDFDFDFu;
            // The confirmed row blinks in pairs of timer counts: 2 and 3 are black, 4 and 5 show
            // the yellow again.
            if (m_subState == 3 && (m_timer.current() / 2) % 2) color = 0xFF000000u;
        }
        // The score is printed as eight digits with a fixed 0 behind them, so a stored 12345 shows
        // as 000123450. Nine dashes give a locked row the same width.
        char line[64];
        if (unlocked)
            std::snprintf(line, sizeof line, "%s  %.8u0", kPracticeStageNames[row + 1], rec->m_score);
        else
            std::snprintf(line, sizeof line, "%s  ---------", kPracticeStageNames[row + 1]);
        text(296.0f, 216.0f + 18.0f * static_cast<float>(row), color, line);
    }
}
