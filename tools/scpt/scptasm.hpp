#pragma once
// A small assembler for script files (SCPT): builds a file image from lists
// of instructions, with the byte layout and opcodes of script/sptformat.hpp,
// the same header the interpreter reads with.
//
// Arguments are numbered in their stored order (a string or a typed call
// argument counts as one); a variable argument sets its bit in the
// instruction's variable mask. Labels name instructions of the same sub, and
// a label argument becomes the signed byte offset from the instruction that
// carries it to the labelled one (the jump instructions' first argument).

#include <cstdint>
#include <string>
#include <vector>

#include "script/sptformat.hpp"

namespace scpt {

struct Arg {
    enum class Kind { Word, String, Typed, Label };
    Kind kind = Kind::Word;
    bool var = false;
    uint32_t bits = 0;    // a word, or the value of a typed argument
    char source = 'i';    // typed: 'i' integer, 'f' or 'g' float
    char dest = 'i';      // typed: 'f' float, anything else integer
    std::string text;     // a string, or a label name
};

// Constants.
Arg i32(int32_t v);
Arg f32(float v);
Arg str(const std::string& text);
// Variable references: >= 0 a local of the current frame, -1 pops, others
// are the owner's variables.
Arg ivar(int32_t ref);
Arg fvar(float ref);
// Typed call arguments: source kind from the value, destination 'i' or 'f'.
Arg typedInt(int32_t v, char dest);
Arg typedFloat(float v, char dest);
Arg typedIntVar(int32_t ref, char dest);
Arg typedFloatVar(float ref, char dest);
// Byte offset to the instruction carrying this label.
Arg label(const std::string& name);

struct Instr {
    int32_t time = 0;
    int16_t opcode = 0;
    std::vector<Arg> args;
    uint8_t rankMask = 0xFF;
    int argCount = -1;      // -1: the number of args
    int sizeOverride = -1;  // -1: the real size (tests of bad sizes set it)
    std::string label;      // names this instruction
};

// Shorthand for an instruction.
Instr ins(int32_t time, int16_t opcode, std::vector<Arg> args = {});

struct Sub {
    std::string name;
    std::vector<Instr> code;
};

struct Image {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> subOffsets;                 // per sub, in stored order
    std::vector<std::vector<uint32_t>> instrOffsets;  // per sub, per instruction
};

struct File {
    std::vector<uint8_t> include;  // the include area, as it is
    std::vector<Sub> subs;         // stored in this order, names included
    // An enemy script's include area, built in front of `include`: "ANIM"
    // with the animation file names, the zero fill, "ECLI" with the names
    // of included script files. Empty both: no such area.
    std::vector<std::string> anims{};
    std::vector<std::string> scripts{};
};

// The enemy include area of the names (the layout of pack/EnemyScriptParam.hpp).
std::vector<uint8_t> enemyIncludeArea(const std::vector<std::string>& anims, const std::vector<std::string>& scripts);

// Builds the image; error (may be null) gets a message on failure (unknown
// label, include area or instruction too large), and the image is empty.
Image build(const File& file, std::string* error = nullptr);

// Mnemonic of a base or enemy opcode ("push_i", "call", "spawn_rel", ...),
// or null. The string argument of a card instruction is stored scrambled
// with the card-name key, as the game reads it.
const char* mnemonic(int16_t opcode);
// Opcode of a mnemonic, also "opN" for any number N; false when unknown.
bool opcodeOf(const std::string& name, int16_t* opcode);

// Parses the text form used by the command-line tool:
//   # comment
//   include HEX...          raw include area bytes (may repeat)
//   anim "NAME"             an animation file of an enemy script's include area
//   ecli "NAME"             an included enemy script file
//   sub NAME                starts a sub
//   NAME:                   a label for the next instruction
//   TIME MNEMONIC ARGS...   one instruction; options rank=N argc=N
// Arguments: 12 (integer), 1.5 or 2f (float), "text" (string), $4 (integer
// variable), $4.0 (float variable), :loop (label offset), and typed call
// arguments SD:VALUE with S and D in {i, f}, e.g. if:2 or ff:$-1.0.
// false with a message naming the line on error.
bool parseText(const std::string& text, File* file, std::string* error);

}  // namespace scpt
