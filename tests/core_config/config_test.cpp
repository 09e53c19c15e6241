// The configuration record and the start-up load of kiro.cfg: the check,
// the defaults byte for byte, the log lines and the immediate rewrite.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/meklib.hpp"
#include "support/test_support.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

const int16_t kStartPadMap[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};

// The defaults, written out from the format's table.
const Bytes kDefaultImage = {
    0x01, 0x00, 0x12, 0x00,                                      // version
    0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x04, 0x00, 0xff, 0xff,  // pad map 0, 1, 2, 4, -1,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x03, 0x00,              //   -1, -1, -1, 3
    0x58, 0x02, 0x58, 0x02,                                      // sensitivities 600, 600
    0x00, 0x01, 0x01, 0x00, 0x00, 0x02,                          // colour .. reserved byte
    0x64, 0x50, 0x00, 0x02,                                      // volumes 100, 80; hints; latency
    0x00, 0x00, 0x00, 0x00,                                      // reserved
    0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80,              // window position
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // reserved
    0x00, 0x01, 0x00, 0x00,                                      // options 0x100
};

const char* const kNotFound = "Config data not found. Config data initialized.\r\n";
const char* const kCorrupt = "Config data is corrupt. Config data reinitialized\r\n";

Bytes recordBytes(const ConfigInf& c) {
    Bytes b(sizeof c);
    std::memcpy(b.data(), &c, sizeof c);
    return b;
}

// One start-up load in a fresh folder holding `file` as kiro.cfg (none when
// absent), with the input state's pad map as it was before.
struct LoadRun {
    int result = 0;
    ConfigInf config{};
    int16_t padMap[PAD_MAP_SIZE];
    uint32_t keepRefresh = 7;
    std::string log;
    Bytes written;
    Bytes kept;  // kiro.cfg.bad, when it was written
    bool hasFile = false;
};

LoadRun runLoad(const Bytes* file, const int16_t (&padBefore)[PAD_MAP_SIZE] = kStartPadMap) {
    testsupport::TempDir dir(true);
    if (file) testsupport::writeBytes(dir / "kiro.cfg", *file);
    g_log.clear();
    g_log.m_error = 0;
    LoadRun run;
    std::memcpy(run.padMap, padBefore, sizeof run.padMap);
    run.result = loadConfig(run.config, run.padMap, run.keepRefresh);
    run.log = g_log.m_text;
    run.hasFile = std::filesystem::exists(dir / "kiro.cfg");
    if (run.hasFile) run.written = testsupport::readBytes(dir / "kiro.cfg");
    if (std::filesystem::exists(dir / "kiro.cfg.bad")) run.kept = testsupport::readBytes(dir / "kiro.cfg.bad");
    return run;
}

bool writesFail(const std::filesystem::path& dir) {
    std::filesystem::path probe = dir / "probe";
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) return true;
    std::fclose(f);
    std::filesystem::remove(probe);
    return false;
}

}  // namespace

TEST(ConfigInf, DefaultsMatchTheFormatTable) {
    ConfigInf c;
    std::memset(&c, 0xAB, sizeof c);
    c.setDefaults(kStartPadMap);
    EXPECT_EQ(recordBytes(c), kDefaultImage);
    EXPECT_TRUE(isConfigImageValid(kDefaultImage.data(), CONFIG_SIZE));
}

TEST(LoadConfig, NoFileWritesTheDefaultsByteForByte) {
    LoadRun run = runLoad(nullptr);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.log, kNotFound);
    ASSERT_TRUE(run.hasFile);
    EXPECT_EQ(run.written, kDefaultImage);
    EXPECT_EQ(run.keepRefresh, 0u);
}

TEST(LoadConfig, TheCheckOnLengthVersionAndBoundedBytes) {
    struct Case {
        const char* what;
        size_t length;
        size_t offset;  // byte to change, or SIZE_MAX
        uint8_t value;
        bool accepted;
    };
    const Case cases[] = {
        {"59 bytes", 59, SIZE_MAX, 0, false},
        {"60 bytes", 60, SIZE_MAX, 0, true},
        {"61 bytes", 61, SIZE_MAX, 0, false},
        {"version low byte", 60, 0x00, 0x02, false},
        {"version high byte", 60, 0x03, 0x01, false},
        {"colour at its bound", 60, 0x1a, 1, true},
        {"colour past it", 60, 0x1a, 2, false},
        {"music mode at its bound", 60, 0x1b, 2, true},
        {"music mode past it", 60, 0x1b, 3, false},
        {"sound effects at their bound", 60, 0x1c, 1, true},
        {"sound effects past it", 60, 0x1c, 2, false},
        {"video mode at its bound", 60, 0x1d, 3, true},
        {"video mode past it", 60, 0x1d, 4, false},
        {"frame skip at its bound", 60, 0x1e, 2, true},
        {"frame skip past it", 60, 0x1e, 3, false},
        {"reserved byte at its bound", 60, 0x1f, 2, true},
        {"reserved byte past it", 60, 0x1f, 3, false},
        {"video mode 0xff", 60, 0x1d, 0xff, false},
    };
    // A valid file that differs from the defaults in its pad map, so that an
    // accepted file shows in the input state.
    Bytes base = kDefaultImage;
    base[0x04] = 5;
    const int16_t padBefore[PAD_MAP_SIZE] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = base;
        file.resize(c.length, 0);
        if (c.offset != SIZE_MAX) file[c.offset] = c.value;
        LoadRun run = runLoad(&file, padBefore);
        EXPECT_EQ(run.result, 0);
        ASSERT_EQ(run.written.size(), CONFIG_SIZE);
        EXPECT_EQ(run.written, recordBytes(run.config)) << "the record is written back at once";
        if (c.accepted) {
            EXPECT_EQ(run.log, "");
            EXPECT_EQ(run.written, file);
            EXPECT_TRUE(run.kept.empty());
            EXPECT_EQ(run.padMap[0], 5) << "an accepted file's pad map goes to the input state";
        } else {
            EXPECT_EQ(run.log, std::string(kCorrupt) + "The old file is kept as kiro.cfg.bad\r\n");
            EXPECT_EQ(run.kept, file) << "the rejected bytes are kept beside";
            // The defaults, with the pad map the input state had.
            ConfigInf expected;
            expected.setDefaults(padBefore);
            EXPECT_EQ(run.written, recordBytes(expected));
            EXPECT_EQ(run.padMap[0], 9) << "a rejected file leaves the input state's map";
        }
    }
}

