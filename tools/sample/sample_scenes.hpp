#pragma once
// The sample stages' own backgrounds: for each of stages 1-7 a scene in the
// text form of tools/std (a tiled floor of two kinds, two kinds of scenery
// along both sides, floating lights, a sky behind, the stage's fog and
// camera run) and its animation file, whose texture is painted here.
//   1 a meadow at dusk     2 a lake by moonlight   3 a bamboo grove
//   4 a red canyon         5 an ice cavern         6 a crimson palace
//   7 (Extra) a starry void

#include <cstdint>
#include <string>
#include <vector>

namespace samplescenes {

constexpr int kFirstStage = 1, kLastStage = 7;

// The name of stage n's animation file ("stg1bg.anm" ...).
std::string animName(int stage);
// Stage n's scene text (tools/std) naming animName(n).
std::string sceneText(int stage);
// Stage n's animation file image.
std::vector<uint8_t> animFile(int stage);

}  // namespace samplescenes
