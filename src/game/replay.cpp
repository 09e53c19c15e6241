/*
 * Keeps a recorded run as one list of chunks per stage, writes it out as a packed file, and turns
 * such a file back into headers and cursors for playback. A recording needs newHeaders first, then
 * a stage header and a chunk for each stage, then pushes of records and rates, and last save. save
 * and loadImage mirror each other: body layout, compression and the two scrambling passes must
 * change in both together. m_dataHeader has two roles, a small block of its own while recording
 * and the start of the whole unpacked body after a load.
 */
#include "game/replay.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "core/fileio.hpp"
#include "core/mother.hpp"
#include "game/fps.hpp"
#include "game/gamestate.hpp"
#include "game/score.hpp"
#include "pack/LzssUtil.hpp"
#include "pack/Scramble.hpp"
#include "platform/system/files.hpp"

ReplayInf* g_replayInf = nullptr;

namespace {

constexpr char kReplayDir[] = "replay";
constexpr char kReplayTag[4] = {'k', 'v', 'r', 'p'};
// Stage names of the records reach up to "ExClear", the tenth.
constexpr int32_t kReplayMaxLastStage = 9;
// Bounds of a stage header's values besides the game state's own limits:
// power (four levels of 100), the score-extend table's rows and the player's
// position in 1/128 pixel.
constexpr int32_t kMaxPowerStored = 400;
constexpr int32_t kMaxExtendIndex = 64;
// In units of 1/128 pixel this allows 131072 pixels either way.
constexpr int32_t kMaxPlayerUnits = 1 << 24;

// Frees its block at the end of the scope, so the many early returns in save and loading leak
// nothing. release hands the block on and leaves null behind. It must not be copied, as both
// copies would free the same block.
struct FreeBlock {
    uint8_t* p = nullptr;
    ~FreeBlock() { std::free(p); }
    uint8_t* release() {
        uint8_t* q = p;
        p = nullptr;
        return q;
    }
};

// A name that stays inside the replay folder: no folder parts of its own.
bool isPlainFileName(const char* name) {
    if (!name || !*name) return false;
    const size_t n = strnlen(name, kReplayNameSize);
    // strnlen stops at kReplayNameSize, so reaching it means that the name has no terminator
    // within the space allowed.
    if (n >= static_cast<size_t>(kReplayNameSize)) return false;
    // These two name folders without containing a separator, so the search below would let them
    // through.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

bool replayPath(const char* name, char* out, size_t size) {
    const int n = std::snprintf(out, size, "%s/%s", kReplayDir, name);
    // snprintf returns the length it wanted to write, so a result of size or more means that the
    // path was cut off.
    return n > 0 && static_cast<size_t>(n) < size;
}

// See the score file: the codec cannot give more than this from a body.
uint64_t maxUnpackedSize(uint32_t packed) { return static_cast<uint64_t>(packed) * 8 + 18; }

// A "USER" block: tag, length (head, text and terminator, rounded up to 4),
// kind, then the text padded with zeros.
uint8_t* buildUserBlock(uint32_t kind, const char* text, uint32_t* size) {
    const uint32_t textSize = static_cast<uint32_t>(std::strlen(text)) + 1;
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: a sum of 30 becomes 32,
    // and 32 stays 32.
    const uint32_t length = (REPLAY_USER_HEAD_SIZE + textSize + 3) & ~3u;
    // calloc supplies the zero padding behind the text. On failure the caller's size is left
    // untouched.
    auto* block = static_cast<uint8_t*>(std::calloc(length, 1));
    if (!block) return nullptr;
    std::memcpy(block, "USER", 4);
    std::memcpy(block + 4, &length, 4);
    std::memcpy(block + 8, &kind, 4);
    std::memcpy(block + REPLAY_USER_HEAD_SIZE, text, textSize);
    *size = length;
    return block;
}

// Bytes this chunk adds to the body: its records at their fixed size plus one byte for each rate.
uint32_t chunkDataSize(const ReplayFrameDataInf* c) {
    return static_cast<uint32_t>(c->m_recordPos) * REPLAY_RECORD_SIZE + static_cast<uint32_t>(c->m_ratePos);
}

}  // namespace

// "コメントを書けます"
const char kReplayCommentText[] = "\x83\x52\x83\x81\x83\x93\x83\x67\x82\xf0\x8f\x91\x82\xaf\x82\xdc\x82\xb7";

namespace {

// Playback puts a stage header's values straight into the game state, so a
// file whose values lie outside what a game can hold is refused at load.
bool stageHeaderInRange(const ReplayStageDataHeaderInf& h, int32_t difficulty) {
    // Compares in 64 bits, so a large unsigned field stays large instead of turning into a
    // negative number that could slip under the upper bound.
    auto in = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
    bool ok = in(h.m_score, 0, kMaxScore) && in(h.m_power, 0, kMaxPowerStored) &&
              in(h.m_pointValue, 0, pointValueMaxOf(difficulty)) && in(h.m_lives, 0, kPracticeMaxLives) &&
              in(h.m_lifePieces, 0, kPiecesPerLife - 1) && in(h.m_bombs, 0, kMaxBombs) &&
              in(h.m_bombPieces, 0, kPiecesPerBomb - 1) && in(h.m_rank, kMinRank, kMaxRank) &&
              in(h.m_continues, 0, kMaxContinues) && in(h.m_graze, 0, kMaxGraze) &&
              in(h.m_extendIndex, 0, kMaxExtendIndex) && in(h.m_playerX, -kMaxPlayerUnits, kMaxPlayerUnits) &&
              in(h.m_playerY, -kMaxPlayerUnits, kMaxPlayerUnits);
    for (int32_t t : h.m_tokens) ok = ok && in(t, 0, 3);
    return ok;
}

// The configuration record's bytes that kiro.cfg's check bounds: playback
// runs with the stored record. (A recording without a game object holds a
// zero record, so the version word is not asked for.)
bool configBytesInRange(const ConfigInf& c) {
    return c.m_colorMode < 2 && c.m_musicMode < 3 && c.m_seSwitch < 2 && c.m_videoMode < 4 && c.m_frameSkip < 3 &&
           c.m_reserved1f < 3;
}

}  // namespace

// Records follow one another in a byte buffer with no promise of alignment, so the bytes are
// copied out instead of being read through a cast pointer.
ReplayInputRecInf readReplayRecord(const uint8_t* p) {
    ReplayInputRecInf r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

float replaySlowRate() {
    if (!g_fpsInf) return 0.0f;
    // A percentage of slowdown: a ratio of 1 gives 0, and 0.95 gives 5.
    return static_cast<float>(100.0 - 100.0 * g_fpsInf->slowRatio());
}

// Builds the readable summary that save stores behind the packed body. Character, shot type and
// difficulty outside the tables print as blanks. The result is the text's length, or -1 when it
// does not fit.
int formatReplayInfo(const ReplayDataHeaderInf& data, int firstStage, int lastStage, char* out, size_t size) {
    std::tm local{};
    const std::time_t t = static_cast<std::time_t>(data.m_date);
    // If the time cannot be converted, the zeroed fields print as 00/01/00 00:00.
    if (!localtime_r(&t, &local)) local = std::tm{};

    char name[9];
    // The stored name is a fixed eight bytes, so the copy adds the terminator that %s needs.
    std::memcpy(name, data.m_name, 8);
    name[8] = '\0';
    const int32_t type = playerTypeOf(data.m_character, data.m_shotType);
    // The table is indexed only when both parts are in range; the type computed above goes unused
    // otherwise.
    const bool typeKnown = data.m_character >= 0 && data.m_character < kCharacterCount && data.m_shotType >= 0 &&
                           data.m_shotType < kShotTypeCount;
    const char* typeName = typeKnown ? g_playerTypeNames[type] : "       ";
    const bool difficultyKnown = data.m_difficulty >= 0 && data.m_difficulty < kDifficultyCount;
    const char* difficultyName = difficultyKnown ? g_difficultyNames[data.m_difficulty] : "       ";

    char stageLine[64];
    // A last stage of 8 or more marks a cleared run. Then only the first stage matters, to tell an
    // Extra clear from a full one.
    if (data.m_lastStage < 8) {
        if (firstStage == kStageExtra && lastStage == kStageExtra) {
            std::snprintf(stageLine, sizeof stageLine, "Extra Stage\r\n");
        } else if (firstStage == lastStage) {
            std::snprintf(stageLine, sizeof stageLine, "Stage %d\r\n", firstStage);
        } else {
            // "～" in code page 932.
            std::snprintf(stageLine, sizeof stageLine, "Stage %d \x81\x60 %d\r\n", firstStage, lastStage);
        }
    } else {
        std::snprintf(stageLine, sizeof stageLine, firstStage == kStageExtra ? "Extra Stage Clear\r\n" : "Stage All Clear\r\n");
    }

    const int n = std::snprintf(out, size,
                                // "ロヴァーネ リプレイファイル情報" in code page 932.
                                "\x83\x8d\x83\x94\x83\x40\x81\x5b\x83\x6c \x83\x8a\x83\x76\x83\x8c\x83\x43\x83\x74\x83\x40"
                                "\x83\x43\x83\x8b\x8f\xee\x95\xf1\r\n"
                                "Version %s\r\n"
                                "Name %s\r\n"
                                "Date %.2d/%.2d/%.2d %.2d:%.2d\r\n"
                                "Chara %s\r\n"
                                "Rank %s\r\n"
                                "%s"
                                "Score %d\r\n"
                                "Slow Rate %2.2f\r\n",
                                "1.00b", name, (local.tm_year + 1900) % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                local.tm_min, typeName, difficultyName, stageLine, data.m_score,
                                static_cast<double>(data.m_slowRate));
    // A cut text counts as a failure, so save never stores half a summary.
    return n >= 0 && static_cast<size_t>(n) < size ? n : -1;
}

// ---------------------------------------------------------------------------
// Object

ReplayInf::~ReplayInf() {
    // The tasks go first, so that none of them is still linked to this object when its chunks and
    // headers are freed.
    removeTasks();
    for (int s = 0; s < kReplayStageCount; ++s) freeStageChunks(s);
    releaseLoaded();
    // Objects from createFromFile are not the global one, and deleting one of them must leave the
    // running replay's pointer alone.
    if (g_replayInf == this) g_replayInf = nullptr;
}

void ReplayInf::removeTasks() {
    if (!g_funcCtrl) return;
    // The lock is held across all three removals, and the handles are cleared under it so that
    // setTasksActive skips them afterwards.
    MotherLock guard(LOCK_CHAIN);
    g_funcCtrl->deleteChain(m_recordTask);
    g_funcCtrl->deleteChain(m_fastForwardTask);
    g_funcCtrl->deleteChain(m_slowdownTask);
    m_recordTask = m_fastForwardTask = m_slowdownTask = nullptr;
}

void ReplayInf::setTasksActive(bool on) {
    for (funcChainInf* t : {m_recordTask, m_fastForwardTask, m_slowdownTask}) {
        if (t) t->setActive(on);
    }
}

// Makes an object for reading a file only: it registers no tasks here and does not set
// g_replayInf. The caller owns the result and ends it with destroy. Null means no memory or a
// refused file.
ReplayInf* ReplayInf::createFromFile(const char* fileName) {
    auto* r = new (std::nothrow) ReplayInf();
    if (!r) return nullptr;
    r->m_mode = REPLAY_LOAD_ONLY;
    if (r->load(fileName) != 0) {
        delete r;
        return nullptr;
    }
    return r;
}

void ReplayInf::destroy(ReplayInf* replay) { delete replay; }

// Drops the headers and the body but not the recorded chunks. The pointers are nulled, so calling
// it twice does no harm. m_body is the same block as m_dataHeader after a load, so it is cleared
// without a free of its own.
void ReplayInf::releaseLoaded() {
    std::free(m_fileHeader);
    m_fileHeader = nullptr;
    std::free(m_dataHeader);  // for a loaded file, the body
    m_dataHeader = nullptr;
    m_body = nullptr;
    m_bodySize = 0;
    for (int s = 0; s < kReplayStageCount; ++s) {
        std::free(m_stageHeaders[s]);
        m_stageHeaders[s] = nullptr;
        // The cursors point into the body freed above and must not outlive it.
        m_cursors[s] = ReplayRecDataInf{};
    }
}

void ReplayInf::userId(char out[5]) const {
    std::memset(out, 0, 5);
    const size_t n = strnlen(m_fileName, sizeof m_fileName);
    // Takes up to four characters from the eighth on: abcdefg1234.x gives 1234. A name of seven
    // characters or fewer gives an empty string, and the zeroed fifth byte always ends the text.
    if (n > 7) std::memcpy(out, m_fileName + 7, n - 7 < 4 ? n - 7 : 4);
}

// ---------------------------------------------------------------------------
// Recording storage

int ReplayInf::newHeaders() {
    releaseLoaded();
    m_fileHeader = static_cast<ReplayFileHeaderInf*>(std::calloc(1, sizeof(ReplayFileHeaderInf)));
    m_dataHeader = static_cast<ReplayDataHeaderInf*>(std::calloc(1, sizeof(ReplayDataHeaderInf)));
    // Either both headers exist or neither does, so save can take a data header as the sign of a
    // recording.
    if (!m_fileHeader || !m_dataHeader) {
        releaseLoaded();
        return -1;
    }
    std::memcpy(m_fileHeader->m_tag, kReplayTag, 4);
    m_fileHeader->m_version = REPLAY_VERSION;
    return 0;
}

ReplayStageDataHeaderInf* ReplayInf::newStageHeader(int stage) {
    if (stage < 0 || stage >= kReplayStageCount) return nullptr;
    // A stage started again replaces its old header. If the new allocation fails, the slot holds
    // null and save leaves the stage out.
    std::free(m_stageHeaders[stage]);
    auto* h = static_cast<ReplayStageDataHeaderInf*>(std::calloc(1, sizeof(ReplayStageDataHeaderInf)));
    m_stageHeaders[stage] = h;
    if (h) h->m_stage = static_cast<uint16_t>(stage);
    return h;
}

void ReplayInf::freeStageChunks(int stage) {
    if (stage < 0 || stage >= kReplayStageCount) return;
    ReplayChunkListInf& list = m_chunks[stage];
    for (ReplayFrameDataInf* c = list.m_first; c;) {
        // The link is read before the chunk that holds it is freed.
        ReplayFrameDataInf* next = c->m_next;
        // Without this, pushRecord would go on writing into the freed chunk.
        if (c == m_curChunk) m_curChunk = nullptr;
        std::free(c);
        c = next;
    }
    list = ReplayChunkListInf{};
}

// Appends an empty chunk to the stage's list and makes it the target of the pushes. Order matters,
// because save walks the list from m_first to rebuild the run. On failure the list and m_curChunk
// stay as they were.
ReplayFrameDataInf* ReplayInf::startChunk(int stage) {
    if (stage < 0 || stage >= kReplayStageCount) return nullptr;
    // calloc sets both write positions and the links to zero, which is the state of an empty chunk
    // at the end of a list.
    auto* c = static_cast<ReplayFrameDataInf*>(std::calloc(1, sizeof(ReplayFrameDataInf)));
    if (!c) return nullptr;
    c->m_stage = stage;
    ReplayChunkListInf& list = m_chunks[stage];
    c->m_prev = list.m_last;
    if (list.m_last) {
        list.m_last->m_next = c;
    } else {
        list.m_first = c;
    }
    list.m_last = c;
    m_curChunk = c;
    ++m_chunkCount;
    return c;
}

void ReplayInf::pushRecord(const ReplayInputRecInf& rec) {
    if (!m_curChunk) return;
    // The current chunk has room for at least one more record here, because the line below moves
    // on as soon as the last place is taken.
    m_curChunk->m_records[m_curChunk->m_recordPos++] = rec;
    // Without memory for the next chunk the recording ends here: the full
    // chunk is kept, and nothing is written past it.
    if (m_curChunk->m_recordPos >= kReplayChunkRecords && !startChunk(m_curChunk->m_stage)) m_curChunk = nullptr;
}

void ReplayInf::pushRate(uint8_t rate) {
    // Rates fill up separately from records and never start a chunk themselves. Once the rate
    // array is full, further rates are dropped until the records open the next chunk.
    if (!m_curChunk || m_curChunk->m_ratePos >= kReplayChunkRecords) return;
    m_curChunk->m_rates[m_curChunk->m_ratePos++] = rate;
}

// ---------------------------------------------------------------------------
// Saving

int ReplayInf::save(const char* fileName, const char* playerName, bool addEndMarker) {
    if (!m_dataHeader || !isPlainFileName(fileName)) return -1;
    if (!m_fileHeader) {
        m_fileHeader = static_cast<ReplayFileHeaderInf*>(std::calloc(1, sizeof(ReplayFileHeaderInf)));
        if (!m_fileHeader) return -1;
    }

    ReplayDataHeaderInf& data = *m_dataHeader;
    size_t i = 0;
    // A short or null name is filled up with spaces, so AB becomes AB followed by spaces to the
    // end of the field.
    for (; playerName && i < sizeof data.m_name && playerName[i]; ++i) data.m_name[i] = playerName[i];
    for (; i < sizeof data.m_name; ++i) data.m_name[i] = ' ';
    data.m_nameEnd = 0;

    // Only the first save adds the marker, or each further save would lengthen the recording. If
    // the current chunk was lost for want of memory, a new one is tried, and pushRecord does
    // nothing if that fails too.
    if (!m_saved && addEndMarker) {
        if (!m_curChunk) startChunk(m_curStage);
        pushRecord({kReplayEndMarker, kReplayEndMarker, kReplayEndMarker});
    }

    platform::createDir(kReplayDir);
    // sizeof kReplayDir counts its terminator, so the slash, the longest allowed name and the
    // final zero all fit.
    char path[kReplayNameSize + sizeof kReplayDir + 1];
    if (!replayPath(fileName, path, sizeof path)) return -1;

    // The first save fixes each stage's counts; later saves of the same
    // recording write the same blocks.
    int first = -1;
    int last = -1;
    int32_t count = 0;
    uint64_t bodySize = REPLAY_DATA_HEADER_SIZE;
    for (int s = 0; s < kReplayStageCount; ++s) {
        ReplayStageDataHeaderInf* h = m_stageHeaders[s];
        if (!h) continue;
        if (first < 0) first = s;
        last = s;
        uint32_t records = 0;
        uint32_t dataSize = 0;
        for (const ReplayFrameDataInf* c = m_chunks[s].m_first; c; c = c->m_next) {
            records += static_cast<uint32_t>(c->m_recordPos);
            dataSize += chunkDataSize(c);
        }
        if (!m_saved) {
            h->m_dataSize = dataSize;
            // The count is added to what the header already holds, so running this on a second
            // save would double it; m_saved prevents that.
            h->m_recordCount += records;
        }
        bodySize += REPLAY_STAGE_HEADER_SIZE + dataSize;
        ++count;
    }
    data.m_stageCount = count;
    m_saved = 1;
    // A recording without stage headers still needs two stage numbers for the summary text.
    if (first < 0) first = last = 0;

    data.m_score = g_gameStateInf.m_score;
    data.m_slowRate = replaySlowRate();
    // The sum is kept in 64 bits so that this test can see a body too large for the header's
    // 32-bit size field.
    if (bodySize > UINT32_MAX) return -1;

    FreeBlock body{static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bodySize)))};
    if (!body.p) return -1;
    uint8_t* out = body.p;
    std::memcpy(out, &data, REPLAY_DATA_HEADER_SIZE);
    out += REPLAY_DATA_HEADER_SIZE;
    for (int s = 0; s < kReplayStageCount; ++s) {
        if (!m_stageHeaders[s]) continue;
        std::memcpy(out, m_stageHeaders[s], REPLAY_STAGE_HEADER_SIZE);
        out += REPLAY_STAGE_HEADER_SIZE;
        // All records of the stage go out before any of its rates. The loader finds the first rate
        // by stepping over m_recordCount records, so the two loops cannot be merged.
        for (const ReplayFrameDataInf* c = m_chunks[s].m_first; c; c = c->m_next) {
            const size_t n = static_cast<size_t>(c->m_recordPos) * REPLAY_RECORD_SIZE;
            std::memcpy(out, c->m_records, n);
            out += n;
        }
        for (const ReplayFrameDataInf* c = m_chunks[s].m_first; c; c = c->m_next) {
            std::memcpy(out, c->m_rates, static_cast<size_t>(c->m_ratePos));
            out += c->m_ratePos;
        }
    }

    uint32_t packedSize = 0;
    FreeBlock packed{lzssCompress(body.p, static_cast<uint32_t>(bodySize), &packedSize)};
    // The plain body is no longer needed and is freed before the text blocks are built. release
    // keeps the destructor from freeing it again.
    std::free(body.release());
    if (!packed.p) return -1;
    // Pass A comes before pass B, and loadImage undoes them in the opposite order.
    scrambleData(REPLAY_PARAM_A, packed.p, packedSize);
    scrambleData(REPLAY_PARAM_B, packed.p, packedSize);

    ReplayFileHeaderInf& header = *m_fileHeader;
    std::memcpy(header.m_tag, kReplayTag, 4);
    header.m_version = REPLAY_VERSION;
    header.m_fixed256 = 256;
    header.m_unpackedSize = static_cast<uint32_t>(bodySize);
    header.m_packedSize = packedSize;
    // The text blocks start right behind the packed body, and the header's size is included
    // because the offset counts from the start of the file.
    header.m_userOffset = packedSize + REPLAY_FILE_HEADER_SIZE;

    char info[1024];
    if (formatReplayInfo(data, first, last, info, sizeof info) < 0) return -1;
    uint32_t infoSize = 0;
    uint32_t commentSize = 0;
    FreeBlock infoBlock{buildUserBlock(REPLAY_USER_INFO, info, &infoSize)};
    FreeBlock commentBlock{buildUserBlock(REPLAY_USER_COMMENT, kReplayCommentText, &commentSize)};
    if (!infoBlock.p || !commentBlock.p) return -1;

    const RecordPieceInf pieces[] = {
        {&header, REPLAY_FILE_HEADER_SIZE},
        {packed.p, packedSize},
        {infoBlock.p, infoSize},
        {commentBlock.p, commentSize},
    };
    return writeRecordFile(path, pieces, 4) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Loading

