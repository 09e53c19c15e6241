/*
 * Makes one stage's backdrop in two matching halves: an animation file whose 256 x 256 texture is
 * painted pixel by pixel, and a scene text that sets its pieces out in the world and moves the
 * camera past them. Both read the same row of kThemes, so the sky painted into the texture ends in
 * the fog colour that the text sets. They are tied by number and by name: the text's quads count 0
 * to 4 in the order sceneEntry lists its scripts, and its first line names the file through
 * animName. No state is kept between calls, and all variation comes from hashes and noise with
 * fixed seeds, so a stage number gives the same output every time.
 */
#include "sample/sample_scenes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "anm/anmbuilder.hpp"
#include "core/sprtlib.hpp"
#include "sample/sample_art.hpp"

namespace samplescenes {

namespace {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;
using samplecanvas::Canvas;
using namespace sampleart;

// The texture's parts: two floor tiles, two pieces of scenery, a light and
// a sky column.
constexpr int kTile = 128;
// One scenery cell. The second piece starts kPropW further right, so the pair fills x 0 to 127
// below the floor tiles.
constexpr int kPropX = 0, kPropY = 128, kPropW = 64, kPropH = 128;
constexpr int kLightX = 128, kLightY = 128, kLight = 32;
// The strip begins where the light ends (128 + 32). Its sprite takes only the middle 4 of the 8
// columns, which keeps the light's pixels out when the strip is stretched 384 / 4 = 96 times
// across.
constexpr int kSkyX = 160, kSkyY = 128, kSkyW = 8, kSkyH = 128;

// World sizes: a floor tile, and the period after which the scene repeats
// (the camera jumps back by it).
constexpr int kWorldTile = 256, kPeriod = 1024, kPeriods = 4;

// The rows of kThemes fill this by position, so a field that is added or moved has to be added or
// moved in all seven rows.
struct Theme {
    // The fog colour is also the bottom of the painted sky, which lets the far floor fade into it
    // without a line.
    uint32_t fog, skyTop;
    float fogStart, fogEnd;
    float eyeHeight, lookDown;  // the camera's height and its view's drop per 400 forward
    // Fewer frames mean a faster camera: 1100 frames for 1024 units is about 0.93 units a frame.
    int frames;                 // to cross one period
    int sway;
    float propW[2], propH[2];   // world size of scenery A and B
    // The nearest a piece can stand; sceneText adds up to 60 more, outwards, from its jitter.
    float propSide[2];          // distance of each from the middle
    // Counted for one side: 4 gives 8 pieces per period, 4 left and 4 right.
    int propsPerPeriod[2];
    float lightSize;
    int lightsPerPeriod;
    float lightLow, lightHigh;  // the lights' heights
    uint32_t light;             // their colour
    int path;                   // 0: floor B scattered, 1: down the middle
    float scatter;              // the share of floor B tiles when scattered
};

// Stages 1-7.
const Theme kThemes[7] = {
    // meadow: grass, a dirt path, trees and bushes, fireflies in a pink dusk
    {0xFF6A4A70, 0xFF221840, 500, 1900, 150, 95, 1100, 7, {200, 110}, {330, 70}, {270, 190}, {4, 5},
     18, 10, 30, 160, 0xD8FF90, 1, 0},
    // lake: water, lily pads, stone lanterns and reeds, moonlit blue
    {0xFF183458, 0xFF060A20, 400, 1800, 90, 50, 1500, 7, {70, 60}, {140, 120}, {230, 170}, {3, 6},
     14, 8, 20, 120, 0xFFE0A0, 0, 0.2f},
    // bamboo: moss, a stone path, tall stalks in green mist
    {0xFF7A9A68, 0xFF304A30, 250, 1500, 110, 40, 1200, 7, {70, 50}, {460, 380}, {210, 280}, {8, 8},
     12, 10, 40, 260, 0xF0FFC0, 1, 0},
    // canyon: sand, rock, red spires under a dusty sky
    {0xFFB07048, 0xFF583050, 500, 2100, 210, 140, 750, 0, {180, 100}, {420, 140}, {280, 200}, {3, 4},
     10, 12, 20, 200, 0xFFD0A0, 0, 0.25f},
    // ice: pale ice, deep ice, crystals and snowy rocks, falling snow
    {0xFF5A88A8, 0xFF1A2848, 350, 1700, 120, 70, 1300, 7, {140, 110}, {260, 110}, {240, 180}, {4, 4},
     10, 24, 10, 280, 0xFFFFFF, 0, 0.3f},
    // palace: lacquered tiles, a carpet, red pillars and paper lanterns
    {0xFF3A1018, 0xFF120408, 400, 1800, 130, 70, 1100, 7, {90, 70}, {420, 110}, {240, 190}, {4, 4},
     20, 10, 60, 220, 0xFFB060, 1, 0},
    // void: a glowing grid, ring tiles, obelisks and stars, violet black
    {0xFF140A28, 0xFF04020C, 600, 2400, 170, 100, 600, 7, {90, 70}, {300, 70}, {250, 200}, {3, 3},
     16, 30, 20, 320, 0xC0D0FF, 0, 0.12f},
};

// Only the theme is clamped; the painters, names and seeds use the stage as passed. The index
// stays inside the table as long as kFirstStage is at least 1 and kLastStage at most 7.
const Theme& theme(int stage) { return kThemes[std::clamp(stage, kFirstStage, kLastStage) - 1]; }

// A 1-pixel soft edge.
float edge(float d) { return clamp01(0.5f - d); }

// Overwrites one opaque 128 x 128 tile in the texture's top row, starting at column x0. The scene
// lays these tiles edge to edge, so a paint function should give a pattern that meets itself at 0
// and 128.
void fillTile(Canvas& c, int x0, const std::function<Rgb(float, float)>& paint) {
    // The paint function gets pixel centres: pixel 5 is passed as 5.5, and int() in the painters
    // gives 5 back for the hashes.
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x)
            c.pixels[static_cast<size_t>(y) * c.width + x0 + x] =
                0xFF000000u | pack(paint(float(x) + 0.5f, float(y) + 0.5f));
}

// Tile coordinates in lattice cells of 16 pixels, 8 to a tile.
float tn(float x, float y, uint32_t seed, int octaves = 4, float cell = 16.0f) {
    // The third argument is the number of cells after which the noise wraps: 8 for cells of 16, 4
    // for 32, 16 for 8. The cell size must divide 128, or the noise would not meet itself at the
    // tile's edge.
    return fbmTiled(x / cell, y / cell, int(kTile / cell), seed, octaves);
}

// Paints floor A at column 0 and floor B at kTile. Where B is a variant of A, it calls the noise
// with A's seed and colours so that the two join when laid side by side; changing a seed in one
// means changing it in the other.
void paintFloors(Canvas& c, int stage) {
    switch (stage) {
    case 1:
        fillTile(c, 0, [](float x, float y) {
            Rgb g = mix(rgb(0x2E5A26), rgb(0x5E8A36), tn(x, y, 1));
            // Darkens about a fifth of the pixels: a hash of 0.9 gives (0.9 - 0.8) * 4 = 0.4 of
            // the dark green, and the most is 0.8.
            g = mix(g, rgb(0x1E3A18), clamp01((hash01(int(x), int(y), 2) - 0.8f) * 4.0f));
            // Dividing by 3 gives a block of 3 x 3 pixels the same hash, so a flower is a small
            // square and not a single dot.
            const float flower = hash01(int(x) / 3, int(y) / 3, 3);
            if (flower > 0.985f) g = mix(g, flower > 0.993f ? rgb(0xFFF0F0) : rgb(0xFF90C0), 0.8f);
            return g;
        });
        fillTile(c, kTile, [](float x, float y) {
            Rgb d = mix(rgb(0x6A4A2E), rgb(0x9A7A52), tn(x, y, 4));
            // The distance from the middle runs from 0 to 0.5 at the tile's sides. Bare path lies
            // below 0.30 and full grass above 0.42, with noise roughening the border, so both
            // sides end in floor A's grass.
            const float grass = smoothstep(0.30f, 0.42f, std::fabs(x / kTile - 0.5f) + 0.08f * tn(x, y, 5, 3, 8));
            d = mix(d, mix(rgb(0x2E5A26), rgb(0x5E8A36), tn(x, y, 1)), grass);
            if (hash01(int(x) / 2, int(y) / 2, 6) > 0.97f) d = scale(d, 0.7f);
            return d;
        });
        break;
    case 2:
        fillTile(c, 0, [](float x, float y) {
            // Four whole waves fit the tile's height, so the sine meets itself at the top and
            // bottom edges; the noise added to the phase wraps as well.
            const float wave = std::sin((y / kTile) * 6.2831853f * 4.0f + tn(x, y, 7) * 6.0f);
            Rgb w = mix(rgb(0x0A1A3A), rgb(0x1A3A6A), tn(x, y, 8));
            w = mix(w, rgb(0x8AB0E0), smoothstep(0.85f, 1.0f, wave) * 0.35f);
            if (hash01(int(x), int(y), 9) > 0.996f) w = rgb(0xC0D8F0);
            return w;
        });
        fillTile(c, kTile, [](float x, float y) {
            // The same water as floor A, seeds included, so that a tile with pads shows no border
            // among plain ones.
            const float wave = std::sin((y / kTile) * 6.2831853f * 4.0f + tn(x, y, 7) * 6.0f);
            Rgb w = mix(mix(rgb(0x0A1A3A), rgb(0x1A3A6A), tn(x, y, 8)), rgb(0x8AB0E0),
                        smoothstep(0.85f, 1.0f, wave) * 0.35f);
            // The pads have centres (30, 36), (64, 74) and (98, 56) with radii 20, 17 and 14. All
            // lie wholly inside the tile, which matters because nothing here wraps a pad around
            // the edge.
            for (int k = 0; k < 3; ++k) {
                const float cx = 30.0f + 34.0f * float(k), cy = 36.0f + 28.0f * float(k % 2) + 10.0f * float(k);
                const float r = 20.0f - 3.0f * float(k);
                const float d = std::hypot(x - cx, y - cy) - r;
                // Cuts a wedge out of the pad, 0.25 radians to each side of the direction 0.6.
                const float notch = std::fabs(std::atan2(y - cy, x - cx) - 0.6f) < 0.25f ? 1.0f : 0.0f;
                const Rgb pad = mix(rgb(0x2A6A3A), rgb(0x5AA050), clamp01(1.0f - std::hypot(x - cx, y - cy) / r));
                w = mix(w, pad, edge(d) * (1.0f - notch));
            }
            return w;
        });
        break;
    case 3:
        fillTile(c, 0, [](float x, float y) {
            Rgb m = mix(rgb(0x24361C), rgb(0x4A6A2A), tn(x, y, 10));
            const float leaf = hash01(int(x) / 4, int(y) / 2, 11);
            if (leaf > 0.94f) m = mix(m, rgb(0x9AAA50), 0.6f);
            return m;
        });
        fillTile(c, kTile, [](float x, float y) {
            // Flat stones in two rows, moss in the joints.
            const float row = std::floor(y / 64.0f);
            // The second row is shifted by half a stone. For x 40, y 70 the row is 1, so sx is (40
            // + 32) mod 64 = 8 and sy is 6, and the nearest joint is 6 pixels away. Stones of 64
            // divide the tile evenly, so the joints carry on into the next tile.
            const float sx = std::fmod(x + row * 32.0f, 64.0f), sy = std::fmod(y, 64.0f);
            const float joint = std::min(std::min(sx, 64.0f - sx), std::min(sy, 64.0f - sy));
            const Rgb stone = mix(rgb(0x6A6A62), rgb(0x9A9A8A), tn(x, y, 12));
            const Rgb moss = mix(rgb(0x24361C), rgb(0x4A6A2A), tn(x, y, 10));
            // Moss up to 2 pixels from a joint, stone from 5. The stone darkens towards its rim,
            // to 0.9 at 5 pixels, which makes it look slightly rounded.
            return mix(moss, scale(stone, 0.8f + 0.2f * clamp01(joint / 10.0f)), smoothstep(2.0f, 5.0f, joint));
        });
        break;
    case 4:
        fillTile(c, 0, [](float x, float y) {
            const float ripple = std::sin((y / kTile) * 6.2831853f * 6.0f + tn(x, y, 13, 3) * 5.0f);
            Rgb s = mix(rgb(0xA86A40), rgb(0xC89060), tn(x, y, 14));
            return scale(s, 0.9f + 0.1f * ripple);
        });
        fillTile(c, kTile, [](float x, float y) {
            const float n = tn(x, y, 15, 5);
            Rgb r = mix(rgb(0x7A3A24), rgb(0xA85A34), n);
            // The noise crosses 0.5 along winding lines, so a small distance from 0.5 marks a thin
            // crack. Large cells of 32 pixels keep the cracks few and long.
            const float crack = std::fabs(tn(x, y, 16, 3, 32.0f) - 0.5f);
            return mix(scale(r, 0.55f), r, smoothstep(0.01f, 0.04f, crack));
        });
        break;
    case 5:
        fillTile(c, 0, [](float x, float y) {
            Rgb ice = mix(rgb(0x6A98B8), rgb(0xA8CCE4), tn(x, y, 17));
            const float crack = std::fabs(tn(x, y, 18, 3, 32.0f) - 0.5f);
            ice = mix(rgb(0xE0F4FF), ice, smoothstep(0.0f, 0.02f, crack));
            if (hash01(int(x), int(y), 19) > 0.995f) ice = rgb(0xFFFFFF);
            return ice;
        });
        fillTile(c, kTile, [](float x, float y) {
            Rgb ice = mix(rgb(0x3A6A9A), rgb(0x6A9AC8), tn(x, y, 20));
            const float crack = std::fabs(tn(x, y, 21, 3, 32.0f) - 0.5f);
            return mix(rgb(0xC0E0F8), ice, smoothstep(0.0f, 0.025f, crack));
        });
        break;
    case 6:
        fillTile(c, 0, [](float x, float y) {
            // Four lacquered tiles with gold seams and a gold studded corner.
            const float sx = std::fmod(x, 64.0f), sy = std::fmod(y, 64.0f);
            const float seam = std::min(std::min(sx, 64.0f - sx), std::min(sy, 64.0f - sy));
            Rgb tile = mix(rgb(0x5A0E14), rgb(0x8A1A20), tn(x, y, 22, 3) * 0.6f + (1.0f - sy / 64.0f) * 0.4f);
            tile = mix(rgb(0xE0B040), tile, smoothstep(1.5f, 3.0f, seam));
            // A disc of radius 5 about the middle of each 64 pixel square.
            const float stud = std::hypot(sx - 32.0f, sy - 32.0f) - 5.0f;
            return mix(tile, rgb(0xF0C860), edge(stud) * 0.8f);
        });
        fillTile(c, kTile, [](float x, float y) {
            // Measured from the tile's centre line: a gold stripe at 52, and beyond 58 plain
            // lacquer, so that the carpet has a border against the neighbouring tiles.
            const float border = std::fabs(x - 64.0f);
            Rgb carpet = mix(rgb(0x701028), rgb(0x901838), tn(x, y, 23, 3));
            // Distance by |x| + |y| gives diamonds, one every 32 pixels down the tile. The outline
            // is drawn where it is near 12, so a diamond spans 4 to 28 of its 32 pixels.
            const float diamond = std::fabs(std::fmod(y, 32.0f) - 16.0f) + std::fabs(x - 64.0f);
            carpet = mix(carpet, rgb(0xD8A040), edge(std::fabs(diamond - 12.0f) - 1.5f));
            carpet = mix(carpet, rgb(0xD8A040), edge(std::fabs(border - 52.0f) - 2.0f));
            return border > 58.0f ? mix(rgb(0x5A0E14), rgb(0x8A1A20), 0.5f) : carpet;
        });
        break;
    default: {
        // Dark glass with a glowing grid every 32 pixels.
        auto grid = [](float x, float y) {
            // Distance to the nearest multiple of 32, from either side. The lines on the tile's
            // own edges are therefore half drawn here and completed by the next tile.
            const float gx = std::min(std::fmod(x, 32.0f), 32.0f - std::fmod(x, 32.0f));
            const float gy = std::min(std::fmod(y, 32.0f), 32.0f - std::fmod(y, 32.0f));
            const float line = std::min(gx, gy);
            return mix(mix(rgb(0x06040E), rgb(0x140A2A), tn(x, y, 24)), rgb(0x4060E0),
                       std::exp(-line * line / 3.0f) * 0.9f);
        };
        fillTile(c, 0, [&](float x, float y) {
            return hash01(int(x), int(y), 25) > 0.996f ? rgb(0xFFFFFF) : grid(x, y);
        });
        fillTile(c, kTile, [&](float x, float y) {
            const Rgb v = grid(x, y);
            // A glowing ring of radius 40 over the same grid as floor A, so that a ring tile fits
            // anywhere among the plain ones.
            const float r = std::hypot(x - 64.0f, y - 64.0f);
            return mix(v, rgb(0xC080FF), std::exp(-std::pow((r - 40.0f) / 3.0f, 2.0f)));
        });
        break;
    }
    }
}

// The scenery in its 64 x 128 cell: u across [-0.5, 0.5], v down [0, 2]
// as it stands (a standing quad shows the texture's last row at its top).
void paintProp(Canvas& c, int x0, int stage, int which) {
    // One unit is the cell's width, 64 pixels, which makes the 128 pixel height 2 units.
    const float s = kPropW;
    auto U = [&](float px) { return (px - float(x0)) / s - 0.5f; };
    // Turned upside down: the cell's first row, py 128, is v 2 at the foot, and py 192 is v 1.
    auto V = [&](float py) { return 2.0f - (py - float(kPropY)) / s; };
    // Shapes are written as signed distances in cell units, negative inside, and scaled here to
    // pixels. Parts are laid one over another, so what lies behind has to be laid first.
    auto lay = [&](const std::function<float(float, float)>& d, const std::function<Rgb(float, float)>& shade,
                   uint32_t ink = 0x100810) {
        layer(c, x0, kPropY, kPropW, kPropH, [&](float px, float py) { return d(U(px), V(py)) * s; },
              [&](float px, float py) { return shade(U(px), V(py)); }, 1.0f, rgb(ink));
    };
    // Lit from the upper left.
    auto lit = [](Rgb base, float u, float v, float k = 0.5f) {
        // With k 0.5 the upper left corner (-0.5, 0) is scaled by 1.325 and the lower right (0.5,
        // 2) by 0.675.
        return scale(base, 1.0f + k * (-u * 0.9f - (v - 1.0f) * 0.2f));
    };
    const uint32_t seed = static_cast<uint32_t>(stage * 10 + which);
    // Two numbers per stage: stage 1 has 2 and 3, stage 7 has 14 and the default. A new stage
    // needs both of its cases.
    switch (stage * 2 + which) {
    case 2:  // a tree: trunk and a crown of three masses
        lay([](float u, float v) { return sdBox(u, v, 0.0f, 1.7f, 0.06f, 0.3f, 0.02f); },
            [&](float u, float v) { return lit(rgb(0x4A2E1A), u * 4.0f, v); });
        for (int k = 0; k < 3; ++k) {
            // The middle mass sits higher and is laid first, so the two side masses overlap it and
            // the trunk's top.
            const float cx = k == 0 ? 0.0f : (k == 1 ? -0.2f : 0.2f), cy = k == 0 ? 0.6f : 1.0f;
            lay([=](float u, float v) { return sdEllipse(u, v, cx, cy, 0.3f, 0.42f); },
                [=](float u, float v) {
                    const float leaves = fbm(u * 14.0f, v * 14.0f, seed + k, 3);
                    // Adding 1 after taking away cy cancels the v - 1 inside lit, so each mass is
                    // shaded about its own centre and the three stay distinct.
                    return lit(mix(rgb(0x1E4A1E), rgb(0x4A8A2E), leaves), u - cx, v - cy + 1.0f, 0.9f);
                });
        }
        break;
    case 3:  // a flowering bush
        lay([](float u, float v) { return sdEllipse(u, v, 0.0f, 1.65f, 0.46f, 0.34f); },
            [&](float u, float v) {
                Rgb b = lit(mix(rgb(0x2A5A22), rgb(0x5A8A34), fbm(u * 16.0f, v * 16.0f, seed, 3)), u, v, 0.8f);
                // u starts at -0.5; adding 1 keeps the product positive, because int() cuts
                // towards zero and would make the cell around u 0 twice as wide.
                if (hash01(int((u + 1) * 40), int(v * 40), seed) > 0.9f) b = rgb(0xFF9AC8);
                return b;
            });
        break;
    case 4:  // a stone lantern with its light
        lay([](float u, float v) {
                // The minimum of distances joins the parts into one shape: foot, post, lamp house
                // and roof, from the ground up.
                return std::min({sdBox(u, v, 0.0f, 1.85f, 0.2f, 0.15f, 0.02f), sdBox(u, v, 0.0f, 1.4f, 0.07f, 0.35f, 0.0f),
                                 sdBox(u, v, 0.0f, 0.92f, 0.22f, 0.16f, 0.03f),
                                 sdEllipse(u, v, 0.0f, 0.66f, 0.34f, 0.12f)});
            },
            [&](float u, float v) { return lit(mix(rgb(0x5A5A60), rgb(0x8A8A90), fbm(u * 10, v * 10, seed, 3)), u * 2, v); });
        // Laid after the stone and smaller than the lamp house, so a stone frame is left around
        // the light.
        lay([](float u, float v) { return sdBox(u, v, 0.0f, 0.92f, 0.12f, 0.09f, 0.02f); },
            [](float u, float v) { return mix(rgb(0xFFF0B0), rgb(0xFF9A30), clamp01(std::hypot(u, v - 0.92f) * 8.0f)); });
        break;
    case 5:  // reeds
        for (int k = 0; k < 5; ++k) {
            const float base = -0.3f + 0.15f * float(k), bend = 0.08f * (hash01(k, 1, seed) - 0.5f);
            const float top = 0.3f + 0.5f * hash01(k, 2, seed);
            lay([=](float u, float v) {
                    // 0 at the foot and 1 at the tip. The bend grows with its square, so the foot
                    // stays in place and the reed curves mostly near the top.
                    const float t = clamp01((2.0f - v) / (2.0f - top));
                    return std::max(std::fabs(u - base - bend * t * t) - 0.025f * (1.2f - t), top - v);
                },
                [](float, float v) { return mix(rgb(0x6A8A3A), rgb(0x2A4A1A), clamp01(v / 2.0f)); });
            // Centred on base + bend, which is where the stalk arrives at t = 1; a change to the
            // curve has to be made here too.
            lay([=](float u, float v) { return sdEllipse(u, v, base + bend, top + 0.08f, 0.035f, 0.1f); },
                [](float, float) { return rgb(0x5A3A20); });
        }
        break;
    case 6:
    case 7: {  // bamboo: a thick and a thin stalk with nodes and a few leaves
        const float w = which == 0 ? 0.16f : 0.1f;
        // No v in the distance, so the stalk runs through the whole height of the cell and is cut
        // off straight at both ends.
        lay([=](float u, float) { return std::fabs(u) - w; },
            [=](float u, float v) {
                // A dark line every 0.45 units: at v 0.02, 0.47, 0.92, 1.37 and 1.82.
                const float node = std::exp(-std::pow((std::fmod(v, 0.45f) - 0.02f) / 0.015f, 2.0f));
                Rgb g = mix(rgb(0x6A9A3A), rgb(0xB0D070), clamp01(0.5f - u / w * 0.5f));
                g = scale(g, 0.75f + 0.35f * std::cos(u / w * 1.4f));
                return mix(g, rgb(0x3A5A20), node);
            });
        for (int k = 0; k < 3; ++k) {
            const float ly = 0.3f + 0.5f * float(k), dir = (k % 2 ? 1.0f : -1.0f);
            lay([=](float u, float v) {
                    // The leaf is 0.17 long to each side of a centre 0.15 outside the stalk, so
                    // its inner end is hidden in the stalk by 0.02. On the thick stalk its tip
                    // reaches 0.16 + 0.15 + 0.17 = 0.48, just inside the cell's 0.5.
                    const float x = (u - dir * (w + 0.15f)) / 0.17f, y = (v - ly) / 0.05f;
                    return (std::sqrt(x * x + y * y * (1.0f + x * x)) - 1.0f) * 0.05f;
                },
                [](float u, float) { return mix(rgb(0x3A6A2A), rgb(0x7AAA4A), clamp01(u + 0.5f)); });
        }
        break;
    }
    case 8:  // a red rock spire with strata
    case 9:  // a boulder
        lay([=](float u, float v) {
                const float wobble = 0.05f * (fbm(v * 4.0f, 0.5f, seed, 3) - 0.5f);
                if (which == 1) return sdEllipse(u, v, 0.0f, 1.6f, 0.46f, 0.38f) + wobble;
                // The spire widens from 0.12 at the top to 0.42 at the foot. The rest of the
                // cell's 0.5 is room for the wobble, which would otherwise be cut off at the side.
                const float half = 0.12f + 0.3f * clamp01(v / 2.0f) + wobble;
                return std::max(std::fabs(u) - half, 0.05f - v);
            },
            [=](float u, float v) {
                const float band = 0.5f + 0.5f * std::sin(v * 28.0f + 3.0f * fbm(u * 6, v * 6, seed, 2));
                Rgb r = mix(rgb(0x8A3A22), rgb(0xC8643A), band * 0.6f + 0.4f * fbm(u * 12, v * 12, seed, 3));
                return lit(r, u * 2.0f, v, 0.6f);
            });
        break;
    case 10:  // ice crystals: three prisms
        for (int k = 0; k < 3; ++k) {
            const float cx = (float(k) - 1.0f) * 0.2f, top = k == 1 ? 0.15f : 0.7f, w = k == 1 ? 0.14f : 0.1f;
            lay([=](float u, float v) {
                    const float x = u - cx;
                    // The maximum keeps only what is inside all three limits: the two sides, a
                    // point at 45 degrees rising to top, and the foot at 1.98.
                    return std::max({std::fabs(x) - w, top + std::fabs(x) - v, v - 1.98f});
                },
                [=](float u, float v) {
                    const float x = (u - cx) / w;
                    Rgb ice = mix(rgb(0x6AB0E0), rgb(0xE0F8FF), clamp01(0.5f - x * 0.5f));
                    return mix(ice, rgb(0xFFFFFF), std::exp(-std::pow((x + 0.4f) / 0.12f, 2.0f)) * 0.8f *
                                                       clamp01(1.5f - v));
                },
                0x204060);
        }
        break;
    case 11:  // a rock with a cap of snow
        lay([](float u, float v) { return sdEllipse(u, v, 0.0f, 1.62f, 0.44f, 0.36f); },
            [&](float u, float v) {
                // The edges go from high to low so that snow lies at small v, the rock's top; this
                // needs a smoothstep that accepts falling edges. The noise makes the snow line
                // uneven.
                const float snow = smoothstep(1.45f, 1.38f, v + 0.06f * fbm(u * 10, 0.0f, seed, 3));
                return mix(lit(rgb(0x4A5260), u, v), lit(rgb(0xF0F8FF), u, v, 0.2f), snow);
            });
        break;
    case 12:  // a lacquered pillar with gold bands
        lay([](float u, float) { return std::fabs(u) - 0.22f; },
            [](float u, float v) {
                Rgb p = scale(rgb(0xA81820), 0.7f + 0.5f * std::cos(u / 0.22f * 1.3f) - 0.2f * u);
                // Gold within 0.06 of v 0.2 and v 1.8. The bands repeat the pillar's cosine
                // shading so that they look wrapped around it.
                const float band = std::min(std::fabs(v - 0.2f), std::fabs(v - 1.8f));
                if (band < 0.06f) p = scale(rgb(0xE8B840), 0.7f + 0.5f * std::cos(u / 0.22f * 1.3f));
                return p;
            });
        break;
    case 13:  // a paper lantern on its cord
        lay([](float u, float v) { return std::max(std::fabs(u) - 0.015f, v - 0.9f); },
            [](float, float) { return rgb(0x302020); });
        lay([](float u, float v) { return sdEllipse(u, v, 0.0f, 1.3f, 0.34f, 0.42f); },
            [](float u, float v) {
                const float rib = 0.85f + 0.15f * std::cos((v - 1.3f) * 40.0f);
                return scale(mix(rgb(0xFFE0A0), rgb(0xE03020), clamp01(std::hypot(u * 1.4f, v - 1.3f) * 2.4f)), rib);
            },
            0x401010);
        // Caps at the two ends of the paper body (1.3 - 0.42 and 1.3 + 0.42), laid last to cover
        // the cord's end as well.
        lay([](float u, float v) { return std::min(sdBox(u, v, 0.0f, 0.88f, 0.16f, 0.03f, 0.01f),
                                                   sdBox(u, v, 0.0f, 1.72f, 0.16f, 0.03f, 0.01f)); },
            [](float, float) { return rgb(0x2A1A10); });
        break;
    case 14:  // an obelisk of dark crystal with glowing edges
        lay([](float u, float v) { return std::max(std::fabs(u) - (0.08f + 0.1f * clamp01(v)), 0.02f - v + std::fabs(u) * 0.5f); },
            [](float u, float v) {
                // The same width as in the shape above; the two must change together or the glow
                // leaves the edge.
                const float w = 0.08f + 0.1f * clamp01(v);
                const float glow = std::exp(-std::pow((w - std::fabs(u)) / 0.02f, 2.0f));
                return mix(mix(rgb(0x1A0A3A), rgb(0x3A1A6A), clamp01(0.5f - u * 3.0f)), rgb(0xA080FF), glow);
            },
            0x8060E0);
        break;
    default:  // a floating ring
        // The absolute distance to the outline less 0.05 turns a full disc into a band with a
        // hole.
        lay([](float u, float v) { return std::fabs(sdEllipse(u, v, 0.0f, 1.0f, 0.4f, 0.4f)) - 0.05f; },
            [](float u, float v) { return mix(rgb(0xFFFFFF), rgb(0x8060FF), clamp01(std::hypot(u, v - 1.0f) * 1.5f)); },
            0x402080);
        break;
    }
}

void paintLightAndSky(Canvas& c, const Theme& t) {
    for (int y = 0; y < kLight; ++y)
        for (int x = 0; x < kLight; ++x) {
            // 0 in the middle and 1 at the rim, where the alpha reaches 0 before the cell ends.
            // Halfway out a is 0.5, so the alpha is 0.25 * 255 = 63.
            const float d = std::hypot(float(x) + 0.5f - kLight / 2.0f, float(y) + 0.5f - kLight / 2.0f) / (kLight / 2.0f);
            const float a = clamp01(1.0f - d);
            c.pixels[static_cast<size_t>(kLightY + y) * c.width + kLightX + x] =
                static_cast<uint32_t>(a * a * 255.0f) << 24 | pack(mix(rgb(t.light), rgb(0xFFFFFF), a * a));
        }
    // Top of the sky to the fog colour at the horizon.
    for (int y = 0; y < kSkyH; ++y)
        for (int x = 0; x < kSkyW; ++x) {
            // Divided by kSkyH - 1 so that the last row is exactly the fog colour.
            const float v = float(y) / float(kSkyH - 1);
            c.pixels[static_cast<size_t>(kSkyY + y) * c.width + kSkyX + x] =
                0xFF000000u | pack(mix(rgb(t.skyTop), rgb(t.fog), smoothstep(0.0f, 1.0f, v)));
        }
}

// Paints the four regions of the texture and describes how they are drawn. The painters write to
// separate areas, so their order is free, but all must be done before the texels are handed to the
// entry.
anmbuild::Entry sceneEntry(int stage) {
    const Theme& t = theme(stage);
    Canvas c(256, 256);
    paintFloors(c, stage);
    paintProp(c, kPropX, stage, 0);
    paintProp(c, kPropX + kPropW, stage, 1);
    paintLightAndSky(c, t);
    char name[16];
    std::snprintf(name, sizeof name, "stg%dbg", stage);
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, c.texels(), name);
    // The tiles keep half a texel from their neighbours' edges.
    e.sprites = {{0.5f, 0.5f, kTile - 1.0f, kTile - 1.0f},
                 {kTile + 0.5f, 0.5f, kTile - 1.0f, kTile - 1.0f},
                 {kPropX, kPropY, kPropW, kPropH},
                 {kPropX + kPropW, kPropY, kPropW, kPropH},
                 {kLightX, kLightY, kLight, kLight},
                 {kSkyX + 2.0f, kSkyY, kSkyW - 4.0f, kSkyH}};
    // The quarter turn lays the upright sprite down as floor. Unlike the scenery, the floor leaves
    // depth writing as it is.
    auto flat = [](int32_t sprite) {
        return anmbuild::Script{instr(SPRTOP_SPRITE, 0, {i(sprite)}), instr(SPRTOP_RENDER_MODE, 0, {i(8)}),
                                instr(SPRTOP_ANGLE, 0, {f(1.5707964f), f(0), f(0)}), instr(SPRTOP_WAIT, 0)};
    };
    // Depth writing is off because the cut-out's soft edges would otherwise hide what is drawn
    // later behind them. That leaves the drawing order to decide what covers what, which is why
    // sceneText sorts by depth.
    auto standing = [](int32_t sprite) {
        return anmbuild::Script{instr(SPRTOP_SPRITE, 0, {i(sprite)}), instr(SPRTOP_RENDER_MODE, 0, {i(8)}),
                                instr(SPRTOP_NO_ZWRITE, 0, {i(1)}), instr(SPRTOP_WAIT, 0)};
    };
    // The lights glow and fade slowly, over and over.
    anmbuild::Script light = {
        instr(SPRTOP_SPRITE, 0, {i(4)}),      instr(SPRTOP_RENDER_MODE, 0, {i(8)}),
        instr(SPRTOP_BLEND, 0, {i(1)}),       instr(SPRTOP_NO_ZWRITE, 0, {i(1)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(50), i(0), i(96)}), instr(SPRTOP_ALPHA_TO, 50, {i(50), i(0), i(255)}),
        instr(SPRTOP_JUMP, 100, {i(0), i(0)}),
    };
    // The jump goes back to instruction 4, the first fade, whose offset can only be asked for once
    // the list exists. The replaced jump was the last one, so no earlier offset moves. One round
    // is 50 frames down to 96 and 50 up to 255.
    light.back() = instr(SPRTOP_JUMP, 100, {i(anmbuild::offsetOf(light, 4)), i(0)});
    // The sky over the play field (384 x 448 pixels about (224, 240)).
    const anmbuild::Script sky = {instr(SPRTOP_SPRITE, 0, {i(5)}), instr(SPRTOP_POS, 0, {f(224), f(240), f(0)}),
                                  instr(SPRTOP_SCALE, 0, {f(384.0f / (kSkyW - 4)), f(448.0f / kSkyH)}),
                                  instr(SPRTOP_WAIT, 0)};
    // The order is a contract: a script's place here is the number sceneText writes in its quads,
    // and the sprite numbers follow e.sprites in the same way.
    e.scripts = {flat(0), flat(1), standing(2), standing(3), light, sky};
    return e;
}

}  // namespace

