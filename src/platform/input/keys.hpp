#pragma once
// Key numbers of the two keyboard tables.
//
// The device table is indexed by PC keyboard scan codes (set 1; keys with the
// extended prefix get 0x80 added), so a key keeps its number whatever the
// layout. The virtual-key table is indexed by the desktop's virtual-key
// numbers: letters and digits are their upper-case characters, and the
// modifiers have a number for either side besides one per side.

#include <cstdint>

namespace platform {

namespace scan {
constexpr uint8_t Escape = 0x01;
constexpr uint8_t Digit1 = 0x02;  // Digit1..Digit9 are 0x02..0x0A, Digit0 0x0B
constexpr uint8_t Digit0 = 0x0B;
constexpr uint8_t Backspace = 0x0E;
constexpr uint8_t Tab = 0x0F;
constexpr uint8_t Q = 0x10;
constexpr uint8_t W = 0x11;
constexpr uint8_t E = 0x12;
constexpr uint8_t R = 0x13;
constexpr uint8_t P = 0x19;
constexpr uint8_t Return = 0x1C;
constexpr uint8_t LeftControl = 0x1D;
constexpr uint8_t A = 0x1E;
constexpr uint8_t S = 0x1F;
constexpr uint8_t D = 0x20;
constexpr uint8_t LeftShift = 0x2A;
constexpr uint8_t Z = 0x2C;
constexpr uint8_t X = 0x2D;
constexpr uint8_t C = 0x2E;
constexpr uint8_t RightShift = 0x36;
constexpr uint8_t LeftAlt = 0x38;
constexpr uint8_t Space = 0x39;
constexpr uint8_t F1 = 0x3B;  // F1..F10 are 0x3B..0x44
constexpr uint8_t F10 = 0x44;
constexpr uint8_t Numpad7 = 0x47;
constexpr uint8_t Numpad8 = 0x48;
constexpr uint8_t Numpad9 = 0x49;
constexpr uint8_t NumpadMinus = 0x4A;
constexpr uint8_t Numpad4 = 0x4B;
constexpr uint8_t Numpad5 = 0x4C;
constexpr uint8_t Numpad6 = 0x4D;
constexpr uint8_t NumpadPlus = 0x4E;
constexpr uint8_t Numpad1 = 0x4F;
constexpr uint8_t Numpad2 = 0x50;
constexpr uint8_t Numpad3 = 0x51;
constexpr uint8_t Numpad0 = 0x52;
constexpr uint8_t F11 = 0x57;
constexpr uint8_t F12 = 0x58;
constexpr uint8_t NumpadEnter = 0x9C;
constexpr uint8_t RightControl = 0x9D;
constexpr uint8_t RightAlt = 0xB8;
constexpr uint8_t Home = 0xC7;
constexpr uint8_t Up = 0xC8;
constexpr uint8_t PageUp = 0xC9;
constexpr uint8_t Left = 0xCB;
constexpr uint8_t Right = 0xCD;
constexpr uint8_t End = 0xCF;
constexpr uint8_t Down = 0xD0;
constexpr uint8_t PageDown = 0xD1;
constexpr uint8_t Insert = 0xD2;
constexpr uint8_t Delete = 0xD3;
}  // namespace scan

namespace vkey {
constexpr uint8_t Backspace = 0x08;
constexpr uint8_t Tab = 0x09;
constexpr uint8_t Return = 0x0D;
constexpr uint8_t Shift = 0x10;    // either Shift key
constexpr uint8_t Control = 0x11;  // either Control key
constexpr uint8_t Alt = 0x12;      // either Alt key
constexpr uint8_t Pause = 0x13;
constexpr uint8_t Escape = 0x1B;
constexpr uint8_t Space = 0x20;
constexpr uint8_t PageUp = 0x21;
constexpr uint8_t PageDown = 0x22;
constexpr uint8_t End = 0x23;
constexpr uint8_t Home = 0x24;
constexpr uint8_t Left = 0x25;
constexpr uint8_t Up = 0x26;
constexpr uint8_t Right = 0x27;
constexpr uint8_t Down = 0x28;
constexpr uint8_t Insert = 0x2D;
constexpr uint8_t Delete = 0x2E;
// '0'..'9' = 0x30..0x39 and 'A'..'Z' = 0x41..0x5A.
constexpr uint8_t Numpad0 = 0x60;  // Numpad0..Numpad9 are 0x60..0x69
constexpr uint8_t Numpad1 = 0x61;
constexpr uint8_t Numpad2 = 0x62;
constexpr uint8_t Numpad3 = 0x63;
constexpr uint8_t Numpad4 = 0x64;
constexpr uint8_t Numpad5 = 0x65;
constexpr uint8_t Numpad6 = 0x66;
constexpr uint8_t Numpad7 = 0x67;
constexpr uint8_t Numpad8 = 0x68;
constexpr uint8_t Numpad9 = 0x69;
constexpr uint8_t F1 = 0x70;  // F1..F24 are 0x70..0x87
constexpr uint8_t F10 = 0x79;
constexpr uint8_t LeftShift = 0xA0;
constexpr uint8_t RightShift = 0xA1;
constexpr uint8_t LeftControl = 0xA2;
constexpr uint8_t RightControl = 0xA3;
constexpr uint8_t LeftAlt = 0xA4;
constexpr uint8_t RightAlt = 0xA5;
}  // namespace vkey

// A key's state byte has this bit set while the key is down.
constexpr uint8_t kKeyDown = 0x80;

// Whole-table maps from an SDL scancode (SDL_Scancode value) to the two
// numbering schemes; 0 for keys that have no number there.
uint8_t scanCodeFromSdl(int sdlScancode);
uint8_t virtualKeyFromSdl(int sdlScancode);

}  // namespace platform
