#pragma once
// The game in progress: the one game-state record that outlives the stages
// (score, lives, bombs, power, the Vog tokens, the player's choices, the
// stage and the run's flags), the small operations that many components call
// on it, the player type index and the static table of the eight stages.
//
// The record lives for the whole program. The title writes the choices, the
// stage loader fills the run values (startRunValues, finishRunValues) and
// every stage component reads and changes it. Main thread only, apart from
// the stage loader on the supervisor's sub-thread.

#include <cstdint>

#include "core/meklib.hpp"

// ---------------------------------------------------------------------------
// Limits

constexpr int32_t kMaxScore = 999999999;  // in units of 10 points
constexpr int32_t kMaxLives = 8;          // 9 only from the practice setting
constexpr int32_t kPracticeMaxLives = 9;
constexpr int32_t kMaxBombs = 9;
constexpr int32_t kPiecesPerLife = 5;     // life pieces count 1 each
constexpr int32_t kPiecesPerBomb = 5;     // bomb pieces count 2 each: three make a bomb
constexpr int32_t kMaxGraze = 99999999;
constexpr int32_t kMinRank = -1024;
constexpr int32_t kMaxRank = 1024;
constexpr int32_t kMaxContinues = 9;

constexpr int kCharacterCount = 3;   // Havri, Ostiva, Pirel
constexpr int kShotTypeCount = 2;    // A, B
constexpr int kPlayerTypeCount = 6;  // character x 2 + shot type
constexpr int kDifficultyCount = 5;  // Easy, Normal, Hard, Lunatic, Extra
constexpr int32_t kDifficultyExtra = 4;
constexpr int kStageCount = 8;       // 0 test stage, 1-6, 7 Extra
constexpr int32_t kStageExtra = 7;

// Sound effects and side-panel notices the operations give.
constexpr int kSeExtend = 18;
constexpr int kSeBomb = 48;
constexpr int32_t kNoticeFullPower = 2;
constexpr int32_t kNoticeExtend = 4;

// Bits of GameStateInf::m_flags.
enum GameStateFlag : uint32_t {
    GAME_SAME_STAGE_RELOAD = 0x1,  // the stage's enemy scripts stay loaded
    GAME_NEXT_STAGE = 0x2,         // the player, the side panel and the other stage objects stay
    GAME_HISCORE_BEATEN = 0x4,
    GAME_CONTINUING = 0x8,
    GAME_PRACTICE = 0x10,
    GAME_DEMO = 0x20,
};

// Fixed-width names of the records: player types (character x 2 + shot
// type) and difficulties, each seven characters.
extern const char* const g_playerTypeNames[kPlayerTypeCount];
extern const char* const g_difficultyNames[kDifficultyCount];

constexpr int32_t playerTypeOf(int32_t character, int32_t shotType) { return character * 2 + shotType; }

// ---------------------------------------------------------------------------
// The side panel's part in the operations

// What the operations show on the side panel. The side panel installs its
// entries in g_gameStatePanel while it exists and removes them when it goes;
// without a side panel (null) the operations only change the record.
struct GameStatePanelInf {
    void (*setLifeIcons)(int32_t lives, int32_t pieces);
    void (*setBombIcons)(int32_t bombs, int32_t pieces);
    void (*showNotice)(int32_t notice);
    void (*shiftTokenIcons)();  // the oldest token icon dropped, the others moved up
};

extern const GameStatePanelInf* g_gameStatePanel;

// ---------------------------------------------------------------------------
// Vog tokens

struct VogTokenInf {
    int32_t m_slots[3];          // colours 1-3, 0 empty, oldest first
    int32_t m_count;             // filled slots shown
    int32_t m_displayState;      // 1-3: that token was just taken; 4: the oldest was dropped
    int32_t m_framesSincePush;   // the game object counts it up each frame of play
    int32_t m_summoned;          // the colour the third token summons, -1 for three different

    // Takes a collected token of colour 1-3. Returns the summoned colour
    // when three equal tokens are held, -1 for three different ones, else 0
    // (also for a token lost while a summon is pending).
    int32_t push(int32_t colour);
    // Empties the slots, their count and display state.
    void clear();
};

// ---------------------------------------------------------------------------
// The game state

