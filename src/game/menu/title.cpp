/*
 * Runs the title scene as a state machine, from loading its sprite files to leaving for a demo or
 * quitting. A worker thread loads the two sprite files and then switches on the calc task, which
 * checks the result, counts idle frames, starts the music and runs the current state. The entry
 * state picks the first screen from g_titleReturn; after that the main menu leads to the other
 * states through actOnMainItem. Each state works through sub-states on a shared timer that
 * restarts at every change. Sprites are held as ids in a table indexed by script number, and a
 * script is changed by sending it numbered interrupts.
 */
#include "game/menu/title.hpp"

#include <atomic>
#include <cstring>

#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/screen.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "core/mainwindow.hpp"
#include "game/gamestate.hpp"
#include "game/loading.hpp"
#include "game/menu/title_common.hpp"
#include "game/menu/title_music.hpp"
#include "game/replay.hpp"
#include "game/scene.hpp"
#include "game/score.hpp"
#include "platform/system/clock.hpp"

TitleInf* g_titleInf = nullptr;

// Start and practice fall back to 1 when this holds the extra difficulty or a negative value.
int32_t g_titleLastDifficulty = 1;
int32_t g_titleLastCharacter = 0;
int32_t g_titleLastShotType = 0;
int32_t g_titleLastPracticeStage = 0;
int32_t g_titleReplayPlace = 0;

// Played in turn, one for each demo attempt; startDemo keeps the index within 0-2.
const char* const g_demoReplayNames[3] = {"demo/demo2.rpy", "demo/demo1.rpy", "demo/demo0.rpy"};

namespace {

constexpr int32_t kScriptMenu = 0;
constexpr int32_t kScriptBackground = 99;
constexpr int32_t kScriptLogo = 106;
constexpr int32_t kScriptLogoShown = 107;
// Timer value at which the menu sprites are created. A first entry counts up to it, a later one
// jumps straight there.
constexpr int32_t kMenuAppears = 180;
constexpr int32_t kMenuReady = 190;
constexpr int32_t kLeaveFrames = 20;
constexpr int32_t kMusicFrame = 5;
constexpr const char* kTitleMusic = "bgm/kiro_01.wav";

void setTask(funcChainInf* task, bool on) {
    if (task) task->setActive(on);
}

}  // namespace

// ---------------------------------------------------------------------------
// Score-data questions

bool anyExtraUnlocked() {
    // Without score data nothing counts as unlocked, so the extra item stays disabled.
    if (!g_scoreInf) return false;
    for (int t = 0; t < kPlayerTypeCount; ++t)
        if (g_scoreInf->m_st.isExtraUnlocked(t)) return true;
    return false;
}

uint8_t extraEndingFlag(int32_t playerType) {
    if (!g_scoreInf || playerType < 0 || playerType >= kPlayerTypeCount) return 0;
    // The result is the masked bits themselves, not 0 or 1, so test it against zero.
    return g_scoreInf->m_st.m_endings[kScoreNoContinueEnding + playerType] & SCORE_ENDING_NORMAL_OR_HARDER;
}

void unlockAll() {
    if (!g_scoreInf) return;
    // The twelve ending flags, the any-no-continue byte and the three
    // reserved bytes after it.
    std::memset(g_scoreInf->m_st.m_endings, 0x11, kScoreEndingCount);
    g_scoreInf->m_st.m_noContinueSeen = 0x11;
    std::memset(g_scoreInf->m_st.m_reserved23, 0x11, sizeof g_scoreInf->m_st.m_reserved23);
    // Practice stages are numbered from 1, so the inner loop includes its upper bound.
    for (int t = 0; t < kPlayerTypeCount; ++t)
        for (int d = 0; d < kScorePracticeDifficulties; ++d)
            for (int s = 1; s <= kScorePracticeStages; ++s) g_scoreInf->m_cr[t].practice(d, s).m_unlocked = 1;
}

// ---------------------------------------------------------------------------
// Life cycle

int32_t TitleInf::createScene() { return create() ? 0 : -1; }

int32_t TitleInf::initialize() {
    g_window.m_pacingClass = 0;
    addCalcTask(onCalc, kCalcPriority);
    addDrawTask(onDraw, kDrawPriority);
    // Started after both tasks are registered, because the loader's last act is to switch on the
    // calc task. The draw task waits for the entry state.
    m_loader.start(loaderThread, this);
    return 0;
}

