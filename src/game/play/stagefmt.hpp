#pragma once
// Byte layout of stage files (.std). The reader (stage_load.cpp) and the
// builder in tools/std both use this header. Little-endian; every offset
// counts from the start of the file.
//
// Header (144 bytes, then the object offsets), objects (a fixed part, then
// quads one after another, ended by a quad of negative type), the instance
// list (ended by a negative object index) and the script (instructions, ended
// by one of negative time).

#include <cstdint>

#include "core/sprtanimfmt.hpp"

namespace stdfile {

using anm::get16;
using anm::get32;
using anm::getF32;
using anm::put16;
using anm::put32;
using anm::putF32;

// Header.
constexpr uint32_t kOffObjectCount = 0;     // i16
constexpr uint32_t kOffQuadCount = 2;       // i16, one sprite instance per quad
constexpr uint32_t kOffInstanceOffset = 4;  // u32
constexpr uint32_t kOffScriptOffset = 8;    // u32
constexpr uint32_t kOffReserved = 12;       // u32
constexpr uint32_t kOffAnimName = 16;       // char[128], NUL-terminated
constexpr uint32_t kAnimNameSize = 128;
constexpr uint32_t kOffObjectOffsets = 144; // u32 [object count]
constexpr uint32_t kHeaderSize = 144;

// Object: fixed part, then the quads.
constexpr uint32_t kObjOffId = 0;       // i16
constexpr uint32_t kObjOffLayer = 2;    // i8, 0-11
constexpr uint32_t kObjOffFlags = 3;    // u8
constexpr uint32_t kObjOffOrigin = 4;   // f32 x3
constexpr uint32_t kObjOffSize = 16;    // f32 x3 (w, h, d), centred on the origin
constexpr uint32_t kObjOffQuads = 28;
constexpr int32_t kLayerCount = 12;     // 0-7 the first draw pass, 8-11 the second
constexpr int32_t kFirstPassLayers = 8;

// Quad (the size field gives the step to the next one).
constexpr uint32_t kQuadOffType = 0;    // i16: 0 sprite quad, > 0 skipped, < 0 ends the list
constexpr uint32_t kQuadOffSize = 2;    // i16
constexpr uint32_t kQuadOffScript = 4;  // i16, of the stage's animation file
constexpr uint32_t kQuadOffSprite = 6;  // i16, written at load
constexpr uint32_t kQuadOffPos = 8;     // f32 x3, relative to the instance
constexpr uint32_t kQuadOffWidth = 20;  // f32, 0 keeps the sprite's width
constexpr uint32_t kQuadOffHeight = 24; // f32
constexpr uint32_t kQuadSize = 28;      // the least a quad may step
// The end marker of a quad list needs only its type.
constexpr uint32_t kQuadEndSize = 4;

// Instance (16 bytes), a list ended by a negative object index.
constexpr uint32_t kInstOffObject = 0;  // i16
constexpr uint32_t kInstOffFlags = 2;   // u16
constexpr uint32_t kInstOffPos = 4;     // f32 x3
constexpr uint32_t kInstanceSize = 16;
constexpr uint32_t kInstanceEndSize = 2;

// Instruction: i32 time, i16 opcode, i16 size of the whole instruction, then
// 4-byte arguments. A negative time ends the script (its header is all that
// must be there).
constexpr uint32_t kInsnOffTime = 0;
constexpr uint32_t kInsnOffOpcode = 4;
constexpr uint32_t kInsnOffSize = 6;
constexpr uint32_t kInsnOffArgs = 8;
constexpr uint32_t kInsnHeaderSize = 8;
constexpr uint32_t kInsnMaxArgs = 16;   // arguments the reader keeps (no opcode takes more than 11)

enum Opcode : int16_t {
    OP_STOP = 0,
    OP_JUMP = 1,            // i32 offset from the script start, i32 time
    OP_POS = 2,             // f32 x, y, z
    OP_POS_INTERP = 3,      // i32 frames, i32 mode, f32 x, y, z
    OP_DIR = 4,
    OP_DIR_INTERP = 5,
    OP_UP = 6,
    OP_FOV = 7,             // f32 radians
    OP_FOG = 8,             // u32 colour, f32 start, f32 end
    OP_FOG_INTERP = 9,      // i32 frames, i32 mode, u32 colour, f32 start, f32 end
    OP_POS_HERMITE = 10,    // i32 frames, i32 unused, f32 x3 start tangent, f32 x3 goal, f32 x3 end tangent
    OP_DIR_HERMITE = 11,
    OP_SWAY = 12,           // mode in the low byte
    OP_CLEAR_COLOR = 13,    // u32 colour
    OP_LAYER_SPRITE = 14,   // i32 index 0-7, i32 script (negative: hide)
    OP_NOP = 15,
    OP_LABEL = 16,          // i32 label
    OP_MESH = 17,           // i32 mode
    OP_UP_INTERP = 18,      // i32 frames, i32 mode, f32 x, y, z
    OP_COUNT = 19,
};

// Arguments each opcode reads.
constexpr uint8_t kOpcodeArgs[OP_COUNT] = {0, 2, 3, 5, 3, 5, 3, 1, 3, 5, 11, 11, 1, 1, 2, 0, 1, 1, 5};

}  // namespace stdfile
