#pragma once
// The title scene: one object with one state machine whose states are the
// title's screens (main menu, game start menus, options and key
// configuration, player data, replay menu). It starts the title music and
// the idle demo play, and leaves by requesting a scene: 7 (a new game),
// 13 (replay or demo playback) or 3 (quit).
//
// The scene switch creates it for scene 4 and destroys it when the game,
// the ending or program end replaces it. Its loader thread loads the two
// title sprite files and waits for the loading screen's signature to have
// been shown long enough before the calc task runs; everything else runs on
// the main thread, apart from the replay menu's list thread.

#include <atomic>
#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "game/ascii.hpp"
#include "game/menu/ranking.hpp"

struct ReplayInf;
struct SprtGroupInf;

struct TitleInf;
extern TitleInf* g_titleInf;

enum TitleState : int32_t {
    TITLE_ENTRY = 0,
    TITLE_MAIN = 1,
    TITLE_LEAVING = 2,
    TITLE_OPTION = 3,
    TITLE_KEYCONFIG = 4,
    TITLE_DIFFICULTY = 5,
    TITLE_CHARACTER = 6,
    TITLE_SHOT = 7,
    TITLE_PRACTICE = 8,
    TITLE_DATA = 10,
    TITLE_REPLAY = 11,
    TITLE_MUSIC_ROOM = 13,
    TITLE_NAME_ENTRY = 14,
    TITLE_REPLAY_SAVE = 15,
};

// Main menu items.
enum TitleItem : int32_t {
    TITLE_ITEM_START = 0,
    TITLE_ITEM_EXTRA = 1,
    TITLE_ITEM_PRACTICE = 2,
    TITLE_ITEM_REPLAY = 3,
    TITLE_ITEM_DATA = 4,
    TITLE_ITEM_MUSIC = 5,
    TITLE_ITEM_OPTION = 6,
    TITLE_ITEM_QUIT = 7,
    TITLE_ITEM_COUNT = 8,
};

struct TitleInf final : TaskInf, ManagerInf<TitleInf, g_titleInf> {
    static constexpr int32_t kCalcPriority = 6;
    static constexpr int32_t kDrawPriority = 56;
    static constexpr int32_t kTitleSlot = 24;    // "title.anm"
    static constexpr int32_t kTitleVSlot = 25;   // "title_v.anm"
    static constexpr int32_t kSpriteLayer = 23;
    static constexpr int32_t kScriptSlots = 256;  // sprite ids by "title.anm" script number
    static constexpr int32_t kReplayPlaces = 100;
    static constexpr int32_t kNumberedSlots = 25;
    static constexpr int32_t kUserFiles = 50;
    static constexpr int32_t kDemoIdleFrames = 1800;
    static constexpr int32_t kSignatureFrames = 180;
    static constexpr int32_t kKeyEntries = 5;

    // The scene table's entries: 0, or -1 when the object cannot be made.
    static int32_t createScene();
    static void deleteScene() { deleteGlobal(); }

    // Pacing class 0, both tasks registered inactive, the loader thread
    // started. 0.
    int32_t initialize();
    // Stops the threads, removes the tasks, releases the title sprite files
    // and every listed replay.
    ~TitleInf();
    int32_t getSize() override { return static_cast<int32_t>(sizeof(TitleInf)); }

    static uint32_t loaderThread(void* arg);
    static uint32_t listThread(void* arg);
    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    void setState(int32_t state);
    void setSubState(int32_t sub);

    // ---- sprites of "title.anm", kept by script number
    int32_t* createScript(int32_t script);
    void deleteScript(int32_t script);
    void interruptScript(int32_t script, int32_t n);
    void interruptScriptNow(int32_t script, int32_t n);
    bool hasScript(int32_t script);
    // Interrupt n to the child of script `parent`'s sprite made by script
    // `child` (nothing when there is none).
    void interruptChild(int32_t parent, int32_t child, int32_t n);
    void setChildSprite(int32_t parent, int32_t child, int32_t sprite, bool shown);
    // The menu sprite of the screen (its script number).
    int32_t* menuSprite() { return &m_sprites[m_menuScript]; }
    // A menu shows its choice by resetting its script (interrupt 3) and
    // sending the interrupt of the chosen line (first + the cursor's line).
    void showChoice(int32_t script, int32_t first);

