#pragma once
// The sprite scripts the game creates from the sample's own animation
// files, by file, and a check that each of them is there and does
// something: a script number a file lacks, or one that only ends, shows
// nothing where the game expects a picture.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/arcwriter.hpp"

namespace samplescripts {

// Scripts first .. first + count - 1 of the file, created by `user`.
struct AskedScripts {
    const char* file;
    int32_t first;
    int32_t count;
    const char* user;
};

// Every script the game creates from title.anm, text.anm, ascii.anm and
// front.anm.
const std::vector<AskedScripts>& askedScripts();

// One line for every asked script that the archive's file lacks or that
// ends at its first instruction, e.g. "title.anm lacks script 211 (music
// room row)"; also one for a file that is missing or damaged. Empty when
// all are there.
std::vector<std::string> missingScripts(const std::vector<arcwrite::Entry>& files,
                                        const std::vector<AskedScripts>& asked);

}  // namespace samplescripts
