// The text-to-texture renderer: one bitmap, one drawing context, four font
// slots.
#include "core/textrender.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/meklib.hpp"
#include "platform/gfx/image.hpp"

// Prints a string into a rectangle of a texture through one shared bitmap held in this global. A
// print first resets the bitmap, then flips the alpha bits, draws, flips them back, recolours the
// transparent pixels beside the text and copies the result scaled into the texture. The order
// matters, because the recolouring reads the alpha that the second flip leaves. initTextRenderer
// has to succeed first: while m_hasDc is false, the print functions return without drawing. Each
// print overwrites the bitmap of the one before, so two prints cannot overlap.
TextRendererInf g_textRenderer;

// createTextDib searches up to the -1 entry and keeps a pointer to the match in m_pixelFormat, so
// entries must stay in place while a bitmap exists. A zero alpha mask turns invertTextAlpha into a
// no-op.
const TextPixelFormatInf g_textPixelFormats[] = {
    {22, 32, 0, 0xff0000, 0xff00, 0xff},                  // X8R8G8B8
    {21, 32, 0xff000000, 0xff0000, 0xff00, 0xff},         // A8R8G8B8
    {24, 16, 0, 0x7c00, 0x3e0, 0x1f},                     // X1R5G5B5
    {23, 16, 0, 0xf800, 0x7e0, 0x1f},                     // R5G6B5
    {25, 16, 0x8000, 0x7c00, 0x3e0, 0x1f},                // A1R5G5B5
    {26, 16, 0xf000, 0xf00, 0xf0, 0xf},                   // A4R4G4B4
    {-1, 0, 0, 0, 0, 0},
};

