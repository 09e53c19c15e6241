// The game object's two symbols the stage components use, until the game
// object is in the library: weak, so its own definitions win once linked.
#include "game/play/game.hpp"

[[gnu::weak]] GameInf* g_gameInf = nullptr;
[[gnu::weak]] platform::Vec3 fieldToScreen(const platform::Vec3& p) { return {p.x + 224.0f, p.y + 16.0f, p.z}; }
