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
//
// The stream depends on the tree's shape: among equally long matches the
// search takes the node it met last, which is whichever of the new key's two
// sorted neighbours is the deeper. Keys that arrive in order (counters) make
// the tree a long chain, so the tree is kept exactly as it always grew but is
// rarely searched: the nodes also form a list in key order, and the keys
// sharing their first two bytes lie side by side in it, with a bit per
// two-byte prefix marking which are present. A new key's neighbours are the
// last key of the nearest present prefix below its own, or a few steps along
// the list from a key found by hashing; only when none is near does the tree
// itself search. Either way the neighbours, and so the match, are the same.
struct Packer {
    static constexpr uint32_t kRoot = kRingSize;
    // The first kMirror ring bytes are repeated after the ring's end, so a
    // key never wraps and keys compare eight bytes at a time.
    static constexpr uint32_t kMirror = 24;
    static constexpr uint32_t kPrefixes = 65536;
    // Steps along a two-byte prefix's keys before searching the tree.
    static constexpr uint32_t kMaxSteps = 12;
    static constexpr uint32_t kHashBits = 14;

    uint8_t ring[kRingSize + kMirror];
    uint16_t parent[kRingSize + 1];
    uint16_t left[kRingSize + 1];
    uint16_t right[kRingSize + 1];
    uint16_t prev[kRingSize + 1];  // key order; 0 at either end
    uint16_t next[kRingSize + 1];
    uint64_t present[kPrefixes / 64];  // a bit per two-byte prefix held
    uint64_t presentWords[kPrefixes / 64 / 64];  // a bit per nonzero word of present
    uint16_t first[kPrefixes];  // smallest and largest key of a present prefix
    uint16_t last[kPrefixes];
    // The key last inserted with a hash; it may since have left the tree.
    uint16_t same[1u << kHashBits];
    uint16_t recent[1u << kHashBits];
    uint32_t matchLength;
    uint32_t matchPosition;
    // After a match of some length from p, the next key shares all but one
    // of those bytes with p + 1: its place is most often right beside it.
    uint32_t follower;