struct GameStateInf {
    int32_t m_hiscore;            // tens; raised to m_score whenever it passes it
    int32_t m_score;              // tens, at most kMaxScore
    int32_t m_power;              // m_powerPerLevel..m_maxPower
    VogTokenInf m_tokens;
    int32_t m_pointValue;         // hundredths; at most m_pointValueMax
    TimerInf m_stageTimer;        // 0 at each stage load
    int32_t m_character;          // 0-2
    int32_t m_shotType;           // 0-1
    int32_t m_lives;              // beyond the current one, 0-8 (9 from practice)
    int32_t m_lifePieces;         // 0-4
    int32_t m_bombs;              // 0-9
    int32_t m_bombPieces;         // 0-4
    int32_t m_difficulty;         // 0-4
    int32_t m_savedDifficulty;    // kept while a demo plays
    int32_t m_stage;              // 0-7 (8 while a cleared Extra run is ranked)
    int32_t m_startStage;
    int32_t m_sectionId;          // 0 at stage start, dialogue index + 1, or a card's section
    int32_t m_stageFrame;
    int32_t m_sectionFrame;
    int32_t m_continues;          // 0-9
    int32_t m_hiscoreContinues;
    int32_t m_rank;               // kMinRank..kMaxRank
    int32_t m_maxPower;           // levels x 100, from the shot data
    int32_t m_powerPerLevel;      // 100 from the shot data; also the least power
    int32_t m_extendIndex;        // next row of the score-extend table
    int32_t m_graze;              // at most kMaxGraze
    uint32_t m_flags;             // GameStateFlag bits
    int32_t m_demoIdleFrames;
    int32_t m_demoIndex;
    int32_t m_practiceLives;      // 0 none, 1-9 from the digit key held at practice start
    int32_t m_pointValueBase;
    int32_t m_pointValueMax;

    int32_t playerType() const { return playerTypeOf(m_character, m_shotType); }

    // Adds points (not tens): m_score grows by points / 10, truncated toward
    // zero, and stays at most kMaxScore.
    void addScore(int32_t points);
    // One life more (extend sound and notice); a ninth life is not given.
    void addLife();
    // n life pieces; five make a life. Discarded at 9 lives.
    void addLifePiece(int32_t n);
    void addBomb();
    // Two bomb pieces; five or more make a bomb. Discarded at 9 bombs.
    void addBombPiece();
    void useBomb();
    void resetBombs();  // 2 bombs, at respawn
    // Adds power up to m_maxPower. 1 when a power level was crossed (the
    // caller rebuilds the options), else 0; nothing at full power.
    int32_t addPower(int32_t n);
    // Changes m_rank, kept within kMinRank..kMaxRank.
    void addRank(int32_t delta);

    // The run values of a fresh start (new game, restart, continue, replay
    // start), in two halves around the player's creation: first the stage,
    // difficulty, high score, score, lives, bombs, point value and tokens;
    // then, once the shot data has set m_maxPower and m_powerPerLevel, the
    // power, the high-score flag, the play count (when recording), the
    // extend index and the rank. The caller rebuilds the options after it.
    void startRunValues();
    void finishRunValues(bool recording);
    // At every stage load: the stage counters and timer start at 0.
    void resetStageCounters();
};

// At program start every field is 0 except m_difficulty (1) and
// m_powerPerLevel (1).
extern GameStateInf g_gameStateInf;

// ---------------------------------------------------------------------------
// Stage table

struct StageTableInf {
    int32_t m_stage;
    const char* m_stdFile;      // stage script
    const char* m_enemyAnm;     // enemy sprite file
    const char* m_eclFile;      // enemy script
    const char* m_stageBgm;     // stage music
    const char* m_bossBgm;      // boss music
    const char* m_msgFiles[kPlayerTypeCount];  // dialogue files by player type
    const char* m_logoAnm;      // stage logo sprite file
    int32_t m_stageTrack;       // music-room track numbers (heard flags)
    int32_t m_bossTrack;
};

extern const StageTableInf g_stageTable[kStageCount];
// The row of g_gameStateInf.m_stage; whoever sets the stage sets it too.
extern const StageTableInf* g_curStage;

// Point value of a difficulty's start and its cap, in hundredths.
int32_t pointValueBaseOf(int32_t difficulty);
int32_t pointValueMaxOf(int32_t difficulty);
