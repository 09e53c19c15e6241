/*
 * Draws the title screen's picture sheet and the character pictures entirely in code. A shape is a
 * signed distance in pixels, negative inside; layer() turns it into soft coverage, adds an outline
 * and asks a shade function for the colour. portrait() and playerFigure() describe their shapes in
 * units of the picture's width and paint from back to front, so the order of their layer calls
 * decides what covers what. Strands, clouds and hills come from hashed noise, which gives the same
 * picture for the same arguments. titleArtEntry() places background, portraits and logo on one
 * canvas and cuts it into sprites.
 */
#include "sample/sample_art.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sampleart {

using samplecanvas::Canvas;

// Takes 0xRRGGBB and ignores the top byte, so an alpha value there is lost. Channels become 0 to
// 1.
Rgb rgb(uint32_t p) {
    return {float(p >> 16 & 255) / 255.0f, float(p >> 8 & 255) / 255.0f, float(p & 255) / 255.0f};
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Clamps each channel first, so shades may run past 1 while they are being mixed and scaled.
// Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The top byte stays zero;
// whoever needs an opaque pixel must set it.
uint32_t pack(Rgb c) {
    auto b = [](float v) { return static_cast<uint32_t>(clamp01(v) * 255.0f + 0.5f); };
    return b(c.r) << 16 | b(c.g) << 8 | b(c.b);
}

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scale(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// The edges must differ, or the division has no meaning. The result is flat at both ends, which is
// why the noise functions use it as their blend weight: neighbouring cells join without a visible
// crease.
float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// A fixed pseudo-random value for a lattice point, both ends of 0 to 1 included. The arithmetic is
// unsigned, so it wraps for negative coordinates as well. Only 24 bits are kept because a float
// holds that many exactly.
float hash01(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

// Value noise: hashes the four lattice corners around the point, blends along x on the upper and
// lower edge, then between the two along y. At whole coordinates the result is the corner's own
// hash. floor, not a cast, picks the cell, so negative coordinates do not fold around zero.
float noise(float x, float y, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = smoothstep(0.0f, 1.0f, x - fx), ty = smoothstep(0.0f, 1.0f, y - fy);
    const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Sums octaves of doubled frequency and halved weight, then divides by the weights used, so the
// result stays within 0 to 1. Three octaves weigh 0.5 + 0.25 + 0.125 = 0.875. Each octave has its
// own seed, or the same lattice values would show again at half the size. At least one octave is
// needed, else this is 0 / 0.
float fbm(float x, float y, uint32_t seed, int octaves) {
    float sum = 0, weight = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += noise(x, y, seed + static_cast<uint32_t>(o) * 101u) * weight;
        total += weight;
        x *= 2.0f;
        y *= 2.0f;
        weight *= 0.5f;
    }
    return sum / total;
}

namespace {

// As noise(), but lattice indices wrap at period, which must be positive. The corners at ix + 1
// and iy + 1 wrap on their own, so the last cell blends back into the first.
float noiseTiled(float x, float y, int period, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    // The remainder of a negative number is negative in C++, hence the second step: for period 4,
    // -1 gives -1 + 4 = 3.
    auto wrap = [period](int v) { return ((v % period) + period) % period; };
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = smoothstep(0.0f, 1.0f, x - fx), ty = smoothstep(0.0f, 1.0f, y - fy);
    const float a = hash01(wrap(ix), wrap(iy), seed), b = hash01(wrap(ix + 1), wrap(iy), seed);
    const float c = hash01(wrap(ix), wrap(iy + 1), seed), d = hash01(wrap(ix + 1), wrap(iy + 1), seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

}  // namespace

float fbmTiled(float x, float y, int period, uint32_t seed, int octaves) {
    float sum = 0, weight = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += noiseTiled(x, y, period, seed + static_cast<uint32_t>(o) * 101u) * weight;
        total += weight;
        x *= 2.0f;
        y *= 2.0f;
        // The period doubles along with the coordinates, so every octave still repeats over the
        // caller's period. With period 4, x = 4 has become 8 in the second octave, where the
        // lattice wraps at 8.
        period *= 2;
        weight *= 0.5f;
    }
    return sum / total;
}

float sdEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    // Scaled circle distance: exact on the axes, close enough for soft edges.
    const float u = (x - cx) / rx, v = (y - cy) / ry;
    // k is 1 on the edge. Dividing k - 1 by the length of its gradient, which is grad / k, turns
    // it into a distance. With radii 2 and 1, a point 3 to the side has k = 1.5 and grad = 0.75,
    // so 0.5 * 1.5 / 0.75 = 1.
    const float k = std::sqrt(u * u + v * v);
    const float grad = std::sqrt(u * u / (rx * rx) + v * v / (ry * ry));
    // The gradient vanishes at the centre, so the distance there is given directly as the smaller
    // radius.
    return k < 1e-4f ? -std::min(rx, ry) : (k - 1.0f) * k / std::max(grad, 1e-6f);
}

// hw and hh are half sizes that include the rounded corners. The box is shrunk by radius,
// measured, and grown again. With hw = 10 and radius = 3, a point 12 to the side on the middle row
// gives qx = 5, and 5 - 3 = 2 outside. The min term supplies the negative distance inside.
float sdBox(float x, float y, float cx, float cy, float hw, float hh, float radius) {
    const float qx = std::fabs(x - cx) - hw + radius, qy = std::fabs(y - cy) - hh + radius;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Paints one shape within the given rectangle, clipped to the canvas; whatever of the shape lies
// outside the rectangle is cut off. Both d and shade receive pixel centres in canvas coordinates,
// and d must answer in pixels, or edges and outlines get the wrong width.
void layer(Canvas& c, int x0, int y0, int w, int h, const Distance& d, const Shade& shade, float outline, Rgb ink,
           float alpha) {
    for (int y = std::max(y0, 0); y < std::min(y0 + h, c.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + w, c.width); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float dist = d(px, py);
            if (dist > outline + 1.0f) continue;
            // Coverage falls from 1 to 0 over the one pixel around the edge: a distance of -0.5
            // gives 1, 0 gives 0.5 and 0.5 gives 0.
            const float fill = clamp01(0.5f - dist);
            if (outline > 0.0f) {
                // The outline lies outside the shape and gives way where the fill covers. It goes
                // down before the fill, so the soft edge blends into ink and not into the layer
                // below.
                const float rim = clamp01(outline + 0.5f - dist) * (1.0f - fill);
                if (rim > 0.0f) c.over(x, y, pack(ink), static_cast<uint32_t>(rim * alpha * 255.0f));
            }
            if (fill > 0.0f) c.over(x, y, pack(shade(px, py)), static_cast<uint32_t>(fill * alpha * 255.0f));
        }
}

// ---------------------------------------------------------------------------
// Portraits

namespace {

// The traits that set one character apart, with colours as 0xRRGGBB. portrait() and playerFigure()
// read the same entry, so a change here shows in both pictures.
struct Look {
    uint32_t card0, card1;   // the card's gradient, top to bottom
    uint32_t hair, hairLight;
    uint32_t eye;
    uint32_t cloth, trim;
    int hairStyle;           // 0 long, 1 bob, 2 twin tails
    int ornament;            // 0 ribbon, 1 star pin, 2 headband
};

constexpr Look kLooks[3] = {
    {0x3A0E1C, 0x9A3048, 0x9E2E24, 0xE8704E, 0xD08A20, 0xC8303C, 0xFFFFFF, 0, 0},  // Havri
    {0x120E1C, 0x4A3A20, 0x2A2232, 0x6A5A8A, 0xE8B830, 0x26222A, 0xF0C840, 1, 1},  // Ostiva
    {0x0C1E40, 0x3A70B0, 0x9CC0EC, 0xEAF4FF, 0x3A7AE0, 0x3466C8, 0xD8ECFF, 2, 2},  // Pirel
};

constexpr uint32_t kSkin = 0xF8DCC8, kSkinShade = 0xE0A898, kLine = 0x2A1420;

}  // namespace

// Draws a character's card in the given rectangle; an unknown character number is clamped to the
// nearest known one. All sizes follow from w, while h only decides how far down the drawing
// reaches.
void portrait(Canvas& c, int x0, int y0, int w, int h, int character) {
    const Look& look = kLooks[std::clamp(character, 0, 2)];
    const float s = float(w);  // one unit of the drawing: the card's width
    // Drawing units: x across [-0.5, 0.5], y down from 0 at the card's top.
    auto X = [&](float px) { return (px - float(x0)) / s - 0.5f; };
    auto Y = [&](float py) { return (py - float(y0)) / s; };
    auto ellipse = [&](float cx, float cy, float rx, float ry) {
        // The shape's numbers are copied because the returned Distance outlives this call. X and Y
        // are held by reference, so such a Distance must not leave portrait(). The factor s turns
        // drawing units into the pixels that layer() expects.
        return Distance([=, &X, &Y](float px, float py) { return sdEllipse(X(px), Y(py), cx, cy, rx, ry) * s; });
    };
    auto flat = [](uint32_t p) { return Shade([=](float, float) { return rgb(p); }); };
    const float outline = std::max(1.0f, s / 80.0f);
    const Rgb line = rgb(kLine);
    const float bottom = float(h) / s;

    // The card: a gradient with a glow behind the head, a light rim.
    const float rimWidth = std::max(1.5f, s / 48.0f), inset = (rimWidth + 0.5f) / s;
    layer(c, x0, y0, w, h,
          [&](float px, float py) {
              // The rim is painted outside the box, so the box is pulled in by the rim's width
              // plus the half pixel of its soft edge. For w = 96 the rim is 2 pixels and the inset
              // 2.5, and the rim fades out exactly at the card's border.
              return sdBox(X(px), Y(py), 0.0f, bottom / 2, 0.5f - inset, bottom / 2 - inset, 0.06f) * s;
          },
          [&](float px, float py) {
              const float u = X(px), v = Y(py);
              Rgb base = mix(rgb(look.card0), rgb(look.card1), clamp01(v / bottom));
              const float glow = clamp01(1.0f - std::hypot(u, v - 0.6f) / 0.55f);
              base = mix(base, rgb(look.hairLight), glow * glow * 0.35f);
              // About 0.8 percent of the pixels pass this threshold. The hash takes canvas
              // coordinates, so the pattern changes with the card's position.
              const float sparkle = hash01(int(px), int(py), 7u + character) > 0.992f ? 0.5f : 0.0f;
              return mix(base, rgb(0xFFFFFF), sparkle * (1.0f - glow));
          },
          rimWidth, rgb(look.trim));

    auto hairShade = [&](float px, float py) {
        const float u = X(px), v = Y(py);
        // The noise runs far faster across than down, which stretches it into upright strands.
        const float strands = fbm(u * 28.0f, v * 3.0f, 11u + character, 3);
        Rgb base = mix(rgb(look.hair), rgb(look.hairLight), clamp01(0.15f + (0.3f - u) * 0.35f - (v - 0.5f) * 0.3f));
        base = scale(base, 0.78f + 0.4f * strands);
        // The sheen band across the crown.
        const float band = std::exp(-std::pow((std::hypot(u * 0.9f, v - 0.62f) - 0.27f) / 0.025f, 2.0f));
        return mix(base, rgb(0xFFFFFF), band * 0.35f);
    };

    // Hair behind the head.
    Distance back = ellipse(0.0f, 0.56f, 0.35f, 0.38f);
    if (look.hairStyle == 0) {
        // b holds a copy of the plain ellipse. Reading back itself by reference would make the new
        // function call itself without end. Taking the smaller of two distances joins the shapes,
        // so one outline runs around both.
        back = [&, b = back](float px, float py) {
            return std::min(b(px, py), sdBox(X(px), Y(py), 0.0f, 1.0f, 0.34f, 0.42f, 0.12f) * s);
        };
    } else if (look.hairStyle == 2) {
        back = [&, b = back](float px, float py) {
            const float u = X(px), v = Y(py);
            const float tails = std::min(sdEllipse(u, v, -0.38f, 0.92f, 0.11f, 0.34f),
                                         sdEllipse(u, v, 0.38f, 0.92f, 0.11f, 0.34f)) * s;
            return std::min(b(px, py), tails);
        };
    }
    // Has to come before the shoulders, neck and face, which cover its middle.
    layer(c, x0, y0, w, h, back, hairShade, outline, line);

    // Shoulders, collar and neck.
    layer(c, x0, y0, w, h, [&](float px, float py) { return sdBox(X(px), Y(py), 0.0f, 1.36f, 0.44f, 0.3f, 0.18f) * s; },
          [&](float px, float py) {
              const float u = X(px), v = Y(py);
              // Brightness swings between 0.75 and 0.95; the v term slants the folds.
              const float fold = 0.85f + 0.2f * std::sin(u * 18.0f + v * 4.0f) * 0.5f;
              return scale(rgb(look.cloth), fold * (1.05f - 0.35f * clamp01(u + 0.2f)));
          },
          outline, line);
    for (float side : {-1.0f, 1.0f})
        layer(c, x0, y0, w, h, ellipse(side * 0.1f, 1.13f, 0.12f, 0.065f), flat(look.trim), outline, line);
    layer(c, x0, y0, w, h, [&](float px, float py) { return sdBox(X(px), Y(py), 0.0f, 0.96f, 0.07f, 0.12f, 0.03f) * s; },
          [&](float px, float) { return mix(rgb(kSkin), rgb(kSkinShade), clamp01(0.6f + X(px) * 2.0f)); }, outline,
          line);

    // The face: an egg a little narrower at the chin, lit from the left.
    layer(c, x0, y0, w, h,
          [&](float px, float py) {
              const float u = X(px), v = Y(py);
              // The horizontal radius shrinks below v = 0.7: at the chin, v = 0.93, it is 0.25 -
              // 0.23 * 0.4 = 0.158. The clamp keeps it at 0.15 or more, so it can never reach
              // zero.
              return sdEllipse(u, v, 0.0f, 0.64f, 0.25f - std::clamp(v - 0.7f, 0.0f, 0.25f) * 0.4f, 0.29f) * s;
          },
          [&](float px, float py) {
              const float u = X(px), v = Y(py);
              Rgb skin = mix(rgb(kSkin), rgb(kSkinShade), clamp01((u + 0.05f) * 1.6f + (v - 0.75f) * 1.5f));
              const float blush = std::max(std::exp(-std::pow(std::hypot(u - 0.13f, v - 0.76f) / 0.05f, 2.0f)),
                                           std::exp(-std::pow(std::hypot(u + 0.13f, v - 0.76f) / 0.05f, 2.0f)));
              return mix(skin, rgb(0xF08890), blush * 0.5f);
          },
          outline, line);

    // Eyes: lashes, white, iris with its gradient, pupil and two lights.
    for (float side : {-1.0f, 1.0f}) {
        const float ex = side * 0.1f, ey = 0.68f;
        layer(c, x0, y0, w, h, ellipse(ex, ey, 0.058f, 0.066f), flat(0xFFFFFF), outline * 1.2f, line);
        layer(c, x0, y0, w, h,
              [&, ex, ey](float px, float py) {
                  // The larger of two distances keeps only what lies in both shapes, so the iris
                  // cannot spill over the white of the eye.
                  return std::max(sdEllipse(X(px), Y(py), ex, ey + 0.008f, 0.044f, 0.058f),
                                  sdEllipse(X(px), Y(py), ex, ey, 0.058f, 0.066f)) * s;
              },
              [&, ey](float, float py) {
                  // Dark under the lid, lighter towards the lower edge, over 0.05 units to either
                  // side of the eye's centre.
                  return mix(scale(rgb(look.eye), 0.45f), mix(rgb(look.eye), rgb(0xFFFFFF), 0.35f),
                             clamp01((Y(py) - ey + 0.05f) / 0.1f));
              });
        layer(c, x0, y0, w, h, ellipse(ex, ey + 0.01f, 0.018f, 0.026f), flat(0x180C14));
        layer(c, x0, y0, w, h, ellipse(ex - 0.018f, ey - 0.018f, 0.014f, 0.014f), flat(0xFFFFFF));
        layer(c, x0, y0, w, h, ellipse(ex + 0.016f, ey + 0.03f, 0.007f, 0.007f), flat(0xFFFFFF), 0.0f, {}, 0.8f);
        // The upper lash: the top of the eye's rim, thick.
        layer(c, x0, y0, w, h,
              [&, ex, ey](float px, float py) {
                  const float u = X(px), v = Y(py);
                  // The absolute distance to an edge minus a half width leaves a band along that
                  // edge, here 0.024 units thick. The max below cuts it to the part above ey -
                  // 0.02. Brow, mouth and headband are made the same way.
                  const float ring = std::fabs(sdEllipse(u, v, ex, ey, 0.062f, 0.07f)) - 0.012f;
                  return std::max(ring, (v - ey + 0.02f)) * s;
              },
              flat(kLine));
        // The brow.
        layer(c, x0, y0, w, h,
              [&, ex](float px, float py) {
                  const float u = X(px), v = Y(py);
                  const float ring = std::fabs(sdEllipse(u, v, ex, 0.62f, 0.06f, 0.03f)) - 0.006f;
                  return std::max(ring, v - 0.605f) * s;
              },
              [&](float, float) { return scale(rgb(look.hair), 0.6f); });
    }
    // The mouth: a small smile.
    layer(c, x0, y0, w, h,
          [&](float px, float py) {
              const float u = X(px), v = Y(py);
              const float ring = std::fabs(sdEllipse(u, v, 0.0f, 0.79f, 0.035f, 0.02f)) - 0.005f;
              // Keeps the part of the ring below 0.795, just under its centre, so that only the
              // lower arc remains and the ends turn up.
              return std::max(ring, 0.795f - v) * s;
          },
          flat(0xA04050));

    // The fringe: the crown down to a jagged hairline over the brow.
    layer(c, x0, y0, w, h,
          [&](float px, float py) {
              const float u = X(px), v = Y(py);
              const float crown = sdEllipse(u, v, 0.0f, 0.55f, 0.3f, 0.27f);
              // The absolute sine meets zero in sharp points, which cut narrow gaps up between
              // rounded locks. The last term lowers the hairline to the sides: at u = 0.25 by
              // 0.0625 units.
              const float hairline = 0.58f + 0.045f * std::fabs(std::sin(u * 17.0f + 0.6f)) + std::fabs(u) * 0.25f;
              return std::max(crown, v - hairline) * s;
          },
          hairShade, outline, line);
    // Side locks in front of the ears.
    for (float side : {-1.0f, 1.0f})
        layer(c, x0, y0, w, h, ellipse(side * 0.262f, 0.76f, 0.04f, 0.2f), hairShade, outline, line);

    // Each one's ornament.
    if (look.ornament == 0) {
        for (float side : {-1.0f, 1.0f})
            layer(c, x0, y0, w, h,
                  [&, side](float px, float py) {
                      const float u = X(px) - side * 0.15f, v = Y(py) - 0.3f;
                      // Turns the point about the loop's own centre, by an angle of opposite sign
                      // on each side, so that the outer ends of both loops hang lower than the
                      // inner ones.
                      return sdEllipse(u * std::cos(0.5f * side) + v * std::sin(0.5f * side),
                                       v * std::cos(0.5f * side) - u * std::sin(0.5f * side), 0.0f, 0.0f, 0.13f,
                                       0.07f) * s;
                  },
                  [&](float px, float py) {
                      return mix(rgb(0xFF5060), rgb(0xA01828), clamp01((Y(py) - 0.26f) * 8.0f + X(px) * 0.5f));
                  },
                  outline, line);
        // The knot comes after both loops to hide where they meet.
        layer(c, x0, y0, w, h, ellipse(0.0f, 0.3f, 0.05f, 0.05f), flat(0xE03040), outline, line);
    } else if (look.ornament == 1) {
        layer(c, x0, y0, w, h,
              [&](float px, float py) {
                  const float u = X(px) - 0.2f, v = Y(py) - 0.4f;
                  const float a = std::atan2(v, u), r = std::hypot(u, v);
                  // The radius varies five times around the circle, between 0.0055 and 0.055
                  // units. r - star is measured along the ray from the centre and not straight to
                  // the edge, so the outline comes out thinner on the steep flanks of the points.
                  const float star = 0.055f * (0.55f + 0.45f * std::cos(5.0f * a));
                  return (r - star) * s;
              },
              [&](float px, float py) {
                  return mix(rgb(0xFFF4B0), rgb(look.trim), clamp01(std::hypot(X(px) - 0.2f, Y(py) - 0.4f) / 0.06f));
              },
              outline, line);
    } else {
        layer(c, x0, y0, w, h,
              [&](float px, float py) {
                  const float u = X(px), v = Y(py);
                  const float band = std::fabs(sdEllipse(u, v, 0.0f, 0.6f, 0.3f, 0.27f)) - 0.018f;
                  return std::max(band, v - 0.5f) * s;
              },
              flat(look.trim), outline, line);
        layer(c, x0, y0, w, h, ellipse(0.0f, 0.335f, 0.035f, 0.04f),
              [&](float px, float py) {
                  return mix(rgb(0xFFFFFF), rgb(look.eye), clamp01(std::hypot(X(px) + 0.01f, Y(py) - 0.325f) / 0.04f));
              },
              outline, line);
    }
}

// Draws the character from behind, using the same looks as portrait() but simpler shapes and a
// fixed outline of one pixel.
void playerFigure(Canvas& c, int x0, int y0, int w, int h, int character, float lean) {
    const Look& look = kLooks[std::clamp(character, 0, 2)];
    const float s = float(w);
    // u across [-0.5, 0.5]; v down from 0 at the top; the upper body leans.
    auto U = [&](float px, float py) {
        const float v = (py - float(y0)) / s;
        // The shift grows with height above v = 1.3: for lean 1 it is 0.156 of the width at the
        // top and nothing at the feet, which stay in place. A positive lean moves the picture to
        // the right.
        return (px - float(x0)) / s - 0.5f - lean * std::max(0.0f, 1.3f - v) * 0.12f;
    };
    auto V = [&](float py) { return (py - float(y0)) / s; };
    const Rgb line = rgb(kLine);
    // Lets shapes and shades work in leaned units, so nothing below has to know about lean or
    // pixels. The functions are held by reference, which is enough because layer() has finished
    // with them when it returns.
    auto lay = [&](const std::function<float(float, float)>& d, const std::function<Rgb(float, float)>& shade) {
        layer(c, x0, y0, w, h, [&](float px, float py) { return d(U(px, py), V(py)) * s; },
              [&](float px, float py) { return shade(U(px, py), V(py)); }, 1.0f, line);
    };
    auto lit = [](Rgb base, float u, float v, float cy) {
        // Light comes from the left: at v = cy the factor falls from 1.1 at u = -0.3 to 0.68 at u
        // = 0.3.
        return scale(base, 1.1f - 0.7f * clamp01(u + 0.3f) - 0.2f * (v - cy));
    };
    const Rgb hair = rgb(look.hair), cloth = rgb(look.cloth), trim = rgb(look.trim);

    // Feet, the arms behind the dress, the dress with its hem.
    for (float side : {-1.0f, 1.0f})
        lay([=](float u, float v) { return sdEllipse(u, v, side * 0.09f, 1.38f, 0.07f, 0.06f); },
            [](float, float) { return rgb(0x2A2030); });
    for (float side : {-1.0f, 1.0f}) {
        lay([=](float u, float v) { return sdEllipse(u, v, side * 0.25f, 0.86f, 0.08f, 0.16f); },
            [&](float u, float v) { return lit(cloth, u, v, 0.86f); });
        lay([=](float u, float v) { return sdEllipse(u, v, side * 0.29f, 1.0f, 0.06f, 0.06f); },
            [](float, float) { return rgb(kSkin); });
    }
    lay([](float u, float v) {
            const float t = clamp01((v - 0.66f) / 0.66f);
            // Three limits joined by max: the slanted sides, the waist at 0.66 and the hem at
            // 1.32. The half width grows from 0.15 to 0.37 between them.
            return std::max({std::fabs(u) - (0.15f + 0.22f * t), 0.66f - v, v - 1.32f});
        },
        [&](float u, float v) {
            const float hem = smoothstep(1.2f, 1.24f, v);
            return mix(lit(cloth, u, v, 1.0f), trim, hem);
        });
    // The head from behind: the hair, each one's style and ornament.
    auto head = [](float u, float v) { return sdEllipse(u, v, 0.0f, 0.42f, 0.3f, 0.3f); };
    auto hairShade = [&](float u, float v) {
        const float strands = fbm(u * 30.0f, v * 4.0f, 31u + character, 2);
        return scale(mix(hair, rgb(look.hairLight), clamp01(0.45f - u - (v - 0.3f) * 0.8f)), 0.8f + 0.35f * strands);
    };
    // Hair and head are joined into one shape in each branch, so no outline is drawn between them.
    // Style 1 is handled by the last branch.
    if (look.hairStyle == 0)
        lay([&](float u, float v) { return std::min(head(u, v), sdBox(u, v, 0.0f, 0.8f, 0.26f, 0.3f, 0.1f)); },
            hairShade);
    else if (look.hairStyle == 2)
        lay([&](float u, float v) {
                return std::min({head(u, v), sdEllipse(u, v, -0.33f, 0.72f, 0.09f, 0.24f),
                                 sdEllipse(u, v, 0.33f, 0.72f, 0.09f, 0.24f)});
            },
            hairShade);
    else
        lay([&](float u, float v) { return std::min(head(u, v), sdEllipse(u, v, 0.0f, 0.6f, 0.28f, 0.14f)); },
            hairShade);
    if (look.ornament == 0) {
        for (float side : {-1.0f, 1.0f})
            lay([=](float u, float v) { return sdEllipse(u, v, side * 0.14f, 0.14f, 0.13f, 0.07f); },
                [](float u, float) { return mix(rgb(0xFF5060), rgb(0xA01828), clamp01(u + 0.5f)); });
    } else if (look.ornament == 1) {
        lay([](float u, float v) {
                const float x = u - 0.17f, y = v - 0.22f;
                return std::hypot(x, y) - 0.07f * (0.55f + 0.45f * std::cos(5.0f * std::atan2(y, x)));
            },
            [&](float, float) { return trim; });
    } else {
        lay([](float u, float v) { return std::max(std::fabs(sdEllipse(u, v, 0.0f, 0.42f, 0.3f, 0.3f)) - 0.035f, v - 0.3f); },
            [&](float, float) { return trim; });
    }
}

// ---------------------------------------------------------------------------
// Title

void titleBackground(Canvas& c, int x0, int y0) {
    constexpr int kW = 640, kH = 480;
    constexpr float kHorizon = 318.0f, kMoonX = 588.0f, kMoonY = 62.0f, kMoonR = 34.0f;
    const Rgb top = rgb(0x060A22), mid = rgb(0x1E1A52), low = rgb(0x7A3A6A), rim = rgb(0xE8906A);
    // Gives the sky's colour at any point without hills or the moon's disc. The lake calls it
    // again for its reflection, so changes here show up in the water too.
    auto sky = [&](float x, float y) {
        const float t = clamp01(y / kHorizon);
        Rgb col = t < 0.55f ? mix(top, mid, t / 0.55f)
                            : (t < 0.88f ? mix(mid, low, (t - 0.55f) / 0.33f) : mix(low, rim, (t - 0.88f) / 0.12f));
        // The moon's halo and the clouds it lights from behind.
        const float d = std::hypot(x - kMoonX, y - kMoonY);
        // The halo is at full strength within the disc's radius and drops to about 37 percent of
        // that 70 pixels beyond its edge.
        col = mix(col, rgb(0xB8C8FF), 0.45f * std::exp(-std::max(0.0f, d - kMoonR) / 70.0f));
        const float band = std::exp(-std::pow((y - 200.0f) / 40.0f, 2.0f)) + 0.7f * std::exp(-std::pow((y - 262.0f) / 22.0f, 2.0f));
        // Dividing x by 120 and y by 28 makes the clouds roughly four times as wide as high. The
        // band factor confines them to two strips around y = 200 and y = 262.
        const float cloud = smoothstep(0.5f, 0.75f, fbm(x / 120.0f, y / 28.0f, 3u, 5)) * band;
        const Rgb lit = mix(rgb(0x3A2E6A), rgb(0xF0A8B8), clamp01((y - 170.0f) / 120.0f));
        col = mix(col, lit, cloud * 0.8f);
        // Stars, fewer towards the horizon and none over the clouds.
        const float star = hash01(int(x), int(y), 5u);
        // One pixel in 400 or so is a star, and how far its hash passes the threshold sets its
        // brightness.
        if (star > 0.9975f) col = mix(col, rgb(0xFFFFFF), (star - 0.9975f) / 0.0025f * (1.0f - t) * (1.0f - cloud));
        return col;
    };
    auto ridge = [](float x, float base, float height, uint32_t seed) {
        // With y fixed, the noise becomes a profile along x. The crest lies between base - height
        // and base, so the far hills stay between y = 228 and 318.
        return base - height * fbm(x / 150.0f, 0.5f, seed, 5);
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            Rgb col;
            const float far = ridge(fx, kHorizon, 90.0f, 21u), near = ridge(fx + 400.0f, 362.0f, 70.0f, 33u);
            // Everything above y = 348 is sky or hill, and the near hills may reach further down;
            // the lake takes the rest.
            if (fy < kHorizon + 30.0f || fy < near) {
                col = sky(fx, fy);
                if (fy > far) col = mix(rgb(0x3A2A5A), rgb(0x6A3A66), clamp01((fy - far) / 60.0f));
                // Tested after the far hills, because the near ones must cover them.
                if (fy > near) col = mix(rgb(0x140E26), rgb(0x1E1430), clamp01((fy - near) / 40.0f));
                // The moon, with its grey seas.
                const float d = std::hypot(fx - kMoonX, fy - kMoonY);
                // The moon is painted over whatever is there. It ends near y = 97 while no crest
                // rises above 228; placed lower, it would show in front of the hills.
                if (d < kMoonR + 1.0f) {
                    const float seas = smoothstep(0.45f, 0.7f, fbm(fx / 22.0f, fy / 22.0f, 9u, 4));
                    const Rgb face = mix(rgb(0xFFF6DC), rgb(0xC8C0B0), seas * 0.6f + clamp01((d / kMoonR) - 0.7f) * 0.4f);
                    col = mix(col, face, clamp01(kMoonR + 0.5f - d));
                }
            } else {
                // The lake mirrors the sky, rippled, darker with depth.
                const float depth = (fy - near) / (kH - near + 1.0f);
                const float ripple = std::sin(fy * 0.9f + 6.0f * fbm(fx / 40.0f, fy / 6.0f, 17u, 3)) * 3.0f;
                // Reflects the row about the near crest, then reads the sky 60 rows higher still.
                // With the crest at 340 and no ripple, row 400 maps to 280 and takes its colour
                // from 220.
                const float my = 2.0f * near - fy + ripple;
                Rgb mirrored = sky(fx + ripple * 2.0f, std::max(0.0f, my - 60.0f));
                // The moon's path widens from 18 pixels at the crest to nearly 78 at the bottom,
                // and the ripple breaks its edges.
                const float path = std::exp(-std::pow((fx - kMoonX - ripple * 3.0f) / (18.0f + 60.0f * depth), 2.0f));
                mirrored = mix(mirrored, rgb(0xFFF0D0), path * 0.55f * (0.6f + 0.4f * std::sin(fy * 1.7f + fx * 0.05f)));
                col = mix(scale(mirrored, 0.55f), rgb(0x060818), clamp01(depth * 0.8f));
            }
            // Darker to the right, where the main menu stands, and at the edges.
            const float vignette = 1.0f - 0.35f * std::pow(std::hypot((fx - 300.0f) / 420.0f, (fy - 220.0f) / 330.0f), 2.0f);
            const float menu = 1.0f - 0.35f * smoothstep(330.0f, 460.0f, fx) * smoothstep(170.0f, 260.0f, fy);
            // The text screens' rows run across the middle: the hills and
            // the clouds there stay subdued under them.
            const float rows = 1.0f - 0.3f * smoothstep(110.0f, 200.0f, fy) * (1.0f - smoothstep(380.0f, 460.0f, fy));
            col = scale(col, clamp01(vignette) * menu * rows);
            // Writes straight into the canvas, opaque and without clipping: the full 640 by 480
            // area must fit at x0, y0. It replaces what was there, so anything meant to lie on top
            // has to be drawn later.
            c.pixels[static_cast<size_t>(y0 + y) * c.width + (x0 + x)] = 0xFF000000u | pack(col);
        }
}

// Draws word in the middle of the given area as glow, dark rim and golden fill. Without a usable
// font it returns false before touching the canvas.
bool logo(Canvas& c, int x0, int y0, int w, int h, const char* word, int height) {
    samplecanvas::Pen pen(height);
    if (!pen.ok()) return false;
    // The word goes onto a canvas of its own first, since only its coverage is wanted and the rim
    // and glow have to look at neighbouring pixels.
    Canvas mask(w, h);
    const int tw = pen.measure(word);
    const int top = (h - pen.ascent()) / 2 - height / 10;
    pen.draw(mask, (w - tw) / 2, top, word, 0xFFFFFF, samplecanvas::Ink::Over);
    auto cover = [&](int x, int y) {
        // The search below reaches past the borders; pixels there count as empty.
        if (x < 0 || y < 0 || x >= w || y >= h) return 0.0f;
        return float(mask.pixels[static_cast<size_t>(y) * w + x] >> 24) / 255.0f;
    };
    // The outline and the glow: the mask widened by its nearest cover.
    std::vector<float> rim(static_cast<size_t>(w) * h), glow(static_cast<size_t>(w) * h);
    constexpr int kRim = 3, kGlow = 9;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float r = 0, g = 0;
            for (int dy = -kGlow; dy <= kGlow; ++dy)
                for (int dx = -kGlow; dx <= kGlow; ++dx) {
                    const float a = cover(x + dx, y + dy);
                    if (a == 0.0f) continue;
                    const float d = std::hypot(float(dx), float(dy));
                    if (d <= kRim + 0.5f) r = std::max(r, a * clamp01(kRim + 1.0f - d));
                    // The glow fades linearly and would end at 10 pixels. In the corners of the
                    // search square the distance reaches 12.7 and the term turns negative, which
                    // the max with g discards.
                    g = std::max(g, a * (1.0f - d / (kGlow + 1.0f)));
                }
            rim[static_cast<size_t>(y) * w + x] = r;
            glow[static_cast<size_t>(y) * w + x] = g;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t k = static_cast<size_t>(y) * w + x;
            // Squaring makes the glow fall off faster away from the letters, and its alpha stays
            // at 150 or less. The order glow, rim, fill matters, since each covers part of the one
            // before.
            c.over(x0 + x, y0 + y, 0x80B8FF, static_cast<uint32_t>(glow[k] * glow[k] * 150.0f));
            c.over(x0 + x, y0 + y, 0x180C30, static_cast<uint32_t>(rim[k] * 255.0f));
            const float a = cover(x, y);
            if (a == 0.0f) continue;
            const float t = clamp01(float(y - top) / float(pen.ascent()));
            // The two gradients do not meet: the upper half ends in a paler gold than the lower
            // one starts with. The light line that follows lies on this break.
            Rgb fill = t < 0.5f ? mix(rgb(0xFFFFFF), rgb(0xFFE8A0), t * 2.0f) : mix(rgb(0xFFD060), rgb(0xE07830), (t - 0.5f) * 2.0f);
            // A thin light line across the middle, as on polished metal.
            fill = mix(fill, rgb(0xFFFFFF), 0.5f * std::exp(-std::pow((t - 0.5f) / 0.04f, 2.0f)));
            c.over(x0 + x, y0 + y, pack(fill), static_cast<uint32_t>(a * 255.0f));
        }
    return true;
}

// Returns no entry if the logo finds no font. The sprites are the background, the three portraits
// in character order, then the logo; code that picks them by number depends on this order.
std::optional<anmbuild::Entry> titleArtEntry() {
    Canvas c(1024, 512);
    titleBackground(c, 0, 0);
    // The portraits share the 384 columns to the right of the background, so kPortraitW can be at
    // most 128. A wider card would be clipped without notice.
    for (int k = 0; k < 3; ++k) portrait(c, 640 + kPortraitW * k, 0, kPortraitW, kPortraitH, k);
    constexpr int kLogoY = kPortraitH + 8, kLogoW = 320, kLogoH = 128;
    if (!logo(c, 640, kLogoY, kLogoW, kLogoH, "kiro", 84)) return std::nullopt;
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, c.texels(), "titleart");
    // These rectangles repeat the positions used for drawing above, so the two must be changed
    // together.
    e.sprites.push_back({0, 0, 640, 480});
    for (int k = 0; k < 3; ++k)
        e.sprites.push_back({float(640 + kPortraitW * k), 0, float(kPortraitW), float(kPortraitH)});
    e.sprites.push_back({640, float(kLogoY), float(kLogoW), float(kLogoH)});
    return e;
}

}  // namespace sampleart
