// The texture helpers of animation files: refilling an entry's texture,
// copying between entries, and the companion map file.
#include "core/sprtanim.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/fileio.hpp"
#include "core/sprtanimfmt.hpp"
#include "platform/gfx/image.hpp"

using namespace anm;

namespace {

// Loads texels into level 0 and renews the chain below it.
int fillLevel0(platform::Texture& texture, const platform::Rect* to, const void* texels, platform::Format format,
               uint32_t pitch, const platform::Rect& from) {
    // Only level 0 is written directly, and a null destination rectangle is passed straight on to
    // the loader.
    platform::Surface* level = texture.surfaceLevel(0);
    if (!level ||
        platform::loadSurfaceFromMemory(*level, to, texels, format, pitch, from, platform::ImageFilter::None) != 0)
        return -1;
    // The smaller levels are rebuilt only after a successful load, since they would otherwise
    // still show the old picture.
    platform::generateMipLevels(texture);
    return 0;
}

}  // namespace

// The pointer is borrowed from the entry and must not be freed. One null result covers a missing
// file, a missing device and an index outside 0 to m_entryCount - 1, so callers need a single
// test.
platform::Texture* SprtCtrlInf::entryTexture(int32_t slot, int32_t entry) const {
    const SprtGroupInf* file = anim(slot);
    if (!file || !m_device || entry < 0 || entry >= file->m_entryCount) return nullptr;
    return file->m_textures[entry].m_texture.get();
}

int SprtCtrlInf::refillTextureFromImage(int32_t slot, int32_t entry, const char* path) {
    platform::Texture* texture = entryTexture(slot, entry);
    if (!texture || !path) return -1;
    uint32_t size = 0;
    uint8_t* data = loadFile(path, &size, true);
    if (!data) return -1;
    std::vector<uint32_t> argb;
    uint32_t w = 0, h = 0;
    platform::ImageInfo info;
    // An image larger than any texture is refused before it is decoded.
    const bool fits = platform::imageInfoFromMemory(data, size, info) == 0 &&
                      info.width <= m_device->caps().maxTextureWidth &&
                      info.height <= m_device->caps().maxTextureHeight;
    // A refused image takes the same path as a failed decode, so the file buffer is freed once for
    // both.
    const int decoded = fits ? platform::decodeImage(data, size, argb, w, h) : -1;
    std::free(data);
    if (decoded != 0) return -1;
    // Decoded pixels take four bytes each, so a 256-pixel row has a pitch of 1024.
    return fillLevel0(*texture, nullptr, argb.data(), platform::Format::A8R8G8B8, w * 4,
                      {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)});
}

// The block is a header followed by unpadded rows of texels, and size counts both. The row
// argument is the line of level 0 where the first texel row lands.
int SprtCtrlInf::refillTextureFromTexels(int32_t slot, int32_t entry, const uint8_t* block, uint32_t size,
                                         int32_t row) {
    platform::Texture* texture = entryTexture(slot, entry);
    // The size test must precede the header reads, and it keeps the later subtraction of
    // kTexelHeaderSize from wrapping.
    if (!texture || !block || size < kTexelHeaderSize) return -1;
    const uint16_t format = get16(block + kTexOffFormat);
    const uint16_t width = get16(block + kTexOffWidth);
    const uint16_t height = get16(block + kTexOffHeight);
    // The format indexes kBytesPerTexel next, so it has to be in range by here.
    if (format == kFormatUnknown || format >= kFormatCount || width == 0 || height == 0) return -1;
    const uint32_t pitch = uint32_t{width} * kBytesPerTexel[format];
    // The product is taken in 64 bits because two 16-bit sides times the texel size can exceed 32.
    if (uint64_t{pitch} * height > size - kTexelHeaderSize) return -1;
    platform::SurfaceDesc desc;
    if (texture->levelDesc(0, desc) != 0 || row < 0 || static_cast<uint32_t>(row) >= desc.height) return -1;
    // What overhangs the right or bottom edge is cut off. A 64x64 block at row 48 of a 128x64
    // texture gives w = 64 and h = min(64, 16) = 16, while pitch keeps the uncut width so that
    // source rows still line up.
    const int32_t w = static_cast<int32_t>(std::min<uint32_t>(width, desc.width));
    const int32_t h = static_cast<int32_t>(std::min<uint32_t>(height, desc.height - static_cast<uint32_t>(row)));
    const platform::Rect to{0, row, w, row + h};
    return fillLevel0(*texture, &to, block + kTexelHeaderSize, anmDeviceFormat(format), pitch, {0, 0, w, h});
}

