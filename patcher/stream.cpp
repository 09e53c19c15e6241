/*
 * Routes byte input and output through a table of operations and a state pointer, so that callers
 * handle disk files and memory blocks alike. The stream wrappers check for a null stream or an
 * empty slot and pass the state to the chosen operation; the character, line and formatted text
 * functions are built on those wrappers. Closing hands the state to its own operation and then
 * frees the handle. In a memory stream the capacity doubles as the ownership mark: while it is 0
 * the block is the caller's or absent, and memGrow must supply an own block before bytes are
 * stored.
 */
#include "stream.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// ---------------------------------------------------------------------------
// Generic wrappers.

size_t streamRead(void* buffer, size_t itemSize, size_t count, StreamInf* stream) {
    // Only the stream and the slot are tested, so m_ops itself must be set; streamNew ensures this
    // by refusing a null table.
    if (!stream || !stream->m_ops->m_read) return 0;
    return stream->m_ops->m_read(buffer, itemSize, count, stream->m_state);
}

size_t streamWrite(const void* buffer, size_t itemSize, size_t count, StreamInf* stream) {
    if (!stream || !stream->m_ops->m_write) return 0;
    return stream->m_ops->m_write(buffer, itemSize, count, stream->m_state);
}

int streamSeek(StreamInf* stream, int64_t offset, int origin) {
    if (!stream || !stream->m_ops->m_seek) return -1;
    return stream->m_ops->m_seek(stream->m_state, offset, origin);
}

int64_t streamTell(StreamInf* stream) {
    if (!stream || !stream->m_ops->m_tell) return -1;
    return stream->m_ops->m_tell(stream->m_state);
}

int streamGetc(StreamInf* stream) {
    uint8_t b;
    // The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for the -1 of the
    // end.
    return streamRead(&b, 1, 1, stream) == 1 ? b : -1;
}

int streamPutc(int byte, StreamInf* stream) {
    // Only the low 8 bits are written and returned: 300 gives 44.
    const uint8_t b = static_cast<uint8_t>(byte);
    return streamWrite(&b, 1, 1, stream) == 1 ? b : -1;
}

char* streamGets(char* buffer, int n, StreamInf* stream) {
    if (!buffer || n < 2) return nullptr;
    int i = 0;
    // With n = 4, "abcdef" gives "abc" and leaves "def" for the next call; one place stays free
    // for the NUL.
    while (i < n - 1) {
        const int c = streamGetc(stream);
        if (c < 0) break;
        buffer[i++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (i == 0) return nullptr;
    buffer[i] = '\0';
    return buffer;
}

int streamClose(StreamInf* stream) {
    if (!stream) return 0;
    const int result = stream->m_ops->m_close ? stream->m_ops->m_close(stream->m_state) : 0;
    // The handle goes even when the close operation reports an error, so the caller must not use
    // or close it again.
    std::free(stream);
    return result;
}

StreamInf* streamNew(const StreamOpsInf* ops, void* state) {
    if (!ops) return nullptr;
    auto* s = static_cast<StreamInf*>(std::malloc(sizeof(StreamInf)));
    if (!s) return nullptr;
    s->m_ops = ops;
    s->m_state = state;
    return s;
}

// ---------------------------------------------------------------------------
// Files.

namespace {

size_t fileRead(void* buffer, size_t itemSize, size_t count, void* state) {
    return std::fread(buffer, itemSize, count, static_cast<std::FILE*>(state));
}

size_t fileWrite(const void* buffer, size_t itemSize, size_t count, void* state) {
    return std::fwrite(buffer, itemSize, count, static_cast<std::FILE*>(state));
}

int fileSeek(void* state, int64_t offset, int origin) {
    // Translates the stream's own origin numbers to the library's constants; the range test below
    // must come before the lookup.
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) return -1;
    return fseeko(static_cast<std::FILE*>(state), static_cast<off_t>(offset), kWhence[origin]) == 0 ? 0 : -1;
}

int64_t fileTell(void* state) { return ftello(static_cast<std::FILE*>(state)); }

int fileClose(void* state) { return std::fclose(static_cast<std::FILE*>(state)); }

int fileFlush(void* state) { return std::fflush(static_cast<std::FILE*>(state)); }

// The flush sits in the close slot: streamClose then frees the handle while the FILE stays open
// for its owner.
const StreamOpsInf g_borrowedFileStreamOps = {fileRead, fileWrite, fileSeek, fileTell, fileFlush};

}  // namespace

const StreamOpsInf g_fileStreamOps = {fileRead, fileWrite, fileSeek, fileTell, fileClose};

StreamInf* streamOverFile(std::FILE* file) {
    if (!file) return nullptr;
    return streamNew(&g_borrowedFileStreamOps, file);
}

StreamInf* streamFromFile(std::FILE* file) {
    if (!file) return nullptr;
    return streamNew(&g_fileStreamOps, file);
}

StreamInf* streamOpenFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    // A folder is not a file to read (fopen would accept it here).
    std::error_code ec;
    // The error code overload makes a missing path count as no folder instead of throwing, so
    // fopen reports the failure.
    std::FILE* f = mode[0] == 'r' && std::filesystem::is_directory(path, ec) ? nullptr : std::fopen(path, mode);
    if (!f) return nullptr;
    StreamInf* s = streamFromFile(f);
    // streamFromFile leaves the file open when it fails, and nobody else holds f here.
    if (!s) std::fclose(f);
    return s;
}

