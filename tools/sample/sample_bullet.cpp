// The sample bullet.anm: sprites drawn as simple shapes in each bullet
// colour, and the scripts the game asks for by number.
//
// Sprite numbers (as the bullet-type table maps them):
//   0-303    16 x 16: bullet rows of 16 colours, type 16's three sprites
//            (256-258), appearance flashes (259-266), cancel bursts
//            (272-287) and the 16 colours of type 30 (288-303)
//   304-351  32 x 32: six large types in 8 colours
//   352-355  64 x 64: the huge type in 4 colours
//   356-413  16 x 16: the sprites of the types that map nothing (356-358),
//            the rectangle-cancel and graze sparks, generic sprites
//   414-421  32 x 32, 422-425 64 x 64: two more large types
//   426-495  16 x 16: type 28's row (460-475) and the laser bodies
//            (480-495)
//   496      16 x 16: the rising ribbon's band, a texture of its own
// Scripts 0-247 all live in the first entry.
#include "sample/sample_bullet.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/sprtanimfmt.hpp"
#include "core/sprtlib.hpp"
#include "game/play/bullet.hpp"
#include "sample/sample_effects.hpp"

namespace samplebullet {

namespace {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;

// ---------------------------------------------------------------------------
// Pictures

constexpr uint32_t kPalette16[16] = {0xA0A0A0, 0xFF3030, 0xFF8080, 0xA030C0, 0xFF40FF, 0x3040FF,
                                     0x60A0FF, 0x20C0C0, 0x80FFFF, 0x30C030, 0x80FF40, 0xB0FFB0,
                                     0xFFE020, 0xFFA020, 0xFFF0A0, 0xFFFFFF};
constexpr uint32_t kPalette8[8] = {0xA0A0A0, 0xFF3030, 0xA030C0, 0x3040FF, 0x20C0C0, 0x30C030, 0xFFE020, 0xFFFFFF};
constexpr uint32_t kPalette4[4] = {0xFF3030, 0x3040FF, 0x30C030, 0xFFE020};

enum class Shape {
    Ball,      // white core, coloured rim
    Dot,       // small and solid
    Ring,      // hollow
    Rice,      // narrow ellipse along the heading
    Bubble,    // pale inside, bright rim
    Crystal,   // diamond along the heading
    Kunai,     // arrowhead
    Drop,      // teardrop
    Amulet,    // upright rectangle
    Star,      // five points
    Triangle,  // pointing along the heading
    Spark,     // small cross
    Coin,      // disc with a square hole
    Heart,
    Orb,       // soft glow
    Needle,    // thin spike
    Bar,       // the laser body: a vertical beam
    Flash,     // soft ring (appearance)
    Burst,     // broken ring (cancel)
};

// Coverage (0..1) and whiteness (0..1) of a shape at (u, v) in [-1, 1],
// v growing downwards; the heading points to -v.
struct Sample {
    float alpha, white;
};

float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }
// A soft edge: 1 inside (d < 0), 0 outside, over a pixel-wide band.
float edge(float d, float px) { return clamp01(0.5f - d / px); }

Sample shade(Shape s, float u, float v, float px) {
    const float r = std::sqrt(u * u + v * v);
    switch (s) {
    case Shape::Ball: return {edge(r - 0.85f, px), clamp01(1.2f - r * 1.8f)};
    case Shape::Dot: return {edge(r - 0.55f, px), clamp01(0.8f - r * 1.6f)};
    case Shape::Ring: return {edge(std::fabs(r - 0.65f) - 0.2f, px), 0.2f};
    case Shape::Rice: {
        const float e = std::sqrt((u / 0.45f) * (u / 0.45f) + v * v * 0.8f);
        return {edge(e - 1.0f, px * 2.0f), clamp01(1.0f - e * 1.2f)};
    }
    case Shape::Bubble: return {edge(r - 0.9f, px) * (r > 0.7f ? 1.0f : 0.45f), r < 0.5f ? 0.6f : 0.0f};
    case Shape::Crystal: {
        const float d = std::fabs(u) / 0.5f + std::fabs(v) / 0.95f;
        return {edge(d - 1.0f, px * 2.0f), clamp01(1.0f - d * 1.5f)};
    }
    case Shape::Kunai: {
        // A blade tapering to the top, a short grip below.
        const float t = (v + 1.0f) / 1.4f;  // 0 at the tip
        const float blade = std::fabs(u) - 0.45f * std::min(1.0f, t);
        const float grip = std::max(std::fabs(u) - 0.15f, std::fabs(v - 0.7f) - 0.25f);
        const float d = v < 0.4f ? blade : grip;
        return {edge(std::max(d, std::fabs(v) - 0.95f), px), std::fabs(u) < 0.1f && v < 0.4f ? 0.7f : 0.1f};
    }
    case Shape::Drop: {
        const float d = v < 0.0f ? std::fabs(u) - 0.6f * (v + 0.95f) / 0.95f : r - 0.6f;
        return {edge(std::max(d, -v - 0.95f), px), clamp01(0.7f - r)};
    }
    case Shape::Amulet:
        return {edge(std::max(std::fabs(u) - 0.55f, std::fabs(v) - 0.85f), px),
                std::fabs(u) < 0.25f && std::fabs(v) < 0.5f ? 0.8f : 0.0f};
    case Shape::Star: {
        const float a = std::atan2(u, -v);
        const float k = std::cos(5.0f * a) * 0.5f + 0.5f;  // 1 at the points
        return {edge(r - (0.45f + 0.5f * k), px * 1.5f), clamp01(0.9f - r * 1.5f)};
    }
    case Shape::Triangle: {
        const float d = std::max(v - 0.7f, std::fabs(u) * 1.6f + (-v) * 0.9f - 0.9f);
        return {edge(d, px * 1.5f), 0.15f};
    }
    case Shape::Spark: {
        const float d = std::min(std::max(std::fabs(u) - 0.15f, std::fabs(v) - 0.9f),
                                 std::max(std::fabs(v) - 0.15f, std::fabs(u) - 0.9f));
        return {edge(d, px), 0.6f};
    }
    case Shape::Coin: {
        const float hole = std::max(std::fabs(u), std::fabs(v)) - 0.25f;
        return {edge(std::max(r - 0.85f, -hole), px), 0.25f};
    }
    case Shape::Heart: {
        const float x = std::fabs(u), y = -v * 1.1f + 0.25f;
        const float h = (x * x + y * y - 0.45f);
        const float d = h * h * h - x * x * y * y * y;
        return {d < 0.0f ? 1.0f : 0.0f, clamp01(0.6f - r)};
    }
    case Shape::Orb: return {clamp01(1.0f - r) * 1.4f > 1.0f ? 1.0f : clamp01(1.0f - r) * 1.4f, clamp01(0.8f - r * 1.6f)};
    case Shape::Needle: return {edge(std::fabs(u) - 0.22f * (1.0f - std::fabs(v)), px), 0.5f};
    case Shape::Bar: return {clamp01(1.0f - std::fabs(u)) , clamp01(1.0f - std::fabs(u) * 2.5f)};
    case Shape::Flash: return {clamp01(1.0f - std::fabs(r - 0.6f) * 3.0f), 0.5f};
    case Shape::Burst: {
        const float a = std::atan2(u, -v);
        const float gap = std::cos(8.0f * a) > 0.3f ? 1.0f : 0.0f;
        return {edge(std::fabs(r - 0.7f) - 0.15f, px) * gap, 0.3f};
    }
    }
    return {0.0f, 0.0f};
}

// One ARGB texture of square cells.
struct Atlas {
    int width, height, cell;
    std::vector<uint32_t> pixels;

