#pragma once
// The sample data's bomb and miss effects, as sprite scripts: flashes and
// expanding rings drawn as gradient circles, and sparks that fly apart in
// directions of the free random generator (so that no effect moves the
// game's own generator, and replays keep their course).

#include <cstdint>
#include <vector>

#include "anm/anmbuilder.hpp"

namespace sampleeffects {

using anmbuild::Script;

// The look of one bomb: its main sprite grows from a fifth to `scale` in 30
// frames while it turns, stays until `frames`, then fades for 20 frames and
// ends; interrupt 1 fades it in 16 and ends it. These are the times the bomb
// itself goes by. Around it: a white flash at once, rings of `rgb` every
// `ringEvery` frames while it stays, and two bursts of `spark` sprites.
struct Bomb {
    int32_t sprite = 0;
    int32_t spark = 0;
    float scale = 1.0f;
    int16_t frames = 0;
    uint32_t rgb = 0xFFFFFF;
    int16_t ringEvery = 30;
};

// Sets scripts[main] to the bomb's main script and scripts[first] to
// scripts[first + 2] to its flash, ring and spark.
void addBomb(std::vector<Script>& scripts, int32_t main, int32_t first, const Bomb& bomb);

// An expanding ring of `rgb` that starts as a flash and ends on its own
// (radius `from` to `to` pixels over `frames`).
Script ring(uint32_t rgb, float from, float to, int16_t frames, uint8_t flash);
// A `sprite` that flies apart from where it starts, `near` to `far` pixels
// in a random direction, shrinking from `scale` and fading over `frames`.
Script spark(int32_t sprite, uint32_t rgb, float near, float far, int16_t frames, float scale = 1.6f);

}  // namespace sampleeffects
