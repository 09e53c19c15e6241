#include "bitstream.hpp"

#include <cstdlib>
#include <cstring>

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
    BitStreamInf* bits = bitStreamNew(in);
    auto* ring = static_cast<uint8_t*>(std::calloc(kRing, 1));
    uint32_t produced = 0;
    if (bits && ring) {
        uint32_t w = 1;
        auto emit = [&](uint8_t b) {
            streamPutc(b, out);
            ring[w] = b;
            w = (w + 1) & kMask;
            ++produced;
        };
        while (produced < size) {
            const int flag = bitStreamGetBit(bits);
            if (flag < 0) break;
            if (flag == 1) {
                const int32_t b = bitStreamGetBits(bits, 8);
                if (b < 0) break;
                emit(static_cast<uint8_t>(b));
                continue;
            }
            const int32_t pos = bitStreamGetBits(bits, 13);
            const int32_t len = pos < 0 ? -1 : bitStreamGetBits(bits, 4);
            if (pos <= 0 || len < 0) break;
            const uint32_t n = static_cast<uint32_t>(len) + kMinMatch;
            for (uint32_t k = 0; k < n && produced < size; ++k)
                emit(ring[(static_cast<uint32_t>(pos) + k) & kMask]);
        }
    }
    std::free(ring);
    bitStreamFree(bits);
    return produced;
}

namespace {

// The packer's state: the ring and the hash chains of ring positions, newest
// first. 0 means none; position 0 is never put into a chain.
struct PackState {
    uint8_t ring[kRing];
    uint16_t head[kRing];   // newest position of each hash
    uint16_t newer[kRing];  // per position: its newer neighbour in its chain
    uint16_t older[kRing];  // per position: its older neighbour
    uint16_t hashOf[kRing]; // per position: the hash it was chained under
    bool chained[kRing];

    uint32_t hash(uint32_t p) const {
        uint32_t h = 0;
        for (uint32_t k = 0; k < 3; ++k) h = ((h << 5) ^ ring[(p + k) & kMask]) & kMask;
        return h;
    }

    void insert(uint32_t p) {
        const uint32_t h = hash(p);
        const uint32_t first = head[h];
        newer[p] = 0;
        older[p] = static_cast<uint16_t>(first);
        if (first) newer[first] = static_cast<uint16_t>(p);
        head[h] = static_cast<uint16_t>(p);
        hashOf[p] = static_cast<uint16_t>(h);
        chained[p] = true;
    }

    // Its newer neighbour, or the head when it has none, takes over its
    // older neighbour.
    void remove(uint32_t p) {
        const uint32_t n = newer[p];
        const uint32_t o = older[p];
        if (n) older[n] = static_cast<uint16_t>(o);
        else head[hashOf[p]] = static_cast<uint16_t>(o);
        if (o) newer[o] = static_cast<uint16_t>(n);
        chained[p] = false;
        newer[p] = older[p] = 0;
    }
};

}  // namespace

int64_t lzssPackStream(StreamInf* in, StreamInf* out) {
    BitStreamInf* bits = bitStreamNew(out);
    auto* st = static_cast<PackState*>(std::calloc(1, sizeof(PackState)));
    if (!bits || !st) {
        std::free(st);
        bitStreamFree(bits);
        return -1;
    }
    bool failed = false;
    auto put = [&](int n, uint32_t v) {
        if (bitStreamPutBits(bits, n, v) < 0) failed = true;
    };

    int64_t read = 0;
    uint32_t remaining = 0;
    while (remaining < kMaxMatch) {
        const int c = streamGetc(in);
        if (c < 0) break;
        st->ring[1 + remaining++] = static_cast<uint8_t>(c);
        ++read;
    }

    uint32_t r = 1;
    while (remaining > 0) {
        // The longest string in the window that equals the one at r, up to
        // what is left; the newest position wins among equal lengths.
        uint32_t best = 2, matchPos = 0;
        for (uint32_t p = st->head[st->hash(r)]; p != 0; p = st->older[p]) {
            if (st->ring[p] != st->ring[r]) continue;
            uint32_t len = 1;
            while (len < remaining && st->ring[(p + len) & kMask] == st->ring[(r + len) & kMask]) ++len;
            if (len > best) {
                best = len;
                matchPos = p;
                if (len == remaining) break;
            }
        }
        uint32_t steps;
        if (matchPos != 0) {
            put(1, 0);
            put(13, matchPos);
            put(4, best - kMinMatch);
            steps = best;
        } else {
            put(9, 0x100u | st->ring[r]);
            steps = 1;
        }
        for (uint32_t k = 0; k < steps; ++k) {
            const uint32_t s = (r + kMaxMatch) & kMask;
            if (s != 0 && st->chained[s]) st->remove(s);
            const int c = streamGetc(in);
            if (c >= 0) {
                st->ring[s] = static_cast<uint8_t>(c);
                ++remaining;
                ++read;
            }
            if (r != 0) st->insert(r);
            r = (r + 1) & kMask;
            --remaining;
        }
    }
    put(18, 0);  // end code: flag 0, position 0, length 0
    if (bitStreamFlush(bits) < 0) failed = true;

    std::free(st);
    bitStreamFree(bits);
    return failed ? -1 : read;
}
