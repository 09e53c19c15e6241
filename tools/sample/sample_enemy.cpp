#include "sample/sample_enemy.hpp"

#include <cmath>
#include <cstdio>

#include "anm/anmbuilder.hpp"
#include "core/sprtanimfmt.hpp"
#include "core/sprtlib.hpp"
#include "scpt/scptasm.hpp"

namespace sampleenemy {

namespace {

// A round enemy body: a ring and a lighter core on a transparent square.
anmbuild::Texels body(uint32_t argb) {
    anmbuild::Texels t = anmbuild::Texels::fill(anm::kFormatA8R8G8B8, 32, 32, 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int dx = 2 * x - 31, dy = 2 * y - 31;
            const int d2 = dx * dx + dy * dy;
            uint32_t c = 0;
            if (d2 < 12 * 12 * 4) c = 0xFFFFFFFFu;
            else if (d2 < 15 * 15 * 4) c = argb;
            for (int k = 0; k < 4; ++k) t.bytes[4 * (y * 32 + x) + k] = static_cast<uint8_t>(c >> (8 * k));
        }
    }
    return t;
}

// Scripts 0-20 all show the body and wait, so that the movement animation
// (main script + 1 to + 4) and the replacements (+ 5 and on) find one.
std::vector<uint8_t> enemyAnm(uint32_t argb) {
    using anmbuild::i;
    using anmbuild::instr;
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, body(argb), "enemy");
    e.sprites = {{0, 0, 32, 32}};
    for (int n = 0; n <= 20; ++n) e.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_WAIT, 0)});
    return anmbuild::build({e}).bytes;
}

// Stage 1's sprite file: the plain body of the other stages in scripts 0-20,
// then the bodies of stage 1's own cast, each a script that shows it and
// waits (the boss's and the saucer's turn):
//   21 green fairy   22 red fairy   23 mid-boss   24 boss   25 saucer
// Every picture lies in one 256 x 128 texture.

struct Picture {
    anmbuild::Texels t = anmbuild::Texels::fill(anm::kFormatA8R8G8B8, 256, 128, 0);
    void pixel(int x, int y, uint32_t argb) {
        for (int k = 0; k < 4; ++k) t.bytes[4 * (y * 256 + x) + k] = static_cast<uint8_t>(argb >> (8 * k));
    }
    // A disc of radius r at the cell's centre: white core, coloured rim, and
    // `spikes` points around it when non-zero.
    void body(int x0, int y0, int size, uint32_t argb, int spikes) {
        const double c = size / 2.0, r = size / 2.0 - 1.5;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double dx = x + 0.5 - c, dy = y + 0.5 - c;
                const double d = std::sqrt(dx * dx + dy * dy);
                double rim = r * 0.75;
                if (spikes) rim += r * 0.25 * std::pow(std::fabs(std::cos(spikes * std::atan2(dy, dx) / 2.0)), 6.0);
                else rim = r;
                uint32_t colour = 0;
                if (d < r * 0.45) colour = 0xFFFFFFFFu;
                else if (d < r * 0.55) colour = 0xFFC0C0C0u;
                else if (d < rim) colour = argb;
                if (colour) pixel(x0 + x, y0 + y, colour);
            }
    }
    // The saucer: a flat ellipse with a dome.
    void saucer(int x0, int y0) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                const double u = (x + 0.5 - 32) / 31.0, v = (y + 0.5 - 20) / 8.0;
                const double du = (x + 0.5 - 32) / 12.0, dv = (y + 0.5 - 14) / 10.0;
                if (du * du + dv * dv < 1.0 && y < 20) pixel(x0 + x, y0 + y, 0xFFA0E0FF);
                else if (u * u + v * v < 1.0) pixel(x0 + x, y0 + y, (x / 6) % 2 ? 0xFFC0C0D0 : 0xFF808090);
            }
    }
};

