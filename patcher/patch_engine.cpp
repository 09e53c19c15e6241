#include "patch_engine.hpp"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <cstdlib>
#include <cstring>

#include "bitstream.hpp"
#include "datarchive.hpp"
#include "platform/system/files.hpp"

PatchTableInf g_filePatches = {nullptr, 0};
PatchTableInf g_archivePatches = {nullptr, 0};
ExtractTableInf g_extractFiles = {nullptr, 0};

void setPatchPayload(const PatchPayloadInf& payload) {
    g_filePatches = payload.m_filePatches;
    g_archivePatches = payload.m_archivePatches;
    g_extractFiles = payload.m_extractFiles;
}

namespace {

void setRange(ProgressInf* p, uint32_t n) {
    if (p && p->m_setRange) p->m_setRange(p, n);
}

void setPos(ProgressInf* p, uint32_t pos) {
    if (p && p->m_setPos) p->m_setPos(p, pos);
}

// Status texts are cut to 255 characters.
[[gnu::format(printf, 2, 3)]] void setStatus(ProgressInf* p, const char* format, ...) {
    if (!p || !p->m_setStatus) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    p->m_setStatus(p, text);
}

bool writeAll(StreamInf* out, const uint8_t* bytes, size_t n) { return n == 0 || streamWrite(bytes, 1, n, out) == n; }

// An output of the job, written under a temporary name beside its own and
// put in place only once complete: an interrupted or failed job leaves what
// an earlier run wrote there as it was.
class OutputFile {
public:
    ~OutputFile() { streamClose(m_stream); }
    // The stream to write, or null when the file cannot be created.
    StreamInf* open(const char* name) {
        if (m_file.open(name) != 0) return nullptr;
        m_stream = streamOverFile(m_file.file());
        if (!m_stream) m_file.discard();
        return m_stream;
    }
    // Ends the writing. With keep, the file takes its name: true when it
    // did. Otherwise (or when its data did not all reach the disk) it is
    // removed.
    bool finish(bool keep) {
        const bool flushed = streamClose(m_stream) == 0;
        m_stream = nullptr;
        if (keep && flushed) return m_file.commit() == 0;
        m_file.discard();
        return false;
    }

private:
    platform::ReplacementFile m_file;
    StreamInf* m_stream = nullptr;
};

// The largest file a patch applies to: the patch records count in 32 bits.
constexpr int64_t kMaxPatchedFileSize = 0xFFFFFFFFll;

// Reads everything the stream holds from its start into a new block.
uint8_t* readWhole(StreamInf* s, size_t* size) {
    *size = 0;
    if (streamSeek(s, 0, 2) != 0) return nullptr;
    const int64_t length = streamTell(s);
    if (length < 0 || length > kMaxPatchedFileSize || streamSeek(s, 0, 0) != 0) return nullptr;
    auto* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!bytes) return nullptr;
    *size = length ? streamRead(bytes, 1, static_cast<size_t>(length), s) : 0;
    return bytes;
}

// Runs the operations of a patch stream into result (target bytes). Every
// copy and insertion is cut so that nothing lands past the target and
// nothing is read outside the source or outside what was produced so far.
void decodePatch(BitStreamInf* bits, const uint8_t* source, uint64_t sourceSize, uint8_t* result,
                 uint64_t target, ProgressInf* progress) {
    uint64_t produced = 0;
    uint64_t mark = 0;
    for (;;) {
        const int op = bitStreamGetBit(bits);
        if (op < 0) return;
        const int64_t length = readVarint(bits);
        if (length < 0) return;
        const uint64_t l = static_cast<uint64_t>(length);
        if (op == 0) {
            if (l == 0) return;
            const int64_t offset = readVarint(bits);
            if (offset < 0) return;
            const uint64_t o = static_cast<uint64_t>(offset);
            if (o < sourceSize) {
                uint64_t n = l;
                if (n > sourceSize - o) n = sourceSize - o;
                if (n > target - produced) n = target - produced;
                std::memcpy(result + produced, source + o, static_cast<size_t>(n));
                produced += n;
            } else {
                // From the result, byte by byte forward: a copy may repeat
                // what it has just written.
                const uint64_t from = o - sourceSize;
                if (from < produced) {
                    const uint64_t n = l < target - produced ? l : target - produced;
                    for (uint64_t k = 0; k < n; ++k, ++produced) result[produced] = result[from + k];
                }
            }
        } else {
            for (uint64_t k = 0; k < l; ++k) {
                const int32_t b = bitStreamGetBits(bits, 8);
                if (b < 0) return;
                if (produced < target) result[produced++] = static_cast<uint8_t>(b);
            }
        }
        if (produced > mark) {
            setPos(progress, static_cast<uint32_t>(produced));
            mark = produced + target / 100;
        }
    }
}

}  // namespace

