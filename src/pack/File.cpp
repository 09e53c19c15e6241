/*
 * Resolves a name and mode to a path and one of three handle modes, then passes reads, writes and
 * seeks to the platform handle. That handle holds all the state, the position included, so readAll
 * has to put the position back itself.
 */
#include "pack/File.hpp"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace Vrel {

namespace {

// The first r, w or a of the mode string; 0 when it has none.
char accessOf(const char* mode) {
    // A null mode also gives 0, and "br" gives 'r'.
    for (const char* p = mode; p && *p; ++p) {
        if (*p == 'r' || *p == 'w' || *p == 'a') return *p;
    }
    return 0;
}

}  // namespace

bool File::open(const char* name, const char* mode) {
    close();
    if (!name) return false;
    const char access = accessOf(mode);
    if (!access) return false;

    std::string path;
    if (name[0] == '/' || std::strchr(name, ':')) path = name;
    else path = platform::programDir() + name;
    // The limit applies to the full path, program folder included: 260 characters pass, 261 fail.
    if (path.size() > static_cast<size_t>(kMaxPath)) return false;

    switch (access) {
    case 'r': return m_handle.open(path, platform::FileHandle::kRead);
    case 'w':
        ::unlink(path.c_str());  // a file only: a folder of that name stays
        return m_handle.open(path, platform::FileHandle::kWrite);
    default: return m_handle.open(path, platform::FileHandle::kAppend);
    }
}

void File::close() { m_handle.close(); }

uint32_t File::read(void* buffer, uint32_t count) {
    if (!buffer) return 0;
    return static_cast<uint32_t>(m_handle.read(buffer, count));
}

bool File::write(const void* buffer, uint32_t count) {
    if (!m_handle.canWrite() || (!buffer && count != 0)) return false;
    // Writing 0 bytes succeeds without touching the handle, even with a null buffer.
    return count == 0 || m_handle.write(buffer, count) == count;
}

int64_t File::tell() { return m_handle.tell(); }

int64_t File::getSize() { return m_handle.size(); }

bool File::seek(int64_t offset, int origin) { return m_handle.seek(offset, origin); }

File::~File() { close(); }

uint8_t* File::readAll(uint32_t limit) {
    if (!m_handle.canRead()) return nullptr;
    const int64_t size = getSize();
    // An empty file gives no block either.
    if (size <= 0 || size > limit) return nullptr;
    const int64_t pos = tell();
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!block) return nullptr;
    // Asks for the whole size from wherever the position is: at 40 in a 100-byte file, 60 bytes
    // arrive and calloc's zeros fill the last 40. The caller frees the block.
    const size_t got = m_handle.read(block, static_cast<size_t>(size));
    m_handle.seek(pos, 0);
    if (got == 0) {
        std::free(block);
        return nullptr;
    }
    return block;
}

}  // namespace Vrel
