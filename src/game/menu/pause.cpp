/*
 * Runs the in-game menus as one state machine: the pause, the end of a replay, game over and the
 * end of a run. A pause press or an open call freezes play from the idle state; onCalc then moves
 * between states, with one timer pacing the waits and one cursor serving whichever list is open.
 * The cursor is pushed before a question or the slot list takes it over and popped afterwards, so
 * the two must stay paired. Leaving either resumes play with the saved speed or requests another
 * scene, while onDraw adds the text and grabs the frozen field.
 */
#include "game/menu/pause.hpp"

#include <cstdio>
#include <ctime>

#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "core/mainwindow.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/play/front.hpp"
#include "game/play/game.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"

PauseInf* g_pauseInf = nullptr;

namespace {

// Pause counts as a cancel too, so code that treats it separately must consider that the cancel
// branch may already have run on the same frame.
constexpr uint32_t kConfirm = INPUT_SHOT | INPUT_ENTER;
constexpr uint32_t kCancel = INPUT_BOMB | INPUT_PAUSE;
constexpr int32_t kSpriteLayer = 23;
constexpr int32_t kBackScript = 75;          // of the system text file
constexpr int32_t kPauseScript = 102;
constexpr int32_t kPausePlaybackScript = 103;
constexpr int32_t kReplayEndScript = 104;
constexpr int32_t kGameOverScript = 111;
constexpr int32_t kClearedScript = 116;
constexpr int32_t kEndOfRunScript = 117;
constexpr int32_t kBackColorChild = 79;

constexpr int32_t kSeConfirm = 7;
constexpr int32_t kSeCancel = 9;
constexpr int32_t kSeMove = 10;
constexpr int32_t kSePause = 14;
constexpr int32_t kSeSaved = 18;
constexpr int32_t kSeNotAllowed = 17;

constexpr int32_t kPacingMenu = 0;
constexpr int32_t kPacingEndMenu = 1;

constexpr int32_t kSceneTitle = 4;
constexpr int32_t kSceneRestart = 10;
constexpr int32_t kSceneReplayRestart = 11;
constexpr int32_t kSceneContinue = 14;

// Texts of the slot list; indexes from a file are checked before use.
const char* const kDifficultyLetters[kDifficultyCount] = {"E", "N", "H", "L", "X"};
// Indexed by stage number. Stage 8 is a full clear, the value stampReplay stores for it.
const char* const kStageShortNames[10] = {"tst", "St1", "St2", "St3", "St4", "St5", "St6", "Ex ", "All", "ExA"};

bool isPlayback() { return g_gameInf && g_gameInf->m_replayMode == REPLAY_PLAYBACK; }
bool isPractice() { return (g_gameStateInf.m_flags & GAME_PRACTICE) != 0; }

void playSE(int32_t id) { g_soundCtrl.playSE(id); }

// Does nothing for id 0, so callers need not check whether the sprite was created.
void interrupt(int32_t id, int32_t n) {
    if (g_sprtCtrl && id) g_sprtCtrl->interruptSprt(id, n);
}

// Reaches one entry of a menu: the child sprite that runs `script` under the menu sprite. A child
// that is not found is ignored.
void interruptChild(int32_t* handle, int32_t script, int32_t n) {
    if (!g_sprtCtrl || !*handle) return;
    const int32_t child = g_sprtCtrl->findChildById(handle, script);
    if (child) g_sprtCtrl->interruptSprt(child, n);
}

// Clears the caller's id as well, so a second call is harmless and later tests for 0 hold.
void deleteSprite(int32_t* id) {
    if (g_sprtCtrl && *id) g_sprtCtrl->deleteSprtById(*id);
    *id = 0;
}

void setHalt(bool on) {
    if (!g_gameInf) return;
    if (on)
        g_gameInf->m_flags |= GameInf::kFlagHaltPause;
    else
        g_gameInf->m_flags &= ~GameInf::kFlagHaltPause;
}

// A cursor move by up or down, pressed or repeating: true when it moved.
bool moveCursor(MenuCursorInf& cursor, uint32_t pressed, uint32_t repeat) {
    const uint32_t keys = pressed | repeat;
    int32_t delta = 0;
    // Up wins when both directions are held.
    if (keys & INPUT_UP) delta = -1;
    else if (keys & INPUT_DOWN) delta = 1;
    if (delta == 0) return false;
    cursor.move(delta);
    playSE(kSeMove);
    return true;
}

// Replaces the whole list state, including the disabled entries, so disable() must be called after
// it.
void setCursor(MenuCursorInf& c, int32_t count, int32_t index) {
    c.m_count = count;
    c.m_wrap = 1;
    c.m_index = index;
    c.m_prevIndex = index;
    c.m_disabledCount = 0;
}

// Entries beyond the array's capacity are dropped instead of written past its end.
void disable(MenuCursorInf& c, int32_t index) {
    if (c.m_disabledCount < MenuCursorInf::kDepth) c.m_disabled[c.m_disabledCount++] = index;
}

// A slot without a replay, or a replay without its data header, gets the placeholder row.
void printSlotRow(char* out, size_t size, int32_t slot, const ReplayInf* r) {
    const ReplayDataHeaderInf* d = r ? r->m_dataHeader : nullptr;
    if (!d) {
        std::snprintf(out, size, "No.%.2d -------- --/--/-- ------- - St-", slot);
        return;
    }
    std::tm t{};
    const std::time_t when = static_cast<std::time_t>(d->m_date);
    // A date that cannot be converted prints as 00/01/00, since the month is shown plus one.
    if (!localtime_r(&when, &t)) t = std::tm{};
    // Character and shot type come from a file, so both are checked before they are combined; -1
    // leads to the question marks.
    const int32_t type = d->m_character >= 0 && d->m_character < 3 && d->m_shotType >= 0 && d->m_shotType < 2
                             ? playerTypeOf(d->m_character, d->m_shotType) : -1;
    const char* typeName = type >= 0 ? g_playerTypeNames[type] : "???????";
    const char* diff = d->m_difficulty >= 0 && d->m_difficulty < kDifficultyCount ? kDifficultyLetters[d->m_difficulty] : "?";
    const char* stage = d->m_lastStage >= 0 && d->m_lastStage < 10 ? kStageShortNames[d->m_lastStage] : "???";
    // The name comes from the file: eight characters at most, whatever its
    // terminator holds.
    std::snprintf(out, size, "No.%.2d %.8s %.2d/%.2d/%.2d %s %s %s", slot, d->m_name, t.tm_year % 100, t.tm_mon + 1,
                  t.tm_mday, typeName, diff, stage);
}

// The background sprite stands for the frozen stage: the play field as it
// was drawn is copied into its texture (the back buffer holds it by the
// menu's draw, after the final composition).
void grabPlayField(int32_t id) {
    // The sprite tells where the copy goes, as its current sprite entry names the texture. Its
    // index is checked because it selects an element of the file's sprite table.
    SprtInf* s = g_sprtCtrl ? g_sprtCtrl->findSprt(id) : nullptr;
    if (!s || !s->m_file || s->m_spriteIndex < 0 || s->m_spriteIndex >= s->m_file->m_spriteCount) return;
    const SprtDataInf& d = s->m_file->m_sprites[s->m_spriteIndex];
    g_sprtCtrl->grabScreen(SprtGrabInf{d.m_slot, d.m_entry, 32, 16, 384, 448, 0, 0, 384, 448});
}

void onEndOfRunHook() { PauseInf::openEndOfRunMenu(); }
void onReplayEndHook() { PauseInf::openReplayEndMenu(); }

}  // namespace

