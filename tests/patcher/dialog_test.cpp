// The installer's dialog driven through the headless host: the folder, the
// worker with its log, status and progress, closing during a job, and a
// picture of the dialog from the interactive host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "installer.hpp"
#include "patch_payload.hpp"
#include "patchbuilder.hpp"
#include "platform/dialog/imgui_host.hpp"
#include "platform/dialog/scripted_host.hpp"
#include "platform/system/files.hpp"
#include "support/test_support.hpp"
#include "support/wait.hpp"

using platform::Dialog;
using platform::DialogMessage;
using platform::ScriptedDialogHost;
namespace fs = std::filesystem;

namespace {

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool controlsEnabled(Dialog& d) {
    return d.isEnabled(IDC_PATCH) && d.isEnabled(IDC_FOLDER) && d.isEnabled(IDC_BROWSE);
}

bool controlsDisabled(Dialog& d) {
    return !d.isEnabled(IDC_PATCH) && !d.isEnabled(IDC_FOLDER) && !d.isEnabled(IDC_BROWSE);
}

// A start folder (the current directory, left again at the end) and a game
// folder holding the sample inputs, with the sample payload installed.
struct DialogFixture {
    testsupport::TempDir start{true};
    testsupport::TempDir game;

    DialogFixture() {
        std::string error;
        EXPECT_EQ(patchbuild::writeSampleInputs(game.path().string(), &error), 0) << error;
        setPatchPayload(builtInPayload());
    }
    ~DialogFixture() { setPatchPayload(PatchPayloadInf{}); }

    // Makes custom.exe a pipe: the job waits in its first open until the
    // test lets it go on (the pipe then reads as empty).
    std::string holdJob() {
        const std::string fifo = (game / "custom.exe").string();
        fs::remove(fifo);
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        return fifo;
    }
    static void releaseJob(const std::string& fifo) {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) close(fd);
    }
};

}  // namespace

TEST(PatcherDialog, AJobRunsInTheChosenFolderAndTheControlsComeBack) {
    DialogFixture f;
    ScriptedDialogHost host;
    host.inspect([&](Dialog& d) {
            EXPECT_EQ(d.dialogTemplate().title, "Quorvelin English Patch Installation");
            EXPECT_EQ(d.text(IDC_FOLDER), platform::currentDir());
            EXPECT_EQ(d.text(IDC_STATUS), "Ready");
            EXPECT_NE(d.text(IDC_LOG).find("Quorvelin English Patch\r\n"), std::string::npos);
            EXPECT_TRUE(controlsEnabled(d));
        })
        .click(IDC_BROWSE)
        .folderType(f.game.path().string())
        .folderAccept()
        .inspect([&](Dialog& d) { EXPECT_EQ(d.text(IDC_FOLDER), f.game.path().string()); })
        // The press and the look in one step: the host runs the timer
        // between steps, and a busy machine may let the job end and a tick
        // pass in between.
        .inspect([](Dialog& d) {
            EXPECT_TRUE(d.click(IDC_PATCH));
            EXPECT_TRUE(controlsDisabled(d));
        })
        .waitUntil(controlsEnabled, testsupport::kHangLimitMs)
        .inspect([](Dialog& d) {
            const std::string log = d.text(IDC_LOG);
            EXPECT_NE(log.find("Patching external files...\r\nPatching DAT file...\r\nExtracting files...\r\n"
                               "Patch successful!\r\n"),
                      std::string::npos);
            EXPECT_EQ(d.text(IDC_STATUS), "Done");
            EXPECT_GT(d.rangeHigh(IDC_PROGRESS), 0) << "ranges were set";
        })
        .click(IDC_CLOSE);
    EXPECT_EQ(runPatcher(host), 0);
    EXPECT_TRUE(host.problems().empty()) << host.problems().front();
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(host.flashes(), 1) << "the finished job draws attention";
    EXPECT_EQ(host.beeps(), std::vector<platform::Beep>{platform::Beep::Simple});
    EXPECT_TRUE(fs::exists(f.game / "kiroe.dat"));
    EXPECT_TRUE(fs::exists(f.game / "custom_e.exe"));
    EXPECT_EQ(g_app, nullptr);
}

