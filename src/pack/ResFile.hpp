#pragma once
// A file over data built into the program. The program hands the file
// library a table of named byte blocks (its resources); ResFile::open copies
// one of them into memory.

#include <cstdint>

#include "pack/MemFile.hpp"

namespace Vrel {

struct ResourceInf {
    const char* m_name;
    const uint8_t* m_data;
    uint32_t m_size;
};

// Sets the program's resource table (the table must outlive its use; null
// or a count of 0 leaves none).
void setResourceTable(const ResourceInf* table, int count);

class ResFile : public MemFile {
public:
    // Closes first, then copies the resource of that name (compared without
    // regard to ASCII case) into a new block. The mode is ignored. False when
    // there is no such resource or no memory.
    bool open(const char* name, const char* mode) override;
    ~ResFile() override;
};

}  // namespace Vrel
