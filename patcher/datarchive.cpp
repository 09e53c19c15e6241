/*
 * Reads and writes a QVA1 archive through a small table of operations, so callers hold only a
 * generic handle. Opening an archive decodes the directory at the file's end into an array.
 * Opening an entry unpacks it into memory, and a created entry reaches the file only when its
 * stream closes. Closing the archive writes the directory and header again if anything was added.
 * Entry streams must therefore be closed before their archive. Entries with data stay in the order
 * of their file offsets, because stored sizes are not recorded but worked out from neighbouring
 * offsets.
 */
#include "datarchive.hpp"

#include <cstdlib>
#include <cstring>

#include "bitstream.hpp"
#include "pack/Scramble.hpp"

// ---------------------------------------------------------------------------
// Generic wrappers.

ArchiveInf* archiveNew(const ArchiveOpsInf* ops, void* state) {
    // The wrappers test single operations for null but not the table itself, so a handle without a
    // table must not come into being. On failure the state still belongs to the caller.
    if (!ops) return nullptr;
    auto* a = static_cast<ArchiveInf*>(std::malloc(sizeof(ArchiveInf)));
    if (!a) return nullptr;
    a->m_ops = ops;
    a->m_state = state;
    return a;
}

const char* archiveNextName(ArchiveInf* archive) {
    if (!archive || !archive->m_ops->m_nextName) return nullptr;
    return archive->m_ops->m_nextName(archive->m_state);
}

int archiveSetCursor(ArchiveInf* archive, int index) {
    if (!archive || !archive->m_ops->m_setCursor) return -1;
    return archive->m_ops->m_setCursor(archive->m_state, index);
}

int archiveGetCursor(ArchiveInf* archive) {
    if (!archive || !archive->m_ops->m_getCursor) return -1;
    return archive->m_ops->m_getCursor(archive->m_state);
}

StreamInf* archiveOpenEntry(ArchiveInf* archive, const char* name, uint32_t mode) {
    if (!archive || !name || !archive->m_ops->m_openEntry) return nullptr;
    return archive->m_ops->m_openEntry(archive->m_state, name, mode);
}

int archiveCopyEntry(ArchiveInf* source, ArchiveInf* destination, const char* sourceName,
                     const char* destinationName) {
    if (!source || !destination || !sourceName || !destinationName) return -1;
    // Equal operation tables mean that both states have the same type, which the raw copy relies
    // on when it casts both pointers.
    if (source->m_ops == destination->m_ops && source->m_ops->m_copyEntryRaw)
        return source->m_ops->m_copyEntryRaw(source->m_state, destination->m_state, sourceName, destinationName);

    StreamInf* in = archiveOpenEntry(source, sourceName, ARCENTRY_READ);
    if (!in) return -1;
    // 0x16 contains ARCENTRY_WRITE and ARCENTRY_CREATE and shares bits with ARCENTRY_NOT_EXISTING,
    // so for QVA1 a destination name already present makes the open fail instead of being
    // replaced.
    StreamInf* out = archiveOpenEntry(destination, destinationName, 0x16);
    if (!out) {
        streamClose(in);
        return -1;
    }
    int result = 0;
    uint8_t chunk[1024];
    for (;;) {
        const size_t n = streamRead(chunk, 1, sizeof chunk, in);
        if (n == 0) break;
        if (streamWrite(chunk, 1, n, out) != n) {
            result = -1;
            break;
        }
    }
    streamClose(in);
    // Closing the output can fail even after every write succeeded: a QVA1 entry is packed and
    // written to the file only at that point. Its result therefore decides the copy's result too.
    if (streamClose(out) != 0) result = -1;
    return result;
}

int archiveClose(ArchiveInf* archive) {
    if (!archive) return 0;
    const int result = archive->m_ops->m_close ? archive->m_ops->m_close(archive->m_state) : 0;
    // The handle goes even when the close operation reports failure, so a failed close cannot be
    // tried again with the same handle.
    std::free(archive);
    return result;
}

// ---------------------------------------------------------------------------
// QVA1.

