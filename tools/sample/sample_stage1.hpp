#pragma once
// Stages 1-7 of the sample data (7 is the Extra stage): each one's enemy
// script, six dialogue files and logo sprite file (their music comes from
// tools/bgm with the rest). The readable sources live in data/stageN of
// the source tree; this library builds them through the script assembler,
// msg-build and the animation builder.

#include <vector>

#include "archive/arcwriter.hpp"

namespace samplestage1 {

// The stages built from data/: 1 to this one.
constexpr int kSampleStageCount = 7;

// Puts the stages' files into the archive's entry list: an entry of the same
// name is replaced (the generic stageNN.ecl). 0, or -1 after a message on
// stderr.
int addFiles(std::vector<arcwrite::Entry>& entries);

}  // namespace samplestage1
