// While the game object is being written, its two symbols that the stage
// managers read exist here as weak definitions; the real ones replace them.
#include "game/play/game.hpp"

[[gnu::weak]] GameInf* g_gameInf = nullptr;
[[gnu::weak]] platform::Vec3 fieldToScreen(const platform::Vec3& p) { return {p.x + 224.0f, p.y + 16.0f, p.z}; }
[[gnu::weak]] void stopAllSoundEffects() {}
