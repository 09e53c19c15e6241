// The configuration tool driven through the headless dialog host: what it
// shows for a file, what it writes, and what it leaves alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "config_tool.hpp"
#include "platform/dialog/imgui_host.hpp"
#include "platform/dialog/scripted_host.hpp"
#include "support/test_support.hpp"

using platform::Dialog;
using platform::ScriptedDialogHost;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A valid file unlike the defaults in every field the dialog does not show.
Bytes storedFile() {
    const int16_t pad[PAD_MAP_SIZE] = {3, 2, 1, 0, 5, 6, 7, 8, -1};
    ConfigInf c;
    c.setDefaults(pad);
    // The two entries differ so that a save, which writes the one trackbar value to both, shows in
    // the second as well.
    c.m_padSensitivity[0] = 420;
    c.m_padSensitivity[1] = 123;
    c.m_musicMode = 2;
    c.m_seSwitch = 0;
    c.m_videoMode = 2;
    c.m_frameSkip = 1;
    c.m_reserved1f = 1;
    c.m_musicVolume = 55;
    c.m_seVolume = 35;
    c.m_hints = 2;
    c.m_latency = 0;
    c.m_reserved24[1] = 0x77;
    c.m_windowX = 100;
    c.m_windowY = -20;
    c.m_reserved30[7] = 0x99;
    // Bits 0x8 and 0x200 belong to the two boxes that this file shows ticked, and the absent 0x100
    // to the start-up question. The other six are not touched by any control used here and must
    // come through a save unchanged.
    c.m_options = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x200;
    // The record is copied as raw memory, so its layout is the file format and the byte offsets
    // used below index it directly.
    Bytes b(sizeof c);
    std::memcpy(b.data(), &c, sizeof c);
    return b;
}

ConfigInf recordOf(const Bytes& b) {
    ConfigInf c;
    std::memcpy(&c, b.data(), sizeof c);
    return c;
}

Bytes bytesOf(const ConfigInf& c) {
    Bytes b(sizeof c);
    std::memcpy(b.data(), &c, sizeof c);
    return b;
}

// The id of the selected radio button among group, 0 when none is.
int selected(Dialog& d, std::initializer_list<int> group) {
    for (int id : group)
        if (d.isChecked(id)) return id;
    return 0;
}

struct Shown {
    bool noDirectInput, ask, focus;
    int video, skip, colour, latency;
    int32_t threshold;
};

Shown shown(Dialog& d) {
    return {d.isChecked(IDC_NO_DIRECTINPUT),
            d.isChecked(IDC_ASK_AT_STARTUP),
            d.isChecked(IDC_FOCUS_SHOOTING),
            selected(d, {IDC_FULL_SCREEN, IDC_WINDOW_640, IDC_WINDOW_960, IDC_WINDOW_1280}),
            selected(d, {IDC_SKIP_NONE, IDC_SKIP_HALF, IDC_SKIP_THIRD}),
            selected(d, {IDC_COLOR_32, IDC_COLOR_16}),
            selected(d, {IDC_LATENCY_STABLE, IDC_LATENCY_NORMAL, IDC_LATENCY_AUTO, IDC_LATENCY_FAST}),
            d.pos(IDC_SENSITIVITY)};
}

void expectDefaultsShown(Dialog& d) {
    Shown s = shown(d);
    EXPECT_FALSE(s.noDirectInput);
    EXPECT_TRUE(s.ask);
    EXPECT_FALSE(s.focus);
    EXPECT_EQ(s.video, IDC_FULL_SCREEN);
    EXPECT_EQ(s.skip, IDC_SKIP_NONE);
    EXPECT_EQ(s.colour, IDC_COLOR_32);
    EXPECT_EQ(s.latency, IDC_LATENCY_AUTO);
    EXPECT_EQ(s.threshold, 600);
}

