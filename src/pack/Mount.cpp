/*
 * Keeps opened archives in a table filled from the front, so slots 0 to s_mountCount - 1 are in
 * use and owned here until unmountAll deletes them. A lookup walks them in mount order, and the
 * first whose file name matches the path answers, even when its read fails.
 */
#include "pack/Mount.hpp"

#include <cstring>
#include <new>

#include "pack/_ArcMngr.hpp"

namespace Vrel {

namespace {

ArcMngr* s_mounts[kMaxMounts] = {};
int s_mountCount = 0;

}  // namespace

int mountArchive(const char* fileName) {
    if (s_mountCount >= kMaxMounts) return -1;
    auto* arc = new (std::nothrow) ArcMngr();
    if (!arc) return -1;
    if (!arc->open(fileName)) {
        delete arc;
        return -1;
    }
    s_mounts[s_mountCount++] = arc;
    return 0;
}

void unmountAll() {
    for (int i = 0; i < s_mountCount; ++i) {
        delete s_mounts[i];
        s_mounts[i] = nullptr;
    }
    s_mountCount = 0;
}

uint8_t* loadFromMount(const char* path, uint32_t* size, bool* served) {
    *served = false;
    *size = 0;
    const char* slash = path ? std::strchr(path, '/') : nullptr;
    if (!slash) return nullptr;
    const size_t prefix = static_cast<size_t>(slash - path);
    const char* entry = slash + 1;
    for (int i = 0; i < s_mountCount; ++i) {
        ArcMngr* arc = s_mounts[i];
        // The archive's file name must be exactly the path's first part
        // followed by ".dat".
        const char* fn = arc->m_fileName;
        // For the path "abc/x" prefix is 3: a match on "abc" proves that fn has at least 3
        // characters, so fn + 3 is within the string and can be compared with ".dat".
        if (!fn || std::strncmp(fn, path, prefix) != 0 || std::strcmp(fn + prefix, ".dat") != 0) continue;
        *served = true;
        *size = arc->getEntrySize(entry);
        uint8_t* block = arc->readEntry(entry, nullptr);
        if (!block) *size = 0;
        return block;
    }
    return nullptr;
}

}  // namespace Vrel