std::vector<uint8_t> stage1EnemyAnm() {
    using anmbuild::f;
    using anmbuild::i;
    using anmbuild::instr;
    Picture p;
    p.body(0, 0, 32, 0xFF4080FF, 0);    // sprite 0: the plain body
    p.body(32, 0, 32, 0xFF40C060, 5);   // 1 green fairy
    p.body(64, 0, 32, 0xFFE04040, 5);   // 2 red fairy
    p.body(96, 0, 48, 0xFFB040E0, 8);   // 3 mid-boss
    p.body(144, 0, 64, 0xFFF0C040, 12); // 4 boss
    p.saucer(0, 64);                    // 5 saucer
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, p.t, "enemy1");
    e.sprites = {{0, 0, 32, 32}, {32, 0, 32, 32}, {64, 0, 32, 32}, {96, 0, 48, 48}, {144, 0, 64, 64}, {0, 64, 64, 32}};
    auto hold = [](int32_t sprite, float spin) {
        anmbuild::Script s{instr(SPRTOP_SPRITE, 0, {i(sprite)})};
        if (spin != 0.0f) s.push_back(instr(SPRTOP_ANGLE_SPEED, 0, {f(0), f(0), f(spin)}));
        s.push_back(instr(SPRTOP_WAIT, 0));
        return s;
    };
    for (int n = 0; n <= 20; ++n) e.scripts.push_back(hold(0, 0.0f));
    e.scripts.push_back(hold(1, 0.06f));
    e.scripts.push_back(hold(2, -0.06f));
    e.scripts.push_back(hold(3, 0.03f));
    e.scripts.push_back(hold(4, 0.015f));
    e.scripts.push_back(hold(5, 0.0f));
    return anmbuild::build({e}).bytes;
}

// "main" sends a pair every two seconds; each flies in, fires a fan of
// five at the player, drops a power or point item when shot down, and
// leaves at the top.
std::string stageScript(int stage) {
    char head[64];
    std::snprintf(head, sizeof head, "anim \"stgenm%02d.anm\"\n", stage < 1 ? 1 : stage);
    return std::string(head) +
           "sub main\n"
           // The stage's driver is spawned with no life: it must take no
           // damage and touch nothing.
           "0 flag_set 35\n"
           "loop:\n"
           "60 spawn_abs \"fairy\" -96.0 -16.0 40 100 1\n"
           "60 spawn_abs_mirror \"fairy\" 96.0 -16.0 40 100 2\n"
           "120 jump :loop 0\n"
           "sub fairy\n"
           "0 anim 1\n"
           "0 sprite 0 0\n"
           "0 flag_set 2048\n"
           "0 dir_abs 1.2 2.0\n"
           "0 turn_abs 40 0 -999999.0 0.0\n"
           "40 shooter_reset 0\n"
           "40 shooter_type 0 1 2\n"
           "40 shooter_ways 0 5 1\n"
           "40 shooter_angle 0 0.0 0.3\n"
           "40 shooter_speed 0 2.5 0.0\n"
           "40 shoot 0\n"
           "70 dir_abs -1.5707964 0.0\n"
           "70 turn_abs 30 0 -999999.0 3.0\n"
           "100000 nop\n";
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> enemyFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    static const uint32_t kColours[7] = {0xFF4080FF, 0xFF40C060, 0xFFE06040, 0xFFC040C0,
                                         0xFF40C0C0, 0xFFE0C040, 0xFF8080FF};
    for (int n = 1; n <= 7; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "stgenm%02d.anm", n);
        out.push_back({name, n == 1 ? stage1EnemyAnm() : enemyAnm(kColours[n - 1])});
    }
    for (int stage = 0; stage < 8; ++stage) {
        scpt::File file;
        std::string error;
        if (!scpt::parseText(stageScript(stage), &file, &error)) {
            std::fprintf(stderr, "sample enemy script %d: %s\n", stage, error.c_str());
            return {};
        }
        const scpt::Image img = scpt::build(file, &error);
        if (img.bytes.empty()) return {};
        char name[32];
        std::snprintf(name, sizeof name, "stage%02d.ecl", stage);
        out.push_back({name, img.bytes});
    }
    return out;
}

}  // namespace sampleenemy
