/*
 * Turns each sample stage's text sources into archive entries: an enemy script, six dialogue files
 * and a painted logo. addFiles() runs addStage() for every stage, which reads the texts, has
 * misfiledCards() check the parsed script before it is assembled, and stores each image with
 * put(). A stage stops at its first failing step with a message on stderr, but entries stored
 * before that stay in the list, so a result of -1 means the list may be partly updated.
 */
#include "sample/sample_stage1.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "anm/anmbuilder.hpp"
#include "core/sprtlib.hpp"
#include "game/gamestate.hpp"
#include "game/play/card.hpp"
#include "game/play/enemy_ops.hpp"
#include "game/score.hpp"
#include "msg/msgbuilder.hpp"
#include "scpt/scptasm.hpp"

namespace samplestage1 {

namespace {

// Leaves *out untouched when the file cannot be opened. Binary mode keeps the line ends as they
// are on disk.
bool readText(int stage, const std::string& name, std::string* out) {
    const std::string path = std::string(KIRO_SAMPLE_DATA_DIR) + "/stage" + std::to_string(stage) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sample stage %d: %s: cannot read\n", stage, path.c_str());
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// Replaces the data of an entry that already has this name, keeping its place in the list, and
// appends otherwise, so adding a file again does not create a second entry under one name.
void put(std::vector<arcwrite::Entry>& entries, const std::string& name, std::vector<uint8_t> bytes) {
    for (arcwrite::Entry& e : entries)
        if (e.name == name) {
            e.data = std::move(bytes);
            return;
        }
    entries.push_back({name, std::move(bytes)});
}

// Seven bars of a digit, in the order top, top left, top right, middle,
// bottom left, bottom right, bottom.
constexpr uint8_t kDigitBars[10] = {0x77, 0x24, 0x5D, 0x6D, 0x2E, 0x6B, 0x7B, 0x25, 0x7F, 0x6F};

// The logo file: a banner with the stage's number (the stage title, scripts
// 0 and 1) and a small bar for the boss track's caption (script 2).
std::vector<uint8_t> logoAnm(int stage) {
    using anmbuild::f;
    using anmbuild::i;
    using anmbuild::instr;
    constexpr int kW = 256, kH = 64;
    anmbuild::Texels t = anmbuild::Texels::fill(anm::kFormatA8R8G8B8, kW, kH, 0);
    // Stores the lowest byte first, so a texel lies in memory as blue, green, red, alpha.
    // Coordinates are not checked: all drawing below has to stay within 256 x 64.
    auto pixel = [&](int x, int y, uint32_t argb) {
        for (int k = 0; k < 4; ++k) t.bytes[4 * (y * kW + x) + k] = static_cast<uint8_t>(argb >> (8 * k));
    };
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < kW; ++x) {
            // A band that fades towards both ends, a lighter rim top and bottom.
            const int edge = x < 128 ? x : kW - 1 - x;
            // edge is the distance to the nearer end, so alpha climbs by 4 per texel: 0 at x = 0,
            // 40 at x = 10, 252 at x = 63, then 255. The multiplication stops at 63 because 64 * 4
            // would no longer fit the alpha byte.
            const uint32_t a = static_cast<uint32_t>(edge < 64 ? edge * 4 : 255);
            const uint32_t rgb = (y < 2 || y >= 46) ? 0xC0E0FF : 0x203060;
            pixel(x, y, a << 24 | rgb);
        }
    auto rect = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) pixel(x, y, 0xFFFFFFFF);
    };
    if (stage == 1) {
        // The "1": a stem, a flag and a foot.
        rect(124, 6, 134, 42);
        // The flag rises towards the stem as k grows: row 13 covers x 116-123, row 6 covers x
        // 123-126 and so runs into the stem, which starts at 124.
        for (int k = 0; k < 8; ++k)
            for (int x = 116 + k; x < 124 + k / 2; ++x) pixel(x, 13 - k, 0xFFFFFFFF);
        rect(116, 38, 142, 42);
    } else {
        // Any other digit from seven bars in a 24 x 36 box.
        const uint8_t bars = kDigitBars[stage % 10];
        // Left, right, top, middle and bottom edges and the bar thickness. The upper side bars
        // reach down to kM + kS, so they overlap the middle bar and the corners close without
        // gaps.
        constexpr int kL = 116, kR = 140, kT = 6, kM = 22, kB = 42, kS = 4;
        if (bars & 0x01) rect(kL, kT, kR, kT + kS);
        if (bars & 0x02) rect(kL, kT, kL + kS, kM + kS);
        if (bars & 0x04) rect(kR - kS, kT, kR, kM + kS);
        if (bars & 0x08) rect(kL, kM, kR, kM + kS);
        if (bars & 0x10) rect(kL, kM, kL + kS, kB);
        if (bars & 0x20) rect(kR - kS, kM, kR, kB);
        if (bars & 0x40) rect(kL, kB - kS, kR, kB);
    }
    // The caption bar.
    for (int y = 50; y < 62; ++y)
        for (int x = 0; x < 160; ++x) pixel(x, y, 0xC0304080);