int SprtCtrlInf::copyTextureRect(int32_t srcSlot, int32_t srcEntry, const platform::Rect& from, int32_t dstSlot,
                                 int32_t dstEntry, int32_t x, int32_t y) {
    platform::Texture* src = entryTexture(srcSlot, srcEntry);
    platform::Texture* dst = entryTexture(dstSlot, dstEntry);
    if (!src || !dst || from.empty()) return -1;
    // Adding in 64 bits lets an oversized x or y be refused instead of overflowing. Unlike the
    // texel refill, this copy rejects a target that doesn't fit rather than clipping it.
    const int64_t right = int64_t{x} + from.width(), bottom = int64_t{y} + from.height();
    if (right > INT32_MAX || bottom > INT32_MAX) return -1;
    const platform::Rect to{x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    platform::SurfaceDesc d;
    dst->levelDesc(0, d);
    platform::Surface* from0 = src->surfaceLevel(0);
    platform::Surface* to0 = dst->surfaceLevel(0);
    if (!from0 || !to0 || !platform::rectInside(to, d.width, d.height)) return -1;
    if (platform::loadSurfaceFromSurface(*to0, &to, *from0, &from, platform::ImageFilter::None) != 0) return -1;
    platform::generateMipLevels(*dst);
    return 0;
}

// The map holds 32-bit offsets into m_image, scripts first and then sprites. Its name swaps the
// last three characters, so "a.anm" reads "a.map".
int SprtCtrlInf::loadAnimMap(int32_t slot) {
    SprtGroupInf* file = anim(slot);
    if (!file || !file->m_image) return -1;
    std::string name = file->m_name;
    if (name.size() < 3) return -1;
    name.replace(name.size() - 3, 3, "map");
    uint32_t size = 0;
    uint8_t* data = loadFile(name.c_str(), &size, true);
    if (!data) return -1;
    const uint64_t scripts = static_cast<uint32_t>(file->m_scriptCount);
    const uint64_t sprites = static_cast<uint32_t>(file->m_spriteCount);
    auto scriptAt = std::make_unique<uint8_t*[]>(scripts);
    auto spriteAt = std::make_unique<uint8_t*[]>(sprites);
    // The size must match exactly: 2 scripts and 3 sprites need 20 bytes, and k = 2 then fills
    // spriteAt[0].
    bool ok = size == 4 * (scripts + sprites);
    for (uint64_t k = 0; ok && k < scripts + sprites; ++k) {
        const uint32_t offset = get32(data + 4 * k);
        const uint32_t need = k < scripts ? kInstrHeaderSize : kSpriteRecordSize;
        // The fixed-size start of each record must lie inside the image; a script's later
        // instructions are not checked here.
        ok = uint64_t{offset} + need <= file->m_imageSize;
        if (!ok) break;
        (k < scripts ? scriptAt[k] : spriteAt[k - scripts]) = file->m_image + offset;
    }
    std::free(data);
    if (!ok) return -1;
    // Both tables are replaced only once every offset has passed, so a failure keeps the old ones.
    // Their pointers lead into m_image and last only as long as that buffer.
    file->m_mapScripts = std::move(scriptAt);
    file->m_mapSprites = std::move(spriteAt);
    return 0;
}
