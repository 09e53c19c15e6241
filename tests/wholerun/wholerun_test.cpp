// Whole runs of the game on the sample data set, played through the
// keyboard by the driver's script (driver/): each test runs one scenario as
// a child process in a folder of its own and checks what the program left
// there: its exit status, the log without error lines, the steps the
// script reached, the screenshots the program wrote (left as PNG in
// test-output), the score file and the saved replay.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "game/gamestate.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"
#include "archive/arcwriter.hpp"
#include "pack/_ArcMngr.hpp"
#include "support/picture.hpp"
#include "support/program_run.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::readText;

struct Report {
    std::vector<std::string> steps;
    std::vector<std::pair<std::string, std::string>> pictures;  // file, name
    std::string failure;
    bool done = false;
};

Report readReport(const fs::path& file) {
    Report r;
    std::istringstream lines(readText(file));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        const std::string kind = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (kind == "step") r.steps.push_back(rest);
        if (kind == "fail") r.failure = rest;
        if (kind == "done") r.done = true;
        if (kind == "picture") {
            const size_t s = rest.find(' ');
            r.pictures.emplace_back(rest.substr(0, s), rest.substr(s + 1));
        }
    }
    return r;
}

// A 24-bit bottom-up BMP as the screenshot key writes it; an empty picture
// when the file is not one.
testsupport::Picture readBmp(const fs::path& file) {
    testsupport::Picture p;
    const std::vector<uint8_t> b = testsupport::readBytes(file);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return p;
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    const uint32_t offset = u32(10), width = u32(18), height = u32(22);
    if (b[28] != 24 || b.size() < offset + size_t(width) * height * 3) return p;
    p.width = width;
    p.height = height;
    p.argb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = b.data() + offset + size_t(height - 1 - y) * width * 3;
        for (uint32_t x = 0; x < width; ++x)
            p.argb[size_t(y) * width + x] =
                0xFF000000u | uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    }
    return p;
}

size_t distinctColours(const testsupport::Picture& p) {
    std::set<uint32_t> colours(p.argb.begin(), p.argb.end());
    return colours.size();
}

class WholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(
            testsupport::waitExit(testsupport::spawnProgram(dir.path(), MAKE_SAMPLE_BINARY, dir.path().c_str()), 120s),
            0);
        testsupport::writeWindowedConfig(dir.path());
        // Every third frame drawn: the software renderer of a headless
        // machine takes most of a run's time.
        ConfigInf cfg;
        const std::vector<uint8_t> bytes = testsupport::readBytes(dir / "kiro.cfg");
        ASSERT_EQ(bytes.size(), sizeof cfg);
        std::memcpy(&cfg, bytes.data(), sizeof cfg);
        cfg.m_frameSkip = 2;
        const auto* p = reinterpret_cast<const uint8_t*>(&cfg);
        testsupport::writeBytes(dir / "kiro.cfg", std::vector<uint8_t>(p, p + sizeof cfg));
        fs::copy_file(WHOLERUN_DRIVER, dir / "kiro");
    }

    // Runs the scenario to its end; the report it wrote. The log holds no
    // error, and no line on corrupt data unless the data was damaged on
    // purpose (then exactly one).
    Report run(const char* scenario, bool damagedData = false) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = testsupport::spawnProgram(dir.path(), (dir / "kiro").c_str(), scenario);
        EXPECT_GT(pid, 0);
        // Far beyond the few seconds a run takes: only a hang meets it.
        const int status = testsupport::waitExit(pid, 900s);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[ wholerun ] %s: %.1f s\n", scenario, seconds);
        const Report r = readReport(dir / "wholerun.txt");
        // The script's report stays for review beside the pictures.
        std::error_code ec;
        fs::copy_file(dir / "wholerun.txt", testsupport::outputDir() / (std::string("wholerun_") + scenario + ".txt"),
                      fs::copy_options::overwrite_existing, ec);
        EXPECT_EQ(r.failure, "");
        EXPECT_TRUE(r.done) << "the script did not reach its end";
        EXPECT_EQ(status, 0) << readText(dir / "stderr.txt");
        const std::string log = readText(dir / "log.txt");
        EXPECT_EQ(testsupport::errorLines(log), "") << log;
        const size_t corrupt = log.find("Data is corrupt.");
        if (damagedData) {
            EXPECT_NE(corrupt, std::string::npos) << log;
            EXPECT_EQ(log.find("Data is corrupt.", corrupt + 1), std::string::npos) << log;
        } else {
            EXPECT_EQ(corrupt, std::string::npos) << log;
        }
        // Every picture is a whole screen with something on it.
        for (const auto& [file, name] : r.pictures) {
            const testsupport::Picture p = readBmp(dir / file);
            EXPECT_EQ(p.width, 640u) << name;
            EXPECT_EQ(p.height, 480u) << name;
            if (p.argb.empty()) continue;
            EXPECT_GT(distinctColours(p), 16u) << name << " is (nearly) blank";
            testsupport::savePng(p, std::string("wholerun_") + name + ".png");
        }
        return r;
    }

    static bool hasStep(const Report& r, const char* name) {
        for (const std::string& s : r.steps)
            if (s == name) return true;
        return false;
    }
    static bool hasPicture(const Report& r, const char* name) {
        for (const auto& p : r.pictures)
            if (p.second == name) return true;
        return false;
    }

    // The screenshot of that name, empty when there is none.
    testsupport::Picture picture(const Report& r, const char* name) {
        for (const auto& p : r.pictures)
            if (p.second == name) return readBmp(dir / p.first);
        return {};
    }

    testsupport::TempDir dir;
};

