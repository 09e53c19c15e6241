#pragma once
// The sample data's stage backgrounds: one small scene (a tiled floor and two
// rows of pillars in blue fog, the camera gliding along them and starting
// over), written as the text form of tools/std, under every stage table
// name, with its animation file.

#include <string>
#include <utility>
#include <vector>

namespace samplestage {

constexpr const char* kAnimName = "stgbg.anm";

// (name, file image) of stage00.std to stage07.std and of kAnimName.
std::vector<std::pair<std::string, std::vector<uint8_t>>> stageFiles();

}  // namespace samplestage
