#include "sample/sample_stage1.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "anm/anmbuilder.hpp"
#include "core/mekwave.hpp"
#include "core/sprtlib.hpp"
#include "msg/msgbuilder.hpp"
#include "scpt/scptasm.hpp"

namespace samplestage1 {

namespace {

bool readText(const std::string& name, std::string* out) {
    const std::string path = std::string(KIRO_SAMPLE_DATA_DIR) + "/stage1/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sample stage 1: %s: cannot read\n", path.c_str());
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

void put(std::vector<arcwrite::Entry>& entries, const std::string& name, std::vector<uint8_t> bytes) {
    for (arcwrite::Entry& e : entries)
        if (e.name == name) {
            e.data = std::move(bytes);
            return;
        }
    entries.push_back({name, std::move(bytes)});
}

// The logo file: a banner with a large "1" (the stage title, scripts 0 and
// 1) and a small bar for the boss track's caption (script 2).
std::vector<uint8_t> logoAnm() {
    using anmbuild::f;
    using anmbuild::i;
    using anmbuild::instr;
    constexpr int kW = 256, kH = 64;
    anmbuild::Texels t = anmbuild::Texels::fill(anm::kFormatA8R8G8B8, kW, kH, 0);
    auto pixel = [&](int x, int y, uint32_t argb) {
        for (int k = 0; k < 4; ++k) t.bytes[4 * (y * kW + x) + k] = static_cast<uint8_t>(argb >> (8 * k));
    };
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < kW; ++x) {
            // A band that fades towards both ends, a lighter rim top and bottom.
            const int edge = x < 128 ? x : kW - 1 - x;
            const uint32_t a = static_cast<uint32_t>(edge < 64 ? edge * 4 : 255);
            const uint32_t rgb = (y < 2 || y >= 46) ? 0xC0E0FF : 0x203060;
            pixel(x, y, a << 24 | rgb);
        }
    // The "1": a stem, a flag and a foot.
    for (int y = 6; y < 42; ++y)
        for (int x = 124; x < 134; ++x) pixel(x, y, 0xFFFFFFFF);
    for (int k = 0; k < 8; ++k)
        for (int x = 116 + k; x < 124 + k / 2; ++x) pixel(x, 13 - k, 0xFFFFFFFF);
    for (int y = 38; y < 42; ++y)
        for (int x = 116; x < 142; ++x) pixel(x, y, 0xFFFFFFFF);
    // The caption bar.
    for (int y = 50; y < 62; ++y)
        for (int x = 0; x < 160; ++x) pixel(x, y, 0xC0304080);

    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, t, "st01logo");
    e.sprites = {{0, 0, 256, 48}, {0, 50, 160, 12}};
    auto banner = [&](int32_t hold) {
        return anmbuild::Script{
            instr(SPRTOP_SPRITE, 0, {i(0)}),
            instr(SPRTOP_POS, 0, {f(224 + 192), f(16 + 180), f(0)}),
            instr(SPRTOP_ALPHA, 0, {i(0)}),
            instr(SPRTOP_ALPHA_TO, 0, {i(30), i(0), i(255)}),
            instr(SPRTOP_ALPHA_TO, 30 + hold, {i(30), i(0), i(0)}),
            instr(SPRTOP_END, 60 + hold),
        };
    };
    e.scripts.push_back(banner(120));
    e.scripts.push_back(banner(60));
    e.scripts.push_back({
        instr(SPRTOP_SPRITE, 0, {i(1)}),
        instr(SPRTOP_POS, 0, {f(224 + 300), f(16 + 440), f(0)}),
        instr(SPRTOP_ALPHA, 0, {i(0)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(20), i(0), i(255)}),
        instr(SPRTOP_ALPHA_TO, 140, {i(20), i(0), i(0)}),
        instr(SPRTOP_END, 160),
    });
    return anmbuild::build({e}).bytes;
}

// The index with a record for the boss track after the first one: the same
// data, under the second name of the stage's music.
bool addBossTrack(std::vector<arcwrite::Entry>& entries) {
    for (arcwrite::Entry& e : entries) {
        if (e.name != "qvbgm.fmt") continue;
        if (e.data.size() < kBgmFmtSize) break;
        std::vector<uint8_t> record(e.data.begin(), e.data.begin() + kBgmFmtSize);
        std::memset(record.data(), 0, kBgmNameSize);
        std::memcpy(record.data(), "kiro_02.wav", std::strlen("kiro_02.wav"));
        e.data.insert(e.data.begin() + kBgmFmtSize, record.begin(), record.end());
        return true;
    }
    std::fprintf(stderr, "sample stage 1: no music index to add the boss track to\n");
    return false;
}

}  // namespace

int addFiles(std::vector<arcwrite::Entry>& entries) {
    std::string text, error;
    if (!readText("stage01.ecl.txt", &text)) return -1;
    scpt::File file;
    if (!scpt::parseText(text, &file, &error)) {
        std::fprintf(stderr, "sample stage 1 enemy script: %s\n", error.c_str());
        return -1;
    }
    const scpt::Image img = scpt::build(file, &error);
    if (img.bytes.empty()) {
        std::fprintf(stderr, "sample stage 1 enemy script: %s\n", error.c_str());
        return -1;
    }
    put(entries, "stage01.ecl", img.bytes);

    if (!readText("dialogue.txt", &text)) return -1;
    static const char* const kFiles[6] = {"st01_00a.msg", "st01_00b.msg", "st01_01a.msg",
                                          "st01_01b.msg", "st01_02a.msg", "st01_02b.msg"};
    static const char* const kCharacters[3] = {"Havri", "Ostiva", "Pirel"};
    for (int n = 0; n < 6; ++n) {
        std::string script = text;
        const std::string key = "%PLAYER%";
        for (size_t at = script.find(key); at != std::string::npos; at = script.find(key, at))
            script.replace(at, key.size(), kCharacters[n / 2]);
        std::vector<msgbuild::Script> scripts;
        if (msgbuild::parse(script, &scripts, &error) != 0) {
            std::fprintf(stderr, "sample stage 1 dialogue: %s\n", error.c_str());
            return -1;
        }
        put(entries, kFiles[n], msgbuild::build(scripts).bytes);
    }

    put(entries, "st01logo.anm", logoAnm());
    return addBossTrack(entries) ? 0 : -1;
}

}  // namespace samplestage1