// sceneText writes this name into its first line, so the bytes from animFile have to be stored
// under it.
std::string animName(int stage) { return "stg" + std::to_string(stage) + "bg.anm"; }

namespace {

// Appends one printf-formatted piece of scene text.
__attribute__((format(printf, 2, 3))) void appendf(std::string& text, const char* format, ...) {
    // A longer piece is cut off without notice, so each call has to stay below 160 characters.
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
}

}  // namespace

// Writes the objects first, then their instances, then the camera's instructions.
std::string sceneText(int stage) {
    const Theme& t = theme(stage);
    std::string text = "anim " + animName(stage) + "\n";
    appendf(text, "# 0, 1: floor tiles, 2, 3: scenery, 4: a light\n");
    appendf(text, "object 0 0 0 0 0 %d 4 %d\nquad 0 0 0 0 0 %d %d\n", kWorldTile, kWorldTile, kWorldTile, kWorldTile);
    appendf(text, "object 1 0 0 0 0 %d 4 %d\nquad 0 1 0 0 0 %d %d\n", kWorldTile, kWorldTile, kWorldTile, kWorldTile);
    // The quad's centre is raised by half its height so that it stands on the ground with its
    // instance at y 0: a tree 330 high is centred at 165.
    for (int k = 0; k < 2; ++k)
        appendf(text, "object %d 1 0 %.1f 0 %.1f %.1f 16\nquad 0 %d 0 %.1f 0 %.1f %.1f\n", 2 + k, t.propH[k] / 2, t.propW[k],
            t.propH[k], 2 + k, t.propH[k] / 2, t.propW[k], t.propH[k]);
    appendf(text, "object 4 2 0 0 0 %.1f %.1f 4\nquad 0 4 0 0 0 %.1f %.1f\n", t.lightSize, t.lightSize, t.lightSize,
        t.lightSize);

    // The floor: five tiles across, the pattern of floor B repeating with
    // the period so that the camera's jump back is not seen.
    const int rows = kPeriod * kPeriods / kWorldTile;
    const uint32_t seed = static_cast<uint32_t>(stage) * 977u;
    for (int z = 0; z < rows; ++z)
        for (int x = -2; x <= 2; ++x) {
            // The row within its period: rows 0, 4, 8 and 12 hash alike and get the same tiles.
            const int zp = z % (kPeriod / kWorldTile);
            // With a path only the middle column gets floor B; otherwise a share of scatter does,
            // 0.2 being about one tile in five.
            const bool b = t.path ? x == 0 : hash01(x, zp, seed) < t.scatter;
            appendf(text, "instance %d %d 0 %d\n", b ? 1 : 0, x * kWorldTile, z * kWorldTile);
        }
    // Scenery and lights, far to near, so that their soft edges lie over
    // what is behind them.
    struct Placed {
        int object;
        float x, y, z;
    };
    // Gathered first and written after sorting, because the loops below make the pieces by kind
    // and not by depth.
    std::vector<Placed> placed;
    // p only shifts z and never enters a hash, so all four periods hold the same pieces at the
    // same places.
    for (int p = 0; p < kPeriods; ++p) {
        for (int k = 0; k < 2; ++k)
            for (int n = 0; n < t.propsPerPeriod[k]; ++n)
                for (int side : {-1, 1}) {
                    // side + 5 * k takes the values -1, 1, 4 and 6, so the two sides and the two
                    // kinds each get their own jitter.
                    const float jitter = hash01(n, side + 5 * k, seed + 1);
                    // Kind B is moved half a spacing on, between the pieces of kind A. For n 1 of
                    // 4, kind A and jitter 0.5, z is 1.15 * 1024 / 4 = 294.4. The two offsets add
                    // up to at most 0.8 of a spacing, so a piece stays in its own period.
                    const float z = (float(n) + 0.5f * float(k) + 0.3f * jitter) * kPeriod / float(t.propsPerPeriod[k]);
                    placed.push_back({2 + k, float(side) * (t.propSide[k] + 60.0f * jitter), 0.0f,
                                      float(p * kPeriod) + z});
                }
        // The second hash argument 1, 2 or 3 keeps a light's side, height and depth independent.
        // Sideways they spread up to 350 from the middle.
        for (int n = 0; n < t.lightsPerPeriod; ++n)
            placed.push_back({4, (hash01(n, 1, seed + 2) - 0.5f) * 700.0f,
                              t.lightLow + (t.lightHigh - t.lightLow) * hash01(n, 2, seed + 2),
                              float(p * kPeriod) + hash01(n, 3, seed + 2) * kPeriod});
    }
    // Larger z is farther along the camera's way. The stable sort keeps pieces of equal depth in
    // the order they were made, so the text does not depend on the library's sort.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.z > b.z; });
    for (const Placed& p : placed) appendf(text, "instance %d %.1f %.1f %.1f\n", p.object, p.x, p.y, p.z);

    // Instructions count from 0 here, and the jump at the end names its target by that count. One
    // added or removed before pos changes the number it needs.
    appendf(text, "insn 0 fog 0x%08X %.1f %.1f\n", t.fog, t.fogStart, t.fogEnd);
    // The side panel's boxes show the clear colour, which the game sets to
    // black at every stage change and keeps so until the next stage's
    // script runs (through the stage-clear wait): black on every stage, so
    // the boxes never change with the clear.
    appendf(text, "insn 0 clear 0x%08X\n", 0xFF000000u);
    appendf(text, "insn 0 up 0.0 1.0 0.0\n");
    // The view drops lookDown for every 400 forward: 95 in the meadow is about 13 degrees.
    appendf(text, "insn 0 dir 0.0 %.1f 400.0\n", -t.lookDown);
    appendf(text, "insn 0 layer 0 5\n");
    appendf(text, "insn 0 sway %d\n", t.sway);
    appendf(text, "insn 0 pos 0.0 %.1f 0.0\n", t.eyeHeight);  // 6: the loop starts here
    // Moves exactly one period at a constant height, so the jump back lands on an identical view.
    // At the end about 3000 units of scene still lie ahead, more than the farthest fogEnd of 2400,
    // so its far edge stays in the fog.
    appendf(text, "insn 0 posto %d 0 0.0 %.1f %d.0\n", t.frames, t.eyeHeight, kPeriod);
    appendf(text, "insn %d jump @6 0\n", t.frames);
    return text;
}

// Paints the whole texture anew at each call.
std::vector<uint8_t> animFile(int stage) { return anmbuild::build({sceneEntry(stage)}).bytes; }

}  // namespace samplescenes
