// The dialog service through the headless host: control semantics, keys,
// modal and modeless dialogs, timers, a worker thread updating controls,
// message boxes and the folder chooser.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/dialog/folder_chooser.hpp"
#include "platform/dialog/scripted_host.hpp"
#include "support/test_support.hpp"
#include "support/wait.hpp"

using namespace platform;

namespace {

// Plays scripted user input against dialogs built from one shared template and checks what the
// dialog procedure saw and what state the controls ended in. A test first queues clicks, keys,
// answers and inspections on the host, and the queue is played when runModal or runMessageLoop is
// called. Lambdas passed to inspect run at their place in the queue with the live dialog, so they
// see the effect of the steps before them. Afterwards the host's records (delivered messages,
// problems, message boxes, whether the dialog was left open) are compared. The folder chooser is
// tested both directly and through the host.
enum : int {
    ID_CHECK = 10,
    ID_A1 = 11,
    ID_A2 = 12,
    ID_B1 = 13,
    ID_B2 = 14,
    ID_EDIT = 20,
    ID_TRACK = 30,
    ID_LOG = 40,
    ID_BAR = 50,
    ID_APPLY = 60,
};

// Two radio groups back to back, told apart by CONTROL_GROUP.
DialogTemplate sampleTemplate(bool withDefault = true) {
    DialogTemplate t;
    t.title = "Sample";
    t.width = 200;
    t.height = 150;
    // The order of this list is the Tab order that the keyboard tests count on, so moving or
    // inserting a control changes their expected results. A radio group runs from one
    // CONTROL_GROUP entry up to the next: A1 and A2 form one, B1 starts the second. Without
    // withDefault the OK button stays and only loses its flag.
    t.controls = {
        {DLG_NO_ID, ControlKind::Static, 4, 4, 100, 10, "Label"},
        {ID_CHECK, ControlKind::CheckBox, 4, 16, 90, 10, "Check"},
        {ID_A1, ControlKind::RadioButton, 4, 28, 50, 10, "A1", CONTROL_GROUP},
        {ID_A2, ControlKind::RadioButton, 60, 28, 50, 10, "A2"},
        {ID_B1, ControlKind::RadioButton, 4, 40, 50, 10, "B1", CONTROL_GROUP},
        {ID_B2, ControlKind::RadioButton, 60, 40, 50, 10, "B2"},
        {ID_EDIT, ControlKind::Edit, 4, 52, 120, 12, ""},
        {ID_TRACK, ControlKind::Trackbar, 4, 66, 120, 16, ""},
        {ID_LOG, ControlKind::LogEdit, 130, 52, 66, 40, ""},
        {ID_BAR, ControlKind::ProgressBar, 4, 94, 192, 10, ""},
        {ID_APPLY, ControlKind::PushButton, 4, 130, 56, 14, "&Apply"},
        {DLG_CANCEL, ControlKind::PushButton, 76, 130, 56, 14, "&Cancel"},
        {DLG_OK, ControlKind::PushButton, 140, 130, 56, 14, "&OK", withDefault ? CONTROL_DEFAULT : 0u},
    };
    return t;
}

// Ends the dialog with the id of the first command it gets from a button.
void endOnButton(Dialog& d, DialogMessage m, int id) {
    // Check boxes and radio buttons send Command too, so the id test is what keeps a click on
    // ID_CHECK from ending the dialog. The id becomes the result of runModal.
    if (m == DialogMessage::Command && (id == DLG_OK || id == DLG_CANCEL || id == ID_APPLY)) d.end(id);
}

}  // namespace

TEST(Dialog, ClicksFollowTheControlKinds) {
    ScriptedDialogHost host;
    host.click(ID_CHECK)
        .click(ID_A2)
        .click(ID_B1)
        .inspect([](Dialog& d) {
            EXPECT_TRUE(d.isChecked(ID_CHECK));
            EXPECT_FALSE(d.isChecked(ID_A1));
            EXPECT_TRUE(d.isChecked(ID_A2));
            EXPECT_TRUE(d.isChecked(ID_B1)) << "the second group keeps its own selection";
        })
        .click(ID_A1)
        .click(ID_CHECK)
        .inspect([](Dialog& d) {
            EXPECT_FALSE(d.isChecked(ID_CHECK));
            EXPECT_TRUE(d.isChecked(ID_A1));
            EXPECT_FALSE(d.isChecked(ID_A2));
            EXPECT_TRUE(d.isChecked(ID_B1));
        })
        .click(DLG_OK);
    EXPECT_EQ(host.runModal(sampleTemplate(), endOnButton), DLG_OK);
    EXPECT_TRUE(host.problems().empty());

    // Every click was a command; Init came first and Destroy last.
    std::vector<int> commands;
    // Only commands are collected, because other messages are delivered around them. ID_CHECK
    // appears twice in the expected list, once for ticking and once for unticking.
    for (const auto& m : host.delivered())
        if (m.message == DialogMessage::Command) commands.push_back(m.id);
    EXPECT_EQ(commands, (std::vector<int>{ID_CHECK, ID_A2, ID_B1, ID_A1, ID_CHECK, DLG_OK}));
    EXPECT_EQ(host.delivered().front().message, DialogMessage::Init);
    EXPECT_EQ(host.delivered().back().message, DialogMessage::Destroy);
}

