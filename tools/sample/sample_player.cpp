// The sample player files. Each character's sprite file is one 256 x 256
// texture: the character's figures painted by sample_art, the rest drawn
// here with simple shapes in the character's colours:
//   sprite 0-2   32 x 48  the character: still, leaning left, leaning right
//   sprite 3     16 x 16  option
//   sprite 4     32 x 32  full-power glow
//   sprite 5      8 x 24  needle shot
//   sprite 6     16 x 16  round shot
//   sprite 7     16 x 64  beam
//   sprite 8     16 x 16  hit spark
//   sprite 9    128 x 128 bomb disc
//   sprite 10    32 x 32  bomb orb
// Script numbers are what the player and the bombs ask for: 0-4 the
// character and its turns, 5 + n the shot and hit sprites of the shot data,
// 8 the beam's second sprite, the option and full-power scripts of the two
// player types of the file, and the bomb sprites.
#include "sample/sample_player.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "anm/anmbuilder.hpp"
#include "core/sprtanimfmt.hpp"
#include "core/sprtlib.hpp"
#include "sample/sample_art.hpp"
#include "sample/sample_effects.hpp"
#include "sht/shtbuilder.hpp"

namespace sampleplayer {

namespace {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;
using anmbuild::Script;
using shtbuild::Entry;

constexpr float kPi = 3.14159265f;

// ---------------------------------------------------------------------------
// Pictures

struct Canvas {
    static constexpr int kSize = 256;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kSize * kSize, 0);

    void blend(int x, int y, uint32_t rgb, float alpha) {
        if (x < 0 || y < 0 || x >= kSize || y >= kSize || alpha <= 0.0f) return;
        const uint32_t a = static_cast<uint32_t>(std::min(1.0f, alpha) * 255.0f);
        uint32_t& p = pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)];
        if (a > (p >> 24)) p = (a << 24) | (rgb & 0xFFFFFF);
    }
    // Fills a cell (x, y, w, h) by a coverage function of u, v in [-1, 1].
    void shape(int x, int y, int w, int h, uint32_t rgb, const std::function<float(float, float)>& cover) {
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const float u = (float(px) + 0.5f) / float(w) * 2.0f - 1.0f;
                const float v = (float(py) + 0.5f) / float(h) * 2.0f - 1.0f;
                blend(x + px, y + py, rgb, cover(u, v));
            }
    }
    anmbuild::Texels texels() const {
        anmbuild::Texels t;
        t.format = anm::kFormatA8R8G8B8;
        t.width = kSize;
        t.height = kSize;
        for (uint32_t p : pixels)
            for (int k = 0; k < 4; ++k) t.bytes.push_back(static_cast<uint8_t>(p >> (8 * k)));
        return t;
    }
};

float soft(float d) { return std::clamp(0.5f - d * 8.0f, 0.0f, 1.0f); }
float disc(float u, float v, float r) { return soft(std::sqrt(u * u + v * v) - r); }

struct Colours {
    uint32_t body, trim, shot, glow;
};
constexpr Colours kColours[3] = {
    {0xE04040, 0xFFFFFF, 0xFF9090, 0xFFD0D0},  // Havri: red and white
    {0x303030, 0xFFE040, 0xFFF0A0, 0xFFFFC0},  // Ostiva: black and gold
    {0x4080FF, 0xC0E0FF, 0x90C0FF, 0xD0E8FF},  // Pirel: blue
};

