// The game object's file is not in the tree yet, but other stage objects the
// background links against name two of its symbols. Weak definitions keep
// this executable linking; the game library's own ones take over as soon as
// it has them.
#include "game/play/game.hpp"

[[gnu::weak]] GameInf* g_gameInf = nullptr;
[[gnu::weak]] platform::Vec3 fieldToScreen(const platform::Vec3& p) { return {p.x + 224.0f, p.y + 16.0f, p.z}; }
