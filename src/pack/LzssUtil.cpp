#include "pack/LzssUtil.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kRingSize = 8192;
constexpr uint32_t kRingMask = kRingSize - 1;
constexpr uint32_t kMaxMatch = 18;  // longest match, also the look-ahead
constexpr uint32_t kMinMatch = 3;

// Eight bytes, the first at the top.
uint64_t loadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// ---------------------------------------------------------------------------
// Packing.

// The packer's state: the set of ring positions keyed by the 18 bytes that
// follow each position, as a binary search tree would hold them, and the
// bytes themselves.
//
// The bytes are held in a ring of twice the stream's size, so that input can
// be copied in well ahead of the keys that read it (reading a byte just
// stored stalls the loads that compare keys), and positions are named by
// their place in that ring, the stream's position being the low 13 bits. 0
// means no position, which works because positions 0 and 8192, stream
// position 0, are never inserted.
//
// The stream depends on the tree's shape: among equally long matches the
// search takes the node it met last, which is whichever of the new key's two
// sorted neighbours is the deeper. That shape never needs building: each key
// carries a rank, and the tree is the one binary search tree whose ranks grow
// from the top down (of two neighbours the deeper is the higher rank). A new
// key becomes a leaf, so it takes a rank above all others; a key equal to a
// held one takes that node's place and rank; a removed node with two
// children gives its place, and so its rank, to its predecessor. The tree
// stays the same tree throughout, so the match is the same.
//
// The keys form a list in key order, and the keys sharing their first two
// bytes lie side by side in it, with a bit per two-byte prefix marking which
// are present. A new key's neighbours are the last key of the nearest
// present prefix below its own and the first of the nearest above, or a few
// steps along the list from the key after the last match or from a key
// found by hashing; failing those, the walk in from both ends of its prefix.
// Inside a long match the keys the match's steps replace move on at once.
struct Packer {
    // The first kMirror ring bytes are repeated after the ring's end, so a
    // key never wraps and keys compare eight bytes at a time (and a repeat
    // is checked over the 35 bytes its keys span).
    static constexpr uint32_t kMirror = 40;
    static constexpr uint32_t kPrefixes = 65536;
    // Steps along the list from a guessed key before trying the next guess.
    static constexpr uint32_t kMaxSteps = 96;
    static constexpr uint32_t kHashBits = 14;
    static constexpr uint32_t kBig = 2 * kRingSize;
    static constexpr uint32_t kBigMask = kBig - 1;
    // Input is copied in pieces of this size, each before the keys come
    // near it; the ring holds the window's keys and this much more.
    static constexpr uint32_t kAhead = 4096;

    uint8_t ring[kBig + kMirror];
    struct Node {
        uint32_t rank;  // 0 when the position is not held
        uint16_t prev, next;  // key order; 0 at either end
    };
    Node node[kBig];
    uint64_t present[kPrefixes / 64];  // a bit per two-byte prefix held
    uint64_t presentWords[kPrefixes / 64 / 64];  // a bit per nonzero word of present
    // The smallest and largest key of a present prefix, side by side so
    // that both come in one cache line.
    struct Span {
        uint16_t first, last;
    };
    Span span[kPrefixes];
    // The key last inserted with a hash; it may since have left the set.
    uint16_t same[1u << kHashBits];
    uint16_t recent[1u << kHashBits];
    uint32_t clock;  // the highest rank given
    uint32_t matchLength;
    uint32_t matchPosition;
    // After a match of some length from p, the next key shares all but one
    // of those bytes with p + 1: its place is most often right beside it.
    uint32_t follower;

    // For an input of length bytes. Its keys sit at positions 1 to length
    // and the removals look 8192 on from there, so a short input clears
    // only the ranks of those two stretches (with room for the look-ahead
    // of removals).
    void reset(uint32_t length) {
        std::memset(ring, 0, sizeof ring);
        const uint32_t used = std::min<uint64_t>(uint64_t(length) + 4 * kMaxMatch, kRingSize);
        for (uint32_t b = 0; b < used; ++b) node[b].rank = node[kRingSize + b].rank = 0;
        std::memset(present, 0, sizeof present);
        std::memset(presentWords, 0, sizeof presentWords);
        std::memset(same, 0, sizeof same);
        std::memset(recent, 0, sizeof recent);
        clock = 0;
        follower = 0;
    }

