#pragma once
// Texture and surface loaders: filling surfaces from texels in memory or from
// other surfaces with format conversion and scaling, and textures from image
// files (PNG, BMP, JPEG, TGA) held in memory.

#include "platform/gfx/device.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

enum class ImageFilter : uint8_t {
    // No scaling: texels are copied 1:1 from the source rectangle's corner;
    // the part of the destination that the source does not reach becomes
    // transparent black, the part of the source beyond it is dropped.
    None,
    // Nearest texel, at any ratio.
    Point,
    // Area-weighted: each destination texel averages the source area it
    // covers, weighted by overlap, at any ratio.
    Triangle,
};

// Texture with the default chain (levels 0: down to 1×1), sizes as asked;
// Format::Unknown means A8R8G8B8.
std::unique_ptr<Texture> createTexture(Device& device, uint32_t width, uint32_t height,
                                       uint32_t levels, uint32_t usage, Format format, Pool pool);

// Fills `dstRect` of `dst` (null: all of it) from `srcRect` of a block of
// texels in `srcFormat` whose rows are `srcPitch` bytes apart. -1 for an
// unknown format or a rectangle outside the destination.
int loadSurfaceFromMemory(Surface& dst, const Rect* dstRect, const void* src, Format srcFormat,
                          uint32_t srcPitch, const Rect& srcRect, ImageFilter filter);

// The same from another surface (null rectangles: whole surfaces). A back
// buffer or render-target source is read back from the GPU for this.
int loadSurfaceFromSurface(Surface& dst, const Rect* dstRect, Surface& src, const Rect* srcRect,
                           ImageFilter filter);

// Fills every level below 0 from the one above it, each texel the average
// of the 2×2 texels it covers (the area-weighted filter, which also takes
// the odd last row or column of a level along). -1 when a level cannot be
// locked.
int generateMipLevels(Texture& texture);

struct ImageInfo {
    uint32_t width = 0, height = 0;
    Format format = Format::Unknown;  // A8R8G8B8 with alpha, X8R8G8B8 without
};

// Reads the size and format of an image file in memory; -1 when it is no
// image this layer reads.
int imageInfoFromMemory(const void* data, size_t size, ImageInfo& out);

// Decodes an image file in memory into A8R8G8B8 texels, rows top first.
int decodeImage(const void* data, size_t size, std::vector<uint32_t>& argb, uint32_t& width,
                uint32_t& height);

// A texture made from an image file in memory. width/height 0: the image's
// own size; format Unknown: the image's format (see ImageInfo). The image is
// loaded into level 0 with `filter`; with ImageFilter::None the texture's
// area beyond the image stays transparent black. The levels below 0 of a
// chain are filled from it (generateMipLevels). The image's facts go to
// *info when given. Null when the data is no image, the image is larger
// than the device's largest texture, or the texture cannot be created.
std::unique_ptr<Texture> createTextureFromImage(Device& device, const void* data, size_t size,
                                                uint32_t width, uint32_t height, uint32_t levels,
                                                uint32_t usage, Format format, Pool pool,
                                                ImageFilter filter, ImageInfo* info = nullptr);

}  // namespace platform
