// The installer's bit stream and its LZSS packer and unpacker, checked
// against the format's byte examples and against the game's codec.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "bitstream.hpp"
#include "pack/LzssUtil.hpp"
#include "patcher_test_util.hpp"

using namespace patchtest;

namespace {

Bytes pack(const Bytes& in) {
    StreamInf* src = memWith(in);
    StreamInf* dst = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    EXPECT_EQ(lzssPackStream(src, dst), static_cast<int64_t>(in.size()));
    Bytes out = contentOf(dst);
    streamClose(src);
    streamClose(dst);
    return out;
}

Bytes unpack(const Bytes& in, uint32_t size, uint32_t* produced = nullptr) {
    StreamInf* src = memWith(in);
    StreamInf* dst = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    const uint32_t n = lzssUnpackStream(src, dst, size);
    if (produced) *produced = n;
    Bytes out = contentOf(dst);
    streamClose(src);
    streamClose(dst);
    return out;
}

// What the game's unpacker makes of a stream.
Bytes gameUnpack(const Bytes& packed, uint32_t size) {
    uint32_t produced = 0;
    uint8_t* out = lzssDecompress(packed.data(), static_cast<uint32_t>(packed.size()), size, nullptr, &produced);
    Bytes b(out, out + produced);
    std::free(out);
    return b;
}

Bytes gamePack(const Bytes& in) {
    uint32_t length = 0;
    uint8_t* out = lzssCompress(in.data(), static_cast<uint32_t>(in.size()), &length);
    Bytes b(out, out + length);
    std::free(out);
    return b;
}

// The installer's packer by its rules, searched by brute force: at each
// step the look-ahead is the next 18 bytes (or what is left); the ring
// keeps the 8192 - 18 bytes behind it, and the position whose ring place is
// 0 cannot start a match. The longest string there that equals the
// look-ahead's start wins when it has 3 bytes or more, the newest among
// equal lengths; it may run on into the look-ahead.
Bytes referencePack(const Bytes& in) {
    constexpr size_t kRingSize = 8192, kLookAhead = 18, kWindow = kRingSize - kLookAhead;
    Bytes out;
    int used = 0;
    auto put = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++used) {
            if (used % 8 == 0) out.push_back(0);
            if ((value >> i) & 1) out.back() |= static_cast<uint8_t>(0x80 >> (used % 8));
        }
    };
    size_t cur = 0;
    while (cur < in.size()) {
        const size_t ahead = std::min(kLookAhead, in.size() - cur);
        size_t best = 0, from = 0;
        for (size_t p = cur > kWindow ? cur - kWindow : 0; p < cur; ++p) {
            if ((p + 1) % kRingSize == 0) continue;
            size_t len = 0;
            while (len < ahead && in[p + len] == in[cur + len]) ++len;
            if (len >= best) {
                best = len;
                from = p;
            }
        }
        if (best >= 3) {
            put(0, 1);
            put(static_cast<uint32_t>((from + 1) % kRingSize), 13);
            put(static_cast<uint32_t>(best - 3), 4);
            cur += best;
        } else {
            put(0x100u | in[cur], 9);
            ++cur;
        }
    }
    put(0, 18);
    return out;
}

}  // namespace

