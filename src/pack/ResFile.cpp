/*
 * Finds a named block in the program's table by linear search, the first match winning, and gives
 * the file its own copy, so closing never frees the table's data.
 */
#include "pack/ResFile.hpp"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Vrel {

namespace {

const ResourceInf* s_table = nullptr;
int s_count = 0;

}  // namespace

void setResourceTable(const ResourceInf* table, int count) {
    s_table = count > 0 ? table : nullptr;
    s_count = s_table ? count : 0;
}

bool ResFile::open(const char* name, const char* /*mode*/) {
    close();
    if (!name) return false;
    for (int i = 0; i < s_count; ++i) {
        const ResourceInf& r = s_table[i];
        if (!r.m_name || strcasecmp(r.m_name, name) != 0) continue;
        // An empty resource asks for 1 byte because malloc(0) may return null, which the next test
        // would take for a lack of memory.
        auto* block = static_cast<uint8_t*>(std::malloc(r.m_size ? r.m_size : 1));
        if (!block) return false;
        if (r.m_size) std::memcpy(block, r.m_data, r.m_size);
        adopt(block, r.m_size);
        return true;
    }
    return false;
}

ResFile::~ResFile() { close(); }

}  // namespace Vrel
