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

// Eight bytes, the first at the top.
uint64_t loadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The 32 bits from bit on; every bit past the input is 0.
uint32_t peek32(const uint8_t* in, uint32_t length, uint64_t bit) {
    const uint64_t byte = bit >> 3;
    uint64_t w = 0;
    if (byte + 8 <= length) {
        w = loadBigEndian64(in + byte);
    } else {
        for (uint64_t k = 0; k < 8; ++k) {
            w <<= 8;
            if (byte + k < length) w |= in[byte + k];
        }
    }
    return static_cast<uint32_t>((w << (bit & 7)) >> 32);
}

// The bytes a fast copy may write past the end of its match: later items
// write them again, so they only need to lie inside the block.
constexpr uint32_t kCopySlack = 32;

// Copies a match of len (3 to 18) bytes from dist bytes back, where
// dist <= the bytes already produced and at least kCopySlack bytes of the
// block lie from d on. Every piece reads only bytes that are final: a piece
// never reaches nearer than dist behind what it writes.
inline void copyMatch(uint8_t* d, uint32_t dist, uint32_t len) {
    const uint8_t* s = d - dist;
    if (dist >= 16) {
        std::memcpy(d, s, 16);
        if (len > 16) std::memcpy(d + 16, s + 16, 16);
    } else if (dist >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + 8, s + 8, 8);
        if (len > 16) std::memcpy(d + 16, s + 16, 8);
    } else {
        if (len <= dist) {
            // Nothing repeats: a copy no longer than the period.
            for (uint32_t k = 0; k < len; ++k) d[k] = s[k];
            return;
        }
        // The last dist bytes repeated to eight, stored at steps of a whole
        // number of periods: three stores cover 18 bytes, as the step is at
        // least 5. The period is read byte by byte: its bytes were mostly
        // stored just before, by pieces that a wider load would straddle.
        uint64_t v = 0;
        for (uint32_t k = 0; k < dist; ++k) v |= uint64_t(s[k]) << (8 * k);
        uint64_t pattern;
        switch (dist) {
        case 1: pattern = v * 0x0101010101010101ull; break;
        case 2: pattern = v * 0x0001000100010001ull; break;
        case 3: pattern = v | v << 24 | v << 48; break;
        default: pattern = v | v << (8 * dist); break;
        }
        if constexpr (std::endian::native == std::endian::big) pattern = __builtin_bswap64(pattern);
        const uint32_t step = 8 - 8 % dist;
        store64(d, pattern);
        store64(d + step, pattern);
        store64(d + 2 * step, pattern);
    }
}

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
    LzssBitWriter bits(out);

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
    if (outLength) *outLength = static_cast<uint32_t>(bits.bytes());
    return out;
}

uint32_t lzssDecode(const uint8_t* input, uint32_t inLength, uint8_t* out, uint32_t outSize, bool stopAtShortItem,
                    uint64_t* bitsUsed) {
    if (!input) inLength = 0;
    const uint64_t inBits = uint64_t(inLength) * 8;

    // Output byte i sits at ring position (1 + i) mod 8192, so the ring never
    // needs storing: a match at position P copies from the output at a fixed
    // distance D = (1 + i - P) mod 8192 (8192 when that is 0: the byte about
    // to be overwritten), and from the zero-filled ring where that reaches
    // before the start.
    uint64_t bit = 0;
    uint32_t i = 0;
    bool ended = false;

    // While eight input bytes are left every item lies whole in one load,
    // and while kCopySlack bytes of the block are left no copy needs to
    // watch its end.
    while (outSize - i >= kCopySlack && (bit >> 3) + 8 <= inLength) {
        const uint64_t w = loadBigEndian64(input + (bit >> 3)) << (bit & 7);  // 57 bits of input
        if (w >> 63) {
            out[i++] = static_cast<uint8_t>(w >> 55);
            bit += 9;
            // Bodies that pack badly are long runs of literals: where the
            // two items after this one are literals too, six a step while
            // all six are (the two bytes past the six are written again by
            // the items after them).
            constexpr uint64_t kNextTwoFlags = (1ull << 54) | (1ull << 45);
            if ((w & kNextTwoFlags) != kNextTwoFlags) continue;
            while (outSize - i >= kCopySlack && (bit >> 3) + 8 <= inLength) {
                const uint64_t v = loadBigEndian64(input + (bit >> 3)) << (bit & 7);
                constexpr uint64_t kSixFlags = 0x8040201008040000ull;  // bits 63, 54, ..., 18
                if ((v & kSixFlags) != kSixFlags) break;
                uint8_t six[8] = {};
                for (int k = 0; k < 6; ++k) six[k] = static_cast<uint8_t>(v >> (55 - 9 * k));
                std::memcpy(out + i, six, 8);
                i += 6;
                bit += 54;
            }
            continue;
        }
        const uint32_t pos = static_cast<uint32_t>(w >> 50) & kRingMask;
        bit += 18;
        if (pos == 0) {  // end code
            ended = true;
            break;
        }
        const uint32_t len = (static_cast<uint32_t>(w >> 46) & 0xF) + kMinMatch;
        uint32_t dist = (1 + i - pos) & kRingMask;
        if (dist == 0) dist = kRingSize;
        if (dist <= i) {
            copyMatch(out + i, dist, len);
            i += len;
        } else {
            for (uint32_t k = 0; k < len; ++k, ++i) out[i] = i >= dist ? out[i - dist] : 0;
        }
    }
    // The end: byte by byte, every bit past the input 0 (or, for a reader
    // that stops at a short item, the end of the stream).
    while (!ended && i < outSize) {
        const uint64_t left = inBits > bit ? inBits - bit : 0;
        const uint32_t w = peek32(input, inLength, bit);
        if (w & 0x80000000u) {
            if (stopAtShortItem && left < 9) {
                bit = inBits;
                break;
            }
            out[i++] = static_cast<uint8_t>(w >> 23);
            bit += 9;
            continue;
        }
        if (stopAtShortItem && left < 14) {
            bit = inBits;
            break;
        }
        const uint32_t pos = (w >> 18) & kRingMask;
        // A short item ends the stream; the end code's length field is read
        // as well, so it counts 18 bits.
        const bool shortMatch = stopAtShortItem && left < 18;
        bit = shortMatch ? inBits : bit + 18;
        if (pos == 0 || shortMatch) break;
        uint32_t len = ((w >> 14) & 0xF) + kMinMatch;
        if (len > outSize - i) len = outSize - i;
        uint32_t dist = (1 + i - pos) & kRingMask;
        if (dist == 0) dist = kRingSize;
        for (uint32_t k = 0; k < len; ++k, ++i) out[i] = i >= dist ? out[i - dist] : 0;
    }
    if (bitsUsed) *bitsUsed = bit < inBits ? bit : inBits;
    return i;
}

uint8_t* lzssDecompress(const uint8_t* input, uint32_t inLength, uint32_t outSize, uint8_t* out,
                        uint32_t* produced) {
    if (produced) *produced = 0;
    if (!out) {
        out = static_cast<uint8_t*>(std::malloc(outSize ? outSize : 1));
        if (!out) return nullptr;
    }
    const uint32_t n = lzssDecode(input, inLength, out, outSize, false, nullptr);
    if (n < outSize) std::memset(out + n, 0, outSize - n);
    if (produced) *produced = n;
    return out;
}
