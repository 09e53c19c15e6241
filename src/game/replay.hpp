#pragma once
// Replays: the file format of a recorded run and the replay object that
// holds one in memory.
//
// A replay file ("replay/kiro_%.2d.rpy", user files "replay/kiro_ud????.rpy",
// demos "demo/demo0.rpy".."demo2.rpy" in the data archive) is a 36-byte file
// header, the body packed with the LZSS codec and scrambled with
// REPLAY_PARAM_A and then REPLAY_PARAM_B, and two "USER" text blocks that the
// game writes and never reads. The unpacked body is a 112-byte data header,
// then per recorded stage, in stage order, a 160-byte stage header, its input
// records (three 16-bit words a frame) and its frame-rate bytes (one per 30
// frames). All integers are little-endian.
//
// The object keeps a recording as chunks of 900 input records per stage and
// a loaded file as its unpacked body with one playback cursor per stage.
// ReplayInf::save turns the chunks into a file; ReplayInf::load reads a file
// into the cursors. The recorder and the player that run each frame work on
// the same object through the chunk and cursor operations below.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/config.hpp"
#include "core/funcctrl.hpp"

constexpr uint16_t REPLAY_VERSION = 4;
constexpr uint32_t REPLAY_FILE_HEADER_SIZE = 36;
constexpr uint32_t REPLAY_DATA_HEADER_SIZE = 112;
constexpr uint32_t REPLAY_STAGE_HEADER_SIZE = 160;
constexpr uint32_t REPLAY_RECORD_SIZE = 6;
constexpr int kReplayStageCount = 8;        // stage numbers 0-7
constexpr int kReplayChunkRecords = 900;
constexpr int kReplayRateInterval = 30;     // frames per frame-rate byte
constexpr int kReplayCardTimeSlots = 20;
constexpr uint32_t kReplayCardTimeFill = 0xDEADDEADu;  // slot i holds i x this until a card writes it
constexpr int kReplayNameSize = 256;        // file name, with its terminator
constexpr uint16_t kReplayEndMarker = 0xFFFF;  // all three words of the end record

enum ReplayMode : int32_t {
    REPLAY_RECORD = 0,
    REPLAY_PLAYBACK = 1,
    REPLAY_LOAD_ONLY = 2,
};

static_assert(std::endian::native == std::endian::little, "the records are read and written as they lie in memory");

// The date sits on a 4-byte boundary in the file.
#pragma pack(push, 4)

struct ReplayFileHeaderInf {
    char m_tag[4];            // "kvrp"
    uint16_t m_version;       // 4
    uint16_t m_reserved06;
    uint32_t m_reserved08;
    uint32_t m_userOffset;    // first "USER" block: packed size + 36
    uint32_t m_fixed256;      // 256, written and never checked
    uint8_t m_reserved14[8];
    uint32_t m_packedSize;
    uint32_t m_unpackedSize;
};
static_assert(sizeof(ReplayFileHeaderInf) == REPLAY_FILE_HEADER_SIZE);
static_assert(offsetof(ReplayFileHeaderInf, m_version) == 4);
static_assert(offsetof(ReplayFileHeaderInf, m_userOffset) == 12);
static_assert(offsetof(ReplayFileHeaderInf, m_fixed256) == 16);
static_assert(offsetof(ReplayFileHeaderInf, m_reserved14) == 20);
static_assert(offsetof(ReplayFileHeaderInf, m_packedSize) == 28);
static_assert(offsetof(ReplayFileHeaderInf, m_unpackedSize) == 32);

// Bits of ReplayDataHeaderInf::m_flags.
constexpr uint8_t REPLAY_FLAG_PRACTICE = 0x1;

