#pragma once
// The mount table: up to 20 archives whose entries MemFile::openFile serves
// under paths of the form archive/entry.

#include <cstdint>

namespace Vrel {

constexpr int kMaxMounts = 20;

// Opens the archive file into the next free slot. 0, or -1 when all slots
// are taken or the archive cannot be opened.
int mountArchive(const char* fileName);

// Closes every mounted archive.
void unmountAll();

// For a path archive/entry whose archive part plus ".dat" equals the file
// name of a mounted archive (exact comparison), sets *served and returns the
// whole entry (everything after the first '/') as a new malloc'd block with
// its size, or none when the entry cannot be read. Any other path leaves
// *served false and returns none.
uint8_t* loadFromMount(const char* path, uint32_t* size, bool* served);

}  // namespace Vrel
