#include "sample/sample_ascii.hpp"

#include <algorithm>

#include "anm/anmbuilder.hpp"
#include "core/sprtlib.hpp"
#include "platform/text/text_font.hpp"
#include "sample/sample_canvas.hpp"
#include "sample/sample_front.hpp"

namespace sampleascii {

namespace {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;
using samplecanvas::Canvas;
using samplecanvas::Ink;
using samplecanvas::Pen;

using samplecanvas::monoFont;

anmbuild::Script endScript() { return {instr(SPRTOP_END, 0)}; }

// The text layer's glyphs and its few sprites. Sprite numbers are the
// text layer's: font 0 (character k is sprite k - 32) in 8 x 14 cells of
// DejaVu Sans Mono, its digits DejaVu Sans Bold's stretched to the cell;
// font 1 (k + 66) and fonts 2 and 5 (digits 227-236, then '/', ':', '-',
// '*', '%', '.' and '$' at 262) in a 10-pixel face; fonts 3 and 4 (digits
// 243-252, then '/', '.', 's', '*' and ',') in a 16-pixel one.
// Font 0's codes 127-129 are the name grid's delete, end and space keys;
// 200 is a white patch and 201 the boss marker, where no font reaches. The
// "Loading" label follows in a texture of its own.
constexpr int32_t kAsciiWhite = 200, kAsciiMarker = 201, kAsciiLoading = 263;
constexpr int32_t kSmallDigit = 227, kBigDigit = 243, kBigComma = 257;

// Font 0's digits fill their 8 x 14 cell from its top to its bottom row, so
// that the figures the side panel draws at 0.6 of the size (the power's and
// the card time's hundredths) keep about 8 rows: the face's own digits,
// 9 rows of the cell, came out at 5.
constexpr int kDigitW = 8, kDigitH = 14;
// The large face the digits are taken from, and the samples a cell pixel
// averages over it in each direction.
constexpr int kDigitSource = 96, kDigitSamples = 8;

// Draws the character's ink, taken from the large pen, stretched to fill the
// w x h box at (x0, y0): each pixel's coverage is the mean of the large
// glyph's over the part of its ink box the pixel stands for.
void drawFilled(Pen& large, Canvas& c, int x0, int y0, int w, int h, char ch) {
    Canvas big(kDigitSource, kDigitSource * 3 / 2);
    const char text[2] = {ch, 0};
    large.draw(big, 0, 0, text, 0xFFFFFF, Ink::Over);
    int left = big.width, right = -1, top = big.height, bottom = -1;
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x)
            if (big.pixels[static_cast<size_t>(y) * big.width + x] >> 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left) return;
    const float sx = float(right - left + 1) / float(w), sy = float(bottom - top + 1) / float(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t sum = 0;
            for (int j = 0; j < kDigitSamples; ++j)
                for (int i = 0; i < kDigitSamples; ++i) {
                    const int bx = left + int((float(x) + (float(i) + 0.5f) / kDigitSamples) * sx);
                    const int by = top + int((float(y) + (float(j) + 0.5f) / kDigitSamples) * sy);
                    sum += big.pixels[static_cast<size_t>(by) * big.width + bx] >> 24;
                }
            c.put(x0 + x, y0 + y, 0xFFFFFF, sum / (kDigitSamples * kDigitSamples));
        }
}

std::vector<anmbuild::Entry> entries(Pen& glyphs, Pen& digits, Pen& smallGlyphs, Pen& bigGlyphs, Pen& word) {
    Canvas c(256, 256);
    std::vector<anmbuild::Sprite> sprites(kAsciiLoading, anmbuild::Sprite{0, 0, 8, 14});
    auto glyph = [](Pen& pen, Canvas& canvas, int x, int y, char ch) {
        const char text[2] = {ch, 0};
        pen.draw(canvas, x, y, text, 0xFFFFFF, Ink::Over);
    };
    for (int k = 32; k < 128; ++k) {
        const int n = k - 32;
        const int x = n % 16 * 16, y = n / 16 * 16;
        if (k >= '0' && k <= '9') drawFilled(digits, c, x, y, kDigitW, kDigitH, static_cast<char>(k));
        // The decimal point sits on the digits' bottom row, below the face's
        // baseline.
        else if (k == '.') glyph(glyphs, c, x, y + kDigitH - glyphs.ascent(), '.');
        else glyph(glyphs, c, x, y, static_cast<char>(k == 127 ? ' ' : k));
        sprites[n] = {static_cast<float>(x), static_cast<float>(y), 8, 14};
        // The small face, 32 cells of 8 x 12 a row from y 96.
        const int sx = n % 32 * 8, sy = 96 + n / 32 * 12;
        glyph(smallGlyphs, c, sx, sy, static_cast<char>(k == 127 ? ' ' : k));
        sprites[k + 66] = {static_cast<float>(sx), static_cast<float>(sy), 7, 10};
    }
    const anmbuild::Sprite blank = sprites[0];
    for (int n = 194; n < kAsciiLoading; ++n) sprites[n] = blank;
    // The name grid's keys (codes 127, 128 and 129 of font 0): delete, end
    // and space, in the small face, a little wider than a letter.
    const char* const keys[3] = {"<-", "ok", "sp"};
    for (int k = 0; k < 3; ++k) {
        const int x = 16 * k, y = 184;
        smallGlyphs.draw(c, x + (14 - smallGlyphs.measure(keys[k])) / 2, y + 2, keys[k], 0xFFFFFF, Ink::Over);
        sprites[95 + k] = {static_cast<float>(x), static_cast<float>(y), 14, 14};
    }
    auto small = [&](char ch) { return sprites[static_cast<unsigned char>(ch) + 66]; };
    for (int d = 0; d < 10; ++d) sprites[kSmallDigit + d] = small(static_cast<char>('0' + d));
    const char smallMarks[6] = {'/', ':', '-', '*', '%', '.'};
    for (int k = 0; k < 6; ++k) sprites[kSmallDigit + 10 + k] = small(smallMarks[k]);
    sprites[262] = small('$');
    // The big face, 12 x 16 cells from y 136.
    const char bigChars[15] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '/', '.', 's', '*', ','};
    for (int k = 0; k < 15; ++k) {
        const int x = k * 16, y = 136;
        glyph(bigGlyphs, c, x, y, bigChars[k]);
        sprites[kBigDigit + k] = {static_cast<float>(x), static_cast<float>(y), 12, 16};
    }
    c.fill(240, 240, 16, 16, 0xFFFFFFFF);
    sprites[kAsciiWhite] = {240, 240, 16, 16};
    // The boss marker under the play field: its upper half shows.
    const int markerW = smallGlyphs.measure("BOSS");
    c.fill(0, 160, markerW + 6, 10, 0xC0801020);
    smallGlyphs.draw(c, 3, 159, "BOSS", 0xFFD0D0, Ink::Over);
    sprites[kAsciiMarker] = {0, 160, static_cast<float>(markerW + 6), 20};