struct ReplayDataHeaderInf {
    char m_name[8];           // player name, space-padded
    uint8_t m_nameEnd;        // 0
    uint8_t m_reserved09;
    uint8_t m_flags;          // REPLAY_FLAG_* bits
    uint8_t m_reserved0b;
    int64_t m_date;           // seconds since 1970-01-01 UTC
    int32_t m_score;          // tens
    ConfigInf m_config;       // the configuration in force during the run
    float m_slowRate;         // percent
    int32_t m_stageCount;     // stage blocks that follow
    int32_t m_character;      // 0-2
    int32_t m_shotType;       // 0-1
    int32_t m_difficulty;     // 0-4
    int32_t m_lastStage;      // last stage reached, 8 when cleared
    int32_t m_continues;
};
static_assert(sizeof(ReplayDataHeaderInf) == REPLAY_DATA_HEADER_SIZE);
static_assert(offsetof(ReplayDataHeaderInf, m_nameEnd) == 8);
static_assert(offsetof(ReplayDataHeaderInf, m_flags) == 10);
static_assert(offsetof(ReplayDataHeaderInf, m_date) == 12);
static_assert(offsetof(ReplayDataHeaderInf, m_score) == 20);
static_assert(offsetof(ReplayDataHeaderInf, m_config) == 24);
static_assert(offsetof(ReplayDataHeaderInf, m_slowRate) == 84);
static_assert(offsetof(ReplayDataHeaderInf, m_stageCount) == 88);
static_assert(offsetof(ReplayDataHeaderInf, m_character) == 92);
static_assert(offsetof(ReplayDataHeaderInf, m_shotType) == 96);
static_assert(offsetof(ReplayDataHeaderInf, m_difficulty) == 100);
static_assert(offsetof(ReplayDataHeaderInf, m_lastStage) == 104);
static_assert(offsetof(ReplayDataHeaderInf, m_continues) == 108);

#pragma pack(pop)

// Bits of ReplayStageDataHeaderInf::m_flags.
constexpr uint32_t REPLAY_STAGE_FRESH_START = 0x1;  // the game was built from scratch for this stage

// The resources at a stage's start.
struct ReplayStageDataHeaderInf {
    uint16_t m_stage;         // 0-7
    uint16_t m_seed;          // the random generator's state
    uint32_t m_recordCount;
    uint32_t m_dataSize;      // records x 6 + frame-rate bytes
    int32_t m_score;          // tens
    int16_t m_power;
    uint16_t m_reserved12;
    int32_t m_pointValue;
    int16_t m_lives;
    int16_t m_lifePieces;
    int16_t m_bombs;
    int16_t m_bombPieces;
    int32_t m_tokens[3];      // oldest first
    int32_t m_rank;
    int32_t m_playerX;        // 1/128 pixel
    int32_t m_playerY;
    int32_t m_continues;
    int32_t m_extendIndex;
    int32_t m_focus;
    int32_t m_graze;
    uint32_t m_reserved48;
    uint32_t m_cardTime[kReplayCardTimeSlots];
    uint32_t m_flags;         // REPLAY_STAGE_* bits
};
static_assert(sizeof(ReplayStageDataHeaderInf) == REPLAY_STAGE_HEADER_SIZE);
static_assert(offsetof(ReplayStageDataHeaderInf, m_seed) == 2);
static_assert(offsetof(ReplayStageDataHeaderInf, m_recordCount) == 4);
static_assert(offsetof(ReplayStageDataHeaderInf, m_dataSize) == 8);
static_assert(offsetof(ReplayStageDataHeaderInf, m_score) == 12);
static_assert(offsetof(ReplayStageDataHeaderInf, m_power) == 16);
static_assert(offsetof(ReplayStageDataHeaderInf, m_pointValue) == 20);
static_assert(offsetof(ReplayStageDataHeaderInf, m_lives) == 24);
static_assert(offsetof(ReplayStageDataHeaderInf, m_lifePieces) == 26);
static_assert(offsetof(ReplayStageDataHeaderInf, m_bombs) == 28);
static_assert(offsetof(ReplayStageDataHeaderInf, m_bombPieces) == 30);
static_assert(offsetof(ReplayStageDataHeaderInf, m_tokens) == 32);
static_assert(offsetof(ReplayStageDataHeaderInf, m_rank) == 44);
static_assert(offsetof(ReplayStageDataHeaderInf, m_playerX) == 48);
static_assert(offsetof(ReplayStageDataHeaderInf, m_playerY) == 52);
static_assert(offsetof(ReplayStageDataHeaderInf, m_continues) == 56);
static_assert(offsetof(ReplayStageDataHeaderInf, m_extendIndex) == 60);
static_assert(offsetof(ReplayStageDataHeaderInf, m_focus) == 64);
static_assert(offsetof(ReplayStageDataHeaderInf, m_graze) == 68);
static_assert(offsetof(ReplayStageDataHeaderInf, m_reserved48) == 72);
static_assert(offsetof(ReplayStageDataHeaderInf, m_cardTime) == 76);
static_assert(offsetof(ReplayStageDataHeaderInf, m_flags) == 156);