// A tie leaves the old record alone. The number of continues is taken together with the score, so
// the two describe the same run.
void updateHiscore() {
    GameStateInf& gs = g_gameStateInf;
    if (g_frontInf) g_frontInf->m_displayedScore = gs.m_score;
    if (gs.m_hiscore < gs.m_score) {
        gs.m_hiscore = gs.m_score;
        gs.m_hiscoreContinues = gs.m_continues;
    }
}

// Restarts only the buffers marked m_wasPlaying and clears the mark, so a second call does not
// start them again.
void resumeAllSoundEffects() {
    for (SoundEffectInf& se : g_soundCtrl.m_se) {
        if (!se.m_buffer || !se.m_wasPlaying) continue;
        const uint32_t flags = se.m_row ? se.m_row->m_playFlags : 0;
        se.m_buffer->play(flags);
        se.m_wasPlaying = 0;
    }
}

// ---------------------------------------------------------------------------

int32_t PauseInf::initialize() {
    addCalcTask(onCalc, kCalcPriority);
    addDrawTask(onDraw, kDrawPriority);
    m_cursor = MenuCursorInf{};
    m_rankPlace = -1;
    m_name.start(nullptr);
    // The hooks let play open these menus without calling this class directly. They act through
    // g_pauseInf and do nothing while it is null.
    g_playMenuHooks.openEndOfRunMenu = onEndOfRunHook;
    g_playMenuHooks.openReplayEndMenu = onReplayEndHook;
    return 0;
}

PauseInf::~PauseInf() {
    // A hook is removed only if it is still the one installed here, so one set by somebody else
    // survives.
    if (g_playMenuHooks.openEndOfRunMenu == onEndOfRunHook) g_playMenuHooks.openEndOfRunMenu = nullptr;
    if (g_playMenuHooks.openReplayEndMenu == onReplayEndHook) g_playMenuHooks.openReplayEndMenu = nullptr;
    freeSlots();
    deleteSprite(&m_menuSprite);
    deleteSprite(&m_backSprite);
}

