#pragma once
// The sprite-script instruction set: opcodes, variable numbers and the few
// things of other components that instructions reach.
//
// An instruction lies in the file image: s16 opcode, u16 size of the whole
// instruction, s16 time (the script-timer count at which it runs), u16
// variable mask, then 4-byte parameters (sprtanimfmt.hpp has the offsets).
// A parameter whose mask bit is set names a variable (SprtVar). Scripts run
// in place: instructions that write a destination that is not a variable
// write into their own parameter slot, which every sprite running the
// script then sees.

#include <cstdint>

struct SprtInf;

enum SprtOp : int16_t {
    SPRTOP_END = -1,  // end and hide
    SPRTOP_NOP = 0,
    SPRTOP_END_HIDE = 1,
    SPRTOP_STOP = 2,  // end, visibility unchanged
    SPRTOP_SPRITE = 3,
    SPRTOP_JUMP = 4,
    SPRTOP_LOOP = 5,
    // Arithmetic: even opcodes on integers, odd ones on floats; 6-17 work
    // on p0 and p1, 18-27 store p1 op p2 into p0.
    SPRTOP_ISET = 6,
    SPRTOP_FSET = 7,
    SPRTOP_IADD = 8,
    SPRTOP_FADD = 9,
    SPRTOP_ISUB = 10,
    SPRTOP_FSUB = 11,
    SPRTOP_IMUL = 12,
    SPRTOP_FMUL = 13,
    SPRTOP_IDIV = 14,
    SPRTOP_FDIV = 15,
    SPRTOP_IMOD = 16,
    SPRTOP_FMOD = 17,
    SPRTOP_IADD3 = 18,
    SPRTOP_FADD3 = 19,
    SPRTOP_ISUB3 = 20,
    SPRTOP_FSUB3 = 21,
    SPRTOP_IMUL3 = 22,
    SPRTOP_FMUL3 = 23,
    SPRTOP_IDIV3 = 24,
    SPRTOP_FDIV3 = 25,
    SPRTOP_IMOD3 = 26,
    SPRTOP_FMOD3 = 27,
    // Conditional jumps: p0 compared with p1, jump to offset p2 at time p3.
    SPRTOP_IJEQ = 28,
    SPRTOP_FJEQ = 29,
    SPRTOP_IJNE = 30,
    SPRTOP_FJNE = 31,
    SPRTOP_IJLT = 32,
    SPRTOP_FJLT = 33,
    SPRTOP_IJLE = 34,
    SPRTOP_FJLE = 35,
    SPRTOP_IJGT = 36,
    SPRTOP_FJGT = 37,
    SPRTOP_IJGE = 38,
    SPRTOP_FJGE = 39,
    SPRTOP_IRAND = 40,
    SPRTOP_FRAND = 41,
    SPRTOP_SIN = 42,
    SPRTOP_COS = 43,
    SPRTOP_TAN = 44,
    SPRTOP_ACOS = 45,
    SPRTOP_ATAN = 46,
    SPRTOP_WRAP_ANGLE = 47,
    SPRTOP_POS = 48,
    SPRTOP_ANGLE = 49,
    SPRTOP_SCALE = 50,
    SPRTOP_ALPHA = 51,
    SPRTOP_COLOR = 52,
    SPRTOP_ANGLE_SPEED = 53,
    SPRTOP_SCALE_SPEED = 54,
    SPRTOP_FADE = 55,
    SPRTOP_MOVE_TO = 56,
    SPRTOP_COLOR_TO = 57,
    SPRTOP_ALPHA_TO = 58,
    SPRTOP_ANGLE_TO = 59,
    SPRTOP_SCALE_TO = 60,
    SPRTOP_FLIP_X = 61,
    SPRTOP_FLIP_Y = 62,
    SPRTOP_WAIT = 63,
    SPRTOP_LABEL = 64,
    SPRTOP_ANCHOR = 65,
    SPRTOP_BLEND = 66,
    SPRTOP_RENDER_MODE = 67,
    SPRTOP_LAYER = 68,
    SPRTOP_HIDE_WAIT = 69,
    SPRTOP_UV_SPEED_U = 70,
    SPRTOP_UV_SPEED_V = 71,
    SPRTOP_VISIBLE = 72,
    SPRTOP_NO_ZWRITE = 73,
    SPRTOP_CAMERA_DRIFT = 74,
    SPRTOP_TIME_BACK = 75,
    SPRTOP_COLOR2 = 76,
    SPRTOP_ALPHA2 = 77,
    SPRTOP_COLOR2_TO = 78,
    SPRTOP_ALPHA2_TO = 79,
    SPRTOP_USE_COLOR2 = 80,
    SPRTOP_RETURN = 81,
    SPRTOP_TURN_WITH_OWNER = 82,
    SPRTOP_TAKE_BASE_POS = 83,
    SPRTOP_RING = 84,
    SPRTOP_FLAG30 = 85,
    SPRTOP_OWN_SPEED = 86,
    SPRTOP_FREE_RANDOM = 87,
    SPRTOP_CHILD = 88,
    SPRTOP_POINT_FILTER = 89,
    SPRTOP_CHILD_UI = 90,
    SPRTOP_CHILD_FRONT = 91,
    SPRTOP_CHILD_UI_FRONT = 92,
    SPRTOP_UV_SPEED_U_TO = 93,
    SPRTOP_UV_SPEED_V_TO = 94,
    SPRTOP_COPY = 95,
    SPRTOP_CHILD_AT = 96,
    SPRTOP_COPY_AT = 97,
    SPRTOP_UV_FROM_SCREEN = 98,
    SPRTOP_UV_FOLLOW_SCREEN = 99,
    SPRTOP_MOVE_HERMITE = 100,
    SPRTOP_ARC = 101,
    SPRTOP_RANDOM_SPRITE = 102,
    SPRTOP_RECT = 103,
    SPRTOP_CIRCLE = 104,
    SPRTOP_CIRCLE_OUTLINE = 105,
    SPRTOP_UV_SCALE = 106,
    SPRTOP_UV_SCALE_TO = 107,
    SPRTOP_RECT_GRADIENT = 108,
    SPRTOP_RECT_SMOOTH = 109,
    SPRTOP_RECT_GRADIENT_SMOOTH = 110,
};

