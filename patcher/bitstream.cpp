#include "bitstream.hpp"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pack/LzssUtil.hpp"

BitStreamInf* bitStreamNew(StreamInf* stream) {
    auto* b = static_cast<BitStreamInf*>(std::malloc(sizeof(BitStreamInf)));
    if (!b) return nullptr;
    *b = BitStreamInf{0, 0, stream};
    return b;
}

void bitStreamFree(BitStreamInf* bits) { std::free(bits); }

int bitStreamPutBit(BitStreamInf* bits, int bit) {
    bits->m_bits = (bits->m_bits << 1) | (bit ? 1u : 0u);
    if (++bits->m_count == 8) {
        bits->m_count = 0;
        const int byte = static_cast<int>(bits->m_bits & 0xFF);
        bits->m_bits = 0;
        if (streamPutc(byte, bits->m_stream) < 0) return -1;
    }
    return bit ? 1 : 0;
}

int bitStreamPutBits(BitStreamInf* bits, int n, uint32_t value) {
    int failed = 0;
    for (int i = n - 1; i >= 0; --i)
        if (bitStreamPutBit(bits, static_cast<int>((value >> i) & 1)) < 0) failed = 1;
    if (failed) return -1;
    return static_cast<int>(n >= 32 ? value : value & ((1u << n) - 1));
}

int bitStreamFlush(BitStreamInf* bits) {
    if (bits->m_count == 0) return 0;
    const int byte = static_cast<int>((bits->m_bits << (8 - bits->m_count)) & 0xFF);
    bits->m_bits = 0;
    bits->m_count = 0;
    return streamPutc(byte, bits->m_stream) < 0 ? -1 : 0;
}

int bitStreamGetBit(BitStreamInf* bits) { return bitStreamGetBits(bits, 1); }

