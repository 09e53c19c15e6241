#pragma once
// The sample data's stage backgrounds, written as the text form of
// tools/std: for stage 0 one small scene (a tiled floor and two rows of
// pillars in blue fog, the camera gliding along them and starting over)
// with its animation file, and for stages 1-7 their own scenes
// (sample_scenes.hpp).

#include <string>
#include <utility>
#include <vector>

namespace samplestage {

constexpr const char* kAnimName = "stgbg.anm";

// (name, file image) of stage00.std to stage07.std and their animation
// files; empty after a message on stderr when a scene does not read.
std::vector<std::pair<std::string, std::vector<uint8_t>>> stageFiles();

}  // namespace samplestage
