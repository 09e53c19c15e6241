#pragma once
// Builds dialogue files (.msg) in memory, from instruction lists or from a
// text form of the scripts; texts are given plain and stored scrambled.
//
// Text form, one instruction a line ('#' starts a comment):
//
//   script                    # starts the next script (0, 1, ...)
//   0   player_portrait
//   0   player_speaks
//   10  text_next "Good evening."
//   10  wait 300
//   40  music_fade_time 1.5
//   50  end
//
// An instruction is its time, its name (or opcode number) and the argument
// its opcode takes: an integer, a float, a byte or a quoted text (escapes
// \" \\ \n and \xNN for raw bytes).

#include <cstdint>
#include <string>
#include <vector>

#include "game/play/msgformat.hpp"

namespace msgbuild {

struct Instr {
    uint16_t time = 0;
    uint8_t opcode = 0;
    std::vector<uint8_t> args;  // as stored (texts already scrambled)
};
using Script = std::vector<Instr>;

Instr op(uint16_t time, uint8_t opcode);
Instr opInt(uint16_t time, uint8_t opcode, int32_t value);
Instr opFloat(uint16_t time, uint8_t opcode, float value);
Instr opByte(uint16_t time, uint8_t opcode, uint8_t value);
// The text is stored scrambled with its terminator.
Instr opText(uint16_t time, uint8_t opcode, const std::string& plain);

// The stored (scrambled) form of a text, terminator included.
std::vector<uint8_t> scrambleText(const std::string& plain);

// The file and where its parts went.
struct Built {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> scriptStart;  // file offset of each script
};
// The table of scripts (8 bytes each, the offset in the second word), then
// the scripts back to back.
Built build(const std::vector<Script>& scripts);

// The name of an opcode in the text form ("op<N>" for unknown ones) and the
// opcode of a name (-1 when unknown).
std::string opcodeName(uint8_t opcode);
int opcodeOf(const std::string& name);

// Reads the text form. 0, or -1 with a message naming the line.
int parse(const std::string& text, std::vector<Script>* out, std::string* error);

}  // namespace msgbuild