    Atlas(int w, int h, int c) : width(w), height(h), cell(c), pixels(static_cast<size_t>(w) * h, 0) {}

    int columns() const { return width / cell; }

    // Draws a shape in cell n, coloured rgb.
    void draw(int n, Shape shape, uint32_t rgb) {
        const int x0 = (n % columns()) * cell, y0 = (n / columns()) * cell;
        const float px = 2.0f / static_cast<float>(cell);
        for (int y = 0; y < cell; ++y) {
            for (int x = 0; x < cell; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) * px - 1.0f;
                const float v = (static_cast<float>(y) + 0.5f) * px - 1.0f;
                const Sample s = shade(shape, u, v, px);
                const float a = clamp01(s.alpha), w = clamp01(s.white);
                if (a <= 0.0f) continue;
                auto channel = [&](int shift) {
                    const float c = static_cast<float>((rgb >> shift) & 0xFF);
                    return static_cast<uint32_t>(c + (255.0f - c) * w + 0.5f) & 0xFF;
                };
                pixels[static_cast<size_t>(y0 + y) * width + x0 + x] = static_cast<uint32_t>(a * 255.0f + 0.5f) << 24 |
                                                                       channel(16) << 16 | channel(8) << 8 | channel(0);
            }
        }
    }

    anmbuild::Entry entry(const std::string& name, int count) const {
        anmbuild::Texels t;
        t.format = anm::kFormatA8R8G8B8;
        t.width = static_cast<uint16_t>(width);
        t.height = static_cast<uint16_t>(height);
        t.bytes.reserve(pixels.size() * 4);
        for (uint32_t p : pixels)
            for (int k = 0; k < 4; ++k) t.bytes.push_back(static_cast<uint8_t>(p >> (8 * k)));
        anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, std::move(t), name);
        for (int n = 0; n < count; ++n) {
            const float c = static_cast<float>(cell);
            e.sprites.push_back({static_cast<float>((n % columns()) * cell), static_cast<float>((n / columns()) * cell), c, c});
        }
        return e;
    }
};