TEST(LoadConfig, UncheckedBytesAreKeptAsStored) {
    Bytes file = kDefaultImage;
    file[0x16] = 0x18;  // sensitivity -1000
    file[0x17] = 0xfc;
    file[0x20] = 250;  // music volume
    file[0x21] = 0;
    file[0x22] = 7;   // hints
    file[0x23] = 9;   // latency
    file[0x24] = 0x5a;
    file[0x28] = 0x10;  // window x = 16
    file[0x2b] = 0x00;
    file[0x33] = 0xee;
    file[0x3a] = 0x80;  // an undefined option bit
    LoadRun run = runLoad(&file);
    EXPECT_EQ(run.log, "");
    EXPECT_EQ(run.written, file);
    EXPECT_EQ(run.config.m_musicVolume, 250);
    EXPECT_EQ(run.config.m_padSensitivity[0], -1000);
    EXPECT_EQ(run.config.m_windowX, 16);
}

TEST(LoadConfig, OptionLinesInTheirOrderAndTheKeepRefreshFlag) {
    Bytes file = kDefaultImage;
    file[0x38] = 0x7f;
    LoadRun run = runLoad(&file);
    EXPECT_EQ(run.log,
              "Disabling fog.\r\n"
              "Forcing 16Bit textures.\r\n"
              "Using reference rasterizer.\r\n"
              "Not using DirectInput for gamepad or keyboard input.\r\n"
              "Loading BGM to memory.\r\n"
              "Using VSYNC.\r\n"
              "Not detecting locale encoding.\r\n");
    EXPECT_EQ(run.keepRefresh, 1u);

    file[0x38] = 0x5f;  // everything but VSYNC
    run = runLoad(&file);
    EXPECT_EQ(run.log.find("VSYNC"), std::string::npos);
    EXPECT_EQ(run.keepRefresh, 0u) << "cleared at every load";
}

TEST(LoadConfig, AFileThatCannotBeWrittenEndsWithTwoErrorLines) {
    namespace fs = std::filesystem;
    const std::string errors =
        "Cannot write file: kiro.cfg\r\n"
        "Folder write-protected or disk full?\r\n";
    // Loads in the current directory; returns the result and the log.
    auto loadHere = [](std::string& log) {
        g_log.clear();
        g_log.m_error = 0;
        ConfigInf c;
        int16_t pad[PAD_MAP_SIZE];
        std::memcpy(pad, kStartPadMap, sizeof pad);
        uint32_t keep = 0;
        int result = loadConfig(c, pad, keep);
        log = g_log.m_text;
        return result;
    };
    std::string log;
    {
        // A folder in the file's place cannot be replaced.
        testsupport::TempDir dir(true);
        fs::create_directory(dir / "kiro.cfg");
        EXPECT_EQ(loadHere(log), -1);
        EXPECT_EQ(log, kNotFound + errors);
        EXPECT_EQ(g_log.m_error, 1);
    }
    {
        // A full disk (a file-size limit stands in for it).
        testsupport::TempDir dir(true);
        testsupport::FileSizeLimit full(CONFIG_SIZE - 1);
        EXPECT_EQ(loadHere(log), -1);
        EXPECT_EQ(log, kNotFound + errors);
    }
    {
        // A link is never written through; the message says so. The device
        // it leads to is not a file to read, so the record counts as missing.
        testsupport::TempDir dir(true);
        fs::create_symlink("/dev/full", dir / "kiro.cfg");
        EXPECT_EQ(loadHere(log), -1);
        EXPECT_EQ(log, std::string(kNotFound) + "Cannot write file: kiro.cfg\r\n"
                                                "kiro.cfg is a symbolic link; replace it with the file itself.\r\n");
        EXPECT_TRUE(fs::is_symlink(dir / "kiro.cfg"));
    }
    {
        // A read-only folder (not read-only for a superuser: then skipped).
        testsupport::TempDir dir(true);
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        if (writesFail(dir.path())) {
            EXPECT_EQ(loadHere(log), -1);
            EXPECT_EQ(log, kNotFound + errors);
        }
        fs::permissions(dir.path(), fs::perms::owner_all);
    }
}
