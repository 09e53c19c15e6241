#include "platform/gfx/image.hpp"

#include <algorithm>
#include <cstring>

// Image files are outside input: keep their size within what a texture can
// be, so that a forged header cannot ask for gigabytes.
#define STBI_MAX_DIMENSIONS 16384
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace platform {

namespace {

// Overlap of destination texel d (of dn) with source texel s (of sn), both
// axes scaled so that the whole extent is dn × sn units long.
inline uint64_t overlap(uint64_t d, uint64_t s, uint64_t dn, uint64_t sn) {
    uint64_t d0 = d * sn, d1 = d0 + sn;  // destination texel in units: sn each
    uint64_t s0 = s * dn, s1 = s0 + dn;  // source texel: dn each
    uint64_t lo = std::max(d0, s0), hi = std::min(d1, s1);
    return hi > lo ? hi - lo : 0;
}

// Copies a rectangle of texels between two blocks, converting the format
// and scaling by the filter.
void resample(uint8_t* dst, int32_t dstPitch, Format dstFormat, uint32_t dw, uint32_t dh, const uint8_t* src,
              int32_t srcPitch, Format srcFormat, uint32_t sw, uint32_t sh, ImageFilter filter) {
    uint32_t sb = bytesPerPixel(srcFormat), db = bytesPerPixel(dstFormat);
    auto srcAt = [&](uint32_t x, uint32_t y) { return src + static_cast<ptrdiff_t>(y) * srcPitch + x * sb; };
    auto dstRow = [&](uint32_t y) { return dst + static_cast<ptrdiff_t>(y) * dstPitch; };

    if (filter == ImageFilter::None || (sw == dw && sh == dh)) {
        uint32_t cw = std::min(sw, dw), ch = std::min(sh, dh);
        for (uint32_t y = 0; y < dh; ++y) {
            uint8_t* row = dstRow(y);
            if (y < ch) convertRow(srcFormat, srcAt(0, y), dstFormat, row, cw);
            // What the source does not reach is transparent black.
            for (uint32_t x = y < ch ? cw : 0; x < dw; ++x) encodePixel(dstFormat, 0, row + x * db);
        }
        return;
    }
    if (filter == ImageFilter::Point) {
        for (uint32_t y = 0; y < dh; ++y) {
            uint32_t sy = static_cast<uint32_t>((2 * static_cast<uint64_t>(y) + 1) * sh / (2 * static_cast<uint64_t>(dh)));
            uint8_t* row = dstRow(y);
            for (uint32_t x = 0; x < dw; ++x) {
                uint32_t sx = static_cast<uint32_t>((2 * static_cast<uint64_t>(x) + 1) * sw / (2 * static_cast<uint64_t>(dw)));
                encodePixel(dstFormat, decodePixel(srcFormat, srcAt(sx, sy)), row + x * db);
            }
        }
        return;
    }
    // Area-weighted: exact integer weights, total sw × sh per texel. The
    // weight of a source texel is the product of its overlaps on the two
    // axes, so the sum is taken row by row: each source row is decoded
    // once, summed across by the x weights, then added in by its y weight.
    // Integer sums keep the result the same as summing texel by texel.
    struct Tap {
        uint32_t s;
        uint64_t w;
    };
    auto buildTaps = [](uint32_t dn, uint32_t sn, std::vector<uint32_t>& first, std::vector<Tap>& taps) {
        first.assign(dn + 1, 0);
        for (uint32_t d = 0; d < dn; ++d) {
            first[d] = static_cast<uint32_t>(taps.size());
            uint32_t s0 = static_cast<uint32_t>(static_cast<uint64_t>(d) * sn / dn);
            uint32_t s1 = static_cast<uint32_t>((static_cast<uint64_t>(d + 1) * sn + dn - 1) / dn);
            for (uint32_t si = s0; si < s1 && si < sn; ++si)
                if (uint64_t w = overlap(d, si, dn, sn)) taps.push_back({si, w});
        }
        first[dn] = static_cast<uint32_t>(taps.size());
    };
    std::vector<uint32_t> firstX, firstY;
    std::vector<Tap> tapsX, tapsY;
    buildTaps(dw, sw, firstX, tapsX);
    buildTaps(dh, sh, firstY, tapsY);

    const uint64_t total = static_cast<uint64_t>(sw) * sh;
    const uint64_t inverse = ~uint64_t{0} / total;
    std::vector<uint32_t> channels(static_cast<size_t>(sw) * 4);
    std::vector<uint64_t> acc(static_cast<size_t>(dw) * 4);
    for (uint32_t y = 0; y < dh; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        for (uint32_t ty = firstY[y]; ty < firstY[y + 1]; ++ty) {
            const uint32_t sy = tapsY[ty].s;
            const uint64_t wy = tapsY[ty].w;
            for (uint32_t sx = 0; sx < sw; ++sx) {
                Color c = decodePixel(srcFormat, srcAt(sx, sy));
                uint32_t* ch = &channels[static_cast<size_t>(sx) * 4];
                ch[0] = alphaOf(c);
                ch[1] = redOf(c);
                ch[2] = greenOf(c);
                ch[3] = blueOf(c);
            }
            for (uint32_t x = 0; x < dw; ++x) {
                uint64_t h[4] = {};
                for (uint32_t tx = firstX[x]; tx < firstX[x + 1]; ++tx) {
                    const uint32_t* ch = &channels[static_cast<size_t>(tapsX[tx].s) * 4];
                    const uint64_t wx = tapsX[tx].w;
                    h[0] += wx * ch[0];
                    h[1] += wx * ch[1];
                    h[2] += wx * ch[2];
                    h[3] += wx * ch[3];
                }
                uint64_t* a = &acc[static_cast<size_t>(x) * 4];
                for (int i = 0; i < 4; ++i) a[i] += wy * h[i];
            }
        }
        uint8_t* row = dstRow(y);
        // Rounded division by the constant total through a multiply by its
        // reciprocal, corrected to the exact quotient: four 64-bit divisions
        // per texel would cost more than everything else here.
        auto avg = [total, inverse](uint64_t v) {
            const uint64_t n = v + total / 2;
            uint64_t q = static_cast<uint64_t>((static_cast<unsigned __int128>(n) * inverse) >> 64);
            while (n - q * total >= total) ++q;
            return static_cast<uint32_t>(q);
        };
        for (uint32_t x = 0; x < dw; ++x) {
            const uint64_t* a = &acc[static_cast<size_t>(x) * 4];
            encodePixel(dstFormat, makeArgb(avg(a[0]), avg(a[1]), avg(a[2]), avg(a[3])), row + x * db);
        }
    }
}

}  // namespace

std::unique_ptr<Texture> createTexture(Device& device, uint32_t width, uint32_t height, uint32_t levels,
                                       uint32_t usage, Format format, Pool pool) {
    if (format == Format::Unknown) format = Format::A8R8G8B8;
    return device.createTexture(width, height, levels, usage, format, pool);
}

int loadSurfaceFromMemory(Surface& dst, const Rect* dstRect, const void* src, Format srcFormat, uint32_t srcPitch,
                          const Rect& srcRect, ImageFilter filter) {
    SurfaceDesc d = dst.desc();
    Rect dr = dstRect ? *dstRect : Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
    if (!src || !isColorFormat(srcFormat) || !isColorFormat(d.format)) return -1;
    if (!rectInside(dr, d.width, d.height) || srcRect.empty() || srcRect.left < 0 || srcRect.top < 0) return -1;
    if (static_cast<uint64_t>(srcRect.right) * bytesPerPixel(srcFormat) > srcPitch) return -1;
    LockedRect lr;
    if (dst.lock(lr, &dr, LockFlag::None) != 0) return -1;
    const uint8_t* first = static_cast<const uint8_t*>(src) + static_cast<size_t>(srcRect.top) * srcPitch +
                           static_cast<size_t>(srcRect.left) * bytesPerPixel(srcFormat);
    resample(static_cast<uint8_t*>(lr.bits), lr.pitch, d.format, static_cast<uint32_t>(dr.width()),
             static_cast<uint32_t>(dr.height()), first, static_cast<int32_t>(srcPitch), srcFormat,
             static_cast<uint32_t>(srcRect.width()), static_cast<uint32_t>(srcRect.height()), filter);
    return dst.unlock();
}

int loadSurfaceFromSurface(Surface& dst, const Rect* dstRect, Surface& src, const Rect* srcRect, ImageFilter filter) {
    SurfaceDesc s = src.desc();
    Rect sr = srcRect ? *srcRect : Rect{0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
    if (!rectInside(sr, s.width, s.height)) return -1;
    LockedRect lr;
    if (src.lock(lr, &sr, LockFlag::ReadOnly) != 0) return -1;
    // A copy first: the source may be the destination itself, which cannot
    // be locked twice.
    uint32_t pitch = static_cast<uint32_t>(sr.width()) * bytesPerPixel(s.format);
    std::vector<uint8_t> texels(static_cast<size_t>(pitch) * static_cast<uint32_t>(sr.height()));
    for (int32_t y = 0; y < sr.height(); ++y)
        std::memcpy(texels.data() + static_cast<size_t>(y) * pitch,
                    static_cast<const uint8_t*>(lr.bits) + static_cast<ptrdiff_t>(y) * lr.pitch, pitch);
    src.unlock();
    return loadSurfaceFromMemory(dst, dstRect, texels.data(), s.format, pitch, {0, 0, sr.width(), sr.height()}, filter);
}

int generateMipLevels(Texture& texture) {
    for (uint32_t level = 1; level < texture.levelCount(); ++level) {
        Surface* above = texture.surfaceLevel(level - 1);
        Surface* below = texture.surfaceLevel(level);
        if (!above || !below || loadSurfaceFromSurface(*below, nullptr, *above, nullptr, ImageFilter::Triangle) != 0)
            return -1;
    }
    return 0;
}

int imageInfoFromMemory(const void* data, size_t size, ImageInfo& out) {
    if (!data || size == 0 || size > 0x7FFFFFFF) return -1;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &comp)) return -1;
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    out.format = comp == 2 || comp == 4 ? Format::A8R8G8B8 : Format::X8R8G8B8;
    return 0;
}

