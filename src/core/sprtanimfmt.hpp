#pragma once
// Byte layout of animation files (.anm). The reader in sprtanim.cpp and the
// builder in tools/anm both use this header, so the two cannot drift apart.
//
// A file is a chain of entries; the first starts at offset 0 and each entry's
// next-offset field gives the distance from its own start to the next entry
// (0 for the last). Offsets inside an entry are relative to the entry's start.
// Everything is little-endian.

#include <cstdint>
#include <cstring>

#include "platform/system/byte_order.hpp"

namespace anm {

constexpr uint32_t kVersion = 7;

// Entry header, 64 bytes.
constexpr uint32_t kEntryHeaderSize = 64;
constexpr uint32_t kOffVersion = 0;       // u32, must be kVersion
constexpr uint32_t kOffSpriteCount = 4;   // u16
constexpr uint32_t kOffScriptCount = 6;   // u16
constexpr uint32_t kOffWidth = 10;        // u16 texture width in pixels
constexpr uint32_t kOffHeight = 12;       // u16 texture height in pixels
constexpr uint32_t kOffFormat = 14;       // u16 format index
constexpr uint32_t kOffNameOffset = 16;   // u32 offset of the NUL-terminated texture name
constexpr uint32_t kOffImageX = 20;       // s16 x of the sub-rectangle of an image file
constexpr uint32_t kOffImageY = 22;       // s16 y of that sub-rectangle
constexpr uint32_t kOffTexelOffset = 28;  // u32 offset of the texel block
constexpr uint32_t kOffHasTexels = 32;    // u8, non-zero when the entry carries its own texels
constexpr uint32_t kOffNextOffset = 36;   // u32 distance to the next entry, 0 for the last

// After the header: u32 sprite offsets [sprite count], then the script table
// {u32 script number, u32 script offset} [script count].
constexpr uint32_t kSpriteOffsetSize = 4;
constexpr uint32_t kScriptRowSize = 8;

// Sprite record, 20 bytes: u32 number (not used), f32 x, y, width, height.
constexpr uint32_t kSpriteRecordSize = 20;

// Texel block: u16 format index at 6, u16 width at 8, u16 height at 10,
// texel rows from byte 16, each width x bytes-per-texel long.
constexpr uint32_t kTexelHeaderSize = 16;
constexpr uint32_t kTexOffFormat = 6;
constexpr uint32_t kTexOffWidth = 8;
constexpr uint32_t kTexOffHeight = 10;

// Script instruction: s16 opcode (-1 ends), u16 size of the whole
// instruction, s16 time, u16 variable mask, then 4-byte parameters.
constexpr uint32_t kInstrHeaderSize = 8;
constexpr uint32_t kInstrOffOpcode = 0;
constexpr uint32_t kInstrOffSize = 2;
constexpr uint32_t kInstrOffTime = 4;
constexpr uint32_t kInstrOffVarMask = 6;
constexpr uint32_t kInstrOffParams = 8;

// Texture format indexes.
enum Format : uint16_t {
    kFormatUnknown = 0,  // an image file's own format
    kFormatA8R8G8B8 = 1,
    kFormatA1R5G5B5 = 2,
    kFormatR5G6B5 = 3,
    kFormatR8G8B8 = 4,
    kFormatA4R4G4B4 = 5,
    kFormatA8R3G3B2 = 6,
    kFormatA8 = 7,
    kFormatR3G3B2 = 8,
};
constexpr uint16_t kFormatCount = 9;
constexpr uint8_t kBytesPerTexel[kFormatCount] = {4, 4, 2, 2, 3, 2, 2, 1, 1};

// Texture names that start with this are generated, not read from a file;
// kRenderTargetPrefix followed by anything makes a render target.
constexpr char kGeneratedPrefix = '@';
constexpr const char* kRenderTargetPrefix = "@R";

using le::get16;
using le::get32;
using le::getF32;
using le::put16;
using le::put32;
using le::putF32;

// The fields of one entry header.
struct EntryHeader {
    uint32_t version = kVersion;
    uint16_t spriteCount = 0;
    uint16_t scriptCount = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t format = 0;
    uint32_t nameOffset = 0;
    int16_t imageX = 0;
    int16_t imageY = 0;
    uint32_t texelOffset = 0;
    uint8_t hasTexels = 0;
    uint32_t nextOffset = 0;
};

// p must hold kEntryHeaderSize bytes.
inline EntryHeader readEntryHeader(const uint8_t* p) {
    EntryHeader h;
    h.version = get32(p + kOffVersion);
    h.spriteCount = get16(p + kOffSpriteCount);
    h.scriptCount = get16(p + kOffScriptCount);
    h.width = get16(p + kOffWidth);
    h.height = get16(p + kOffHeight);
    h.format = get16(p + kOffFormat);
    h.nameOffset = get32(p + kOffNameOffset);
    h.imageX = static_cast<int16_t>(get16(p + kOffImageX));
    h.imageY = static_cast<int16_t>(get16(p + kOffImageY));
    h.texelOffset = get32(p + kOffTexelOffset);
    h.hasTexels = p[kOffHasTexels];
    h.nextOffset = get32(p + kOffNextOffset);
    return h;
}

// Writes all 64 bytes; the reserved ones become 0.
inline void writeEntryHeader(uint8_t* p, const EntryHeader& h) {
    std::memset(p, 0, kEntryHeaderSize);
    put32(p + kOffVersion, h.version);
    put16(p + kOffSpriteCount, h.spriteCount);
    put16(p + kOffScriptCount, h.scriptCount);
    put16(p + kOffWidth, h.width);
    put16(p + kOffHeight, h.height);
    put16(p + kOffFormat, h.format);
    put32(p + kOffNameOffset, h.nameOffset);
    put16(p + kOffImageX, static_cast<uint16_t>(h.imageX));
    put16(p + kOffImageY, static_cast<uint16_t>(h.imageY));
    put32(p + kOffTexelOffset, h.texelOffset);
    p[kOffHasTexels] = h.hasTexels;
    put32(p + kOffNextOffset, h.nextOffset);
}

}  // namespace anm