int ReplayInf::load(const char* fileName) {
    if (!fileName) return -1;
    // The name is kept even when the load fails, and userId reads its characters from here.
    std::snprintf(m_fileName, sizeof m_fileName, "%s", fileName);
    releaseLoaded();

    // In a demo run the name goes to loadFile as given, without the replay folder, and the tag and
    // version are not checked.
    const bool demo = (g_gameStateInf.m_flags & GAME_DEMO) != 0;
    uint32_t size = 0;
    FreeBlock image;
    if (demo) {
        image.p = loadFile(fileName, &size, false);
    } else {
        char path[kReplayNameSize + sizeof kReplayDir + 1];
        if (!isPlainFileName(fileName) || !replayPath(fileName, path, sizeof path)) return -1;
        // Only the header and the packed body it announces are read: the
        // blocks behind them are never used, and a file that is no replay
        // of ours costs its first bytes only.
        FreeBlock head{loadFile(path, &size, true, REPLAY_FILE_HEADER_SIZE)};
        if (!head.p || size < REPLAY_FILE_HEADER_SIZE) return -1;
        ReplayFileHeaderInf header;
        std::memcpy(&header, head.p, sizeof header);
        if (std::memcmp(header.m_tag, kReplayTag, 4) != 0 || header.m_version != REPLAY_VERSION ||
            header.m_packedSize > UINT32_MAX - REPLAY_FILE_HEADER_SIZE)
            return -1;
        // The sum cannot wrap, because the test above refused packed sizes too close to the 32-bit
        // limit.
        image.p = loadFile(path, &size, true, REPLAY_FILE_HEADER_SIZE + header.m_packedSize);
    }
    if (!image.p) return -1;
    // loadImage copies what it needs, so the image may be freed when this function returns.
    return loadImage(image.p, size, !demo);
}