Canvas drawPlayer(int character) {
    const Colours& c = kColours[character];
    Canvas cv;
    // The character itself: drawn figures, still and leaning either way.
    samplecanvas::Canvas figures(96, 48);
    for (int k = 0; k < 3; ++k)
        sampleart::playerFigure(figures, 32 * k, 0, 32, 48, character, k == 1 ? -1.0f : (k == 2 ? 1.0f : 0.0f));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x)
            cv.pixels[static_cast<size_t>(y) * Canvas::kSize + x] = figures.pixels[static_cast<size_t>(y) * 96 + x];
    cv.shape(128, 0, 16, 16, c.trim, [](float u, float v) { return disc(u, v, 0.8f); });
    cv.shape(128, 0, 16, 16, c.body, [](float u, float v) { return disc(u, v, 0.45f); });
    cv.shape(144, 0, 32, 32, c.glow, [](float u, float v) {
        return std::clamp(1.0f - std::sqrt(u * u + v * v), 0.0f, 1.0f) * 0.8f;
    });
    cv.shape(176, 0, 8, 24, c.shot, [](float u, float v) { return soft(std::fabs(u) - (1.0f - std::fabs(v)) * 0.8f); });
    cv.shape(184, 0, 16, 16, c.shot, [](float u, float v) { return disc(u, v, 0.75f); });
    cv.shape(184, 0, 16, 16, 0xFFFFFF, [](float u, float v) { return disc(u, v, 0.35f); });
    cv.shape(200, 0, 16, 64, c.shot, [](float u, float) { return std::clamp(1.0f - std::fabs(u), 0.0f, 1.0f); });
    cv.shape(216, 0, 16, 16, c.glow, [](float u, float v) {
        const float star = std::min(std::fabs(u), std::fabs(v));
        return soft(star - 0.12f) * std::clamp(1.0f - std::sqrt(u * u + v * v), 0.0f, 1.0f);
    });
    cv.shape(0, 64, 128, 128, c.glow, [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        return r < 1.0f ? 0.35f + 0.5f * std::fabs(std::sin(r * 9.0f)) * (1.0f - r) : 0.0f;
    });
    cv.shape(128, 64, 32, 32, c.shot, [](float u, float v) { return disc(u, v, 0.9f) * 0.9f; });
    cv.shape(128, 64, 32, 32, 0xFFFFFF, [](float u, float v) { return disc(u, v, 0.4f); });
    return cv;
}

anmbuild::Entry playerEntry(int character) {
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, drawPlayer(character).texels(), "player");
    e.sprites = {{0, 0, 32, 48},   {32, 0, 32, 48},  {64, 0, 32, 48},   {128, 0, 16, 16},
                 {144, 0, 32, 32}, {176, 0, 8, 24},  {184, 0, 16, 16},  {200, 0, 16, 64},
                 {216, 0, 16, 16}, {0, 64, 128, 128}, {128, 64, 32, 32}};
    return e;
}

// ---------------------------------------------------------------------------
// Scripts

// Shows a sprite until interrupt 1 (and with endOn2 also interrupt 2)
// fades it out; other interrupts keep it.
Script hold(int32_t sprite, bool additive = false, bool turns = false, float spin = 0.0f, bool endOn2 = false) {
    Script s;
    if (turns) s.push_back(instr(SPRTOP_TURN_WITH_OWNER, 0, {i(1)}));
    s.push_back(instr(SPRTOP_SPRITE, 0, {i(sprite)}));
    if (additive) s.push_back(instr(SPRTOP_BLEND, 0, {i(1)}));
    if (spin != 0.0f) s.push_back(instr(SPRTOP_ANGLE_SPEED, 0, {f(0), f(0), f(spin)}));
    s.push_back(instr(SPRTOP_WAIT, 0));
    s.push_back(instr(SPRTOP_LABEL, 0, {i(-1)}));
    s.push_back(instr(SPRTOP_WAIT, 0));
    s.push_back(instr(SPRTOP_LABEL, 0, {i(1)}));
    if (endOn2) s.push_back(instr(SPRTOP_LABEL, 0, {i(2)}));
    s.push_back(instr(SPRTOP_ALPHA_TO, 0, {i(12), i(0), i(0)}));
    s.push_back(instr(SPRTOP_END, 12));
    return s;
}

// Grows and fades once, then ends.
Script burst(int32_t sprite, int16_t frames, float scale) {
    return {instr(SPRTOP_SPRITE, 0, {i(sprite)}), instr(SPRTOP_BLEND, 0, {i(1)}),
            instr(SPRTOP_SCALE_TO, 0, {i(frames), i(0), f(scale), f(scale)}),
            instr(SPRTOP_ALPHA_TO, 0, {i(frames), i(0), i(0)}), instr(SPRTOP_END, frames)};
}

// Sprite numbers.
constexpr int32_t kBody = 0, kLeanLeft = 1, kLeanRight = 2, kOption = 3, kGlow = 4, kNeedle = 5, kRound = 6,
                  kBeam = 7, kSpark = 8, kBombDisc = 9, kOrb = 10;

