#pragma once
// Procedural painting for the sample data's pictures: colours as floats,
// value noise, shapes given by signed distances (in pixels) laid on a
// samplecanvas::Canvas with soft edges and dark outlines, and the larger
// pictures built from them: the three characters' portraits, the title's
// night landscape and its logo.

#include <cstdint>
#include <functional>
#include <optional>

#include "anm/anmbuilder.hpp"

#include "sample/sample_canvas.hpp"

namespace sampleart {

struct Rgb {
    float r = 0, g = 0, b = 0;
};
Rgb rgb(uint32_t packed);
uint32_t pack(Rgb c);
Rgb mix(Rgb a, Rgb b, float t);
Rgb scale(Rgb c, float k);
float clamp01(float v);
float smoothstep(float e0, float e1, float x);

// Value noise in [0, 1], smooth between the integer lattice points, the same
// for the same seed on every build.
float noise(float x, float y, uint32_t seed);
// Octaves of noise, each twice as fine and half as strong; in [0, 1].
float fbm(float x, float y, uint32_t seed, int octaves);
// fbm that repeats every `period` lattice cells (of the first octave) in
// both directions, for textures that tile.
float fbmTiled(float x, float y, int period, uint32_t seed, int octaves);
// A hash of a lattice point in [0, 1].
float hash01(int x, int y, uint32_t seed);

// Signed distances: negative inside.
float sdEllipse(float x, float y, float cx, float cy, float rx, float ry);
float sdBox(float x, float y, float cx, float cy, float hw, float hh, float radius);

// A shape of the picture: its distance at a point (pixels of the canvas)
// and its colour there.
using Distance = std::function<float(float x, float y)>;
using Shade = std::function<Rgb(float x, float y)>;

// Lays the shape over what is there inside the box (x0, y0, w, h): soft
// edge one pixel wide, and an outline of `outline` pixels in `ink` under it
// (0: none).
void layer(samplecanvas::Canvas& c, int x0, int y0, int w, int h, const Distance& d, const Shade& shade,
           float outline = 0.0f, Rgb ink = {}, float alpha = 1.0f);

// The characters Havri, Ostiva and Pirel, 0-2: a bust on a framed card that
// fills the box.
void portrait(samplecanvas::Canvas& c, int x0, int y0, int w, int h, int character);

// Character 0-2 in play, seen from behind as the player steers it: a small
// figure in the portrait's colours filling the box; lean -1 to 1 tilts it
// to the left or the right.
void playerFigure(samplecanvas::Canvas& c, int x0, int y0, int w, int h, int character, float lean);

// The title's background, 640 x 480, opaque: a night sky with the moon
// over hills and a lake, darkest where the menus are drawn.
void titleBackground(samplecanvas::Canvas& c, int x0, int y0);

// The logo word, filled with a gradient, outlined and softly lit, its cell
// (x0, y0, w, h) on the canvas. False when no font can be opened.
bool logo(samplecanvas::Canvas& c, int x0, int y0, int w, int h, const char* word, int height);

// The title file's second texture, 1024 x 512: the background (sprite 0 of
// the entry), the three portraits (1-3, kPortraitW x kPortraitH) and the logo
// (4). Its sprites follow the first entry's in the file's numbering; it has
// no scripts. Nullopt when no font can be opened.
constexpr int kArtBack = 0, kArtPortrait = 1, kArtLogo = 4;
constexpr int kPortraitW = 96, kPortraitH = 144;
std::optional<anmbuild::Entry> titleArtEntry();

}  // namespace sampleart
