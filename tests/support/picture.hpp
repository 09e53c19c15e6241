#pragma once
// Pictures read back from a surface or the back buffer (the read-back path a
// screenshot takes), for pixel tests, and PNG files of them left in the test
// output folder for a person to look at.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/device.hpp"

namespace testsupport {

// ARGB, top row first.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t at(uint32_t x, uint32_t y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Locks the surface read-only and decodes every texel; a failed lock is a
// test failure and gives a picture of zeros.
Picture readSurface(platform::Surface& surface);
Picture readBackBuffer(platform::Device& device);

// Writes the picture as outputDir()/name.
void savePng(const Picture& picture, const std::string& name);

}  // namespace testsupport
