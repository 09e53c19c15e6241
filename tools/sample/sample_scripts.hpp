#pragma once
// The sprite scripts the game creates from the sample's own animation
// files, by file, and a check that each of them is there and does
// something: a script number a file lacks, or one that only ends, shows
// nothing where the game expects a picture; and one the game leaves to end
// that holds instead stays in the world for the rest of the run.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/arcwriter.hpp"

namespace samplescripts {

// What the game leaves a script to do: hold its picture for as long as it
// likes (kMayHold), end on its own (kEndsAlone), or end once it takes
// interrupt n (n >= 1), because the game forgets the sprite then.
constexpr int32_t kMayHold = -1;
constexpr int32_t kEndsAlone = 0;

// Scripts first .. first + count - 1 of the file, created by `user`.
struct AskedScripts {
    const char* file;
    int32_t first;
    int32_t count;
    const char* user;
    int32_t ends = kMayHold;
};

// Every script the game creates from title.anm, text.anm, ascii.anm and
// front.anm, and those of the files the game creates and leaves to end
// (bullet.anm's effects among them).
const std::vector<AskedScripts>& askedScripts();

// One line for every asked script that the archive's file lacks, e.g.
// "title.anm lacks script 211 (music room row)"; for every one that may
// hold but ends at its first instruction; and for every one that must end
// but on some way through it waits, or loops, for ever ("bullet.anm script
// 81 never ends (enemy death effect)", "... never ends after interrupt 1
// (...)"); also one for a file that is missing or damaged. Empty when all
// are there.
std::vector<std::string> missingScripts(const std::vector<arcwrite::Entry>& files,
                                        const std::vector<AskedScripts>& asked);

}  // namespace samplescripts
