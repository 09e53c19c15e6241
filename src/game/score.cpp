#include "game/score.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/fileio.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "pack/LzssUtil.hpp"
#include "pack/Scramble.hpp"
#include "platform/system/files.hpp"

ScoreInf* g_scoreInf = nullptr;

namespace {

struct FreeBlock {
    uint8_t* p = nullptr;
    ~FreeBlock() { std::free(p); }
};

bool hasTag(const void* p, const char* tag, size_t n) { return std::memcmp(p, tag, n) == 0; }

// The LZSS stream gives at most 18 bytes per 18 bits, and a reader takes
// missing bits as the end code: an unpacked size above this cannot be what
// the packed body holds.
uint64_t maxUnpackedSize(uint32_t packed) { return static_cast<uint64_t>(packed) * 8 + 18; }

// The largest file the game writes: the header and the whole body packed
// as literals (9 bits a byte) with the end code (14 bits), in whole bytes.
// One byte more is read, to tell a file that is longer.
constexpr uint32_t kScoreFileMaxSize = SCORE_HEADER_SIZE + (9 * SCORE_BODY_SIZE + 14 + 7) / 8;

void setDefaultCR(ScoreCRInf& cr) {
    std::memset(&cr, 0, sizeof cr);
    std::memcpy(cr.m_head.m_tag, "CR", 2);
    cr.m_head.m_version = SCORE_CHUNK_VERSION;
    cr.m_head.m_size = SCORE_CR_SIZE;
    for (auto& difficulty : cr.m_ranking) {
        for (int i = 0; i < kScoreRankingSize; ++i) {
            ScoreRankingInf& e = difficulty[i];
            e.m_score = static_cast<uint32_t>(kScoreRankingSize - i) * 10000;
            e.m_stage = 1;
            std::memcpy(e.m_name, "--------", 8);
        }
    }
    for (int c = 0; c < kScoreCardCount; ++c) {
        cr.m_cards[c].m_number = static_cast<uint32_t>(c);
        cr.m_cards[c].m_difficulty = scoreCardDifficulty(c);
    }
}

void setDefaultST(ScoreSTInf& st) {
    std::memset(&st, 0, sizeof st);
    std::memcpy(st.m_tag, "ST", 2);
    st.m_version = SCORE_CHUNK_VERSION;
    st.m_size = SCORE_ST_SIZE;
    std::memset(st.m_name, ' ', sizeof st.m_name);
    for (uint16_t& v : st.m_filler) v = g_rand.getU16();
}

void setFreshHeader(ScoreFileHeaderInf& h) {
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.m_tag, "QVS1", 4);
    h.m_version = SCORE_VERSION;
    h.m_fixed256 = 256;
}

}  // namespace

int32_t scoreCardDifficulty(int card) {
    if (card < 54) return (card + 2) % 4;
    if (card < 93) return (card - 53) % 4;
    if (card < 100) return (card - 92) % 4;
    return 4;
}

uint32_t ScoreChunkInf::calcChecksum(const void* chunk, uint32_t size) {
    const auto* p = static_cast<const uint8_t*>(chunk);
    uint32_t sum = 0;
    uint32_t i = 8;
    // Every read and write of the file sums its whole body, so eight bytes
    // go a step: paired into four 16-bit lanes, which one product adds up in
    // its top lane (at most 8 * 255, no carry between them).
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    for (; i < size && size - i >= 8; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        const uint64_t lanes = (w & kEvenBytes) + (w >> 8 & kEvenBytes);
        sum += static_cast<uint32_t>(lanes * 0x0001000100010001ull >> 48);
    }
    for (; i < size; ++i) sum += p[i];
    return sum;
}

// ---------------------------------------------------------------------------
// Creation

