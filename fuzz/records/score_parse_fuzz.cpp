// The score file reader over fuzzed files, in a block of exactly their size.
//
// Byte 0 chooses how the rest is taken:
//   0  the whole file image as it is (header and size checks);
//   1  an unpacked body, packed and scrambled under a valid file header
//      (the chunk walk over arbitrary heads);
//   2  a complete body of our own whose bytes are changed by the input's
//      (offset, value) pairs; bit 2 of byte 0 then puts right checksums on
//      the changed chunks, so that chunks with odd heads are accepted too.
// Whatever was read from a recognised file must survive a write and a
// second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_seeds.hpp"
#include "game/score.hpp"
#include "pack/LzssUtil.hpp"
#include "pack/Scramble.hpp"
#include "record_image.hpp"
#include "score_body.hpp"

namespace {

using recordfuzz::Bytes;

Bytes fileOf(const Bytes& body) {
    return recordfuzz::packedFile<ScoreFileHeaderInf>(
        body, "QVS1", SCORE_VERSION,
        [](uint8_t* packed, uint32_t packedSize) { scrambleData(SCORE_PARAM_C, packed, packedSize); },
        [](ScoreFileHeaderInf& h) { h.m_fileSize = h.m_packedSize + SCORE_HEADER_SIZE; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t mode = data[0];
    const Bytes image = recordfuzz::recordImage(data, size, fileOf, [mode](const uint8_t* rest, size_t restSize) {
        static const Bytes kBody = defaultScoreBody();
        Bytes body = kBody;
        bool changed[kScoreCrCount + 1] = {};
        for (size_t i = 0; i + 3 < restSize; i += 4) {
            const size_t at = (static_cast<size_t>(rest[i]) << 16 | static_cast<size_t>(rest[i + 1]) << 8 | rest[i + 2]) %
                              body.size();
            body[at] = rest[i + 3];
            changed[at / SCORE_CR_SIZE] = true;
        }
        if (mode & 4) {
            for (int c = 0; c <= kScoreCrCount; ++c) {
                if (!changed[c]) continue;
                const size_t at = static_cast<size_t>(c) * SCORE_CR_SIZE;
                uint32_t chunkSize = 0;
                std::memcpy(&chunkSize, &body[at + 8], 4);
                if (chunkSize < SCORE_CHUNK_HEAD_SIZE || chunkSize > body.size() - at) continue;
                const uint32_t sum = ScoreChunkInf::calcChecksum(&body[at], chunkSize);
                std::memcpy(&body[at + 4], &sum, 4);
            }
        }
        return body;
    });

    const uint8_t* begin = image.empty() ? nullptr : image.data();
    auto first = std::make_unique<ScoreInf>(begin, static_cast<uint32_t>(image.size()));
    if (first->m_header.m_unpackedSize == 0) return 0;  // a fresh header: nothing was read
    uint32_t writtenSize = 0;
    uint8_t* written = first->buildImage(&writtenSize);
    if (!written) return 0;
    auto second = std::make_unique<ScoreInf>(written, writtenSize);
    std::free(written);
    if (std::memcmp(first->m_cr, second->m_cr, sizeof first->m_cr) != 0 ||
        std::memcmp(&first->m_st, &second->m_st, sizeof first->m_st) != 0) {
        std::abort();
    }
    return 0;
}

// A fresh score file as the game writes it (mode 0), its body (mode 1) and
// changes to it with checksums put right (mode 2 + 4).
std::vector<FuzzSeed> fuzzSeeds() {
    auto s = std::make_unique<ScoreInf>(nullptr, 0);
    uint32_t size = 0;
    uint8_t* image = s->buildImage(&size);
    const Bytes file(image, image + size);
    std::free(image);
    return {fuzzSeed("scorekiro.dat", 0, file), fuzzSeed("body.bin", 1, defaultScoreBody()),
            fuzzSeed("changes.bin", 6, {0, 0, 16, 3, 0, 70, 0, 9, 1, 0x2F, 0, 0})};
}