TEST_F(WholeRun, BootStartAndStageOneToItsClearThenTheTitleScreensAndAPractice) {
    const Report r = run("stage1");
    for (const char* s : {"title", "stage 1", "stage1_bullets", "bomb", "boss_card", "dialogue", "stage 1 cleared",
                          "stage 2", "paused", "music room", "player data", "options", "key config", "practice",
                          "back at the title", "quit"})
        EXPECT_TRUE(hasStep(r, s)) << s;
    for (const char* p : {"title", "stage1_bullets", "bomb", "boss_card", "dialogue", "stage_clear", "stage_2",
                          "pause_menu", "musicroom", "playerdata", "playerdata_cards", "options", "keyconfig",
                          "character", "practice_menu", "practice"})
        EXPECT_TRUE(hasPicture(r, p)) << p;

    // The side panel's value box keeps its colour through the clear and
    // into the next stage, and nothing of the field shows in it beside the
    // figures (the left part of the box, x 498-530, holds none below the
    // power row).
    const testsupport::Picture play = picture(r, "stage1_bullets"), clear = picture(r, "stage_clear"),
                               next = picture(r, "stage_2");
    ASSERT_FALSE(play.argb.empty());
    ASSERT_FALSE(clear.argb.empty());
    ASSERT_FALSE(next.argb.empty());
    const uint32_t box = play.at(505, 90);
    EXPECT_EQ(clear.at(505, 90), box);
    EXPECT_EQ(next.at(505, 90), box);
    int strays = 0;
    for (uint32_t y = 172; y < 222; ++y)
        for (uint32_t x = 498; x < 530; ++x) strays += next.at(x, y) != next.at(505, 90);
    EXPECT_EQ(strays, 0) << "of the field in the value box at stage 2's start";
}

// Demo play's closing fade covers the whole screen: the world's sprites
// stay in the field under it (none shows in the side panel's value box,
// whose left part, x 498-530, holds no figures below the power row).
TEST_F(WholeRun, TheDemoFadesOutWithItsWorldInTheField) {
    const Report r = run("demo");
    for (const char* s : {"title", "demo", "back at the title", "quit"}) EXPECT_TRUE(hasStep(r, s)) << s;
    const testsupport::Picture fade = picture(r, "demo_fade");
    ASSERT_FALSE(fade.argb.empty());
    const uint32_t box = fade.at(505, 90);
    int strays = 0;
    for (uint32_t y = 172; y < 222; ++y)
        for (uint32_t x = 498; x < 530; ++x) strays += fade.at(x, y) != box;
    EXPECT_EQ(strays, 0) << "of the field in the value box during the fade";
}

TEST_F(WholeRun, TheLastLifeLostAndTheRunContinued) {
    const Report r = run("continue");
    for (const char* s : {"title", "stage 1", "game over", "continued", "playing on", "back at the title", "quit"})
        EXPECT_TRUE(hasStep(r, s)) << s;
    EXPECT_TRUE(hasPicture(r, "miss"));
    EXPECT_TRUE(hasPicture(r, "game_over"));
}

