#include "pack/LzssUtil.hpp"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kRingSize = 8192;
constexpr uint32_t kRingMask = kRingSize - 1;
constexpr uint32_t kMaxMatch = 18;  // longest match, also the look-ahead
constexpr uint32_t kMinMatch = 3;

// ---------------------------------------------------------------------------
// Packing.

class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : m_out(out) {}

    // Appends the low n bits of value (n <= 24), most significant first.
    void put(uint32_t value, int n) {
        m_acc = (m_acc << n) | (value & ((1u << n) - 1));
        m_count += n;
        while (m_count >= 8) {
            m_count -= 8;
            m_out[m_pos++] = static_cast<uint8_t>(m_acc >> m_count);
        }
    }
    // Whole bytes written; bits of a last partial byte are dropped, which
    // only ever holds the tail of the end code.
    uint32_t bytes() const { return m_pos; }

private:
    uint8_t* m_out;
    uint32_t m_pos = 0;
    uint64_t m_acc = 0;
    int m_count = 0;
};

// The packer's state: the ring and a binary search tree of ring positions
// keyed by the 18 bytes that follow each position. Index kRingSize is the
// sentinel root whose right child is the tree's top node; 0 means no node,
// which works because position 0 is never inserted.
struct Packer {
    static constexpr uint32_t kRoot = kRingSize;
    // The first kMirror ring bytes are repeated after the ring's end, so a
    // key never wraps and keys compare eight bytes at a time.
    static constexpr uint32_t kMirror = 24;

    uint8_t ring[kRingSize + kMirror];
    uint16_t parent[kRingSize + 1];
    uint16_t left[kRingSize + 1];
    uint16_t right[kRingSize + 1];
    uint32_t matchLength;
    uint32_t matchPosition;

    void reset() {
        std::memset(ring, 0, sizeof ring);
        std::memset(parent, 0, sizeof parent);
        std::memset(left, 0, sizeof left);
        std::memset(right, 0, sizeof right);
    }

    void put(uint32_t pos, uint8_t b) {
        ring[pos] = b;
        if (pos < kMirror) ring[kRingSize + pos] = b;
    }

    static uint64_t load64(const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }

    // The number of equal leading bytes (0 to 18) of the keys at a and b.
    uint32_t commonLength(uint32_t a, uint32_t b) const {
        const uint8_t* pa = ring + a;
        const uint8_t* pb = ring + b;
        for (uint32_t i = 0; i < 16; i += 8) {
            const uint64_t x = load64(pa + i) ^ load64(pb + i);
            if (x) return i + firstDifferingByte(x);
        }
        if (pa[16] != pb[16]) return 16;
        return pa[17] != pb[17] ? 17 : 18;
    }

    // x = a ^ b of two 8-byte loads: the index of the first byte in memory
    // order that differs.
    static uint32_t firstDifferingByte(uint64_t x) {
        if constexpr (std::endian::native == std::endian::little) return static_cast<uint32_t>(std::countr_zero(x)) / 8;
        else return static_cast<uint32_t>(std::countl_zero(x)) / 8;
    }

    // Puts child in old's place under par (which may be the root).
    void relink(uint32_t par, uint32_t old, uint32_t child) {
        if (left[par] == old) left[par] = static_cast<uint16_t>(child);
        else right[par] = static_cast<uint16_t>(child);
        if (child) parent[child] = static_cast<uint16_t>(par);
    }