TitleInf::~TitleInf() {
    // The loader writes the file pointers and reads the sprite control, so it must have ended
    // before anything below is released. Its wait loop watches the stop request and does not hold
    // this up.
    m_loader.stop();
    releaseMusicRoom();
    m_listStop = 1;
    m_listThread.stop();
    removeTasks();
    if (g_sprtCtrl) {
        // No sprite may outlive the file it draws from: the next scene's
        // first calc removes them before anything reads the file.
        for (int32_t slot : {kTitleSlot, kTitleVSlot})
            if (SprtGroupInf* file = g_sprtCtrl->anim(slot)) g_sprtCtrl->deleteSprtsOfAnim(file);
        // Taken by reference, so that each id is cleared in the array as its sprite goes.
        for (int32_t& row : m_cardRows) {
            if (row) g_sprtCtrl->deleteSprtById(row);
            row = 0;
        }
        hideTextLayerSprite();
        g_sprtCtrl->releaseAnim(kTitleSlot);
        g_sprtCtrl->releaseAnim(kTitleVSlot);
    }
    m_titleAnm = nullptr;
    m_titleVAnm = nullptr;
    freeReplays();
    if (g_sprtCtrl && m_vSprite) g_sprtCtrl->deleteSprtById(m_vSprite);
    m_vSprite = 0;
}

uint32_t TitleInf::loaderThread(void* arg) {
    auto* self = static_cast<TitleInf*>(arg);
    self->m_titleAnm = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kTitleSlot, "title.anm") : nullptr;
    self->m_titleVAnm = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kTitleVSlot, "title_v.anm") : nullptr;
    if (!self->m_titleAnm || !self->m_titleVAnm) {
        g_log.printError("Data is corrupt.\r\n");
        // The scene request is the main thread's: the calc makes it.
        std::atomic_ref<int32_t>(self->m_loaderFailed).store(1, std::memory_order_release);
        // The calc is switched on after a failure too, since it is the one that reads the flag and
        // requests the quit. The flag is stored first, so the calc's first run sees it.
        setTask(self->task(0), true);
        return 0;
    }
    self->m_cursor.m_wrap = 1;
    g_screenEffectCancel = 0;
    if (g_loadingInf) {
        // Holds the title back until the loading screen has run its signature frames, polling
        // every 16 ms. A close request or a stop request ends the wait early; the signature slot
        // is released either way.
        while (g_loadingInf->frameCount() < kSignatureFrames) {
            if (g_mother.hasFlag(MOTHER_CLOSE_REQUEST) || self->m_loader.m_stopRequest.load()) break;
            platform::sleepMs(16);
        }
        if (g_sprtCtrl) g_sprtCtrl->releaseAnim(LoadingInf::kSignatureSlot);
    }
    // The calc sets the pacing class on its first frame (the frame loop
    // reads it on the main thread).
    setTask(self->task(0), true);
    return 0;
}

// Only records the change: the new state's handler runs on the next calc unless the caller runs it
// directly, as the entry state does. m_prevState lets runMain tell a return from the options apart
// from other returns.
void TitleInf::setState(int32_t state) {
    m_prevState = m_state;
    m_state = state;
    m_subState = 0;
    m_timer.reset();
}

void TitleInf::setSubState(int32_t sub) {
    // The timer restarts with the sub-state, so its frame limits count from the change. Set a
    // special start value after this call, not before.
    m_subState = sub;
    m_timer.reset();
}

// ---------------------------------------------------------------------------
// Sprites

int32_t* TitleInf::createScript(int32_t script) {
    if (script < 0 || script >= kScriptSlots || !g_sprtCtrl || !m_titleAnm) return nullptr;
    // A script has one slot, so an older sprite of the same script is deleted first; otherwise its
    // id would be overwritten and the sprite could no longer be reached from the table.
    if (m_sprites[script]) g_sprtCtrl->deleteSprtById(m_sprites[script]);
    m_sprites[script] = 0;
    return g_sprtCtrl->createSprt(kSpriteLayer, nullptr, m_titleAnm, &m_sprites[script], script, 0);
}

void TitleInf::deleteScript(int32_t script) {
    if (script < 0 || script >= kScriptSlots) return;
    if (g_sprtCtrl && m_sprites[script]) g_sprtCtrl->deleteSprtById(m_sprites[script]);
    m_sprites[script] = 0;
}

