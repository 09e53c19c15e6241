// make_sample <folder>: writes the sample data set into folder.
//
// The game's own pictures, scripts and music are not part of this project.
// The sample set holds what the engine needs to start on data of its own:
// the data-version entry that start-up checks for, a short synthetic tone
// for every sound-effect file the sound system loads, the animation files of
// the loading screen (signature, system text, text-layer glyphs, side panel
// and bullets, all drawn in code) and the music: its index in the
// archive, its tracks beside it as qvbgm.dat.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/config.hpp"
#include "core/mekwave.hpp"
#include "core/sound.hpp"
#include "core/sprtlib.hpp"
#include "game/menu/title.hpp"
#include "output/tooloutput.hpp"
#include "platform/system/files.hpp"
#include "platform/text/text_font.hpp"
#include "sample/sample_ascii.hpp"
#include "sample/sample_bullet.hpp"
#include "sample/sample_canvas.hpp"
#include "sample/sample_ending.hpp"
#include "sample/sample_extras.hpp"
#include "sample/sample_front.hpp"
#include "sample/sample_enemy.hpp"
#include "sample/sample_player.hpp"
#include "sample/sample_scripts.hpp"
#include "sample/sample_stage.hpp"
#include "sample/sample_stage1.hpp"
#include "sample/sample_title.hpp"
#include "wave/wavewriter.hpp"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    std::vector<uint8_t> out;
    for (char c : text) out.push_back(static_cast<uint8_t>(c));
    return out;
}

// The data-version entry's name: version 0x100, letter b.
std::string versionEntryName() {
    char name[32];
    std::snprintf(name, sizeof name, "kiro_%.4x%c.ver", 0x100, 'b');
    return name;
}

// A WAV image of a decaying tone: 22,050 Hz, 16-bit mono PCM.
std::vector<uint8_t> toneWave(double frequency, double seconds) {
    const uint32_t rate = 22050;
    const uint32_t frames = static_cast<uint32_t>(rate * seconds);
    std::vector<uint8_t> samples;
    for (uint32_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double envelope = std::exp(-t * 12.0);
        const double v = std::sin(2.0 * 3.14159265358979 * frequency * t) * envelope * 9000.0;
        wavewrite::put16(samples, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    return wavewrite::makeWav(wavewrite::pcmFormat(1, 16, rate), samples);
}

// ---------------------------------------------------------------------------
// Pictures

using samplecanvas::Canvas;
using samplecanvas::Ink;
using samplecanvas::Pen;

// The signature's face is fixed-pitch DejaVu (samplecanvas::monoFont). Its
// pens mix with Ink::Over, so that a letter over the emblem's soft edge
// keeps both coverages.
using samplecanvas::monoFont;

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;

// Anchors a sprite at its top-left corner.
constexpr int32_t kAnchorTopLeft = 0x00010001;

anmbuild::Script endScript() { return {instr(SPRTOP_END, 0)}; }

// The signature: a dark-blue emblem with a ring, the word "kiro" and a
// subtitle, faded in while it drifts up a few pixels.
std::vector<anmbuild::Entry> signatureAnm(Pen& big, Pen& small) {
    Canvas c(256, 128);
    const double cx = 64, cy = 64;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < 128; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d < 40.0) c.over(x, y, 0x2050A0, static_cast<uint32_t>(std::min(1.0, 40.0 - d) * 255));
            const double ring = std::fabs(d - 48.0);
            if (ring < 3.0) c.over(x, y, 0x80C0FF, static_cast<uint32_t>(std::min(1.0, 3.0 - ring) * 255));
        }
    big.draw(c, 64 - big.measure("k") / 2, 64 - big.ascent() / 2 - 4, "k", 0xFFFFFF, Ink::Over);
    big.draw(c, 124, 30, "kiro", 0xE0F0FF, Ink::Over);
    small.draw(c, 128, 84, "sample data", 0x80C0FF, Ink::Over);

    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, c.texels(), "sig");
    e.sprites = {{0, 0, 256, 128}};
    e.scripts = {{
        instr(SPRTOP_SPRITE, 0, {i(0)}),
        instr(SPRTOP_POS, 0, {f(320), f(252), f(0)}),
        instr(SPRTOP_ALPHA, 0, {i(0)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(60), i(0), i(255)}),
        instr(SPRTOP_MOVE_TO, 0, {i(90), i(0), f(320), f(240), f(0)}),
        instr(SPRTOP_WAIT, 90),
    }};
    return {e};
}

// A small texture of one colour with one sprite covering it.
anmbuild::Entry plainEntry(const char* name, uint32_t argb) {
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8,
                                                  anmbuild::Texels::fill(anm::kFormatA8R8G8B8, 16, 16, argb), name);
    e.sprites = {{0, 0, 16, 16}};
    return e;
}

constexpr int32_t kPauseBackScript = 75;
constexpr int32_t kPauseCopyScript = 76;
constexpr int32_t kPausePanelScript = 77;
constexpr int32_t kPauseTintScript = 79;

