#pragma once
// The layout of the dialogue files (.msg) and of their scrambled texts,
// shared by the dialogue runner, the ending's script runner and the file
// builder in tools/msg.
//
// A dialogue file is little-endian and read in place: a table of 8-byte
// entries whose second word is the offset of script n, then the scripts,
// each a run of instructions back to back and ended by opcode 0.

#include <cstddef>
#include <cstdint>

constexpr uint32_t kMsgEntrySize = 8;         // one script entry of the table
constexpr uint32_t kMsgEntryOffsetField = 4;  // the offset word within an entry
constexpr uint32_t kMsgInstrHeaderSize = 4;   // time, opcode, argument size
constexpr int kMsgTextBufferSize = 128;       // one unscrambled text, terminator included
constexpr uint8_t kMsgAnnotationMark = 0x7C;  // '|' starts an annotation text

// The offset of script n: the 32-bit word at byte 8n + 4.
constexpr uint32_t msgEntryOffset(uint32_t n) { return n * kMsgEntrySize + kMsgEntryOffsetField; }

// One instruction's head; its arguments follow.
#pragma pack(push, 1)
struct MsgInstrInf {
    uint16_t m_time;   // script clock at which it runs
    uint8_t m_opcode;  // MsgOpcode; others are skipped
    uint8_t m_size;    // argument bytes after the head
};
#pragma pack(pop)
static_assert(sizeof(MsgInstrInf) == kMsgInstrHeaderSize);

enum MsgOpcode : uint8_t {
    MSG_END = 0,
    MSG_PLAYER_PORTRAIT = 1,
    MSG_BOSS_PORTRAIT = 2,
    MSG_FRAME = 3,
    MSG_PLAYER_LEAVE = 4,
    MSG_BOSS_LEAVE = 5,
    MSG_TEXTBOX_CLOSE = 6,
    MSG_PLAYER_SPEAKS = 7,
    MSG_BOSS_SPEAKS = 8,
    MSG_THIRD_SPEAKS = 9,
    MSG_SKIPPABLE = 10,       // byte
    MSG_WAIT = 11,            // int32 frames
    MSG_RELEASE = 12,
    MSG_PLAYER_FACE = 13,     // int32
    MSG_BOSS_FACE = 14,       // int32
    MSG_TEXT_LINE1 = 15,      // text
    MSG_TEXT_LINE2 = 16,      // text
    MSG_TEXT_NEXT = 17,       // text
    MSG_TEXT_HIDE = 18,
    MSG_BOSS_MUSIC = 19,
    MSG_BOSS_CAPTION = 20,
    MSG_STAGE_CLEAR = 21,
    MSG_MUSIC_FADE = 22,
    MSG_PLAYER_FLASH = 23,
    MSG_BOSS_FLASH = 24,
    MSG_TEXT_Y = 25,          // int32
    MSG_BOLD = 26,
    MSG_MUSIC_FADE_TIME = 27, // float seconds
    MSG_OPCODE_COUNT = 28,
};

// The argument form of each opcode.
enum class MsgArgKind : uint8_t { None, Int, Float, Byte, Text };

constexpr MsgArgKind msgArgKind(uint8_t opcode) {
    switch (opcode) {
    case MSG_SKIPPABLE: return MsgArgKind::Byte;
    case MSG_WAIT:
    case MSG_PLAYER_FACE:
    case MSG_BOSS_FACE:
    case MSG_TEXT_Y: return MsgArgKind::Int;
    case MSG_TEXT_LINE1:
    case MSG_TEXT_LINE2:
    case MSG_TEXT_NEXT: return MsgArgKind::Text;
    case MSG_MUSIC_FADE_TIME: return MsgArgKind::Float;
    default: return MsgArgKind::None;
    }
}

// The running key of the text scrambling. The same three constants serve
// every dialogue and ending file, and scrambling is the same operation as
// unscrambling: each byte is XORed with the key, then the key grows by the
// step and the step by the increment (both modulo 256).
constexpr uint8_t kMsgTextKey = 0x77;
constexpr uint8_t kMsgTextStep = 0x07;
constexpr uint8_t kMsgTextStepIncrement = 0x10;

struct MsgTextKeyInf {
    uint8_t m_key = kMsgTextKey;
    uint8_t m_step = kMsgTextStep;

    // The next byte of the stream applied to b.
    uint8_t apply(uint8_t b) {
        const uint8_t out = static_cast<uint8_t>(b ^ m_key);
        m_key = static_cast<uint8_t>(m_key + m_step);
        m_step = static_cast<uint8_t>(m_step + kMsgTextStepIncrement);
        return out;
    }
};