namespace {

// Entry data begins no earlier than this when written here, which leaves offset 0 free to mark an
// entry without data.
constexpr uint32_t kHeaderSize = 16;

// A second per-entry set of the installer's own. Every limit is a multiple
// of its block size, as the scramble pair requires of a limit shorter than
// the buffer.
constexpr ScrambleParamInf kParamSet0[8] = {
    {0x1C, 0x43, 0x40, 0x3000}, {0x5B, 0x71, 0x80, 0x2800}, {0x93, 0x1F, 0x100, 0x3800},
    {0xE4, 0x2B, 0x40, 0x2000}, {0x27, 0xB5, 0x100, 0x1C00}, {0x6A, 0x59, 0x80, 0x3400},
    {0xC8, 0x0D, 0x100, 0x2400}, {0x3D, 0xA7, 0x80, 0x3C00},
};

uint32_t readLe32(const uint8_t* p) {
    // Each byte is widened before its shift, so the top byte cannot overflow a signed int and the
    // host's byte order does not matter. The bytes 10 01 00 00 (hex) give 0x110.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void writeLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The record of the pair's own parameters that datScramble hands on: a
// limit of 0xFFFFFFFF (no limit) becomes the whole buffer.
ScrambleParamInf pairParam(const ScrambleParamInf& p) {
    ScrambleParamInf q = p;
    if (static_cast<uint32_t>(q.m_limit) == 0xFFFFFFFFu) q.m_limit = SCRAMBLE_WHOLE_BUFFER;
    return q;
}

const ScrambleParamInf& entryParam(const DatArchiveInf* a, const char* name) {
    // The sum of the name's bytes picks one of the eight records. For "ab" it is 97 + 98 = 195,
    // and 195 % 8 = 3. The same stored bytes under another name may thus need another record,
    // which datCopyEntryRaw has to handle.
    unsigned sum = 0;
    for (const char* p = name; *p; ++p) sum += static_cast<unsigned char>(*p);
    return a->m_params[sum % 8];
}

int findEntry(const DatArchiveInf* a, const char* name) {
    for (int i = 0; i < a->m_count; ++i)
        if (std::strcmp(a->m_entries[i].m_name, name) == 0) return i;
    return -1;
}

// The index of the last entry that has data, -1 when none has.
int lastWithData(const DatArchiveInf* a) {
    // The search runs from the back because entries created but not yet stored can stand after
    // those with data.
    for (int i = a->m_count - 1; i >= 0; --i)
        if (a->m_entries[i].m_offset != 0) return i;
    return -1;
}

// Where the data of the last entry with data ends: the place for the next.
uint64_t dataEnd(const DatArchiveInf* a) {
    const int last = lastWithData(a);
    if (last < 0) return kHeaderSize;
    // The sum is made in 64 bits so that it cannot wrap, and callers can compare it with
    // UINT32_MAX before they write.
    return uint64_t(a->m_entries[last].m_offset) + a->m_entries[last].m_storedSize;
}

// Makes room for count entries by doubling from 16, so a need for 17 gives 32. The array may move,
// so no pointer or reference into m_entries may be kept across a call. When memory runs out the
// old array stays valid and unchanged.
bool reserveEntries(DatArchiveInf* a, int count) {
    if (count <= a->m_allocated) return true;
    // With at most 2^28 entries the doubling stops at 2^28 and cannot overflow an int.
    if (count > (1 << 28)) return false;
    int allocated = a->m_allocated ? a->m_allocated : 16;
    while (allocated < count) allocated *= 2;
    auto* e = static_cast<DatEntryInf*>(std::realloc(a->m_entries, sizeof(DatEntryInf) * size_t(allocated)));
    if (!e) return false;
    a->m_entries = e;
    a->m_allocated = allocated;
    return true;
}

// Inserts an entry at index (0 to count); false when memory runs out.
bool insertEntry(DatArchiveInf* a, int index, const DatEntryInf& entry) {
    if (!reserveEntries(a, a->m_count + 1)) return false;
    // The ranges overlap, so memmove is required. With index equal to the count nothing moves and
    // the entry is appended.
    std::memmove(&a->m_entries[index + 1], &a->m_entries[index], sizeof(DatEntryInf) * size_t(a->m_count - index));
    a->m_entries[index] = entry;
    ++a->m_count;
    return true;
}

void freeArchive(DatArchiveInf* a) {
    for (int i = 0; i < a->m_count; ++i) std::free(a->m_entries[i].m_name);
    std::free(a->m_entries);
    std::free(a);
}

// A length of zero succeeds without touching the stream, so empty entries and directories need no
// special case in the callers.
bool readExactly(StreamInf* s, void* buffer, size_t n) { return n == 0 || streamRead(buffer, 1, n, s) == n; }

bool writeExactly(StreamInf* s, const void* buffer, size_t n) { return n == 0 || streamWrite(buffer, 1, n, s) == n; }

char* copyName(const char* name) {
    const size_t n = std::strlen(name) + 1;
    auto* c = static_cast<char*>(std::malloc(n));
    if (c) std::memcpy(c, name, n);
    return c;
}

// Reads and checks the directory of a non-empty archive of size bytes.
bool readDirectory(DatArchiveInf* a, int64_t size) {
    // Offsets and sizes are kept in 32 bits, so a larger file could not be addressed.
    if (size < kHeaderSize || size > UINT32_MAX) return false;
    uint8_t header[kHeaderSize];
    if (streamSeek(a->m_file, 0, 0) != 0 || !readExactly(a->m_file, header, kHeaderSize)) return false;
    unscrambleData(ARC_HEADER_PARAM, header, kHeaderSize);
    if (std::memcmp(header, "QVA1", 4) != 0) return false;
    // The writer added these constants modulo 2^32, and unsigned subtraction undoes that exactly
    // even where the sum wrapped.
    const uint32_t unpacked = readLe32(header + 4) - ARC_ADDEND_UNPACKED;
    const uint32_t packed = readLe32(header + 8) - ARC_ADDEND_PACKED;
    const uint32_t count = readLe32(header + 12) - ARC_ADDEND_COUNT;
    // The directory lies between the header and the end of the file.
    if (packed > size - kHeaderSize) return false;
    const uint32_t dirStart = static_cast<uint32_t>(size - packed);

    // At least one byte is requested because malloc(0) may return null, which would look like lack
    // of memory.
    auto* stored = static_cast<uint8_t*>(std::malloc(packed ? packed : 1));
    if (!stored) return false;
    if (streamSeek(a->m_file, dirStart, 0) != 0 || !readExactly(a->m_file, stored, packed)) {
        std::free(stored);
        return false;
    }
    // The whole stored directory is scrambled, as the game's reader takes it
    // (limit: the packed size, the buffer's length).
    unscrambleData(ARC_DIR_PARAM, stored, packed);
    StreamInf* in = memStreamOpen(stored, packed, MEMSTREAM_READ);
    StreamInf* out = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    uint32_t produced = 0;
    if (in && out) produced = lzssUnpackStream(in, out, unpacked);
    streamClose(in);
    std::free(stored);
    if (!in || !out) {
        streamClose(out);
        return false;
    }
    size_t dirSize = 0;
    // The buffer belongs to the output stream, so that stream stays open until the loop is done
    // and each name is copied out of it.
    const uint8_t* dir = memStreamBuffer(out, &dirSize);
    // With a length of zero the first record fails the bounds test below, so an archive that
    // should have entries is rejected.
    if (dirSize != produced) dirSize = 0;  // a failed write into the stream

    bool ok = true;
    size_t pos = 0;
    for (uint32_t i = 0; ok && i < count; ++i) {
        // The name runs to its NUL or to the end of what was produced; the
        // offset and size after its padded field must lie inside it.
        const size_t left = pos < dirSize ? dirSize - pos : 0;
        const void* nul = left ? std::memchr(dir + pos, 0, left) : nullptr;
        const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (dir + pos)) : left;
        // The padded field has room for at least one NUL and ends on a multiple of four: a name of
        // 8 bytes takes 12, one of 7 takes 8. An unterminated name always makes the field reach
        // past the end, so the next test refuses it.
        const size_t field = (length + 4) & ~size_t(3);
        if (pos + field + 8 > dirSize || !reserveEntries(a, a->m_count + 1)) {
            ok = false;
            break;
        }
        auto* name = static_cast<char*>(std::malloc(length + 1));
        if (!name) {
            ok = false;
            break;
        }
        if (length) std::memcpy(name, dir + pos, length);
        name[length] = '\0';
        // The entry is counted as soon as its name is set, so freeArchive releases it if a later
        // record turns out to be bad.
        DatEntryInf& e = a->m_entries[a->m_count++];
        e.m_name = name;
        e.m_offset = readLe32(dir + pos + field);
        e.m_size = readLe32(dir + pos + field + 4);
        e.m_storedSize = 0;
        if (a->m_count > 1) {
            DatEntryInf& prev = a->m_entries[a->m_count - 2];
            // An entry ends where the next begins: offsets 16 and 116 give the first one 100
            // bytes. Equal offsets are accepted and give size 0, as an empty entry has. A smaller
            // offset would make the size negative, so it is refused.
            if (e.m_offset < prev.m_offset) ok = false;
            else prev.m_storedSize = e.m_offset - prev.m_offset;
        }
        pos += field + 12;
    }
    streamClose(out);
    if (ok && a->m_count > 0) {
        DatEntryInf& last = a->m_entries[a->m_count - 1];
        // The last entry has no successor and ends where the directory starts, which is why the
        // directory must follow the data without a gap.
        if (last.m_offset > dirStart) ok = false;
        else last.m_storedSize = dirStart - last.m_offset;
    }
    return ok;
}

// The stored bytes of an entry with data, as they are in the file; null
// when they cannot be read or memory runs out.
uint8_t* readStored(const DatArchiveInf* a, const DatEntryInf& e) {
    auto* bytes = static_cast<uint8_t*>(std::malloc(e.m_storedSize ? e.m_storedSize : 1));
    if (!bytes) return nullptr;
    if (streamSeek(a->m_file, e.m_offset, 0) != 0 || !readExactly(a->m_file, bytes, e.m_storedSize)) {
        std::free(bytes);
        return nullptr;
    }
    return bytes;
}

// Takes over data and createdName only on success. When it returns null both still belong to the
// caller, who has to release them.
StreamInf* newEntryStream(DatArchiveInf* a, StreamInf* data, char* createdName, uint32_t mode) {
    auto* es = static_cast<DatEntryStreamInf*>(std::malloc(sizeof(DatEntryStreamInf)));
    StreamInf* s = es ? streamNew(&g_datEntryStreamOps, es) : nullptr;
    if (!s) {
        std::free(es);
        return nullptr;
    }
    *es = DatEntryStreamInf{data, a, createdName, mode};
    return s;
}

// Compares values rather than addresses, so equal records count as the same wherever they are
// stored.
bool sameRecord(const ScrambleParamInf& a, const ScrambleParamInf& b) {
    return a.m_start == b.m_start && a.m_step == b.m_step && a.m_blockSize == b.m_blockSize && a.m_limit == b.m_limit;
}

// Writes bytes at the file offset; true when all were written.
bool writeAt(StreamInf* file, uint64_t offset, const uint8_t* bytes, size_t n) {
    // The file position is shared by all reads and writes of the archive, so each write sets its
    // own.
    return streamSeek(file, static_cast<int64_t>(offset), 0) == 0 && writeExactly(file, bytes, n);
}

}  // namespace

