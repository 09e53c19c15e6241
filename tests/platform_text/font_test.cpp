// Finding fonts: the file beside the program or here, the installed face,
// a metric-compatible substitute, the fallback, and the log lines.

#include "platform/text/text_context.hpp"
#include "platform/text/text_font.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Log lines since the last clear. The log function is a plain function with no object of its own,
// so the lines are kept in a global.
std::vector<std::string> g_lines;
// Copies the text, so the line need not outlive the call.
void captureLine(const char* line) { g_lines.emplace_back(line); }

const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        setTextLog(captureLine);
    }
    // Unhooks captureLine, so that fonts created by later tests no longer add to g_lines.
    void TearDown() override { setTextLog(nullptr); }

    // The fixed height of 32 is what the tests expect back from font.height().
    static FontSpec fontSpec(const std::string& face, int weight = 400, uint8_t pitchAndFamily = kFixedPitch | kFamilyRoman) {
        FontSpec s;
        s.face = face;
        s.height = 32;
        s.weight = weight;
        s.pitchAndFamily = pitchAndFamily;
        return s;
    }

    // Total coverage of a string drawn in the font.
    static long ink(TextFont& font) {
        TextBitmap bm;
        bm.create(400, 64, Format::A8R8G8B8);
        TextContext dc;
        dc.selectBitmap(&bm);
        dc.selectFont(&font);
        dc.setTextColor(0xFFFFFF);
        dc.textOut(0, 0, "Heavy ink");
        long sum = 0;
        // Adds up one byte of each 4-byte pixel. White text has the same value in all three
        // colours, so one channel is enough, and the bitmap starts at zero. The sum is useful only
        // for comparing fonts.
        for (size_t i = 0; i < bm.size(); i += 4) sum += bm.pixels()[i];
        return sum;
    }

    TextFont font;
};

TEST_F(FontTest, FontFileNamedAfterTheFaceWins) {
    if (!fs::exists(kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
    testsupport::TempDir dir(true);
    // The copy's name differs from the family stored in the font, so the family reported below can
    // only come from the requested face.
    fs::copy_file(kDejaVuSans, dir / "QVSpatial.ttf");
    ASSERT_EQ(font.create(fontSpec("QVSpatial")), 0);
    EXPECT_EQ(font.source(), FontSource::File);
    EXPECT_EQ(font.family(), "QVSpatial");
    EXPECT_EQ(fs::path(font.file()).filename(), "QVSpatial.ttf");
    EXPECT_EQ(font.height(), 32);
    EXPECT_TRUE(g_lines.empty());

    // A heavier weight than the file has is emboldened.
    const long regular = ink(font);
    ASSERT_EQ(font.create(fontSpec("QVSpatial", 600)), 0);
    EXPECT_EQ(font.source(), FontSource::File);
    // At least a tenth more ink: a regular sum of 1000 needs more than 1100.
    EXPECT_GT(ink(font), regular * 11 / 10);
}

TEST_F(FontTest, FaceNameIsNeverAPathToAnotherFolder) {
    if (!fs::exists(kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
    testsupport::TempDir dir(true);
    fs::create_directory(dir / "sub");
    // The font does exist in the subfolder, so ending at the fallback shows that a face name with
    // a slash was not followed there.
    fs::copy_file(kDejaVuSans, dir / "sub" / "Face.ttf");
    ASSERT_EQ(font.create(fontSpec("sub/Face")), 0);
    EXPECT_EQ(font.source(), FontSource::Fallback);
    ASSERT_EQ(font.create(fontSpec("../sub/Face")), 0);
    EXPECT_EQ(font.source(), FontSource::Fallback);
}

TEST_F(FontTest, UnreadableFontFileIsReportedAndPassedOver) {
    testsupport::TempDir dir(true);
    // 64 equal bytes are no font. The broken file does not make create fail: it logs one line for
    // the file, then one for the fallback.
    testsupport::writeBytes(dir / "Broken.ttf", std::vector<uint8_t>(64, 0x5A));
    ASSERT_EQ(font.create(fontSpec("Broken")), 0);
    EXPECT_EQ(font.source(), FontSource::Fallback);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_NE(g_lines[0].find("Broken.ttf"), std::string::npos) << g_lines[0];
    EXPECT_NE(g_lines[1].find("falling back"), std::string::npos) << g_lines[1];
}

TEST_F(FontTest, InstalledFaceIsFoundByNameAndWeight) {
    ASSERT_EQ(font.create(fontSpec("DejaVu Sans")), 0);
    EXPECT_EQ(font.source(), FontSource::Installed);
    EXPECT_EQ(font.family(), "DejaVu Sans");
    const std::string regularFile = font.file();

    // Odd case and a doubled space must still match the installed name, and weight 700 must pick a
    // different file.
    ASSERT_EQ(font.create(fontSpec("dejavu  SANS", 700)), 0);
    EXPECT_EQ(font.source(), FontSource::Installed);
    EXPECT_NE(font.file(), regularFile);
    EXPECT_NE(font.file().find("Bold"), std::string::npos) << font.file();
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(FontTest, CourierNewIsReplacedByItsMetricCompatibleSubstitute) {
    {
        TextFont probe;
        // A missing face still makes create return 0, so the source has to be checked as well.
        if (probe.create(fontSpec("Liberation Mono")) != 0 || probe.source() != FontSource::Installed)
            GTEST_SKIP() << "Liberation Mono is not installed";
    }
    // Drops whatever the probe logged, so that the count of one below belongs to Courier New
    // alone.
    g_lines.clear();
    ASSERT_EQ(font.create(fontSpec("Courier New", 600)), 0);
    EXPECT_EQ(font.source(), FontSource::Substitute);
    EXPECT_EQ(font.family(), "Liberation Mono");
    EXPECT_NE(font.file().find("Bold"), std::string::npos) << font.file();
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines[0].find("Courier New"), std::string::npos) << g_lines[0];
    EXPECT_NE(g_lines[0].find("Liberation Mono"), std::string::npos) << g_lines[0];
}

TEST_F(FontTest, MissingFaceFallsBackAndSaysSo) {
    struct Case {
        uint8_t pitchAndFamily;
        const char* family;
    };
    // The pitch is decisive: fixed or unspecified gives the monospaced face, and only with
    // variable pitch does the family choose between serif and sans.
    const Case cases[] = {
        {kFixedPitch | kFamilyRoman, "DejaVu Sans Mono"},
        {0, "DejaVu Sans Mono"},
        {kVariablePitch | kFamilyRoman, "DejaVu Serif"},
        {kVariablePitch | kFamilySwiss, "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        // SetUp clears the lines once per test, not once per case.
        g_lines.clear();
        ASSERT_EQ(font.create(fontSpec("Nowhere Sans 9000", 400, c.pitchAndFamily)), 0);
        EXPECT_EQ(font.source(), FontSource::Fallback);
        EXPECT_EQ(font.family(), c.family);
        EXPECT_EQ(font.height(), 32);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_NE(g_lines[0].find("Nowhere Sans 9000"), std::string::npos) << g_lines[0];
        EXPECT_NE(g_lines[0].find(c.family), std::string::npos) << g_lines[0];
    }
}

TEST_F(FontTest, ZeroHeightIsRefused) {
    FontSpec s = fontSpec("DejaVu Sans");
    s.height = 0;
    // After the refusal the font can still be asked: it has no glyphs and measures 0.
    EXPECT_EQ(font.create(s), -1);
    EXPECT_FALSE(font.valid());
    EXPECT_EQ(font.glyph('A'), nullptr);
    EXPECT_EQ(font.measure("A", 1), 0);
}

}  // namespace
