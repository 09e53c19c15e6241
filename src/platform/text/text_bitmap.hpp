#pragma once
// The bitmap text is drawn into: top-down rows of one of six 16- or 32-bit
// formats, each row padded to a multiple of 4 bytes. The pixels belong to
// the caller to read and write between drawing calls; texels are stored
// little-endian as the graphics layer's formats say.

#include "platform/gfx/pixel_format.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class TextBitmap {
public:
    TextBitmap() = default;
    TextBitmap(const TextBitmap&) = delete;
    TextBitmap& operator=(const TextBitmap&) = delete;

    // Any earlier pixels are released first. The formats accepted are
    // X8R8G8B8, A8R8G8B8, X1R5G5B5, R5G6B5, A1R5G5B5 and A4R4G4B4; the new
    // pixels are all zero. 0, or -1 for another format or a size outside
    // 1..16384.
    int create(int width, int height, Format format);
    void release();
    bool valid() const { return m_pixels != nullptr; }

    uint8_t* pixels() { return m_pixels.get(); }
    const uint8_t* pixels() const { return m_pixels.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }  // bytes from one row to the next
    size_t size() const { return static_cast<size_t>(m_stride) * static_cast<size_t>(m_height); }
    Format format() const { return m_format; }
    int bytesPerPixel() const { return m_bytesPerPixel; }

private:
    std::unique_ptr<uint8_t[]> m_pixels;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    int m_bytesPerPixel = 0;
    Format m_format = Format::Unknown;
};

}  // namespace platform
