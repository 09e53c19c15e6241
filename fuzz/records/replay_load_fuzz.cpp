// The replay reader over fuzzed files, in a block of exactly their size.
//
// Byte 0 chooses how the rest is taken:
//   0  the whole file image as it is (header and size checks);
//   1  an unpacked body, packed and scrambled under a valid file header
//      (data header and stage-block checks);
//   2  a well-formed body of three stages whose bytes are changed by the
//      input's first 24 (offset, value) pairs, so that the block walk sees
//      plausible stage numbers, counts and sizes.
// Bit 2 of byte 0 reads the image as a demo (no tag or version test).
// After a successful load every cursor is walked to the end of its block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.hpp"
#include "game/replay.hpp"
#include "pack/LzssUtil.hpp"
#include "pack/Scramble.hpp"
#include "record_image.hpp"

namespace {

volatile unsigned s_sink;  // keeps the cursor reads

using recordfuzz::Bytes;

template <typename T>
void append(Bytes& b, const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof v);
}

Bytes wellFormedBody() {
    Bytes body;
    ReplayDataHeaderInf d{};
    std::memcpy(d.m_name, "FUZZ    ", 8);
    d.m_stageCount = 3;
    d.m_difficulty = 1;
    append(body, d);
    const int frames[3] = {40, 0, 95};
    for (int i = 0; i < 3; ++i) {
        ReplayStageDataHeaderInf h{};
        h.m_stage = static_cast<uint16_t>(i * 3);
        h.m_recordCount = static_cast<uint32_t>(frames[i]);
        const uint32_t rates = (frames[i] + 29) / 30;
        h.m_dataSize = h.m_recordCount * REPLAY_RECORD_SIZE + rates;
        append(body, h);
        for (int f = 0; f < frames[i]; ++f) append(body, ReplayInputRecInf{static_cast<uint16_t>(f), 1, 2});
        for (uint32_t r = 0; r < rates; ++r) body.push_back(60);
    }
    return body;
}

// asTheGameDoes: packed by the game's packer (the seeds), else as literals.
Bytes fileOf(const Bytes& body, bool asTheGameDoes = false) {
    return recordfuzz::packedFile<ReplayFileHeaderInf>(
        body, "kvrp", REPLAY_VERSION,
        [](uint8_t* packed, uint32_t packedSize) {
            scrambleData(REPLAY_PARAM_A, packed, packedSize);
            scrambleData(REPLAY_PARAM_B, packed, packedSize);
        },
        [](ReplayFileHeaderInf&) {}, asTheGameDoes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t mode = data[0];
    const Bytes image = recordfuzz::recordImage(data, size, [](const Bytes& body) { return fileOf(body); },
                                                [](const uint8_t* rest, size_t restSize) {
        static const Bytes kBody = wellFormedBody();
        Bytes body = kBody;
        for (size_t i = 0; i + 2 < restSize && i < 72; i += 3) {
            const size_t at = (static_cast<size_t>(rest[i]) << 8 | rest[i + 1]) % body.size();
            body[at] = rest[i + 2];
        }
        return body;
    });

    ReplayInf r;
    const uint8_t* begin = image.empty() ? nullptr : image.data();
    if (r.loadImage(begin, static_cast<uint32_t>(image.size()), (mode & 4) == 0) != 0) return 0;

    // What playback reads must lie inside the body.
    const uint8_t* bodyEnd = r.m_body + r.m_bodySize;
    unsigned sum = 0;
    for (const ReplayRecDataInf& c : r.m_cursors) {
        if (!c.m_header) continue;
        if (c.m_firstRecord < r.m_body || c.m_rateEnd > bodyEnd || c.m_firstRate > c.m_rateEnd) std::abort();
        for (uint32_t i = 0; i < c.m_header->m_recordCount; ++i) {
            sum += readReplayRecord(c.m_firstRecord + i * REPLAY_RECORD_SIZE).m_word;
        }
        for (const uint8_t* p = c.m_firstRate; p < c.m_rateEnd; ++p) sum += *p;
    }
    s_sink = sum;
    return 0;
}

// The well-formed body packed into a file (mode 0), as a body (mode 1), and
// with a few changed bytes (mode 2); mode 4 reads the file as a demo.
std::vector<FuzzSeed> fuzzSeeds() {
    const Bytes body = wellFormedBody();
    const Bytes file = fileOf(body, true);
    return {fuzzSeed("file.rpy", 0, file), fuzzSeed("demo.rpy", 4 * 3, file), fuzzSeed("body.bin", 1, body),
            fuzzSeed("changes.bin", 2, {0, 8, 2, 0, 24, 200, 1, 4, 0})};
}