    void reset() {
        std::memset(ring, 0, sizeof ring);
        std::memset(parent, 0, sizeof parent);
        std::memset(left, 0, sizeof left);
        std::memset(right, 0, sizeof right);
        std::memset(present, 0, sizeof present);
        std::memset(presentWords, 0, sizeof presentWords);
        std::memset(same, 0, sizeof same);
        std::memset(recent, 0, sizeof recent);
        follower = 0;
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

    uint32_t prefix(uint32_t p) const { return uint32_t(ring[p]) << 8 | ring[p + 1]; }

    bool isPresent(uint32_t g) const { return (present[g >> 6] >> (g & 63)) & 1; }

    void mark(uint32_t g) {
        present[g >> 6] |= 1ull << (g & 63);
        presentWords[g >> 12] |= 1ull << ((g >> 6) & 63);
    }

    void unmark(uint32_t g) {
        present[g >> 6] &= ~(1ull << (g & 63));
        if (present[g >> 6] == 0) presentWords[g >> 12] &= ~(1ull << ((g >> 6) & 63));
    }

    static uint32_t highestBit(uint64_t m) { return 63 - static_cast<uint32_t>(std::countl_zero(m)); }
    static uint32_t lowestBit(uint64_t m) { return static_cast<uint32_t>(std::countr_zero(m)); }

    // The largest present prefix below g, or -1.
    int32_t presentBelow(uint32_t g) const {
        const uint32_t w = g >> 6;
        const uint64_t m = present[w] & ((1ull << (g & 63)) - 1);
        if (m) return int32_t(w * 64 + highestBit(m));
        for (int32_t sw = int32_t(w >> 6); sw >= 0; --sw) {
            uint64_t words = presentWords[sw];
            if (uint32_t(sw) == w >> 6) words &= (1ull << (w & 63)) - 1;
            if (words) {
                const uint32_t w2 = uint32_t(sw) * 64 + highestBit(words);
                return int32_t(w2 * 64 + highestBit(present[w2]));
            }
        }
        return -1;
    }

    // The smallest present prefix above g, or -1.
    int32_t presentAbove(uint32_t g) const {
        const uint32_t w = g >> 6;
        const uint64_t m = (g & 63) == 63 ? 0 : present[w] & ~((2ull << (g & 63)) - 1);
        if (m) return int32_t(w * 64 + lowestBit(m));
        for (uint32_t sw = w >> 6; sw < kPrefixes / 64 / 64; ++sw) {
            uint64_t words = presentWords[sw];
            if (sw == w >> 6) words &= (w & 63) == 63 ? 0 : ~((2ull << (w & 63)) - 1);
            if (words) {
                const uint32_t w2 = sw * 64 + lowestBit(words);
                return int32_t(w2 * 64 + lowestBit(present[w2]));
            }
        }
        return -1;
    }

    // Puts child in old's place under par (which may be the root).
    void relink(uint32_t par, uint32_t old, uint32_t child) {
        if (left[par] == old) left[par] = static_cast<uint16_t>(child);
        else right[par] = static_cast<uint16_t>(child);
        if (child) parent[child] = static_cast<uint16_t>(par);
    }

    // Where a new key goes in key order: between below and above (0 where
    // it would be first or last), or in equal's place.
    struct Place {
        uint32_t below = 0, above = 0, equal = 0;
    };

    // r's key against x's: 0 when equal, else negative or positive.
    int order(uint32_t r, uint32_t x) const {
        const uint32_t i = commonLength(r, x);
        if (i == kMaxMatch) return 0;
        return ring[r + i] < ring[x + i] ? -1 : 1;
    }

    // Walks the list from x towards r's place for at most kMaxSteps keys;
    // false when it is further.
    bool walk(uint32_t r, uint32_t x, Place& place) const {
        int c = order(r, x);
        if (c == 0) {
            place.equal = x;
            return true;
        }
        const uint16_t* step = c > 0 ? next : prev;
        for (uint32_t k = 0; k < kMaxSteps; ++k) {
            const uint32_t y = step[x];
            const int d = y ? order(r, y) : -c;
            if (d == 0) {
                place.equal = y;
                return true;
            }
            if ((d > 0) != (c > 0)) {
                // r lies between x and y.
                place.below = c > 0 ? x : y;
                place.above = c > 0 ? y : x;
                return true;
            }
            x = y;
        }
        return false;
    }

    // The tree's own search from the top.
    Place searchTree(uint32_t r) const {
        uint32_t p = right[kRoot];
        for (;;) {
            const uint32_t i = commonLength(r, p);
            Place place;
            if (i == kMaxMatch) {
                place.equal = p;
                return place;
            }
            const bool smaller = ring[r + i] < ring[p + i];
            const uint32_t child = smaller ? left[p] : right[p];
            if (child == 0) {
                place.below = smaller ? prev[p] : p;
                place.above = smaller ? p : next[p];
                return place;
            }
            p = child;
        }
    }

    // r's place, in a non-empty tree: a prefix that no key has puts r beside
    // the last key of the nearest prefix below; otherwise a key equal to r
    // is most often the last one inserted with the same hash, and r's place
    // is usually a few steps from the key after the last match, from the key
    // last inserted with the same first three bytes, or from the first key
    // of its prefix.
    Place locate(uint32_t r, uint32_t g) const {
        Place place;
        if (!isPresent(g)) {
            const int32_t lower = presentBelow(g);
            if (lower >= 0) {
                place.below = last[lower];
                place.above = next[place.below];
            } else {
                place.above = first[presentAbove(g)];
            }
            return place;
        }
        const uint32_t e = same[sameHash(r)];
        if (parent[e] != 0 && commonLength(r, e) == kMaxMatch) {
            place.equal = e;
            return place;
        }
        if (parent[follower] != 0 && walk(r, follower, place)) return place;
        const uint32_t f = recent[recentHash(r)];
        if (parent[f] != 0 && walk(r, f, place)) return place;
        if (walk(r, first[g], place)) return place;
        return searchTree(r);
    }

    // A hash of r's whole key, and of its first three bytes.
    uint32_t sameHash(uint32_t r) const {
        const uint8_t* p = ring + r;
        const uint64_t h = load64(p) * 0x9E3779B97F4A7C15ull ^ load64(p + 8) * 0xC2B2AE3D27D4EB4Full ^
                           (uint64_t(p[16]) << 8 | p[17]) * 0x165667B19E3779F9ull;
        return static_cast<uint32_t>(h >> (64 - kHashBits));
    }
    uint32_t recentHash(uint32_t r) const {
        const uint8_t* p = ring + r;
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    void insert(uint32_t r) {
        if (r == 0) {
            follower = 0;
            matchLength = 0;
            return;
        }
        left[r] = right[r] = 0;
        const uint32_t g = prefix(r);
        if (right[kRoot] == 0) {
            right[kRoot] = static_cast<uint16_t>(r);
            parent[r] = kRoot;
            prev[r] = next[r] = 0;
            first[g] = last[g] = static_cast<uint16_t>(r);
            mark(g);
            same[sameHash(r)] = static_cast<uint16_t>(r);
            recent[recentHash(r)] = static_cast<uint16_t>(r);
            matchLength = 0;
            return;
        }
        // In a run the key equal to r is the tree's top, where its own search
        // looks first; the run's keys need no fingers.
        Place place;
        const uint32_t top = right[kRoot];
        if (commonLength(r, top) == kMaxMatch) {
            place.equal = top;
        } else {
            place = locate(r, g);
            same[sameHash(r)] = static_cast<uint16_t>(r);
            recent[recentHash(r)] = static_cast<uint16_t>(r);
        }
        const uint32_t below = place.below, above = place.above, equal = place.equal;

        if (equal) {
            // r takes the equal key's place in the tree and the list; that
            // key leaves.
            const uint32_t p = equal;
            left[r] = left[p];
            right[r] = right[p];
            if (left[r]) parent[left[r]] = static_cast<uint16_t>(r);
            if (right[r]) parent[right[r]] = static_cast<uint16_t>(r);
            relink(parent[p], p, r);
            parent[p] = 0;
            prev[r] = prev[p];
            next[r] = next[p];
            if (prev[r]) next[prev[r]] = static_cast<uint16_t>(r);
            if (next[r]) prev[next[r]] = static_cast<uint16_t>(r);
            if (first[g] == p) first[g] = static_cast<uint16_t>(r);
            if (last[g] == p) last[g] = static_cast<uint16_t>(r);
            matchPosition = p;
            matchLength = kMaxMatch;
            follower = (p + 1) & kRingMask;
            return;
        }

        // The search would end at the deeper neighbour, r's parent: the one
        // below when it has no right child, else the one above (which then
        // has no left child).
        const bool underBelow = below != 0 && right[below] == 0;
        const uint32_t par = underBelow ? below : above;
        if (underBelow) right[par] = static_cast<uint16_t>(r);
        else left[par] = static_cast<uint16_t>(r);
        parent[r] = static_cast<uint16_t>(par);

        const int32_t lb = below ? int32_t(commonLength(r, below)) : -1;
        const int32_t la = above ? int32_t(commonLength(r, above)) : -1;
        // On an equal length the node met later on the path, the deeper one,
        // wins.
        matchPosition = lb > la ? below : la > lb ? above : par;
        matchLength = static_cast<uint32_t>(lb > la ? lb : la);
        follower = matchLength >= 4 ? (matchPosition + 1) & kRingMask : 0;

        prev[r] = static_cast<uint16_t>(below);
        next[r] = static_cast<uint16_t>(above);
        if (below) next[below] = static_cast<uint16_t>(r);
        if (above) prev[above] = static_cast<uint16_t>(r);
        if (!isPresent(g)) {
            first[g] = last[g] = static_cast<uint16_t>(r);
            mark(g);
        } else {
            if (below == 0 || prefix(below) != g) first[g] = static_cast<uint16_t>(r);
            if (above == 0 || prefix(above) != g) last[g] = static_cast<uint16_t>(r);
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
            // The rightmost node of the left subtree, s's predecessor in key
            // order, leaves its place to its own left child, then takes s's
            // place with both of s's children.
            const uint32_t q = prev[s];
            relink(parent[q], q, left[q]);
            left[q] = left[s];
            right[q] = right[s];
            if (left[q]) parent[left[q]] = static_cast<uint16_t>(q);
            parent[right[q]] = static_cast<uint16_t>(q);
            replacement = q;
        }
        relink(parent[s], s, replacement);
        parent[s] = 0;

        const uint32_t g = prefix(s);
        if (first[g] == s && last[g] == s) unmark(g);
        else if (first[g] == s) first[g] = next[s];
        else if (last[g] == s) last[g] = prev[s];
        if (prev[s]) next[prev[s]] = next[s];
        if (next[s]) prev[next[s]] = prev[s];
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
        pk->right[Packer::kRoot] = 0;
        pk->insert(1);  // the first key, alone in the tree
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
