#pragma once
// A file on disk.

#include "pack/IFile.hpp"
#include "platform/system/files.hpp"

namespace Vrel {

class File : public IFile {
public:
    // Closes first. The mode's first 'r', 'w' or 'a' decides (other
    // characters are skipped; none of the three fails): r an existing file
    // for reading, w a new file for writing (one of that name is deleted
    // first), a opened or created for writing at its end. A name that is an
    // absolute path or has a drive colon is used unchanged; any other is taken
    // relative to the program's folder, so that data beside the program is
    // found whatever the current directory. Paths longer than 260 characters
    // fail.
    bool open(const char* name, const char* mode) override;
    void close() override;
    // 0 unless opened for reading.
    uint32_t read(void* buffer, uint32_t count) override;
    // False unless opened for writing.
    bool write(const void* buffer, uint32_t count) override;
    int64_t tell() override;     // 0 when closed
    int64_t getSize() override;  // 0 when closed
    bool seek(int64_t offset, int origin) override;  // false only when closed
    ~File() override;

    // Only when opened for reading and the file is at most limit bytes: reads
    // the file's size in bytes from the current position into a new malloc'd
    // block (zero past what could be read) and moves back to that position.
    // None when nothing could be read or memory runs out.
    virtual uint8_t* readAll(uint32_t limit);

    static constexpr int kMaxPath = 260;

private:
    platform::FileHandle m_handle;
};

}  // namespace Vrel
