#pragma once
// Stages 1-7 of the sample data (7 is the Extra stage): each one's enemy
// script, six dialogue files and logo sprite file (their music comes from
// tools/bgm with the rest). The readable sources live in data/stageN of
// the source tree; this library builds them through the script assembler,
// msg-build and the animation builder.

#include <string>
#include <vector>

#include "archive/arcwriter.hpp"
#include "scpt/scptasm.hpp"

namespace samplestage1 {

// The stages built from data/: 1 to this one.
constexpr int kSampleStageCount = 7;

// Puts the stages' files into the archive's entry list: an entry of the same
// name is replaced (the generic stageNN.ecl). 0, or -1 after a message on
// stderr.
int addFiles(std::vector<arcwrite::Entry>& entries);

// The cards of stage `stage`'s enemy script that Player Data would list under
// a difficulty other than the one they are met on: one line for each card
// instruction and difficulty on which it declares a number that the score
// file's card table gives another difficulty (or none), naming the stage,
// the card, the number and both difficulties. Empty when every card is
// filed where it is met.
//
// A card counts as met on each difficulty its stage is played on (the Extra
// stage on Extra, the others on Easy to Lunatic) that its instruction's rank
// mask lets it run on; a card reached through a branch on the difficulty
// needs the mask as well. A number taken from a variable cannot be told and
// is refused.
std::vector<std::string> misfiledCards(int stage, const scpt::File& script);

}  // namespace samplestage1
