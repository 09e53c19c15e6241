#pragma once
// Builds shot-data files (.sht) in memory, from records or from text.
//
//   shtbuild::ShtFile f;
//   f.levels = 1;
//   f.tables.resize(4);
//   f.tables[1].push_back({.rate = 4, .damage = 10, .hitWidth = 8, .hitHeight = 16, .angle = -1.5708f, .speed = 12});
//   std::vector<uint8_t> bytes = shtbuild::build(f);
//
// The text form, one statement a line ('#' starts a comment):
//   levels 2                      power levels (the table count follows: 2 x (levels + 1))
//   speed 4 2 2.8 1.4             unfocused, focused, unfocused diagonal, focused diagonal
//   sizes 2 5 60                  hit box size, item pull speed, item box size
//   row 3 16 -8                   unfocused option row 3 at (16, -8)
//   focus 3 8 -16                 focused option row 3
//   table 1                       the following shots go to table 1
//   shot rate=4 delay=0 damage=10 x=0 y=-8 w=8 h=16 angle=-1.5708 speed=12
//        source=0 kind=0 sprite=0 hit=0 sound=-1 spawn=0 update=0 unused=0 hitfn=0
// Fields left out of a shot keep the defaults of Entry.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/play/shtformat.hpp"

namespace shtbuild {

struct Entry {
    int8_t rate = 1;
    int8_t delay = 0;
    int16_t damage = 1;
    float offsetX = 0, offsetY = 0;
    float hitWidth = 8, hitHeight = 8;
    float angle = -1.5707964f;  // straight up
    float speed = 10;
    int8_t source = 0;
    int8_t kind = 0;
    int16_t sprite = 0;
    int16_t hitSprite = 0;
    int16_t sound = -1;
    uint32_t spawnFunc = 0;
    uint32_t updateFunc = 0;
    uint32_t unusedFunc = 0;
    uint32_t hitFunc = 0;
};

struct ShtFile {
    float hitBoxSize = 2.0f;
    float itemPullSpeed = 5.0f;
    float itemBoxSize = 60.0f;
    float speed[4] = {4.0f, 2.0f, 2.828f, 1.414f};
    int32_t levels = 4;
    int32_t powerPerLevel = 100;
    std::array<sht::OptionRow, sht::kOptionRowCount> rows{};  // unfocused row r is rows[r], focused rows[r + 10]
    std::vector<std::vector<Entry>> tables;  // each written with its terminator
    int32_t tableCount = -1;                 // written count; -1: tables.size()

    void setUnfocusedRow(int32_t r, float x, float y) { rows.at(static_cast<size_t>(r)) = {x, y}; }
    void setFocusedRow(int32_t r, float x, float y) {
        rows.at(static_cast<size_t>(r + sht::kFocusedRowShift)) = {x, y};
    }
};

// Header, directory, then the tables in order, each ended by an entry whose
// rate is -1.
std::vector<uint8_t> build(const ShtFile& file);
// The bytes of one entry as the file holds them.
std::vector<uint8_t> entryBytes(const Entry& e);

// Reads the text form; false with a message naming the line on an error.
bool parse(const std::string& text, ShtFile* out, std::string* error);

}  // namespace shtbuild
