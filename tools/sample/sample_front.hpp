#pragma once
// The side panel's sprite file of the sample data, "front.anm", drawn in
// code with the platform's text service: the frame around the play field
// with the panel's labels, the life and bomb icons, the token slots, the
// notices and banners, the difficulty and demo labels, the dialogue box,
// and the pause, replay-ended, game-over and end-of-run menus, at the
// script numbers the stage-play and menu code runs.

#include <cstdint>
#include <vector>

#include "anm/anmbuilder.hpp"

namespace samplefront {

// The labels of a banner over the play field, after its opening
// instructions (which end in a wait): 2 brings it back to `shown`, 3 dims it
// to `dimmed` (the player near the field's top), 1 fades it out over 12
// frames and ends it; the script's end marker comes last.
void addBannerLabels(anmbuild::Script& s, int shown, int dimmed);

// Frames a card's notice, its bonus figure (ascii.anm) and the card times
// hold before their 20-frame fade: they go before the closing dialogue can
// end the stage (the stages start it 190 frames after the boss's last
// card), where the clear's banner and bonus take their places.
constexpr int kCardNoticeHold = 160;

// The dialogue box's top edge (it is 72 pixels high): its bottom stays
// clear of the token display in the field's lower left corner (from y 431).
constexpr float kDialogueBoxTop = 352.0f;

// The last sprite layer drawn before the text layer's figures over the field
// (the stage clear's bonus, a card's bonus row and times): their backdrops
// lie on it, under the figures; on the layer of the field's banners and
// notices (23), drawn after the figures, they would cover them.
constexpr int kUnderFiguresLayer = 20;

// Empty when no font can be opened.
std::vector<uint8_t> frontAnm();

}  // namespace samplefront