TEST(PatcherDialog, AFailedJobShowsTheBannerAndBecomesTheExitCode) {
    DialogFixture f;
    fs::remove(f.game / "kiro.dat");
    ScriptedDialogHost host;
    host.type(IDC_FOLDER, f.game.path().string())
        .key(platform::DialogKey::Enter)
        .waitUntil(controlsEnabled, testsupport::kHangLimitMs)
        .inspect([](Dialog& d) {
            const std::string log = d.text(IDC_LOG);
            EXPECT_NE(log.find("Error opening source DAT file.\r\n"), std::string::npos);
            EXPECT_NE(log.find("Error: Error patching/extracting file(s).\r\n1 file(s) affected.\r\n"),
                      std::string::npos);
            EXPECT_NE(log.find("#########"), std::string::npos);
        })
        .key(platform::DialogKey::Escape);
    EXPECT_EQ(runPatcher(host), 1);
    EXPECT_TRUE(host.problems().empty()) << host.problems().front();
    EXPECT_EQ(host.beeps(), std::vector<platform::Beep>{platform::Beep::Stop});
    EXPECT_EQ(host.flashes(), 1);
}

TEST(PatcherDialog, AFolderThatCannotBeEnteredStartsNothing) {
    DialogFixture f;
    const std::string before = platform::currentDir();
    ScriptedDialogHost host;
    host.type(IDC_FOLDER, (f.game / "no such folder").string())
        .click(IDC_PATCH)
        .type(IDC_FOLDER, std::string(300, 'x'))  // longer than a folder path may be
        .click(IDC_PATCH)
        .inspect([](Dialog& d) {
            EXPECT_TRUE(controlsEnabled(d));
            EXPECT_EQ(d.text(IDC_LOG).find("Patching"), std::string::npos);
        })
        .close();
    EXPECT_EQ(runPatcher(host), 0);
    ASSERT_EQ(host.messageBoxes().size(), 2u);
    for (const auto& box : host.messageBoxes()) {
        EXPECT_EQ(box.text, "Error opening folder.");
        EXPECT_EQ(box.caption, "Oh no!");
        EXPECT_EQ(box.icon, platform::MessageIcon::Error);
        EXPECT_TRUE(box.owned);
    }
    EXPECT_EQ(platform::currentDir(), before);
    EXPECT_FALSE(fs::exists(f.game / "kiroe.dat"));
}

TEST(PatcherDialog, ASecondPressAndAnsweringNoLeaveTheOneJobRunning) {
    DialogFixture f;
    const std::string fifo = f.holdJob();
    ScriptedDialogHost host;
    host.type(IDC_FOLDER, f.game.path().string())
        .click(IDC_PATCH)
        // A second press that arrives before the button is disabled.
        .inspect([](Dialog& d) { d.send(DialogMessage::Command, IDC_PATCH); })
        .click(IDC_BROWSE)  // disabled: nothing to act on
        .close()
        .answer(platform::DLG_NO)
        .key(platform::DialogKey::Escape)
        .answer(platform::DLG_NO)
        .wait(1100)
        .inspect([&](Dialog& d) {
            EXPECT_TRUE(controlsDisabled(d)) << "the job still runs";
            DialogFixture::releaseJob(fifo);
        })
        .waitUntil(controlsEnabled, testsupport::kHangLimitMs)
        .inspect([](Dialog& d) {
            const std::string log = d.text(IDC_LOG);
            EXPECT_EQ(countOf(log, "Patching external files..."), 1u) << "one job only";
            EXPECT_NE(log.find("custom.exe\r\n"), std::string::npos) << "the empty pipe is the wrong source";
        })
        .close();
    EXPECT_EQ(runPatcher(host), 1);
    ASSERT_EQ(host.messageBoxes().size(), 2u);
    for (const auto& box : host.messageBoxes()) {
        EXPECT_EQ(box.caption, "Close");
        EXPECT_EQ(box.text, "Are you sure you want to stop the patching process?");
        EXPECT_EQ(box.icon, platform::MessageIcon::Warning);
        EXPECT_EQ(box.buttons, platform::MessageButtons::YesNo);
    }
    ASSERT_EQ(host.problems().size(), 1u);
    EXPECT_NE(host.problems()[0].find("1101"), std::string::npos);
}

