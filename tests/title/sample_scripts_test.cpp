// The check make_sample runs on its own files: every sprite script the game
// creates from them must be there and do more than end, and those the game
// leaves to end must end on every way through them.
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

TEST(SampleScripts, AScriptTheGameLeavesToEndMayNotHoldOnAnyWay) {
    using anmbuild::var;
    // Sizes: a sprite or label 12 bytes, a wait or end 8, an alpha fade 20,
    // a jump 16, a conditional jump 24; jumps count from the script's start.
    const auto sprite = instr(SPRTOP_SPRITE, 0, {i(0)});
    const auto wait = instr(SPRTOP_WAIT, 0);
    const auto end = instr(SPRTOP_END, 16);
    const auto fade = instr(SPRTOP_ALPHA_TO, 0, {i(16), i(0), i(0)});
    auto label = [](int32_t n) { return instr(SPRTOP_LABEL, 0, {i(n)}); };
    auto ifZero = [](int32_t to) { return instr(SPRTOP_IJEQ, 0, {var(SPRTVAR_I0), i(0), i(to), i(0)}); };
    const struct {
        anmbuild::Script script;
        int32_t ends;
        const char* fault;  // null: the script ends as asked
    } cases[] = {
        {{sprite, fade, end}, samplescripts::kEndsAlone, nullptr},
        {{end}, samplescripts::kEndsAlone, nullptr},  // shows nothing, but ends
        {{sprite, wait}, samplescripts::kEndsAlone, "never ends"},
        {{sprite, instr(SPRTOP_JUMP, 0, {i(0), i(0)})}, samplescripts::kEndsAlone, "never ends"},
        // I0 = 0 jumps to the wait at 44; else it falls through to the end.
        {{sprite, ifZero(44), end, wait}, samplescripts::kEndsAlone, "never ends"},
        {{sprite, ifZero(36), end, end}, samplescripts::kEndsAlone, nullptr},
        {{sprite, wait, label(1), fade, end}, 1, nullptr},
        {{sprite, wait, label(1), fade, end}, samplescripts::kEndsAlone, "never ends"},
        {{sprite, wait, label(1), sprite, wait}, 1, "never ends after interrupt 1"},
        {{sprite, wait, label(2), fade, end}, 1, "never ends after interrupt 1"},
        // Its own label before -1 (a stop ends the script but not the search).
        {{sprite, wait, label(-1), instr(SPRTOP_STOP, 0), label(1), wait}, 1, "never ends after interrupt 1"},
        {{sprite, wait, label(-1), end}, 1, nullptr},  // any interrupt lands on -1
        // The interrupt's search stops at the first end.
        {{sprite, wait, instr(SPRTOP_END, 0), label(1), end}, 1, "never ends after interrupt 1"},
        {{sprite, wait, label(1), instr(SPRTOP_RETURN, 0)}, 1, "never ends after interrupt 1"},
    };
    anmbuild::Entry e = anmbuild::Entry::generated("@fx", 16, 16);
    e.sprites = {{0, 0, 16, 16}};
    std::vector<samplescripts::AskedScripts> asked;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const int32_t n = static_cast<int32_t>(e.scripts.size());
        e.scripts.push_back(c.script);
        asked.push_back({"fx.anm", n, 1, "effect", c.ends});
        if (c.fault) expected.push_back("fx.anm script " + std::to_string(n) + " " + c.fault + " (effect)");
    }
    const std::vector<arcwrite::Entry> files = {{"fx.anm", anmbuild::build({e}).bytes}};
    EXPECT_EQ(samplescripts::missingScripts(files, asked), expected);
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