    anmbuild::Entry font = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, c.texels(), "ascii");
    font.sprites = sprites;

    Canvas l(128, 32);
    const int w = word.measure("Loading");
    word.draw(l, (128 - w) / 2 + 1, 3, "Loading", 0x000000, Ink::Over);
    word.draw(l, (128 - w) / 2, 2, "Loading", 0xFFE0A0, Ink::Over);
    anmbuild::Entry loading = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, l.texels(), "loading");
    loading.sprites = {{0, 0, 128, 32}};

    std::vector<anmbuild::Script>& s = font.scripts;
    s.assign(21, endScript());
    auto placed = [](int32_t sprite, float x, float y) {
        return anmbuild::Script{instr(SPRTOP_SPRITE, 0, {i(sprite)}), instr(SPRTOP_POS, 0, {f(x), f(y), f(0)}),
                                instr(SPRTOP_WAIT, 0)};
    };
    // The boss marker, placed by the side panel.
    s[0] = {instr(SPRTOP_SPRITE, 0, {i(kAsciiMarker)}), instr(SPRTOP_WAIT, 0)};
    // A card's banners: a dark strip along the field's top right behind the
    // card's name (text.anm's plate, y 34-50) and its bonus row (printed at
    // y 51), and a thin rule between the two, whose alpha the bonus row
    // takes. Dimmed (3) while the player is near the top, back at 2, gone
    // on 1. Both lie under the bonus row, which the text layer draws before
    // the card's own layer: there they dimmed it to grey.
    auto cardBanner = [](float x, float y, float w, float h, int32_t rgb, int32_t shown) {
        anmbuild::Script s = {
            instr(SPRTOP_SPRITE, 0, {i(kAsciiWhite)}),
            instr(SPRTOP_LAYER, 0, {i(samplefront::kUnderFiguresLayer)}),
            instr(SPRTOP_POS, 0, {f(x), f(y), f(0)}),
            instr(SPRTOP_SCALE, 0, {f(w / 16.0f), f(h / 16.0f)}),
            instr(SPRTOP_COLOR, 0, {i(rgb >> 16 & 0xFF), i(rgb >> 8 & 0xFF), i(rgb & 0xFF)}),
            instr(SPRTOP_ALPHA, 0, {i(0)}),
            instr(SPRTOP_ALPHA_TO, 0, {i(12), i(0), i(shown)}),
            instr(SPRTOP_WAIT, 0),
        };
        samplefront::addBannerLabels(s, shown, shown / 4);
        return s;
    };
    s[1] = cardBanner(292.0f, 50.0f, 248.0f, 34.0f, 0x100818, 176);
    s[2] = cardBanner(300.0f, 51.0f, 224.0f, 1.0f, 0xFFC0E0, 255);
    // The boss countdown's two digits, ending where its "." starts (x 394).
    s[3] = placed(kBigDigit, 376, 24);
    s[4] = placed(kBigDigit, 388, 24);
    // A card bonus's value under its notice (at y 160, as long as it), its
    // digits 12 pixels apart around x 224 and a narrow comma after the
    // millions (13) and the thousands (14).
    const float digitX[8] = {176, 188, 204, 216, 228, 244, 256, 268};
    auto withNotice = [](anmbuild::Script script) {
        script.pop_back();
        script.push_back(instr(SPRTOP_ALPHA, 0, {i(0)}));
        script.push_back(instr(SPRTOP_ALPHA_TO, 0, {i(10), i(0), i(255)}));
        script.push_back(instr(SPRTOP_ALPHA_TO, samplefront::kCardNoticeHold, {i(20), i(0), i(0)}));
        script.push_back(instr(SPRTOP_END, samplefront::kCardNoticeHold + 20));
        return script;
    };
    for (int k = 0; k < 8; ++k) s[5 + k] = withNotice(placed(kBigDigit, digitX[k], 184));
    s[13] = withNotice(placed(kBigComma, 196, 190));
    s[14] = withNotice(placed(kBigComma, 236, 190));
    // The "Loading" label: fades in, waits and fades out on interrupt 1.
    s[18] = {
        instr(SPRTOP_SPRITE, 0, {i(kAsciiLoading)}),
        instr(SPRTOP_ALPHA, 0, {i(0)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(30), i(0), i(255)}),
        instr(SPRTOP_WAIT, 30),
        instr(SPRTOP_LABEL, 0, {i(1)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(15), i(0), i(0)}),
        instr(SPRTOP_END, 15),
    };
    // The backdrop of the title's text screens: the whole screen dimmed, so
    // that their texts read on any background; interrupt 1 lifts it.
    s[20] = {
        instr(SPRTOP_SPRITE, 0, {i(kAsciiWhite)}),
        instr(SPRTOP_POS, 0, {f(320), f(240), f(0)}),
        instr(SPRTOP_SCALE, 0, {f(40), f(30)}),
        instr(SPRTOP_COLOR, 0, {i(0), i(0), i(8)}),
        instr(SPRTOP_ALPHA, 0, {i(0)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(10), i(0), i(96)}),
        instr(SPRTOP_WAIT, 0),
        instr(SPRTOP_LABEL, 0, {i(1)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(10), i(0), i(0)}),
        instr(SPRTOP_END, 10),
    };
    return {font, loading};
}

}  // namespace

std::vector<uint8_t> asciiAnm() {
    Pen glyphs(monoFont(14, 700));
    Pen digits(samplecanvas::boldFont(kDigitSource));
    Pen smallGlyphs(monoFont(10, 400));
    Pen bigGlyphs(monoFont(16, 700));
    Pen word(monoFont(24, 700));
    if (!glyphs.ok() || !digits.ok() || !smallGlyphs.ok() || !bigGlyphs.ok() || !word.ok()) return {};
    return anmbuild::build(entries(glyphs, digits, smallGlyphs, bigGlyphs, word)).bytes;
}

}  // namespace sampleascii