// The shape of each row of 16 small sprites (sprites 16 x row onwards).
constexpr Shape kSmallRows[16] = {Shape::Ball,    Shape::Dot,    Shape::Ring,   Shape::Ring,
                                  Shape::Rice,    Shape::Bubble, Shape::Crystal, Shape::Kunai,
                                  Shape::Drop,    Shape::Amulet, Shape::Star,   Shape::Triangle,
                                  Shape::Spark,   Shape::Coin,   Shape::Heart,  Shape::Orb};

// ---------------------------------------------------------------------------
// Scripts

using anmbuild::Script;

constexpr int32_t kNoSprite = -1;
constexpr int32_t kEaseOut = 5;  // the interpolators' cubic ease-out

// Oriented shapes turn with the bullet's heading.
bool oriented(Shape s) {
    return s == Shape::Rice || s == Shape::Crystal || s == Shape::Kunai || s == Shape::Drop || s == Shape::Triangle ||
           s == Shape::Needle || s == Shape::Amulet;
}

// A bullet script: shows sprite `body` and waits; interrupt 2 starts it
// straight away, 7 and the labels behind it play the appearance (sprite
// `flash`, or the body growing) and set I0 when it ends, interrupt 1 the
// cancel animation (sprite `burst` when there is one), which ends the script.
Script bulletScript(int32_t body, int32_t flash, int32_t burst, bool turns) {
    Script s;
    if (turns) s.push_back(instr(SPRTOP_TURN_WITH_OWNER, 0, {i(1)}));
    s.push_back(instr(SPRTOP_SPRITE, 0, {i(body)}));
    s.push_back(instr(SPRTOP_WAIT, 0));
    s.push_back(instr(SPRTOP_LABEL, 0, {i(2)}));
    s.push_back(instr(SPRTOP_SPRITE, 0, {i(body)}));
    s.push_back(instr(SPRTOP_WAIT, 0));
    // Appearance variants 0-5: 8, 16, 4, 12, 24 and 30 frames; any other
    // interrupt plays the first one, so that no bullet keeps appearing.
    const int16_t frames[7] = {8, 16, 4, 12, 24, 30, 8};
    for (int k = 0; k < 7; ++k) {
        s.push_back(instr(SPRTOP_LABEL, 0, {i(k < 6 ? 7 + k : -1)}));
        s.push_back(instr(SPRTOP_SPRITE, 0, {i(flash != kNoSprite ? flash : body)}));
        s.push_back(instr(SPRTOP_SCALE, 0, {f(2.5f), f(2.5f)}));
        s.push_back(instr(SPRTOP_ALPHA, 0, {i(64)}));
        s.push_back(instr(SPRTOP_SCALE_TO, 0, {i(frames[k]), i(0), f(1.0f), f(1.0f)}));
        s.push_back(instr(SPRTOP_ALPHA_TO, 0, {i(frames[k]), i(0), i(255)}));
        s.push_back(instr(SPRTOP_SPRITE, frames[k], {i(body)}));
        s.push_back(instr(SPRTOP_ISET, frames[k], {anmbuild::var(SPRTVAR_I0), i(1)}));
        s.push_back(instr(SPRTOP_WAIT, frames[k]));
    }
    s.push_back(instr(SPRTOP_LABEL, 0, {i(1)}));
    if (burst != kNoSprite) s.push_back(instr(SPRTOP_SPRITE, 0, {i(burst)}));
    s.push_back(instr(SPRTOP_SCALE_TO, 0, {i(12), i(0), f(1.8f), f(1.8f)}));
    s.push_back(instr(SPRTOP_ALPHA_TO, 0, {i(12), i(0), i(0)}));
    s.push_back(instr(SPRTOP_END, 12));
    return s;
}