int32_t ScoreInf::initialize() {
    // What a run that ended while writing them left; the log's are swept
    // when it is written.
    platform::removeStaleTemporaries(SCORE_FILE_NAME);
    platform::removeStaleTemporaries(SCORE_BAD_FILE_NAME);
    uint32_t size = 0;
    FreeBlock image{loadFile(SCORE_FILE_NAME, &size, true, kScoreFileMaxSize + 1)};
    // A score file that is there but cannot be read (no permission, not a
    // file) holds records that the defaults must not replace at exit.
    m_keepFile = !image.p && platform::pathExists(SCORE_FILE_NAME);
    init(image.p, size);
    if (m_damaged) m_damagedFile.assign(image.p, image.p + size);
    return 0;
}

ScoreInf::ScoreInf(const uint8_t* image, uint32_t size) { init(image, size); }

void ScoreInf::init(const uint8_t* image, uint32_t size) {
    std::memset(&m_header, 0, sizeof m_header);
    setDefaults();
    parse(image, size);
}

void ScoreInf::setDefaults() {
    setDefaultST(m_st);
    for (ScoreCRInf& cr : m_cr) setDefaultCR(cr);
}

// ---------------------------------------------------------------------------
// Reading

int ScoreInf::parse(const uint8_t* image, uint32_t size) {
    // Until the walk below has taken every byte, a file of any length counts
    // as damaged; a missing or empty one holds nothing to lose.
    m_damaged = image && size > 0;
    ScoreFileHeaderInf h{};
    if (image && size >= SCORE_HEADER_SIZE) std::memcpy(&h, image, sizeof h);
    const bool known = image && size >= SCORE_HEADER_SIZE && hasTag(h.m_tag, "QVS1", 4) && h.m_version == SCORE_VERSION;
    // A header whose sizes do not fit the file is no score file of ours.
    if (!known || h.m_packedSize > size - SCORE_HEADER_SIZE || h.m_unpackedSize > maxUnpackedSize(h.m_packedSize)) {
        setFreshHeader(m_header);
        return 0;
    }
    m_header = h;

    FreeBlock packed{static_cast<uint8_t*>(std::malloc(h.m_packedSize ? h.m_packedSize : 1))};
    if (!packed.p) return 0;
    std::memcpy(packed.p, image + SCORE_HEADER_SIZE, h.m_packedSize);
    unscrambleData(SCORE_PARAM_C, packed.p, h.m_packedSize);
    uint32_t produced = 0;
    FreeBlock body{lzssDecompress(packed.p, h.m_packedSize, h.m_unpackedSize, nullptr, &produced)};
    if (!body.p) return 0;

    // Only the bytes the stream gave are walked. Bytes behind the packed
    // body are no part of the records: a file with them is kept as well.
    const bool whole = readChunks(body.p, produced);
    m_damaged = !whole || produced != h.m_unpackedSize || size != SCORE_HEADER_SIZE + h.m_packedSize;
    return 0;
}

bool ScoreInf::readChunks(const uint8_t* body, uint32_t size) {
    // The chunks before a break keep what they loaded.
    uint32_t pos = 0;
    int64_t remaining = size;
    bool whole = true;
    while (remaining > 0) {
        if (remaining < SCORE_CHUNK_HEAD_SIZE) break;
        ScoreChunkInf head;
        std::memcpy(&head, body + pos, sizeof head);
        const bool cr = hasTag(head.m_tag, "CR", 2);
        if (!cr && !hasTag(head.m_tag, "ST", 2)) break;
        if (head.m_size < SCORE_CHUNK_HEAD_SIZE || head.m_size > remaining) break;
        if (cr && head.m_index >= kScoreCrCount) break;

        const uint8_t* chunk = body + pos;
        const bool valid = head.m_version == SCORE_CHUNK_VERSION &&
                           head.m_checksum == ScoreChunkInf::calcChecksum(chunk, head.m_size);
        if (cr && valid && head.m_size == SCORE_CR_SIZE) std::memcpy(&m_cr[head.m_index], chunk, SCORE_CR_SIZE);
        if (!cr && valid && head.m_size == SCORE_ST_SIZE) std::memcpy(&m_st, chunk, SCORE_ST_SIZE);
        if (!valid || head.m_size != (cr ? SCORE_CR_SIZE : SCORE_ST_SIZE)) whole = false;

        remaining -= head.m_size;
        pos += head.m_size;
    }
    return whole && remaining == 0;
}

