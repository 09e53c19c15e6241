/*
 * Builds the geometry, textures and device state that the drawing tests share, and reads results
 * back as colours. The fixture opens a window and device for each test and puts the device into a
 * known plain state; a test then changes what it needs, clears, draws and compares pixels.
 * Expected colours are 0xAARRGGBB values throughout, with conversion to and from the surface
 * format done at the lock.
 */
#include "gfx_fixture.hpp"

#include "support/test_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>


namespace gfxtest {

std::vector<VtxTex> quadList(float x0, float y0, float x1, float y1, uint32_t color, float u0, float v0, float u1,
                             float v1) {
    // Corners are a top left, b top right, c bottom left and d bottom right. The two triangles
    // share the edge from b to c and have the same winding. Coordinates are passed on unshifted,
    // so a caller wanting pixels 20 to 29 gives 19.5 and 29.5.
    VtxTex a{x0, y0, 0, 1, color, u0, v0}, b{x1, y0, 0, 1, color, u1, v0};
    VtxTex c{x0, y1, 0, 1, color, u0, v1}, d{x1, y1, 0, 1, color, u1, v1};
    return {a, b, c, b, d, c};
}

std::vector<VtxColor> colorQuadList(float x0, float y0, float x1, float y1, uint32_t color) {
    VtxColor a{x0, y0, 0, 1, color}, b{x1, y0, 0, 1, color}, c{x0, y1, 0, 1, color}, d{x1, y1, 0, 1, color};
    return {a, b, c, b, d, c};
}

void screenCamera(Device& device) {
    const float pi = 3.14159265f;
    // Half the field of view is pi/12, or 15 degrees, so at a distance of 240 / tan(15°), about
    // 895.7, the view is exactly 480 units high at z 0 and, at 4:3, 640 wide. One world unit then
    // equals one pixel. The distance also lies between the near and far planes, 100 and 10000.
    Vec3 eye{320, -240, -240 / std::tan(pi / 12)};
    device.setTransform(TransformType::View, matrixLookAtLH(eye, {320, -240, 0}, {0, 1, 0}));
    device.setTransform(TransformType::Projection, matrixPerspectiveFovLH(pi / 6, 4.0f / 3.0f, 100, 10000));
}

int channelMax(uint32_t a, uint32_t b) {
    int d = 0;
    // Alpha is compared as well. The casts to int are needed because an unsigned difference would
    // wrap: 0xFF100000 against 0xFF0C0005 gives 4 in red and 5 in blue, so the result is 5.
    for (int s = 0; s < 32; s += 8)
        d = std::max(d, std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)));
    return d;
}

// Returns null if the texture can't be created or locked. The caller must supply at least width *
// height texels, as the count is not checked.
std::unique_ptr<Texture> makeTexture(Device& device, uint32_t width, uint32_t height,
                                     const std::vector<uint32_t>& argb, Format format) {
    auto t = device.createTexture(width, height, 1, Usage::None, format, Pool::Managed);
    if (!t) return nullptr;
    LockedRect lr;
    if (t->lock(0, lr, nullptr, LockFlag::None) != 0) return nullptr;
    uint32_t bpp = bytesPerPixel(format);
    // Rows are stepped by the pitch from the lock, which may be larger than width * bpp.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            encodePixel(format, argb[static_cast<size_t>(y) * width + x],
                        static_cast<uint8_t*>(lr.bits) + static_cast<ptrdiff_t>(y) * lr.pitch + x * bpp);
    t->unlock(0);
    return t;
}

namespace {
// Rows top first: red, green, blue, white; black, grey 128, (100, 50, 0),
// transparent black.
const uint32_t kMipChainTexels[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                     0xFF000000, 0xFF808080, 0xFF643200, 0x00000000};
}  // namespace

std::vector<uint8_t> mipChainImage() {
    // The 18 header bytes start at zero, so only the others are set. Width and height are two-byte
    // little-endian fields whose high bytes stay 0. With eight texels of four bytes the file is 50
    // bytes long.
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;    // true colour, uncompressed
    out[12] = 4;   // width
    out[14] = 2;   // height
    out[16] = 32;  // bits per texel
    out[17] = 0x28;  // rows top first, 8 alpha bits
    // Lowest byte first gives the order blue, green, red, alpha: 0xFF643200 is written as 00 32 64
    // FF.
    for (uint32_t c : kMipChainTexels)
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(c >> shift));
    return out;
}