int64_t readVarint(BitStreamInf* bits) {
    constexpr int64_t kCap = int64_t(1) << 40;
    int64_t value = 0;
    for (;;) {
        const int32_t group = bitStreamGetBits(bits, 7);
        if (group < 0) return -1;
        const int more = bitStreamGetBit(bits);
        if (more < 0) return -1;
        value = value >= kCap ? kCap : (value << 7) | group;
        if (!more) return value > kCap ? kCap : value;
    }
}

int applyPatch(StreamInf* output, StreamInf* source, const PatchRecordInf* record, ProgressInf* progress) {
    setRange(progress, record->m_targetSize);
    size_t sourceSize = 0;
    uint8_t* src = readWhole(source, &sourceSize);
    if (!src) return PATCH_NO_MEMORY_SOURCE;

    auto unchanged = [&](int code) {
        const bool written = writeAll(output, src, sourceSize);
        setPos(progress, record->m_targetSize);
        std::free(src);
        return written ? code : PATCH_WRITE_FAILED;
    };
    if (sourceSize != record->m_sourceSize ||
        patchChecksum(src, static_cast<uint32_t>(sourceSize)) != record->m_sourceChecksum)
        return unchanged(PATCH_WRONG_SOURCE);

    auto* result = static_cast<uint8_t*>(std::calloc(record->m_targetSize ? record->m_targetSize : 1, 1));
    if (!result) return unchanged(PATCH_NO_MEMORY_RESULT);
    StreamInf* patch = memStreamOpen(const_cast<uint8_t*>(record->m_stream), record->m_stream ? record->m_streamLength : 0,
                                     MEMSTREAM_READ);
    if (!patch) {
        std::free(result);
        return unchanged(PATCH_NO_MEMORY_STREAM);
    }
    BitStreamInf* bits = bitStreamNew(patch);
    if (!bits) {
        streamClose(patch);
        std::free(result);
        return unchanged(PATCH_NO_MEMORY_BITS);
    }
    decodePatch(bits, src, sourceSize, result, record->m_targetSize, progress);
    bitStreamFree(bits);
    streamClose(patch);
    std::free(src);
    const bool written = writeAll(output, result, record->m_targetSize);
    std::free(result);
    return written ? PATCH_APPLIED : PATCH_WRITE_FAILED;
}

const PatchRecordInf* findPatchRecord(const PatchRecordInf* table, int count, const char* name) {
    if (!table || !name) return nullptr;
    int low = 0, high = count - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const int c = std::strcmp(table[mid].m_name, name);
        if (c == 0) return &table[mid];
        if (c < 0) low = mid + 1;
        else high = mid - 1;
    }
    return nullptr;
}

std::string makeOutputName(const char* name) {
    std::string out = name ? name : "";
    const size_t dot = out.find('.');
    const size_t at = dot == std::string::npos ? out.size() : dot;
    const char before = at > 0 ? out[at - 1] : '\0';
    out.insert(at, before >= 'b' && before <= 'y' ? "_e" : "e");
    return out;
}

