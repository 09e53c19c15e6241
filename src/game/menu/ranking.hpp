#pragma once
// The ten-place rankings after a run and the name grid the player types an
// eight-character name on (the same grid names saved replays). The pause
// object and the title both run the name entry through NameEntryInf.

#include <cstdint>

#include "core/meklib.hpp"

struct ScoreRankingInf;

// The grid: 13 columns by 7 rows; cells 0-87 the name alphabet, then space,
// delete and end.
constexpr int32_t kNameGridColumns = 13;
constexpr int32_t kNameGridRows = 7;
constexpr int32_t kNameGridCells = 91;
constexpr int32_t kNameCellSpace = 88;
constexpr int32_t kNameCellDelete = 89;
constexpr int32_t kNameCellEnd = 90;
constexpr int32_t kNameLength = 8;
extern const char kNameAlphabet[89];  // 88 characters and the terminator
extern const char kDefaultName[kNameLength + 1];  // eight spaces
// The seven-character name of a ranking entry's stage byte (0-9), "Stage ?"
// for any other value.
const char* rankingStageName(uint32_t stage);

// What one frame of name-entry input did.
enum NameEntryResult : int32_t {
    NAME_GOING_ON = 0,
    NAME_FINISHED = 1,   // confirm on the end cell
    NAME_CANCELLED = 2,  // cancel at length 0
};

struct NameEntryInf {
    MenuCursorInf m_grid;          // wrapping, 91 cells
    char m_text[kNameLength + 1];  // always terminated; unused places are spaces
    int32_t m_length;              // 0-8

    // Grid cursor on cell 0; the name starts as the stored one (8 characters,
    // space-padded; null for none): the length is the position after its last
    // non-space character, and a name that is not all spaces puts the cursor
    // on the end cell so that confirming at once reuses it.
    void start(const char* stored);
    // One frame of input (pressed and repeating bits of the live input).
    // Moves play sound effect 10, typing 7, delete and cancel 9.
    int32_t input(uint32_t pressed, uint32_t repeat);
    // Appends a character (or space); at length 8 the last one is replaced.
    void type(char c);
    // Removes the last character (it becomes a space) while there is one.
    void erase();
    // The character a cell types: the alphabet, space for cell 88, 0 for the
    // delete and end cells.
    static char cellChar(int32_t cell);
};

// Inserts the run of g_gameStateInf into the ranking of its player type and
// difficulty: the place 0-9, or -1 when the score does not enter. An equal
// score goes above the older entry. The place gets the default name.
int32_t insertScoreRanking();
// The ranking of the game state's player type and difficulty (none without
// score data).
ScoreRankingInf* currentRanking();
// A finished name entry: the name goes to place `place` of the current
// ranking (when that is a place of it) and is kept as the last name entered.
void storeRankingName(int32_t place, const char* name);
// Keeps the name as the last one entered, the next entry's start.
void storeLastName(const char* name);
// 100 - 100 x the frame-rate counter's ratio of its two frame totals.
float getSlowRate();

// Drawing through the text layer (ascii), shared with the title.
// Text at (x, y) in a colour, printed as it is; the layer's colour is white
// again after it.
void drawMenuText(float x, float y, uint32_t color, const char* text);
// The name at (x, y) with its cursor mark, and the grid from (gx, gy).
void drawNameEntry(const NameEntryInf& entry, float x, float y, float gx, float gy);
// The ten rows of a ranking from (x, y), 18 pixels apart, the place
// highlighted (-1 none), in the pause object's row format.
void drawPauseRanking(const ScoreRankingInf* ranking, int32_t place, float x, float y);
// One ranking row as the pause object prints it, bounded to size.
int32_t formatPauseRankingRow(char* out, int32_t size, int32_t place, const ScoreRankingInf& entry);

// Preloads a music file into slot 0, plays it and marks the track (0-31)
// heard in the score data.
void playMenuMusic(const char* name, int32_t track);
