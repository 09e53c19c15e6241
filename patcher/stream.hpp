#pragma once
// Byte streams of the installer. Everything it reads or writes is a stream:
// disk files, blocks in memory, entries of a data archive and the log view of
// its dialog. A stream is a table of five operations and the state of one
// kind; the archive layer, the bit stream and the patch engine work on any
// kind.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The operations of one kind of stream. Any may be left empty: the wrappers
// then report 0 items (read, write), -1 (seek, tell) or 0 (close).
struct StreamOpsInf {
    // Items read or written.
    size_t (*m_read)(void* buffer, size_t itemSize, size_t count, void* state);
    size_t (*m_write)(const void* buffer, size_t itemSize, size_t count, void* state);
    // origin 0 from the start, 1 from the current position, 2 from the end;
    // 0 or -1.
    int (*m_seek)(void* state, int64_t offset, int origin);
    int64_t (*m_tell)(void* state);
    // Frees the state; 0 or an error value.
    int (*m_close)(void* state);
};

struct StreamInf {
    const StreamOpsInf* m_ops;
    void* m_state;
};

extern const StreamOpsInf g_fileStreamOps;  // a buffered FILE of the runtime library
extern const StreamOpsInf g_memStreamOps;   // MemStreamInf

// A block in memory.
enum : uint32_t {
    MEMSTREAM_READ = 0x1,
    MEMSTREAM_WRITE = 0x2,
};

struct MemStreamInf {
    size_t m_pos;
    size_t m_size;      // bytes of content
    size_t m_capacity;  // 0 while m_data is a block the stream does not own
    uint8_t* m_data;
    uint32_t m_flags;   // MEMSTREAM_READ, MEMSTREAM_WRITE
};

// ---- generic wrappers ----
size_t streamRead(void* buffer, size_t itemSize, size_t count, StreamInf* stream);
size_t streamWrite(const void* buffer, size_t itemSize, size_t count, StreamInf* stream);
int streamSeek(StreamInf* stream, int64_t offset, int origin);
int64_t streamTell(StreamInf* stream);
// The next byte (0 to 255), -1 at the end.
int streamGetc(StreamInf* stream);
// The byte, -1 on failure.
int streamPutc(int byte, StreamInf* stream);
// Reads bytes up to and including a line feed, or n - 1 bytes, and ends them
// with a NUL. Null when n is below 2 or nothing could be read.
char* streamGets(char* buffer, int n, StreamInf* stream);
// The close operation's result; frees the StreamInf in any case.
int streamClose(StreamInf* stream);
// Null when memory runs out.
StreamInf* streamNew(const StreamOpsInf* ops, void* state);

// ---- files ----
// A stream over an open file, which the stream then owns (closing the stream
// closes it). Null when memory runs out (the file stays open).
StreamInf* streamFromFile(std::FILE* file);
// Opens path with fopen's mode string and wraps it; null when the file
// cannot be opened or memory runs out (the file is then closed again).
StreamInf* streamOpenFile(const char* path, const char* mode);
// A stream over an open file that stays its owner's: closing the stream
// flushes the file (the result of that) and leaves it open. Null when memory
// runs out.
StreamInf* streamOverFile(std::FILE* file);

// ---- text ----
// Formats into a block of the text's length + 1 and writes the text as one
// item: the number of characters, or -1 when formatting, memory or writing
// fails.
int streamVprintf(StreamInf* stream, const char* format, va_list args);
[[gnu::format(printf, 2, 3)]] int streamPrintf(StreamInf* stream, const char* format, ...);
// Writes text without its NUL as one item; 0, or -1 on failure.
int streamPuts(const char* text, StreamInf* stream);

// ---- memory ----
// A stream over a block the caller keeps: position 0, capacity 0. The block
// is copied on the first growth and never freed by the stream.
StreamInf* memStreamOpen(void* data, size_t size, uint32_t flags);
// An empty stream.
StreamInf* memStreamNew(uint32_t flags);
// The content of a memory stream and its size; null for any other kind.
uint8_t* memStreamBuffer(StreamInf* stream, size_t* size);
// For a reader that takes a readable memory stream's bytes where they lie:
// *data and *left receive the bytes from the position to the end (the
// position stays). False for any other stream, which is read by copy.
bool memStreamUnread(StreamInf* stream, const uint8_t** data, size_t* left);
// For a writer that fills the stream in place: room for n bytes after the
// content of a writable memory stream whose position is its end and whose
// block is its own (or not yet there), grown as a write of n bytes would
// grow it. Null for any other stream or position, a stream over a caller's
// block, or when memory runs out. memStreamAppended then takes the first count bytes
// of that room (count at most n) into the content and moves past them.
uint8_t* memStreamAppendRoom(StreamInf* stream, size_t n);
void memStreamAppended(StreamInf* stream, size_t count);