// ---------------------------------------------------------------------------
// Text.

int streamVprintf(StreamInf* stream, const char* format, va_list args) {
    // Formatting uses up an argument list, so the measuring pass runs on a copy and args stays
    // fresh for the second pass.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) return -1;
    auto* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!text) return -1;
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    // The text is one item, so the result is 1 or 0 and a partial write counts as failure. Empty
    // text skips the write, since an item of size 0 would report 0 items.
    const bool ok = length == 0 || streamWrite(text, static_cast<size_t>(length), 1, stream) == 1;
    std::free(text);
    return ok ? length : -1;
}

int streamPrintf(StreamInf* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = streamVprintf(stream, format, args);
    va_end(args);
    return n;
}

int streamPuts(const char* text, StreamInf* stream) {
    const size_t length = std::strlen(text);
    if (length == 0) return 0;
    return streamWrite(text, length, 1, stream) == 1 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Memory.

namespace {

// Makes room for at least need bytes: a stream over the caller's block first
// takes a copy of its own of max(need, 4) bytes (at least the content), one
// with its own block doubles it until need fits.
bool memGrow(MemStreamInf* m, size_t need) {
    // Capacity 0 never counts as enough, even when need lies inside the caller's block, so the
    // copy is made before the first write.
    if (m->m_capacity >= need && m->m_capacity != 0) return true;
    size_t capacity;
    if (m->m_capacity == 0) {
        // The copy must hold the old content too: a 2-byte write at the start of a 100-byte block
        // still allocates 100.
        capacity = need > m->m_size ? need : m->m_size;
        if (capacity < 4) capacity = 4;
    } else {
        capacity = m->m_capacity;
        // Capacity 4 with need 21 goes through 8 and 16 to 32. The test before each doubling keeps
        // the product from wrapping.
        while (capacity < need) {
            if (capacity > SIZE_MAX / 2) return false;
            capacity *= 2;
        }
    }
    uint8_t* data;
    if (m->m_capacity == 0) {
        data = static_cast<uint8_t*>(std::malloc(capacity));
        if (!data) return false;
        if (m->m_size) std::memcpy(data, m->m_data, m->m_size);
    } else {
        // The result goes to a local first: if realloc fails, the old block is still valid and the
        // stream keeps it.
        data = static_cast<uint8_t*>(std::realloc(m->m_data, capacity));
        if (!data) return false;
    }
    m->m_data = data;
    m->m_capacity = capacity;
    return true;
}

size_t memRead(void* buffer, size_t itemSize, size_t count, void* state) {
    auto* m = static_cast<MemStreamInf*>(state);
    if (!(m->m_flags & MEMSTREAM_READ) || itemSize == 0) return 0;
    const size_t left = m->m_pos < m->m_size ? m->m_size - m->m_pos : 0;
    // Only whole items are read: with 10 bytes left, 5 items of 4 become 2, and 2 bytes stay
    // unread. Dividing avoids an overflow in count * itemSize.
    if (count > left / itemSize) count = left / itemSize;
    const size_t bytes = count * itemSize;
    if (bytes) std::memcpy(buffer, m->m_data + m->m_pos, bytes);
    m->m_pos += bytes;
    return count;
}

size_t memWrite(const void* buffer, size_t itemSize, size_t count, void* state) {
    auto* m = static_cast<MemStreamInf*>(state);
    if (!(m->m_flags & MEMSTREAM_WRITE) || itemSize == 0 || count == 0) return 0;
    // Limits the count so that position plus bytes cannot wrap around and make memGrow see a small
    // need.
    if (count > (SIZE_MAX - m->m_pos) / itemSize) count = (SIZE_MAX - m->m_pos) / itemSize;
    if (!memGrow(m, m->m_pos + count * itemSize)) {
        // Only the whole items that fit in what the stream already holds.
        const size_t room = m->m_capacity > m->m_pos ? m->m_capacity - m->m_pos : 0;
        // Without an own block nothing is written. Otherwise capacity 16 at position 10 leaves
        // room 6, which takes one 4-byte item.
        count = m->m_capacity == 0 ? 0 : room / itemSize;
    }
    const size_t bytes = count * itemSize;
    if (bytes) std::memcpy(m->m_data + m->m_pos, buffer, bytes);
    m->m_pos += bytes;
    // Overwriting inside the content leaves the size alone; only passing the end raises it.
    if (m->m_pos > m->m_size) m->m_size = m->m_pos;
    return count;
}

// A failed seek can still move the position: to 0 for a target before the start, to the end for
// one that cannot be reached. Only an unknown origin leaves it unchanged.
int memSeek(void* state, int64_t offset, int origin) {
    auto* m = static_cast<MemStreamInf*>(state);
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(m->m_pos); break;
    case 2: base = static_cast<int64_t>(m->m_size); break;
    default: return -1;
    }
    // The sum is tested before it is formed, as signed overflow is undefined. A negative offset
    // needs no test because base is not negative.
    if (offset > 0 && base > INT64_MAX - offset) {
        m->m_pos = m->m_size;
        return -1;
    }
    const int64_t target = base + offset;
    if (target < 0) {
        m->m_pos = 0;
        return -1;
    }
    if (static_cast<uint64_t>(target) <= m->m_size) {
        m->m_pos = static_cast<size_t>(target);
        return 0;
    }
    // Past the end: a read-only stream stops at its end; a writable one grows
    // and fills the gap with zero bytes.
    if (!(m->m_flags & MEMSTREAM_WRITE) || static_cast<uint64_t>(target) > SIZE_MAX ||
        !memGrow(m, static_cast<size_t>(target))) {
        m->m_pos = m->m_size;
        return -1;
    }
    // Grown memory has no defined content. Size 3 with target 8 clears the bytes at 3 to 7.
    std::memset(m->m_data + m->m_size, 0, static_cast<size_t>(target) - m->m_size);
    m->m_size = static_cast<size_t>(target);
    m->m_pos = m->m_size;
    return 0;
}

int64_t memTell(void* state) { return static_cast<int64_t>(static_cast<MemStreamInf*>(state)->m_pos); }

int memClose(void* state) {
    auto* m = static_cast<MemStreamInf*>(state);
    // A nonzero capacity means memGrow allocated the block; otherwise it stays with the caller.
    if (m->m_capacity) std::free(m->m_data);
    std::free(m);
    return 0;
}

}  // namespace