bool TitleInf::hasScript(int32_t script) {
    if (script < 0 || script >= kScriptSlots || !g_sprtCtrl || !m_sprites[script]) return false;
    // A sprite can end without the table knowing. Its stale id is cleared here, so this question
    // also tidies the slot, and the interrupt helpers that ask it first do not address a sprite
    // that is gone.
    if (!g_sprtCtrl->checkSprt(&m_sprites[script])) m_sprites[script] = 0;
    return m_sprites[script] != 0;
}

void TitleInf::interruptScript(int32_t script, int32_t n) {
    if (hasScript(script)) g_sprtCtrl->interruptSprt(m_sprites[script], n);
}

void TitleInf::interruptScriptNow(int32_t script, int32_t n) {
    if (hasScript(script)) g_sprtCtrl->interruptSprtNow(m_sprites[script], n);
}

void TitleInf::showChoice(int32_t script, int32_t first) {
    interruptScriptNow(script, 3);
    // The interrupt number carries the choice: with first 7 and the cursor on item 2, the script
    // gets 9.
    interruptScript(script, first + m_cursor.m_index);
}

void TitleInf::interruptChild(int32_t parent, int32_t child, int32_t n) {
    // A missing parent or child is ignored, so callers may send interrupts without knowing whether
    // the menu exists yet.
    if (!hasScript(parent)) return;
    const int32_t id = g_sprtCtrl->findChildById(&m_sprites[parent], child);
    if (id) g_sprtCtrl->interruptSprt(id, n);
}

void TitleInf::setChildSprite(int32_t parent, int32_t child, int32_t sprite, bool shown) {
    if (!hasScript(parent)) return;
    int32_t id = g_sprtCtrl->findChildById(&m_sprites[parent], child);
    if (!id) return;
    // The image is changed before the sprite is shown, so the old one does not appear.
    g_sprtCtrl->setSpriteById(&id, sprite);
    if (shown)
        g_sprtCtrl->showSprt(&id);
    else
        g_sprtCtrl->hideSprt(&id);
}

// ---------------------------------------------------------------------------
// Tasks

int32_t TitleInf::onCalc(void* owner) {
    auto* self = static_cast<TitleInf*>(owner);
    GameStateInf& gs = g_gameStateInf;
    // The flag makes this block run once. The pacing class is set here and not in the loader
    // because it belongs to the main thread.
    if (!self->m_loaderSeen) {
        // The loader has just finished (it switched this task on).
        self->m_loaderSeen = 1;
        if (std::atomic_ref<int32_t>(self->m_loaderFailed).load(std::memory_order_acquire)) {
            g_mother.requestScene(SCENE_QUIT);
            return CHAIN_NEXT;
        }
        g_window.m_pacingClass = 1;
    }
    // Idle frames count only in the main menu, so time spent in other states adds nothing. A held
    // key among the low 16 input bits sets the count back to 0.
    if (self->m_state == TITLE_MAIN) {
        ++gs.m_demoIdleFrames;
        if (g_input.m_live & 0xFFFFu)
            gs.m_demoIdleFrames = 0;
        else if (gs.m_demoIdleFrames >= kDemoIdleFrames)
            self->startDemo();
    }
    if (self->m_musicPending) {
        // The entry state raises the pending flag after this block has run, so counting starts on
        // the next calc and the fifth count loads and plays the track.
        if (++self->m_musicCountdown >= kMusicFrame) {
            g_mother.loadBgm(0, kTitleMusic);
            g_mother.playBgm(0, 0);
            if (g_scoreInf) g_scoreInf->m_st.m_musicHeard[0] = 1;
            self->m_musicPending = 0;
            self->m_musicCountdown = 0;
        }
    }
    // The state runs before the timer steps, so a value set during a state can be tested in that
    // same frame before it moves on.
    self->runState();
    self->m_timer.step();
    return CHAIN_NEXT;
}

int32_t TitleInf::onDraw(void* owner) {
    auto* self = static_cast<TitleInf*>(owner);
    switch (self->m_state) {
    case TITLE_PRACTICE: self->drawPractice(); break;
    case TITLE_DATA: self->drawData(); break;
    case TITLE_REPLAY: self->drawReplay(); break;
    case TITLE_NAME_ENTRY: self->drawNameEntry(); break;
    case TITLE_REPLAY_SAVE: self->drawReplaySave(); break;
    default: break;
    }
    return CHAIN_NEXT;
}