const ScrambleParamInf* const g_datParamSets[2] = {kParamSet0, ARC_ENTRY_PARAM};

void datScramble(const uint8_t* source, uint8_t* destination, uint32_t length, const ScrambleParamInf& param) {
    // memmove allows the two buffers to overlap, and equal pointers scramble in place without a
    // copy.
    if (source != destination && length) std::memmove(destination, source, length);
    scrambleData(pairParam(param), destination, length);
}

void datUnscramble(const uint8_t* source, uint8_t* destination, uint32_t length, const ScrambleParamInf& param) {
    if (source != destination && length) std::memmove(destination, source, length);
    unscrambleData(pairParam(param), destination, length);
}

ArchiveInf* datOpen(StreamInf* file, int paramSet) {
    if (!file || paramSet < 0 || paramSet > 1) return nullptr;
    // Zeroed memory gives an empty entry list and a cursor at 0, so freeArchive can be called
    // after a failure at any later step. The caller's file is not closed on failure.
    auto* a = static_cast<DatArchiveInf*>(std::calloc(1, sizeof(DatArchiveInf)));
    if (!a) return nullptr;
    a->m_file = file;
    a->m_params = g_datParamSets[paramSet];
    bool ok = streamSeek(file, 0, 2) == 0;
    const int64_t size = ok ? streamTell(file) : -1;
    if (size == 0) a->m_changed = true;  // a new archive: its directory is written at close
    else ok = size > 0 && readDirectory(a, size);
    ArchiveInf* archive = ok ? archiveNew(&g_datArchiveOps, a) : nullptr;
    if (!archive) freeArchive(a);
    return archive;
}

