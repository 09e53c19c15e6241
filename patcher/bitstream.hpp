#pragma once
// Bits over a byte stream, most significant bit first, and the installer's
// LZSS unpacker and packer over streams. The stream format is the game's
// (pack/LzssUtil.hpp); this packer finds its matches with hash chains and
// always writes the whole 18-bit end code, so its bytes differ from the
// game's packer for the same input while every reader accepts both.

#include <cstdint>

#include "stream.hpp"

struct BitStreamInf {
    uint32_t m_bits;   // pending bits, lowest m_count bits
    int m_count;       // 0 to 7 when writing, 0 to 31 when reading
    StreamInf* m_stream;  // not owned
};

// Null when memory runs out.
BitStreamInf* bitStreamNew(StreamInf* stream);
void bitStreamFree(BitStreamInf* bits);

// The bit, or -1 when writing the completed byte fails.
int bitStreamPutBit(BitStreamInf* bits, int bit);
// The low n bits of value (n up to 24), most significant first; -1 when a
// byte write fails.
int bitStreamPutBits(BitStreamInf* bits, int n, uint32_t value);
// Writes pending bits as the high bits of one more byte; 0, or -1 when the
// write fails.
int bitStreamFlush(BitStreamInf* bits);
// 0 or 1, -1 at the end of the byte stream.
int bitStreamGetBit(BitStreamInf* bits);
// The next n bits (n up to 24), most significant first; -1 when the stream
// ends before n bits are there (the bits already buffered stay buffered).
int32_t bitStreamGetBits(BitStreamInf* bits, int n);

// Unpacks an LZSS stream from in into out: the number of bytes produced, at
// most size. Stops at the end code, at an item the input holds only in part
// or at size. Reads the rest of in at once, then leaves it (when it can seek)
// after the last byte that reading bit by bit would have taken.
uint32_t lzssUnpackStream(StreamInf* in, StreamInf* out, uint32_t size);
// Packs everything left in in into out: the number of input bytes read, or
// -1 when a write to out failed (the stream written is then incomplete).
int64_t lzssPackStream(StreamInf* in, StreamInf* out);