void TitleInf::startDemo() {
    GameStateInf& gs = g_gameStateInf;
    gs.m_flags = (gs.m_flags & ~0x40u) | GAME_DEMO;
    // An index outside 0-2 falls back to 0 before it reaches the name table.
    const int32_t index = gs.m_demoIndex >= 0 && gs.m_demoIndex < 3 ? gs.m_demoIndex : 0;
    std::snprintf(g_replayName, sizeof g_replayName, "%s", g_demoReplayNames[index]);
    ReplayInf* demo = ReplayInf::createFromFile(g_replayName);
    // Advanced before the load is checked, so a demo that cannot be read is passed over next time.
    // After index 2 comes 0.
    gs.m_demoIndex = (index + 1) % 3;
    gs.m_demoIdleFrames = 0;
    if (!demo || !demo->m_dataHeader) {
        // No demo to show: the title stays, the idle count starts again.
        ReplayInf::destroy(demo);
        gs.m_flags &= ~static_cast<uint32_t>(GAME_DEMO);
        return;
    }
    // Looks for the first stage the replay holds. kStageCount means none was found, and the check
    // before g_curStage is set keeps that value out of the stage table.
    int32_t stage = kStageCount;
    for (int s = 0; s < kStageCount; ++s)
        if (demo->m_stageHeaders[s]) {
            stage = s;
            break;
        }
    gs.m_startStage = stage;
    gs.m_stage = stage;
    if (stage < kStageCount) g_curStage = &g_stageTable[stage];
    g_mother.requestScene(SCENE_REPLAY_FROM_TITLE);
    // Saved before the demo's difficulty replaces it; the entry state puts it back when it finds
    // GAME_DEMO still set.
    gs.m_savedDifficulty = gs.m_difficulty;
    const ReplayDataHeaderInf& d = *demo->m_dataHeader;
    gs.m_character = d.m_character;
    gs.m_shotType = d.m_shotType;
    gs.m_difficulty = d.m_difficulty;
    // d refers into the replay, so the replay is destroyed only after its fields are copied.
    ReplayInf::destroy(demo);
    g_titleReturn = 1;
}

void TitleInf::runState() {
    GameStateInf& gs = g_gameStateInf;
    switch (m_state) {
    case TITLE_ENTRY: {
        // Sprites still drawing from these slots are removed before the entry goes on.
        if (g_sprtCtrl) {
            for (int32_t slot : {5, 6, 2, 0})
                if (SprtGroupInf* file = g_sprtCtrl->anim(slot)) g_sprtCtrl->deleteSprtsOfAnim(file);
        }
        hideLoadingSprite();
        if (g_titleReturn == 3) {
            // The game asked for the name entry: nothing of a normal entry.
            setTask(task(1), true);
            // Pushes a main-menu cursor by hand, standing in for the push actOnMainItem makes
            // before a submenu.
            m_cursor.m_count = 10;
            m_cursor.m_index = 0;
            m_cursor.push();
            setState(TITLE_NAME_ENTRY);
            // Back to 1, so the request is used once and the next entry is a normal one.
            g_titleReturn = 1;
            runNameEntry();
            return;
        }
        // Tested before the flag is cleared below. After a demo the music is not started again and
        // the difficulty from before it returns.
        if (gs.m_flags & GAME_DEMO) {
            m_musicPending = 0;
            gs.m_difficulty = gs.m_savedDifficulty;
        } else {
            m_musicPending = 1;
            m_musicCountdown = 0;
        }
        gs.m_flags &= ~static_cast<uint32_t>(GAME_DEMO);
        setTask(task(1), true);
        if (g_titleReturn == 2) {
            m_firstEntry = 0;
            m_cursor.m_count = 10;
            // The pushed cursor stands on the replay item, as if the player had chosen it in the
            // main menu.
            m_cursor.m_index = TITLE_ITEM_REPLAY;
            m_cursor.push();
            setState(TITLE_REPLAY);
            g_titleReturn = 1;
            runReplay();
            return;
        }
        m_firstEntry = g_titleReturn == 0;
        // A return with the extra difficulty set puts the cursor on the extra item. runMain can
        // still move it to practice if GAME_PRACTICE is set.
        if (!m_firstEntry && gs.m_difficulty == kDifficultyExtra) m_cursor.m_index = TITLE_ITEM_EXTRA;
        g_titleReturn = 1;
        setState(TITLE_MAIN);
        runMain();
        return;
    }
    case TITLE_MAIN: runMain(); return;
    case TITLE_LEAVING:
        g_mother.requestScene(SCENE_QUIT);
        g_mother.stopMusic();
        return;
    case TITLE_OPTION: runOption(); return;
    case TITLE_KEYCONFIG: runKeyConfig(); return;
    case TITLE_DIFFICULTY: runDifficulty(); return;
    case TITLE_CHARACTER: runCharacter(); return;
    case TITLE_SHOT: runShot(); return;
    case TITLE_PRACTICE: runPractice(); return;
    case TITLE_DATA: runData(); return;
    case TITLE_REPLAY: runReplay(); return;
    case TITLE_NAME_ENTRY: runNameEntry(); return;
    case TITLE_REPLAY_SAVE: runReplaySave(); return;
    case TITLE_MUSIC_ROOM: runMusicRoom(*this); return;
    default: return;
    }
}

