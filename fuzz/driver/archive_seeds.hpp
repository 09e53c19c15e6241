#pragma once
// Seeds of the archive fuzz targets (the game's reader and the installer's),
// whose inputs arcwrite::archiveFromFuzzInput shapes: an archive of our
// writer as it is (mode 0), and the same entries as a plain directory and
// stored bytes for the writer to assemble (mode 1).
#include <cstdint>
#include <vector>

#include "archive/arcwriter.hpp"
#include "fuzz_seeds.hpp"

// Mode 1: the entries as a plain directory and stored bytes.
inline std::vector<uint8_t> archiveParts(const std::vector<arcwrite::Entry>& entries) {
    std::vector<uint8_t> body, dir;
    for (const arcwrite::Entry& e : entries) {
        const std::vector<uint8_t> stored = arcwrite::storeEntry(e.name, e.data);
        arcwrite::appendDirRecord(dir, e.name, 16 + static_cast<uint32_t>(body.size()), static_cast<uint32_t>(e.data.size()));
        body.insert(body.end(), stored.begin(), stored.end());
    }
    std::vector<uint8_t> parts = {0, static_cast<uint8_t>(entries.size()), static_cast<uint8_t>(dir.size() >> 8),
                                  static_cast<uint8_t>(dir.size())};
    parts.insert(parts.end(), dir.begin(), dir.end());
    parts.insert(parts.end(), body.begin(), body.end());
    return parts;
}

inline std::vector<FuzzSeed> archiveSeeds() {
    const std::vector<arcwrite::Entry> entries = {
        {"front.anm", std::vector<uint8_t>(700, 0x41)},
        {"e01.msg", {'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o'}},
        {"empty.txt", {}},
    };
    std::vector<uint8_t> archive;
    arcwrite::build(entries, archive);
    // A directory may hold an entry without a name, here the second one.
    const std::vector<arcwrite::Entry> unnamed = {{"a.txt", {'a'}}, {"", {'b', 'b'}}};
    return {fuzzSeed("archive.dat", 0, archive), fuzzSeed("parts.bin", 1, archiveParts(entries)),
            fuzzSeed("unnamed.bin", 1, archiveParts(unnamed))};
}