// Must run once per opening, from the idle state: a second call would save the speed 1.0 set here
// as the speed to restore. It also sets m_frontAnm, which the menu sprites need, so it comes
// before their creation.
void PauseInf::freeze(int32_t pacingClass) {
    setHalt(true);
    if (g_sprtCtrl && g_mother.m_textAnm && !m_backSprite)
        g_sprtCtrl->createSprt(kSpriteLayer, nullptr, g_mother.m_textAnm, &m_backSprite, kBackScript, 0);
    // The copy itself waits for onDraw, when the back buffer holds the picture.
    m_grabPending = 1;
    m_frontAnm = g_frontInf ? g_frontInf->m_frontAnm : nullptr;
    stopAllSoundEffects();
    m_savedSpeed = g_gameSpeed.m_speed;
    g_gameSpeed.m_speed = 1.0f;
    m_savedPacing = g_window.m_pacingClass;
    g_window.m_pacingClass = pacingClass;
}

// Undoes freeze except for the background sprite, which the caller deletes.
void PauseInf::resume() {
    setHalt(false);
    resumeAllSoundEffects();
    g_soundCtrl.addSoundQueue(SOUND_CMD_RESUME, "UnPause", 0);
    g_gameSpeed.m_speed = m_savedSpeed;
    g_window.m_pacingClass = m_savedPacing;
}

// Restores speed and pacing but leaves the halt flag set, so play stays stopped until the
// requested scene takes over. It also writes m_state, so callers set their final state after it.
void PauseInf::closeEndMenu() {
    m_state = PAUSE_GAMEOVER_CLOSING;
    m_timer.reset();
    deleteSprite(&m_backSprite);
    deleteSprite(&m_menuSprite);
    g_gameSpeed.m_speed = m_savedSpeed;
    g_window.m_pacingClass = m_savedPacing;
}

void PauseInf::showMenu(int32_t script, int32_t count) {
    deleteSprite(&m_menuSprite);
    if (g_sprtCtrl && m_frontAnm) g_sprtCtrl->createSprt(kSpriteLayer, nullptr, m_frontAnm, &m_menuSprite, script, 0);
    if (g_sprtCtrl && m_menuSprite) g_sprtCtrl->showSprt(&m_menuSprite);
    setCursor(m_cursor, count, 0);
    interrupt(m_menuSprite, 3);
    // Interrupt 7 plus the index tells the menu sprite which entry is marked: 7 for the first, 10
    // for the fourth.
    interrupt(m_menuSprite, 7 + m_cursor.m_index);
}

// Slots already loaded are kept, so reopening the list reads only those that are still null. File
// numbers start at 1: index 0 is "kiro_01.rpy".
void PauseInf::listSlots() {
    char name[32];
    for (int32_t i = 0; i < kReplaySlots; ++i) {
        if (m_slots[i]) continue;
        std::snprintf(name, sizeof name, "kiro_%.2d.rpy", i + 1);
        m_slots[i] = ReplayInf::createFromFile(name);
    }
}

void PauseInf::freeSlots() {
    for (ReplayInf*& r : m_slots) {
        ReplayInf::destroy(r);
        r = nullptr;
    }
}

// Returns -1 for a bad index or when there is no recording, and then leaves the slot untouched.
// The typed name is remembered even if the save fails.
int32_t PauseInf::saveSlot(int32_t index, bool addEndMarker) {
    if (index < 0 || index >= kReplaySlots || !g_replayInf) return -1;
    char name[32];
    std::snprintf(name, sizeof name, "kiro_%.2d.rpy", index + 1);
    const int32_t result = g_replayInf->save(name, m_name.m_text, addEndMarker) == 0 ? 0 : -1;
    // The slot is read again from the disk either way: after a failed save
    // it shows the file that was there before.
    ReplayInf::destroy(m_slots[index]);
    m_slots[index] = ReplayInf::createFromFile(name);
    storeLastName(m_name.m_text);
    return result;
}

void PauseInf::openReplayEndMenu() {
    PauseInf* self = g_pauseInf;
    // Opening is refused unless the machine is idle, which keeps freeze from running twice.
    if (!self || self->m_state != PAUSE_IDLE) return;
    self->m_state = PAUSE_REPLAY_END_OPENING;
    self->m_timer.reset();
    self->m_runTimer.reset();
    self->freeze(kPacingMenu);
    deleteSprite(&self->m_menuSprite);
    if (g_sprtCtrl && self->m_frontAnm)
        g_sprtCtrl->createSprt(kSpriteLayer, nullptr, self->m_frontAnm, &self->m_menuSprite, kReplayEndScript, 0);
    interrupt(self->m_menuSprite, 3);
    g_soundCtrl.addSoundQueue(SOUND_CMD_PAUSE, "Pause", 0);
}

namespace {
void openRunEnd(int32_t state, bool cleared) {
    PauseInf* self = g_pauseInf;
    if (!self || self->m_state != PAUSE_IDLE) return;
    self->m_state = state;
    self->m_timer.reset();
    self->m_runTimer.reset();
    self->freeze(kPacingEndMenu);
    // Written both ways because the flag outlives a menu; a value left from before would choose
    // the wrong look and stage.
    if (cleared)
        self->m_pauseFlags |= PauseInf::kCleared;
    else
        self->m_pauseFlags &= ~PauseInf::kCleared;
    playMenuMusic("bgm/ruvo_17.wav", 17);
}
}  // namespace

