// The script viewers' shared menu (see viewer_menu.hpp).
#include "game/menu/viewer_menu.hpp"

#include "platform/system/files.hpp"

// Supplies the cursors, key steps and text rows that the script viewers build their menu from.
// listFiles() fills the file list and sizes the cursors, moveRow() and moveAcross() step them, and
// the draw functions print the file at the cursor. The caller owns the list and the cursors and
// passes them to each call.
const char* g_scriptFolder = "../../data";

namespace viewermenu {

using platform::Vec3;

MenuCursorInf wrapping(int32_t count) {
    MenuCursorInf c;
    c.m_count = count;
    c.m_wrap = 1;
    return c;
}

void listFiles(std::vector<std::string>& files, MenuCursorInf& row, int32_t rows, MenuCursorInf& file,
               MenuCursorInf& sub) {
    files = platform::listDir(g_scriptFolder, kScriptPattern);
    row = wrapping(rows);
    file = wrapping(static_cast<int32_t>(files.size()));
    sub = wrapping(1);
}

std::string fileAt(const std::vector<std::string>& files, const MenuCursorInf& file) {
    const int32_t i = file.m_index;
    // Both bounds are tested because an empty folder gives a cursor with a count of 0 and no entry
    // to read.
    return i >= 0 && i < static_cast<int32_t>(files.size()) ? files[i] : "";
}

void moveRow(MenuCursorInf& row, uint32_t keys) {
    if (keys & INPUT_DOWN)
        row.move(1);
    else if (keys & INPUT_UP)
        row.move(-1);
}

void moveAcross(MenuCursorInf& cursor, uint32_t keys) {
    if (keys & INPUT_RIGHT)
        cursor.move(1);
    else if (keys & INPUT_LEFT)
        cursor.move(-1);
}

void drawFileRow(AsciiInf& text, const std::vector<std::string>& files, const MenuCursorInf& file) {
    const int32_t f = file.m_index;
    // Names come from outside: printed as text.
    if (f >= 0 && f < static_cast<int32_t>(files.size()))
        text.addFormatText(Vec3{42.0f, 16.0f, 0.0f}, "File %s", files[f].c_str());
    else
        text.addText("File not found.", Vec3{42.0f, 16.0f, 0.0f});
}

void drawQuitRow(AsciiInf& text, const MenuCursorInf& row) {
    text.addText("Quit", Vec3{42.0f, 36.0f, 0.0f});
    // Rows are 10 apart from y 16, so row 2 puts the pointer at 36, beside Quit.
    text.addText(">", Vec3{32.0f, 16.0f + 10.0f * static_cast<float>(row.m_index), 0.0f});
}

void drawLoading(AsciiInf& text, float x, const std::vector<std::string>& files, const MenuCursorInf& file) {
    text.m_color = kLoadingColor;
    text.addFormatText(Vec3{x, 16.0f, 0.0f}, "Loading %s", fileAt(files, file).c_str());
    // The colour is left white, whatever it was before the call.
    text.m_color = kWhite;
}

}  // namespace viewermenu