std::vector<Script> playerScripts(int character) {
    std::vector<Script> s(32, Script{instr(SPRTOP_END, 0)});
    s[0] = hold(kBody);
    s[1] = hold(kLeanLeft);
    s[2] = hold(kBody);
    s[3] = hold(kLeanRight);
    s[4] = hold(kBody);
    // Shot and hit sprites: the shot data's sprite numbers 0-4 are scripts 5-9.
    s[5] = hold(kNeedle, false, true);   // 0: needle
    s[6] = burst(kSpark, 10, 2.0f);      // 1: small hit
    s[7] = burst(kSpark, 14, 3.5f);      // 2: large hit (and the boosted hit of 1)
    s[8] = hold(kBeam, true);            // the beam's second sprite, also sprite 3: beam
    s[9] = hold(kRound, false, true, 0.0f, true);  // 4: round shot (a burnt-out fuse ends)
    s[10] = burst(kRound, 12, 2.5f);     // 5: round hit
    // Options and full-power glows of the file's two player types, and the
    // bomb sprites (numbers fixed by the player and the bombs).
    if (character == 0) {
        s[13] = hold(kRound, false, true);  // burst shots (entry base 8)
        s[14] = burst(kSpark, 8, 1.5f);
        s[18] = hold(kOption, false, false, 0.1f);
        s[19] = hold(kOption, false, false, -0.1f);
        s[21] = hold(kGlow, true);
        s[22] = hold(kGlow, true);
        s[24] = hold(kOrb, true, false, 0.2f);
        // Each orb sets off a ring as it appears.
        s[24].insert(s[24].begin() + 1, instr(SPRTOP_CHILD, 0, {i(25)}));
        s[25] = sampleeffects::ring(kColours[0].glow, 8.0f, 72.0f, 30, 200);
    } else if (character == 1) {
        s[11] = hold(kOption, false, false, 0.08f);
        s[12] = hold(kOption, false, false, -0.08f);
        s[13] = hold(kGlow, true);
        s[14] = hold(kGlow, true);
        sampleeffects::addBomb(s, 16, 25, {kBeam, kSpark, 4.0f, 300, kColours[1].glow, 40});
        sampleeffects::addBomb(s, 24, 28, {kBombDisc, kSpark, 3.0f, 150, kColours[1].shot, 25});
    } else {
        s[15] = hold(kOption, false, false, 0.12f);
        s[16] = hold(kOption, false, false, -0.12f);
        s[17] = hold(kGlow, true);
        s[18] = hold(kGlow, true);
        sampleeffects::addBomb(s, 19, 25, {kBombDisc, kSpark, 3.5f, 230, kColours[2].glow, 30});
        sampleeffects::addBomb(s, 21, 28, {kBombDisc, kSpark, 2.5f, 390, kColours[2].shot, 45});
    }
    return s;
}

std::vector<uint8_t> playerAnm(int character) {
    anmbuild::Entry e = playerEntry(character);
    e.scripts = playerScripts(character);
    return anmbuild::build({e}).bytes;
}

// ---------------------------------------------------------------------------
// Shot data

// Shot sprite numbers in the files (scripts 5 + n).
[[maybe_unused]] constexpr int16_t kShotNeedle = 0, kHitSmall = 1, kHitLarge = 2, kShotBeam = 3, kShotRound = 4, kHitRound = 5;
constexpr float kUp = -kPi / 2.0f;

Entry needle(int8_t rate, int8_t delay, float x, float angle, int16_t damage, int8_t source = 0) {
    Entry e;
    e.rate = rate;
    e.delay = delay;
    e.damage = damage;
    e.offsetX = x;
    e.offsetY = -12.0f;
    e.hitWidth = 8.0f;
    e.hitHeight = 24.0f;
    e.angle = angle;
    e.speed = 14.0f;
    e.source = source;
    e.sprite = kShotNeedle;
    e.hitSprite = kHitSmall;
    e.sound = source == 0 && delay == 0 ? 22 : -1;
    return e;
}

Entry round(int8_t rate, int8_t delay, int8_t source, float angle, float speed, int16_t damage) {
    Entry e;
    e.rate = rate;
    e.delay = delay;
    e.damage = damage;
    e.hitWidth = 12.0f;
    e.hitHeight = 12.0f;
    e.angle = angle;
    e.speed = speed;
    e.source = source;
    e.sprite = kShotRound;
    e.hitSprite = kHitRound;
    return e;
}