// Works in local variables and fills the members only after the last check. The old contents are
// released first, so a refused image leaves the object empty instead of half loaded.
int ReplayInf::loadImage(const uint8_t* image, uint32_t size, bool checkTag) {
    releaseLoaded();
    if (!image || size < REPLAY_FILE_HEADER_SIZE) return -1;
    ReplayFileHeaderInf header;
    std::memcpy(&header, image, sizeof header);
    if (checkTag && (std::memcmp(header.m_tag, kReplayTag, 4) != 0 || header.m_version != REPLAY_VERSION)) return -1;
    // Sizes are checked against what the image holds before anything is
    // allocated from them.
    if (header.m_packedSize > size - REPLAY_FILE_HEADER_SIZE) return -1;
    // The body must hold at least its data header and no more than the codec can yield: 100 packed
    // bytes allow at most 818.
    if (header.m_unpackedSize < REPLAY_DATA_HEADER_SIZE || header.m_unpackedSize > maxUnpackedSize(header.m_packedSize)) {
        return -1;
    }

    // malloc may return null for a size of 0, which would look like a lack of memory, so at least
    // one byte is asked for.
    FreeBlock packed{static_cast<uint8_t*>(std::malloc(header.m_packedSize ? header.m_packedSize : 1))};
    if (!packed.p) return -1;
    std::memcpy(packed.p, image + REPLAY_FILE_HEADER_SIZE, header.m_packedSize);
    // The last pass applied by save is undone first. Both work in place, which is why the packed
    // bytes were copied out of the constant image.
    unscrambleData(REPLAY_PARAM_B, packed.p, header.m_packedSize);
    unscrambleData(REPLAY_PARAM_A, packed.p, header.m_packedSize);
    uint32_t produced = 0;
    FreeBlock body{lzssDecompress(packed.p, header.m_packedSize, header.m_unpackedSize, nullptr, &produced)};
    // A stream that ends early would leave the tail of the body without data, so the length must
    // match exactly.
    if (!body.p || produced != header.m_unpackedSize) return -1;
    const uint32_t bodySize = header.m_unpackedSize;

    // The choices of the run index the game's tables: a file with others
    // is not one of ours.
    ReplayDataHeaderInf data;
    std::memcpy(&data, body.p, sizeof data);
    if (data.m_character < 0 || data.m_character >= kCharacterCount || data.m_shotType < 0 ||
        data.m_shotType >= kShotTypeCount || data.m_difficulty < 0 || data.m_difficulty >= kDifficultyCount ||
        data.m_lastStage < 0 || data.m_lastStage > kReplayMaxLastStage ||
        !configBytesInRange(data.m_config)) {
        return -1;
    }

    // The stage blocks. A count of 8 or more reads six blocks. A block with
    // a stage number past 7, or one that does not lie wholly inside the body,
    // refuses the whole file.
    int32_t blocks = data.m_stageCount >= kReplayStageCount ? 6 : data.m_stageCount;
    // A negative count is read as no stages at all and does not refuse the file.
    if (blocks < 0) blocks = 0;
    ReplayStageDataHeaderInf* headers[kReplayStageCount] = {};
    ReplayRecDataInf cursors[kReplayStageCount] = {};
    bool ok = true;
    uint64_t pos = REPLAY_DATA_HEADER_SIZE;
    for (int32_t b = 0; b < blocks && ok; ++b) {
        // pos never exceeds bodySize here: it starts at the header size checked above and later
        // takes only block ends that passed the test below. The subtraction therefore cannot wrap.
        if (bodySize - pos < REPLAY_STAGE_HEADER_SIZE) {
            ok = false;
            break;
        }
        ReplayStageDataHeaderInf h;
        std::memcpy(&h, body.p + pos, sizeof h);
        const uint64_t records = pos + REPLAY_STAGE_HEADER_SIZE;
        // Added in 64 bits, so a huge m_dataSize gives an end past the body instead of wrapping
        // round to a small one.
        const uint64_t end = records + h.m_dataSize;
        if (h.m_stage >= kReplayStageCount || end > bodySize ||
            static_cast<uint64_t>(h.m_recordCount) * REPLAY_RECORD_SIZE > h.m_dataSize ||
            !stageHeaderInRange(h, data.m_difficulty)) {
            ok = false;
            break;
        }
        const int s = h.m_stage;
        std::free(headers[s]);  // a later block of the same stage wins
        headers[s] = static_cast<ReplayStageDataHeaderInf*>(std::malloc(sizeof h));
        if (!headers[s]) {
            ok = false;
            break;
        }
        *headers[s] = h;
        ReplayRecDataInf& c = cursors[s];
        // The cursors point straight into the body. They stay valid after release below, because
        // the block changes owner without moving.
        c.m_firstRecord = body.p + records;
        c.m_curRecord = c.m_firstRecord;
        c.m_firstRate = c.m_firstRecord + static_cast<size_t>(h.m_recordCount) * REPLAY_RECORD_SIZE;
        c.m_curRate = c.m_firstRate;
        // Whatever the data size leaves after the records is rates, one byte each, and there may
        // be none.
        c.m_rateEnd = body.p + end;
        c.m_header = headers[s];
        c.m_frameIndex = -1;
        pos = end;
    }
    auto* fileHeader = static_cast<ReplayFileHeaderInf*>(std::malloc(sizeof header));
    // One exit for every failure of the loop and of this allocation. Unused entries are null, and
    // free accepts those.
    if (!ok || !fileHeader) {
        for (ReplayStageDataHeaderInf* h : headers) std::free(h);
        std::free(fileHeader);
        return -1;
    }

    *fileHeader = header;
    // Nothing from here on can fail, so the members change together.
    m_fileHeader = fileHeader;
    m_body = body.p;
    m_bodySize = bodySize;
    // m_body had to be set first, since release empties body.p. From now on m_dataHeader owns the
    // block, and releaseLoaded frees it through that pointer.
    m_dataHeader = reinterpret_cast<ReplayDataHeaderInf*>(body.release());
    for (int s = 0; s < kReplayStageCount; ++s) {
        m_stageHeaders[s] = headers[s];
        m_cursors[s] = cursors[s];
    }
    return 0;
}