// Yes ends the process at once; an output a worker is still writing goes
// with it, and the file it was to replace stays. (The folder is named the
// same in the test and in the process the death test starts.)
TEST(PatcherDialogDeathTest, AnsweringYesEndsTheProcessWithExitCodeOneAndLeavesNoPartialOutput) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path outputs = testsupport::outputDir() / "patcher_stop";
    fs::remove_all(outputs);
    fs::create_directories(outputs);
    const std::string archive = (outputs / "kiroe.dat").string();
    testsupport::writeBytes(archive, {'o', 'l', 'd'});
    EXPECT_EXIT(
        {
            DialogFixture f;
            f.holdJob();
            // A worker's output half written, as it is while a job runs.
            static platform::ReplacementFile pending;
            std::thread([&] {
                if (pending.open(archive) == 0) std::fputs("new", pending.file());
            }).join();
            ScriptedDialogHost host;
            host.type(IDC_FOLDER, f.game.path().string()).click(IDC_PATCH).wait(100).close().answer(platform::DLG_YES);
            runPatcher(host);
            std::exit(5);  // not reached: Yes ends the process
        },
        testing::ExitedWithCode(1), "");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(outputs)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kiroe.dat"});
    EXPECT_EQ(testsupport::readBytes(archive), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// The progress bar while a job is held at its first file (the pipe that
// stands for custom.exe waits in the open): the status names the file, the
// bar is at 0. At the end the bar has had the files' sizes as its ranges
// (far more than the 100 it starts with) and "Done" has put it back to 0.
TEST(PatcherDialog, TheProgressBarFollowsTheJobAndEndsAtZero) {
    DialogFixture f;
    const std::string fifo = f.holdJob();
    ScriptedDialogHost host;
    host.type(IDC_FOLDER, f.game.path().string())
        .click(IDC_PATCH)
        .waitUntil([](Dialog& d) { return d.text(IDC_STATUS) == "Patching custom.exe..."; },
                   testsupport::kHangLimitMs)
        .inspect([&](Dialog& d) {
            EXPECT_EQ(d.pos(IDC_PROGRESS), 0);
            DialogFixture::releaseJob(fifo);
        })
        .waitUntil(controlsEnabled, testsupport::kHangLimitMs)
        .inspect([](Dialog& d) {
            EXPECT_EQ(d.text(IDC_STATUS), "Done");
            EXPECT_EQ(d.pos(IDC_PROGRESS), 0);
            EXPECT_GT(d.rangeHigh(IDC_PROGRESS), 100);
        })
        .close();
    runPatcher(host);
}

// The log view after a job, drawn: a successful one, and one that fails (its
// banner's columns hold in the log's fixed-width face).
void screenshotAfterAJob(DialogFixture& f, const char* name, int exitCode) {
    platform::ImGuiDialogHost host;
    if (!host.isAvailable()) GTEST_SKIP() << "no video driver";
    const fs::path png = testsupport::outputDir() / name;
    fs::remove(png);
    int width = 0, height = 0;
    bool started = false, hung = false;
    // The frames come as fast as the machine draws them, while the controls
    // come back at the first timer tick after the job's end: the wait is on
    // that state, bounded in time, never on a number of frames.
    const testsupport::Deadline deadline;
    host.setFrameHook([&](Dialog* front, int frame) {
        if (!front) return;
        if (frame == 2) {
            front->typeText(IDC_FOLDER, f.game.path().string());
            started = front->click(IDC_PATCH);
        } else if (started && frame > 3 && controlsEnabled(*front) && width == 0) {
            std::vector<uint8_t> pixels;
            host.capture(pixels, width, height);
            host.saveScreenshot(png.string());
            host.injectClose();
        } else if (deadline.passed() && !hung) {
            hung = true;
            front->destroy();
        }
    });
    EXPECT_EQ(runPatcher(host), exitCode);
    EXPECT_TRUE(started);
    EXPECT_FALSE(hung) << "the controls never came back";
    EXPECT_TRUE(fs::exists(png));
    EXPECT_GE(width, 260 * 6 / 4);
    EXPECT_GE(height, 240 * 12 / 8);
}

TEST(PatcherDialog, ScreenshotAfterAJob) {
    DialogFixture f;
    screenshotAfterAJob(f, "patcher_dialog.png", 0);
}

TEST(PatcherDialog, ScreenshotAfterAFailedJob) {
    DialogFixture f;
    fs::remove(f.game / "kiro.exe");
    screenshotAfterAJob(f, "patcher_dialog_failed.png", 1);
}