// Variable numbers. Read in an integer parameter only the integer variables
// and 10022 mean something; every other number stands for itself.
enum SprtVar : int32_t {
    SPRTVAR_I0 = 10000,  // I0-I3: 10000-10003
    SPRTVAR_F0 = 10004,  // F0-F3: 10004-10007
    SPRTVAR_I4 = 10008,  // I4, I5: 10008, 10009
    SPRTVAR_RAND_ANGLE = 10010,   // float: [-pi, pi)
    SPRTVAR_RAND_UNIT = 10011,    // float: [0, 1)
    SPRTVAR_RAND_SIGNED = 10012,  // float: [-1, 1)
    SPRTVAR_POS_X = 10013,        // float: position x, y, z (10013-10015)
    SPRTVAR_CAMERA_X = 10016,     // float: camera 2's position (10016-10018)
    SPRTVAR_VIEW_X = 10019,       // float: camera 2's unit view direction (10019-10021)
    SPRTVAR_RAND_U32 = 10022,     // one 32-bit draw, in both contexts
    SPRTVAR_ANGLE_X = 10023,      // float: angles x, y, z (10023-10025)
};

// Sprite 264 of the text layer's file (in this animation slot) is what a
// negative sprite number selects.
constexpr int32_t kSprtTextLayerSlot = 2;
constexpr int32_t kSprtTextLayerSprite = 264;

// Bounds that keep a damaged script from hanging or exhausting the program.
// A step that runs more instructions than this ends the script: only a
// script that jumps back without time passing gets there.
constexpr int32_t kSprtMaxInstructionsPerStep = 4096;
// Sprites created by instructions whose own first step creates more: deeper
// nesting than this creates nothing.
constexpr int32_t kSprtMaxChildNesting = 64;
// Sprites that instructions create in one outermost step (with everything
// that the first steps of the new sprites create in turn), and in one pass
// of a calc task (SprtCalcPass). Beyond these counts instructions create
// nothing.
constexpr int32_t kSprtMaxChildrenPerStep = 1024;
constexpr int32_t kSprtMaxChildrenPerPass = 1024;
// Vertex blocks of the ring and arc instructions: a larger segment count
// allocates no block.
constexpr int32_t kSprtMaxBlockSegments = 65536;

// Render mode 10 starts the special sprite function, which installs itself
// here; while none is installed the mode is set and nothing else happens.
using SprtSpecialStart = int (*)(SprtInf* sprite);
extern SprtSpecialStart g_sprtSpecialStart;

// The number of 4-byte parameters each of opcodes 0-110 reads (-1 has
// none).
inline constexpr uint8_t kSprtParamCounts[111] = {
    0, 0, 0, 1, 2, 3,                          // 0-5
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,        // 6-17
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3,              // 18-27
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,        // 28-39
    2, 2, 2, 2, 2, 2, 2, 1,                    // 40-47
    3, 3, 2, 1, 3, 3, 2,                       // 48-54
    2, 5, 5, 3, 5, 4,                          // 55-60
    0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1,           // 61-71
    1, 1, 1, 1, 3, 1, 5, 3, 1, 0, 1, 0, 1,     // 72-84
    1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 1, 3, 3,     // 85-97
    0, 1, 10, 1, 2, 2, 2, 2, 2, 4, 2, 2, 2,    // 98-110
};

// The number of 4-byte parameters an opcode reads (0 for opcodes outside
// the set).
constexpr int sprtParamCount(int32_t opcode) {
    return opcode >= 0 && opcode <= 110 ? kSprtParamCounts[opcode] : 0;
}
