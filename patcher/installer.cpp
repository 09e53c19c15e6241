#include "installer.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "logview.hpp"
#include "platform/system/files.hpp"

using platform::ControlKind;
using platform::Dialog;
using platform::DialogMessage;
using platform::MessageButtons;
using platform::MessageIcon;

AppStateInf* g_app = nullptr;

const char* const g_failureBanner =
    "=====================================================\n"
    "\n"
    "    #####    ##     ##     ##     ##    #####    ##\n"
    "   ##   ##   ##     ##     ###    ##   ##   ##   ##\n"
    "  ##     ##  ##     ##     ####   ##  ##     ##  ##\n"
    "  ##     ##  ##     ##     ## ##  ##  ##     ##  ##\n"
    "  ##     ##  #########     ##  ## ##  ##     ##  ##\n"
    "  ##     ##  ##     ##     ##   ####  ##     ##  ##\n"
    "  ##     ##  ##     ##     ##    ###  ##     ##\n"
    "   ##   ##   ##     ##     ##     ##   ##   ##   ##\n"
    "    #####    ##     ##     ##     ##    #####    ##\n"
    "\n"
    "=====================================================\n"
    "Error: %s\n";

namespace {

// Paths of the folder box and the current directory are taken up to this
// many characters.
constexpr size_t kMaxPath = 260;

constexpr const char* kErrorCaption = "Oh no!";

void showError(Dialog* owner, platform::DialogHost& host, const char* text) {
    if (owner) owner->messageBox(text, kErrorCaption, MessageIcon::Error, MessageButtons::Ok);
    else host.messageBox(nullptr, text, kErrorCaption, MessageIcon::Error, MessageButtons::Ok);
}

void enableControls(Dialog& dialog, bool enabled) {
    dialog.enable(IDC_PATCH, enabled);
    dialog.enable(IDC_FOLDER, enabled);
    dialog.enable(IDC_BROWSE, enabled);
}

platform::DialogTemplate makeTemplate() {
    platform::DialogTemplate t;
    t.title = "Quorvelin English Patch Installation";
    t.width = 260;
    t.height = 240;
    t.controls = {
        {platform::DLG_NO_ID, ControlKind::Static, 8, 8, 120, 12, "Install patch to folder:"},
        {IDC_FOLDER, ControlKind::Edit, 8, 21, 180, 12, ""},
        {IDC_BROWSE, ControlKind::PushButton, 192, 20, 60, 14, "&Browse..."},
        {IDC_LOG, ControlKind::LogEdit, 8, 38, 244, 146, ""},
        {IDC_STATUS, ControlKind::Static, 8, 188, 244, 12, "Ready"},
        {IDC_PROGRESS, ControlKind::ProgressBar, 8, 202, 244, 12, ""},
        {IDC_CLOSE, ControlKind::PushButton, 8, 218, 60, 14, "&Close"},
        {IDC_PATCH, ControlKind::PushButton, 192, 218, 60, 14, "&Patch", platform::CONTROL_DEFAULT},
    };
    return t;
}

// The dialog learns that the worker has ended by looking before every
// message. Drawing attention to the window belongs to the dialog's thread,
// so the beep and the flash for a finished job are given here: the stop
// sound after a failure, the simple beep after success.
void pollWorker(AppStateInf* app, Dialog& dialog) {
    uint32_t code = 0;
    if (app->m_worker && platform::threadExitCode(app->m_worker, &code)) {
        app->m_exitCode = code;
        platform::closeThread(app->m_worker);
        app->m_worker = nullptr;
        dialog.beep(code == 0 ? platform::Beep::Simple : platform::Beep::Stop);
        dialog.flash();
    }
}

}  // namespace

const platform::DialogTemplate& patchDialogTemplate() {
    static const platform::DialogTemplate t = makeTemplate();
    return t;
}

void progressSetStatus(ProgressInf* progress, const char* text) {
    progress->m_dialog->setText(progress->m_statusLine, text);
    progress->m_dialog->setPos(progress->m_progressBar, 0);
}

void progressSetRange(ProgressInf* progress, uint32_t n) {
    progress->m_dialog->setPos(progress->m_progressBar, 0);
    progress->m_dialog->setRange(progress->m_progressBar, 0, n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
}

void progressSetPos(ProgressInf* progress, uint32_t pos) {
    progress->m_dialog->setPos(progress->m_progressBar, pos > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pos));
}

void setCurrentDirText(Dialog& dialog, int edit) {
    // A directory too long for the box is not shown cut short: a shortened
    // path would name another folder.
    const std::string dir = platform::currentDir();
    dialog.setText(edit, dir.size() < kMaxPath ? dir : std::string());
}