int decodeImage(const void* data, size_t size, std::vector<uint32_t>& argb, uint32_t& width, uint32_t& height) {
    if (!data || size == 0 || size > 0x7FFFFFFF) return -1;
    int w = 0, h = 0, comp = 0;
    stbi_uc* rgba = stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &comp, 4);
    if (!rgba) return -1;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    argb.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < argb.size(); ++i) {
        const stbi_uc* p = rgba + i * 4;
        argb[i] = makeArgb(p[3], p[0], p[1], p[2]);
    }
    stbi_image_free(rgba);
    return 0;
}

std::unique_ptr<Texture> createTextureFromImage(Device& device, const void* data, size_t size, uint32_t width,
                                                uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                                Pool pool, ImageFilter filter, ImageInfo* info) {
    ImageInfo facts;
    if (imageInfoFromMemory(data, size, facts) != 0) return nullptr;
    // An image no texture can hold is refused before it is decoded.
    DeviceCaps caps = device.caps();
    if (facts.width > caps.maxTextureWidth || facts.height > caps.maxTextureHeight) return nullptr;
    std::vector<uint32_t> argb;
    uint32_t w = 0, h = 0;
    if (decodeImage(data, size, argb, w, h) != 0) return nullptr;
    if (format == Format::Unknown) format = facts.format;
    auto texture = device.createTexture(width ? width : w, height ? height : h, levels, usage, format, pool);
    if (!texture) return nullptr;
    Surface* level0 = texture->surfaceLevel(0);
    if (!level0 || loadSurfaceFromMemory(*level0, nullptr, argb.data(), Format::A8R8G8B8, w * 4,
                                         {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)}, filter) != 0)
        return nullptr;
    if (generateMipLevels(*texture) != 0) return nullptr;
    if (info) *info = facts;
    return texture;
}

}  // namespace platform