void expectImageMipChain(Texture& texture) {
    ASSERT_EQ(texture.levelCount(), 3u);
    Picture top = readSurface(*texture.surfaceLevel(0));
    // Index 6 is column 2 of row 1, the (100, 50, 0) texel. The top level must equal the source
    // exactly.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(top.at(i % 4, i / 4), kMipChainTexels[i]) << i;
    // Left: red, green, black, grey: red (255 + 128 + 2) / 4 = 96, green
    // 96, blue (128 + 2) / 4 = 32. Right: blue, white, (100, 50, 0),
    // transparent: alpha (765 + 2) / 4 = 191, red (355 + 2) / 4 = 89,
    // green (305 + 2) / 4 = 76, blue (510 + 2) / 4 = 128.
    Picture middle = readSurface(*texture.surfaceLevel(1));
    ASSERT_EQ(middle.width, 2u);
    ASSERT_EQ(middle.height, 1u);
    // Tells rounding from truncation: the red mean is 383 / 4 = 95.75, which must give 96 (0x60)
    // and not 95.
    EXPECT_EQ(middle.at(0, 0), 0xFF606020u);
    EXPECT_EQ(middle.at(1, 0), 0xBF594C80u);
    // The two of them: (255 + 191 + 1) / 2 = 223, (96 + 89 + 1) / 2 = 93,
    // (96 + 76 + 1) / 2 = 86, (32 + 128 + 1) / 2 = 80.
    Picture last = readSurface(*texture.surfaceLevel(2));
    ASSERT_EQ(last.width, 1u);
    // Worked out from the already rounded middle level, not from the eight source texels.
    EXPECT_EQ(last.at(0, 0), 0xDF5D5650u);
}

void GlTest::SetUp() {
    // A fatal failure here keeps the test body from running and returns before plainState uses the
    // device.
    ASSERT_TRUE(testsupport::openGlDevice("gfx test", window, device));
    plainState();
}

void GlTest::TearDown() {
    // The device was opened on the window, so it is released first.
    device.reset();
    window.reset();
}

// Can be called again in the middle of a test to undo changed stage operations. Transforms, the
// bound texture, the texture factor and the viewport are not reset. The vertex format is set for
// VtxTex, so tests drawing other layouts must set their own.
void GlTest::plainState() {
    device->setRenderState(RenderState::ZEnable, 0);
    device->setRenderState(RenderState::AlphaBlendEnable, 0);
    device->setStageState(0, StageState::ColorOp, TexOp::Modulate);
    device->setStageState(0, StageState::ColorArg1, TexArg::Texture);
    device->setStageState(0, StageState::ColorArg2, TexArg::Diffuse);
    device->setStageState(0, StageState::AlphaOp, TexOp::Modulate);
    device->setStageState(0, StageState::AlphaArg1, TexArg::Texture);
    device->setStageState(0, StageState::AlphaArg2, TexArg::Diffuse);
    device->setSamplerState(0, SamplerState::MagFilter, TexFilter::Point);
    device->setSamplerState(0, SamplerState::MinFilter, TexFilter::Point);
    device->setVertexFormat(kFvfTex);
}

uint32_t GlTest::pixel(uint32_t x, uint32_t y) {
    // Locking a rectangle of one pixel makes lr.bits point straight at the wanted pixel, so no
    // pitch arithmetic is needed. If the lock fails, the fixed value returned shows up as a
    // mismatch in the caller's comparison.
    Rect r{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + 1), static_cast<int32_t>(y + 1)};
    LockedRect lr;
    Surface* bb = device->backBuffer();
    if (bb->lock(lr, &r, LockFlag::ReadOnly) != 0) return 0xDEADBEEF;
    uint32_t c = decodePixel(bb->desc().format, static_cast<const uint8_t*>(lr.bits));
    bb->unlock();
    return c;
}

void GlTest::clearTo(uint32_t color) { device->clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, color, 1.0f); }

}  // namespace gfxtest
