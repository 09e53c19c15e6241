#pragma once
// The fixed scrambling parameters of every scrambled format: the data
// archive (header, directory and the eight per-entry records, with the three
// header addends), the replay body (two passes, sets A and B) and the score
// body (set C). The game, the patch installer and the archive tools all use
// these values; a file written with other values does not read back.
//
// This header stands alone (no includes beyond <cstdint>) so that every
// program of the system can share it.

#include <cstdint>

// One scrambling parameter record.
struct ScrambleParamInf {
    uint8_t m_start;      // first key byte
    uint8_t m_step;       // added to the key byte (mod 256) after each byte
    int32_t m_blockSize;  // > 0
    int32_t m_limit;      // blocks are processed while their start is below it
};

// A limit that no buffer reaches: the record covers the whole buffer. Used by
// the records that the formats apply to a buffer's full length (directory,
// replay and score bodies); the archive reader passes the packed directory
// size as the directory's limit, which covers the same blocks.
inline constexpr int32_t SCRAMBLE_WHOLE_BUFFER = 0x7FFFFFFF;

// Archive header: the 16 header bytes form one block.
inline constexpr ScrambleParamInf ARC_HEADER_PARAM = {0x1B, 0x37, 16, 16};

// Archive directory.
inline constexpr ScrambleParamInf ARC_DIR_PARAM = {0x3E, 0x9B, 0x40, SCRAMBLE_WHOLE_BUFFER};

// Per-entry records, chosen by (sum of the bytes of the entry's name) mod 8.
// Only the first limit bytes (whole blocks) of an entry are scrambled; each
// limit is a multiple of its block size.
//
// Block sizes stay small because a remainder shorter than a quarter block is
// left as it is: with blocks of 64 to 256 bytes at most 64 trailing bytes of
// a buffer stay plain.
inline constexpr ScrambleParamInf ARC_ENTRY_PARAM[8] = {
    {0x6F, 0x2D, 0x40, 0x2800},
    {0x51, 0xE9, 0x80, 0x3000},
    {0xC1, 0x51, 0x100, 0x3400},
    {0x03, 0x19, 0x40, 0x4000},
    {0xAB, 0xCD, 0x100, 0x1800},
    {0x12, 0x35, 0x80, 0x2000},
    {0x35, 0x97, 0x100, 0x2000},
    {0x99, 0x37, 0x80, 0x4000},
};

// Archive header addends A1, A2, A3 (sums modulo 2^32): the header stores
// U + A1 (unpacked directory size), P + A2 (packed directory size) and
// N + A3 (number of directory records).
inline constexpr uint32_t ARC_ADDEND_UNPACKED = 0x3C1A0F57u;
inline constexpr uint32_t ARC_ADDEND_PACKED = 0x0E6B21D9u;
inline constexpr uint32_t ARC_ADDEND_COUNT = 0x5A93C4E1u;

// Replay body: packed, then scrambled with set A and then set B over its
// whole length (read back with B first, then A).
inline constexpr ScrambleParamInf REPLAY_PARAM_A = {0x5C, 0xE1, 0x100, SCRAMBLE_WHOLE_BUFFER};
inline constexpr ScrambleParamInf REPLAY_PARAM_B = {0x7D, 0x3B, 0x40, SCRAMBLE_WHOLE_BUFFER};

// Score body: packed, then scrambled with set C over its whole length.
inline constexpr ScrambleParamInf SCORE_PARAM_C = {0xAC, 0x35, 0x100, SCRAMBLE_WHOLE_BUFFER};

// The per-entry record of an archive entry: its name's byte sum mod 8, with
// the name exactly as spelled in the directory.
inline constexpr const ScrambleParamInf& arcEntryParam(const char* name) {
    unsigned sum = 0;
    for (const char* p = name; *p; ++p) sum += static_cast<unsigned char>(*p);
    return ARC_ENTRY_PARAM[sum % 8];
}