// A folder in which kiro.cfg cannot be created, entered for the object's
// life: a read-only temporary folder, or, for a superuser who may write
// anywhere, a system folder that refuses new files even then.
class UnwritableFolder {
public:
    UnwritableFolder() {
        m_previous = fs::current_path();
        // The permissions are taken away before the probe. A superuser can still create files
        // here, which is why the folder is tried and not just its mode read.
        fs::permissions(m_temp.path(), fs::perms::owner_read | fs::perms::owner_exec);
        if (refusesFiles(m_temp.path()))
            m_dir = m_temp.path();
        else if (refusesFiles("/sys"))
            m_dir = "/sys";
        // The tool takes kiro.cfg from the current folder, so entering this one is what makes its
        // save fail. When neither folder refuses, the current folder stays and ok() is false.
        if (!m_dir.empty()) fs::current_path(m_dir);
    }
    ~UnwritableFolder() {
        // The order matters: the process leaves the folder first, then the owner's rights come
        // back, so that m_temp, destroyed after this body, can remove its folder.
        fs::current_path(m_previous);
        fs::permissions(m_temp.path(), fs::perms::owner_all);
    }
    bool ok() const { return !m_dir.empty(); }

private:
    // Tries the very file name the tool will write and removes it again when the attempt succeeds,
    // so a folder that does take files is left without one.
    static bool refusesFiles(const fs::path& dir) {
        std::FILE* f = std::fopen((dir / "kiro.cfg").c_str(), "wb");
        if (!f) return true;
        std::fclose(f);
        fs::remove(dir / "kiro.cfg");
        return false;
    }
    testsupport::TempDir m_temp;
    fs::path m_previous;
    fs::path m_dir;
};

}  // namespace

TEST(Custom, ShowsTheLoadedFile) {
    testsupport::TempDir dir(true);
    testsupport::writeBytes(dir / "kiro.cfg", storedFile());
    ScriptedDialogHost host;
    // The calls on the host only queue steps, which run inside runConfigTool; an inspect sees the
    // dialog as the steps before it left it.
    host.inspect([](Dialog& d) {
            Shown s = shown(d);
            EXPECT_TRUE(s.noDirectInput);
            EXPECT_FALSE(s.ask);
            EXPECT_TRUE(s.focus);
            EXPECT_EQ(s.video, IDC_WINDOW_960);
            EXPECT_EQ(s.skip, IDC_SKIP_HALF);
            EXPECT_EQ(s.colour, IDC_COLOR_32);
            EXPECT_EQ(s.latency, IDC_LATENCY_STABLE);
            EXPECT_EQ(s.threshold, 420);
            EXPECT_EQ(d.rangeLow(IDC_SENSITIVITY), 0);
            EXPECT_EQ(d.rangeHigh(IDC_SENSITIVITY), 1000);
        })
        .click(IDC_EXIT);
    // The result is 0 for leaving without a save, 1 for a save, and -1 when the script ends with
    // the dialog still open.
    EXPECT_EQ(runConfigTool(host), 0);
    EXPECT_TRUE(host.problems().empty());
}

TEST(Custom, SavingWritesEveryControlAndKeepsTheRest) {
    testsupport::TempDir dir(true);
    const Bytes stored = storedFile();
    testsupport::writeBytes(dir / "kiro.cfg", stored);
    ScriptedDialogHost host;
    host.tick(IDC_NO_DIRECTINPUT, false)
        .tick(IDC_FOCUS_SHOOTING, false)
        .tick(IDC_ASK_AT_STARTUP, true)
        .click(IDC_WINDOW_1280)
        .click(IDC_COLOR_16)
        .click(IDC_SKIP_THIRD)
        .click(IDC_LATENCY_FAST)
        .setTrackbar(IDC_SENSITIVITY, 750)
        .click(IDC_SAVE);
    EXPECT_EQ(runConfigTool(host), 1);
    EXPECT_TRUE(host.problems().empty());

    ConfigInf expected = recordOf(stored);
    // Unticking the two boxes clears 0x8 and 0x200, and ticking the third sets 0x100. Starting
    // from the stored record makes the final comparison cover the fields no step touched, since
    // all bytes must match.
    expected.m_options = (expected.m_options & ~(0x8u | 0x200u)) | 0x100u;
    expected.m_videoMode = 3;
    expected.m_colorMode = 1;
    expected.m_frameSkip = 2;
    expected.m_latency = 3;
    expected.m_padSensitivity[0] = 750;
    expected.m_padSensitivity[1] = 750;
    expected.m_musicMode = 1;  // the tool resets it whenever it takes a file
    EXPECT_EQ(testsupport::readBytes(dir / "kiro.cfg"), bytesOf(expected));
}

