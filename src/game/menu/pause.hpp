#pragma once
// The in-game menu object: the pause menu, the menu shown when a replay
// ends, the game-over menu with its continue and the end-of-run menu after a
// cleared Extra stage or a finished practice, with the ranking name entry
// and the replay-save screens they lead to. The game object creates it with
// the other stage objects, switches its tasks on at the stage start and
// destroys it with the game. An open menu freezes play through the game
// object's halt bit (GameInf::kFlagHaltPause) and leaves play by requesting
// a scene.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "game/menu/ranking.hpp"

struct ReplayInf;
struct SprtGroupInf;

struct PauseInf;
extern PauseInf* g_pauseInf;

// The states of the menu object.
enum PauseState : int32_t {
    PAUSE_IDLE = 0,
    PAUSE_OPENING = 1,
    PAUSE_REPLAY_END_OPENING = 2,
    PAUSE_MENU = 3,
    PAUSE_CLOSING = 4,
    PAUSE_CONFIRM = 5,          // return to the title or restart
    PAUSE_AFTER_CONFIRM = 6,
    PAUSE_CONFIRM_SAVE = 7,     // save the replay and leave
    PAUSE_TO_SLOTS = 8,
    PAUSE_SLOTS = 9,
    PAUSE_SLOT_NAME = 10,
    PAUSE_GAMEOVER_START = 13,
    PAUSE_GAMEOVER_MENU = 14,
    PAUSE_GAMEOVER_SLOTS = 16,
    PAUSE_GAMEOVER_SLOT_NAME = 17,
    PAUSE_GAMEOVER_RANKING = 18,
    PAUSE_GAMEOVER_CLOSING = 19,
    PAUSE_END_START = 21,
    PAUSE_END_MENU = 22,
    PAUSE_END_SLOTS = 23,
    PAUSE_END_SLOT_NAME = 24,
    PAUSE_END_RANKING = 25,
    PAUSE_END_CLOSING = 26,
    PAUSE_DONE = 27,
};

struct PauseInf : ManagerInf<PauseInf, g_pauseInf> {
    static constexpr int32_t kCalcPriority = 9;
    static constexpr int32_t kDrawPriority = 61;
    static constexpr int32_t kReplaySlots = 25;

    // Bits of m_pauseFlags.
    static constexpr uint32_t kReplayEndMode = 0x1;
    static constexpr uint32_t kCleared = 0x2;   // the end-of-run menu after a clear
    static constexpr uint32_t kNotRanked = 0x4;

    // Registers both tasks inactive and resets the menu cursor; installs the
    // side panel's hooks (g_playMenuHooks). 0.
    int32_t initialize();
    // Destroys the listed replays and the sprites, removes the hooks.
    ~PauseInf();

    // Switches both tasks on (the game object's stage start).
    void enableTasks() { setTasksActive(true); }

    // Replay playback read the end record, or a recorded practice ended in
    // playback: the replay-ended menu.
    static void openReplayEndMenu();
    // No life left: the game-over menu (in playback: back to the title).
    static void openGameOverMenu();
    // The closing dialogue of the Extra stage or of a practice stage.
    static void openEndOfRunMenu();

    // Leaves the pause: play, the sound effects, the game speed and the
    // pacing class go on as before.
    void resume();

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    // ---- state
    int32_t m_state;
    TimerInf m_timer;       // restarted by most transitions
    TimerInf m_runTimer;    // only runs
    MenuCursorInf m_cursor; // menus, confirmation, slot lists, the ranking place
    NameEntryInf m_name;    // the grid cursor and the name being typed
    int32_t m_menuSprite;
    int32_t m_backSprite;
    SprtGroupInf* m_frontAnm;  // the side panel's sprite file (the menus are its scripts)
    uint32_t m_pauseFlags;
    float m_savedSpeed;
    int32_t m_savedPacing;
    int32_t m_rankPlace;    // the ranking place being named, -1 none
    int32_t m_slotIndex;    // the replay slot being named
    int32_t m_lastSaveResult;  // 0 saved, -1 failed (shown on the slot list)
    int32_t m_grabPending;  // the next draw copies the play field into the background
    ReplayInf* m_slots[kReplaySlots];  // load-only replays of "kiro_01.rpy".."kiro_25.rpy"

    // ---- steps shared by the menus (pause.cpp)
    void freeze(int32_t pacingClass);
    void closeEndMenu();
    void showMenu(int32_t script, int32_t count);
    void listSlots();
    void freeSlots();
    // Saves the run's replay into slot index (0-24) under the typed name;
    // 0 saved, -1 not (the slot's previous file stays whole).
    int32_t saveSlot(int32_t index, bool addEndMarker);
};

// The side panel's shown score := the score; the high score := the score
// when it is higher.
void updateHiscore();
// Restarts every sound effect that stopAllSoundEffects found playing.
void resumeAllSoundEffects();