const StreamOpsInf g_memStreamOps = {memRead, memWrite, memSeek, memTell, memClose};

// Even a write that stays inside the given block goes to a copy, so the caller's bytes do not
// change and the result must be fetched with memStreamBuffer. Null data forces size 0.
StreamInf* memStreamOpen(void* data, size_t size, uint32_t flags) {
    auto* m = static_cast<MemStreamInf*>(std::malloc(sizeof(MemStreamInf)));
    if (!m) return nullptr;
    *m = MemStreamInf{0, data ? size : 0, 0, static_cast<uint8_t*>(data), flags};
    StreamInf* s = streamNew(&g_memStreamOps, m);
    if (!s) std::free(m);
    return s;
}

StreamInf* memStreamNew(uint32_t flags) { return memStreamOpen(nullptr, 0, flags); }

namespace {

MemStreamInf* memOf(StreamInf* stream) {
    // The address of the operation table identifies the kind, which makes the cast of the state
    // valid.
    return stream && stream->m_ops == &g_memStreamOps ? static_cast<MemStreamInf*>(stream->m_state) : nullptr;
}

}  // namespace

// The pointer holds only until the stream grows or is closed, since growth may move the block. For
// other kinds *size is left untouched.
uint8_t* memStreamBuffer(StreamInf* stream, size_t* size) {
    MemStreamInf* m = memOf(stream);
    if (!m) return nullptr;
    if (size) *size = m->m_size;
    return m->m_data;
}

bool memStreamUnread(StreamInf* stream, const uint8_t** data, size_t* left) {
    MemStreamInf* m = memOf(stream);
    if (!m || !(m->m_flags & MEMSTREAM_READ)) return false;
    *left = m->m_pos < m->m_size ? m->m_size - m->m_pos : 0;
    *data = *left ? m->m_data + m->m_pos : nullptr;
    return true;
}

uint8_t* memStreamAppendRoom(StreamInf* stream, size_t n) {
    MemStreamInf* m = memOf(stream);
    // Capacity 0 with data is a caller's block; capacity 0 without data is a new stream, which may
    // grow.
    const bool callersBlock = m && m->m_capacity == 0 && m->m_data;
    // The order matters: the overflow test on n must precede the sum passed to memGrow.
    if (!m || !(m->m_flags & MEMSTREAM_WRITE) || callersBlock || m->m_pos != m->m_size || n == 0 ||
        n > SIZE_MAX - m->m_pos || !memGrow(m, m->m_pos + n))
        return nullptr;
    // Position and size stay as they are until memStreamAppended, so unused room never becomes
    // content.
    return m->m_data + m->m_pos;
}

void memStreamAppended(StreamInf* stream, size_t count) {
    MemStreamInf* m = memOf(stream);
    if (!m) return;
    m->m_pos += count;
    // Right only while the position was at the end; a seek back between the two calls would cut
    // off the content behind it.
    m->m_size = m->m_pos;
}