TEST(Custom, EachRadioGroupSavesItsValue) {
    struct Case {
        int click;
        size_t offset;
        uint8_t value;
    };
    // The offsets are bytes of the saved file: 0x1a colour, 0x1d video mode, 0x1e frame skip, 0x23
    // latency. Working on bytes ties each button to the file format and not just to the struct's
    // fields. Four of the buttons are already selected by the stored file, and clicking them must
    // keep them so.
    const Case cases[] = {
        {IDC_FULL_SCREEN, 0x1d, 0}, {IDC_WINDOW_640, 0x1d, 1},     {IDC_WINDOW_960, 0x1d, 2},
        {IDC_WINDOW_1280, 0x1d, 3}, {IDC_SKIP_NONE, 0x1e, 0},      {IDC_SKIP_HALF, 0x1e, 1},
        {IDC_SKIP_THIRD, 0x1e, 2},  {IDC_COLOR_32, 0x1a, 0},       {IDC_COLOR_16, 0x1a, 1},
        {IDC_LATENCY_STABLE, 0x23, 0}, {IDC_LATENCY_NORMAL, 0x23, 1}, {IDC_LATENCY_AUTO, 0x23, 2},
        {IDC_LATENCY_FAST, 0x23, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        testsupport::TempDir dir(true);
        testsupport::writeBytes(dir / "kiro.cfg", storedFile());
        ScriptedDialogHost host;
        host.click(c.click).click(IDC_SAVE);
        runConfigTool(host);
        EXPECT_EQ(testsupport::readBytes(dir / "kiro.cfg").at(c.offset), c.value);
    }
}

TEST(Custom, RejectedFilesShowTheDefaultsAndStayUntouchedOnExit) {
    struct Case {
        const char* what;
        size_t length;
        size_t offset;
        uint8_t value;
    };
    // Each case spoils one thing in a valid 60-byte record. Colour 2 and video mode 4 lie one past
    // the largest values the radio buttons save.
    const Case cases[] = {
        {"59 bytes", 59, SIZE_MAX, 0},
        {"61 bytes", 61, SIZE_MAX, 0},
        {"another version", 60, 0x02, 0x13},
        {"colour 2", 60, 0x1a, 2},
        {"video mode 4", 60, 0x1d, 4},
        {"reserved byte 3", 60, 0x1f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir(true);
        Bytes file = storedFile();
        // A length of 59 drops the last byte, 61 adds one of 0xcc, and 60 changes nothing.
        // SIZE_MAX as the offset stands for no byte to alter, so the length alone is wrong.
        file.resize(c.length, 0xcc);
        if (c.offset != SIZE_MAX) file[c.offset] = c.value;
        testsupport::writeBytes(dir / "kiro.cfg", file);
        ScriptedDialogHost host;
        host.inspect(expectDefaultsShown).click(IDC_EXIT);
        EXPECT_EQ(runConfigTool(host), 0);
        EXPECT_EQ(testsupport::readBytes(dir / "kiro.cfg"), file);
    }
}

// A huge file (a valid record, then a gigabyte that takes no room on the
// disk) is too long, and seen so from its first bytes.
TEST(Custom, AHugeFileIsRejectedWithoutBeingReadWhole) {
    testsupport::TempDir dir(true);
    testsupport::writeBytes(dir / "kiro.cfg", storedFile());
    ASSERT_TRUE(testsupport::growSparse(dir / "kiro.cfg", uint64_t{1} << 30));
    const long before = testsupport::peakMemoryKiB();
    ScriptedDialogHost host;
    host.inspect(expectDefaultsShown).click(IDC_EXIT);
    EXPECT_EQ(runConfigTool(host), 0);
    // Both sides are in KiB: the gigabyte is 1,048,576 and the allowed growth 65,536, a sixteenth
    // of it.
    EXPECT_LT(testsupport::peakMemoryKiB() - before, 64 * 1024) << "the file was read whole";
    EXPECT_EQ(fs::file_size(dir / "kiro.cfg"), uint64_t{1} << 30);
}

TEST(Custom, MusicModeIsNotCheckedByTheTool) {
    testsupport::TempDir dir(true);
    Bytes file = storedFile();
    // A 9 here does not reject the file, as a 4 in the video mode would; the tool then writes 1
    // over it.
    file[0x1b] = 9;
    testsupport::writeBytes(dir / "kiro.cfg", file);
    ScriptedDialogHost host;
    host.inspect([](Dialog& d) { EXPECT_EQ(shown(d).video, IDC_WINDOW_960) << "the file was taken"; })
        .click(IDC_SAVE);
    runConfigTool(host);
    EXPECT_EQ(testsupport::readBytes(dir / "kiro.cfg").at(0x1b), 1);
}

TEST(Custom, AnUnknownLatencyShowsAutomaticAndSavesIt) {
    testsupport::TempDir dir(true);
    Bytes file = storedFile();
    // An unknown latency is no reason to reject the file either. No button stands for 7, so the
    // automatic one is selected and the save writes its 2.
    file[0x23] = 7;
    testsupport::writeBytes(dir / "kiro.cfg", file);
    ScriptedDialogHost host;
    host.inspect([](Dialog& d) { EXPECT_EQ(shown(d).latency, IDC_LATENCY_AUTO); }).click(IDC_SAVE);
    runConfigTool(host);
    EXPECT_EQ(testsupport::readBytes(dir / "kiro.cfg").at(0x23), 2);
}

TEST(Custom, ThresholdsOutsideTheTrackbarAreClampedIntoIt) {
    // Below, above and exactly on both ends of the 0 to 1000 range: -500 becomes 0 and 1500
    // becomes 1000, while the ends stay. Saving without moving the trackbar still stores the
    // clamped value, in both entries.
    const std::pair<int16_t, int16_t> cases[] = {{-500, 0}, {1500, 1000}, {0, 0}, {1000, 1000}};
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        const int16_t shownValue = expected;
        testsupport::TempDir dir(true);
        ConfigInf c = recordOf(storedFile());
        c.m_padSensitivity[0] = stored;
        testsupport::writeBytes(dir / "kiro.cfg", bytesOf(c));
        ScriptedDialogHost host;
        host.inspect([&](Dialog& d) { EXPECT_EQ(d.pos(IDC_SENSITIVITY), shownValue); }).click(IDC_SAVE);
        runConfigTool(host);
        ConfigInf saved = recordOf(testsupport::readBytes(dir / "kiro.cfg"));
        EXPECT_EQ(saved.m_padSensitivity[0], shownValue);
        EXPECT_EQ(saved.m_padSensitivity[1], shownValue);
    }
}

TEST(Custom, RestoreDefaultsSetsOnlyItsFields) {
    testsupport::TempDir dir(true);
    const Bytes stored = storedFile();
    testsupport::writeBytes(dir / "kiro.cfg", stored);
    {
        // Restore, then leave: the file stays as it was.
        ScriptedDialogHost host;
        host.click(IDC_RESTORE).inspect(expectDefaultsShown).click(IDC_EXIT);
        EXPECT_EQ(runConfigTool(host), 0);
        EXPECT_EQ(testsupport::readBytes(dir / "kiro.cfg"), stored);
    }
    {
        ScriptedDialogHost host;
        host.click(IDC_RESTORE).click(IDC_SAVE);
        EXPECT_EQ(runConfigTool(host), 1);
        // The fields set below come back to their defaults; volumes, pad map, window position,
        // hints and the other option bits keep the stored values. The music mode is 1 from taking
        // the file, not from Restore.
        ConfigInf expected = recordOf(stored);
        expected.m_options = (expected.m_options & ~(0x8u | 0x200u)) | 0x100u;
        expected.m_frameSkip = 0;
        expected.m_colorMode = 0;
        expected.m_videoMode = 0;
        expected.m_latency = 2;
        expected.m_padSensitivity[0] = 600;
        expected.m_padSensitivity[1] = 600;
        expected.m_musicMode = 1;
        EXPECT_EQ(testsupport::readBytes(dir / "kiro.cfg"), bytesOf(expected));
    }
}

TEST(Custom, LeavingWritesNothing) {
    testsupport::TempDir dir(true);
    {
        // No file, closed by the window frame: still no file.
        ScriptedDialogHost host;
        host.inspect(expectDefaultsShown).click(IDC_NO_DIRECTINPUT).close();
        EXPECT_EQ(runConfigTool(host), 0);
        EXPECT_FALSE(fs::exists(dir / "kiro.cfg"));
    }
    {
        // No file, saved: the defaults as shown.
        ScriptedDialogHost host;
        host.click(IDC_SAVE);
        EXPECT_EQ(runConfigTool(host), 1);
        // The pad map the tool must supply itself when it has no file to take one from.
        const int16_t pad[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
        ConfigInf defaults;
        defaults.setDefaults(pad);
        EXPECT_EQ(testsupport::readBytes(dir / "kiro.cfg"), bytesOf(defaults));
    }
    {
        // Escape is no command of this dialog.
        ScriptedDialogHost host;
        // The script has no step left after Escape, and a dialog that is still open then makes the
        // run give -1.
        host.key(platform::DialogKey::Escape);
        EXPECT_EQ(runConfigTool(host), -1);
        EXPECT_TRUE(host.leftOpen());
    }
}

TEST(Custom, AFailedSaveShowsTheSystemErrorAndKeepsTheDialogOpen) {
    {
        // Declared in its own block so that the old current folder is back before the next case
        // makes its own.
        UnwritableFolder folder;
        if (!folder.ok()) GTEST_SKIP() << "no folder here refuses new files";
        ScriptedDialogHost host;
        host.click(IDC_WINDOW_640)
            .click(IDC_SAVE)
            .inspect([](Dialog& d) {
                EXPECT_FALSE(d.isEnded());
                EXPECT_TRUE(d.isChecked(IDC_WINDOW_640)) << "the settings stay";
            })
            .click(IDC_EXIT);
        EXPECT_EQ(runConfigTool(host), 0);
        ASSERT_EQ(host.messageBoxes().size(), 1u);
        const auto& box = host.messageBoxes()[0];
        EXPECT_EQ(box.text, std::strerror(EACCES));
        EXPECT_EQ(box.icon, platform::MessageIcon::Error);
        EXPECT_TRUE(box.owned);
    }
    {
        // A short write (a full disk) is an error as well, not a success,
        // and the file saved before is still there, whole.
        testsupport::TempDir dir(true);
        testsupport::writeBytes(dir / "kiro.cfg", storedFile());
        // The limit comes after the first file is written, since it would stop that write too.
        // Half a record is 30 bytes of 60, so each save fails part way with EFBIG.
        testsupport::FileSizeLimit full(CONFIG_SIZE / 2);
        ScriptedDialogHost host;
        host.click(IDC_WINDOW_960).click(IDC_SAVE).click(IDC_SAVE).click(IDC_EXIT);
        EXPECT_EQ(runConfigTool(host), 0);
        ASSERT_EQ(host.messageBoxes().size(), 2u) << "the user may try again";
        EXPECT_EQ(host.messageBoxes()[0].text, std::strerror(EFBIG));
        EXPECT_EQ(testsupport::readBytes(dir / "kiro.cfg"), storedFile());
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u) << "no partial file is left beside it";
    }
    {
        // A folder in the file's way: its system text, the folder stays.
        testsupport::TempDir dir(true);
        fs::create_directory(dir / "kiro.cfg");
        ScriptedDialogHost host;
        host.click(IDC_SAVE).click(IDC_EXIT);
        EXPECT_EQ(runConfigTool(host), 0);
        ASSERT_EQ(host.messageBoxes().size(), 1u);
        EXPECT_EQ(host.messageBoxes()[0].text, std::strerror(EISDIR));
        EXPECT_TRUE(fs::is_directory(dir / "kiro.cfg"));
    }
}

// A picture of the dialog as the interactive host draws it, read back from
// its window, for a person to look at.
TEST(Custom, ScreenshotOfTheDialog) {
    testsupport::TempDir dir(true);
    testsupport::writeBytes(dir / "kiro.cfg", storedFile());
    platform::ImGuiDialogHost host;
    if (!host.isAvailable()) GTEST_SKIP() << "no video driver";
    const fs::path png = testsupport::outputDir() / "custom_dialog.png";
    // An older picture would satisfy the exists check below without this run having drawn one.
    fs::remove(png);
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    host.setFrameHook([&](Dialog* front, int frame) {
        if (!front) return;
        // The picture is taken in a single later frame, and the window is then closed as a user
        // would close it, which gives the 0 expected below.
        if (frame == 4) {
            host.capture(pixels, width, height);
            host.saveScreenshot(png.string());
            host.injectClose();
        } else if (frame > 100) {
            // A way out if the close has no effect: after 100 frames the dialog is ended with -5,
            // so the test fails on the result instead of hanging.
            front->end(-5);
        }
    });
    EXPECT_EQ(runConfigTool(host), 0);
    EXPECT_TRUE(fs::exists(png));
    // 356 x 293 dialog units at the dialog font's base units: a character
    // width of 6 to 8 pixels and a line height of 12 to 16.
    EXPECT_GE(width, 356 * 6 / 4);
    EXPECT_LE(width, 356 * 8 / 4);
    EXPECT_GE(height, 293 * 12 / 8);
    EXPECT_LE(height, 293 * 16 / 8);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(width) * height * 4);
}