TEST_F(WholeRun, EndingNameEntryReplaySavedAndPlayedBack) {
    const Report r = run("ending");
    for (const char* s : {"title", "stage 6", "ending", "staff roll", "name entry", "replay save", "replay saved",
                          "playback", "playback ended", "back at the title", "quit"})
        EXPECT_TRUE(hasStep(r, s)) << s;
    for (const char* p : {"ending", "staff_roll", "name_entry", "replay_saved", "replay_menu", "playback"})
        EXPECT_TRUE(hasPicture(r, p)) << p;

    // The score file holds the typed name as the last one entered.
    const std::vector<uint8_t> image = testsupport::readBytes(dir / SCORE_FILE_NAME);
    ASSERT_FALSE(image.empty());
    ScoreInf records(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_EQ(std::string(records.m_st.m_name, 8), "KIRO    ");
    // Its ranking (the second character with shot type B, Easy) holds the
    // cleared run under the name at the top.
    const ScoreRankingInf& top = records.m_cr[playerTypeOf(1, 1)].m_ranking[0][0];
    EXPECT_EQ(std::string(top.m_name, 8), "KIRO    ");
    EXPECT_EQ(top.m_stage, 8);
    EXPECT_GT(top.m_score, 0u);

    // The replay in slot 1: the name, the cleared run, stage 6 recorded.
    const fs::path replay = dir / "replay" / "kiro_01.rpy";
    ASSERT_TRUE(fs::exists(replay));
    const std::vector<uint8_t> file = testsupport::readBytes(replay);
    ReplayInf loaded;
    ASSERT_EQ(loaded.loadImage(file.data(), static_cast<uint32_t>(file.size()), true), 0);
    ASSERT_NE(loaded.m_dataHeader, nullptr);
    EXPECT_EQ(std::string(loaded.m_dataHeader->m_name, 8), "KIRO    ");
    EXPECT_EQ(loaded.m_dataHeader->m_lastStage, 8);
    EXPECT_EQ(loaded.m_dataHeader->m_difficulty, 0);
    EXPECT_EQ(loaded.m_dataHeader->m_character, 1);
    EXPECT_NE(loaded.m_stageHeaders[6], nullptr);
    EXPECT_EQ(loaded.m_stageHeaders[1], nullptr);
}

// The archive of the data set without the named entries.
void removeEntries(const fs::path& archive, const std::set<std::string>& names) {
    std::vector<arcwrite::Entry> kept;
    {
        ArcMngr arc;
        ASSERT_TRUE(arc.open(archive.c_str()));
        for (int n = 0; n < arc.m_count; ++n) {
            const ARCFILE_INFO* e = &arc.m_entries[n];
            if (names.count(e->m_name)) continue;
            uint8_t* bytes = arc.readEntry(e, nullptr);
            ASSERT_NE(bytes, nullptr) << e->m_name;
            kept.push_back({e->m_name, std::vector<uint8_t>(bytes, bytes + e->m_size)});
            std::free(bytes);
        }
        ASSERT_EQ(kept.size() + names.size(), static_cast<size_t>(arc.m_count)) << "every name was there";
    }
    ASSERT_EQ(arcwrite::writeArchive(archive.string(), kept), 0);
}

// Without the run's ending scripts the clear is followed by the name entry
// (the missing file logged as corrupt data), and the records of the run are
// saved: its ranking place and the ending it reached.
TEST_F(WholeRun, AMissingEndingGoesOnToTheNameEntry) {
    // The second character with shot type B: e03.msg after continues,
    // e09.msg without.
    removeEntries(dir / "kiroe.dat", {"e03.msg", "e09.msg"});
    if (HasFatalFailure()) return;
    const Report r = run("noending", true);
    for (const char* s : {"title", "stage 6", "stage 6 cleared", "name entry", "replay save", "back at the title",
                          "quit"})
        EXPECT_TRUE(hasStep(r, s)) << s;
    EXPECT_TRUE(hasPicture(r, "name_entry_without_ending"));

    const std::vector<uint8_t> image = testsupport::readBytes(dir / SCORE_FILE_NAME);
    ASSERT_FALSE(image.empty());
    ScoreInf records(image.data(), static_cast<uint32_t>(image.size()));
    const ScoreRankingInf& top = records.m_cr[playerTypeOf(1, 1)].m_ranking[0][0];
    EXPECT_EQ(std::string(top.m_name, 8), "KIRO    ");
    EXPECT_EQ(top.m_stage, 8);
    EXPECT_GT(top.m_score, 0u);
    // The ending was reached (without a continue: e09), at Easy.
    EXPECT_EQ(records.m_st.m_endings[playerTypeOf(1, 1) + kScoreNoContinueEnding], SCORE_ENDING_SEEN);
    EXPECT_FALSE(fs::exists(dir / "replay" / "kiro_01.rpy")) << "no replay was saved";
}

}  // namespace