const char* datNextName(void* state) {
    auto* a = static_cast<DatArchiveInf*>(state);
    // At the end the cursor stays at the count, so further calls go on returning null until the
    // cursor is set back. The returned name belongs to the archive and must not be freed.
    if (a->m_cursor < 0 || a->m_cursor >= a->m_count) return nullptr;
    return a->m_entries[a->m_cursor++].m_name;
}

int datSetCursor(void* state, int index) {
    auto* a = static_cast<DatArchiveInf*>(state);
    // An empty archive refuses even index 0, and a refused index leaves the cursor where it was.
    if (index < 0 || index >= a->m_count) return -1;
    a->m_cursor = index;
    return index;
}

// After the last name this is the entry count, a value that datSetCursor does not accept.
int datGetCursor(void* state) { return static_cast<DatArchiveInf*>(state)->m_cursor; }

StreamInf* datOpenEntry(void* state, const char* name, uint32_t mode) {
    auto* a = static_cast<DatArchiveInf*>(state);
    if (!name) return nullptr;
    const int i = findEntry(a, name);
    if (i >= 0) {
        const DatEntryInf& e = a->m_entries[i];
        // An offset of 0 means the entry was created but holds no stored data, for example because
        // its stream is still open. Such a name can be neither read nor created a second time.
        if ((mode & ARCENTRY_NOT_EXISTING) || e.m_offset == 0) return nullptr;
        uint8_t* stored = readStored(a, e);
        if (!stored) return nullptr;
        unscrambleData(entryParam(a, e.m_name), stored, e.m_storedSize);
        StreamInf* data = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
        bool ok = data != nullptr;
        // Equal sizes mark an entry stored without packing. This is unambiguous because
        // storeCreatedEntry keeps the packed form only when it is strictly smaller.
        if (ok && e.m_storedSize == e.m_size) {
            ok = writeExactly(data, stored, e.m_storedSize);
        } else if (ok) {
            // A stream that gives fewer bytes than the entry's size is
            // damaged: the entry does not open.
            StreamInf* in = memStreamOpen(stored, e.m_storedSize, MEMSTREAM_READ);
            ok = in && lzssUnpackStream(in, data, e.m_size) == e.m_size;
            size_t have = 0;
            ok = ok && memStreamBuffer(data, &have) && have == e.m_size;
            streamClose(in);
        }
        std::free(stored);
        // Filling the stream left its position at the end, so it is rewound for the reader.
        StreamInf* s = ok && streamSeek(data, 0, 0) == 0 ? newEntryStream(a, data, nullptr, mode) : nullptr;
        if (!s) streamClose(data);
        return s;
    }
    if (!(mode & ARCENTRY_CREATE)) return nullptr;

    // Two copies are needed: one goes to the entry array, the other to the stream. The stream
    // finds its entry by name when it closes, since the array may move and entries may change
    // their index in the meantime.
    char* entryName = copyName(name);
    char* createdName = copyName(name);
    StreamInf* data = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    StreamInf* s = nullptr;
    if (entryName && createdName && data && insertEntry(a, a->m_count, DatEntryInf{entryName, 0, 0, 0})) {
        entryName = nullptr;  // the archive owns it now
        s = newEntryStream(a, data, createdName, mode);
        if (!s) {
            // Take the new entry out again.
            std::free(a->m_entries[--a->m_count].m_name);
        }
    }
    if (!s) {
        std::free(entryName);
        std::free(createdName);
        streamClose(data);
    }
    return s;
}