// The system text file: two small textures, then the two render targets
// (textures 2 and 3) that scripts 81 and 82 draw over the whole screen.
std::vector<anmbuild::Entry> textAnm() {
    anmbuild::Entry white = plainEntry("white", 0xFFFFFFFF);
    anmbuild::Entry black = plainEntry("black", 0xFF000000);
    anmbuild::Entry targetA = anmbuild::Entry::generated("@R", 640, 480);
    targetA.sprites = {{0, 0, 640, 480}};
    anmbuild::Entry targetB = anmbuild::Entry::generated("@R", 640, 480);
    targetB.sprites = {{0, 0, 640, 480}};
    for (int n = 0; n < 81; ++n) white.scripts.push_back(endScript());
    auto composition = [](int32_t sprite) {
        return anmbuild::Script{instr(SPRTOP_SPRITE, 0, {i(sprite)}), instr(SPRTOP_ANCHOR, 0, {i(kAnchorTopLeft)}),
                                instr(SPRTOP_WAIT, 0)};
    };
    white.scripts.push_back(composition(2));
    white.scripts.push_back(composition(3));
    std::vector<anmbuild::Entry> file = {white, black, targetA, targetB};
    sampleending::addTextLines(file);

    // The pause background (75): the frozen play field is copied into its
    // texture, and its child 76 shows that copy dimmed over the field. Its
    // child 79 carries the colour the whole composed picture is tinted with
    // while the pause lasts (the menus are drawn after that tint). They take
    // their colours at once: the frozen play does not run their scripts on.
    // The copy and the panel (77) are children on the interface list, whose
    // sprites still run and are drawn while play is frozen, after every
    // layer of the field: a world sprite made when play froze would never
    // be drawn, and the field's own last layers (a stage's title banner,
    // the difficulty label, notices) would stay undimmed over the copy.
    // Being made before the menus' parts, they are drawn under them.
    int32_t firstSprite = 0;
    for (const anmbuild::Entry& e : file) firstSprite += static_cast<int32_t>(e.sprites.size());
    anmbuild::Entry field = anmbuild::Entry::generated("@pause", 512, 512);
    field.sprites = {{0, 0, 384, 448}};
    std::vector<anmbuild::Script>& scripts = file.front().scripts;
    // The grab fills the texture of the root's sprite; the root shows
    // nothing itself.
    scripts[kPauseBackScript] = {
        instr(SPRTOP_SPRITE, 0, {i(firstSprite)}),
        instr(SPRTOP_VISIBLE, 0, {i(0)}),
        instr(SPRTOP_CHILD, 0, {i(kPauseTintScript)}),
        instr(SPRTOP_CHILD_UI, 0, {i(kPauseCopyScript)}),
        instr(SPRTOP_CHILD_UI, 0, {i(kPausePanelScript)}),
        instr(SPRTOP_WAIT, 0),
    };
    scripts[kPauseCopyScript] = {
        instr(SPRTOP_SPRITE, 0, {i(firstSprite)}),
        instr(SPRTOP_ANCHOR, 0, {i(kAnchorTopLeft)}),
        instr(SPRTOP_POS, 0, {f(32), f(16), f(0)}),
        instr(SPRTOP_COLOR, 0, {i(104), i(104), i(120)}),
        instr(SPRTOP_WAIT, 0),
    };
    // The texts the menu object draws itself (the ranking with its name
    // grid, the replay slots) are grey, 0xFF808080: a backdrop this dark
    // over the field, 8 pixels inside its edges, keeps them at 4.5:1 over
    // the brightest bullet of the copy.
    scripts[kPausePanelScript] = {
        instr(SPRTOP_SPRITE, 0, {i(0)}),
        instr(SPRTOP_ANCHOR, 0, {i(kAnchorTopLeft)}),
        instr(SPRTOP_POS, 0, {f(40), f(24), f(0)}),
        instr(SPRTOP_SCALE, 0, {f(368.0f / 16.0f), f(432.0f / 16.0f)}),
        instr(SPRTOP_COLOR, 0, {i(6), i(8), i(14)}),
        instr(SPRTOP_ALPHA, 0, {i(224)}),
        instr(SPRTOP_WAIT, 0),
    };
    scripts[kPauseTintScript] = {
        instr(SPRTOP_VISIBLE, 0, {i(0)}),
        instr(SPRTOP_COLOR, 0, {i(150), i(150), i(168)}),
        instr(SPRTOP_WAIT, 0),
    };
    file.push_back(field);
    return file;
}

