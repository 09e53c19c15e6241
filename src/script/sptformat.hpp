#pragma once
// Byte layout of script files (SCPT) and the base instruction set. The
// resource and the interpreter in src/script and the assembler in tools/scpt
// both use this header, so the reader and the writer cannot drift apart.
//
// A file is a 36-byte header, an include area of L bytes whose content the
// resource kind defines, N sub offsets (u32, from the start of the file),
// then N zero-terminated sub names in the same order. Each sub is a 16-byte
// header (never interpreted) followed by its instructions back to back.
// Everything is little-endian.

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/system/byte_order.hpp"

namespace scpt {

static_assert(std::endian::native == std::endian::little,
              "script images are read in place as little-endian words");

// File header, 36 bytes.
constexpr uint32_t kHeaderSize = 36;
constexpr char kMagic[4] = {'S', 'C', 'P', 'T'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kOffMagic = 0;         // 4 characters
constexpr uint32_t kOffVersion = 4;       // u16, must be kVersion
constexpr uint32_t kOffIncludeSize = 6;   // u16 include area length L (0 = none)
constexpr uint32_t kOffSubCount = 16;     // u16 sub count N
constexpr uint32_t kSubOffsetSize = 4;    // one u32 per sub

// Each sub begins with this many reserved bytes before its first instruction.
constexpr uint32_t kSubHeaderSize = 16;

// Instruction header, 16 bytes; the arguments follow.
constexpr uint32_t kInstrHeaderSize = 16;
constexpr uint32_t kInstrOffTime = 0;      // s32 frame at which it becomes due
constexpr uint32_t kInstrOffOpcode = 4;    // s16
constexpr uint32_t kInstrOffSize = 6;      // u16 bytes to the next instruction
constexpr uint32_t kInstrOffVarMask = 8;   // u16, bit i: argument i is a variable
constexpr uint32_t kInstrOffRankMask = 10; // u8
constexpr uint32_t kInstrOffArgCount = 11; // u8
constexpr uint32_t kInstrOffArgs = 16;

// Only arguments 0 to 15 can be variables (the mask has 16 bits).
constexpr int kMaxVarArgs = 16;

// Variable reference -1 pops the top value of the stack; other negative
// references name variables of the script's owner.
constexpr int32_t kVarPop = -1;

// A typed call argument: kind bytes, 2 reserved bytes, then the value.
constexpr uint32_t kTypedArgSize = 8;
constexpr uint32_t kTypedOffSource = 0;  // 'i' integer, 'f' or 'g' float
constexpr uint32_t kTypedOffDest = 1;    // 'f' float, anything else integer
constexpr uint32_t kTypedOffValue = 4;

// Tags of typed stack values.
constexpr char kTagInt = 'i';
constexpr char kTagFloat = 'f';

// Base opcodes. Every opcode that is not listed here (2-9, 22-29, 31-39,
// 46-49, above 89, negative) belongs to the script's owner.
enum Opcode : int16_t {
    OP_NOP = 0,
    OP_END = 1,
    OP_RETURN = 10,
    OP_CALL = 11,          // s name, typed args
    OP_JUMP = 12,          // offset, time (constants)
    OP_JUMP_ZERO = 13,     // pop int; jump when 0
    OP_JUMP_NONZERO = 14,  // pop int; jump when not 0
    OP_START = 15,         // s name, typed args: new context with id -1
    OP_START_ID = 16,      // s name, i id, typed args
    OP_KILL = 17,          // i id
    OP_MARK_SET = 18,      // i id
    OP_MARK_CLEAR = 19,    // i id
    OP_MARK_VALUE = 20,    // i id, i value
    OP_KILL_ALL = 21,
    OP_PRINT = 30,         // s format, typed args
    OP_FRAME_ENTER = 40,   // i bytes
    OP_FRAME_LEAVE = 41,
    OP_PUSH_INT = 42,      // i value
    OP_POP_INT = 43,       // i variable
    OP_PUSH_FLOAT = 44,    // f value
    OP_POP_FLOAT = 45,     // f variable
    OP_ADD_INT = 50,
    OP_ADD_FLOAT = 51,
    OP_SUB_INT = 52,
    OP_SUB_FLOAT = 53,
    OP_MUL_INT = 54,
    OP_MUL_FLOAT = 55,
    OP_DIV_INT = 56,
    OP_DIV_FLOAT = 57,
    OP_MOD_INT = 58,
    OP_EQ_INT = 59,
    OP_EQ_FLOAT = 60,
    OP_NE_INT = 61,
    OP_NE_FLOAT = 62,
    OP_LT_INT = 63,
    OP_LT_FLOAT = 64,
    OP_LE_INT = 65,
    OP_LE_FLOAT = 66,
    OP_GT_INT = 67,
    OP_GT_FLOAT = 68,
    OP_GE_INT = 69,
    OP_GE_FLOAT = 70,
    OP_NOT_INT = 71,
    OP_NOT_FLOAT = 72,
    OP_OR = 73,            // logical
    OP_AND = 74,           // logical
    OP_XOR_BITS = 75,
    OP_OR_BITS = 76,
    OP_AND_BITS = 77,
    OP_DEC = 78,           // i variable: push it, then store it - 1
    OP_SIN = 79,
    OP_COS = 80,
    OP_POLAR = 81,         // f x var, f y var, f angle, f length
    OP_WRAP_ANGLE = 82,    // f variable
    OP_WAIT = 83,          // i frames
    OP_NEG_INT = 84,
    OP_NEG_FLOAT = 85,
    OP_SQUARE_SUM = 86,    // f variable, f x, f y
    OP_ANGLE_TO = 87,      // f variable, f x1, f y1, f x2, f y2
    OP_SQRT = 88,
    OP_ANGLE_DIFF = 89,    // f variable, f a, f b
};
constexpr int kLastBaseOpcode = 89;

using le::get16;
using le::get32;
using le::getS32;
using le::getF32;
using le::put16;
using le::put32;
using le::putF32;

// The fields of one instruction header.
struct InstrHeader {
    int32_t time = 0;
    int16_t opcode = 0;
    uint16_t size = kInstrHeaderSize;
    uint16_t varMask = 0;
    uint8_t rankMask = 0xFF;
    uint8_t argCount = 0;
};

// p must hold kInstrHeaderSize bytes.
inline InstrHeader readInstrHeader(const uint8_t* p) {
    InstrHeader h;
    h.time = getS32(p + kInstrOffTime);
    h.opcode = static_cast<int16_t>(get16(p + kInstrOffOpcode));
    h.size = get16(p + kInstrOffSize);
    h.varMask = get16(p + kInstrOffVarMask);
    h.rankMask = p[kInstrOffRankMask];
    h.argCount = p[kInstrOffArgCount];
    return h;
}

// Writes all 16 bytes; the reserved word becomes 0.
inline void writeInstrHeader(uint8_t* p, const InstrHeader& h) {
    std::memset(p, 0, kInstrHeaderSize);
    put32(p + kInstrOffTime, static_cast<uint32_t>(h.time));
    put16(p + kInstrOffOpcode, static_cast<uint16_t>(h.opcode));
    put16(p + kInstrOffSize, h.size);
    put16(p + kInstrOffVarMask, h.varMask);
    p[kInstrOffRankMask] = h.rankMask;
    p[kInstrOffArgCount] = h.argCount;
}

}  // namespace scpt
