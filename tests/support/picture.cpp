/*
 * Turns what a device has drawn into numbers a test can check. A surface is locked and decoded
 * into a Picture of ARGB values, which the pixel count, the luminance percentile and the PNG
 * writer then read without touching the device again. The window and OpenGL device that such tests
 * draw with are also made here.
 */
#include "support/picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/gfx/pixel_format.hpp"
#include "platform/gfx/png_write.hpp"
#include "support/test_support.hpp"

namespace testsupport {

Picture readSurface(platform::Surface& surface) {
    Picture p;
    const platform::SurfaceDesc d = surface.desc();
    p.width = d.width;
    p.height = d.height;
    // Sized and zero-filled before the lock, so that a failed lock still returns a picture whose
    // at() works within width and height.
    p.argb.resize(static_cast<size_t>(d.width) * d.height);
    platform::LockedRect lr;
    if (surface.lock(lr, nullptr, platform::LockFlag::ReadOnly) != 0) {
        ADD_FAILURE() << "cannot lock the surface";
        return p;
    }
    const uint32_t bpp = platform::bytesPerPixel(d.format);
    // Rows are stepped by the lock's pitch, which may be larger than width * bpp, while the
    // picture itself is packed without gaps.
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x)
            p.argb[static_cast<size_t>(y) * d.width + x] = platform::decodePixel(
                d.format, static_cast<const uint8_t*>(lr.bits) + static_cast<ptrdiff_t>(y) * lr.pitch + x * bpp);
    surface.unlock();
    return p;
}

Picture readBackBuffer(platform::Device& device) { return readSurface(*device.backBuffer()); }

void savePng(const Picture& picture, const std::string& name) {
    std::vector<uint8_t> rgba(picture.argb.size() * 4);
    for (size_t i = 0; i < picture.argb.size(); ++i) {
        const uint32_t c = picture.argb[i];
        // Reorders each ARGB value into the bytes R, G, B, A: 0x80FF4020 becomes FF 40 20 80.
        rgba[i * 4 + 0] = static_cast<uint8_t>(c >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(c);
        rgba[i * 4 + 3] = static_cast<uint8_t>(c >> 24);
    }
    EXPECT_TRUE(platform::writePngFile((outputDir() / name).string(), static_cast<int>(picture.width),
                                       static_cast<int>(picture.height), rgba.data()));
}

// The rectangle must lie inside the picture, because at() checks no bounds; an empty one counts 0.
int pixelsOtherThan(const Picture& picture, uint32_t background, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) n += (picture.at(x, y) & 0xFFFFFF) != (background & 0xFFFFFF) ? 1 : 0;
    return n;
}

double luminance(uint32_t argb) {
    auto channel = [](uint32_t v) {
        const double s = static_cast<double>(v & 0xFF) / 255.0;
        // The sRGB curve is undone before weighting: a channel of 128 is 0.502 encoded but about
        // 0.216 linear. The weights add up to 1, so white gives 1.
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(argb >> 16) + 0.7152 * channel(argb >> 8) + 0.0722 * channel(argb);
}

double contrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

double luminancePercentile(const Picture& picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                           int percent) {
    std::vector<double> values;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) values.push_back(luminance(picture.at(x, y)));
    // Must come before the index below, where size() - 1 would wrap round for an empty list.
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // With 200 values, 98 percent picks index 196; 100 percent would give 200 and is held to the
    // last index, 199.
    const size_t at = std::min(values.size() - 1, values.size() * static_cast<size_t>(std::clamp(percent, 0, 100)) / 100);
    return values[at];
}

::testing::AssertionResult openGlDevice(const char* title, std::unique_ptr<platform::Window>& window,
                                         std::unique_ptr<platform::Device>& device) {
    platform::WindowDesc desc;
    desc.title = title;
    window = platform::Window::create(desc);
    if (!window) return ::testing::AssertionFailure() << "no window (is SDL_VIDEODRIVER=offscreen set?)";
    std::string error;
    device = platform::createGlDevice(*window, platform::PresentParams{}, &error);
    if (!device) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