// One frame of input: the game input word, its pressed and its released
// bits (low 16 bits of each).
struct ReplayInputRecInf {
    uint16_t m_word;
    uint16_t m_pressed;
    uint16_t m_released;

    bool isEndMarker() const {
        return m_word == kReplayEndMarker && m_pressed == kReplayEndMarker && m_released == kReplayEndMarker;
    }
};
static_assert(sizeof(ReplayInputRecInf) == REPLAY_RECORD_SIZE);

// The input record at p, which need not be aligned (records follow the
// frame-rate bytes of the stage before).
ReplayInputRecInf readReplayRecord(const uint8_t* p);

// ---------------------------------------------------------------------------
// The "USER" blocks

constexpr uint32_t REPLAY_USER_HEAD_SIZE = 12;
constexpr uint32_t REPLAY_USER_INFO = 0;
constexpr uint32_t REPLAY_USER_COMMENT = 1;

// The information text of a data header whose blocks run from stage first
// to stage last, in code page 932 with CRLF lines; its length, or -1 when
// it does not fit in size bytes (terminator included).
int formatReplayInfo(const ReplayDataHeaderInf& data, int firstStage, int lastStage, char* out, size_t size);

// The comment text written into every file.
extern const char kReplayCommentText[];

// ---------------------------------------------------------------------------
// The replay object

// One recorded chunk of a stage.
struct ReplayFrameDataInf {
    ReplayInputRecInf m_records[kReplayChunkRecords];
    int32_t m_recordPos;
    uint8_t m_rates[kReplayChunkRecords];
    int32_t m_ratePos;
    int32_t m_stage;             // whose list holds it
    ReplayFrameDataInf* m_next;  // in its stage's chunk list
    ReplayFrameDataInf* m_prev;
};

struct ReplayChunkListInf {
    ReplayFrameDataInf* m_first;
    ReplayFrameDataInf* m_last;
};

// A playback cursor over one stage block of a loaded file. The records
// run from m_firstRecord for m_header->m_recordCount records; the frame-rate
// bytes from m_firstRate up to m_rateEnd (the end of the block), which a
// reader must not pass.
struct ReplayRecDataInf {
    const uint8_t* m_firstRecord;
    const uint8_t* m_curRecord;
    const uint8_t* m_firstRate;
    const uint8_t* m_curRate;
    const uint8_t* m_rateEnd;
    ReplayStageDataHeaderInf* m_header;  // none: the file has no block of this stage
    int32_t m_frameIndex;                // -1 until the stage starts
};

struct ReplayInf {
    int32_t m_mode = 0;  // ReplayMode
    // Both malloc'd; for a loaded file the data header is the start of the
    // unpacked body, m_body.
    ReplayFileHeaderInf* m_fileHeader = nullptr;
    ReplayDataHeaderInf* m_dataHeader = nullptr;
    // One per stage number; the recording's headers, or copies of a loaded
    // file's (so that they are aligned).
    ReplayStageDataHeaderInf* m_stageHeaders[kReplayStageCount] = {};
    ReplayChunkListInf m_chunks[kReplayStageCount] = {};
    ReplayFrameDataInf* m_curChunk = nullptr;  // the one being filled, in m_chunks[m_curStage]
    int32_t m_chunkCount = 0;                  // chunks made
    ReplayRecDataInf m_cursors[kReplayStageCount] = {};
    int32_t m_slowdown = 0;                    // shown during playback, 0-255
    int32_t m_frame = 0;                       // frame counter of the current stage
    int32_t m_curStage = 0;                    // -1 when none
    int32_t m_saved = 0;                       // a save has fixed the stage headers' counts
    char m_fileName[kReplayNameSize] = {};
    const uint8_t* m_body = nullptr;           // the unpacked body of a loaded file
    uint32_t m_bodySize = 0;
    // The record or playback task (calc 11), the fast-forward task (calc 28)
    // and the slowdown display (draw 58); registered inactive, switched on
    // at each stage's first frame of play.
    funcChainInf* m_recordTask = nullptr;
    funcChainInf* m_fastForwardTask = nullptr;
    funcChainInf* m_slowdownTask = nullptr;
    // Playback read the end record; the game words stay 0 from then on.
    int32_t m_ended = 0;