bool isPlainFileName(const char* name) {
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

namespace {

// Writes a phase's header line before its first error.
struct PhaseErrors {
    StreamInf* log;
    int count = 0;

    void add(const char* header, const char* format, const char* name) {
        if (count++ == 0) streamPuts(header, log);
        streamPrintf(log, format, name);
    }
};

int patchExternalFiles(StreamInf* log, ProgressInf* progress) {
    // The header names the kind of the phase's first error: a missing source
    // or a lack of memory, or an output that could not be made.
    constexpr const char* kListHeader = "Error patching the following file(s):\n";
    constexpr const char* kFailHeader = "Error patching file(s):\n";
    PhaseErrors errors{log};
    for (int i = 0; i < g_filePatches.m_count; ++i) {
        const PatchRecordInf* rec = &g_filePatches.m_records[i];
        setStatus(progress, "Patching %s...", rec->m_name);
        // A name that could lead out of the chosen folder is never opened.
        if (!isPlainFileName(rec->m_name)) {
            errors.add(kFailHeader, "%s\n", rec->m_name);
            continue;
        }
        // A folder of that name counts as missing (its "size" would ask for
        // 2^63 bytes); readWhole bounds what any other file may hold.
        std::error_code ec;
        std::FILE* f = std::filesystem::is_directory(rec->m_name, ec) ? nullptr : std::fopen(rec->m_name, "rb");
        if (!f) {
            errors.add(kListHeader, "%s (missing)\n", rec->m_name);
            continue;
        }
        StreamInf* in = streamFromFile(f);
        if (!in) {
            std::fclose(f);
            errors.add(kListHeader, "%s\n", rec->m_name);
            continue;
        }
        const std::string outName = makeOutputName(rec->m_name);
        OutputFile output;
        StreamInf* out = output.open(outName.c_str());
        if (!out) {
            streamClose(in);
            errors.add(kFailHeader, "%s\n", rec->m_name);
            continue;
        }
        const int result = applyPatch(out, in, rec, progress);
        streamClose(in);
        // The output is kept whole: patched, or the source unchanged where
        // the patch does not apply. Nothing, or a part, replaces nothing.
        const bool complete = result != PATCH_NO_MEMORY_SOURCE && result != PATCH_WRITE_FAILED;
        const bool kept = output.finish(complete);
        const bool noMemory = result == PATCH_NO_MEMORY_SOURCE || result == PATCH_NO_MEMORY_RESULT ||
                              result == PATCH_NO_MEMORY_STREAM || result == PATCH_NO_MEMORY_BITS;
        if (result != PATCH_APPLIED || !kept) errors.add(noMemory ? kListHeader : kFailHeader, "%s\n", rec->m_name);
    }
    return errors.count;
}

int extractFiles(StreamInf* log, ProgressInf* progress) {
    PhaseErrors errors{log};
    for (int i = 0; i < g_extractFiles.m_count; ++i) {
        const ExtractRecordInf* rec = &g_extractFiles.m_records[i];
        setStatus(progress, "Extracting %s...", rec->m_name);
        bool ok = isPlainFileName(rec->m_name);
        // Unpacked in memory first, so that a stream that gives less than
        // its size or a short write shows as a failure.
        StreamInf* packed = ok ? memStreamOpen(const_cast<uint8_t*>(rec->m_data), rec->m_data ? rec->m_packedSize : 0,
                                               MEMSTREAM_READ)
                               : nullptr;
        StreamInf* plain = ok ? memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE) : nullptr;
        OutputFile output;
        StreamInf* out = ok ? output.open(rec->m_name) : nullptr;
        ok = packed && plain && out;
        if (ok) {
            const uint32_t produced = lzssUnpackStream(packed, plain, rec->m_size);
            size_t size = 0;
            const uint8_t* bytes = memStreamBuffer(plain, &size);
            ok = produced == rec->m_size && size == rec->m_size && writeAll(out, bytes, size);
        }
        streamClose(packed);
        streamClose(plain);
        if (out && !output.finish(ok)) ok = false;
        if (!ok) errors.add("Error extracting file(s):\n", "%s\n", rec->m_name);
    }
    return errors.count;
}

}  // namespace

