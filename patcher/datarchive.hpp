#pragma once
// Archives of the installer: a small interface with one implementation, the
// game's data archive format QVA1 (pack/_ArcMngr.hpp describes the layout).
// An archive is opened over a byte stream and its entries are opened as
// streams, so that the patch engine reads an old entry and writes a new one
// like files.

#include <cstdint>

#include "pack/ScrambleParam.hpp"
#include "stream.hpp"

// The operations of one kind of archive. An empty one makes its wrapper
// report failure (null or -1; closing reports 0).
struct ArchiveOpsInf {
    const char* (*m_nextName)(void* state);
    int (*m_setCursor)(void* state, int index);
    int (*m_getCursor)(void* state);
    StreamInf* (*m_openEntry)(void* state, const char* name, uint32_t mode);
    // Two operations that QVA1 archives leave empty.
    int (*m_spare1)(void* state);
    int (*m_spare2)(void* state);
    int (*m_copyEntryRaw)(void* source, void* destination, const char* sourceName, const char* destinationName);
    int (*m_close)(void* state);
};

struct ArchiveInf {
    const ArchiveOpsInf* m_ops;
    void* m_state;
};

// Entry open modes.
enum : uint32_t {
    ARCENTRY_READ = 0x1,
    ARCENTRY_WRITE = 0x2,
    ARCENTRY_CREATE = 0x4,  // create the entry when there is none of the name
    // An existing entry opens for reading only: a mode with any of these is
    // refused for it.
    ARCENTRY_NOT_EXISTING = 0x2 | 0x8 | 0x10,
};

// ---- generic wrappers ----
ArchiveInf* archiveNew(const ArchiveOpsInf* ops, void* state);
// The next entry's name in directory order, null after the last.
const char* archiveNextName(ArchiveInf* archive);
// The index of the entry archiveNextName gives next; set accepts 0 to count
// - 1. -1 when unsupported or out of range.
int archiveSetCursor(ArchiveInf* archive, int index);
int archiveGetCursor(ArchiveInf* archive);
StreamInf* archiveOpenEntry(ArchiveInf* archive, const char* name, uint32_t mode);
// Copies an entry: the raw copy when both archives are of the same kind and
// it has one, else through entry streams in chunks of 1024 bytes. 0 or -1.
int archiveCopyEntry(ArchiveInf* source, ArchiveInf* destination, const char* sourceName,
                     const char* destinationName);
// The close operation's result; frees the handle.
int archiveClose(ArchiveInf* archive);

// ---- QVA1 ----
extern const ArchiveOpsInf g_datArchiveOps;
extern const StreamOpsInf g_datEntryStreamOps;

// The per-entry parameter sets: set 1 is the one the game uses, set 0 a
// second set of the installer's own. The installer opens every archive with
// set 1.
extern const ScrambleParamInf* const g_datParamSets[2];

struct DatEntryInf {
    char* m_name;          // owned
    uint32_t m_offset;     // of the stored bytes; 0 while the entry has no data
    uint32_t m_size;       // unpacked
    uint32_t m_storedSize;
};

struct DatArchiveInf {
    StreamInf* m_file;               // the caller's; stays open after close
    const ScrambleParamInf* m_params;  // 8 per-entry records
    DatEntryInf* m_entries;
    int m_count;
    int m_allocated;
    int m_cursor;
    bool m_changed;                  // write directory and header at close
};

struct DatEntryStreamInf {
    StreamInf* m_data;       // the entry's unpacked bytes
    DatArchiveInf* m_archive;
    char* m_createdName;     // set when this open created the entry
    uint32_t m_mode;
};

// Opens a QVA1 archive over a file stream (read and, for writing, seekable
// and writable): an empty stream gives a new archive. Null for another set
// index, lack of memory or a damaged file.
ArchiveInf* datOpen(StreamInf* file, int paramSet);

const char* datNextName(void* state);
int datSetCursor(void* state, int index);
int datGetCursor(void* state);
// Names compare byte for byte.
StreamInf* datOpenEntry(void* state, const char* name, uint32_t mode);
size_t datEntryRead(void* buffer, size_t itemSize, size_t count, void* state);
size_t datEntryWrite(const void* buffer, size_t itemSize, size_t count, void* state);
int datEntrySeek(void* state, int64_t offset, int origin);
int64_t datEntryTell(void* state);
int datEntryClose(void* state);
int datCopyEntryRaw(void* source, void* destination, const char* sourceName, const char* destinationName);
int datClose(void* state);

// The scramble pair from one buffer into another; bytes outside the blocks
// processed are copied unchanged. A limit of 0xFFFFFFFF means no limit.
void datScramble(const uint8_t* source, uint8_t* destination, uint32_t length, const ScrambleParamInf& param);
void datUnscramble(const uint8_t* source, uint8_t* destination, uint32_t length, const ScrambleParamInf& param);
