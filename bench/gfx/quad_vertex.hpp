#pragma once
// The vertex of the device benchmarks' quads: a position already in
// pixels, a colour and one texture coordinate pair, as the sprite batch
// writes them.
#include <cstdint>

#include "platform/gfx/device.hpp"

namespace gfxbench {

struct Vtx {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

constexpr uint32_t kFvf = platform::VertexFormat::XyzRhw | platform::VertexFormat::Diffuse | platform::VertexFormat::Tex1;

}  // namespace gfxbench
