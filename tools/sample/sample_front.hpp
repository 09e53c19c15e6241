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

// Frames a card's notice, its bonus figure (ascii.anm) and the card times
// hold before their 20-frame fade: they go before the closing dialogue can
// end the stage (the stages start it 190 frames after the boss's last
// card), where the clear's banner and bonus take their places.
constexpr int kCardNoticeHold = 160;

// Empty when no font can be opened.
std::vector<uint8_t> frontAnm();

}  // namespace samplefront