void PauseInf::openGameOverMenu() {
    // A replay has no ranking or save to offer, so it goes straight to the title and nothing is
    // frozen.
    if (isPlayback()) {
        g_mother.requestScene(kSceneTitle);
        return;
    }
    // Practice uses the end-of-run path, which records a practice score and whose menu has no
    // entry for a continue.
    openRunEnd(isPractice() ? PAUSE_END_START : PAUSE_GAMEOVER_START, false);
}

void PauseInf::openEndOfRunMenu() { openRunEnd(PAUSE_END_START, true); }

// ---------------------------------------------------------------------------

namespace {

void hideMenu(PauseInf& p) {
    if (g_sprtCtrl && p.m_menuSprite) g_sprtCtrl->hideSprt(&p.m_menuSprite);
}

// Insert the run into the ranking; a cleared Extra stage counts as stage 8
// for the insert only.
int32_t rankRun(PauseInf& p) {
    GameStateInf& gs = g_gameStateInf;
    const int32_t stage = gs.m_stage;
    // The stage is changed only around the insert and put back right after, so the rest of the
    // game still sees 7.
    if ((p.m_pauseFlags & PauseInf::kCleared) && stage == 7) gs.m_stage = 8;
    const int32_t place = insertScoreRanking();
    gs.m_stage = stage;
    p.m_rankPlace = place;
    // The flag records that the run has no place, and the caller goes on to the menu without a
    // name entry.
    if (place < 0) {
        p.m_pauseFlags |= PauseInf::kNotRanked;
        return -1;
    }
    p.m_pauseFlags &= ~PauseInf::kNotRanked;
    p.m_cursor.m_count = 25;
    p.m_cursor.m_wrap = 1;
    p.m_cursor.m_index = place < 24 ? place : 24;
    p.m_name.start(g_scoreInf ? g_scoreInf->m_st.m_name : nullptr);
    return place;
}

// The recording's stamp before a save: the date and the last stage.
void stampReplay(const PauseInf& p) {
    if (!g_replayInf || !g_replayInf->m_dataHeader) return;
    g_replayInf->m_dataHeader->m_date = static_cast<int64_t>(std::time(nullptr));
    // A cleared run outside practice is stored as 8, which the slot list prints as "All";
    // otherwise the current stage is stored.
    g_replayInf->m_dataHeader->m_lastStage =
        (p.m_pauseFlags & PauseInf::kCleared) && !isPractice() ? 8 : g_gameStateInf.m_stage;
}

// Both sprites leave and the closing state resumes play (cursor on 0).
void closeAsResume(PauseInf& p) {
    // PAUSE_CLOSING acts on the cursor index, so 0 is what makes it resume rather than change
    // scene.
    p.m_cursor.m_index = 0;
    interrupt(p.m_menuSprite, 1);
    interrupt(p.m_backSprite, 1);
    p.m_state = PAUSE_CLOSING;
    p.m_timer.reset();
}

// The end-of-run menu: its look says whether the run was cleared.
void showEndMenu(PauseInf& p) {
    p.m_state = PAUSE_END_MENU;
    p.showMenu((p.m_pauseFlags & PauseInf::kCleared) ? kClearedScript : kEndOfRunScript, 3);
}

void showGameOverMenu(PauseInf& p) {
    p.m_state = PAUSE_GAMEOVER_MENU;
    p.showMenu(kGameOverScript, 4);
}

// A ranked run goes to the name entry of `state`, its menu hidden; false
// for a run the ranking does not take.
bool enterRanking(PauseInf& p, int32_t state) {
    if (rankRun(p) < 0) return false;
    hideMenu(p);
    p.m_state = state;
    return true;
}

}  // namespace

