#pragma once
// The game's half of the supervisor g_mother: the calc task that switches
// scenes, the start-up callback that makes the game's first objects, and the
// shut-down that destroys them. The engine reaches these only through the
// program's hooks (ProgramHooks), so the core library never links the game.

#include <cstdint>

namespace supervisor {

// Installs the game's hooks into the engine (the start-up callback does, at
// each engine start): the music requests' heard marks in the score data and
// the text layer's camera selection.
void installHooks();

// Sets up the scene state, registers the calc task (whose start-up callback
// runs at once) and the supervisor's eight draw passes; the callback's result
// when it is not 0.
int32_t registerChain();
// The calc task: sound, input, pending textures, the video-mode key, then the
// scene switch.
int32_t calcMain();
int32_t switchScene();
// Deletes every scene object there is, in the fixed order.
void destroySceneObjects();
// After the frame loop: stops what the supervisor started and destroys every
// scene object.
void shutdown();

}  // namespace supervisor