    // ---- screens (one file each)
    void runState();
    void runMain();
    void updateMainItems();
    void actOnMainItem();
    void runDifficulty();
    void runCharacter();
    void runShot();
    void runPractice();
    void drawPractice();
    void runOption();
    void applyVolumes();
    void updateOptionItems();
    void runKeyConfig();
    void showKeys();
    void runData();
    void drawData();
    void printCardPage();
    void runReplay();
    void drawReplay();
    void freeReplays();
    void startDemo();
    void showTextLayerSprite();
    void hideTextLayerSprite();
    // The text screens' way back to the main menu: their frame goes, and
    // the text layer's sprite with it.
    void closeTextScreen(int32_t frameScript);
    // After a game (title-return 3): the ranking name entry, then saving
    // the run's replay (title_name.cpp).
    void runNameEntry();
    void drawNameEntry();
    void runReplaySave();
    void drawReplaySave();

    // ---- state
    int32_t m_state;
    int32_t m_prevState;
    int32_t m_subState;
    MenuCursorInf m_cursor;   // main cursor, pushed by the sub-screens
    MenuCursorInf m_cursor2;  // the sub-screens' second and third cursors
    MenuCursorInf m_cursor3;
    TimerInf m_timer;
    int32_t m_sprites[kScriptSlots];
    int32_t m_vSprite;        // the "title_v.anm" sprite
    int32_t m_menuScript;     // script number of the current menu sprite
    int32_t m_savedDifficulty;  // kept by Extra Start
    SprtGroupInf* m_titleAnm;
    SprtGroupInf* m_titleVAnm;
    int32_t m_musicCountdown;
    int32_t m_musicPending;
    // The loader thread's outcome, read by the calc's first frame.
    int32_t m_loaderFailed;
    int32_t m_loaderSeen;
    int32_t m_firstEntry;
    ThreadInf m_loader;

    // Options: the key configuration's working copy of pad-map entries 0,
    // 1, 2, 3 and 8.
    int16_t m_keys[kKeyEntries];

    // Player data: the unlock sequence and the card rows' text sprites.
    int32_t m_unlockPos;
    int32_t m_unlockFrames;
    uint8_t m_prevKeys[256];
    int32_t m_cardRows[10];   // system-text sprites of the card rows
    int32_t m_textLayerSprite;  // the text layer's script-20 sprite of the text screens

    // Replay menu.
    ReplayInf* m_replays[kReplayPlaces];
    ThreadInf m_listThread;
    std::atomic<int32_t> m_listStop;
    std::atomic<int32_t> m_listReady;
    int32_t m_listRunning;    // a list thread was started and not yet seen finished
    int32_t m_chosenPlace;
    int32_t m_chosenStage;

    // Name entry and replay saving after a game.
    NameEntryInf m_nameEntry;
    int32_t m_rankPlace;   // the run's ranking place, -1 when not ranked
    int32_t m_notRanked;
    int32_t m_saveSlot;    // the replay slot being named (0-24)
};

// Remembered between visits of the title (not saved).
extern int32_t g_titleLastDifficulty;   // initially 1
extern int32_t g_titleLastCharacter;
extern int32_t g_titleLastShotType;
extern int32_t g_titleLastPracticeStage;  // 0-5
extern int32_t g_titleReplayPlace;       // the list place of the last replay started from the menu

// Where the title reads the raw pad buttons (0x80 while held); tests put
// their own pad here.
using TitlePadReader = void (*)(uint8_t (&table)[128]);
extern TitlePadReader g_titlePadButtons;

// The demo replays in the order demo play takes them.
extern const char* const g_demoReplayNames[3];

// Score-data questions of the title screens (false / 0 without score data).
bool anyExtraUnlocked();
uint8_t extraEndingFlag(int32_t playerType);  // the no-continue ending flag masked with 0x10
// Marks every Extra stage and practice stage as available.
void unlockAll();

// The twelve keys of the player-data screen's unlock sequence (key codes of
// the device table).
extern const uint8_t g_unlockKeys[12];