// ---------------------------------------------------------------------------
// Main menu

void TitleInf::updateMainItems() {
    for (int32_t i = 0; i < TITLE_ITEM_COUNT; ++i) {
        if (i == m_cursor.m_index) continue;
        // Items above the cursor get 30 and those below get 31. With the cursor on item 2, item 0
        // gets 30 through children 3 and 11, and item 3 gets 31 through children 6 and 14. The
        // chosen item is skipped, as the parent script is told of it separately.
        const int32_t n = i < m_cursor.m_index ? 30 : 31;
        interruptChild(kScriptMenu, 3 + i, n);
        interruptChild(kScriptMenu, 11 + i, n);
    }
    // Sent after the loop, so that 29 is the last interrupt a locked extra item receives.
    if (!anyExtraUnlocked()) {
        interruptChild(kScriptMenu, 3 + TITLE_ITEM_EXTRA, 29);
        interruptChild(kScriptMenu, 11 + TITLE_ITEM_EXTRA, 29);
    }
}

void TitleInf::runMain() {
    GameStateInf& gs = g_gameStateInf;
    const uint32_t pressed = g_input.m_livePressed;
    const uint32_t repeat = g_input.m_liveRepeat;
    switch (m_subState) {
    case 0:
        m_menuScript = kScriptMenu;
        m_cursor.m_count = TITLE_ITEM_COUNT;
        // Emptied before the item is disabled again, because this sub-state runs on each return to
        // the menu and the extra item may have been unlocked meanwhile.
        m_cursor.m_disabledCount = 0;
        if (!anyExtraUnlocked()) titlemenu::disable(m_cursor, TITLE_ITEM_EXTRA);
        if (gs.m_flags & GAME_PRACTICE) {
            m_cursor.m_index = TITLE_ITEM_PRACTICE;
            gs.m_flags &= ~static_cast<uint32_t>(GAME_PRACTICE);
        }
        setSubState(1);
        if (m_firstEntry) {
            createScript(kScriptBackground);
            createScript(kScriptLogo);
            m_firstEntry = 0;
        } else {
            if (!hasScript(kScriptBackground)) createScript(kScriptBackground);
            // Going to the options does not send the background its interrupt 3 in actOnMainItem,
            // so coming back from there needs no 2.
            if (m_prevState != TITLE_OPTION) interruptScript(kScriptBackground, 2);
            // The logo is created again only if neither version is left. After the options it is
            // still there; after the items up to the music room its ids were cleared.
            if (!hasScript(kScriptLogo) && !hasScript(kScriptLogoShown)) createScript(kScriptLogoShown);
            // Must follow setSubState, which resets the timer. The fall-through matters as well:
            // case 1 tests for exactly this value, and the timer steps at the end of the frame.
            m_timer.set(kMenuAppears);
        }
        [[fallthrough]];
    case 1:
        // An exact match, so the menu is created once and not on each frame up to kMenuReady.
        if (m_timer.current() == kMenuAppears) {
            createScript(kScriptMenu);
            if (!m_vSprite && g_sprtCtrl && m_titleVAnm)
                g_sprtCtrl->createSprt(kSpriteLayer, nullptr, m_titleVAnm, &m_vSprite, 0, 0);
            updateMainItems();
        }
        if (m_timer.current() > kMenuReady) {
            setSubState(2);
            interruptScript(kScriptMenu, 3);
            // The opening choice uses its own range of interrupts: item 2 gives 19 here, while a
            // later move to it gives 9 through showChoice.
            interruptScript(kScriptMenu, 17 + m_cursor.m_index);
            updateMainItems();
        }
        return;
    case 2:
        if (titlemenu::moveCursor(m_cursor, pressed, repeat)) {
            showChoice(kScriptMenu, 7);
            updateMainItems();
        }
        if (pressed & titlemenu::kCancel) {
            titlemenu::playSE(titlemenu::kSeCancel);
            // Cancel works in two steps: the first press moves the cursor to the quit item, and a
            // press there leaves.
            if (m_cursor.m_index == TITLE_ITEM_QUIT) {
                setSubState(4);
                return;
            }
            m_cursor.m_index = TITLE_ITEM_QUIT;
            showChoice(kScriptMenu, 7);
            updateMainItems();
            return;
        }
        if (pressed & titlemenu::kConfirm) {
            interruptScript(kScriptMenu, 6);
            if (m_cursor.m_index <= TITLE_ITEM_MUSIC) {
                titlemenu::playSE(titlemenu::kSeConfirm);
                interruptScript(kScriptLogo, 1);
                interruptScript(kScriptLogoShown, 1);
                if (g_sprtCtrl && m_vSprite) g_sprtCtrl->interruptSprt(m_vSprite, 1);
                // The logos have been told to leave but are not deleted. Clearing their ids makes
                // hasScript report none, so the next return to the menu creates a new logo.
                m_sprites[kScriptLogo] = 0;
                m_sprites[kScriptLogoShown] = 0;
            } else {
                titlemenu::playSE(m_cursor.m_index == TITLE_ITEM_OPTION ? titlemenu::kSeConfirm : titlemenu::kSeCancel);
            }
            setSubState(4);
        }
        return;
    case 4:
        // Input is no longer read in this sub-state; the choice takes effect after 20 frames.
        if (m_timer.current() >= kLeaveFrames) actOnMainItem();
        return;
    default: return;
    }
}

