#pragma once
// The score file "scorekiro.dat" and its in-memory image ScoreInf: per player
// type the ten-place rankings of each difficulty, play count and time, clear
// counts, practice records and the card history, plus (once) the last
// entered name, the endings seen and the music heard.
//
// File: a 24-byte header, then the body packed with the LZSS codec and
// scrambled with SCORE_PARAM_C. The body is a run of chunks, each with a
// 16-byte head carrying a checksum: seven "CR" chunks (player types 0-5 and
// 6, the totals) and one "ST" chunk. The chunks are held exactly in their
// file form, so reading copies them in and writing copies them out. A
// missing, foreign or damaged file gives the defaults, chunk by chunk.
//
// One object behind g_scoreInf, created by the loading screen's thread and
// then used from the main thread; its file operations take the file lock.
// All integers are little-endian.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/manager.hpp"

constexpr const char* SCORE_FILE_NAME = "scorekiro.dat";
// Where a score file that did not read whole is kept before it is replaced.
constexpr const char* SCORE_BAD_FILE_NAME = "scorekiro.dat.bad";
constexpr uint16_t SCORE_VERSION = 2;
constexpr uint16_t SCORE_CHUNK_VERSION = 2;
constexpr uint32_t SCORE_HEADER_SIZE = 24;
constexpr uint32_t SCORE_CHUNK_HEAD_SIZE = 16;
constexpr uint32_t SCORE_CR_SIZE = 17908;
constexpr uint32_t SCORE_ST_SIZE = 1096;
constexpr int kScoreCrCount = 7;          // player types 0-5, then 6 for the totals
constexpr int kScoreTotalsChunk = 6;
constexpr int kScoreRankingSize = 10;     // places per difficulty
constexpr int kScoreDifficulties = 5;     // Easy-Extra
constexpr int kScorePracticeDifficulties = 4;  // Easy-Lunatic
constexpr int kScorePracticeStages = 6;   // stages 1-6
constexpr int kScoreCardCount = 113;
constexpr int kScoreEndingCount = 12;
constexpr int kScoreMusicCount = 32;
constexpr int kScoreFillerCount = 512;
constexpr uint32_t SCORE_BODY_SIZE = kScoreCrCount * SCORE_CR_SIZE + SCORE_ST_SIZE;

// Counter caps.
constexpr uint32_t kScoreMaxCount = 99999;        // play, clear, capture and attempt counts
constexpr uint32_t kScoreMaxPlayTime = 215999999;  // frames

// Ending flag bits.
constexpr uint8_t SCORE_ENDING_SEEN = 0x01;
constexpr uint8_t SCORE_ENDING_NORMAL_OR_HARDER = 0x10;
constexpr int kScoreNoContinueEnding = 6;  // endings 6-11, one per player type

// value := min(value + n, cap); a value already above the cap stays.
inline void addCapped(uint32_t& value, uint32_t n, uint32_t cap) {
    if (value >= cap) return;
    value = n >= cap - value ? cap : value + n;
}

static_assert(std::endian::native == std::endian::little, "the records are read and written as they lie in memory");

// The 64-bit dates sit on 4-byte boundaries in the file.
#pragma pack(push, 4)

struct ScoreFileHeaderInf {
    char m_tag[4];          // "QVS1"
    uint32_t m_fileSize;    // packed size + 24
    uint16_t m_version;     // 2
    uint16_t m_reserved;
    uint32_t m_fixed256;    // 256, written and never checked
    uint32_t m_packedSize;
    uint32_t m_unpackedSize;
};
static_assert(sizeof(ScoreFileHeaderInf) == 24);
static_assert(offsetof(ScoreFileHeaderInf, m_fileSize) == 4);
static_assert(offsetof(ScoreFileHeaderInf, m_version) == 8);
static_assert(offsetof(ScoreFileHeaderInf, m_fixed256) == 12);
static_assert(offsetof(ScoreFileHeaderInf, m_packedSize) == 16);
static_assert(offsetof(ScoreFileHeaderInf, m_unpackedSize) == 20);

// The head of every chunk.
struct ScoreChunkInf {
    char m_tag[2];        // "CR" or "ST"
    uint16_t m_version;   // 2
    uint32_t m_checksum;  // calcChecksum of the whole chunk
    uint32_t m_size;      // head included
    uint32_t m_index;     // CR: 0-6; ST: the first 4 bytes of the name