TEST(Dialog, DisabledControlsAndStaticsTakeNoInput) {
    ScriptedDialogHost host;
    // The first four steps must each be refused: a disabled check box, a label without an id,
    // typing into the log and a disabled trackbar. The Cancel click is accepted and ends the
    // dialog.
    host.click(ID_CHECK).click(DLG_NO_ID).type(ID_LOG, "x").setTrackbar(ID_TRACK, 5).click(DLG_CANCEL);
    int result = host.runModal(sampleTemplate(), [](Dialog& d, DialogMessage m, int id) {
        // Init arrives before the first scripted step, so both controls are already disabled when
        // the script reaches them.
        if (m == DialogMessage::Init) {
            d.enable(ID_CHECK, false);
            d.enable(ID_TRACK, false);
        }
        endOnButton(d, m, id);
    });
    EXPECT_EQ(result, DLG_CANCEL);
    // A refused step is recorded and the script goes on, which gives one problem for each of the
    // four.
    EXPECT_EQ(host.problems().size(), 4u);
}

TEST(Dialog, RangesKeepThePositionInside) {
    ScriptedDialogHost host;
    host.inspect([](Dialog& d) {
            d.setRange(ID_TRACK, 0, 1000);
            // Positions are clamped, not rejected: with the range 0 to 1000, 1200 becomes 1000 and
            // -3 becomes 0.
            d.setPos(ID_TRACK, 1200);
            EXPECT_EQ(d.pos(ID_TRACK), 1000);
            d.setPos(ID_TRACK, -3);
            EXPECT_EQ(d.pos(ID_TRACK), 0);
            d.setPos(ID_TRACK, 700);
            // Narrowing the range must move a position that no longer fits: 700 set under 0 to
            // 1000 turns into 500 under 100 to 500. The scripted move to 9999 further down meets
            // the same upper limit.
            d.setRange(ID_TRACK, 100, 500);
            EXPECT_EQ(d.pos(ID_TRACK), 500);
            // Progress bars take the whole 32-bit range.
            d.setRange(ID_BAR, 0, INT32_MAX);
            d.setPos(ID_BAR, 2000000000);
            EXPECT_EQ(d.pos(ID_BAR), 2000000000);
            // Ranges belong to trackbars and progress bars only.
            d.setPos(ID_CHECK, 5);
            EXPECT_EQ(d.pos(ID_CHECK), 0);
        })
        .setTrackbar(ID_TRACK, 9999)
        .inspect([](Dialog& d) { EXPECT_EQ(d.pos(ID_TRACK), 500); })
        .click(DLG_OK);
    host.runModal(sampleTemplate(), endOnButton);
    // Only the scripted trackbar move counts as user input. The setPos and setRange calls made
    // from the inspection also changed the position but must not produce HScroll, hence exactly
    // one.
    int scrolls = 0;
    for (const auto& m : host.delivered())
        if (m.message == DialogMessage::HScroll && m.id == ID_TRACK) ++scrolls;
    EXPECT_EQ(scrolls, 1);
}