    void insert(uint32_t r) {
        if (r == 0) {
            matchLength = 0;
            return;
        }
        left[r] = right[r] = 0;
        uint32_t p = right[kRoot];
        if (p == 0) {
            right[kRoot] = static_cast<uint16_t>(r);
            parent[r] = kRoot;
            matchLength = 0;
            return;
        }
        uint32_t best = 0;
        for (;;) {
            const uint32_t i = commonLength(r, p);
            // On an equal length the node met later on the path wins.
            if (i >= best) {
                matchPosition = p;
                best = i;
                if (i == kMaxMatch) {
                    // r takes p's place; p leaves the tree.
                    left[r] = left[p];
                    right[r] = right[p];
                    if (left[r]) parent[left[r]] = static_cast<uint16_t>(r);
                    if (right[r]) parent[right[r]] = static_cast<uint16_t>(r);
                    relink(parent[p], p, r);
                    parent[p] = 0;
                    matchLength = best;
                    return;
                }
            }
            const bool smaller = ring[r + i] < ring[p + i];
            uint16_t& next = smaller ? left[p] : right[p];
            if (next == 0) {
                next = static_cast<uint16_t>(r);
                parent[r] = static_cast<uint16_t>(p);
                matchLength = best;
                return;
            }
            p = next;
        }
    }

    void remove(uint32_t s) {
        if (parent[s] == 0) return;  // not in the tree
        uint32_t replacement;
        if (left[s] == 0) {
            replacement = right[s];
        } else if (right[s] == 0) {
            replacement = left[s];
        } else {
            // The rightmost node of the left subtree leaves its place to its
            // own left child, then takes s's place with both of s's children.
            uint32_t q = left[s];
            while (right[q]) q = right[q];
            relink(parent[q], q, left[q]);
            left[q] = left[s];
            right[q] = right[s];
            if (left[q]) parent[left[q]] = static_cast<uint16_t>(q);
            parent[right[q]] = static_cast<uint16_t>(q);
            replacement = q;
        }
        relink(parent[s], s, replacement);
        parent[s] = 0;
    }
};

// ---------------------------------------------------------------------------
// Unpacking.

// Reads bits most significant first; every bit past the input is 0.
class BitReader {
public:
    BitReader(const uint8_t* in, uint32_t length) : m_in(in), m_length(length) {}

    // The next 32 bits without consuming them.
    uint32_t peek32() const {
        const uint64_t byte = m_bit >> 3;
        uint64_t w = 0;
        if (byte + 8 <= m_length) {
            w = load64(m_in + byte);
        } else {
            for (uint64_t k = 0; k < 8; ++k) {
                w <<= 8;
                if (byte + k < m_length) w |= m_in[byte + k];
            }
        }
        return static_cast<uint32_t>((w << (m_bit & 7)) >> 32);
    }
    // Whether the 8 bytes from the current one are all input, so that
    // peek57 may read them.
    bool hasWord() const { return (m_bit >> 3) + 8 <= m_length; }
    // The next 57 bits at the top of a word (the low 7 are not input).
    uint64_t peek57() const { return load64(m_in + (m_bit >> 3)) << (m_bit & 7); }
    void skip(unsigned n) { m_bit += n; }

private:
    // Eight bytes, the first at the top.
    static uint64_t load64(const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        return v;
    }

    const uint8_t* m_in;
    uint64_t m_length;
    uint64_t m_bit = 0;
};

}  // namespace

uint8_t* lzssCompress(const uint8_t* input, uint32_t length, uint32_t* outLength) {
    if (outLength) *outLength = 0;
    if (!input && length != 0) return nullptr;
    const uint64_t capacity = length < 1 ? 2 : uint64_t(length) * 2;
    if (capacity > UINT32_MAX) return nullptr;
    auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    if (!out) return nullptr;
    auto* pk = static_cast<Packer*>(std::malloc(sizeof(Packer)));
    if (!pk) {
        std::free(out);
        return nullptr;
    }
    pk->reset();
    BitWriter bits(out);

    // Look-ahead: up to 18 bytes at ring positions 1 to 18.
    uint32_t next = 0;  // next input byte to read
    uint32_t remaining = 0;
    while (remaining < kMaxMatch && next < length) pk->put(1 + remaining++, input[next++]);

    if (remaining > 0) {
        uint32_t r = 1;
        pk->right[Packer::kRoot] = 1;
        pk->parent[1] = Packer::kRoot;
        pk->matchLength = 0;
        pk->matchPosition = 0;
        while (remaining > 0) {
            if (pk->matchLength > remaining) pk->matchLength = remaining;
            if (pk->matchLength < kMinMatch) {
                bits.put(0x100 | pk->ring[r], 9);
                pk->matchLength = 1;
            } else {
                bits.put(pk->matchPosition, 14);  // flag 0, then 13 bits
                bits.put(pk->matchLength - kMinMatch, 4);
            }
            const uint32_t steps = pk->matchLength;
            for (uint32_t k = 0; k < steps; ++k) {
                const uint32_t s = (r + kMaxMatch) & kRingMask;
                pk->remove(s);
                if (next < length) pk->put(s, input[next++]);
                else --remaining;
                r = (r + 1) & kRingMask;
                if (remaining != 0) pk->insert(r);
            }
        }
    }
    bits.put(0, 14);  // end code: flag 0 and position 0

    std::free(pk);
    if (outLength) *outLength = bits.bytes();
    return out;
}