int32_t PauseInf::onCalc(void* owner) {
    PauseInf& p = *static_cast<PauseInf*>(owner);
    const uint32_t pressed = g_input.m_livePressed;
    const uint32_t repeat = g_input.m_liveRepeat;
    MenuCursorInf& c = p.m_cursor;
    // Read once for the frame. At the end of a replay there is nothing to resume, so this blocks
    // the keys for resuming and quick restart.
    const bool replayEnd = (p.m_pauseFlags & kReplayEndMode) != 0;

    switch (p.m_state) {
    case PAUSE_IDLE: {
        // The end record opens the menu once; it stays read after that.
        if (g_replayInf && g_replayInf->m_ended && isPlayback() && !(p.m_pauseFlags & kReplayEndMode)) {
            openReplayEndMenu();
            break;
        }
        // A device reset opens the pause like a key press, but has to pass the same conditions
        // below.
        const bool wanted = (pressed & INPUT_PAUSE) || g_mother.hasFlag(MOTHER_DEVICE_RESET);
        if (!wanted || (g_gameStateInf.m_flags & GAME_DEMO) || !g_gameInf) break;
        const funcChainInf* gameTask = g_gameInf->task(0);
        // No pause while the game task is missing or inactive, nor in the first 30 frames of the
        // game timer.
        if (!gameTask || !gameTask->isActive() || g_gameInf->m_timer.current() < 30) break;
        p.m_state = PAUSE_OPENING;
        p.m_timer.reset();
        p.m_runTimer.reset();
        p.freeze(kPacingMenu);
        deleteSprite(&p.m_menuSprite);
        if (g_sprtCtrl && p.m_frontAnm)
            g_sprtCtrl->createSprt(kSpriteLayer, nullptr, p.m_frontAnm, &p.m_menuSprite,
                                   isPlayback() ? kPausePlaybackScript : kPauseScript, 0);
        interrupt(p.m_menuSprite, 3);
        playSE(kSePause);
        g_soundCtrl.addSoundQueue(SOUND_CMD_PAUSE, "Pause", 0);
        break;
    }
    case PAUSE_OPENING:
        if (p.m_timer.current() < 10) break;
        p.m_state = PAUSE_MENU;
        setCursor(c, 4, 0);
        // A replay being played cannot be saved again, so entry 2 is unavailable.
        if (isPlayback()) disable(c, 2);
        // An ordinary pause clears the mode, which restores resume and restart by key.
        p.m_pauseFlags &= ~kReplayEndMode;
        break;
    case PAUSE_REPLAY_END_OPENING:
        if (p.m_timer.current() < 10) break;
        p.m_state = PAUSE_MENU;
        // Starts on entry 1, the title, because entry 0 would resume a replay that has ended.
        setCursor(c, 4, 1);
        disable(c, 2);
        disable(c, 0);
        // Set only once the menu is open; it also stops the idle state from opening this menu
        // again.
        p.m_pauseFlags |= kReplayEndMode;
        break;
    case PAUSE_MENU: {
        if (moveCursor(c, pressed, repeat)) interrupt(p.m_menuSprite, 7 + c.m_index);
        if (pressed & kConfirm) {
            playSE(kSeConfirm);
            // Entries are 0 resume, 1 title, 2 save the replay, 3 restart. During playback 1 and 3
            // skip the question because no run would be lost.
            switch (c.m_index) {
            case 0: closeAsResume(p); break;
            case 1:
                interruptChild(&p.m_menuSprite, 91, 6);
                p.m_state = isPlayback() ? PAUSE_CLOSING : PAUSE_CONFIRM;
                break;
            case 2:
                interruptChild(&p.m_menuSprite, 92, 6);
                p.m_state = PAUSE_CONFIRM_SAVE;
                break;
            case 3:
                interruptChild(&p.m_menuSprite, 93, 6);
                p.m_state = isPlayback() ? PAUSE_CLOSING : PAUSE_CONFIRM;
                break;
            default: break;
            }
            p.m_timer.reset();
        } else if (!replayEnd && (pressed & INPUT_R)) {
            playSE(kSeConfirm);
            interruptChild(&p.m_menuSprite, 93, 6);
            // The quick keys skip the question: they set the index of the matching entry and let
            // PAUSE_CLOSING carry it out, 3 for a restart and 1 for the title.
            p.m_state = PAUSE_CLOSING;
            c.m_index = 3;
            interrupt(p.m_backSprite, 1);
            p.m_timer.reset();
        } else if (pressed & INPUT_Q) {
            playSE(kSeConfirm);
            interruptChild(&p.m_menuSprite, 91, 6);
            p.m_state = PAUSE_CLOSING;
            c.m_index = 1;
            p.m_timer.reset();
        } else if (!replayEnd && (pressed & INPUT_PAUSE)) {
            closeAsResume(p);
        }
        break;
    }
    case PAUSE_CLOSING:
        if (p.m_timer.current() < 12) break;
        p.m_state = PAUSE_IDLE;
        // The index is the menu entry chosen, not an answer to the question; PAUSE_AFTER_CONFIRM
        // pops the cursor before it comes here.
        switch (c.m_index) {
        case 0:
            deleteSprite(&p.m_menuSprite);
            deleteSprite(&p.m_backSprite);
            p.resume();
            break;
        case 1:
            interrupt(p.m_menuSprite, 1);
            interrupt(p.m_backSprite, 1);
            g_mother.requestScene(kSceneTitle);
            break;
        case 3:
            interrupt(p.m_menuSprite, 1);
            interrupt(p.m_backSprite, 1);
            g_mother.requestScene(isPlayback() ? kSceneReplayRestart : kSceneRestart);
            break;
        default: break;
        }
        break;
    case PAUSE_CONFIRM:
    case PAUSE_CONFIRM_SAVE: {
        // Kept from before any reset on this frame, since the pause key check further down needs
        // to know whether the cursor was already pushed.
        const int32_t t = p.m_timer.current();
        // The question takes over the cursor at frame 20, once. It starts on entry 1, the refusal,
        // so a hasty confirm does no harm.
        if (p.m_timer.isAt(20) && p.m_timer.changed()) {
            c.push();
            setCursor(c, 2, 1);
            interrupt(p.m_menuSprite, 14);
        }
        // Answers are accepted 10 frames after the question takes over the cursor; interrupts 15
        // and 16 mark its two entries.
        if (t >= 30) {
            if (p.m_timer.isAt(30) && p.m_timer.changed()) interrupt(p.m_menuSprite, 15 + c.m_index);
            if (moveCursor(c, pressed, repeat)) interrupt(p.m_menuSprite, 15 + c.m_index);
            if (pressed & kConfirm) {
                if (c.m_index == 0) {
                    interruptChild(&p.m_menuSprite, 100, 6);
                    // A yes to saving goes to the slot list; a yes to leaving goes through
                    // PAUSE_AFTER_CONFIRM.
                    p.m_state = p.m_state == PAUSE_CONFIRM_SAVE ? PAUSE_TO_SLOTS : PAUSE_AFTER_CONFIRM;
                    playSE(kSeConfirm);
                } else {
                    interruptChild(&p.m_menuSprite, 101, 6);
                    p.m_state = PAUSE_AFTER_CONFIRM;
                    playSE(kSeCancel);
                }
                p.m_timer.reset();
            } else if (pressed & kCancel) {
                playSE(kSeCancel);
                // The first cancel moves from yes to no; a second one takes the no.
                if (c.m_index == 0) {
                    c.m_index = 1;
                    interrupt(p.m_menuSprite, 15 + c.m_index);
                } else {
                    interruptChild(&p.m_menuSprite, 101, 6);
                    p.m_state = PAUSE_AFTER_CONFIRM;
                    p.m_timer.reset();
                }
            }
        }
        // Esc still closes the pause as a resume, also during the question.
        if (!replayEnd && (pressed & INPUT_PAUSE) && p.m_state != PAUSE_TO_SLOTS) {
            // Before frame 20 the cursor is still that of the menu and nothing was pushed, so
            // popping then would unbalance the stack.
            if (c.m_depth > 0 && t >= 20) c.pop();
            closeAsResume(p);
        }
        break;
    }
    case PAUSE_AFTER_CONFIRM:
        if (p.m_timer.current() < 20) break;
        // Tested before pop, while the index is still the answer. After pop it is the menu entry,
        // which PAUSE_CLOSING or the redrawn menu uses.
        if (c.m_index == 0) {
            interrupt(p.m_menuSprite, 1);
            c.pop();
            p.m_state = PAUSE_CLOSING;
        } else {
            c.pop();
            interrupt(p.m_menuSprite, 7 + c.m_index);
            p.m_state = PAUSE_MENU;
        }
        p.m_timer.reset();
        break;
    case PAUSE_TO_SLOTS:
        if (p.m_timer.current() < 20) break;
        c.pop();  // back to the menu entry the question was about
        p.m_state = PAUSE_SLOTS;
        hideMenu(p);
        // Pushed again at once, so the menu entry lies under the slot list and the cancel branch
        // can restore it.
        c.push();
        setCursor(c, kReplaySlots, 0);
        p.listSlots();
        p.m_timer.reset();
        break;
    case PAUSE_SLOTS:
    case PAUSE_GAMEOVER_SLOTS:
    case PAUSE_END_SLOTS: {
        if (p.m_timer.current() < 10) break;
        moveCursor(c, pressed, repeat);
        if (pressed & kConfirm) {
            p.m_slotIndex = c.m_index;
            // Relies on each name entry state directly following its slot list state in the enum;
            // the name entry returns with minus 1.
            p.m_state = p.m_state + 1;
            stampReplay(p);
            p.m_name.start(g_scoreInf ? g_scoreInf->m_st.m_name : nullptr);
            playSE(kSeConfirm);
            p.m_timer.reset();
        } else if (pressed & kCancel) {
            c.pop();
            // Set up for four entries as both the pause and game over menus have; the end menu
            // lowers the count to 3 below.
            setCursor(c, 4, c.m_index);
            p.freeSlots();
            playSE(kSeCancel);
            if (p.m_state == PAUSE_SLOTS) {
                // Leaving the list of a paused run does not return to the pause: index 1 makes
                // PAUSE_CLOSING request the title.
                c.m_index = 1;
                p.m_state = PAUSE_CLOSING;
            } else {
                p.m_state = p.m_state == PAUSE_GAMEOVER_SLOTS ? PAUSE_GAMEOVER_MENU : PAUSE_END_MENU;
                if (p.m_state == PAUSE_END_MENU) c.m_count = 3;
                if (g_sprtCtrl && p.m_menuSprite) g_sprtCtrl->showSprt(&p.m_menuSprite);
                interrupt(p.m_menuSprite, 7 + c.m_index);
            }
            p.m_timer.reset();
        }
        break;
    }
    case PAUSE_SLOT_NAME:
    case PAUSE_GAMEOVER_SLOT_NAME:
    case PAUSE_END_SLOT_NAME: {
        if (p.m_timer.current() < 10) break;
        const int32_t r = p.m_name.input(pressed, repeat);
        if (r == NAME_FINISHED) {
            // The end marker is requested only when saving from the pause, where the run was
            // broken off.
            p.m_lastSaveResult = p.saveSlot(p.m_slotIndex, p.m_state == PAUSE_SLOT_NAME);
            // A save that did not reach the disk is not reported as saved.
            playSE(p.m_lastSaveResult == 0 ? kSeSaved : kSeNotAllowed);
            // Both outcomes go back to the list, where the slot shows what is now on the disk.
            p.m_state = p.m_state - 1;
            p.m_timer.reset();
        } else if (r == NAME_CANCELLED) {
            p.m_state = p.m_state - 1;
            p.m_timer.reset();
        }
        break;
    }
    case PAUSE_GAMEOVER_START:
        if (p.m_timer.current() < 10) break;
        updateHiscore();
        // A run that earns no place skips the name entry and gets its menu at once.
        if (!enterRanking(p, PAUSE_GAMEOVER_RANKING)) showGameOverMenu(p);
        p.m_timer.reset();
        break;
    case PAUSE_END_START:
        if (p.m_timer.current() < 10) break;
        updateHiscore();
        if (isPractice()) {
            GameStateInf& gs = g_gameStateInf;
            // Stage and difficulty are checked because they select the practice record, whose
            // stages count from 1. The record is replaced only by a higher score.
            if (g_scoreInf && gs.m_difficulty >= 0 && gs.m_difficulty < kScorePracticeDifficulties &&
                gs.m_stage >= 1 && gs.m_stage <= kScorePracticeStages) {
                ScorePracticeInf& rec = g_scoreInf->m_cr[gs.playerType()].practice(gs.m_difficulty, gs.m_stage);
                if (static_cast<int64_t>(rec.m_score) < gs.m_score) rec.m_score = static_cast<uint32_t>(gs.m_score);
            }
            showEndMenu(p);
        } else if (!enterRanking(p, PAUSE_END_RANKING)) {
            showEndMenu(p);
        }
        p.m_timer.reset();
        break;
    case PAUSE_GAMEOVER_RANKING:
    case PAUSE_END_RANKING: {
        if (p.m_timer.current() < 10) break;
        // Cancelling is not accepted here: the state is left only with a finished name, which is
        // then stored at the place the run was given.
        if (p.m_name.input(pressed, repeat) != NAME_FINISHED) break;
        storeRankingName(p.m_rankPlace, p.m_name.m_text);
        if (p.m_state == PAUSE_GAMEOVER_RANKING)
            showGameOverMenu(p);
        else
            showEndMenu(p);
        p.m_timer.reset();
        break;
    }
    case PAUSE_GAMEOVER_MENU:
    case PAUSE_END_MENU: {
        const bool gameOver = p.m_state == PAUSE_GAMEOVER_MENU;
        if (moveCursor(c, pressed, repeat)) interrupt(p.m_menuSprite, 7 + c.m_index);
        if (pressed & kConfirm) {
            // The entries' child scripts are numbered in order, so entry 0 is 107 and entry 3 is
            // 110.
            interruptChild(&p.m_menuSprite, 107 + c.m_index, 6);
            playSE(kSeConfirm);
            updateHiscore();
            // The end menu has no continue entry, so its items sit one lower than in the game over
            // menu: saving is 1 instead of 2.
            const int32_t saveItem = gameOver ? 2 : 1;
            if (c.m_index == saveItem) {
                p.m_state = gameOver ? PAUSE_GAMEOVER_SLOTS : PAUSE_END_SLOTS;
                hideMenu(p);
                c.push();
                setCursor(c, kReplaySlots, 0);
                p.listSlots();
            } else {
                p.m_state = gameOver ? PAUSE_GAMEOVER_CLOSING : PAUSE_END_CLOSING;
            }
            p.m_timer.reset();
        } else if (pressed & kCancel) {
            playSE(kSeCancel);
            // Cancel only moves the cursor to the entry that leads to the title and does not
            // choose it.
            const int32_t home = gameOver ? 1 : 0;
            if (c.m_index != home) {
                c.m_index = home;
                interrupt(p.m_menuSprite, 7 + c.m_index);
            }
        }
        break;
    }
    case PAUSE_GAMEOVER_CLOSING:
        if (p.m_timer.current() < 12) break;
        p.closeEndMenu();
        // After closeEndMenu, which writes m_state itself. PAUSE_DONE has no case in the switch,
        // so no input is handled and no second scene is requested.
        p.m_state = PAUSE_DONE;
        switch (c.m_index) {
        case 0: g_mother.requestScene((p.m_pauseFlags & kCleared) ? kSceneRestart : kSceneContinue); break;
        case 1:
        case 2: g_mother.requestScene(kSceneTitle); break;
        case 3: g_mother.requestScene(kSceneRestart); break;
        default: break;
        }
        break;
    case PAUSE_END_CLOSING:
        if (p.m_timer.current() < 12) break;
        p.closeEndMenu();
        p.m_state = PAUSE_DONE;
        switch (c.m_index) {
        case 0:
        case 1: g_mother.requestScene(kSceneTitle); break;
        case 2: {
            GameStateInf& gs = g_gameStateInf;
            // A restart after the Extra stage begins there again: the stage, the start stage and
            // the table pointer must all name stage 7 before the scene is requested.
            if (gs.m_stage >= 7) {
                gs.m_stage = 7;
                gs.m_startStage = 7;
                g_curStage = &g_stageTable[7];
            }
            g_mother.requestScene(kSceneRestart);
            break;
        }
        default: break;
        }
        break;
    default: break;
    }
    // Runs after the switch for every state, so a timer reset above is stepped already on the
    // frame of the reset.
    p.m_timer.step();
    p.m_runTimer.step();
    return 1;
}

