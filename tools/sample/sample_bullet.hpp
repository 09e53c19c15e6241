#pragma once
// The sample data's bullet animation file (bullet.anm), drawn in code: every
// sprite and script the bullets, their appearance and cancel effects, the
// graze spark and the lasers use, at the numbers the game asks for, so that
// every bullet type and colour draws as itself.

#include <cstdint>
#include <vector>

#include "anm/anmbuilder.hpp"

namespace samplebullet {

constexpr int32_t kSpriteCount = 496;
constexpr int32_t kScriptCount = 248;

// The entries of bullet.anm, ready for anmbuild::build.
std::vector<anmbuild::Entry> bulletAnm();

}  // namespace samplebullet
