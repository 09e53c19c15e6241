/*
 * Serves reads and seeks from one heap block that the object owns. Loading a file drops the old
 * block first, then asks the mounted archives and, only when none claims the path, the disk;
 * either way adopt installs the result. With no block held, reads give 0 and seeks fail.
 */
#include "pack/MemFile.hpp"

#include <cstdlib>
#include <cstring>

#include "pack/File.hpp"
#include "pack/Mount.hpp"

namespace Vrel {

void MemFile::close() {
    std::free(m_block);
    m_block = nullptr;
    m_pos = nullptr;
    m_size = 0;
}

void MemFile::adopt(uint8_t* block, uint32_t size) {
    close();
    m_block = block;
    m_size = size;
    m_pos = block;
}

uint32_t MemFile::read(void* buffer, uint32_t count) {
    if (!m_block || !buffer) return 0;
    const uint32_t left = m_size - static_cast<uint32_t>(m_pos - m_block);
    const uint32_t n = count < left ? count : left;
    if (n == 0) return 0;
    std::memcpy(buffer, m_pos, n);
    m_pos += n;
    return n;
}

bool MemFile::write(const void*, uint32_t) { return false; }

int64_t MemFile::tell() { return m_block ? m_pos - m_block : 0; }

int64_t MemFile::getSize() { return m_size; }

bool MemFile::seek(int64_t offset, int origin) {
    if (!m_block) return false;
    const int64_t size = m_size;
    int64_t target;
    switch (origin) {
    case 0:
        if (offset < 0 || offset >= size) return false;
        target = offset;
        break;
    case 1:
        target = tell() + offset;
        if (target < 0 || target >= size) return false;
        break;
    case 2:
        // With size 10, offset -9 gives target 1 and offset 0 gives target 10, the end, where read
        // returns 0. Offset -10 is refused, so the start is reached through origin 0.
        if (offset <= -size || offset > 0) return false;
        target = size + offset;
        break;
    default: return false;
    }
    m_pos = m_block + target;
    return true;
}

MemFile::~MemFile() { close(); }

bool MemFile::openFile(const char* name) {
    close();
    if (!name) return false;
    uint32_t size = 0;
    bool served = false;
    uint8_t* block = loadFromMount(name, &size, &served);
    // A mount that claims the name but cannot read the entry leaves served true with no block, so
    // the disk is not tried.
    if (!served) {
        File f;
        if (!f.open(name, "rb")) return false;
        const int64_t fileSize = f.getSize();
        if (fileSize <= 0 || fileSize > UINT32_MAX) return false;
        block = f.readAll(static_cast<uint32_t>(fileSize));
        size = static_cast<uint32_t>(fileSize);
    }
    if (!block) return false;
    adopt(block, size);
    return true;
}

}  // namespace Vrel