TEST(PatcherLzss, PackerTakesTheLongestNewestStringOfTheWindow) {
    std::mt19937 rng(11);
    auto randomOf = [&](size_t n, uint32_t values) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<uint8_t>(rng() % values);
        return b;
    };
    auto repeated = [](const Bytes& unit, size_t n) {
        Bytes b;
        while (b.size() < n) b.insert(b.end(), unit.begin(), unit.end());
        b.resize(n);
        return b;
    };
    auto counters = [](int width, size_t n) {
        Bytes b;
        for (uint32_t i = 0; b.size() < n; ++i)
            for (int k = 0; k < width; ++k) b.push_back(static_cast<uint8_t>(i >> (8 * k)));
        b.resize(n);
        return b;
    };
    struct Case {
        std::string what;
        Bytes input;
    };
    std::vector<Case> cases = {
        {"one byte", {7}},
        {"two equal bytes", {7, 7}},
        {"three equal bytes", {7, 7, 7}},
        {"a look-ahead's worth of one byte", Bytes(18, 1)},
        {"19 bytes of one byte", Bytes(19, 1)},
        {"a run past the ring's wrap", Bytes(17000, 0)},
        {"runs of two values", [&] {
             Bytes b;
             while (b.size() < 9000) b.insert(b.end(), 1 + rng() % 40, static_cast<uint8_t>(rng() % 2));
             return b;
         }()},
        {"8-bit counters", counters(1, 9000)},
        {"16-bit counters", counters(2, 12000)},
        {"32-bit counters", counters(4, 12000)},
        {"random bytes", randomOf(12000, 256)},
        {"random bits: ties everywhere", randomOf(12000, 2)},
        {"four letters", randomOf(9000, 4)},
    };
    // Periods about the window's size: a string one period back is just
    // inside the window or just outside it.
    for (size_t period : {8173, 8174, 8175, 8191, 8192, 8193})
        cases.push_back({"period " + std::to_string(period), repeated(randomOf(period, 256), period + 400)});
    for (const size_t n : {1, 2, 3, 4, 17, 18, 19, 20, 35, 36, 37})
        cases.push_back({"short text of " + std::to_string(n), repeated(bytesOf("abcab"), n)});
    // Runs of one byte, whose positions the search may take for one another:
    // about the look-ahead's length, at the input's end, over the positions
    // that cannot start a match (ring place 0), and longer than the window
    // with the same run again behind a break.
    cases.push_back({"runs of 1 to 40 of many values over two rings", [&] {
                         Bytes b;
                         while (b.size() < 17000)
                             b.insert(b.end(), 1 + rng() % 40, static_cast<uint8_t>(rng() % 6));
                         return b;
                     }()});
    for (const size_t run : {2, 3, 17, 18, 19, 20, 37}) {
        Bytes b = randomOf(300, 3);
        b.insert(b.end(), run, 1);
        b.push_back(2);
        b.insert(b.end(), run + 1, 1);
        cases.push_back({"text, then runs of " + std::to_string(run) + " and one more at the end", b});
    }
    for (const size_t start : {8150, 8170, 8172, 8173, 8174, 8190, 8191, 8192}) {
        Bytes b = randomOf(start, 256);
        b.insert(b.end(), 40, 9);
        const Bytes again(b.end() - 60, b.end() - 20);
        b.insert(b.end(), again.begin(), again.end());
        b.insert(b.end(), 25, 9);
        cases.push_back({"a run from " + std::to_string(start) + " across ring place 0", b});
    }
    for (const size_t run : {8173, 8174, 8175, 8200}) {
        Bytes b(run, 0);
        b.push_back(1);
        b.insert(b.end(), run, 0);
        b.push_back(1);
        b.insert(b.end(), 30, 0);
        cases.push_back({"a run of " + std::to_string(run) + " zeros twice", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pack(c.input), referencePack(c.input));
    }
}

