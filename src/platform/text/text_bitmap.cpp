/*
 * Allocates and frees the pixel store of a text bitmap; a create that returns -1 leaves it empty,
 * since the old pixels go before the arguments are checked.
 */
#include "platform/text/text_bitmap.hpp"

namespace platform {

int TextBitmap::create(int width, int height, Format format) {
    release();
    int bpp = 0;
    switch (format) {
    case Format::X8R8G8B8:
    case Format::A8R8G8B8: bpp = 4; break;
    case Format::X1R5G5B5:
    case Format::R5G6B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4: bpp = 2; break;
    default: return -1;
    }
    if (width < 1 || width > 16384 || height < 1 || height > 16384) return -1;
    // Rounds the row up to 4 bytes: 3 pixels of 2 bytes give 6, stored as 8.
    const int stride = (width * bpp + 3) & ~3;
    m_pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(stride) * static_cast<size_t>(height));
    m_width = width;
    m_height = height;
    m_stride = stride;
    m_bytesPerPixel = bpp;
    m_format = format;
    return 0;
}

void TextBitmap::release() {
    m_pixels.reset();
    m_width = m_height = m_stride = m_bytesPerPixel = 0;
    m_format = Format::Unknown;
}

}  // namespace platform
