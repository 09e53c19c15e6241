// The score file's chunk walk over a fuzzed unpacked body, without the
// packing and scrambling around it (which cost more than the walk itself
// on a body of full size).
//
// Byte 0 bit 0 puts right checksums on the chunk heads the walk meets, so
// that chunks with odd sizes and contents are accepted; the rest is the
// body. Whatever the walk copies must be a whole, valid chunk in its place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_seeds.hpp"
#include "game/score.hpp"
#include "score_body.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

const ScoreInf& defaults() {
    static const std::unique_ptr<ScoreInf> s = std::make_unique<ScoreInf>(nullptr, 0);
    return *s;
}

bool chunkIsValid(const void* chunk, const char* tag, uint32_t size) {
    ScoreChunkInf head;
    std::memcpy(&head, chunk, sizeof head);
    return std::memcmp(head.m_tag, tag, 2) == 0 && head.m_version == SCORE_CHUNK_VERSION && head.m_size == size &&
           head.m_checksum == ScoreChunkInf::calcChecksum(chunk, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    Bytes body(data + 1, data + size);
    if (data[0] & 1) {
        for (size_t pos = 0; body.size() - pos >= SCORE_CHUNK_HEAD_SIZE;) {
            uint32_t chunkSize = 0;
            std::memcpy(&chunkSize, &body[pos + 8], 4);
            if (chunkSize < SCORE_CHUNK_HEAD_SIZE || chunkSize > body.size() - pos) break;
            const uint32_t sum = ScoreChunkInf::calcChecksum(&body[pos], chunkSize);
            std::memcpy(&body[pos + 4], &sum, 4);
            pos += chunkSize;
        }
    }
    body.shrink_to_fit();

    static std::unique_ptr<ScoreInf> s = std::make_unique<ScoreInf>(nullptr, 0);
    // The records start as the defaults (the object itself is a manager,
    // which is not copied).
    s->m_header = defaults().m_header;
    std::memcpy(s->m_cr, defaults().m_cr, sizeof s->m_cr);
    s->m_st = defaults().m_st;
    s->readChunks(body.empty() ? nullptr : body.data(), static_cast<uint32_t>(body.size()));

    for (int i = 0; i < kScoreCrCount; ++i) {
        const ScoreCRInf& cr = s->m_cr[i];
        if (std::memcmp(&cr, &defaults().m_cr[i], sizeof cr) == 0) continue;
        if (!chunkIsValid(&cr, "CR", SCORE_CR_SIZE) || cr.m_head.m_index != static_cast<uint32_t>(i)) std::abort();
    }
    if (std::memcmp(&s->m_st, &defaults().m_st, sizeof s->m_st) != 0 && !chunkIsValid(&s->m_st, "ST", SCORE_ST_SIZE))
        std::abort();
    return 0;
}

// The body of a fresh score file as the game writes it, as it is and with
// its checksums put right after the walk's own changes.
std::vector<FuzzSeed> fuzzSeeds() {
    const Bytes body = defaultScoreBody();
    return {fuzzSeed("body.bin", 0, body), fuzzSeed("body_sums.bin", 1, body)};
}