// Each case plays a few keys into a fresh dialog and checks which command ended it. Focus starts
// on the check box, and a radio group is a single stop, so six Tabs pass A, B, edit, trackbar and
// log and arrive at Apply. One Shift+Tab from the check box wraps round to OK.
TEST(Dialog, EnterEscapeAndTab) {
    struct Case {
        const char* what;
        bool withDefault;
        std::vector<DialogKey> keys;
        // Disables the button that the last key would reach: Cancel when that key is Escape,
        // otherwise OK.
        bool disableTarget;
        int expected;  // command the dialog ended on; -1 none (script ran out)
    };
    const Case cases[] = {
        {"Enter presses the default button", true, {DialogKey::Enter}, false, DLG_OK},
        {"Enter sends 1 with no default button", false, {DialogKey::Enter}, false, DLG_OK},
        {"Enter presses a focused push button", true,
         // Check, group A, group B, edit, trackbar, log, progress is no stop, Apply.
         {DialogKey::Tab, DialogKey::Tab, DialogKey::Tab, DialogKey::Tab, DialogKey::Tab, DialogKey::Tab,
          DialogKey::Enter},
         false, ID_APPLY},
        {"Shift+Tab goes backwards from the first stop to the last", true,
         {DialogKey::ShiftTab, DialogKey::Space}, false, DLG_OK},
        {"Escape sends 2", true, {DialogKey::Escape}, false, DLG_CANCEL},
        {"a disabled default button ignores Enter", true, {DialogKey::Enter}, true, -1},
        {"a disabled cancel button ignores Escape", true, {DialogKey::Escape}, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case, so that keys and the left-open state don't carry over from the
        // case before.
        ScriptedDialogHost host;
        for (DialogKey k : c.keys) host.key(k);
        const int target = c.keys.back() == DialogKey::Escape ? DLG_CANCEL : DLG_OK;
        int result = host.runModal(sampleTemplate(c.withDefault), [&](Dialog& d, DialogMessage m, int id) {
            if (m == DialogMessage::Init && c.disableTarget) d.enable(target, false);
            endOnButton(d, m, id);
        });
        EXPECT_EQ(result, c.expected);
        // The return value alone can't show why the dialog ended, so the host must also agree that
        // the script ran out exactly when -1 is expected.
        EXPECT_EQ(host.leftOpen(), c.expected == -1);
    }
}

TEST(Dialog, TabTreatsARadioGroupAsOneStopAtItsSelection) {
    ScriptedDialogHost host;
    // The click both selects A2 and moves the focus there. Tab then has to skip the rest of group
    // A and land on B1, the button checked at Init. Going back from B2, Shift+Tab must return to
    // A2 because it is the selection, although A1 is the first of its group.
    host.click(ID_A2)
        .key(DialogKey::Tab)
        .inspect([](Dialog& d) { EXPECT_EQ(d.focus(), ID_B1); })
        .key(DialogKey::Right)
        .inspect([](Dialog& d) {
            EXPECT_TRUE(d.isChecked(ID_B2)) << "arrows select within the group";
            EXPECT_EQ(d.focus(), ID_B2);
        })
        .key(DialogKey::ShiftTab)
        .inspect([](Dialog& d) { EXPECT_EQ(d.focus(), ID_A2); })
        .key(DialogKey::ShiftTab)
        .inspect([](Dialog& d) { EXPECT_EQ(d.focus(), ID_CHECK); })
        .key(DialogKey::Space)
        .inspect([](Dialog& d) { EXPECT_TRUE(d.isChecked(ID_CHECK)); })
        .click(DLG_OK);
    host.runModal(sampleTemplate(), [](Dialog& d, DialogMessage m, int id) {
        // Gives the second group a selection before any key is played, so the first Tab has a
        // definite button to land on.
        if (m == DialogMessage::Init) d.setCheck(ID_B1, true);
        endOnButton(d, m, id);
    });
    EXPECT_TRUE(host.problems().empty());
}

TEST(Dialog, AScriptThatRunsOutLeavesTheDialogOpen) {
    ScriptedDialogHost host;
    host.type(ID_EDIT, "hello").inspect([](Dialog& d) { EXPECT_EQ(d.text(ID_EDIT), "hello"); });
    // Typing leads to no button command, so endOnButton never calls end and the host reports -1.
    // Destroy is still delivered last, so cleanup done in that message also runs for a dialog left
    // open.
    EXPECT_EQ(host.runModal(sampleTemplate(), endOnButton), -1);
    EXPECT_TRUE(host.leftOpen());
    EXPECT_EQ(host.delivered().back().message, DialogMessage::Destroy);
}

TEST(Dialog, MessageBoxesAreRecordedAndAnswered) {
    ScriptedDialogHost host;
    std::vector<int> answers;
    // Two Apply clicks open two boxes, but only one answer is queued, and it follows the click
    // whose box it answers.
    host.click(ID_APPLY).answer(DLG_NO).click(ID_APPLY).click(DLG_OK);
    host.runModal(sampleTemplate(), [&](Dialog& d, DialogMessage m, int id) {
        if (m == DialogMessage::Command && id == ID_APPLY)
            answers.push_back(d.messageBox("Sure?", "Close", MessageIcon::Warning, MessageButtons::YesNo));
        // endOnButton would not do here, as it ends the dialog on Apply as well and the second box
        // would never open.
        if (m == DialogMessage::Command && id == DLG_OK) d.end(DLG_OK);
    });
    // The second box found no answer in the script and got its first button.
    EXPECT_EQ(answers, (std::vector<int>{DLG_NO, DLG_YES}));
    ASSERT_EQ(host.messageBoxes().size(), 2u);
    EXPECT_EQ(host.messageBoxes()[0].caption, "Close");
    EXPECT_EQ(host.messageBoxes()[0].text, "Sure?");
    EXPECT_TRUE(host.messageBoxes()[0].owned);

    // A box can also be shown with no dialog running. A null owner is recorded as not owned, and
    // with no script the Ok box is answered by its only button.
    ScriptedDialogHost bare;
    EXPECT_EQ(bare.messageBox(nullptr, "Error creating dialog box.", "Oh no!", MessageIcon::Error,
                              MessageButtons::Ok),
              DLG_OK);
    EXPECT_FALSE(bare.messageBoxes()[0].owned);
}

// The installer's pattern: a modeless dialog, a worker thread writing into
// its controls while it runs, a timer that notices the end of the job, and
// the quit code posted at Destroy.
TEST(Dialog, ModelessDialogWithAWorkerThreadAndATimer) {
    ScriptedDialogHost host;
    // Written by the worker and read in the timer branch on the thread that runs the message loop,
    // so it must be atomic. The worker sets it last: once the timer sees true, all the control
    // updates have been made.
    std::atomic<bool> workerDone{false};
    std::thread worker;
    int timerTicks = 0;

    auto proc = [&](Dialog& d, DialogMessage m, int id) {
        switch (m) {
        case DialogMessage::Command:
            // A joinable worker means that the job has already been started. Assigning a new
            // thread over a joinable std::thread would terminate the program, so this test also
            // protects the assignment below.
            if (id == DLG_OK && !worker.joinable()) {
                d.enable(DLG_OK, false);
                d.setTimer(1, 20);
                worker = std::thread([&d, &workerDone] {
                    d.setRange(ID_BAR, 0, 1000);
                    std::string log;
                    for (int i = 1; i <= 1000; ++i) {
                        d.setPos(ID_BAR, i);
                        // Every hundredth step adds a line, ten in all, the last being "step
                        // 1000". The whole text is kept in log and set anew each time because
                        // setText replaces what the control held.
                        if (i % 100 == 0) {
                            log += "step " + std::to_string(i) + "\r\n";
                            d.setText(ID_LOG, log);
                            d.scrollToEnd(ID_LOG);
                        }
                    }
                    d.setText(ID_EDIT, "done");
                    workerDone = true;
                });
            } else if (id == DLG_CANCEL) {
                d.destroy();
            }
            break;
        case DialogMessage::Timer:
            ++timerTicks;
            // Enabling OK again is the signal the script's waitUntil is looking for, and it is
            // given here and not in the worker. The timer is stopped in the same branch, as there
            // is nothing left to watch.
            if (workerDone) {
                d.enable(DLG_OK, true);
                d.killTimer(1);
            }
            break;
        case DialogMessage::Destroy:
            // Ends runMessageLoop and supplies its return value. Cancel only destroys the dialog,
            // so the quit code has to come from this message.
            d.host().postQuit(42);
            break;
        default:
            break;
        }
    };
    // The press and the look at the button in one step: the host runs the
    // timers between steps, and a busy machine may let the worker end and
    // a tick pass in between.
    host.inspect([](Dialog& d) {
            EXPECT_TRUE(d.click(DLG_OK));
            EXPECT_FALSE(d.isEnabled(DLG_OK));
        })
        .waitUntil([](Dialog& d) { return d.isEnabled(DLG_OK); }, testsupport::kHangLimitMs)
        .inspect([](Dialog& d) {
            EXPECT_EQ(d.pos(ID_BAR), 1000);
            EXPECT_EQ(d.text(ID_EDIT), "done");
            EXPECT_NE(d.text(ID_LOG).find("step 1000\r\n"), std::string::npos);
        })
        .click(DLG_CANCEL);
    // The procedure and the worker hold references to locals of this test, so the loop must have
    // returned and the worker must be joined before the test ends.
    Dialog* d = host.createModeless(sampleTemplate(), proc);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(host.runMessageLoop(), 42);
    // Destroying a joinable std::thread terminates the program. The check covers a run in which OK
    // never started the worker.
    if (worker.joinable()) worker.join();
    EXPECT_GE(timerTicks, 1);
    EXPECT_TRUE(host.problems().empty());
    // Reads the dialog after it was destroyed, so the host has to keep the object alive beyond
    // Destroy and beyond the end of the loop.
    EXPECT_TRUE(d->isDestroyed());
}

TEST(Dialog, StripMnemonics) {
    // A single ampersand is dropped and the character after it stays, a doubled one becomes one,
    // and one at the very end simply disappears.
    const std::pair<const char*, const char*> cases[] = {
        {"&Browse...", "Browse..."}, {"Save && exit", "Save & exit"}, {"plain", "plain"}, {"end&", "end"}};
    for (auto [in, out] : cases) EXPECT_EQ(stripMnemonics(in), out) << in;
}

TEST(FolderChooser, WalksFoldersAndAcceptsOnlyExistingOnes) {
    testsupport::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "beta" / "inner");
    fs::create_directories(dir / "Alpha");
    // A plain file beside the folders, which must not be listed and must later be refused as a
    // choice.
    testsupport::writeBytes(dir / "file.txt", {1});

    FolderChooser chooser(dir.path().string());
    EXPECT_EQ(chooser.entries(), (std::vector<std::string>{"..", "Alpha", "beta"})) << "folders only, sorted";
    ASSERT_TRUE(chooser.open("beta"));
    EXPECT_EQ(chooser.entries(), (std::vector<std::string>{"..", "inner"}));
    // A failed open must leave the chooser where it was. The next step proves it: ".." leads from
    // beta back to the start folder.
    EXPECT_FALSE(chooser.open("missing"));
    ASSERT_TRUE(chooser.open(".."));
    // Both sides are compared in canonical form, since the temporary folder's own path may contain
    // symbolic links.
    EXPECT_EQ(fs::path(chooser.folder()), fs::canonical(dir.path()));

    chooser.setPathText((dir / "nothing-here").string());
    EXPECT_FALSE(chooser.accept());
    EXPECT_FALSE(chooser.error().empty());
    chooser.setPathText((dir / "file.txt").string());
    EXPECT_FALSE(chooser.accept()) << "a file is not a folder";
    chooser.setPathText("beta/inner");
    ASSERT_TRUE(chooser.accept()) << "relative to the folder shown";
    EXPECT_EQ(fs::path(chooser.chosen()), fs::canonical(dir / "beta" / "inner"));
}

