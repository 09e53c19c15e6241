#pragma once
// The side panel's sprite file of the sample data, "front.anm", drawn in
// code with the platform's text service: the frame around the play field
// with the panel's labels, the life and bomb icons, the token slots, the
// notices and banners, the difficulty and demo labels, the dialogue box,
// and the pause, replay-ended, game-over and end-of-run menus, at the
// script numbers the stage-play and menu code runs.

#include <cstdint>
#include <vector>

namespace samplefront {

// Empty when no font can be opened.
std::vector<uint8_t> frontAnm();

}  // namespace samplefront
