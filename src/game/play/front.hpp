#pragma once
// The side panel: the in-game display around and over the play field. It
// shows the score and high score, power, point value and graze, the life and
// bomb icons with their pieces, the Vog token slots, notices (extend, full
// power, card bonus), the stage-clear bonus, the stage logo, the boss's life
// bar, name plate, countdown and position marker, and counts down to the
// ending after an all clear. It rolls the displayed score, follows it with
// the high score and gives the score extends.
//
// It also owns the stage's dialogue file and the dialogue runner m_msg: a
// dialogue runs while m_msg is set, and the player, enemies, items and the
// Vog test exactly that (isMsgRunning).
//
// One instance (g_frontInf) during play; it survives a next-stage change,
// its stage data reloaded by loadStageData. Main thread, apart from its
// creation by the stage loader.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"

struct MsgInf;
class EnemyInf;
struct FrontInf;
extern FrontInf* g_frontInf;

// Bits of FrontInf::m_panelFlags.
enum FrontPanelFlag : uint32_t {
    FRONT_TOKENS_FADED = 0x1,       // the token display faded (player in the lower-left corner)
    FRONT_MARKER_STAGE_MASK = 0x6,  // the boss marker's stage 0-3
    FRONT_MARKER_STAGE_SHIFT = 1,
    FRONT_BAR_FADED = 0x8,          // the boss bar faded (player in the upper-left corner)
    FRONT_ALL_CLEAR = 0x10,         // the all-clear countdown to the ending runs
    FRONT_NO_EXTENDS = 0x20,        // score extends are off
    FRONT_RELEASED = 0x1C0,         // set by the destructor
    FRONT_STAGE_CLEAR_WAIT = 0x200, // the stage-clear wait runs
};

// Notice kinds of FrontInf::showNotice.
enum FrontNoticeKind : int32_t {
    FRONT_NOTICE_BONUS = 0,       // also every kind not below
    FRONT_NOTICE_NO_BONUS = 1,
    FRONT_NOTICE_FULL_POWER = 2,
    FRONT_NOTICE_3 = 3,
    FRONT_NOTICE_EXTEND = 4,
    FRONT_NOTICE_NONE = 5,
    FRONT_NOTICE_6 = 6,
};

// One mark of the boss bar: where a phase ends and its colour.
struct FrontBarMarkInf {
    float m_fraction;
    uint32_t m_colour;
};

struct FrontInf : ManagerInf<FrontInf, g_frontInf> {
    static constexpr int32_t kCalcPriority = 25;
    static constexpr int32_t kDrawIconsPriority = 59;
    static constexpr int32_t kDrawNumbersPriority = 44;
    static constexpr int32_t kAnimSlot = 5;       // front.anm
    static constexpr int32_t kLogoSlot = 27;      // the stage logo file
    static constexpr int32_t kTextSlot = 0;       // text.anm (system texts)
    static constexpr int32_t kSpriteLayer = 23;
    static constexpr int kIconCount = 8;
    static constexpr int kPanelSpriteCount = 23;
    static constexpr int kBossStarCount = 10;
    static constexpr int kBonusDigitCount = 8;
    static constexpr int kBarMarkCount = 4;
    static constexpr int32_t kStageClearWait = 120;  // frames the game object waits after a stage clear
    static constexpr int32_t kMaxRollStep = 578910;  // tens
    static constexpr int32_t kRollDivisor = 32;

    // Indices into m_panelSprites.
    static constexpr int kLifeIcon0 = 0;
    static constexpr int kBombIcon0 = 8;
    static constexpr int kCountdownDigit0 = 16;  // two digits
    static constexpr int kTokenFrame = 18;
    static constexpr int kTokenSlot0 = 19;       // three slots
    static constexpr int kBossMarker = 22;

    // --- Life cycle (create() and deleteGlobal() come from ManagerInf)
    // Loads front.anm into slot 5 and the stage data, registers the three
    // tasks inactive. 0, or -1 after "Data is corrupt." when a file is missing.
    int32_t initialize();
    ~FrontInf();

    // The current stage row's logo file (slot 27) and dialogue file of the
    // player type; the dialogue image kept from the previous side panel is
    // taken instead when there is one. 0, or -1 after "Data is corrupt.".
    int32_t loadStageData();
    // Before a next-stage change: frees m_msg and, unless the game-state
    // flags keep them, the logo slot and the dialogue file.
    void releaseStageData();
    // The stage start: switches the tasks on and builds the panel sprites.
    void startStage();