// A one-shot effect: grows and fades, then ends.
Script burstScript(int32_t sprite, int16_t frames, float scale) {
    return {instr(SPRTOP_SPRITE, 0, {i(sprite)}),
            instr(SPRTOP_BLEND, 0, {i(1)}),
            instr(SPRTOP_SCALE_TO, 0, {i(frames), i(0), f(scale), f(scale)}),
            instr(SPRTOP_ALPHA_TO, 0, {i(frames), i(0), i(0)}),
            instr(SPRTOP_END, frames)};
}

// An enemy's death: a glowing `orb` that opens out and fades, and `sparks`
// children of script `spark` flying apart from it; all of it gone after
// `frames`.
Script deathScript(int32_t orb, int32_t spark, int sparks, int16_t frames) {
    Script s = {instr(SPRTOP_SPRITE, 0, {i(orb)}),
                instr(SPRTOP_BLEND, 0, {i(1)}),
                instr(SPRTOP_SCALE, 0, {f(1.0f), f(1.0f)}),
                instr(SPRTOP_SCALE_TO, 0, {i(frames), i(kEaseOut), f(4.0f), f(4.0f)}),
                instr(SPRTOP_ALPHA_TO, 0, {i(frames), i(0), i(0)})};
    for (int k = 0; k < sparks; ++k) s.push_back(instr(SPRTOP_CHILD, 0, {i(spark)}));
    s.push_back(instr(SPRTOP_END, frames));
    return s;
}

// A sprite that stays until interrupt 1 fades it out.
Script holdScript(int32_t sprite, bool additive) {
    Script s = {instr(SPRTOP_SPRITE, 0, {i(sprite)})};
    if (additive) s.push_back(instr(SPRTOP_BLEND, 0, {i(1)}));
    s.push_back(instr(SPRTOP_WAIT, 0));
    s.push_back(instr(SPRTOP_LABEL, 0, {i(-1)}));
    s.push_back(instr(SPRTOP_WAIT, 0));
    s.push_back(instr(SPRTOP_LABEL, 0, {i(1)}));
    s.push_back(instr(SPRTOP_ALPHA_TO, 0, {i(16), i(0), i(0)}));
    s.push_back(instr(SPRTOP_END, 16));
    return s;
}

// The shape each bullet type's own sprites are drawn in.
Shape typeShape(int32_t type) {
    if (type <= 15) return kSmallRows[type == 2 ? 1 : (type <= 1 ? 0 : type)];
    switch (type) {
    case 16: return Shape::Coin;
    case 17: return Shape::Orb;
    case 18: return Shape::Bubble;
    case 19: return Shape::Ball;
    case 20: return Shape::Heart;
    case 21: return Shape::Kunai;
    case 22: return Shape::Star;
    case 23: return Shape::Star;
    case 24: return Shape::Amulet;
    case 25: return Shape::Ring;
    case 26: return Shape::Orb;
    case 27: return Shape::Bubble;
    case 28: return Shape::Needle;
    case 29: return Shape::Spark;
    default: return Shape::Crystal;  // 30
    }
}

// Sprites of the types whose scripts name their sprites themselves.
constexpr int32_t kSpriteType23 = 356;
constexpr int32_t kSpriteType24 = 357;
constexpr int32_t kSpriteType29 = 358;
constexpr int32_t kSpriteRectCancel = 359;
constexpr int32_t kSpriteGraze = 360;
constexpr int32_t kSpriteDot = 267;    // white, for tinting
constexpr int32_t kSpriteOrbs = 240;   // the orb row, by colour
constexpr int32_t kGenericFirst = 361;
constexpr int32_t kGenericCount = 53;  // 361-413
constexpr int32_t kSpriteRibbon = 496;
constexpr int32_t kRibbonScript = 210;
constexpr uint32_t kRibbonRgb = 0xFF80B0;

}  // namespace

