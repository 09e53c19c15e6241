#pragma once
// The sample data's endings, made in code: five ending scripts (e00, e01,
// e03, e09, e11: Havri A and B, Ostiva B after continues, Ostiva B and
// Pirel B without) and the staff roll (staff.msg) in the .msg layout through
// the dialogue builder, with the two picture files they show (end_night.anm,
// end_dawn.anm), drawn here.

#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"

namespace sampleending {

// The eight files, named as the ending asks for them.
std::vector<arcwrite::Entry> endingFiles();

// The text lines of the system text file ("text.anm"): appends a blank
// texture with one rectangle per line and makes scripts 0-3 (the dialogue
// box's lines and annotations), 25-34 (Player Data's card rows), 41-48 (the
// music room's comment lines) and 68-72 (the ending's lines) show them; and
// a second blank texture for the hint slots' scripts 4-23.
// The first entry of the file holds the scripts.
void addTextLines(std::vector<anmbuild::Entry>& textFile);

}  // namespace sampleending