int32_t PauseInf::onDraw(void* owner) {
    PauseInf& p = *static_cast<PauseInf*>(owner);
    // Done once per freeze, and kept pending while there is no background sprite to receive the
    // picture.
    if (p.m_grabPending && p.m_backSprite) {
        grabPlayField(p.m_backSprite);
        p.m_grabPending = 0;
    }
    if (g_sprtCtrl && p.m_backSprite) {
        SprtInf* child = g_sprtCtrl->findChildByHandle(&p.m_backSprite, kBackColorChild);
        // The script's background colour is passed on to the composition sprite with alpha forced
        // to 255.
        if (child && g_mother.m_composeSprt[2]) g_mother.m_composeSprt[2]->m_color = child->m_color | 0xFF000000u;
    }
    char row[160];
    switch (p.m_state) {
    case PAUSE_SLOTS:
    case PAUSE_GAMEOVER_SLOTS:
    case PAUSE_END_SLOTS:
        for (int32_t i = 0; i < kReplaySlots; ++i) {
            printSlotRow(row, sizeof row, i + 1, p.m_slots[i]);
            drawMenuText(48.0f, 64.0f + 15.0f * static_cast<float>(i), i == p.m_cursor.m_index ? 0xFFFFFF00u : 0xFF808080u,
                     row);
        }
        break;
    case PAUSE_SLOT_NAME:
    case PAUSE_GAMEOVER_SLOT_NAME:
    case PAUSE_END_SLOT_NAME: {
        const float from = 64.0f + 15.0f * static_cast<float>(p.m_slotIndex);
        const int32_t t = p.m_timer.current() < 10 ? p.m_timer.current() : 10;
        // The chosen row slides from its list position to y 224 in 10 frames. Slot index 5 starts
        // at 64 + 75 = 139, is at 181.5 after 5 frames and stops at 224.
        const float y = from + (224.0f - from) * static_cast<float>(t) / 10.0f;
        std::tm now{};
        const std::time_t when = std::time(nullptr);
        if (!localtime_r(&when, &now)) now = std::tm{};
        const GameStateInf& gs = g_gameStateInf;
        const int32_t type = gs.playerType();
        const int32_t stage = gs.m_stage;
        // The ten blanks hold the eight letters of the name and a space on each side, so the
        // columns match printSlotRow. drawNameEntry puts the name being typed into that gap.
        std::snprintf(row, sizeof row, "No.%.2d          %.2d/%.2d/%.2d %s %s %s", p.m_slotIndex + 1, now.tm_year % 100,
                      now.tm_mon + 1, now.tm_mday, type >= 0 && type < kPlayerTypeCount ? g_playerTypeNames[type] : "",
                      gs.m_difficulty >= 0 && gs.m_difficulty < kDifficultyCount ? kDifficultyLetters[gs.m_difficulty] : "",
                      stage >= 0 && stage < 10 ? kStageShortNames[stage] : "");
        drawMenuText(48.0f, y, 0xFFFFFF00u, row);
        drawNameEntry(p.m_name, 102.0f, y, 102.0f, y + 32.0f);
        break;
    }
    case PAUSE_GAMEOVER_RANKING:
    case PAUSE_END_RANKING:
        drawMenuText(48.0f, 64.0f, 0xFFFFFFFFu, "            Score Ranking!!");
        drawPauseRanking(currentRanking(), p.m_rankPlace, 48.0f, 96.0f);
        if (p.m_rankPlace >= 0)
            drawNameEntry(p.m_name, 75.0f, 96.0f + 18.0f * static_cast<float>(p.m_rankPlace), 112.0f, 320.0f);
        break;
    default: break;
    }
    // Shown on the list until another save succeeds, as m_lastSaveResult changes only with a save.
    if ((p.m_state == PAUSE_SLOTS || p.m_state == PAUSE_GAMEOVER_SLOTS || p.m_state == PAUSE_END_SLOTS) &&
        p.m_lastSaveResult != 0)
        drawMenuText(48.0f, 448.0f, 0xFFFF4040u, "The replay could not be saved.");
    return 1;
}
