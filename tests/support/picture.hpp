#pragma once
// Pictures read back from a surface or the back buffer (the read-back path a
// screenshot takes), for pixel tests, and PNG files of them left in the test
// output folder for a person to look at.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"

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

// Pixels of the rectangle [x0, x1) x [y0, y1) whose colour (alpha aside)
// is not the background's.
int pixelsOtherThan(const Picture& picture, uint32_t background, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

// Relative luminance (sRGB, 0 to 1) of a colour, alpha aside, and the
// contrast ratio of two luminances (1 to 21, the larger over the smaller).
double luminance(uint32_t argb);
double contrastRatio(double a, double b);
// The luminance at a percentile (0-100) of the rectangle [x0, x1) x [y0, y1)
// of the picture: 98 finds the core of light text, 50 the middle of what is
// behind it.
double luminancePercentile(const Picture& picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                           int percent);

// Writes the picture as outputDir()/name.
void savePng(const Picture& picture, const std::string& name);

// A window of this title and the OpenGL device drawing into it, for tests
// that read back what was drawn; a failure names what could not be made.
::testing::AssertionResult openGlDevice(const char* title, std::unique_ptr<platform::Window>& window,
                                         std::unique_ptr<platform::Device>& device);

}  // namespace testsupport