void TitleInf::actOnMainItem() {
    GameStateInf& gs = g_gameStateInf;
    const int32_t item = m_cursor.m_index;
    // Saved so a submenu can return to this item. Quitting has nothing to return to.
    if (item != TITLE_ITEM_QUIT) m_cursor.push();
    if (item != TITLE_ITEM_OPTION && item != TITLE_ITEM_QUIT) interruptScriptNow(kScriptBackground, 3);
    auto toDifficulty = [&](int32_t difficulty, int32_t index) {
        gs.m_difficulty = difficulty;
        m_cursor.m_index = index;
        setState(TITLE_DIFFICULTY);
    };
    switch (item) {
    case TITLE_ITEM_START:
    case TITLE_ITEM_PRACTICE: {
        if (item == TITLE_ITEM_PRACTICE)
            gs.m_flags |= GAME_PRACTICE;
        else
            gs.m_flags &= ~static_cast<uint32_t>(GAME_PRACTICE);
        // An earlier extra game leaves the extra difficulty here, which the normal list does not
        // offer, so the cursor would start out of place. Such a value becomes 1.
        if (g_titleLastDifficulty >= kDifficultyExtra || g_titleLastDifficulty < 0) g_titleLastDifficulty = 1;
        toDifficulty(g_titleLastDifficulty, g_titleLastDifficulty);
        return;
    }
    case TITLE_ITEM_EXTRA:
        gs.m_flags &= ~static_cast<uint32_t>(GAME_PRACTICE);
        // Kept before toDifficulty overwrites it with the extra difficulty. The cursor then starts
        // at 0 and not at the difficulty's own number, as it does for start and practice.
        m_savedDifficulty = gs.m_difficulty;
        g_titleLastDifficulty = kDifficultyExtra;
        toDifficulty(kDifficultyExtra, 0);
        return;
    case TITLE_ITEM_REPLAY: setState(TITLE_REPLAY); return;
    case TITLE_ITEM_DATA: setState(TITLE_DATA); return;
    case TITLE_ITEM_MUSIC: setState(TITLE_MUSIC_ROOM); return;
    case TITLE_ITEM_OPTION: setState(TITLE_OPTION); return;
    // Quit ends up here; TITLE_LEAVING makes the scene request on the next calc.
    default: setState(TITLE_LEAVING); return;
    }
}
