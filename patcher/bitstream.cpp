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

}  // namespace

uint32_t lzssUnpackStream(StreamInf* in, StreamInf* out, uint32_t size) {
    // The rest of the input in one block for the game's unpacker, which
    // stops at a short item as reading bit by bit from the stream did; the
    // stream is then left where that reading would have left it.
    const int64_t start = streamTell(in);
    uint8_t* packed = nullptr;
    size_t length = 0, capacity = 0;
    for (;;) {
        if (length == capacity) {
            if (capacity >= UINT32_MAX) break;
            const size_t grown = capacity ? capacity * 2 : 65536;
            const size_t next = grown < UINT32_MAX ? grown : UINT32_MAX;
            auto* p = static_cast<uint8_t*>(std::realloc(packed, next));
            if (!p) {
                std::free(packed);
                return 0;
            }
            packed = p;
            capacity = next;
        }
        const size_t n = streamRead(packed + length, 1, capacity - length, in);
        if (n == 0) break;
        length += n;
    }
    // Each bit of input gives at most one byte.
    const uint64_t most = uint64_t(length) * 8;
    const uint32_t room = most < size ? static_cast<uint32_t>(most) : size;
    auto* plain = static_cast<uint8_t*>(std::malloc(room ? room : 1));
    uint32_t produced = 0;
    if (plain) {
        uint64_t bits = 0;
        produced = lzssDecode(packed, static_cast<uint32_t>(length), plain, room, true, &bits);
        if (produced) streamWrite(plain, 1, produced, out);
        if (start >= 0) streamSeek(in, start + static_cast<int64_t>((bits + 7) / 8), 0);
    }
    std::free(plain);
    std::free(packed);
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
constexpr uint32_t kLevels = 4;
constexpr uint32_t kLevelLength[kLevels] = {3, 4, 8, 18};
constexpr uint32_t kHashBits = 13;
constexpr int32_t kNone = -1;

struct Chains {
    int32_t head[kLevels][1u << kHashBits];
    int32_t older[kLevels][kRing];  // by position mod the ring size, which the window never exceeds
};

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

// The first len bytes at p (3 to 24), hashed; p is followed by 24 readable
// bytes.
template <uint32_t len>
[[gnu::always_inline]] inline uint32_t prefixHash(const uint8_t* p) {
    uint64_t h = firstBytes(p, len) * 0x9E3779B97F4A7C15ull;
    if constexpr (len > 8) h ^= firstBytes(p + 8, len - 8) * 0xC2B2AE3D27D4EB4Full;
    if constexpr (len > 16) h ^= firstBytes(p + 16, len - 16) * 0x165667B19E3779F9ull;
    return static_cast<uint32_t>(h >> (64 - kHashBits));
}

template <size_t... levels>
[[gnu::always_inline]] inline uint32_t levelHash(uint32_t level, const uint8_t* p, std::index_sequence<levels...>) {
    uint32_t h = 0;
    ((level == levels ? (h = prefixHash<kLevelLength[levels]>(p)) : 0), ...);
    return h;
}

[[gnu::always_inline]] inline uint32_t levelHash(uint32_t level, const uint8_t* p) {
    return levelHash(level, p, std::make_index_sequence<kLevels>());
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

// The newest string on a level's chain longer than best (at most most
// bytes), or from unchanged when there is none.
void walk(const Chains& c, uint32_t level, const uint8_t* data, uint32_t cur, uint32_t most, uint32_t& best,
          int32_t& from) {
    const int64_t oldest = int64_t(cur) - kWindow;
    const uint8_t* here = data + cur;
    for (int32_t p = c.head[level][levelHash(level, here)]; p != kNone && p >= oldest;
         p = c.older[level][static_cast<uint32_t>(p) & kMask]) {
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
Match findMatch(const Chains& c, const uint8_t* data, uint32_t cur, uint32_t limit) {
    if (limit < kMinMatch) return {0, 0};
    // The newest string of 3 bytes or more first: most steps of data that
    // packs badly end here, and it is the match when it is as long as can
    // be or no longer level has a string.
    uint32_t first = kMinMatch - 1;
    int32_t firstFrom = kNone;
    walk(c, 0, data, cur, kMinMatch, first, firstFrom);
    if (firstFrom == kNone) return {0, 0};
    first = commonLength(data + firstFrom, data + cur, limit);
    if (first == limit) return {first, static_cast<uint32_t>(firstFrom)};
    for (uint32_t level = kLevels; level-- > 0;) {
        const uint32_t need = kLevelLength[level];
        if (limit < need) continue;
        // Nothing on the longer levels: no string reaches their length.
        const uint32_t most =
            level + 1 < kLevels && kLevelLength[level + 1] - 1 < limit ? kLevelLength[level + 1] - 1 : limit;
        uint32_t best = need - 1;
        int32_t from = kNone;
        if (first >= need) {
            // Nothing newer than the first string is as long as need.
            best = first;
            from = firstFrom;
            if (best == most) return {best, static_cast<uint32_t>(from)};
        }
        walk(c, level, data, cur, most, best, from);
        if (from != kNone) return {best, static_cast<uint32_t>(from)};
    }
    return {0, 0};
}

// Chains position p (whose ring position is not 0) on every level whose
// prefix lies inside the input.
[[gnu::always_inline]] inline void chain(Chains& c, const uint8_t* data, uint32_t length, uint32_t p) {
    for (uint32_t level = 0; level < kLevels; ++level) {
        if (p + kLevelLength[level] > length) break;
        int32_t& head = c.head[level][levelHash(level, data + p)];
        c.older[level][p & kMask] = head;
        head = static_cast<int32_t>(p);
    }
}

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
    auto* chains = static_cast<Chains*>(std::malloc(sizeof(Chains)));
    auto* stream = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(most)));
    if (readFailed || length > UINT32_MAX - kPad || !chains || !stream) {
        std::free(stream);
        std::free(chains);
        std::free(data);
        return -1;
    }
    std::memset(data + length, 0, kPad);
    std::memset(chains->head, 0xFF, sizeof chains->head);
    const auto n = static_cast<uint32_t>(length);

    LzssBitWriter bits(stream);
    uint32_t cur = 0;
    while (cur < n) {
        const uint32_t left = n - cur;
        const Match m = findMatch(*chains, data, cur, left < kMaxMatch ? left : kMaxMatch);
        uint32_t steps;
        if (m.length >= kMinMatch) {
            bits.put((m.from + 1) & kMask, 14);  // flag 0, then 13 bits
            bits.put(m.length - kMinMatch, 4);
            steps = m.length;
        } else {
            bits.put(0x100u | data[cur], 9);
            steps = 1;
        }
        for (uint32_t k = 0; k < steps; ++k, ++cur)
            if (((cur + 1) & kMask) != 0) chain(*chains, data, n, cur);
    }
    bits.put(0, 18);  // end code: flag 0, position 0, length 0
    bits.flush();

    const bool failed = streamWrite(stream, 1, bits.bytes(), out) != bits.bytes();
    std::free(stream);
    std::free(chains);
    std::free(data);
    return failed ? -1 : static_cast<int64_t>(length);
}