// The demo replays the build recorded with the game itself (tools/demo), as
// far as they exist: the first build writes the archive they are recorded on
// before there are any. The title asks for "demo/demoN.rpy"; archive entries
// carry no folders, so each goes in under its base name.
int addDemoReplays(std::vector<arcwrite::Entry>& entries, const std::string& folder) {
    for (const char* name : g_demoReplayNames) {
        const char* slash = std::strrchr(name, '/');
        const std::string base = slash ? slash + 1 : name;
        const std::string path = folder + "/" + base;
        if (!platform::pathExists(path)) continue;
        std::vector<uint8_t> bytes;
        if (platform::readWholeFile(path, bytes) != 0) {
            std::fprintf(stderr, "make_sample: cannot read %s\n", path.c_str());
            return -1;
        }
        entries.push_back({base, std::move(bytes)});
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];

    std::vector<arcwrite::Entry> entries;
    entries.push_back({versionEntryName(), bytesOf("sample data set\r\n")});
    std::set<std::string> seen;
    for (int i = 0; i < kWaveFileCount; ++i) {
        const std::string name = g_waveFileNames[i];
        if (!seen.insert(name).second) continue;
        // A different pitch for every file, a fifth of a second each.
        entries.push_back({name, toneWave(330.0 * std::pow(2.0, (i % 24) / 12.0), 0.2)});
    }

    Pen big(monoFont(40, 700));
    Pen small(monoFont(14, 400));
    std::vector<uint8_t> ascii = sampleascii::asciiAnm();
    if (!big.ok() || !small.ok() || ascii.empty()) {
        std::fprintf(stderr, "make_sample: no DejaVu Sans Mono font to draw the glyphs with\n");
        return 1;
    }
    entries.push_back({"sig.anm", anmbuild::build(signatureAnm(big, small)).bytes});
    entries.push_back({"text.anm", anmbuild::build(textAnm()).bytes});
    entries.push_back({"ascii.anm", std::move(ascii)});
    std::vector<uint8_t> front = samplefront::frontAnm();
    if (front.empty()) {
        std::fprintf(stderr, "make_sample: no DejaVu Sans font to draw the side panel with\n");
        return 1;
    }
    entries.push_back({"front.anm", std::move(front)});
    entries.push_back({"bullet.anm", anmbuild::build(samplebullet::bulletAnm()).bytes});
    for (auto& [name, bytes] : sampletitle::titleFiles()) entries.push_back({name, bytes});
    for (auto& e : sampleending::endingFiles()) entries.push_back(std::move(e));
    for (auto& [name, bytes] : samplestage::stageFiles()) entries.push_back({name, bytes});
    for (auto& e : sampleplayer::playerFiles()) entries.push_back(std::move(e));
    for (auto& [name, bytes] : sampleenemy::enemyFiles()) entries.push_back({name, bytes});

    // The music is synthesised once at build time (make_bgm, data/music):
    // the index goes into the archive, the tracks beside it.
    std::vector<uint8_t> musicIndex, music;
    const std::string musicDir = KIRO_SAMPLE_MUSIC_DIR;
    if (platform::readWholeFile(musicDir + "/qvbgm.fmt", musicIndex) != 0 ||
        platform::readWholeFile(musicDir + "/qvbgm.dat", music) != 0) {
        std::fprintf(stderr, "make_sample: %s: no synthesised music (build the sample_music target)\n",
                     musicDir.c_str());
        return 1;
    }
    entries.push_back({"qvbgm.fmt", std::move(musicIndex)});
    std::string error;
    if (toolout::writeFile(folder + "/qvbgm.dat", music, &error) != 0) {
        std::fprintf(stderr, "make_sample: %s\n", error.c_str());
        return 1;
    }

    if (samplestage1::addFiles(entries) != 0) return 1;
    if (sampleextras::addFiles(entries, folder) != 0) return 1;
#ifdef KIRO_DEMO_DIR
    if (addDemoReplays(entries, KIRO_DEMO_DIR) != 0) return 1;
#endif

    // A script the game creates and the sample lacks shows nothing where a
    // picture belongs: the build stops on it.
    const std::vector<std::string> missing = samplescripts::missingScripts(entries, samplescripts::askedScripts());
    for (const std::string& line : missing) std::fprintf(stderr, "make_sample: %s\n", line.c_str());
    if (!missing.empty()) return 1;

    const std::string archive = folder + "/kiroe.dat";
    if (arcwrite::writeArchive(archive, entries, &error) != 0) {
        std::fprintf(stderr, "make_sample: %s: %s\n", archive.c_str(), error.c_str());
        return 1;
    }

    // A first try goes straight into a 640x480 window: a configuration is
    // written beside the data only when the folder has none (the game's own
    // first-start defaults ask for the video mode).
    const std::string config = folder + "/" + CONFIG_FILE_NAME;
    if (!platform::pathExists(config)) {
        const int16_t padMap[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
        ConfigInf cfg;
        cfg.setDefaults(padMap);
        cfg.m_videoMode = 1;
        cfg.m_options = 0;
        const auto* p = reinterpret_cast<const uint8_t*>(&cfg);
        if (toolout::writeFile(config, std::vector<uint8_t>(p, p + sizeof cfg), &error) != 0) {
            std::fprintf(stderr, "make_sample: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