size_t datEntryRead(void* buffer, size_t itemSize, size_t count, void* state) {
    auto* es = static_cast<DatEntryStreamInf*>(state);
    // The mode is checked for created entries too: a stream opened with 0x16 can be written but
    // gives nothing back when read.
    if (!(es->m_mode & ARCENTRY_READ)) return 0;
    return streamRead(buffer, itemSize, count, es->m_data);
}

size_t datEntryWrite(const void* buffer, size_t itemSize, size_t count, void* state) {
    auto* es = static_cast<DatEntryStreamInf*>(state);
    // Data goes only into the memory stream here; the archive's file is not touched before
    // datEntryClose.
    if (!(es->m_mode & ARCENTRY_WRITE)) return 0;
    return streamWrite(buffer, itemSize, count, es->m_data);
}

int datEntrySeek(void* state, int64_t offset, int origin) {
    return streamSeek(static_cast<DatEntryStreamInf*>(state)->m_data, offset, origin);
}

int64_t datEntryTell(void* state) { return streamTell(static_cast<DatEntryStreamInf*>(state)->m_data); }

namespace {

// Packs, scrambles and appends a created entry after the last entry with
// data. On failure the entry keeps no data and so gets no directory record.
int storeCreatedEntry(DatArchiveInf* a, const char* name, StreamInf* data) {
    int i = findEntry(a, name);
    if (i < 0) return -1;
    // Move it right after the last entry that has data.
    DatEntryInf entry = a->m_entries[i];
    // Closes the gap left by the entry, so the other entries fill the first m_count - 1 places.
    // The last place then holds a stale copy, which is why the search below starts at m_count - 2.
    std::memmove(&a->m_entries[i], &a->m_entries[i + 1], sizeof(DatEntryInf) * size_t(a->m_count - i - 1));
    const int last = [&] {
        for (int k = a->m_count - 2; k >= 0; --k)
            if (a->m_entries[k].m_offset != 0) return k;
        return -1;
    }();
    i = last + 1;
    // Opens a place right after the last data. With A stored and X and B still empty, storing B
    // turns A, X, B into A, B, X, so array order and file order agree.
    std::memmove(&a->m_entries[i + 1], &a->m_entries[i], sizeof(DatEntryInf) * size_t(a->m_count - 1 - i));
    a->m_entries[i] = entry;
    DatEntryInf& e = a->m_entries[i];
    const uint64_t offset = last < 0 ? kHeaderSize : uint64_t(a->m_entries[last].m_offset) + a->m_entries[last].m_storedSize;

    StreamInf* packedStream = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    int64_t unpackedSize = -1;
    // The writer left the position at the end of its data; without the rewind the packer would not
    // see the whole entry.
    if (packedStream && streamSeek(data, 0, 0) == 0) unpackedSize = lzssPackStream(data, packedStream);
    size_t packedSize = 0, plainSize = 0;
    const uint8_t* packed = memStreamBuffer(packedStream, &packedSize);
    const uint8_t* plain = memStreamBuffer(data, &plainSize);
    int result = -1;
    // The packer must have consumed the entire entry. The limit is tested with the plain size,
    // which also covers the packed form since that is used only when smaller.
    if (unpackedSize >= 0 && static_cast<size_t>(unpackedSize) == plainSize &&
        offset + plainSize <= UINT32_MAX) {
        // Stored packed only when that is smaller.
        const bool usePacked = packedSize < plainSize;
        const uint8_t* bytes = usePacked ? packed : plain;
        const uint32_t storedSize = static_cast<uint32_t>(usePacked ? packedSize : plainSize);
        auto* scrambled = static_cast<uint8_t*>(std::malloc(storedSize ? storedSize : 1));
        if (scrambled) {
            datScramble(bytes, scrambled, storedSize, entryParam(a, e.m_name));
            if (writeAt(a->m_file, offset, scrambled, storedSize)) {
                e.m_offset = static_cast<uint32_t>(offset);
                e.m_size = static_cast<uint32_t>(plainSize);
                e.m_storedSize = storedSize;
                // In an archive read from a file, new data starts where the old directory began
                // and overwrites it. This flag makes datClose write a new directory behind the
                // data.
                a->m_changed = true;
                result = 0;
            }
            std::free(scrambled);
        }
    }
    if (result != 0) e.m_offset = 0;
    // The packed bytes belong to this stream, so it is closed only after they have been scrambled
    // and written.
    streamClose(packedStream);
    return result;
}

}  // namespace

