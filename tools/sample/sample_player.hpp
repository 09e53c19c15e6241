#pragma once
// The sample data's player files, made in code: the three player sprite
// files (pl00.anm, pl01.anm, pl02.anm: the character, its options, shots,
// hit effects and bomb sprites at the script numbers the player and the
// bombs ask for) and the six shot-data files (pl00a.sht to pl02b.sht, each
// with its own shot pattern at every power level, focused and unfocused).

#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"

namespace sampleplayer {

// The nine files, named as the game asks for them.
std::vector<arcwrite::Entry> playerFiles();
// The sprite sheet of character 0-2 (A8R8G8B8, 256 x 256), as drawn into its file.
anmbuild::Texels playerTexels(int character);

}  // namespace sampleplayer
