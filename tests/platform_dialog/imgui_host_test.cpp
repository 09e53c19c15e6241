// The interactive host under SDL's offscreen driver: real input events reach
// the dialog procedure, and the window reads back what it drew.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/dialog/imgui_host.hpp"
#include "support/test_support.hpp"

using namespace platform;

namespace {

// Runs one dialog in the interactive host and plays the user from a frame hook that injects
// clicks, text and keys as real input. The procedure records messages and, on OK, copies the
// control values into locals, because they are checked after runModal has returned. The same hook
// keeps being called while a message box or the folder chooser runs its nested loop inside the
// procedure, which is how those get answered. Captured pixels are examined at the end to show that
// something was drawn.
DialogTemplate sampleTemplate() {
    DialogTemplate t;
    t.title = "Host test";
    t.width = 200;
    t.height = 150;
    t.controls = {
        {DLG_NO_ID, ControlKind::GroupBox, 4, 4, 192, 40, "Options"},
        {10, ControlKind::CheckBox, 10, 16, 90, 10, "Tick me"},
        {11, ControlKind::RadioButton, 10, 28, 50, 10, "One", CONTROL_GROUP},
        {12, ControlKind::RadioButton, 70, 28, 50, 10, "Two"},
        {20, ControlKind::Edit, 4, 50, 120, 12, ""},
        {30, ControlKind::Trackbar, 4, 66, 120, 16, ""},
        {40, ControlKind::LogEdit, 130, 50, 66, 40, "line 1\r\nline 2\r\n"},
        {50, ControlKind::ProgressBar, 4, 94, 192, 10, ""},
        {DLG_NO_ID, ControlKind::Static, 4, 108, 192, 20, "A label that is long enough to wrap onto a second line."},
        {60, ControlKind::PushButton, 4, 130, 56, 14, "&Browse..."},
        {DLG_CANCEL, ControlKind::PushButton, 76, 130, 56, 14, "&Cancel"},
        {DLG_OK, ControlKind::PushButton, 140, 130, 56, 14, "&OK", CONTROL_DEFAULT},
    };
    return t;
}

}  // namespace