    // The sum of the chunk's bytes from offset 8 to its end, each unsigned.
    static uint32_t calcChecksum(const void* chunk, uint32_t size);
};
static_assert(sizeof(ScoreChunkInf) == SCORE_CHUNK_HEAD_SIZE);
static_assert(offsetof(ScoreChunkInf, m_version) == 2);
static_assert(offsetof(ScoreChunkInf, m_checksum) == 4);
static_assert(offsetof(ScoreChunkInf, m_size) == 8);
static_assert(offsetof(ScoreChunkInf, m_index) == 12);

// One ranking place.
struct ScoreRankingInf {
    uint32_t m_score;     // tens
    uint8_t m_stage;      // stage reached; 8 after an all clear
    uint8_t m_continues;
    char m_name[8];       // space-padded
    uint8_t m_nameEnd;    // 0
    uint8_t m_reserved;
    int64_t m_date;       // seconds since 1970, 0 for none
    float m_slowRate;     // percent
};
static_assert(sizeof(ScoreRankingInf) == 28);
static_assert(offsetof(ScoreRankingInf, m_stage) == 4);
static_assert(offsetof(ScoreRankingInf, m_continues) == 5);
static_assert(offsetof(ScoreRankingInf, m_name) == 6);
static_assert(offsetof(ScoreRankingInf, m_nameEnd) == 14);
static_assert(offsetof(ScoreRankingInf, m_date) == 16);
static_assert(offsetof(ScoreRankingInf, m_slowRate) == 24);

// Best practice play of one stage and difficulty.
struct ScorePracticeInf {
    uint32_t m_score;     // tens
    uint8_t m_reached;
    uint8_t m_unlocked;   // the practice menu offers the stage when non-zero
    uint8_t m_reserved[2];
};
static_assert(sizeof(ScorePracticeInf) == 8);

// History of one card.
struct ScoreCardInf {
    char m_name[128];      // the name last declared, zero-terminated
    uint32_t m_captures;   // at most kScoreMaxCount
    uint32_t m_attempts;   // at most kScoreMaxCount
    uint32_t m_number;     // the card's own index
    int32_t m_difficulty;  // 0-4
};
static_assert(sizeof(ScoreCardInf) == 144);
static_assert(offsetof(ScoreCardInf, m_captures) == 128);
static_assert(offsetof(ScoreCardInf, m_number) == 136);

// The records of one player type (or the totals, chunk 6).
struct ScoreCRInf {
    ScoreChunkInf m_head;
    ScoreRankingInf m_ranking[kScoreDifficulties][kScoreRankingSize];  // best first
    uint32_t m_playCount;   // at most kScoreMaxCount
    uint32_t m_playTime;    // frames, at most kScoreMaxPlayTime
    uint32_t m_clearCount[kScoreDifficulties];  // each at most kScoreMaxCount
    ScorePracticeInf m_practice[kScorePracticeDifficulties][kScorePracticeStages];
    ScoreCardInf m_cards[kScoreCardCount];

    // The practice record of difficulty 0-3 and stage 1-6.
    ScorePracticeInf& practice(int difficulty, int stage) { return m_practice[difficulty][stage - 1]; }
};
static_assert(sizeof(ScoreCRInf) == SCORE_CR_SIZE);
static_assert(offsetof(ScoreCRInf, m_ranking) == 16);
static_assert(offsetof(ScoreCRInf, m_playCount) == 1416);
static_assert(offsetof(ScoreCRInf, m_playTime) == 1420);
static_assert(offsetof(ScoreCRInf, m_clearCount) == 1424);
static_assert(offsetof(ScoreCRInf, m_practice) == 1444);
static_assert(offsetof(ScoreCRInf, m_cards) == 1636);

// The records kept once for the whole game. Its head is 12 bytes: the name
// takes the place of a CR chunk's index.
struct ScoreSTInf {
    char m_tag[2];         // "ST"
    uint16_t m_version;    // 2
    uint32_t m_checksum;
    uint32_t m_size;       // 1,096
    char m_name[8];        // last entered name, space-padded
    uint16_t m_reserved14;
    uint8_t m_endings[kScoreEndingCount];  // SCORE_ENDING_* bits per ending
    uint8_t m_noContinueSeen;  // 1 once any ending 6-11 was seen
    uint8_t m_reserved23[3];
    uint8_t m_musicHeard[kScoreMusicCount];  // 1 heard
    uint16_t m_filler[kScoreFillerCount];
    uint16_t m_reserved446;

