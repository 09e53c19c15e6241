#include "core/fileio.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/mother.hpp"
#include "platform/system/files.hpp"
#include "pack/_ArcMngr.hpp"

namespace {

// Trace lines of the file layer go to a sink that prints nothing; they carry
// nothing the program relies on.
[[gnu::format(printf, 1, 2)]] void debugLog(const char*, ...) {}

// The sequential file; it is open exactly while the file lock is held on its
// behalf.
std::FILE* s_seqFile = nullptr;

// Opens a regular file for reading. A folder, FIFO or device is not a file
// that can be read, so it counts as missing.
std::FILE* openForReading(const char* path) {
    if (!path) return nullptr;
    return platform::openRegularFile(path);
}

// Writes everything and pushes it out of the stdio buffer, so that a full
// disk shows up here and not later at close.
bool writeAll(std::FILE* f, const void* bytes, uint32_t count) {
    if (count != 0 && std::fwrite(bytes, 1, count, f) != count) return false;
    return std::fflush(f) == 0;
}

uint8_t* loadFromDisk(const char* name, uint32_t* sizeOut, uint32_t limit) {
    debugLog("%s Load ... \r\n", name);
    std::FILE* f = openForReading(name);
    if (!f) {
        debugLog("error : %s is not found.\r\n", name);
        return nullptr;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size >= 0 && static_cast<unsigned long>(size) > limit) size = static_cast<long>(limit);
    if (size < 0 || static_cast<unsigned long>(size) > UINT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    // One byte more than needed so that an empty file still gives a block.
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!block) {
        debugLog("error : %s allocation error.\r\n", name);
        std::fclose(f);
        return nullptr;
    }
    size_t got = std::fread(block, 1, static_cast<size_t>(size), f);
    std::fclose(f);
    if (sizeOut) *sizeOut = static_cast<uint32_t>(got);
    return block;
}

// Only the base name counts: archive entries carry no folders.
const char* baseName(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base;
}

uint8_t* loadFromArchive(const char* name, uint32_t* sizeOut) {
    const char* base = baseName(name);
    const uint32_t size = g_arcFile.getEntrySize(base);
    if (sizeOut) *sizeOut = size;
    if (size == 0) {
        debugLog("error : %s is not found.\r\n", name);
        return nullptr;
    }
    debugLog("%s Decode ... \r\n", name);
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    if (!block) {
        debugLog("error : %s allocation error.\r\n", name);
        return nullptr;
    }
    if (!g_arcFile.readEntry(base, block)) {
        std::free(block);
        return nullptr;
    }
    return block;
}

}  // namespace

uint8_t* loadFile(const char* name, uint32_t* sizeOut, bool fromDisk, uint32_t limit) {
    if (sizeOut) *sizeOut = 0;
    if (!name) return nullptr;
    MotherLock guard(LOCK_FILE);
    return fromDisk ? loadFromDisk(name, sizeOut, limit) : loadFromArchive(name, sizeOut);
}

int isFileExist(const char* path) {
    MotherLock guard(LOCK_FILE);
    std::FILE* f = openForReading(path);
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

int writeFile(const char* path, const void* bytes, uint32_t count) {
    if (!path || (!bytes && count != 0)) return -1;
    MotherLock guard(LOCK_FILE);
    debugLog("%s write ...\r\n", path);
    // kiro.cfg and the log are written over the player's own copies: the
    // old file stays until the new one is whole.
    const platform::FilePiece piece{bytes, count};
    const int result = platform::replaceFile(path, &piece, 1);
    if (result != 0) debugLog("error : %s write error %s\r\n", path, std::strerror(errno));
    return result;
}

int openWriteFile(const char* path) {
    if (!path) return -1;
    g_mother.lock(LOCK_FILE);
    if (s_seqFile) {
        // One sequential file for the whole program: a second open while one
        // is in use is refused rather than losing the first handle.
        g_mother.unlock(LOCK_FILE);
        return -1;
    }
    debugLog("%s open ...\r\n", path);
    s_seqFile = platform::createFileForWriting(path);
    if (!s_seqFile) {
        debugLog("error : %s write error %s\r\n", path, std::strerror(errno));
        g_mother.unlock(LOCK_FILE);
        return -1;
    }
    return 0;
}

int openReadFile(const char* path) {
    g_mother.lock(LOCK_FILE);
    if (s_seqFile) {
        g_mother.unlock(LOCK_FILE);
        return -1;
    }
    debugLog("%s open ...\r\n", path ? path : "");
    s_seqFile = openForReading(path);
    if (!s_seqFile) {
        debugLog("error : %s is not found.\r\n", path ? path : "");
        g_mother.unlock(LOCK_FILE);
        return -1;
    }
    return 0;
}

int writeFileChunk(const void* bytes, uint32_t count) {
    MotherLock guard(LOCK_FILE);
    if (!s_seqFile) return -1;
    if (bytes || count == 0) {
        if (writeAll(s_seqFile, bytes, count)) return 0;
    }
    debugLog("error : %s write error\r\n", "sequential file");
    std::fclose(s_seqFile);
    s_seqFile = nullptr;
    g_mother.unlock(LOCK_FILE);  // the hold taken by the open
    return -2;
}

uint8_t* readFileChunk(uint32_t count) {
    MotherLock guard(LOCK_FILE);
    if (!s_seqFile) return nullptr;
    // calloc zero-fills, so a file that ends early leaves zeros behind.
    auto* block = static_cast<uint8_t*>(std::calloc(count ? count : 1, 1));
    if (!block) return nullptr;
    if (count) std::fread(block, 1, count, s_seqFile);
    return block;
}

int closeFile() {
    MotherLock guard(LOCK_FILE);
    if (!s_seqFile) return 0;
    std::fclose(s_seqFile);
    s_seqFile = nullptr;
    g_mother.unlock(LOCK_FILE);  // the hold taken by the open
    return 0;
}
