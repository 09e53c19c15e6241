#include "sample/sample_scripts.hpp"

#include <cstdio>

#include "core/sprtanim.hpp"
#include "core/sprtanimfmt.hpp"
#include "core/sprtlib.hpp"
#include "game/menu/title_common.hpp"
#include "game/menu/title_music.hpp"

namespace samplescripts {

namespace {

// The scripts of a checked file image in file order (the order the game
// numbers them in): the opcode of each one's first instruction.
std::vector<int16_t> firstOpcodes(const std::vector<uint8_t>& image, bool& ok) {
    std::vector<int16_t> out;
    AnimLayout layout;
    ok = parseAnimImage(image.data(), image.size(), layout) == 0;
    if (!ok) return out;
    for (const AnimEntryInfo& e : layout.entries) {
        const uint8_t* table =
            image.data() + e.start + anm::kEntryHeaderSize + anm::kSpriteOffsetSize * e.header.spriteCount;
        for (uint32_t k = 0; k < e.header.scriptCount; ++k) {
            // The parser has checked that an instruction header fits there.
            const uint32_t at = e.start + anm::get32(table + anm::kScriptRowSize * k + 4);
            out.push_back(static_cast<int16_t>(anm::get16(image.data() + at + anm::kInstrOffOpcode)));
        }
    }
    return out;
}

}  // namespace

const std::vector<AskedScripts>& askedScripts() {
    static const std::vector<AskedScripts> kAsked = {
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
    };
    return kAsked;
}

std::vector<std::string> missingScripts(const std::vector<arcwrite::Entry>& files,
                                        const std::vector<AskedScripts>& asked) {
    std::vector<std::string> out;
    std::string lastFile;
    std::vector<int16_t> opcodes;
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
            opcodes = firstOpcodes(entry->data, usable);
            if (!usable) out.push_back(std::string(a.file) + " is damaged");
        }
        if (!usable) continue;
        for (int32_t n = a.first; n < a.first + a.count; ++n) {
            const char* why = n >= static_cast<int32_t>(opcodes.size()) ? "lacks"
                              : opcodes[static_cast<size_t>(n)] == SPRTOP_END ? "has only an end for"
                                                                                : nullptr;
            if (!why) continue;
            char line[200];
            std::snprintf(line, sizeof line, "%s %s script %d (%s)", a.file, why, static_cast<int>(n), a.user);
            out.push_back(line);
        }
    }
    return out;
}

}  // namespace samplescripts