    // --- Game-state display
    void setLifeIcons(int32_t count, int32_t pieces);
    void setBombIcons(int32_t count, int32_t pieces);
    void showNotice(int32_t kind, int32_t value);
    // Once per frame (by the game object): the score roll, the high score
    // and the score extends.
    void updateScore();
    void showStageClear();
    void endStageClear();
    void showStageTitle();
    // Every option of the player retracts (the stage-clear instruction).
    void retractOptions();

    // --- Vog tokens. mode -1 only refreshes the slot colours; 0-2 also
    // animates that slot and the summon sprite.
    void showTokens(int32_t mode);
    void blinkTokens(bool on);
    void shiftTokens();

    // --- Dialogue
    // Starts script n of the stage's dialogue file in place of any running
    // one (instruction 418 of the enemy scripts).
    void startMsg(int32_t n);
    bool isMsgRunning() const { return m_msg != nullptr; }
    // The runner has released the enemy scripts waiting for it (instruction
    // 419 waits while a dialogue runs and this is false).
    bool isMsgReleased() const;

    // --- Tasks
    static int32_t onCalc(void* owner);
    static int32_t onDrawIcons(void* owner);
    static int32_t onDrawNumbers(void* owner);

    void calc();
    void drawNumbers();

    // Decodes a card time kept by the boss cards into seconds and
    // hundredths; 999 and 99 when its check fails.
    static void decodeCardTime(int32_t encoded, int32_t* seconds, int32_t* hundredths);

    // --- State (in this order)
    funcChainInf* m_calcTask;
    funcChainInf* m_drawIconsTask;
    funcChainInf* m_drawNumbersTask;
    SprtInf m_panelSprites[kPanelSpriteCount];
    int32_t m_firstTokenSlot;  // 0-2
    SprtInf m_bonusDigits[kBonusDigitCount];
    SprtInf m_bonusCommas[2];
    int32_t m_noticeSprite;
    int32_t m_notice2Sprite;
    int32_t m_namePlateSprite;
    int32_t m_bossStarSprites[kBossStarCount];
    int32_t m_stageClearSprite;
    int32_t m_stageClearPartner;
    int32_t m_difficultySprites[2];
    int32_t m_cardTimeSprite;
    int32_t m_cardTimeOn;
    int32_t m_clearBonusSprite;
    int32_t m_stageStartSprite;
    TimerInf m_timer;
    int32_t m_displayedScore;  // tens
    int32_t m_scoreRollStep;   // tens
    SprtGroupInf* m_logoAnm;
    float m_barShown;          // boss bar fraction shown
    float m_barTarget;
    int32_t m_bossLife;
    FrontBarMarkInf m_barMarks[kBarMarkCount];  // set by enemy instructions 411 and 427
    int32_t m_bossStars;       // boss markers to show (enemy instruction 440)
    uint32_t m_panelFlags;     // FrontPanelFlag bits
    TimerInf m_stageClearTimer;
    MsgInf* m_msg;             // the running dialogue, or none
    uint8_t* m_msgFile;        // the stage's .msg image (malloc'd)
    uint32_t m_msgFileSize;
    int32_t m_bossCountdown;   // seconds, -1 none (the enemy's phase timer)
    int32_t m_bossCountdownHundredths;
    int32_t m_prevBossCountdown;
    SprtGroupInf* m_frontAnm;  // slot 5
    int32_t m_clearBonus;      // points
    int32_t m_allClearCounter;
    int32_t m_bossFlash;       // the boss's main sprite flashes (set by the enemy)

private:
    // The boss the panel shows: boss slot 0, unless the enemy manager holds
    // its enemies or a dialogue runs.
    EnemyInf* bossShown() const;
    bool bossMarkerShown() const;
    void calcBoss(EnemyInf& boss, const platform::Vec3& player);
    void calcBossMarker(const platform::Vec3& player);
};

// The menus that end a run from the stage play (the pause menu's end-of-run
// and replay-end menus). The pause menu installs its operations while it
// exists; a null entry does nothing.
struct PlayMenuHooksInf {
    void (*openEndOfRunMenu)();
    void (*openReplayEndMenu)();
};
extern PlayMenuHooksInf g_playMenuHooks;

// The point value as shown: value / 100 rounded down to a multiple of 10.
int32_t roundPointValue(int32_t value);
// The stage number + 1 while below 7; g_curStage follows.
void advanceStageNumber();
