// While the game object is being written, its symbols that the stage
// objects in the game library name exist here as weak definitions; the real
// ones replace them as soon as the library has them.
#include "core/sound.hpp"
#include "game/play/game.hpp"

[[gnu::weak]] GameInf* g_gameInf = nullptr;
[[gnu::weak]] platform::Vec3 fieldToScreen(const platform::Vec3& p) { return {p.x + 224.0f, p.y + 16.0f, p.z}; }
[[gnu::weak]] void stopAllSoundEffects() {}