std::vector<anmbuild::Entry> bulletAnm() {
    // --- Pictures
    Atlas small(256, 512, 16);  // sprites 0-303
    for (int row = 0; row < 16; ++row)
        for (int c = 0; c < 16; ++c) small.draw(row * 16 + c, kSmallRows[row], kPalette16[c]);
    small.draw(256, Shape::Coin, kPalette16[0]);
    small.draw(257, Shape::Coin, kPalette16[12]);
    small.draw(258, Shape::Coin, kPalette16[1]);
    for (int k = 0; k < 8; ++k) small.draw(259 + k, Shape::Flash, kPalette8[k]);
    for (int k = 267; k < 272; ++k) small.draw(k, Shape::Dot, 0xFFFFFF);
    for (int c = 0; c < 16; ++c) small.draw(272 + c, Shape::Burst, kPalette16[c]);
    for (int c = 0; c < 16; ++c) small.draw(288 + c, Shape::Crystal, kPalette16[c]);

    Atlas large(256, 256, 32);  // sprites 304-351
    for (int t = 0; t < 6; ++t)
        for (int c = 0; c < 8; ++c) large.draw(t * 8 + c, typeShape(17 + t), kPalette8[c]);
    Atlas huge(128, 128, 64);  // 352-355
    for (int c = 0; c < 4; ++c) huge.draw(c, Shape::Orb, kPalette4[c]);
    Atlas misc(128, 128, 16);  // 356-413
    misc.draw(kSpriteType23 - 356, Shape::Star, 0xFFFFFF);
    misc.draw(kSpriteType24 - 356, Shape::Amulet, 0xC0C0C0);
    misc.draw(kSpriteType29 - 356, Shape::Spark, 0xFFFFFF);
    misc.draw(kSpriteRectCancel - 356, Shape::Burst, 0xFFFFFF);
    misc.draw(kSpriteGraze - 356, Shape::Spark, 0xFFFFE0);
    for (int k = 0; k < kGenericCount; ++k)
        misc.draw(kGenericFirst - 356 + k, kSmallRows[k % 16], kPalette16[(k * 5) % 16]);
    Atlas large2(128, 64, 32);  // 414-421
    for (int c = 0; c < 8; ++c) large2.draw(c, typeShape(25), kPalette8[c]);
    Atlas huge2(128, 128, 64);  // 422-425
    for (int c = 0; c < 4; ++c) huge2.draw(c, typeShape(27), kPalette4[c]);
    Atlas tail(128, 256, 16);  // 426-495
    for (int k = 426; k < 460; ++k) tail.draw(k - 426, Shape::Dot, kPalette16[k % 16]);
    for (int c = 0; c < 16; ++c) tail.draw(460 - 426 + c, Shape::Needle, kPalette16[c]);
    for (int k = 476; k < 480; ++k) tail.draw(k - 426, Shape::Dot, 0xFFFFFF);
    for (int c = 0; c < 16; ++c) tail.draw(480 - 426 + c, Shape::Bar, kPalette16[c]);

    // The rising ribbon's band (496): a texture of its own, so that the
    // strip's texture rows, which run on past one picture's height, wrap
    // around the same band.
    Atlas ribbon(16, 16, 16);
    ribbon.draw(0, Shape::Bar, kRibbonRgb);

    std::vector<anmbuild::Entry> entries = {small.entry("bullet16", 304), large.entry("bullet32", 48),
                                            huge.entry("bullet64", 4),    misc.entry("misc16", 58),
                                            large2.entry("bullet32b", 8), huge2.entry("bullet64b", 4),
                                            tail.entry("tail16", 70),     ribbon.entry("ribbon16", 1)};

    // --- Scripts: everything not named below holds a generic sprite.
    std::vector<Script> scripts(kScriptCount);
    for (int32_t n = 0; n < kScriptCount; ++n) scripts[n] = holdScript(kGenericFirst + n % kGenericCount, false);

    // The bullet types (sprites 0, 1 and 2 are mapped by the table).
    for (int32_t type = 0; type < kBulletTypeCount; ++type) {
        const BulletTypeInf& t = g_bulletTypeTable[type];
        const bool maps = t.m_sprites[0][0] >= 0;
        int32_t body = 0, flash = kNoSprite, burst = kNoSprite;
        if (!maps) {
            body = type == 23 ? kSpriteType23 : type == 24 ? kSpriteType24 : kSpriteType29;
            flash = 259;
            burst = 272;
        } else {
            if (t.m_sprites[0][1] != 0) flash = 1;
            if (t.m_sprites[0][2] != 0) burst = 2;
        }
        scripts[t.m_script] = bulletScript(body, flash, burst, oriented(typeShape(type)));
    }
    // Cancel effects: scripts 4 + 2 x colour (the other classes use some of
    // the same numbers).
    for (int c = 0; c < 16; ++c) scripts[4 + 2 * c] = burstScript(272 + c, 16, 2.0f);
    // Laser origins (53 + colour) and curve-laser bodies (217 + type, whose
    // sprite the laser maps to 480 + colour).
    for (int c = 0; c < 16; ++c) scripts[53 + c] = holdScript(272 + c, true);
    for (int t = 0; t < kBulletTypeCount; ++t) scripts[217 + t] = holdScript(0, true);
    scripts[kBulletRectCancelScript] = burstScript(kSpriteRectCancel, 20, 2.5f);
    // The player's graze spark, hit flashes and the items' one-shot sprites.
    scripts[144] = burstScript(kSpriteGraze, 16, 0.5f);
    // The miss: a flash that opens into a ring, and its sparks flying apart.
    scripts[79] = sampleeffects::ring(0xFF90B8, 12.0f, 150.0f, 36, 230);
    scripts[80] = sampleeffects::spark(kSpriteGraze, 0xFFD8E8, 20.0f, 170.0f, 36);
    // Enemy deaths (81, 84, 87, 90 by the enemy's colour), each bursting in
    // its colour with sparks of the script after it; its children go with
    // it, so the sparks end first.
    constexpr struct {
        int32_t script;
        int colour;  // of the sixteen, for the glowing orb
        uint32_t rgb;
    } kDeaths[] = {{81, 1, 0xFF6060}, {84, 5, 0x6080FF}, {87, 9, 0x60E060}, {90, 12, 0xFFE040}};
    for (const auto& d : kDeaths) {
        scripts[d.script] = deathScript(kSpriteOrbs + d.colour, d.script + 1, 8, 24);
        scripts[d.script + 1] = sampleeffects::spark(kSpriteDot, d.rgb, 16.0f, 56.0f, 20, 0.8f);
    }
    // A card's start: a white flash over the whole field.
    scripts[137] = {instr(SPRTOP_SPRITE, 0, {i(266)}),
                    instr(SPRTOP_BLEND, 0, {i(1)}),
                    instr(SPRTOP_POS, 0, {f(224.0f), f(240.0f), f(0.0f)}),
                    instr(SPRTOP_SCALE, 0, {f(4.0f), f(4.0f)}),
                    instr(SPRTOP_SCALE_TO, 0, {i(30), i(kEaseOut), f(30.0f), f(30.0f)}),
                    instr(SPRTOP_ALPHA_TO, 0, {i(30), i(0), i(0)}),
                    instr(SPRTOP_END, 30)};
    scripts[100] = burstScript(kSpriteGraze, 20, 2.0f);
    for (int c = 0; c < 6; ++c) scripts[201 + c] = burstScript(kGenericFirst + c, 30, 1.5f);
    scripts[208] = burstScript(kSpriteRectCancel, 30, 4.0f);
    // The rising ribbon of the first character's type A bomb: its effect
    // fills the vertex block, which the script draws as one strip (render
    // mode 12), glowing.
    scripts[kRibbonScript] = {instr(SPRTOP_SPRITE, 0, {i(kSpriteRibbon)}), instr(SPRTOP_RENDER_MODE, 0, {i(12)}),
                              instr(SPRTOP_BLEND, 0, {i(1)}), instr(SPRTOP_WAIT, 0)};

    entries[0].scripts = std::move(scripts);
    return entries;
}

}  // namespace samplebullet