// ---------------------------------------------------------------------------
// Writing

uint8_t* ScoreInf::buildBody(uint32_t* size) {
    *size = 0;
    auto* body = static_cast<uint8_t*>(std::malloc(SCORE_BODY_SIZE));
    if (!body) return nullptr;
    uint32_t length = 0;
    for (int i = 0; i < kScoreCrCount; ++i) {
        ScoreCRInf& cr = m_cr[i];
        if (!hasTag(cr.m_head.m_tag, "CR", 2)) continue;
        cr.m_head.m_index = static_cast<uint32_t>(i);
        cr.m_head.m_checksum = ScoreChunkInf::calcChecksum(&cr, SCORE_CR_SIZE);
        std::memcpy(body + length, &cr, SCORE_CR_SIZE);
        length += SCORE_CR_SIZE;
    }
    m_st.m_checksum = ScoreChunkInf::calcChecksum(&m_st, SCORE_ST_SIZE);
    std::memcpy(body + length, &m_st, SCORE_ST_SIZE);
    length += SCORE_ST_SIZE;
    *size = length;
    return body;
}

uint8_t* ScoreInf::buildImage(uint32_t* size) {
    *size = 0;
    uint32_t length = 0;
    FreeBlock body{buildBody(&length)};
    if (!body.p) return nullptr;

    uint32_t packedSize = 0;
    FreeBlock packed{lzssCompress(body.p, length, &packedSize)};
    if (!packed.p) return nullptr;
    scrambleData(SCORE_PARAM_C, packed.p, packedSize);

    m_header.m_unpackedSize = length;
    m_header.m_packedSize = packedSize;
    m_header.m_fileSize = packedSize + SCORE_HEADER_SIZE;

    auto* image = static_cast<uint8_t*>(std::malloc(SCORE_HEADER_SIZE + packedSize));
    if (!image) return nullptr;
    std::memcpy(image, &m_header, SCORE_HEADER_SIZE);
    std::memcpy(image + SCORE_HEADER_SIZE, packed.p, packedSize);
    *size = SCORE_HEADER_SIZE + packedSize;
    return image;
}

int ScoreInf::save() {
    uint32_t size = 0;
    FreeBlock image{buildImage(&size)};
    const RecordPieceInf piece{image.p, size};
    if (m_keepFile || !image.p || keepDamagedFile() != 0 || writeRecordFile(SCORE_FILE_NAME, &piece, 1) != 0) {
        g_log.printError("error : Cannot write score file.\r\n");
        return -1;
    }
    return 0;
}

int ScoreInf::keepDamagedFile() {
    if (m_damagedFile.empty()) return 0;
    const RecordPieceInf bad{m_damagedFile.data(), static_cast<uint32_t>(m_damagedFile.size())};
    if (writeRecordFile(SCORE_BAD_FILE_NAME, &bad, 1) != 0) return -1;
    g_log.print("Score data is corrupt. The old file is kept as %s\r\n", SCORE_BAD_FILE_NAME);
    m_damagedFile.clear();
    return 0;
}

int writeRecordFile(const char* path, const RecordPieceInf* pieces, int count) {
    if (!path || count < 0 || count > kMaxRecordPieces) return -1;
    platform::FilePiece parts[kMaxRecordPieces];
    for (int i = 0; i < count; ++i) parts[i] = platform::FilePiece{pieces[i].m_data, pieces[i].m_size};
    // The lock is held from the check to the replacement, so no other file
    // access sees the moment of the swap.
    MotherLock guard(LOCK_FILE);
    return platform::replaceFile(path, parts, static_cast<size_t>(count));
}
