#pragma once
// Paths and files of the platform layer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The folder of the running program, ending with '/'; empty when unknown.
std::string programDir();

// The current directory, without a trailing '/'; empty when unknown.
std::string currentDir();

// Reads the whole file into out, or its first limit bytes when it is
// longer: a reader of a record of bounded size asks for no more than one
// byte past the largest record, so that a huge file costs nothing and still
// shows as too long. 0 on success, -1 when it cannot be opened or read.
int readWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit = SIZE_MAX);

// Creates the file anew (replacing one of that name) and writes count
// bytes: 0 when written, -1 when it cannot be created, -2 on a short write.
int writeWholeFile(const std::string& path, const void* data, size_t count);

// Opens an existing regular file for reading with stdio. A folder, FIFO,
// device or socket of that name is refused without waiting on it (a FIFO
// would block the open for ever). Null when it cannot be opened.
std::FILE* openRegularFile(const std::string& path);

// Creates the file anew (replacing one of that name) for writing with stdio.
// A folder, FIFO or socket of that name is refused without waiting on it;
// devices are written as they are. Null when it cannot be created.
std::FILE* createFileForWriting(const std::string& path);

// One run of bytes of a file written by replaceFile.
struct FilePiece {
    const void* data;
    size_t size;
};

// Writes a file by replacing it whole: the pieces go, in order, to a new
// file of a unique name in the same folder (created exclusively, so never
// through a link planted there), which is flushed to the disk and then takes
// the file's name; a failed write removes it and leaves the old file as it
// was. The file is written only where a plain write would have been: one
// already there must be a regular file (not a link, folder or device) that
// can be opened for writing; else nothing is written. 0 written, -1 refused
// or the new file cannot be created, -2 a short write or the replacement
// failed; on failure errno tells why.
int replaceFile(const std::string& path, const FilePiece* pieces, size_t count);

// Removes what writers of path left when they ended before their rename
// (a crash, a kill): the temporaries of that file's name. One a writer still
// holds, in this process or another, stays; nothing else is touched.
// ReplacementFile::open does this before it writes.
void removeStaleTemporaries(const std::string& path);

// Removes every temporary this process has made and not yet renamed, for a
// program that ends at once (std::_Exit) while a worker writes; any later
// replacement in this process then fails. Safe from any thread.
void removeOwnTemporaries();

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, which ends
// the process with the temporary half written. Ignored, the write fails
// with EFBIG and takes the program's own error path. Once, at start.
void ignoreFileSizeLimitSignal();

// A file written in steps that takes the place of another only once it is
// complete, by the rules of replaceFile: until commit() the old file stays
// as it was, and a file never committed is removed.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile() { discard(); }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the new file beside path, open for reading and writing. 0, or
    // -1 (refused or cannot be created; errno tells why).
    int open(const std::string& path);
    // The new file while it is open, else null. It stays owned here.
    std::FILE* file() const { return m_file; }
    // Flushes the new file to the disk, closes it and renames it onto the
    // path, then flushes the folder. 0, or -2 when any step failed (the new
    // file is removed, the old one stays).
    int commit();
    // Closes and removes the new file; the old one stays.
    void discard();

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::string m_temp;
};

// True when something (a file, folder, link or device) has that name.
bool pathExists(const std::string& path);

// Size of a file in bytes, -1 when it cannot be opened.
int64_t fileSize(const std::string& path);

// 0 when the folder exists afterwards (created now or already there), -1
// otherwise.
int createDir(const std::string& path);

// Names in folder dir (files and folders, not "." or "..") that match
// pattern, where '?' stands for one character and '*' for any run; letters
// match without regard to case. Sorted without regard to case, ties in
// byte order. Empty when the folder cannot be read.
std::vector<std::string> listDir(const std::string& dir, const std::string& pattern);

// Matches name against a '?'/'*' pattern without regard to case.
bool matchPattern(const std::string& pattern, const std::string& name);

struct LocalDateTime {
    int year;         // e.g. 2024
    int month;        // 1-12
    int day;          // 1-31
    int weekday;      // 0 Sunday - 6 Saturday
    int hour;         // 0-23
    int minute;       // 0-59
    int second;       // 0-59 (60 in a leap second)
    int milliseconds; // 0-999
};
LocalDateTime localDateTime();

// One file read or written in steps.
class FileHandle {
public:
    enum Mode {
        kRead,    // an existing regular file
        kWrite,   // created anew, replacing one of that name
        kAppend,  // opened or created, positioned at its end
    };

    FileHandle() = default;
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Closes first. True when opened.
    bool open(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool canRead() const { return m_fd >= 0 && m_mode == kRead; }
    bool canWrite() const { return m_fd >= 0 && m_mode != kRead; }

    // Bytes read (0 at the end, when closed or opened for writing).
    size_t read(void* buffer, size_t count);
    // Bytes written (0 when closed or opened for reading).
    size_t write(const void* buffer, size_t count);
    // Position and size; 0 when closed.
    int64_t tell() const;
    int64_t size() const;
    // origin 0 from the start, 1 from the current position, 2 from the end.
    // False when closed, for another origin or a position before the start.
    bool seek(int64_t offset, int origin);

private:
    int m_fd = -1;
    Mode m_mode = kRead;
};

}  // namespace platform