TEST(ImGuiDialogHost, RealInputReachesTheProcedureAndTheWindowReadsBack) {
    ImGuiDialogHost host;
    // Without a usable video driver there is nothing to test, so the case is skipped and not
    // failed.
    if (!host.isAvailable()) GTEST_SKIP() << "no video driver";

    std::vector<std::pair<DialogMessage, int>> seen;
    std::string typed;
    bool ticked = false;
    int radio = 0;
    int answer = 0;
    std::string boxTitle, chooserTitle;
    testsupport::TempDir folders;
    std::filesystem::create_directories(folders / "Data");
    std::filesystem::create_directories(folders / "replay");
    std::string chosen;
    bool chooserResult = false;
    auto proc = [&](Dialog& d, DialogMessage m, int id) {
        seen.push_back({m, id});
        if (m == DialogMessage::Init) {
            d.setRange(30, 0, 1000);
            d.setPos(30, 250);
            d.setRange(50, 0, 4);
            d.setPos(50, 3);
            // Starts with "One" selected, so the later click on 12 has to move the selection and
            // not just set it. A radio result of 1 would mean that the click had no effect.
            d.setCheck(11, true);
        } else if (m == DialogMessage::Command && id == DLG_CANCEL) {
            // A box from inside the procedure runs a nested loop.
            answer = d.messageBox("Are you sure you want to stop?", "Close", MessageIcon::Warning,
                                  MessageButtons::YesNo);
        } else if (m == DialogMessage::Command && id == 60) {
            // Start folder on the way in, choice on the way out. Accepting at once therefore
            // yields the same folder, in canonical form.
            chosen = folders.path().string();
            chooserResult = d.chooseFolder("Select destination folder:", chosen);
        } else if (m == DialogMessage::Command && id == DLG_OK) {
            // The values are taken before end is called, while the controls can still be read.
            typed = d.text(20);
            ticked = d.isChecked(10);
            radio = d.isChecked(12) ? 2 : d.isChecked(11) ? 1 : 0;
            d.end(7);
        }
    };

    // The user's part, played by frame numbers: actions are a few frames
    // apart so that each one's events are handled before the next.
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    // The first action comes at frame 3 and the next ones at least six frames apart. If no frame
    // is missed they fall on 3, 9, 15 and so on, and the tenth on frame 57, far below the limit of
    // 400.
    int step = 0, next = 3;
    host.setFrameHook([&](Dialog* front, int frame) {
        // Keeps a stuck run from hanging. With a box or chooser in front there is no dialog to
        // end, so Enter closes that first and a later frame ends the dialog with -5, which fails
        // the check for 7.
        if (frame > 400) {
            if (front) front->end(-5);  // the test fails, but ends
            else host.injectKey(DialogKey::Enter);
            return;
        }
        if (frame < next) return;
        next = frame + 6;
        switch (step++) {
        case 0: host.injectClick(10); break;
        case 1: host.injectClick(12); break;
        case 2: host.injectClick(20); break;
        case 3: host.injectText("abc"); break;
        case 4: host.injectClick(DLG_CANCEL); break;
        case 5:
            // The hook gets a null dialog while a box is in front. A failed ASSERT leaves only
            // this lambda; step and next have already moved on, so the following frames continue
            // the sequence.
            ASSERT_EQ(front, nullptr) << "the box is in front";
            boxTitle = host.frontTitle();
            host.saveScreenshot((testsupport::outputDir() / "dialog_host_box.png").string());
            host.injectKey(DialogKey::Tab);  // to "No"
            host.injectKey(DialogKey::Enter);
            break;
        case 6:
            ASSERT_NE(front, nullptr) << "the box has gone";
            host.injectClick(60);
            break;
        case 7:
            ASSERT_EQ(front, nullptr) << "the chooser is in front";
            chooserTitle = host.frontTitle();
            host.saveScreenshot((testsupport::outputDir() / "dialog_host_chooser.png").string());
            host.injectKey(DialogKey::Enter);  // takes the folder shown
            break;
        case 8:
            ASSERT_NE(front, nullptr) << "the chooser has gone";
            // Back into the edit: Enter there presses the default button
            // (from the Cancel button it would press Cancel).
            host.injectClick(20);
            break;
        case 9:
            // The picture has to be taken before Enter is injected, because that key closes the
            // dialog.
            host.capture(pixels, width, height);
            host.saveScreenshot((testsupport::outputDir() / "dialog_host_sample.png").string());
            host.injectKey(DialogKey::Enter);
            break;
        default: break;
        }
    });
    int result = host.runModal(sampleTemplate(), proc);

    EXPECT_EQ(result, 7);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(radio, 2);
    EXPECT_EQ(typed, "abc");
    EXPECT_EQ(boxTitle, "Close");
    EXPECT_EQ(answer, DLG_NO);
    EXPECT_EQ(chooserTitle, "Browse for Folder");
    EXPECT_TRUE(chooserResult);
    EXPECT_EQ(std::filesystem::path(chosen), std::filesystem::canonical(folders.path()));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().first, DialogMessage::Init);
    EXPECT_EQ(seen.back().first, DialogMessage::Destroy);

    // Width stays 0 if the capture step was never reached, which would make the checks below
    // meaningless.
    ASSERT_GT(width, 0);
    // The window is the template's size in dialog units (200 x 150).
    EXPECT_GE(width, 200 * 6 / 4);
    EXPECT_LE(width, 200 * 8 / 4);
    std::set<uint32_t> colours;
    // Packs the first three bytes of each four-byte pixel into one key and leaves out the fourth,
    // so pixels that differ only there count as one colour.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
    EXPECT_GT(colours.size(), 10u) << "the picture shows more than a blank face";
}
