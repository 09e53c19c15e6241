// The check make_sample runs on its own files: every sprite script the game
// creates from them must be there and do more than end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "core/sprtlib.hpp"
#include "sample/sample_scripts.hpp"

namespace {

using anmbuild::i;
using anmbuild::instr;

// A file of `count` scripts in two entries; each script shows sprite 0,
// except those listed in `ending`, which only end.
std::vector<uint8_t> fileOf(int count, const std::vector<int>& ending) {
    anmbuild::Entry a = anmbuild::Entry::generated("@a", 16, 16);
    a.sprites = {{0, 0, 16, 16}};
    anmbuild::Entry b = anmbuild::Entry::generated("@b", 16, 16);
    b.sprites = {{0, 0, 16, 16}};
    for (int n = 0; n < count; ++n) {
        anmbuild::Script s = {instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_WAIT, 0)};
        for (int e : ending)
            if (e == n) s = {instr(SPRTOP_END, 0)};
        (n < count / 2 ? a : b).scripts.push_back(s);
    }
    return anmbuild::build({a, b}).bytes;
}

TEST(SampleScripts, AMissingOrOnlyEndingScriptIsNamedWithItsFileAndUser) {
    const std::vector<samplescripts::AskedScripts> asked = {
        {"menu.anm", 2, 3, "menu items"},
        {"panel.anm", 0, 1, "panel frame"},
        {"gone.anm", 0, 1, "anything"},
    };
    // Scripts 0-5 of menu.anm, the second entry's first one (3) ending at
    // once; panel.anm has none; gone.anm is not there at all.
    const std::vector<arcwrite::Entry> files = {{"menu.anm", fileOf(6, {3})}, {"panel.anm", fileOf(0, {})},
                                                {"broken.anm", {1, 2, 3}}};
    const std::vector<std::string> expected = {
        "menu.anm has only an end for script 3 (menu items)",
        "panel.anm lacks script 0 (panel frame)",
        "gone.anm is missing",
    };
    EXPECT_EQ(samplescripts::missingScripts(files, asked), expected);

    // Script 5 is the last the file has; 6 is one past it.
    const std::vector<samplescripts::AskedScripts> edge = {{"menu.anm", 4, 3, "menu items"},
                                                           {"broken.anm", 0, 1, "anything"}};
    const std::vector<std::string> edgeExpected = {"menu.anm lacks script 6 (menu items)", "broken.anm is damaged"};
    EXPECT_EQ(samplescripts::missingScripts(files, edge), edgeExpected);
}

TEST(SampleScripts, TheGameAsksForTheMusicRoomsRowsAndFrame) {
    bool rows = false, frame = false;
    for (const samplescripts::AskedScripts& a : samplescripts::askedScripts()) {
        const std::string file = a.file;
        rows |= file == "title.anm" && a.first == 211 && a.count == 18;
        frame |= file == "title.anm" && a.first <= 115 && a.first + a.count > 115;
    }
    EXPECT_TRUE(rows);
    EXPECT_TRUE(frame);
}

}  // namespace