    // The Extra stage is open to a player type once its no-continue ending
    // was seen at Normal or harder.
    bool isExtraUnlocked(int playerType) const {
        return (m_endings[kScoreNoContinueEnding + playerType] & SCORE_ENDING_NORMAL_OR_HARDER) != 0;
    }
};
static_assert(sizeof(ScoreSTInf) == SCORE_ST_SIZE);
static_assert(offsetof(ScoreSTInf, m_checksum) == 4);
static_assert(offsetof(ScoreSTInf, m_size) == 8);
static_assert(offsetof(ScoreSTInf, m_name) == 12);
static_assert(offsetof(ScoreSTInf, m_reserved14) == 20);
static_assert(offsetof(ScoreSTInf, m_endings) == 22);
static_assert(offsetof(ScoreSTInf, m_noContinueSeen) == 34);
static_assert(offsetof(ScoreSTInf, m_reserved23) == 35);
static_assert(offsetof(ScoreSTInf, m_musicHeard) == 38);
static_assert(offsetof(ScoreSTInf, m_filler) == 70);
static_assert(offsetof(ScoreSTInf, m_reserved446) == 1094);

#pragma pack(pop)

// The difficulty each card belongs to, as a fresh file records it.
int32_t scoreCardDifficulty(int card);

struct ScoreInf;
extern ScoreInf* g_scoreInf;

// A manager without tasks: create() reads the file into the global.
struct ScoreInf : ManagerInf<ScoreInf, g_scoreInf> {
    ScoreFileHeaderInf m_header;  // read from the file or made fresh
    ScoreCRInf m_cr[kScoreCrCount];
    ScoreSTInf m_st;
    // The file was there but could not be read: save leaves it alone.
    bool m_keepFile = false;
    // The last image parsed did not read whole: a foreign or cut header, a
    // body that unpacks short, or a chunk that is damaged or does not fit.
    bool m_damaged = false;
    // The bytes of such a file read from disk: the records the defaults
    // replaced are the player's, so the first save keeps them beside the
    // new file as SCORE_BAD_FILE_NAME.
    std::vector<uint8_t> m_damagedFile;

    // create() makes the object g_scoreInf (none when memory runs out);
    // this reads SCORE_FILE_NAME from disk over the defaults. 0.
    int32_t initialize();

    ScoreInf() = default;
    // The records of a file image in memory (null for none) over the
    // defaults.
    ScoreInf(const uint8_t* image, uint32_t size);

    // Fresh records: the default CR chunks, and the ST chunk with a new
    // random filler (16-bit draws of g_rand).
    void setDefaults();
    // Copies the valid chunks of a file image over the records; a missing
    // or foreign image instead gets a fresh header. Sets m_damaged when an
    // image of any length did not read whole. Returns 0.
    int parse(const uint8_t* image, uint32_t size);
    // The chunk walk of parse over an unpacked body of size bytes: copies
    // each valid chunk over its record, up to the first head that does not
    // fit. True when every byte belonged to a valid chunk.
    bool readChunks(const uint8_t* body, uint32_t size);
    // The unpacked body of the records: the CR chunks, then the ST chunk,
    // their indices and checksums brought up to date first. Sets *size;
    // none when memory runs out.
    uint8_t* buildBody(uint32_t* size);
    // The file image of the records: the header and the body packed. Sets
    // *size; none when memory runs out.
    uint8_t* buildImage(uint32_t* size);
    // Writes SCORE_FILE_NAME. 0, or -1 (logged as an error) when the file
    // cannot be written, or was there but could not be read at start; the
    // file on disk is then left as it was. The first save over a file that
    // did not read whole first keeps it as SCORE_BAD_FILE_NAME (replacing
    // an older one, logged); when that cannot be written, neither is the
    // score file.
    int save();

private:
    void init(const uint8_t* image, uint32_t size);
    // Writes m_damagedFile as SCORE_BAD_FILE_NAME once: 0 when nothing is
    // (left) to keep or it was written, -1 when it could not be.
    int keepDamagedFile();
};


// ---------------------------------------------------------------------------
// Writing record files

struct RecordPieceInf {
    const void* m_data;
    uint32_t m_size;
};

constexpr int kMaxRecordPieces = 8;

// Writes the pieces (at most kMaxRecordPieces), in order, as the file path
// under the file lock, by platform::replaceFile: a failed write never leaves
// a cut-off record file behind, and a file in the way that a plain write
// could not replace (a link, a device, a read-only file) stays as it is.
// 0 written, -1 refused or the file cannot be created, -2 a short write or
// the replacement failed.
int writeRecordFile(const char* path, const RecordPieceInf* pieces, int count);
