#include "sample/sample_scripts.hpp"

#include <cstdio>
#include <string>

#include "core/sprtanim.hpp"
#include "core/sprtanimfmt.hpp"
#include "core/sprtlib.hpp"
#include "game/menu/title_common.hpp"
#include "game/menu/title_music.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/item.hpp"

namespace samplescripts {

namespace {

using anm::get16;
using anm::get32;

// The offset of each script's first instruction in a checked file image,
// in file order (the order the game numbers them in).
std::vector<uint32_t> scriptStarts(const std::vector<uint8_t>& image, bool& ok) {
    std::vector<uint32_t> out;
    AnimLayout layout;
    ok = parseAnimImage(image.data(), image.size(), layout) == 0;
    if (!ok) return out;
    for (const AnimEntryInfo& e : layout.entries) {
        const uint8_t* table =
            image.data() + e.start + anm::kEntryHeaderSize + anm::kSpriteOffsetSize * e.header.spriteCount;
        for (uint32_t k = 0; k < e.header.scriptCount; ++k)
            out.push_back(e.start + get32(table + anm::kScriptRowSize * k + 4));
    }
    return out;
}

// The whole instruction at `at`, when it lies inside the image: its opcode
// and size. (The parser has checked only each script's first header.)
bool instructionAt(const std::vector<uint8_t>& image, uint32_t at, int16_t& opcode, uint32_t& size) {
    if (at > image.size() || image.size() - at < anm::kInstrHeaderSize) return false;
    opcode = static_cast<int16_t>(get16(image.data() + at + anm::kInstrOffOpcode));
    size = get16(image.data() + at + anm::kInstrOffSize);
    return size >= anm::kInstrHeaderSize && size <= image.size() - at;
}

int32_t paramAt(const std::vector<uint8_t>& image, uint32_t at, uint32_t size, int n) {
    const uint32_t offset = anm::kInstrOffParams + 4u * static_cast<uint32_t>(n);
    return offset + 4 <= size ? static_cast<int32_t>(get32(image.data() + at + offset)) : 0;
}

// Whether every way through the script that starts at `start`, from the
// instruction at `at` on, reaches an instruction that ends it: a wait, a
// return into the interrupted code, a way back to an instruction already
// passed (a loop), or leaving the image holds instead. A counted loop is
// taken to run out; a conditional jump must end both ways.
bool reachesEnd(const std::vector<uint8_t>& image, uint32_t start, uint32_t at, std::vector<uint32_t> passed) {
    while (true) {
        int16_t opcode = 0;
        uint32_t size = 0;
        if (!instructionAt(image, at, opcode, size)) return false;
        for (uint32_t p : passed)
            if (p == at) return false;
        passed.push_back(at);
        switch (opcode) {
        case SPRTOP_END:
        case SPRTOP_END_HIDE:
        case SPRTOP_STOP: return true;
        case SPRTOP_WAIT:
        case SPRTOP_HIDE_WAIT:
        case SPRTOP_RETURN: return false;
        case SPRTOP_JUMP: at = start + static_cast<uint32_t>(paramAt(image, at, size, 0)); continue;
        default: break;
        }
        if (opcode >= SPRTOP_IJEQ && opcode <= SPRTOP_FJGE &&
            !reachesEnd(image, start, start + static_cast<uint32_t>(paramAt(image, at, size, 2)), passed))
            return false;
        at += size;
    }
}

// Where interrupt n takes the script (as the interpreter finds it: behind
// its label, else behind the last label -1); false when nowhere.
bool interruptTarget(const std::vector<uint8_t>& image, uint32_t start, int32_t n, uint32_t& target) {
    bool found = false;
    int16_t opcode = 0;
    uint32_t size = 0;
    for (uint32_t at = start; instructionAt(image, at, opcode, size) && opcode != SPRTOP_END; at += size) {
        if (opcode != SPRTOP_LABEL) continue;
        const int32_t label = paramAt(image, at, size, 0);
        if (label == n) {
            target = at + size;
            return true;
        }
        if (label == -1) {
            target = at + size;
            found = true;
        }
    }
    return found;
}

// Whether the script ends as the game expects (AskedScripts::ends). An
// interrupt without a label changes nothing, so the script must then end
// on its own.
bool endsAsAsked(const std::vector<uint8_t>& image, uint32_t start, int32_t ends) {
    uint32_t from = start;
    if (ends != kEndsAlone) interruptTarget(image, start, ends, from);
    return reachesEnd(image, start, from, {});
}

}  // namespace

const std::vector<AskedScripts>& askedScripts() {
    static const std::vector<AskedScripts> kAsked = [] {
        std::vector<AskedScripts> asked = {
            // The title and its screens.
            {"title.anm", 0, 3, "main, option and key menus"},
            {"title.anm", 99, 1, "title background"},
            {"title.anm", 106, 2, "title logo"},
            {"title.anm", 110, 3, "difficulty, character and shot type headings"},
            {"title.anm", 113, 1, "replay list frame"},
            {"title.anm", 114, 1, "player data frame"},
            {"title.anm", MusicRoomInf::kFrameScript, 1, "music room frame"},
            {"title.anm", 116, 2, "ranking and replay-save frames"},
            {"title.anm", 118, 1, "practice heading"},
            {"title.anm", 120, 1, "practice frame"},
            {"title.anm", 131, 2, "difficulty menus"},
            {"title.anm", 143, 1, "character menu"},
            {"title.anm", 160, 3, "shot type menus"},
            {"title.anm", 193, 18, "player data labels and arrows"},
            {"title.anm", MusicRoomInf::kFirstRowScript, MusicRoomInf::kRowsCreated, "music room row"},
            // The system text file.
            {"text.anm", 0, 4, "dialogue lines"},
            {"text.anm", 4, 20, "hint slots"},
            {"text.anm", 25, 10, "player data card rows"},
            {"text.anm", MusicRoomInf::kFirstLineScript, MusicTrackInf::kCommentLines, "music room comment line"},
            {"text.anm", 68, 5, "ending lines"},
            {"text.anm", 74, 1, "card name plate"},
            {"text.anm", 75, 1, "pause background"},
            {"text.anm", 81, 2, "screen compositions"},
            // The text layer's file.
            {"ascii.anm", 0, 1, "boss marker"},
            {"ascii.anm", 1, 2, "card banners"},
            {"ascii.anm", 3, 2, "boss countdown digits"},
            {"ascii.anm", 5, 10, "bonus digits and commas"},
            {"ascii.anm", 18, 1, "loading label"},
            {"ascii.anm", titlemenu::kTextLayerScript, 1, "text screens' backdrop"},
            // The side panel and the play menus.
            {"front.anm", 0, 2, "panel frame and bomb"},
            {"front.anm", 13, 16, "life and bomb icons"},
            {"front.anm", 43, 3, "notices"},
            {"front.anm", 47, 1, "extend notice"},
            {"front.anm", 51, 2, "recording mark and dialogue frame"},
            {"front.anm", 53, 10, "boss stars"},
            {"front.anm", 64, 10, "difficulty labels"},
            {"front.anm", 77, 6, "demo label, card time, tokens and summon flash"},
            {"front.anm", 85, 1, "stage clear banner"},
            {"front.anm", 102, 3, "pause menus"},
            {"front.anm", 111, 1, "game over menu"},
            {"front.anm", 116, 9, "end menus and boss name plates"},
            {"front.anm", 134, 1, "summon time"},
            {"front.anm", 136, 1, "summon life bar"},

            // What the game creates and leaves to end, or sends an interrupt
            // and forgets: held for ever, each stays in the world for the rest
            // of the run.
            {"title.anm", 106, 2, "title logo", 1},
            {"title_v.anm", 0, 1, "title picture", 1},
            {"ascii.anm", 1, 2, "card banners", 1},
            {"ascii.anm", 18, 1, "loading label", 1},
            {"ascii.anm", titlemenu::kTextLayerScript, 1, "text screens' backdrop", 1},
            {"text.anm", 74, 1, "card name plate", 1},
            {"front.anm", 43, 6, "notices", kEndsAlone},
            {"front.anm", 53, 10, "boss stars", 1},
            {"front.anm", 85, 1, "stage clear banner", 1},
            {"front.anm", 82, 1, "summon flash", 7},
            {"front.anm", 82, 1, "summon flash", 8},
            {"front.anm", 82, 1, "summon flash", 9},
            {"front.anm", 82, 1, "summon flash", 10},
            {"front.anm", 134, 1, "summon time", 1},
            {"front.anm", 136, 1, "summon life bar", 1},
            {"bullet.anm", 77, 1, "focus mark", 1},
            {"bullet.anm", 79, 2, "miss flash and sparks", kEndsAlone},
            {"bullet.anm", 81, 1, "enemy death effect", kEndsAlone},
            {"bullet.anm", 84, 1, "enemy death effect", kEndsAlone},
            {"bullet.anm", 87, 1, "enemy death effect", kEndsAlone},
            {"bullet.anm", 90, 1, "enemy death effect", kEndsAlone},
            {"bullet.anm", kBulletRectCancelScript, 1, "rectangle cancel", kEndsAlone},
            {"bullet.anm", 100, 1, "item sparkle", kEndsAlone},
            {"bullet.anm", 137, 1, "card flash", kEndsAlone},
            {"bullet.anm", 144, 1, "graze spark", kEndsAlone},
            {"bullet.anm", 165 + ITEM_REWARD_POWER, 3, "Vog reward", 1},
            {"bullet.anm", 202, 3, "token flying to its slot", kEndsAlone},
            {"bullet.anm", 208, 1, "Vog break", kEndsAlone},
            {"bullet.anm", 211, 1, "token glow", 1},
        };
        // The cancel effects of the bullet classes and of laser pieces.
        for (int32_t colour = 0; colour < kBulletColorCount; ++colour)
            asked.push_back({"bullet.anm", 4 + 2 * colour, 1, "bullet cancel", kEndsAlone});
        // The shots' hit effects of every character's file.
        for (const char* file : {"pl00.anm", "pl01.anm", "pl02.anm"}) {
            asked.push_back({file, 6, 2, "shot hit effects", kEndsAlone});
            asked.push_back({file, 10, 1, "shot hit effect", kEndsAlone});
            asked.push_back({file, 8, 1, "beam", 1});
        }
        // The stage logos: the title and the boss track's caption.
        for (const StageTableInf& row : g_stageTable)
            if (row.m_logoAnm && (asked.back().file != std::string(row.m_logoAnm)))
                asked.push_back({row.m_logoAnm, 0, 3, "stage title and music caption", kEndsAlone});
        return asked;
    }();
    return kAsked;
}

std::vector<std::string> missingScripts(const std::vector<arcwrite::Entry>& files,
                                        const std::vector<AskedScripts>& asked) {
    std::vector<std::string> out;
    std::string lastFile;
    const std::vector<uint8_t>* image = nullptr;
    std::vector<uint32_t> starts;
    bool usable = false;
    for (const AskedScripts& a : asked) {
        if (lastFile != a.file) {
            lastFile = a.file;
            const arcwrite::Entry* entry = nullptr;
            for (const arcwrite::Entry& e : files)
                if (e.name == a.file) entry = &e;
            if (!entry) {
                out.push_back(std::string(a.file) + " is missing");
                usable = false;
                continue;
            }
            image = &entry->data;
            starts = scriptStarts(*image, usable);
            if (!usable) out.push_back(std::string(a.file) + " is damaged");
        }
        if (!usable) continue;
        for (int32_t n = a.first; n < a.first + a.count; ++n) {
            char line[200];
            const int number = static_cast<int>(n);
            if (n < 0 || n >= static_cast<int32_t>(starts.size())) {
                std::snprintf(line, sizeof line, "%s lacks script %d (%s)", a.file, number, a.user);
            } else {
                const uint32_t start = starts[static_cast<size_t>(n)];
                int16_t opcode = 0;
                uint32_t size = 0;
                if (a.ends == kMayHold && instructionAt(*image, start, opcode, size) && opcode == SPRTOP_END)
                    std::snprintf(line, sizeof line, "%s has only an end for script %d (%s)", a.file, number, a.user);
                else if (a.ends == kEndsAlone && !endsAsAsked(*image, start, a.ends))
                    std::snprintf(line, sizeof line, "%s script %d never ends (%s)", a.file, number, a.user);
                else if (a.ends > 0 && !endsAsAsked(*image, start, a.ends))
                    std::snprintf(line, sizeof line, "%s script %d never ends after interrupt %d (%s)", a.file,
                                  number, static_cast<int>(a.ends), a.user);
                else
                    continue;
            }
            out.push_back(line);
        }
    }
    return out;
}

}  // namespace samplescripts