platform::ThreadHandle* startPatchThread(Dialog& dialog, int folderEdit, AppStateInf* app) {
    const std::string folder = dialog.text(folderEdit);
    std::error_code ec;
    // A path longer than the box holds is refused rather than cut, which
    // could enter another folder.
    if (folder.empty() || folder.size() >= kMaxPath) ec = std::make_error_code(std::errc::invalid_argument);
    else std::filesystem::current_path(folder, ec);
    if (ec) {
        showError(&dialog, dialog.host(), "Error opening folder.");
        return nullptr;
    }
    platform::ThreadHandle* worker = platform::startThread(patchThreadProc, app, nullptr);
    if (!worker) showError(&dialog, dialog.host(), "Error creating patch thread.");
    return worker;
}

uint32_t patchThreadProc(void* arg) {
    auto* app = static_cast<AppStateInf*>(arg);
    ProgressInf progress{progressSetStatus, progressSetRange, progressSetPos, app->m_dialog, IDC_STATUS, IDC_PROGRESS};
    return static_cast<uint32_t>(runPatchJob(app->m_log, g_failureBanner, &progress));
}

void browseForFolder(Dialog& dialog, int folderEdit) {
    std::string path = dialog.text(folderEdit);
    // The chooser accepts only existing folders; a cancel keeps the box.
    if (dialog.chooseFolder("Select destination folder:", path)) dialog.setText(folderEdit, path);
}

void confirmStopPatching(Dialog& dialog) {
    if (dialog.messageBox("Are you sure you want to stop the patching process?", "Close", MessageIcon::Warning,
                          MessageButtons::YesNo) == platform::DLG_YES) {
        // At once, with the job still writing: the old outputs stay as they
        // are, and the new ones half written go with the process.
        platform::removeOwnTemporaries();
        std::_Exit(1);
    }
}

void patchDialogProc(AppStateInf* app, Dialog& dialog, DialogMessage message, int id) {
    pollWorker(app, dialog);
    switch (message) {
    case DialogMessage::Init:
        g_app = app;
        app->m_log = logViewOpen(&dialog, IDC_LOG, LOGVIEW_CAPACITY);
        dialog.setText(IDC_LOG, "");
        app->m_dialog = &dialog;
        app->m_worker = nullptr;
        app->m_exitCode = 0;
        writeCredits(app->m_log);
        setCurrentDirText(dialog, IDC_FOLDER);
        break;
    case DialogMessage::Command:
        if (id == IDC_PATCH) {
            if (!app->m_worker) {
                app->m_worker = startPatchThread(dialog, IDC_FOLDER, app);
                if (!app->m_worker) break;
            }
            enableControls(dialog, false);
            dialog.setTimer(PATCH_TIMER, 1000);
        } else if (id == IDC_BROWSE) {
            if (!app->m_worker) browseForFolder(dialog, IDC_FOLDER);
        } else if (id == IDC_CLOSE) {
            if (app->m_worker) confirmStopPatching(dialog);
            else dialog.destroy();
        }
        break;
    case DialogMessage::Close:
        if (app->m_worker) confirmStopPatching(dialog);
        else dialog.destroy();
        break;
    case DialogMessage::Timer:
        if (!app->m_worker) {
            enableControls(dialog, true);
            dialog.killTimer(PATCH_TIMER);
        }
        break;
    case DialogMessage::Destroy:
        streamClose(app->m_log);
        app->m_log = nullptr;
        dialog.killTimer(PATCH_TIMER);
        dialog.host().postQuit(static_cast<int>(app->m_exitCode));
        break;
    default:
        break;
    }
}

int runPatcher(platform::DialogHost& host) {
    AppStateInf app{nullptr, nullptr, nullptr, 0};
    g_app = &app;
    Dialog* dialog = host.createModeless(
        patchDialogTemplate(), [&app](Dialog& d, DialogMessage m, int id) { patchDialogProc(&app, d, m, id); });
    if (!dialog) {
        showError(nullptr, host, "Error creating dialog box.");
        g_app = nullptr;
        return 1;
    }
    const int result = host.runMessageLoop();
    // A loop that ended without the dialog's end (it failed) may leave a job
    // running: it writes into the log, so it is waited for first.
    if (app.m_worker) {
        platform::waitThread(app.m_worker, platform::kWaitInfinite);
        platform::closeThread(app.m_worker);
        app.m_worker = nullptr;
    }
    streamClose(app.m_log);
    app.m_log = nullptr;
    g_app = nullptr;
    return result;
}
