#pragma once
// The menu the two script viewers share (the enemy-script viewer and the
// script tester): a file row over the enemy-script files of the data
// folder, a sub row and a quit row, stepped by the same keys and printed at
// the same places.

#include <cstdint>
#include <string>
#include <vector>

#include "core/input_words.hpp"
#include "core/meklib.hpp"
#include "game/ascii.hpp"

// Where the viewers look for script files, and the names they take.
extern const char* g_scriptFolder;  // "../../data"
constexpr const char* kScriptPattern = "*.ecl";

namespace viewermenu {

constexpr uint32_t kConfirm = INPUT_SHOT | INPUT_ENTER;
constexpr uint32_t kLoadingColor = 0xFFFF4040u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

MenuCursorInf wrapping(int32_t count);

// The first frame's set-up: the script files found, the row cursor over
// `rows` rows, the file cursor over the files, a sub cursor of one.
void listFiles(std::vector<std::string>& files, MenuCursorInf& row, int32_t rows, MenuCursorInf& file,
               MenuCursorInf& sub);

// The file name at the cursor, empty when the list has none there.
std::string fileAt(const std::vector<std::string>& files, const MenuCursorInf& file);

// Down or up moves the row cursor; right or left steps the cursor of a row.
void moveRow(MenuCursorInf& row, uint32_t keys);
void moveAcross(MenuCursorInf& cursor, uint32_t keys);

// The file row: the name at the cursor, or "File not found." without one.
void drawFileRow(AsciiInf& text, const std::vector<std::string>& files, const MenuCursorInf& file);
// The quit row and the pointer at the row cursor.
void drawQuitRow(AsciiInf& text, const MenuCursorInf& row);
// "Loading" and the file name at (x, 16), in the loading colour.
void drawLoading(AsciiInf& text, float x, const std::vector<std::string>& files, const MenuCursorInf& file);

}  // namespace viewermenu