    // Copies the input bytes from index from to to into the ring, where
    // index i goes to position 1 + i.
    void fill(const uint8_t* input, uint32_t from, uint32_t to) {
        while (from < to) {
            const uint32_t pos = (1 + from) & kBigMask;
            const uint32_t n = std::min(to - from, kBig - pos);
            std::memcpy(ring + pos, input + from, n);
            from += n;
        }
        std::memcpy(ring + kBig, ring, kMirror);
    }

    // Past the input's end the stream's ring still holds what it held a
    // ring's length before (zero where nothing was written), and the last
    // keys read those bytes: index i of the first 18 past the end takes
    // input byte i - 8192.
    void fillTail(const uint8_t* input, uint32_t length) {
        for (uint32_t i = length; i < length + kMaxMatch; ++i)
            ring[(1 + i) & kBigMask] = i >= kRingSize ? input[i - kRingSize] : 0;
        std::memcpy(ring + kBig, ring, kMirror);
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

    // Where a new key goes in key order: between below and above (0 where
    // it would be first or last), or in equal's place.
    struct Place {
        uint32_t below = 0, above = 0, equal = 0;
    };

    // r's key against x's: 0 when equal, else negative or positive. Words
    // read first byte at the top compare as the bytes do.
    int order(uint32_t r, uint32_t x) const {
        const uint8_t* pa = ring + r;
        const uint8_t* pb = ring + x;
        for (uint32_t i = 0; i < 16; i += 8) {
            const uint64_t a = loadBigEndian64(pa + i), b = loadBigEndian64(pb + i);
            if (a != b) return a < b ? -1 : 1;
        }
        const uint32_t a = uint32_t(pa[16]) << 8 | pa[17], b = uint32_t(pb[16]) << 8 | pb[17];
        return a == b ? 0 : a < b ? -1 : 1;
    }

    // Walks the list from the held key x towards r's place for at most
    // steps keys; false when it is further.
    bool walk(uint32_t r, uint32_t x, uint32_t steps, Place& place) const {
        int c = order(r, x);
        if (c == 0) {
            place.equal = x;
            return true;
        }
        for (uint32_t k = 0; k < steps; ++k) {
            const uint32_t y = c > 0 ? node[x].next : node[x].prev;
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

    // Walks in from both ends of prefix g's keys, a step at a time from
    // each, to r's place (r has prefix g): keys that arrive in order sit at
    // one end of a long prefix.
    Place walkPrefix(uint32_t r, uint32_t g) const {
        Place place;
        uint32_t x = span[g].first, y = span[g].last;
        const int cx = order(r, x);
        if (cx <= 0) {
            if (cx == 0) place.equal = x;
            else place = {node[x].prev, x, 0};
            return place;
        }
        const int cy = order(r, y);
        if (cy >= 0) {
            if (cy == 0) place.equal = y;
            else place = {y, node[y].next, 0};
            return place;
        }
        // x < r < y, both in the prefix, so the walks meet before its ends.
        for (;;) {
            const uint32_t x2 = node[x].next;
            const int c2 = order(r, x2);
            if (c2 <= 0) {
                if (c2 == 0) place.equal = x2;
                else place = {x, x2, 0};
                return place;
            }
            x = x2;
            const uint32_t y2 = node[y].prev;
            const int d2 = order(r, y2);
            if (d2 >= 0) {
                if (d2 == 0) place.equal = y2;
                else place = {y2, y, 0};
                return place;
            }
            y = y2;
        }
    }

    // r's place, when other keys share its prefix g: usually a few steps
    // from the key after the last match; a key equal to r is most often the
    // last one inserted with the same hash, and a place further off is most
    // often near the key last inserted with the same first three bytes. The
    // keys the follower places are left out of the hashes, which saves
    // their time where it counts: inside long matches.
    Place locate(uint32_t r, uint32_t g) {
        Place place;
        if (node[follower].rank != 0 && walk(r, follower, kMaxSteps, place)) return place;
        const uint32_t whole = sameHash(r), three = recentHash(r);
        const uint32_t e = same[whole], f = recent[three];
        same[whole] = static_cast<uint16_t>(r);
        recent[three] = static_cast<uint16_t>(r);
        if (node[e].rank != 0 && commonLength(r, e) == kMaxMatch) {
            place.equal = e;
            return place;
        }
        // A key of other first three bytes (the hash's other keys) is no
        // guide.
        if (node[f].rank != 0 && prefix(f) == g && ring[f + 2] == ring[r + 2] && walk(r, f, kMaxSteps, place))
            return place;
        return walkPrefix(r, g);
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

    // r takes the place and rank of p, which holds the same key (of prefix
    // g) and leaves.
    void move(uint32_t p, uint32_t r, uint32_t g) {
        const Node n = node[p];
        node[r] = n;
        node[p].rank = 0;
        if (n.prev) node[n.prev].next = static_cast<uint16_t>(r);
        if (n.next) node[n.next].prev = static_cast<uint16_t>(r);
        Span& sp = span[g];
        if (sp.first == p) sp.first = static_cast<uint16_t>(r);
        if (sp.last == p) sp.last = static_cast<uint16_t>(r);
    }

    // The 18 steps of a match of 18 from r, which has just replaced the
    // equal key d before it, when every key of the steps also equals the
    // one d before it (the bytes repeat, or copy those d before): each step
    // would replace that key, so the keys the steps replace simply move on
    // by whole multiples of d, their places and ranks kept. With d well
    // inside the window the keys the steps remove are further behind than
    // any of these, so they may go first. False, with nothing done, when
    // this does not apply.
    bool skipRepeat(uint32_t r, uint32_t i, uint32_t length) {
        const uint32_t d = (r - matchPosition) & kBigMask;
        // Every key of the steps inside the input, none at stream position
        // 0 (which is never inserted).
        if (d > kRingSize - 4 * kMaxMatch || uint64_t(i) + 2 * kMaxMatch > length ||
            ((r + 1) & kRingMask) > kRingSize - kMaxMatch || ((r + 1) & kRingMask) == 0)
            return false;
        // Both stretches lie in the ring or its mirror.
        if (std::memcmp(ring + r + 1, ring + ((r + 1 - d) & kBigMask), 2 * kMaxMatch - 1) != 0) return false;
        // The keys the first steps replace (d of them, or 18 for d > 18);
        // the later steps replace keys the earlier ones put in.
        const uint32_t sources = std::min(d, kMaxMatch);
        for (uint32_t j = 0; j < sources; ++j)
            if (node[(r + 1 - d + j) & kBigMask].rank == 0) return false;
        for (uint32_t k = 0; k < kMaxMatch; ++k) remove((r + k + kMaxMatch + kRingSize) & kBigMask);
        for (uint32_t j = 0; j < sources; ++j) {
            // Source j is replaced at step j + 1, its key then every d steps
            // to the last step, 18.
            const uint32_t x = (r + 1 - d + j) & kBigMask;
            move(x, (x + (kMaxMatch - 1 - j) / d * d + d) & kBigMask, prefix(x));
        }
        matchPosition = (r + kMaxMatch - d) & kBigMask;
        matchLength = kMaxMatch;
        follower = (matchPosition + 1) & kBigMask;
        return true;
    }

    void insert(uint32_t r) {
        if ((r & kRingMask) == 0) {
            follower = 0;
            matchLength = 0;
            return;
        }
        const uint32_t g = prefix(r);
        if (!isPresent(g)) {
            insertNewPrefix(r, g);
            return;
        }
        const Place place = locate(r, g);
        const uint32_t below = place.below, above = place.above, equal = place.equal;

        if (equal) {
            move(equal, r, g);
            matchPosition = equal;
            matchLength = kMaxMatch;
            follower = (equal + 1) & kBigMask;
            return;
        }

        node[r].rank = ++clock;
        const int32_t lb = below ? int32_t(commonLength(r, below)) : -1;
        const int32_t la = above ? int32_t(commonLength(r, above)) : -1;
        // On an equal length the node met later on the path, the deeper one,
        // wins; both neighbours are then held.
        matchPosition = lb > la ? below : la > lb ? above : node[below].rank > node[above].rank ? below : above;
        matchLength = static_cast<uint32_t>(lb > la ? lb : la);
        follower = matchLength >= 4 ? (matchPosition + 1) & kBigMask : 0;

        link(r, below, above);
        Span& sp = span[g];
        if (below == 0 || prefix(below) != g) sp.first = static_cast<uint16_t>(r);
        if (above == 0 || prefix(above) != g) sp.last = static_cast<uint16_t>(r);
    }

    void link(uint32_t r, uint32_t below, uint32_t above) {
        node[r].prev = static_cast<uint16_t>(below);
        node[r].next = static_cast<uint16_t>(above);
        if (below) node[below].next = static_cast<uint16_t>(r);
        if (above) node[above].prev = static_cast<uint16_t>(r);
    }

    // A key whose first two bytes no other key has goes between the last
    // key of the nearest present prefix below and the first of the nearest
    // above, sharing at most one byte with either: a literal.
    void insertNewPrefix(uint32_t r, uint32_t g) {
        // The key after the last of the prefix below is the first of the
        // prefix above, in a record the link writes anyway.
        const int32_t lower = presentBelow(g);
        uint32_t below = 0, above = 0;
        if (lower >= 0) {
            below = span[lower].last;
            above = node[below].next;
        } else {
            const int32_t upper = presentAbove(g);
            if (upper >= 0) above = span[upper].first;
        }
        link(r, below, above);
        node[r].rank = ++clock;
        span[g] = {static_cast<uint16_t>(r), static_cast<uint16_t>(r)};
        mark(g);
        matchLength = 0;
        follower = 0;
    }

    // The records a removal some steps on will touch, fetched ahead: they
    // lie all over the tables. Only a hint; links may change meanwhile.
    void prefetchRemoval(uint32_t s) const {
        const Node& n = node[s];
        if (n.rank == 0) return;  // not held: its links mean nothing
        __builtin_prefetch(&node[n.prev]);
        __builtin_prefetch(&node[n.next]);
        __builtin_prefetch(&span[prefix(s)]);
    }

    void remove(uint32_t s) {
        const uint32_t t = node[s].rank;
        if (t == 0) return;  // not held
        const uint32_t p = node[s].prev, n = node[s].next;
        // With two children (both neighbours deeper: higher ranks) the
        // predecessor takes the node's place; with one or none the tree only
        // closes up. The
        // choice goes either way at random, so it is made without a branch;
        // position 0, never held, keeps rank 0 and takes links no one reads.
        const uint32_t rp = node[p].rank, rn = node[n].rank;
        node[p].rank = rp > t && rn > t ? t : rp;
        node[s].rank = 0;
        node[p].next = static_cast<uint16_t>(n);
        node[n].prev = static_cast<uint16_t>(p);

        const uint32_t g = prefix(s);
        Span& sp = span[g];
        const bool firstOfPrefix = sp.first == s, lastOfPrefix = sp.last == s;
        if (firstOfPrefix && lastOfPrefix) {
            unmark(g);
        } else {
            sp.first = static_cast<uint16_t>(firstOfPrefix ? n : sp.first);
            sp.last = static_cast<uint16_t>(lastOfPrefix ? p : sp.last);
        }
    }
};

// ---------------------------------------------------------------------------
// Unpacking.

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
    pk->reset(length);
    LzssBitWriter bits(out);

    // Look-ahead: up to 18 bytes at positions 1 to 18. r is the current
    // position, i its input index; the bytes before index filled are in the
    // ring.
    uint32_t next = std::min(length, kMaxMatch);  // next input byte to read
    uint32_t remaining = next;
    uint32_t filled = 0;
    const auto fillAhead = [&](uint32_t i) {
        const uint32_t to = std::min(length, i + Packer::kAhead);
        pk->fill(input, filled, to);
        filled = to;
        if (filled == length) pk->fillTail(input, length);
    };

    if (remaining > 0) {
        uint32_t r = 1, i = 0;
        fillAhead(0);
        pk->insert(1);  // the first key, alone in the set
        pk->matchLength = 0;
        pk->matchPosition = 0;
        while (remaining > 0) {
            // An item reads keys up to 36 bytes on.
            if (filled < length && filled < i + 2 * kMaxMatch) fillAhead(i);
            if (pk->matchLength > remaining) pk->matchLength = remaining;
            if (pk->matchLength < kMinMatch) {
                bits.put(0x100 | pk->ring[r], 9);
                pk->matchLength = 1;
            } else {
                bits.put(pk->matchPosition & kRingMask, 14);  // flag 0, then 13 bits
                bits.put(pk->matchLength - kMinMatch, 4);
            }
            const uint32_t steps = pk->matchLength;
            if (steps == kMaxMatch && pk->skipRepeat(r, i, length)) {
                next += kMaxMatch;
                r = (r + kMaxMatch) & Packer::kBigMask;
                i += kMaxMatch;
                continue;
            }
            for (uint32_t k = 0; k < steps; ++k) {
                // The position about to be overwritten in the stream's ring.
                pk->prefetchRemoval((r + kMaxMatch + kRingSize + 8) & Packer::kBigMask);
                pk->remove((r + kMaxMatch + kRingSize) & Packer::kBigMask);
                if (next < length) ++next;
                else --remaining;
                r = (r + 1) & Packer::kBigMask;
                ++i;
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