TEST(PatcherLzss, PackerBytes) {
    struct Case {
        const char* what;
        Bytes input;
        Bytes packed;
    };
    const Case cases[] = {
        {"empty: the 18-bit end code, flushed", {}, {0x00, 0x00, 0x00}},
        {"three literals", bytesOf("abc"), {0xb0, 0xd8, 0xac, 0x60, 0x00, 0x00}},
        {"a literal and a match of 9 at position 1", bytesOf("aaaaaaaaaa"), {0xb0, 0x80, 0x02, 0xc0, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes packed = pack(c.input);
        EXPECT_EQ(packed, c.packed);
        EXPECT_EQ(gameUnpack(packed, static_cast<uint32_t>(c.input.size())), c.input);
    }
}

TEST(PatcherLzss, RoundTripsAndTheGameReadsWhatItPacks) {
    std::mt19937 rng(7);
    std::vector<Bytes> inputs;
    inputs.push_back(Bytes(1, 'z'));
    inputs.push_back(Bytes(30000, 0));  // runs over the ring's wrap, with position 0 written
    Bytes text;
    while (text.size() < 40000) {
        const char* words[] = {"shot ", "bomb ", "graze ", "focus ", "\r\n"};
        const char* w = words[rng() % 5];
        text.insert(text.end(), w, w + std::strlen(w));
    }
    inputs.push_back(text);
    Bytes noise(20000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    inputs.push_back(noise);
    Bytes mixed;
    for (int i = 0; i < 3000; ++i) {
        if (rng() % 3 == 0) mixed.insert(mixed.end(), text.begin() + i, text.begin() + i + 20);
        else mixed.push_back(static_cast<uint8_t>(rng()));
    }
    inputs.push_back(mixed);
    for (const Bytes& in : inputs) {
        SCOPED_TRACE(in.size());
        const Bytes packed = pack(in);
        EXPECT_EQ(unpack(packed, static_cast<uint32_t>(in.size())), in);
        EXPECT_EQ(gameUnpack(packed, static_cast<uint32_t>(in.size())), in);
    }
}

TEST(PatcherLzss, UnpacksTheGamePackerAndStopsAtTheSize) {
    const Bytes in = bytesOf("abcabcabcabc and some more text, abcabc");
    const Bytes packed = gamePack(in);  // may lack the tail of its end code
    uint32_t produced = 0;
    EXPECT_EQ(unpack(packed, 1000, &produced), in);
    EXPECT_EQ(produced, in.size());
    EXPECT_EQ(unpack(packed, 7, &produced), Bytes(in.begin(), in.begin() + 7));
    EXPECT_EQ(produced, 7u);
    // A match cut by the size: ten a's asked for as five.
    EXPECT_EQ(unpack({0xb0, 0x80, 0x02, 0xc0, 0x00, 0x00}, 5), bytesOf("aaaaa"));
    // A stream cut in the middle of a literal ends there.
    EXPECT_EQ(unpack({0xb0, 0xd8}, 10), bytesOf("a"));
}

namespace {

// A stream of one kind holding bytes, at a position.
enum class Kind { OwnMemory, CallersMemory, File };

struct KindStream {
    StreamInf* s = nullptr;
    Bytes block;  // the caller's block of a CallersMemory stream

    KindStream(Kind kind, const Bytes& bytes, size_t pos) : block(bytes) {
        switch (kind) {
        case Kind::OwnMemory: s = memWith(bytes); break;
        case Kind::CallersMemory: s = memStreamOpen(block.data(), block.size(), MEMSTREAM_READ | MEMSTREAM_WRITE); break;
        case Kind::File:
            s = streamFromFile(std::tmpfile());
            if (!bytes.empty()) streamWrite(bytes.data(), 1, bytes.size(), s);
            break;
        }
        streamSeek(s, static_cast<int64_t>(pos), 0);
    }
    ~KindStream() { streamClose(s); }

    // Everything the stream holds; its position stays.
    Bytes content() {
        const int64_t pos = streamTell(s);
        Bytes all;
        streamSeek(s, 0, 0);
        for (int c; (c = streamGetc(s)) >= 0;) all.push_back(static_cast<uint8_t>(c));
        streamSeek(s, pos, 0);
        return all;
    }
};

}  // namespace

// Whatever kinds of stream it is given, the unpacker takes the items from the
// input's position, leaves the input after the last byte an item took and
// writes what it produced at the output's position.
TEST(PatcherLzss, UnpackReadsFromAndWritesAtTheStreamsPositions) {
    // Ten a's (a literal, then a match of 9 at ring position 1) and the end
    // code with its length field: 9 + 18 + 18 bits, six bytes.
    const Bytes tenAs = {0xb0, 0x80, 0x02, 0xc0, 0x00, 0x00};
    // A literal a and seven bits of the next at the end of the stream: cut
    // short, so every byte is taken.
    const Bytes cut = {0xb0, 0xd8};
    struct Input {
        Bytes items;
        Bytes after;  // bytes the stream holds after them
        size_t produced;
        size_t taken;  // bytes the input is left after
    };
    const Input inputs[] = {{tenAs, {0xff, 0xee}, 10, 6}, {cut, {}, 1, 2}};
    const Bytes before = bytesOf("PQ");

    struct Output {
        const char* what;
        Kind kind;
        std::string content;
        size_t pos;
    };
    const Output outputs[] = {
        {"empty", Kind::OwnMemory, "", 0},
        {"appended to", Kind::OwnMemory, "XYZ", 3},
        {"written over", Kind::OwnMemory, "0123456789ABCDEFGHIJ", 2},
        {"over a caller's block", Kind::CallersMemory, "XYZ", 3},
        {"a file", Kind::File, "0123456789ABCDEFGHIJ", 2},
    };
    for (Kind inKind : {Kind::OwnMemory, Kind::CallersMemory, Kind::File}) {
        for (const Input& in : inputs) {
            for (const Output& o : outputs) {
                SCOPED_TRACE(testing::Message() << "input kind " << int(inKind) << ", " << in.produced
                                                << " produced, output " << o.what);
                Bytes stored = before;
                stored.insert(stored.end(), in.items.begin(), in.items.end());
                stored.insert(stored.end(), in.after.begin(), in.after.end());
                KindStream src(inKind, stored, before.size());
                KindStream dst(o.kind, bytesOf(o.content), o.pos);
                EXPECT_EQ(lzssUnpackStream(src.s, dst.s, 100), in.produced);
                EXPECT_EQ(streamTell(src.s), static_cast<int64_t>(before.size() + in.taken));
                EXPECT_EQ(src.content(), stored);
                Bytes expected = bytesOf(o.content);
                expected.resize(std::max(expected.size(), o.pos + in.produced));
                std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(o.pos), in.produced, 'a');
                EXPECT_EQ(dst.content(), expected);
                EXPECT_EQ(streamTell(dst.s), static_cast<int64_t>(o.pos + in.produced));
                if (o.kind == Kind::CallersMemory) {
                    EXPECT_EQ(dst.block, bytesOf(o.content));
                }
            }
        }
    }
    // One stream as both: the rest is read before anything is written, the
    // output goes after it and the position is left after the items.
    Bytes stored = before;
    stored.insert(stored.end(), tenAs.begin(), tenAs.end());
    stored.insert(stored.end(), inputs[0].after.begin(), inputs[0].after.end());
    for (Kind kind : {Kind::OwnMemory, Kind::File}) {
        SCOPED_TRACE(int(kind));
        KindStream both(kind, stored, before.size());
        EXPECT_EQ(lzssUnpackStream(both.s, both.s, 100), 10u);
        EXPECT_EQ(streamTell(both.s), static_cast<int64_t>(before.size() + tenAs.size()));
        Bytes expected = stored;
        expected.insert(expected.end(), 10, 'a');
        EXPECT_EQ(both.content(), expected);
    }
}

TEST(PatcherBitStream, BitsRunMostSignificantFirstAcrossBytes) {
    StreamInf* s = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    BitStreamInf* w = bitStreamNew(s);
    EXPECT_EQ(bitStreamPutBits(w, 3, 0b101), 0b101);
    EXPECT_EQ(bitStreamPutBits(w, 7, 0x55), 0x55);
    EXPECT_EQ(bitStreamPutBit(w, 1), 1);
    EXPECT_EQ(bitStreamFlush(w), 0);
    bitStreamFree(w);
    // 101 1010101 1, then zero bits: 1011 0101 | 0110 0000
    EXPECT_EQ(contentOf(s), (Bytes{0xb5, 0x60}));

    streamSeek(s, 0, 0);
    BitStreamInf* r = bitStreamNew(s);
    EXPECT_EQ(bitStreamGetBits(r, 3), 0b101);
    EXPECT_EQ(bitStreamGetBits(r, 7), 0x55);
    EXPECT_EQ(bitStreamGetBit(r), 1);
    EXPECT_EQ(bitStreamGetBits(r, 5), 0);  // the padding
    EXPECT_EQ(bitStreamGetBits(r, 1), -1);
    bitStreamFree(r);
    streamClose(s);

    // A read that cannot be filled keeps the bits it had.
    StreamInf* one = memWith({0xC3});
    BitStreamInf* b = bitStreamNew(one);
    EXPECT_EQ(bitStreamGetBits(b, 2), 3);
    EXPECT_EQ(bitStreamGetBits(b, 13), -1);
    EXPECT_EQ(bitStreamGetBits(b, 6), 0x03);
    bitStreamFree(b);
    streamClose(one);
}