int32_t bitStreamGetBits(BitStreamInf* bits, int n) {
    if (n <= 0) return 0;
    while (bits->m_count < n) {
        const int c = streamGetc(bits->m_stream);
        if (c < 0) return -1;
        bits->m_bits = (bits->m_bits << 8) | static_cast<uint32_t>(c);
        bits->m_count += 8;
    }
    bits->m_count -= n;
    const uint32_t value = (bits->m_bits >> bits->m_count) & ((1u << n) - 1);
    bits->m_bits &= (1u << bits->m_count) - 1;
    return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------------------
// LZSS over streams.

namespace {

constexpr uint32_t kRing = 8192;
constexpr uint32_t kMask = kRing - 1;
constexpr uint32_t kMaxMatch = 18;
constexpr uint32_t kMinMatch = 3;

// Everything left in a stream, in a block of the caller's to free; null when
// memory runs out. At most 4 GiB - 1 bytes, all the unpacker can address.
uint8_t* readRest(StreamInf* in, size_t* length) {
    uint8_t* packed = nullptr;
    size_t capacity = 0;
    *length = 0;
    for (;;) {
        if (*length == capacity) {
            if (capacity >= UINT32_MAX) break;
            const size_t grown = capacity ? capacity * 2 : 65536;
            const size_t next = grown < UINT32_MAX ? grown : UINT32_MAX;
            auto* p = static_cast<uint8_t*>(std::realloc(packed, next));
            if (!p) {
                std::free(packed);
                return nullptr;
            }
            packed = p;
            capacity = next;
        }
        const size_t n = streamRead(packed + *length, 1, capacity - *length, in);
        if (n == 0) break;
        *length += n;
    }
    return packed;
}

}  // namespace

uint32_t lzssUnpackStream(StreamInf* in, StreamInf* out, uint32_t size) {
    // The rest of the input in one block for the game's unpacker, which
    // stops at a short item as reading bit by bit from the stream did; the
    // stream is then left where that reading would have left it. A memory
    // stream is read where its bytes lie and a memory stream being appended
    // to is written in place, unless the two are one: otherwise the rest is
    // copied out and the output written after the unpacking.
    const int64_t start = streamTell(in);
    const bool apart = !in || !out || (in != out && in->m_state != out->m_state);
    const uint8_t* packed = nullptr;
    size_t length = 0;
    uint8_t* copy = nullptr;
    if (!apart || !memStreamUnread(in, &packed, &length)) {
        copy = readRest(in, &length);
        if (!copy) return 0;
        packed = copy;
    } else if (length > UINT32_MAX) {
        length = UINT32_MAX;
    }
    // Each bit of input gives at most one byte.
    const uint64_t most = uint64_t(length) * 8;
    const uint32_t room = most < size ? static_cast<uint32_t>(most) : size;
    uint8_t* inPlace = apart && room ? memStreamAppendRoom(out, room) : nullptr;
    uint8_t* plain = inPlace ? inPlace : static_cast<uint8_t*>(std::malloc(room ? room : 1));
    uint32_t produced = 0;
    if (plain) {
        uint64_t bits = 0;
        produced = lzssDecode(packed, static_cast<uint32_t>(length), plain, room, true, &bits);
        if (inPlace) memStreamAppended(out, produced);
        else if (produced) streamWrite(plain, 1, produced, out);
        if (start >= 0) streamSeek(in, start + static_cast<int64_t>((bits + 7) / 8), 0);
    } else if (!copy) {
        streamSeek(in, 0, 2);  // read to the end, as the copy would have been
    }
    if (!inPlace) std::free(plain);
    std::free(copy);
    return produced;
}

namespace {

// The packer takes, at each step, the longest string in the window that
// equals the one ahead (up to the 18 bytes of the look-ahead, or what is
// left of the input), the newest position among equal lengths. The window
// is what the ring keeps besides the look-ahead, the 8174 positions behind
// it, less the one at ring position 0, which cannot start a match.
constexpr uint32_t kWindow = kRing - kMaxMatch;

// Chains of the positions with an equal prefix of each length, newest first.
// Every string at least as long as a level's prefix lies on that level's
// chain, so the search starts on the longest level and walks a shorter one
// only when no string of the longer length exists; a walk on a shorter level
// then stops at a string one byte short of the next level. On data of few
// distinct bytes the 3-byte chains are long and the longer ones short.
//
// A position whose 18 bytes equal those of the position before it (inside a
// run of one byte) compares with every string exactly as that one does, and
// is newer: it takes that one's place instead of joining the chains. The
// chains therefore link groups of such positions, each standing for its
// newest one; as groups do not overlap, they lie on a chain in the order of
// their newest positions too. A run costs one step per byte and one place
// per chain, whatever its length.
constexpr uint32_t kLevels = 4;
constexpr uint32_t kLevelLength[kLevels] = {3, 4, 8, 18};
// Most steps of data that packs badly end at the 3-byte head: a larger
// table there leaves most heads empty.
constexpr uint32_t kLevelBits[kLevels] = {16, 14, 14, 14};
constexpr uint32_t kNone = 0;  // group ids start at 1

// By group id mod the ring size: fewer than a ring's worth of groups end in
// the window (all but the oldest of them begin in it), so the ids of those
// a walk can reach never share a place.
struct Chains {
    uint32_t older[kLevels][kRing];
    uint32_t newest[kRing];  // a group's newest position
};

// The chain heads of each level, by hash.
struct Heads {
    uint32_t* table[kLevels];
    uint32_t shift[kLevels];  // of a 64-bit hash down to the table's index
};

// Whether a group id read from the tables still names its group, last being
// the newest group's.
[[gnu::always_inline]] inline bool live(uint32_t id, uint32_t last) { return id != kNone && last - id < kRing; }

[[gnu::always_inline]] inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The first len bytes of the eight at p, in memory order.
[[gnu::always_inline]] inline uint64_t firstBytes(const uint8_t* p, uint32_t len) {
    const uint64_t v = load64(p);
    if (len >= 8) return v;
    if constexpr (std::endian::native == std::endian::little) return v & (~0ull >> (64 - 8 * len));
    else return v & (~0ull << (64 - 8 * len));
}

// The first len bytes at p (3 to 24), hashed to 64 bits; p is followed by
// 24 readable bytes.
template <uint32_t len>
[[gnu::always_inline]] inline uint64_t prefixHash(const uint8_t* p) {
    uint64_t h = firstBytes(p, len) * 0x9E3779B97F4A7C15ull;
    if constexpr (len > 8) h ^= firstBytes(p + 8, len - 8) * 0xC2B2AE3D27D4EB4Full;
    if constexpr (len > 16) h ^= firstBytes(p + 16, len - 16) * 0x165667B19E3779F9ull;
    return h;
}

// A position's table index and chain head on every level, all loaded at
// once: the search and the insertion of the same position share them.
struct Slots {
    uint32_t index[kLevels];
    uint32_t head[kLevels];
};

template <size_t... levels>
[[gnu::always_inline]] inline void slotsOf(const Heads& h, const uint8_t* p, Slots& s,
                                           std::index_sequence<levels...>) {
    ((s.index[levels] = static_cast<uint32_t>(prefixHash<kLevelLength[levels]>(p) >> h.shift[levels])), ...);
    ((s.head[levels] = h.table[levels][s.index[levels]]), ...);
}

[[gnu::always_inline]] inline void slotsOf(const Heads& h, const uint8_t* p, Slots& s) {
    slotsOf(h, p, s, std::make_index_sequence<kLevels>());
}

// Equal leading bytes of the strings at a and b, at most limit (18 or less).
[[gnu::always_inline]] inline uint32_t commonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    for (uint32_t i = 0; i < 24; i += 8) {
        const uint64_t x = load64(a + i) ^ load64(b + i);
        if (x) {
            uint32_t n;
            if constexpr (std::endian::native == std::endian::little) n = static_cast<uint32_t>(std::countr_zero(x)) / 8;
            else n = static_cast<uint32_t>(std::countl_zero(x)) / 8;
            const uint32_t len = i + n;
            return len < limit ? len : limit;
        }
        if (i + 8 >= limit) return limit;
    }
    return limit;
}

struct Match {
    uint32_t length;  // 0: none
    uint32_t from;    // input position
};

constexpr uint32_t kNoPosition = UINT32_MAX;

// The newest string on a level's chain (from group id on) longer than best
// (at most most bytes), or from unchanged when there is none.
[[gnu::always_inline]] inline void walk(const Chains& c, uint32_t last, uint32_t level, uint32_t id,
                                        const uint8_t* data, uint32_t cur, uint32_t most, uint32_t& best,
                                        uint32_t& from) {
    const int64_t oldest = int64_t(cur) - kWindow;
    const uint8_t* here = data + cur;
    for (; live(id, last); id = c.older[level][id & kMask]) {
        const uint32_t p = c.newest[id & kMask];
        if (p < oldest) return;
        // Only a string that also agrees at the best length so far can be
        // longer.
        if (data[p + best] != here[best]) continue;
        const uint32_t len = commonLength(data + p, here, most);
        if (len > best) {
            best = len;
            from = p;
            if (len == most) return;
        }
    }
}

// The match for the string at cur (limit: 18 or what is left), in data
// followed by 24 readable bytes.
Match findMatch(const Chains& c, uint32_t last, const Slots& s, const uint8_t* data, uint32_t cur,
                uint32_t limit) {
    if (limit < kMinMatch) return {0, 0};
    // The newest string of 3 bytes or more first: most steps of data that
    // packs badly end here, and it is the match when it is as long as can
    // be or no longer level has a string.
    uint32_t first = kMinMatch - 1;
    uint32_t firstFrom = kNoPosition;
    walk(c, last, 0, s.head[0], data, cur, kMinMatch, first, firstFrom);
    if (firstFrom == kNoPosition) return {0, 0};
    first = commonLength(data + firstFrom, data + cur, limit);
    if (first == limit) return {first, firstFrom};
    for (uint32_t level = kLevels; level-- > 0;) {
        const uint32_t need = kLevelLength[level];
        if (limit < need) continue;
        // Nothing on the longer levels: no string reaches their length.
        const uint32_t most =
            level + 1 < kLevels && kLevelLength[level + 1] - 1 < limit ? kLevelLength[level + 1] - 1 : limit;
        uint32_t best = need - 1;
        uint32_t from = kNoPosition;
        if (first >= need) {
            // Nothing newer than the first string is as long as need.
            best = first;
            from = firstFrom;
            if (best == most) return {best, from};
        }
        walk(c, last, level, s.head[level], data, cur, most, best, from);
        if (from != kNoPosition) return {best, from};
    }
    return {0, 0};
}

// The 19 bytes from p - 1 on are one byte repeated: the strings at p - 1
// and p are equal. Near the input's end this takes in the zero padding,
// which no comparison reaches: a string is compared only as far as the
// input that is left.
[[gnu::always_inline]] inline bool sameAsBefore(const uint8_t* data, uint32_t p) {
    const uint64_t v = data[p - 1] * 0x0101010101010101ull;
    return load64(data + p - 1) == v && load64(data + p + 7) == v && load64(data + p + 10) == v;
}

// Puts the positions the packer steps over on the chains, in order. Kept
// whole in the packing function, so that its counters stay in registers
// across the stores into the tables.
class Inserter {
public:
    Inserter(Chains& c, const Heads& h, const uint8_t* data) : m_c(c), m_h(h), m_data(data) {}

    uint32_t last() const { return m_last; }

    // Positions p to stop - 1; s holds the slots of p.
    [[gnu::always_inline]] void insert(uint32_t p, uint32_t stop, const Slots& s) {
        bool known = true;
        while (p < stop) {
            if (((p + 1) & kMask) == 0) {
                // Cannot start a match; the group before it ends here.
                m_extended = false;
            } else if (m_previous == p - 1 &&
                       (m_extended ? m_data[p + 17] == m_data[p - 1] : sameAsBefore(m_data, p))) {
                const uint8_t v = m_data[p - 1];
                uint32_t q = p + 1;
                while (q < stop && m_data[q + 17] == v && ((q + 1) & kMask) != 0) ++q;
                m_c.newest[m_last & kMask] = q - 1;
                m_previous = q - 1;
                m_extended = true;
                p = q;
                known = false;
                continue;
            } else if (known) {
                link(s, p);
            } else {
                Slots other;
                slotsOf(m_h, m_data + p, other);
                link(other, p);
            }
            known = false;
            ++p;
        }
    }

private:
    [[gnu::always_inline]] void link(const Slots& s, uint32_t p) {
        const uint32_t id = ++m_last;
        m_c.newest[id & kMask] = p;
        for (uint32_t level = 0; level < kLevels; ++level) {
            m_c.older[level][id & kMask] = s.head[level];
            m_h.table[level][s.index[level]] = id;
        }
        m_previous = p;
        m_extended = false;
    }

    Chains& m_c;
    const Heads m_h;
    const uint8_t* m_data;
    uint32_t m_last = kNone;               // id of the newest group
    uint32_t m_previous = UINT32_MAX - 1;  // the position last put on a chain or into a group
    bool m_extended = false;               // it joined the group before it
};

}  // namespace