namespace {

constexpr int32_t kFormatA8R8G8B8 = 21;
constexpr int32_t kFormatA4R4G4B4 = 26;

constexpr int kFontHeight = 32;
constexpr uint8_t kFontPitchAndFamily = platform::kFixedPitch | platform::kFamilyRoman;
const char* const kFontFace[2] = {"QVSpatial", "Courier New"};
constexpr int kFontWeight[2] = {400, 600};

// Bitmap x positions are pinned to this range before any arithmetic, so
// that a far-off x from a data file cannot overflow; text that far out
// would be clipped away in any case.
constexpr int64_t kMaxBitmapX = int64_t{1} << 24;

TextRendererInf& R = g_textRenderer;

// The line goes through "%s", so a percent sign in it is not read as a format.
void logTextLine(const char* line) { g_log.print("%s\r\n", line); }

// Writes the low byte first; with two bytes per pixel the upper half of v is dropped.
void storePixel(uint8_t* p, int bytes, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    if (bytes == 4) {
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

// The largest print, size 30, needs 2 x 30 + 6 = 66 rows, exactly this upper limit.
int processedRows(int rows) { return std::clamp(rows, 0, TextRendererInf::kHeight); }

// A 0x00BBGGRR colour as a pixel of the bitmap's format with alpha 0,
// each channel rounded to its width as the text service does.
uint32_t packColor(uint32_t bgr) {
    const TextPixelFormatInf& f = *R.m_pixelFormat;
    const uint32_t masks[3] = {f.m_redMask, f.m_greenMask, f.m_blueMask};
    const uint32_t values[3] = {bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF};
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        // An empty mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined.
        if (!masks[c]) continue;
        const int shift = std::countr_zero(masks[c]);
        const uint32_t max = masks[c] >> shift;
        // Adding 127 rounds to nearest: a red of 200 in a 4-bit channel gives (3000 + 127) / 255 =
        // 12, stored as 0xc00 in A4R4G4B4.
        out |= ((values[c] * max + 127) / 255) << shift;
    }
    return out;
}

int clampSize(int size) { return std::clamp(size, TextRendererInf::kMinSize, TextRendererInf::kMaxSize); }

platform::TextFont* slotFont(int slot) {
    // The cast turns a negative slot into a huge number, so -1 becomes slot 3 as well, and then
    // slot 0 if slot 3 holds no font.
    int s = static_cast<unsigned>(slot) > 3 ? 3 : slot;
    if (s >= 2 && !R.m_fonts[s].valid()) s = 0;
    return &R.m_fonts[s];
}

// Doubled because the bitmap has twice the target's resolution; the 64-bit product cannot
// overflow, and the limit leaves room for the small outline offsets added later.
int bitmapX(int x) { return static_cast<int>(std::clamp(2 * int64_t{x}, -kMaxBitmapX, kMaxBitmapX)); }

// The steps common to both prints around the drawing itself, then the copy
// into the texture.
template <typename Draw>
void printFrame(int slot, int size, const platform::Rect& target, platform::Texture* texture, Draw draw) {
    // Four rows more than textSourceRect copies, so the edge colours are also worked out just
    // below the copied part. The callers have already clamped size.
    const int rows = 2 * size + 6;
    platform::TextFont* previous = R.m_dc.selectFont(slotFont(slot));
    // Untouched pixels get their alpha back from the second flip. A pixel whose alpha the drawing
    // set to 0 comes out of it opaque, which is how the text becomes the mask.
    invertTextAlpha(rows);
    draw();
    R.m_dc.selectFont(previous);
    invertTextAlpha(rows);
    fillTransparentEdges(rows);

    platform::Surface* surface = texture->surfaceLevel(0);
    if (!surface) return;
    platform::loadSurfaceFromMemory(*surface, &target, R.m_buffer, static_cast<platform::Format>(R.m_format),
                                    static_cast<uint32_t>(R.m_stride), textSourceRect(target, size),
                                    platform::ImageFilter::Triangle);
}

}  // namespace

platform::Rect textSourceRect(const platform::Rect& target, int size) {
    // Twice the target's width plus a margin for the outline, but never
    // wider than the bitmap.
    const int64_t width = int64_t{target.right} - target.left;
    // A target 100 wide at size 17 reads 222 x 36 bitmap pixels. From a width of 501 on, the
    // source stays at 1024, so the horizontal reduction falls below two to one.
    return {0, 0, static_cast<int32_t>(std::clamp<int64_t>(2 * width + 22, 0, TextRendererInf::kWidth)),
            2 * clampSize(size) + 2};
}

int initTextRenderer() {
    // Set before the fonts are created, so that lines reported during their creation reach the
    // log.
    platform::setTextLog(logTextLine);
    if (createTextDib(kFormatA4R4G4B4) != 0) createTextDib(kFormatA8R8G8B8);
    for (int slot = 0; slot < 2; ++slot) {
        platform::FontSpec fontSpec;
        fontSpec.face = kFontFace[slot];
        fontSpec.height = kFontHeight;
        fontSpec.weight = kFontWeight[slot];
        fontSpec.pitchAndFamily = kFontPitchAndFamily;
        fontSpec.antialias = true;
        R.m_fonts[slot].create(fontSpec);
    }
    // Success depends on the bitmap alone; font creation does not enter into it.
    return R.m_hasDc ? 0 : -1;
}

int createTextDib(int32_t format) {
    // The old bitmap goes before the format is checked, so any failure below leaves the renderer
    // without one and m_hasDc false.
    releaseTextRenderer();
    const TextPixelFormatInf* entry = g_textPixelFormats;
    while (entry->m_format != -1 && entry->m_format != format) ++entry;
    if (entry->m_format == -1) return -1;
    // Rounded up to whole 4-byte units: 2048 bytes for 16-bit pixels, 4096 for 32-bit. A bitmap
    // with another stride is refused, since the row addressing and the 64-bit flip rely on this
    // value.
    const int32_t stride = (R.m_width * entry->m_bitsPerPixel / 8 + 3) & ~3;
    if (R.m_bitmap.create(R.m_width, TextRendererInf::kBitmapRows, static_cast<platform::Format>(format)) != 0 ||
        R.m_bitmap.stride() != stride) {
        R.m_bitmap.release();
        return -1;
    }
    R.m_format = format;
    R.m_pixelFormat = entry;
    // Borrowed from the bitmap, so it must be cleared whenever the bitmap is released.
    R.m_buffer = R.m_bitmap.pixels();
    R.m_stride = stride;
    // Leaves out the spare bottom row, which only the memset below clears.
    R.m_bufferSize = stride * R.m_height;
    std::memset(R.m_buffer, 0, R.m_bitmap.size());
    R.m_previousBitmap = R.m_dc.selectBitmap(&R.m_bitmap);
    R.m_hasDc = true;
    return 0;
}

void releaseTextRenderer() {
    if (!R.m_hasDc) return;
    // The bitmap must leave the drawing context before it is released, or the context would still
    // refer to it.
    R.m_dc.selectBitmap(R.m_previousBitmap);
    R.m_previousBitmap = nullptr;
    R.m_bitmap.release();
    R.m_hasDc = false;
    R.m_format = -1;
    R.m_pixelFormat = nullptr;
    R.m_buffer = nullptr;
    R.m_stride = 0;
    R.m_bufferSize = 0;
}

// Kept apart from releaseTextRenderer, which createTextDib calls on every format change and which
// must not lose the fonts.
void deleteTextFonts() {
    for (platform::TextFont& font : R.m_fonts) font.release();
}

void invertTextAlpha(int rows) {
    if (!R.m_hasDc) return;
    rows = processedRows(rows);
    const uint32_t alpha = R.m_pixelFormat->m_alphaMask;
    if (!alpha) return;
    // Rows are a multiple of 8 bytes long (1024 pixels), so the flip runs
    // over 64-bit words holding two or four pixels each.
    const uint64_t mask = R.m_pixelFormat->m_bitsPerPixel == 32 ? uint64_t{alpha} * 0x0000000100000001ull
                                                                 : uint64_t{alpha} * 0x0001000100010001ull;
    uint8_t* p = R.m_buffer;
    const size_t words = static_cast<size_t>(R.m_stride) * static_cast<size_t>(rows) / 8;
    for (size_t i = 0; i < words; ++i, p += 8) {
        uint64_t v;
        // memcpy reads the word without demanding alignment or breaking the aliasing rules.
        std::memcpy(&v, p, 8);
        v ^= mask;
        std::memcpy(p, &v, 8);
    }
}

namespace {

// Needs an existing bitmap, a Pixel as wide as its format, and rows already clamped by the caller.
template <typename Pixel>
void fillEdges(int rows) {
    const TextPixelFormatInf& f = *R.m_pixelFormat;
    const uint32_t alpha = f.m_alphaMask;
    const uint32_t masks[3] = {f.m_redMask, f.m_greenMask, f.m_blueMask};
    int shifts[3];
    for (int c = 0; c < 3; ++c) shifts[c] = std::countr_zero(masks[c]);
    const bool halve = f.m_format == kFormatA4R4G4B4;
    const int width = R.m_width, height = R.m_height;
    auto row = [](int y) { return R.m_buffer + static_cast<size_t>(y) * R.m_stride; };
    auto load = [](const uint8_t* r, int x) {
        Pixel v;
        std::memcpy(&v, r + static_cast<size_t>(x) * sizeof(Pixel), sizeof(Pixel));
        return uint32_t{v};
    };

    // Only alpha decides what is opaque and only transparent pixels change,
    // so the result does not depend on the order of the walk.
    for (int y = 0; y < rows; ++y) {
        uint8_t* here = row(y);
        const uint8_t* above = y > 0 ? row(y - 1) : nullptr;
        // May lie just past the processed rows; it is then read as a neighbour but not changed.
        const uint8_t* below = y + 1 < height ? row(y + 1) : nullptr;
        for (int x = 0; x < width; ++x) {
            if (load(here, x) & alpha) continue;
            uint32_t around[4];
            int count = 0;
            auto take = [&](uint32_t q) {
                if (q & alpha) around[count++] = q;
            };
            if (x > 0) take(load(here, x - 1));
            if (x + 1 < width) take(load(here, x + 1));
            if (above) take(load(above, x));
            if (below) take(load(below, x));
            uint32_t out = 0;
            // With no opaque neighbour the pixel is stored as 0, which also wipes the background
            // colour drawTextPlain put there.
            if (count) {
                for (int c = 0; c < 3; ++c) {
                    uint32_t sum = 0;
                    for (int k = 0; k < count; ++k) sum += (around[k] & masks[c]) >> shifts[c];
                    // Channels are averaged separately, rounding down: 4-bit reds 15 and 8 give 23
                    // / 2 = 11, then 5 after the halving.
                    uint32_t v = sum / static_cast<uint32_t>(count);
                    if (halve) v >>= 1;
                    out |= (v << shifts[c]) & masks[c];
                }
            }
            // No alpha bits are set, so a filled pixel does not count as a neighbour and the
            // border stays one pixel wide.
            const Pixel stored = static_cast<Pixel>(out);
            std::memcpy(here + static_cast<size_t>(x) * sizeof(Pixel), &stored, sizeof(Pixel));
        }
    }
}

}  // namespace

void fillTransparentEdges(int rows) {
    if (!R.m_hasDc) return;
    rows = processedRows(rows);
    if (R.m_pixelFormat->m_bitsPerPixel == 32) fillEdges<uint32_t>(rows);
    else fillEdges<uint16_t>(rows);
}

void drawTextOutlined(int fontSlot, const char* text, int x, const platform::Rect& target, int size,
                      uint32_t textColor, uint32_t outlineColor, platform::Texture* texture, int spacing) {
    if (!R.m_hasDc || !texture) return;
    if (!text) text = "";
    size = clampSize(size);
    // Alpha must start at 0 everywhere, or leftovers of the previous print would show up as text.
    std::memset(R.m_buffer, 0, static_cast<size_t>(R.m_bufferSize));
    printFrame(fontSlot, size, target, texture, [&] {
        platform::TextContext& dc = R.m_dc;
        const int X = bitmapX(x);
        const size_t length = std::strlen(text);
        if (spacing <= 0) {
            // Four diagonal copies, two bitmap pixels or about one target pixel from the centre,
            // form the outline; the text comes last to lie on top.
            dc.setTextColor(outlineColor);
            dc.textOut(X + 2, 4, text, length);
            dc.textOut(X - 2, 4, text, length);
            dc.textOut(X + 2, 0, text, length);
            dc.textOut(X - 2, 0, text, length);
            dc.setTextColor(textColor);
            dc.textOut(X, 2, text, length);
            return;
        }
        // Two bytes at a time: a double-byte character, or two single-byte
        // ones, per step.
        for (size_t k = 0; 2 * k < length; ++k) {
            // With x = 10 and spacing 8, X is 20: the first pair's text lands at 20 and the next
            // at 36, each outline starting 2 to the left.
            const int64_t xk = X - 2 + 2 * int64_t{spacing} * static_cast<int64_t>(k);
            if (xk > R.m_width) break;  // every later pair lies further right
            const int px = static_cast<int>(xk);
            const char* pair = text + 2 * k;
            // An odd length leaves a single byte for the last step.
            const size_t n = std::min<size_t>(2, length - 2 * k);
            dc.setTextColor(outlineColor);
            dc.textOut(px + 4, 4, pair, n);
            dc.textOut(px, 4, pair, n);
            dc.textOut(px + 4, 0, pair, n);
            dc.textOut(px, 0, pair, n);
            // Each pair is finished before the next, so where pairs overlap, a later outline
            // covers earlier text.
            dc.setTextColor(textColor);
            dc.textOut(px + 2, 2, pair, n);
        }
    });
}

void drawTextPlain(int fontSlot, const platform::Rect& target, int x, int size, uint32_t color,
                   const char* text, platform::Texture* texture) {
    if (!R.m_hasDc || !texture) return;
    if (!text) text = "";
    size = clampSize(size);
    // The background has the text's own colour at alpha 0, so smoothed glyph edges blend into the
    // same colour and only alpha carries the shape.
    const uint32_t fill = packColor(color);
    const int bytes = R.m_pixelFormat->m_bitsPerPixel / 8;
    for (int y = 0; y < R.m_height; ++y) {
        uint8_t* p = R.m_buffer + static_cast<size_t>(y) * R.m_stride;
        for (int i = 0; i < R.m_width; ++i, p += bytes) storePixel(p, bytes, fill);
    }
    printFrame(fontSlot, size, target, texture, [&] {
        R.m_dc.setTextColor(color);
        // Starts at row 0, not 2 as in the outlined print, since no outline needs room above.
        R.m_dc.textOut(bitmapX(x), 0, text);
    });
}