int patchArchive(StreamInf* log, ProgressInf* progress) {
    const int count = g_archivePatches.m_count > 0 ? g_archivePatches.m_count : 0;
    auto* met = static_cast<bool*>(std::calloc(count ? size_t(count) : 1, sizeof(bool)));
    if (!met) {
        streamPuts("Error reading source DAT file.\n", log);
        return 1;
    }
    StreamInf* srcFile = streamOpenFile(PATCH_SOURCE_DAT, "rb");
    if (!srcFile) {
        streamPuts("Error opening source DAT file.\n", log);
        std::free(met);
        return 1;
    }
    ArchiveInf* src = datOpen(srcFile, 1);
    if (!src) {
        streamPuts("Error reading source DAT file.\n", log);
        streamClose(srcFile);
        std::free(met);
        return 1;
    }
    // The new archive is complete once its directory is written; before
    // that, the one an earlier run wrote stays in place.
    OutputFile target;
    StreamInf* dstFile = target.open(PATCH_TARGET_DAT);
    if (!dstFile) {
        streamPuts("Error opening destination DAT file.\n", log);
        archiveClose(src);
        streamClose(srcFile);
        std::free(met);
        return 1;
    }
    ArchiveInf* dst = datOpen(dstFile, 1);
    if (!dst) {
        streamPuts("Error preparing destination DAT file.\n", log);
        target.finish(false);
        archiveClose(src);
        streamClose(srcFile);
        std::free(met);
        return 1;
    }

    constexpr const char* kHeader = "Error patching file(s) in kiro.dat:\n";
    PhaseErrors errors{log};
    while (const char* name = archiveNextName(src)) {
        const PatchRecordInf* rec = findPatchRecord(g_archivePatches.m_records, count, name);
        if (!rec) {
            setStatus(progress, "Copying kiro.dat:%s...", name);
            // A failed unchanged copy of an entry without a record is
            // neither logged nor counted.
            archiveCopyEntry(src, dst, name, name);
            continue;
        }
        met[rec - g_archivePatches.m_records] = true;
        setStatus(progress, "Patching kiro.dat:%s...", name);
        StreamInf* in = archiveOpenEntry(src, name, ARCENTRY_READ);
        StreamInf* out = in ? archiveOpenEntry(dst, name, 0x16) : nullptr;
        if (!in || !out) {
            errors.add(kHeader, "%s\n", name);
            streamClose(in);
            archiveCopyEntry(src, dst, name, name);
            continue;
        }
        if (applyPatch(out, in, rec, progress) != PATCH_APPLIED) errors.add(kHeader, "%s\n", name);
        streamClose(in);
        if (streamClose(out) != 0) errors.add(kHeader, "%s\n", name);
    }
    for (int i = 0; i < count; ++i)
        if (!met[i]) errors.add(kHeader, "%s (missing)\n", g_archivePatches.m_records[i].m_name);
    std::free(met);

    setStatus(progress, "Finalizing kiro.dat...");
    int total = errors.count;
    const bool finalized = archiveClose(dst) == 0;
    if (!finalized) {
        streamPuts("Error finalizing DAT file.\n", log);
        ++total;
    }
    if (!target.finish(finalized) && finalized) {
        streamPuts("Error closing destination DAT file.\n", log);
        ++total;
    }
    archiveClose(src);
    streamClose(srcFile);
    return total;
}

int runPatchJob(StreamInf* log, const char* bannerFormat, ProgressInf* progress) {
    streamPuts("Patching external files...\n", log);
    int total = patchExternalFiles(log, progress);
    streamPuts("Patching DAT file...\n", log);
    total += patchArchive(log, progress);
    streamPuts("Extracting files...\n", log);
    total += extractFiles(log, progress);
    setStatus(progress, "Done");
    if (total == 0) {
        streamPuts("Patch successful!\n", log);
        return 0;
    }
    streamPrintf(log, bannerFormat, "Error patching/extracting file(s).");
    streamPrintf(log, "%d file(s) affected.\n", total);
    return 1;
}

void writeCredits(StreamInf* log) {
    streamPuts("Quorvelin English Patch\n"
               "\n"
               "Translation: the Quorvelin translation team\n"
               "Editing and testing: the Quorvelin translation team\n"
               "Patch installer: the Quorvelin translation team\n"
               "\n",
               log);
}
