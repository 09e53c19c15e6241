#pragma once
// A file held in memory: a block the object owns, its size and a read
// position. It is read-only. open is left to the kinds derived from it
// (ResFile); openFile loads a whole file from a mounted archive or disk.

#include "pack/IFile.hpp"

namespace Vrel {

class MemFile : public IFile {
public:
    bool open(const char* name, const char* mode) override = 0;
    void close() override;  // frees the block
    // Copies min(count, bytes left) and advances; 0 when nothing is left.
    uint32_t read(void* buffer, uint32_t count) override;
    bool write(const void* buffer, uint32_t count) override;  // always false
    int64_t tell() override;
    int64_t getSize() override;
    // Origin 0 accepts 0 <= offset < size; origin 1 a move that stays at or
    // after the start and before the end; origin 2 -size < offset <= 0.
    // Anything else returns false and keeps the position.
    bool seek(int64_t offset, int origin) override;
    ~MemFile() override;

    // Loads the whole file name into a new block: a path archive/entry from
    // the mounted archive archive.dat when one is mounted, any other from
    // disk through File. The position goes to the start. False when nothing
    // was loaded.
    virtual bool openFile(const char* name);

protected:
    // Takes ownership of block (malloc'd) as the file's contents.
    void adopt(uint8_t* block, uint32_t size);

    uint32_t m_size = 0;
    uint8_t* m_pos = nullptr;
    uint8_t* m_block = nullptr;
};

}  // namespace Vrel
