#pragma once
// Stage 1 of the sample data: its enemy script, its six dialogue files, its
// logo sprite file and the boss track's record in the music index. The
// readable sources live in data/stage1 of the source tree; this library
// builds them through the script assembler, msg-build and the animation
// builder.

#include <vector>

#include "archive/arcwriter.hpp"

namespace samplestage1 {

// Puts stage 1's files into the archive's entry list: an entry of the same
// name is replaced (the generic stage01.ecl), the music index gains the boss
// track beside its first one. 0, or -1 after a message on stderr.
int addFiles(std::vector<arcwrite::Entry>& entries);

}  // namespace samplestage1
