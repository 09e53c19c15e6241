#pragma once
// The file interface of the file library: a disk file, an in-memory file and
// a file over data built into the program share it, so the archive reader
// works over any of them.

#include <cstdint>

namespace Vrel {

class IFile {
public:
    // Opens name with a mode string ("r", "w", "a"; see each class).
    virtual bool open(const char* name, const char* mode) = 0;
    virtual void close() = 0;
    // Bytes read.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    // True when all count bytes were written.
    virtual bool write(const void* buffer, uint32_t count) = 0;
    virtual int64_t tell() = 0;
    virtual int64_t getSize() = 0;
    // origin 0 from the start, 1 from the current position, 2 from the end.
    virtual bool seek(int64_t offset, int origin) = 0;
    virtual ~IFile() = default;
};

}  // namespace Vrel