// The player's own needles: more and wider with the level; focused ones
// closer together.
void mainShots(std::vector<Entry>& t, int level, bool focused, int16_t damage) {
    const float spread = focused ? 0.02f : 0.08f;
    const int pairs = level / 2 + 1;
    t.push_back(needle(4, 0, 0.0f, kUp, damage));
    for (int k = 1; k < pairs; ++k) {
        const float a = spread * float(k);
        t.push_back(needle(4, 2, -6.0f * float(k), kUp - a, damage));
        t.push_back(needle(4, 2, 6.0f * float(k), kUp + a, damage));
    }
}

using Pattern = std::function<void(std::vector<Entry>& table, int level, bool focused)>;

std::vector<uint8_t> shtFile(bool typeB, bool sameRows, float speed, float focusSpeed, const Pattern& pattern,
                             const std::function<void(shtbuild::ShtFile&)>& rows) {
    shtbuild::ShtFile f;
    f.levels = 4;
    f.speed[0] = speed;
    f.speed[1] = focusSpeed;
    f.speed[2] = speed * 0.7071f;
    f.speed[3] = focusSpeed * 0.7071f;
    f.tables.resize(10);
    for (int level = 0; level <= 4; ++level) {
        pattern(f.tables[size_t(level)], level, false);
        pattern(f.tables[size_t(level + 5)], level, true);
    }
    (void)typeB;
    (void)sameRows;
    rows(f);
    return shtbuild::build(f);
}

// Option rows of a type that uses the start rows 0, 1, 3, 6 (A) or 10, 11,
// 13, 16 (B): level L's options side by side below or above the player.
void levelRows(shtbuild::ShtFile& f, int32_t first, float below, float focusAbove, bool focusedInUpperRows) {
    const int32_t starts[4] = {0, 1, 3, 6};
    for (int level = 1; level <= 4; ++level) {
        for (int i = 0; i < level; ++i) {
            const float x = (float(i) - float(level - 1) / 2.0f) * 28.0f;
            const int32_t r = first + starts[level - 1] + i;
            f.setUnfocusedRow(r, x, below + 4.0f * std::fabs(x) / 28.0f);
            const int32_t fr = focusedInUpperRows ? r : starts[level - 1] + i;
            f.setFocusedRow(fr, x * 0.45f, focusAbove);
        }
    }
}

std::vector<uint8_t> havriA() {
    // Needles ahead, and homing rounds from the options.
    return shtFile(false, false, 4.5f, 2.0f,
                   [](std::vector<Entry>& t, int level, bool focused) {
                       mainShots(t, level, focused, 10);
                       for (int8_t o = 1; o <= level; ++o) {
                           Entry h = round(focused ? 6 : 8, int8_t(o % 4), o, kUp, 3.0f, 6);
                           h.spawnFunc = 1;
                           h.updateFunc = 1;
                           t.push_back(h);
                       }
                   },
                   [](shtbuild::ShtFile& f) { levelRows(f, 0, 16.0f, -24.0f, false); });
}

std::vector<uint8_t> havriB() {
    // Needles ahead; the options' shots lock beside an enemy and dash at
    // it; focused rounds burst on hitting.
    return shtFile(true, false, 4.5f, 2.0f,
                   [](std::vector<Entry>& t, int level, bool focused) {
                       mainShots(t, level, focused, 10);
                       for (int8_t o = 1; o <= level; ++o) {
                           Entry d = needle(10, int8_t(o * 2 % 10), 0.0f, kUp, 12, o);
                           d.updateFunc = 3;
                           d.speed = 8.0f;
                           if (focused) {
                               d = round(15, int8_t(o * 3 % 15), o, kUp, 9.0f, 8);
                               d.hitFunc = 1;
                           }
                           t.push_back(d);
                       }
                   },
                   [](shtbuild::ShtFile& f) { levelRows(f, 10, 12.0f, -30.0f, true); });
}

void ostivaRows(shtbuild::ShtFile& f, float gap, float focusedGap) {
    // Options 0-3 use rows 0-3 at every level.
    for (int i = 0; i < 4; ++i) {
        const float side = (i % 2 == 0 ? -1.0f : 1.0f) * (1.0f + float(i / 2));
        f.setUnfocusedRow(i, side * gap, 8.0f * float(i / 2));
        f.setFocusedRow(i, side * focusedGap, -12.0f - 6.0f * float(i / 2));
    }
}