uint8_t* lzssDecompress(const uint8_t* input, uint32_t inLength, uint32_t outSize, uint8_t* out,
                        uint32_t* produced) {
    if (produced) *produced = 0;
    if (!out) {
        out = static_cast<uint8_t*>(std::malloc(outSize ? outSize : 1));
        if (!out) return nullptr;
    }
    if (!input) inLength = 0;

    // Output byte i sits at ring position (1 + i) mod 8192, so the ring never
    // needs storing: a match at position P copies from the output at a fixed
    // distance D = (1 + i - P) mod 8192 (8192 when that is 0: the byte about
    // to be overwritten), and from the zero-filled ring where that reaches
    // before the start.
    BitReader bits(input, inLength);
    uint32_t i = 0;
    while (i < outSize) {
        const uint32_t w = bits.peek32();
        if (w & 0x80000000u) {
            out[i++] = static_cast<uint8_t>(w >> 23);
            bits.skip(9);
            // Bodies that pack badly are long runs of literals: where the
            // two items after this one are literals too, six a step while a
            // whole input word is left and room for eight bytes (the two
            // past the six are written again by the items after them).
            constexpr uint32_t kNextTwoFlags = 0x00402000u;  // bits 22 and 13 of w
            if ((w & kNextTwoFlags) != kNextTwoFlags) continue;
            while (outSize - i >= 8 && bits.hasWord()) {
                const uint64_t v = bits.peek57();
                constexpr uint64_t kSixFlags = 0x8040201008040000ull;  // bits 63, 54, ..., 18
                if ((v & kSixFlags) != kSixFlags) break;
                uint8_t six[8] = {};
                for (int k = 0; k < 6; ++k) six[k] = static_cast<uint8_t>(v >> (55 - 9 * k));
                std::memcpy(out + i, six, 8);
                i += 6;
                bits.skip(54);
            }
            continue;
        }
        const uint32_t pos = (w >> 18) & kRingMask;
        if (pos == 0) break;  // end code
        bits.skip(18);
        uint32_t len = ((w >> 14) & 0xF) + kMinMatch;
        uint32_t dist = (1 + i - pos) & kRingMask;
        if (dist == 0) dist = kRingSize;
        if (len > outSize - i) len = outSize - i;

        if (i >= dist && dist >= 8 && outSize - i >= 24) {
            // Far enough back that 8-byte pieces never read what they write;
            // the few bytes past the match are rewritten by later items.
            uint8_t* d = out + i;
            const uint8_t* s = d - dist;
            std::memcpy(d, s, 8);
            std::memcpy(d + 8, s + 8, 8);
            if (len > 16) std::memcpy(d + 16, s + 16, 8);
            i += len;
        } else {
            for (uint32_t k = 0; k < len; ++k, ++i) out[i] = i >= dist ? out[i - dist] : 0;
        }
    }
    if (i < outSize) std::memset(out + i, 0, outSize - i);
    if (produced) *produced = i;
    return out;
}
