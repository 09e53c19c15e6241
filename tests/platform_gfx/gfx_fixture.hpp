#pragma once
// Shared pieces of the graphics tests: vertex layouts, a window with an
// OpenGL device, and reading the picture back.

#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "support/picture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfxtest {

using namespace platform;

struct VtxTex {  // pre-transformed, coloured, textured
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
struct VtxColor {  // pre-transformed, coloured
    float x, y, z, rhw;
    uint32_t color;
};
struct VtxWorld {  // transformed, textured
    float x, y, z, u, v;
};
static_assert(sizeof(VtxTex) == 28 && sizeof(VtxColor) == 20 && sizeof(VtxWorld) == 20);

constexpr uint32_t kFvfTex = VertexFormat::XyzRhw | VertexFormat::Diffuse | VertexFormat::Tex1;
constexpr uint32_t kFvfColor = VertexFormat::XyzRhw | VertexFormat::Diffuse;
constexpr uint32_t kFvfWorld = VertexFormat::Xyz | VertexFormat::Tex1;

// Two triangles (list) covering x0..x1, y0..y1 with uv 0..1.
std::vector<VtxTex> quadList(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0, float v0 = 0,
                             float u1 = 1, float v1 = 1);
std::vector<VtxColor> colorQuadList(float x0, float y0, float x1, float y1, uint32_t color);

// The game's default camera: world (x, -y, 0) appears at screen pixel
// (x, y) of a 640×480 viewport.
void screenCamera(Device& device);

// The largest difference between two colours in any one channel.
int channelMax(uint32_t a, uint32_t b);

using testsupport::Picture;
using testsupport::readSurface;
using testsupport::savePng;

// A managed A8R8G8B8 texture filled from texels (rows top first).
std::unique_ptr<Texture> makeTexture(Device& device, uint32_t width, uint32_t height,
                                     const std::vector<uint32_t>& argb, Format format = Format::A8R8G8B8);

// An uncompressed 32-bit TGA file of a 4×2 picture, and the checks of the
// full chain a texture made from it has: three levels (4×2, 2×1, 1×1),
// each texel the rounded mean of the texels it covers above, worked out
// by hand.
std::vector<uint8_t> mipChainImage();
void expectImageMipChain(Texture& texture);

class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The device in the state most drawing tests start from: no blending,
    // no depth, texture stage modulating texture and diffuse, point filter.
    void plainState();
    uint32_t pixel(uint32_t x, uint32_t y);
    Picture picture() { return readSurface(*device->backBuffer()); }
    void clearTo(uint32_t color);

    std::unique_ptr<Window> window;
    std::unique_ptr<Device> device;
};

}  // namespace gfxtest
