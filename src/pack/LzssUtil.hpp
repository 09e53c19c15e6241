#pragma once
// The LZSS stream format of every packed body (archive entries and directory,
// replay and score bodies).
//
// Items, bits packed most significant first with no byte alignment:
//   literal  1, then the 8 bits of the byte
//   match    0, then a 13-bit ring position P (1..8191), then 4 bits of L - 3
//   end      0, then 13 zero bits
// The 8192-byte ring starts zero-filled with the write position at 1; every
// output byte is also written into the ring. A reader takes bits past the end
// of its input as 0, so a stream may stop before the tail of its end code.
// The stream carries no size: containers store the unpacked size beside it.

#include <cstddef>
#include <cstdint>

// Packs length bytes into a new malloc'd block of max(2 * length, 2) bytes
// and stores the stream's length (at least 1) in *outLength. The caller frees
// the block. None when memory runs out or the input is too long to size the
// block.
uint8_t* lzssCompress(const uint8_t* input, uint32_t length, uint32_t* outLength);

// Unpacks a stream into out (outSize bytes), or into a new malloc'd block of
// outSize bytes when out is null (none when memory runs out). Never reads past
// inLength bytes of input nor writes past outSize bytes of output. *produced
// (may be null) receives the number of bytes the stream gave before its end
// code or the output size; bytes of the block past that are set to 0. A
// container treats produced != outSize as a failed read.
uint8_t* lzssDecompress(const uint8_t* input, uint32_t inLength, uint32_t outSize, uint8_t* out,
                        uint32_t* produced = nullptr);

// The unpacker itself, for readers with a container of their own: decodes
// into out (outSize bytes) and returns the number of bytes produced, leaving
// the rest of out as it was. With stopAtShortItem, an item that the input
// holds only in part ends the stream (where lzssDecompress reads the missing
// bits as 0), and *bitsUsed (may be null) receives the bits the items took,
// the end code with its length field, or every bit of the input when an item
// was cut short.
uint32_t lzssDecode(const uint8_t* input, uint32_t inLength, uint8_t* out, uint32_t outSize, bool stopAtShortItem,
                    uint64_t* bitsUsed = nullptr);

// Items into a block, most significant bit first, for the packers.
class LzssBitWriter {
public:
    explicit LzssBitWriter(uint8_t* out) : m_out(out) {}

    // Appends the low n bits of value (n <= 24), most significant first.
    void put(uint32_t value, int n) {
        m_acc = (m_acc << n) | (value & ((1u << n) - 1));
        m_count += n;
        while (m_count >= 8) {
            m_count -= 8;
            m_out[m_pos++] = static_cast<uint8_t>(m_acc >> m_count);
        }
    }
    // Writes pending bits as the high bits of one more byte.
    void flush() {
        if (m_count) m_out[m_pos++] = static_cast<uint8_t>(m_acc << (8 - m_count));
        m_count = 0;
    }
    // Whole bytes written; the bits of a last partial byte count only once
    // flushed.
    size_t bytes() const { return m_pos; }

private:
    uint8_t* m_out;
    size_t m_pos = 0;
    uint64_t m_acc = 0;
    int m_count = 0;
};