int datEntryClose(void* state) {
    auto* es = static_cast<DatEntryStreamInf*>(state);
    int result = 0;
    // Only a stream that created its entry has a name here; closing one opened for reading writes
    // nothing. The stream's memory is released even if storing fails.
    if (es->m_createdName) result = storeCreatedEntry(es->m_archive, es->m_createdName, es->m_data);
    streamClose(es->m_data);
    std::free(es->m_createdName);
    std::free(es);
    return result;
}

int datCopyEntryRaw(void* source, void* destination, const char* sourceName, const char* destinationName) {
    auto* src = static_cast<DatArchiveInf*>(source);
    auto* dst = static_cast<DatArchiveInf*>(destination);
    if (!sourceName || !destinationName) return -1;
    const int si = findEntry(src, sourceName);
    if (si < 0 || src->m_entries[si].m_offset == 0 || findEntry(dst, destinationName) >= 0) return -1;
    // The entry is copied because source and destination may be the same archive, and reserving
    // room below could then move the array.
    const DatEntryInf se = src->m_entries[si];
    const uint64_t offset = dataEnd(dst);
    if (offset + se.m_storedSize > UINT32_MAX) return -1;

    char* name = copyName(destinationName);
    // Name and room are obtained before any byte is written, so the insertion at the end cannot
    // fail once the data is in the file.
    if (!name || !reserveEntries(dst, dst->m_count + 1)) {
        std::free(name);
        return -1;
    }
    bool ok = true;
    const ScrambleParamInf& from = entryParam(src, se.m_name);
    const ScrambleParamInf& to = entryParam(dst, destinationName);
    if (sameRecord(from, to)) {
        // The same record on both sides: the stored bytes stay valid as they
        // are, so they are copied through a buffer of moderate size.
        constexpr uint32_t kChunk = 65536;
        auto* chunk = static_cast<uint8_t*>(std::malloc(kChunk));
        ok = chunk != nullptr;
        for (uint32_t done = 0; ok && done < se.m_storedSize;) {
            // The last round takes what remains: 150000 bytes go as 65536, 65536 and 18928.
            const uint32_t n = se.m_storedSize - done < kChunk ? se.m_storedSize - done : kChunk;
            ok = streamSeek(src->m_file, int64_t(se.m_offset) + done, 0) == 0 && readExactly(src->m_file, chunk, n) &&
                 writeAt(dst->m_file, offset + done, chunk, n);
            done += n;
        }
        std::free(chunk);
    } else {
        // Another name or parameter set chooses another record: the bytes
        // are scrambled anew for the destination.
        uint8_t* bytes = readStored(src, se);
        ok = bytes != nullptr;
        if (ok) {
            unscrambleData(from, bytes, se.m_storedSize);
            scrambleData(to, bytes, se.m_storedSize);
            ok = writeAt(dst->m_file, offset, bytes, se.m_storedSize);
        }
        std::free(bytes);
    }
    if (!ok) {
        std::free(name);
        return -1;
    }
    // Placed after the last entry with data but before those still waiting for theirs, which keeps
    // the offsets ascending as readDirectory demands. Size and stored size are carried over, so
    // the packed or plain form stays recognisable.
    insertEntry(dst, lastWithData(dst) + 1, DatEntryInf{name, static_cast<uint32_t>(offset), se.m_size, se.m_storedSize});
    dst->m_changed = true;
    return 0;
}