TEST(FolderChooser, ThroughTheScriptedHost) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "games" / "kiro");
    const std::string start = dir.path().string();

    ScriptedDialogHost host;
    std::vector<std::string> picked;
    std::vector<bool> results;
    // First: walk in and accept. Second: a missing folder stays open, then
    // cancel. Third: a typed path.
    host.click(ID_APPLY).folderOpen("games").folderOpen("kiro").folderAccept();
    // Each folder step acts on the chooser opened by the Apply click before it. Accepting the
    // missing folder is refused and leaves the chooser open, so the same chooser still receives
    // the cancel.
    host.click(ID_APPLY).folderType(start + "/nope").folderAccept().folderCancel();
    host.click(ID_APPLY).folderType(start + "/games").folderAccept();
    host.click(DLG_OK);
    host.runModal(sampleTemplate(), [&](Dialog& d, DialogMessage m, int id) {
        if (m == DialogMessage::Command && id == ID_APPLY) {
            // The path goes in as the start folder and comes back as the choice, so every round
            // needs its own fresh copy of start.
            std::string path = start;
            results.push_back(d.chooseFolder("Select destination folder:", path));
            picked.push_back(path);
        }
        if (m == DialogMessage::Command && id == DLG_OK) d.end(DLG_OK);
    });
    namespace fs = std::filesystem;
    // Fatal on purpose: results and picked grow together, so three results guarantee that
    // picked[0] to picked[2] exist.
    ASSERT_EQ(results, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(fs::path(picked[0]), fs::canonical(dir / "games" / "kiro"));
    EXPECT_EQ(picked[1], start) << "a cancelled chooser keeps the path";
    EXPECT_EQ(fs::path(picked[2]), fs::canonical(dir / "games"));
    // A folder refused by the chooser is an ordinary outcome of the dialog and not a script
    // problem.
    EXPECT_TRUE(host.problems().empty());
}
