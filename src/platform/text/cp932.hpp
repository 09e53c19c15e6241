#pragma once
// Decoding of code page 932 byte strings (the game's text encoding): ASCII,
// half-width katakana as single bytes, and double-byte characters led by
// 0x81-0x9F or 0xE0-0xFC.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Stands for a byte or byte pair that is no character.
constexpr char32_t kReplacementChar = 0xFFFD;

bool isCp932LeadByte(uint8_t b);

// Appends the characters of `bytes` to `out`. A lead byte followed by a byte
// that cannot end a pair (or by nothing) gives one replacement character and
// the following byte is read on its own.
void decodeCp932(const char* bytes, size_t length, std::u32string& out);

}  // namespace platform