std::vector<uint8_t> ostivaA() {
    // Needles ahead; focused, every option holds a beam.
    return shtFile(false, true, 5.0f, 2.2f,
                   [](std::vector<Entry>& t, int level, bool focused) {
                       mainShots(t, level, focused, 12);
                       for (int8_t o = 1; o <= level; ++o) {
                           if (focused) {
                               Entry b;
                               b.rate = 2;
                               b.delay = 0;
                               b.damage = 6;
                               b.hitWidth = 12.0f;
                               b.hitHeight = 16.0f;
                               b.angle = kUp;
                               b.speed = 0.0f;
                               b.source = o;
                               b.kind = 2;
                               b.sprite = kShotBeam;
                               b.hitSprite = kHitSmall;
                               b.spawnFunc = 2;
                               b.updateFunc = 2;
                               t.push_back(b);
                           } else {
                               t.push_back(needle(6, int8_t(o), 0.0f, kUp, 8, o));
                           }
                       }
                   },
                   [](shtbuild::ShtFile& f) { ostivaRows(f, 22.0f, 10.0f); });
}

std::vector<uint8_t> ostivaB() {
    // A wide fan of bomb-boosted needles; options drop fuses that burn out
    // into small damage areas.
    return shtFile(true, true, 5.0f, 2.2f,
                   [](std::vector<Entry>& t, int level, bool focused) {
                       const int ways = 3 + 2 * (level / 2);  // odd: one needle goes straight
                       const float fan = focused ? 0.05f : 0.15f;
                       for (int w = 0; w < ways; ++w) {
                           Entry n = needle(5, 0, 0.0f, kUp + (float(w) - float(ways - 1) / 2.0f) * fan, 7);
                           n.kind = 3;
                           n.hitSprite = kHitSmall;
                           t.push_back(n);
                       }
                       for (int8_t o = 1; o <= level; ++o) {
                           Entry fuse = round(12, int8_t(o * 3 % 12), o, kUp, 3.5f, 4);
                           fuse.updateFunc = 4;
                           t.push_back(fuse);
                       }
                   },
                   [](shtbuild::ShtFile& f) { ostivaRows(f, 30.0f, 14.0f); });
}

std::vector<uint8_t> pirelA() {
    // Needles ahead; options lob arcing rounds, focused they fire fast
    // rounds straight ahead.
    return shtFile(false, false, 4.0f, 1.8f,
                   [](std::vector<Entry>& t, int level, bool focused) {
                       mainShots(t, level, focused, 11);
                       for (int8_t o = 1; o <= level; ++o) {
                           if (focused) {
                               t.push_back(round(4, int8_t(o % 4), o, kUp, 10.0f, 5));
                           } else {
                               Entry a = round(9, int8_t(o * 2 % 9), o, (o % 2 ? -1.0f : 1.0f) * 0.4f + kUp, 7.0f, 9);
                               a.spawnFunc = 6;
                               a.updateFunc = 5;
                               t.push_back(a);
                           }
                       }
                   },
                   [](shtbuild::ShtFile& f) { levelRows(f, 0, 20.0f, -20.0f, false); });
}

std::vector<uint8_t> pirelB() {
    // Slow piercing rounds that hit every fourth frame; the options fire
    // along their sprites' spin.
    return shtFile(true, false, 4.0f, 1.8f,
                   [](std::vector<Entry>& t, int level, bool focused) {
                       Entry p = round(8, 0, 0, kUp, focused ? 7.0f : 5.0f, 4);
                       p.kind = 4;
                       p.hitWidth = 20.0f;
                       p.hitHeight = 20.0f;
                       t.push_back(p);
                       mainShots(t, level / 2, focused, 8);
                       for (int8_t o = 1; o <= level; ++o) {
                           Entry r = needle(7, int8_t(o % 7), 0.0f, kUp, 7, o);
                           r.spawnFunc = 5;
                           t.push_back(r);
                       }
                   },
                   [](shtbuild::ShtFile& f) { levelRows(f, 10, 18.0f, -26.0f, true); });
}

}  // namespace

anmbuild::Texels playerTexels(int character) { return drawPlayer(character).texels(); }

std::vector<arcwrite::Entry> playerFiles() {
    return {
        {"pl00.anm", playerAnm(0)}, {"pl01.anm", playerAnm(1)}, {"pl02.anm", playerAnm(2)},
        {"pl00a.sht", havriA()},    {"pl00b.sht", havriB()},    {"pl01a.sht", ostivaA()},
        {"pl01b.sht", ostivaB()},   {"pl02a.sht", pirelA()},    {"pl02b.sht", pirelB()},
    };
}

}  // namespace sampleplayer
