#pragma once
// The sample data's enemy scripts (stage00.ecl to stage07.ecl), written in
// the script assembler's text form, and the enemy sprite files their
// include areas name (stgenm01.anm to stgenm07.anm), drawn in code: each
// stage sends pairs of small enemies down the field that fire a fan at the
// player and leave upwards. Stages 1-7 replace their scripts by their own
// from data/ (sample_stage1); stage 1's sprite file also holds the bodies of
// its fairies, mid-boss, boss and saucer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sampleenemy {

// Name and bytes of every file; an empty list when a script does not build.
std::vector<std::pair<std::string, std::vector<uint8_t>>> enemyFiles();

}  // namespace sampleenemy