    char name[16];
    std::snprintf(name, sizeof name, "st%02dlogo", stage);
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, t, name);
    // Each row is x, y, width, height and must match what was painted: the banner in rows 0-47,
    // the caption bar in rows 50-61.
    e.sprites = {{0, 0, 256, 48}, {0, 50, 160, 12}};
    // Fades in over 30, stays opaque for `hold`, fades out over 30 and ends just as the alpha
    // reaches 0. With hold = 120 the fade out starts at 150 and the end comes at 180. The closing
    // end matters, since askedScripts() lists a stage logo's three scripts as ones that must end
    // on their own.
    auto banner = [&](int32_t hold) {
        return anmbuild::Script{
            instr(SPRTOP_SPRITE, 0, {i(0)}),
            instr(SPRTOP_POS, 0, {f(224), f(16 + 180), f(0)}),  // the field's centre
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

// A difficulty's name as the records hold it, without the padding.
std::string difficultyName(int32_t difficulty) {
    // The difficulty indexes the name table unchecked, so it has to be a valid one.
    std::string name = g_difficultyNames[difficulty];
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// One stage's enemy script, dialogue files and logo from data/stageN.
int addStage(int stage, std::vector<arcwrite::Entry>& entries) {
    char name[32];
    std::string text, error;
    std::snprintf(name, sizeof name, "stage%02d.ecl", stage);
    if (!readText(stage, std::string(name) + ".txt", &text)) return -1;
    scpt::File file;
    if (!scpt::parseText(text, &file, &error)) {
        std::fprintf(stderr, "sample stage %d enemy script: %s\n", stage, error.c_str());
        return -1;
    }
    // Checked before anything of this stage is stored. All the lines are printed first, so one run
    // shows every misfiled card of the script.
    const std::vector<std::string> misfiled = misfiledCards(stage, file);
    for (const std::string& line : misfiled) std::fprintf(stderr, "%s\n", line.c_str());
    if (!misfiled.empty()) return -1;
    const scpt::Image img = scpt::build(file, &error);
    if (img.bytes.empty()) {
        std::fprintf(stderr, "sample stage %d enemy script: %s\n", stage, error.c_str());
        return -1;
    }
    put(entries, name, img.bytes);

    if (!readText(stage, "dialogue.txt", &text)) return -1;
    static const char* const kSuffixes[6] = {"00a", "00b", "01a", "01b", "02a", "02b"};
    static const char* const kCharacters[3] = {"Havri", "Ostiva", "Pirel"};
    for (int n = 0; n < 6; ++n) {
        std::string script = text;
        const std::string key = "%PLAYER%";
        // The search resumes where the name was put in, and ends because no name contains the key.
        // Two files share each character: n = 3 is "01b" and takes kCharacters[1]. `text` itself
        // keeps its placeholders for the next round.
        for (size_t at = script.find(key); at != std::string::npos; at = script.find(key, at))
            script.replace(at, key.size(), kCharacters[n / 2]);
        std::vector<msgbuild::Script> scripts;
        if (msgbuild::parse(script, &scripts, &error) != 0) {
            std::fprintf(stderr, "sample stage %d dialogue: %s\n", stage, error.c_str());
            return -1;
        }
        std::snprintf(name, sizeof name, "st%02d_%s.msg", stage, kSuffixes[n]);
        put(entries, name, msgbuild::build(scripts).bytes);
    }

    std::snprintf(name, sizeof name, "st%02dlogo.anm", stage);
    put(entries, name, logoAnm(stage));
    return 0;
}

}  // namespace

// Works out, for each card instruction and each difficulty it runs on, which card number would be
// declared, and compares the difficulty that the card table files that number under. The extra
// stage is tested on its own difficulty alone, other stages on those below it. One instruction can
// give several lines; an empty result means that every card is filed where it is played.
std::vector<std::string> misfiledCards(int stage, const scpt::File& script) {
    const int32_t first = stage == kStageExtra ? kDifficultyExtra : 0;
    const int32_t last = stage == kStageExtra ? kDifficultyExtra : kDifficultyExtra - 1;
    std::vector<std::string> out;
    for (const scpt::Sub& sub : script.subs)
        for (const scpt::Instr& in : sub.code) {
            if (!ecl::isCardOp(in.opcode)) continue;
            // The fourth argument holds the card's name. It serves the message only, so a card
            // without one is still checked and shown as "".
            const bool named = in.args.size() > 3 && in.args[3].kind == scpt::Arg::Kind::String;
            const std::string card = "sample stage " + std::to_string(stage) + ": card \"" +
                                     (named ? in.args[3].text : std::string()) + "\" (sub " + sub.name + ")";
            if (in.args.empty() || in.args[0].kind != scpt::Arg::Kind::Word) {
                out.push_back(card + " has no card number");
                continue;
            }
            if (in.args[0].var) {
                out.push_back(card + " takes its number from a variable, so where it is filed cannot be told");
                continue;
            }
            for (int32_t d = first; d <= last; ++d) {
                // Bit d of the mask tells whether the instruction runs on difficulty d.
                if ((in.rankMask >> d & 1) == 0) continue;
                const int64_t number = ecl::cardNumber(in.opcode, static_cast<int32_t>(in.args[0].bits), d);
                const std::string declared =
                    card + " is declared on " + difficultyName(d) + " as card " + std::to_string(number);
                // The range test has to come before the lookup, which then gets only numbers that
                // the card table holds.
                if (number < 0 || number >= CardInf::kCardCount) {
                    out.push_back(declared + ", outside the card table (0-" + std::to_string(CardInf::kCardCount - 1) +
                                  "): no card starts");
                    continue;
                }
                const int32_t filed = scoreCardDifficulty(static_cast<int>(number));
                // Card numbers count from 0 but the player sees them from 1, so the message gives
                // both: card 0 is No. 1.
                if (filed != d)
                    out.push_back(declared + " (No. " + std::to_string(number + 1) +
                                  " in Player Data), which the card table files under " + difficultyName(filed));
            }
        }
    return out;
}

int addFiles(std::vector<arcwrite::Entry>& entries) {
    // Every stage is read, so that one run names what is wrong in all.
    int result = 0;
    for (int stage = 1; stage <= kSampleStageCount; ++stage)
        if (addStage(stage, entries) != 0) result = -1;
    return result;
}

}  // namespace samplestage1