    ReplayInf() = default;
    ~ReplayInf();
    ReplayInf(const ReplayInf&) = delete;
    ReplayInf& operator=(const ReplayInf&) = delete;

    static constexpr int32_t kRecordPriority = 11;
    static constexpr int32_t kFastForwardPriority = 28;
    static constexpr int32_t kSlowdownPriority = 58;

    // The replay of a game object: mode REPLAY_RECORD or REPLAY_PLAYBACK
    // (which reads the file named in g_replayName). It becomes g_replayInf.
    // None when the file cannot be read or memory runs out.
    static ReplayInf* create(int32_t mode);
    int initialize(int32_t mode, const char* fileName);
    // A load-only replay of the file, or none when it cannot be read.
    static ReplayInf* createFromFile(const char* fileName);
    static void destroy(ReplayInf* replay);  // null is allowed

    // ---- recording storage

    // A new file header (tag and version) and a zero data header, in place
    // of any there were.
    int newHeaders();
    // A new zero stage header in the slot of the stage (0-7).
    ReplayStageDataHeaderInf* newStageHeader(int stage);
    void freeStageChunks(int stage);  // also the chunk being filled, when it is the stage's
    // Appends a new chunk to the stage's list and makes it the one being
    // filled; none for a stage outside 0-7 or without memory.
    ReplayFrameDataInf* startChunk(int stage);
    // Appends a record to the chunk being filled (nothing without one); a
    // chunk that becomes full starts the next one of its stage.
    void pushRecord(const ReplayInputRecInf& rec);
    void pushRate(uint8_t rate);

    // ---- stage hooks of the game object

    // The next stage of the run is loaded (the objects were kept).
    void onStageStart();
    // The first frame of a stage's play: the tasks switch on and the
    // recording or playback of the stage begins.
    void onStageEnd();

    // ---- per-frame tasks
    static int32_t onRecord(void* owner);
    static int32_t onPlayback(void* owner);
    static int32_t onFastForward(void* owner);
    static int32_t onDrawSlowdown(void* owner);
    void setTasksActive(bool on);
    void removeTasks();

    // ---- files

    // Writes the recording as "replay/<fileName>" with the player name
    // (space-padded to 8) and, on the first save when asked, an end marker.
    // The first save also fixes the stage headers' record counts and data
    // sizes, so a later save of the same recording writes the same blocks.
    // The caller stamps the date and the last stage first. 0 when written,
    // -1 when not (a bad name, no recording or a failed write).
    int save(const char* fileName, const char* playerName, bool addEndMarker);
    // Reads "replay/<fileName>", or in demo play (game flag 0x20) the
    // archive entry of that name. 0, or -1 (nothing kept) when the file is
    // missing, unreadable, foreign or damaged.
    int load(const char* fileName);
    // The same over a file image in memory; checkTag off skips the tag and
    // version test, as for the demos.
    int loadImage(const uint8_t* image, uint32_t size, bool checkTag);

    // The four characters after "kiro_ud" of a user file's name.
    void userId(char out[5]) const;

private:
    void releaseLoaded();
};

// The replay that records or plays back; load-only ones never become it.
extern ReplayInf* g_replayInf;

// The file a playback replay reads, set by the replay menu and demo play.
extern char g_replayName[kReplayNameSize];

// The run's slowdown figure for the data header: 100 - 100 x (frames run at
// full speed / frames expected), in percent.
float replaySlowRate();
