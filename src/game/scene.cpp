#include "game/scene.hpp"

// No scene object exists yet: every entry is empty, so the start scene's
// loading screen cannot be created and the program quits through scene 3.
SceneTableInf g_sceneTable = {};

int32_t g_titleReturn = 0;
