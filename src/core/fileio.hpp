#pragma once
// Whole-file loading and writing, and the one sequential file of the program.
//
// Every function runs under the supervisor's file lock (LOCK_FILE), so that
// loader threads, the main thread and the screenshot writer never use the
// archive's single read position or the sequential file at the same time.
// Blocks returned here are allocated with malloc; the caller frees them.

#include <cstdint>

// Reads a whole file into a new block. With fromDisk set, name is a path on
// disk; otherwise only its base name (after the last '\' or '/') counts and is
// looked up in the game's archive g_arcFile without regard to case. sizeOut
// (may be null) receives the number of bytes; for an archive load it receives
// the entry's unpacked size (0 when absent) before anything is read. An
// archive entry of size 0 loads as none, the same as a missing one. From
// disk at most limit bytes are read (the file's start): a reader of a record
// of bounded size passes one byte more than the largest record can take.
uint8_t* loadFile(const char* name, uint32_t* sizeOut, bool fromDisk, uint32_t limit = UINT32_MAX);

// 1 when the file can be opened for reading, else 0.
int isFileExist(const char* path);

// Writes count bytes as the file, replacing one of that name only once the
// new bytes are complete and on the disk (platform::replaceFile): a failed
// write keeps the old file. 0 written, -1 the file cannot be created (or
// what stands in its place is no regular file), -2 fewer than count bytes
// written.
int writeFile(const char* path, const void* bytes, uint32_t count);

// The sequential file. A successful open keeps the file lock until closeFile
// (or a short write), so other loads wait until the file is closed. After a
// failed open the lock is already released and closeFile must not be called.
int openWriteFile(const char* path);  // 0, or -1 when the file cannot be created
int openReadFile(const char* path);   // 0, or -1 when the file cannot be opened
// 0 all written, -1 no sequential file open, -2 short write (the file is then
// closed and the lock released at once).
int writeFileChunk(const void* bytes, uint32_t count);
// A new block of count bytes holding the next count bytes of the file, zero
// past its end; none when no file is open or memory runs out.
uint8_t* readFileChunk(uint32_t count);
// Closes the sequential file and releases the lock; nothing when none is open.
int closeFile();
