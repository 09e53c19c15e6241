// Pixel formats, surface loading with conversion and filters, and textures
// from image files, on the null device (loading runs on the CPU).

#include "gfx_fixture.hpp"

#include "platform/gfx/image.hpp"

// The encoders make the image files that the loaders are tested on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace gfxtest {
namespace {

TEST(PixelFormat, WideningAndNarrowingOfEveryFormat) {
    struct Case {
        Format format;
        uint32_t bytes;
        bool alpha;
        Color in;
        Color out;  // after a round trip through the format
    };
    const Case cases[] = {
        {Format::A8R8G8B8, 4, true, 0x80123456, 0x80123456},
        {Format::X8R8G8B8, 4, false, 0x80123456, 0xFF123456},
        {Format::R8G8B8, 3, false, 0x80123456, 0xFF123456},
        {Format::R5G6B5, 2, false, 0x00FF8000, 0xFFFF8200},  // 31, 32, 0: widened by bit repetition
        {Format::X1R5G5B5, 2, false, 0x00FFFFFF, 0xFFFFFFFF},
        {Format::A1R5G5B5, 2, true, 0x7FFFFFFF, 0x00FFFFFF},  // alpha below half: clear
        {Format::A1R5G5B5, 2, true, 0x80000000, 0xFF000000},
        {Format::A4R4G4B4, 2, true, 0x80FF7700, 0x88FF7700},
        {Format::A8R3G3B2, 2, true, 0x40FFFFFF, 0x40FFFFFF},
        {Format::R3G3B2, 1, false, 0x00FF00FF, 0xFFFF00FF},
        {Format::A8, 1, true, 0x9AFFFFFF, 0x9A000000},  // black with its alpha
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        EXPECT_EQ(bytesPerPixel(c.format), c.bytes);
        EXPECT_EQ(hasAlpha(c.format), c.alpha);
        uint8_t buf[4] = {};
        encodePixel(c.format, c.in, buf);
        EXPECT_EQ(decodePixel(c.format, buf), c.out) << std::hex << decodePixel(c.format, buf);
    }
    // The layout of a colour value: blue in the low byte.
    uint8_t bytes[4];
    encodePixel(Format::A8R8G8B8, 0x11223344, bytes);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[3], 0x11);
    EXPECT_EQ(bytesPerPixel(Format::Unknown), 0u);
}

class ImageLoad : public ::testing::Test {
protected:
    std::unique_ptr<Device> device = createNullDevice(PresentParams{});

    std::unique_ptr<Texture> texture(uint32_t w, uint32_t h, Format f = Format::A8R8G8B8) {
        return device->createTexture(w, h, 1, Usage::None, f, Pool::Managed);
    }
};

TEST_F(ImageLoad, ConvertsBetweenFormatsWithoutScaling) {
    // 2×1 texels of A8R8G8B8 into R5G6B5 and A4R4G4B4, and 16-bit texels
    // back into 32-bit.
    const uint32_t src[] = {0xFFFF0000, 0x80808080};
    auto a = texture(2, 1, Format::R5G6B5);
    ASSERT_EQ(loadSurfaceFromMemory(*a->surfaceLevel(0), nullptr, src, Format::A8R8G8B8, 8, {0, 0, 2, 1},
                                    ImageFilter::None),
              0);
    Picture p = readSurface(*a->surfaceLevel(0));
    EXPECT_EQ(p.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.at(1, 0), 0xFF848284u);  // 0x80 → 16 of 31 → 0x84; 32 of 63 → 0x82

    const uint16_t src16[] = {0x7C00, 0x83E0};  // A1R5G5B5: transparent red, opaque green
    auto b = texture(2, 1);
    ASSERT_EQ(loadSurfaceFromMemory(*b->surfaceLevel(0), nullptr, src16, Format::A1R5G5B5, 4, {0, 0, 2, 1},
                                    ImageFilter::None),
              0);
    p = readSurface(*b->surfaceLevel(0));
    EXPECT_EQ(p.at(0, 0), 0x00FF0000u);
    EXPECT_EQ(p.at(1, 0), 0xFF00FF00u);
}

