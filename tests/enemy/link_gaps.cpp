// The game object's file is not in the tree yet, but the stage objects the
// enemies call name two of its symbols. Weak definitions keep the enemy
// test, fuzz target and benchmark linking; the game library's own ones take
// over once it has them. Remove this file when game.cpp is in.
#include "game/play/game.hpp"

[[gnu::weak]] GameInf* g_gameInf = nullptr;
[[gnu::weak]] platform::Vec3 fieldToScreen(const platform::Vec3& p) { return {p.x + 224.0f, p.y + 16.0f, p.z}; }
[[gnu::weak]] void stopAllSoundEffects() {}