int64_t lzssPackStream(StreamInf* in, StreamInf* out) {
    // All of the input first (24 zero bytes after it, which the loads of
    // the search may read), then the whole stream in one write.
    uint8_t* data = nullptr;
    size_t length = 0, capacity = 0;
    constexpr size_t kPad = 24;
    bool readFailed = false;
    for (;;) {
        if (length + kPad >= capacity) {
            const size_t next = capacity ? capacity * 2 : 65536;
            auto* p = static_cast<uint8_t*>(std::realloc(data, next));
            if (!p) {
                readFailed = true;
                break;
            }
            data = p;
            capacity = next;
        }
        const size_t n = streamRead(data + length, 1, capacity - kPad - length, in);
        if (n == 0) break;
        length += n;
    }
    // A literal costs 9 bits, a match at most 6 a byte, the end code 18.
    const uint64_t most = (uint64_t(length) * 9 + 7) / 8 + 3;
    // Hash tables no larger than the input needs, so that a short entry
    // costs little to set up.
    const auto width = static_cast<uint32_t>(std::bit_width(length | 255u));
    uint32_t bits[kLevels];
    size_t entries = 0;
    for (uint32_t level = 0; level < kLevels; ++level) {
        bits[level] = width < kLevelBits[level] ? width : kLevelBits[level];
        entries += size_t(1) << bits[level];
    }
    auto* chains = static_cast<Chains*>(std::malloc(sizeof(Chains)));
    auto* head = static_cast<uint32_t*>(std::calloc(entries, sizeof(uint32_t)));
    auto* stream = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(most)));
    if (readFailed || length > UINT32_MAX - kPad || !chains || !head || !stream) {
        std::free(stream);
        std::free(head);
        std::free(chains);
        std::free(data);
        return -1;
    }
    std::memset(data + length, 0, kPad);
    Heads heads;
    for (uint32_t level = 0; level < kLevels; ++level) {
        heads.table[level] = head;
        heads.shift[level] = 64 - bits[level];
        head += size_t(1) << bits[level];
    }
    const auto n = static_cast<uint32_t>(length);

    LzssBitWriter writer(stream);
    Inserter inserter(*chains, heads, data);
    uint32_t cur = 0;
    while (cur < n) {
        const uint32_t left = n - cur;
        Slots s;
        slotsOf(heads, data + cur, s);
        const Match m = findMatch(*chains, inserter.last(), s, data, cur, left < kMaxMatch ? left : kMaxMatch);
        uint32_t steps;
        if (m.length >= kMinMatch) {
            // Flag 0, 13 bits of the ring position, 4 of the length.
            writer.put(((m.from + 1) & kMask) << 4 | (m.length - kMinMatch), 18);
            steps = m.length;
        } else {
            writer.put(0x100u | data[cur], 9);
            steps = 1;
        }
        inserter.insert(cur, cur + steps, s);
        cur += steps;
    }
    writer.put(0, 18);  // end code: flag 0, position 0, length 0
    writer.flush();

    const bool failed = streamWrite(stream, 1, writer.bytes(), out) != writer.bytes();
    std::free(stream);
    std::free(heads.table[0]);
    std::free(chains);
    std::free(data);
    return failed ? -1 : static_cast<int64_t>(length);
}