TEST_F(ImageLoad, FiltersNonePointAndTriangle) {
    // A 4×2 source: one row of four greys, one row of black.
    const uint32_t src[] = {0xFF000000, 0xFF404040, 0xFF808080, 0xFFC0C0C0,
                            0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    const Rect all{0, 0, 4, 2}, row{0, 0, 4, 1};

    // None into a larger surface: copied at the corner, the rest
    // transparent black; into a smaller one, cut.
    auto big = texture(6, 3);
    ASSERT_EQ(loadSurfaceFromMemory(*big->surfaceLevel(0), nullptr, src, Format::A8R8G8B8, 16, all, ImageFilter::None), 0);
    Picture p = readSurface(*big->surfaceLevel(0));
    EXPECT_EQ(p.at(3, 0), 0xFFC0C0C0u);
    EXPECT_EQ(p.at(4, 0), 0u);
    EXPECT_EQ(p.at(0, 2), 0u);
    auto small = texture(2, 1);
    ASSERT_EQ(loadSurfaceFromMemory(*small->surfaceLevel(0), nullptr, src, Format::A8R8G8B8, 16, all, ImageFilter::None), 0);
    EXPECT_EQ(readSurface(*small->surfaceLevel(0)).at(1, 0), 0xFF404040u);

    // Point halves by taking every other texel (the centres of 2-texel
    // spans: texels 1 and 3), and doubles by repeating.
    auto half = texture(2, 1);
    ASSERT_EQ(loadSurfaceFromMemory(*half->surfaceLevel(0), nullptr, src, Format::A8R8G8B8, 16, row, ImageFilter::Point), 0);
    p = readSurface(*half->surfaceLevel(0));
    EXPECT_EQ(p.at(0, 0), 0xFF404040u);
    EXPECT_EQ(p.at(1, 0), 0xFFC0C0C0u);
    auto twice = texture(8, 4);
    ASSERT_EQ(loadSurfaceFromMemory(*twice->surfaceLevel(0), nullptr, src, Format::A8R8G8B8, 16, all, ImageFilter::Point), 0);
    p = readSurface(*twice->surfaceLevel(0));
    EXPECT_EQ(p.at(2, 1), 0xFF404040u);
    EXPECT_EQ(p.at(3, 1), 0xFF404040u);
    EXPECT_EQ(p.at(3, 2), 0xFF000000u);

    // Triangle averages the area each texel covers: 4×2 into 2×1 averages
    // 2×2 blocks; 4 into 3 gives each texel 4/3 of the source, weighted by
    // how much of each source texel it covers.
    ASSERT_EQ(loadSurfaceFromMemory(*half->surfaceLevel(0), nullptr, src, Format::A8R8G8B8, 16, all, ImageFilter::Triangle), 0);
    p = readSurface(*half->surfaceLevel(0));
    EXPECT_EQ(p.at(0, 0), 0xFF101010u);  // (0 + 64 + 0 + 0) / 4
    EXPECT_EQ(p.at(1, 0), 0xFF505050u);  // (128 + 192) / 4
    auto three = texture(3, 1);
    ASSERT_EQ(loadSurfaceFromMemory(*three->surfaceLevel(0), nullptr, src, Format::A8R8G8B8, 16, row, ImageFilter::Triangle), 0);
    p = readSurface(*three->surfaceLevel(0));
    EXPECT_EQ(p.at(0, 0), 0xFF101010u);  // (1·0 + 1/3·64) / (4/3) = 16
    EXPECT_EQ(p.at(1, 0), 0xFF606060u);  // (2/3·64 + 2/3·128) / (4/3) = 96
    EXPECT_EQ(p.at(2, 0), 0xFFB0B0B0u);  // (1/3·128 + 1·192) / (4/3) = 176
}

TEST_F(ImageLoad, RectanglesAndErrors) {
    const uint32_t src[] = {0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444};  // 2×2
    auto t = texture(4, 4);
    Rect dst{2, 2, 3, 3}, oneTexel{1, 1, 2, 2};
    ASSERT_EQ(loadSurfaceFromMemory(*t->surfaceLevel(0), &dst, src, Format::A8R8G8B8, 8, oneTexel, ImageFilter::None), 0);
    Picture p = readSurface(*t->surfaceLevel(0));
    EXPECT_EQ(p.at(2, 2), 0xFF444444u);
    EXPECT_EQ(p.at(1, 1), 0u);
    Rect outside{3, 3, 5, 5};
    EXPECT_EQ(loadSurfaceFromMemory(*t->surfaceLevel(0), &outside, src, Format::A8R8G8B8, 8, oneTexel, ImageFilter::None), -1);
    EXPECT_EQ(loadSurfaceFromMemory(*t->surfaceLevel(0), nullptr, src, Format::Unknown, 8, oneTexel, ImageFilter::None), -1);
    Rect tooWide{0, 0, 3, 1};  // 3 texels do not fit a pitch of 8 bytes
    EXPECT_EQ(loadSurfaceFromMemory(*t->surfaceLevel(0), nullptr, src, Format::A8R8G8B8, 8, tooWide, ImageFilter::None), -1);

    // Surface to surface, also within one surface.
    Rect from{2, 2, 3, 3}, to{0, 0, 2, 2};
    ASSERT_EQ(loadSurfaceFromSurface(*t->surfaceLevel(0), &to, *t->surfaceLevel(0), &from, ImageFilter::Point), 0);
    p = readSurface(*t->surfaceLevel(0));
    EXPECT_EQ(p.at(0, 0), 0xFF444444u);
    EXPECT_EQ(p.at(1, 1), 0xFF444444u);
}

void collect(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

TEST_F(ImageLoad, TexturesFromImageFilesOfEachKind) {
    // A 3×2 picture, written in each file format the loader reads.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                            255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255};
    struct Case {
        const char* name;
        int (*write)(std::vector<uint8_t>&, const uint8_t*);
        int tolerance;  // JPEG is lossy
    };
    const Case cases[] = {
        {"png", [](std::vector<uint8_t>& o, const uint8_t* p) { return stbi_write_png_to_func(collect, &o, 3, 2, 4, p, 12); }, 0},
        {"bmp", [](std::vector<uint8_t>& o, const uint8_t* p) { return stbi_write_bmp_to_func(collect, &o, 3, 2, 4, p); }, 0},
        {"tga", [](std::vector<uint8_t>& o, const uint8_t* p) { return stbi_write_tga_to_func(collect, &o, 3, 2, 4, p); }, 0},
        {"jpg", [](std::vector<uint8_t>& o, const uint8_t* p) { return stbi_write_jpg_to_func(collect, &o, 3, 2, 4, p, 100); }, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file;
        ASSERT_TRUE(c.write(file, rgba));
        ImageInfo info;
        auto t = createTextureFromImage(*device, file.data(), file.size(), 0, 0, 1, Usage::None, Format::Unknown,
                                        Pool::Managed, ImageFilter::None, &info);
        ASSERT_TRUE(t);
        EXPECT_EQ(info.width, 3u);
        EXPECT_EQ(info.height, 2u);
        Picture p = readSurface(*t->surfaceLevel(0));
        ASSERT_EQ(p.width, 3u);
        EXPECT_LE(channelMax(p.at(0, 0) | 0xFF000000, 0xFFFF0000), c.tolerance);
        EXPECT_LE(channelMax(p.at(2, 0) | 0xFF000000, 0xFF0000FF), c.tolerance);
        EXPECT_LE(channelMax(p.at(2, 1) | 0xFF000000, 0xFF808080), c.tolerance);
    }
}

TEST_F(ImageLoad, ImageInALargerTextureKeepsItsSizeAndTheRestIsClear) {
    std::vector<uint8_t> rgba(4 * 4 * 4, 255);  // 4×4 opaque white
    std::vector<uint8_t> file;
    ASSERT_TRUE(stbi_write_png_to_func(collect, &file, 4, 4, 4, rgba.data(), 16));
    ImageInfo info;
    auto t = createTextureFromImage(*device, file.data(), file.size(), 8, 6, 0, Usage::None, Format::A8R8G8B8,
                                    Pool::Managed, ImageFilter::None, &info);
    ASSERT_TRUE(t);
    EXPECT_EQ(info.format, Format::A8R8G8B8);
    EXPECT_GT(t->levelCount(), 1u);
    Picture p = readSurface(*t->surfaceLevel(0));
    EXPECT_EQ(p.width, 8u);
    EXPECT_EQ(p.at(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(p.at(4, 0), 0u);
    EXPECT_EQ(p.at(0, 4), 0u);

    // An opaque image without alpha gives X8R8G8B8 when no format is asked.
    std::vector<uint8_t> rgb(4 * 4 * 3, 200), plain;
    ASSERT_TRUE(stbi_write_png_to_func(collect, &plain, 4, 4, 3, rgb.data(), 12));
    auto x = createTextureFromImage(*device, plain.data(), plain.size(), 0, 0, 1, Usage::None, Format::Unknown,
                                    Pool::Managed, ImageFilter::None, &info);
    ASSERT_TRUE(x);
    EXPECT_EQ(info.format, Format::X8R8G8B8);
    EXPECT_EQ(x->surfaceLevel(0)->desc().format, Format::X8R8G8B8);
}

TEST_F(ImageLoad, ImageTexturesFillTheirWholeChain) {
    const std::vector<uint8_t> file = mipChainImage();
    auto t = createTextureFromImage(*device, file.data(), file.size(), 0, 0, 0, Usage::None, Format::Unknown,
                                    Pool::Managed, ImageFilter::None);
    ASSERT_TRUE(t);
    expectImageMipChain(*t);
    // A chain filled by hand: every level from the one above.
    auto mine = texture(8, 8);
    ASSERT_TRUE(mine);
    EXPECT_EQ(generateMipLevels(*mine), 0);  // one level: nothing to do
    auto chain = device->createTexture(4, 2, 0, Usage::None, Format::A8R8G8B8, Pool::Managed);
    ASSERT_TRUE(chain);
    ASSERT_EQ(loadSurfaceFromSurface(*chain->surfaceLevel(0), nullptr, *t->surfaceLevel(0), nullptr,
                                     ImageFilter::None), 0);
    ASSERT_EQ(generateMipLevels(*chain), 0);
    expectImageMipChain(*chain);
}

TEST_F(ImageLoad, DataThatIsNoImageGivesNoTexture) {
    // Empty, garbage, and a PNG cut short: no texture and no crash.
    std::vector<uint8_t> rgba(16 * 16 * 4, 77), file;
    ASSERT_TRUE(stbi_write_png_to_func(collect, &file, 16, 16, 4, rgba.data(), 64));
    std::vector<uint8_t> garbage(64, 0x5A);
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(file.size() / 2));
    for (const auto* data : {&garbage, &cut}) {
        EXPECT_FALSE(createTextureFromImage(*device, data->data(), data->size(), 0, 0, 1, Usage::None, Format::Unknown,
                                            Pool::Managed, ImageFilter::None));
    }
    EXPECT_FALSE(createTextureFromImage(*device, nullptr, 0, 0, 0, 1, Usage::None, Format::Unknown, Pool::Managed,
                                        ImageFilter::None));
    std::vector<uint32_t> argb;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(decodeImage(cut.data(), cut.size(), argb, w, h), -1);

    // An image wider than any texture of the device is refused.
    std::vector<uint8_t> wide(5000 * 4, 255), wideFile;
    ASSERT_TRUE(stbi_write_png_to_func(collect, &wideFile, 5000, 1, 4, wide.data(), 5000 * 4));
    EXPECT_FALSE(createTextureFromImage(*device, wideFile.data(), wideFile.size(), 256, 1, 1, Usage::None,
                                        Format::Unknown, Pool::Managed, ImageFilter::None));
}

}  // namespace
}  // namespace gfxtest
