#pragma once
// Writes data archives (QVA1) with the game's own LZSS packer and scrambling
// parameters, so that what it writes is exactly what the game reads.
//
//   std::vector<arcwrite::Entry> entries = {{"front.anm", bytes}, ...};
//   std::string error;
//   if (arcwrite::writeArchive("kiroe.dat", entries, &error) != 0) ...
//
// The lower-level pieces (one entry's stored bytes, a directory record, the
// final assembly) are exposed for tests that need archives the normal path
// would never write.

#include <cstdint>
#include <string>
#include <vector>

namespace arcwrite {

struct Entry {
    std::string name;  // a base name: no '/' or '\', not "." or ".."
    std::vector<uint8_t> data;
};

// True when name can be an entry name.
bool isValidName(const std::string& name);

// The bytes an entry takes in the archive: LZSS-packed when that is smaller
// than the data, else the data itself; then scrambled with the per-entry
// record of name.
std::vector<uint8_t> storeEntry(const std::string& name, const std::vector<uint8_t>& data);

// Appends one directory record: the name, NUL, zeros to the next multiple of
// 4, then offset, unpacked size and a zero word.
void appendDirRecord(std::vector<uint8_t>& dir, const std::string& name, uint32_t offset, uint32_t size);

// The whole file: the scrambled header, body (the bytes from offset 16 up to
// the directory) and the directory packed and scrambled. count is the record
// count written into the header.
std::vector<uint8_t> assemble(const std::vector<uint8_t>& body, const std::vector<uint8_t>& dir, uint32_t count);

// The archive of the entries, in the order given. False (with a reason in
// *error) for an invalid name or an archive past 4 GiB.
bool build(const std::vector<Entry>& entries, std::vector<uint8_t>& out, std::string* error = nullptr);

// Builds the archive and writes it to path by replacement (see
// output/tooloutput.hpp: a link, folder or device there is left alone).
// 0, or -1 with a reason in *error.
int writeArchive(const std::string& path, const std::vector<Entry>& entries, std::string* error = nullptr);

// Shapes fuzz input into an archive file. An even first byte takes the
// rest as the file itself; an odd one reads a record count (2 bytes) and a
// directory length (2 bytes) and assembles the rest as directory and body,
// so that the bytes get past the scrambling to the directory checks.
// Empty when the input is too short or over 1 MiB.
std::vector<uint8_t> archiveFromFuzzInput(const uint8_t* data, size_t size);

}  // namespace arcwrite
