/*
 * Starts the text renderer afresh for each test and lets the test compare two stages of a print:
 * the pixels in the renderer's own bitmap and the texels copied from it into a texture. The bitmap
 * helpers go through the global renderer and its current pixel format, so they need a live bitmap
 * and follow a format change made in mid-test. The texture helpers convert to and from ARGB, so
 * tests can state colours without the texture's own layout.
 */
#pragma once
// The text renderer set up as at start-up, a null device for target
// textures, and readers for the renderer's bitmap and for texels.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/meklib.hpp"
#include "core/textrender.hpp"
#include "platform/gfx/device.hpp"

class TextRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        m_device = platform::createNullDevice(platform::PresentParams{});
        ASSERT_NE(m_device, nullptr);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can rely on a
        // device and a working renderer.
        ASSERT_EQ(initTextRenderer(), 0);
    }
    void TearDown() override {
        releaseTextRenderer();
        deleteTextFonts();
        platform::setTextLog(nullptr);
        g_log.clear();
    }

    std::unique_ptr<platform::Texture> texture(uint32_t w, uint32_t h,
                                               platform::Format f = platform::Format::A8R8G8B8) {
        auto t = m_device->createTexture(w, h, 1, platform::Usage::None, f, platform::Pool::Managed);
        EXPECT_NE(t, nullptr);
        return t;
    }

    // A raw pixel of the renderer's bitmap (2 or 4 bytes).
    static uint32_t bufferPixel(int x, int y) {
        const TextRendererInf& r = g_textRenderer;
        const int bytes = r.m_pixelFormat->m_bitsPerPixel / 8;
        // Zeroed first because a 16-bit format fills just two of the four bytes.
        uint32_t v = 0;
        std::memcpy(&v, r.m_buffer + size_t(y) * r.m_stride + size_t(x) * bytes, bytes);
        return v;
    }
    static void setBufferPixel(int x, int y, uint32_t v) {
        TextRendererInf& r = g_textRenderer;
        const int bytes = r.m_pixelFormat->m_bitsPerPixel / 8;
        std::memcpy(r.m_buffer + size_t(y) * r.m_stride + size_t(x) * bytes, &v, bytes);
    }
    static bool bufferOpaque(int x, int y) { return (bufferPixel(x, y) & g_textRenderer.m_pixelFormat->m_alphaMask) != 0; }

    std::string log() const { return std::string(g_log.m_text, g_log.length()); }

    std::unique_ptr<platform::Device> m_device;
};

// Every texel of level 0 as ARGB.
struct Texels {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t at(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
};

inline Texels readTexels(platform::Texture& t) {
    Texels out;
    platform::SurfaceDesc d;
    t.levelDesc(0, d);
    out.width = d.width;
    out.height = d.height;
    out.argb.resize(size_t(d.width) * d.height);
    platform::LockedRect r;
    // On a failed lock the texels stay at the zeros resize gave them, so at() remains usable while
    // the test is already marked as failed.
    if (t.lock(0, r, nullptr, platform::LockFlag::ReadOnly) != 0) {
        ADD_FAILURE() << "cannot lock";
        return out;
    }
    const uint32_t bpp = platform::bytesPerPixel(d.format);
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x)
            out.argb[size_t(y) * d.width + x] =
                platform::decodePixel(d.format, static_cast<const uint8_t*>(r.bits) + size_t(y) * r.pitch + x * bpp);
    t.unlock(0);
    return out;
}

// Returns void because ASSERT_EQ leaves the function with a plain return. Rows are stepped by the
// pitch, which may exceed width times bytes per pixel.
inline void fillTexture(platform::Texture& t, uint32_t argb) {
    platform::SurfaceDesc d;
    t.levelDesc(0, d);
    platform::LockedRect r;
    ASSERT_EQ(t.lock(0, r, nullptr, platform::LockFlag::None), 0);
    const uint32_t bpp = platform::bytesPerPixel(d.format);
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x)
            platform::encodePixel(d.format, argb, static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch + x * bpp);
    t.unlock(0);
}