namespace {

// Writes the directory and the header of an archive whose entries changed.
int writeDirectory(DatArchiveInf* a) {
    // The records of the entries with data, in array order.
    size_t dirSize = 0;
    uint32_t count = 0;
    for (int i = 0; i < a->m_count; ++i)
        if (a->m_entries[i].m_offset != 0) dirSize += ((std::strlen(a->m_entries[i].m_name) + 4) & ~size_t(3)) + 12;
    if (dirSize > UINT32_MAX) return -1;
    // Zeroed memory supplies the NUL and padding after each name and the last four bytes of each
    // record, which are not written below. A name of 8 bytes takes 12 + 12 = 24 bytes.
    auto* dir = static_cast<uint8_t*>(std::calloc(dirSize ? dirSize : 1, 1));
    if (!dir) return -1;
    size_t pos = 0;
    for (int i = 0; i < a->m_count; ++i) {
        const DatEntryInf& e = a->m_entries[i];
        // Entries whose data was never stored are left out and are not counted in the header.
        if (e.m_offset == 0) continue;
        const size_t length = std::strlen(e.m_name);
        std::memcpy(dir + pos, e.m_name, length);
        pos += (length + 4) & ~size_t(3);
        writeLe32(dir + pos, e.m_offset);
        writeLe32(dir + pos + 4, e.m_size);
        pos += 12;
        ++count;
    }

    StreamInf* in = memStreamOpen(dir, dirSize, MEMSTREAM_READ);
    StreamInf* out = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    const int64_t read = in && out ? lzssPackStream(in, out) : -1;
    streamClose(in);
    std::free(dir);
    size_t packedSize = 0;
    const uint8_t* packed = memStreamBuffer(out, &packedSize);
    const uint64_t start = dataEnd(a);
    int64_t fileSize = -1;
    if (streamSeek(a->m_file, 0, 2) == 0) fileSize = streamTell(a->m_file);
    if (read != static_cast<int64_t>(dirSize) || fileSize < 0) {
        streamClose(out);
        return -1;
    }
    // The directory starts where the data ends and runs to the end of the
    // file: in a file that is already longer, zero bytes after the packed
    // directory fill the rest, so the last entry's stored size (which
    // readers take from the directory's start) stays exact.
    uint64_t stored = packedSize;
    // With data ending at 4000, a packed directory of 300 bytes and a file of 5000, stored becomes
    // 1000, of which 700 are zero bytes.
    if (static_cast<uint64_t>(fileSize) > start + stored) stored = static_cast<uint64_t>(fileSize) - start;
    if (start + stored > UINT32_MAX) {
        streamClose(out);
        return -1;
    }
    auto* bytes = static_cast<uint8_t*>(std::calloc(stored ? stored : 1, 1));
    if (!bytes) {
        streamClose(out);
        return -1;
    }
    if (packedSize) std::memcpy(bytes, packed, packedSize);
    streamClose(out);
    // Scrambled over its whole length, as the game's reader unscrambles it.
    scrambleData(ARC_DIR_PARAM, bytes, static_cast<uint32_t>(stored));
    const bool dirWritten = writeAt(a->m_file, start, bytes, stored);
    std::free(bytes);
    if (!dirWritten) return -1;

    // The header is written last, once the directory is in place. It records the filled-up length,
    // since readDirectory finds the directory by subtracting that length from the file size.
    uint8_t header[kHeaderSize];
    std::memcpy(header, "QVA1", 4);
    writeLe32(header + 4, static_cast<uint32_t>(dirSize) + ARC_ADDEND_UNPACKED);
    writeLe32(header + 8, static_cast<uint32_t>(stored) + ARC_ADDEND_PACKED);
    writeLe32(header + 12, count + ARC_ADDEND_COUNT);
    scrambleData(ARC_HEADER_PARAM, header, kHeaderSize);
    return writeAt(a->m_file, 0, header, kHeaderSize) ? 0 : -1;
}

}  // namespace

int datClose(void* state) {
    auto* a = static_cast<DatArchiveInf*>(state);
    const int result = a->m_changed ? writeDirectory(a) : 0;
    // The archive is released even when writing the directory failed; the file stream stays open
    // for the caller.
    freeArchive(a);
    return result;
}

// The initialisers are positional and must follow the member order of ArchiveOpsInf.
const ArchiveOpsInf g_datArchiveOps = {datNextName, datSetCursor, datGetCursor, datOpenEntry, nullptr, nullptr,
                                       datCopyEntryRaw, datClose};

const StreamOpsInf g_datEntryStreamOps = {datEntryRead, datEntryWrite, datEntrySeek, datEntryTell, datEntryClose};
