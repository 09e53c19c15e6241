#pragma once
// The installer's dialog: the user picks the game's folder, presses Patch and
// watches the log, the status line and the progress bar while a worker
// thread runs the patch job. Closing the dialog during a job asks first and
// then ends the whole process.

#include <cstdint>

#include "patch_engine.hpp"
#include "platform/dialog/dialog.hpp"
#include "platform/system/thread.hpp"
#include "stream.hpp"

// Control ids of dialog 200.
enum PatchDialogId : int {
    IDC_PATCH = 1,
    IDC_CLOSE = 2,
    IDC_FOLDER = 1001,
    IDC_LOG = 1002,
    IDC_STATUS = 1003,
    IDC_BROWSE = 1101,
    IDC_PROGRESS = 1201,
};

// The timer that brings the controls back after a job.
constexpr int PATCH_TIMER = 1;

// The program's state, one for its whole life (g_app points to it).
struct AppStateInf {
    StreamInf* m_log;                 // the log view over control 1002
    platform::Dialog* m_dialog;
    platform::ThreadHandle* m_worker; // null while no job runs
    uint32_t m_exitCode;              // the last job's result, 0 at first
};

extern AppStateInf* g_app;

// Printed when the job fails; its %s receives the message.
extern const char* const g_failureBanner;

// Dialog 200, "Quorvelin English Patch Installation".
const platform::DialogTemplate& patchDialogTemplate();

void patchDialogProc(AppStateInf* app, platform::Dialog& dialog, platform::DialogMessage message, int id);

// Enters the folder written in folderEdit and starts the worker; null (after
// a message box) when the folder cannot be entered or the thread not made.
platform::ThreadHandle* startPatchThread(platform::Dialog& dialog, int folderEdit, AppStateInf* app);
// The worker: the job's result is its exit code.
uint32_t patchThreadProc(void* app);
// The folder chooser; the chosen folder goes into folderEdit.
void browseForFolder(platform::Dialog& dialog, int folderEdit);
// Asks whether to stop; Yes removes the outputs not yet complete and ends
// the process at once with exit code 1.
void confirmStopPatching(platform::Dialog& dialog);
// Puts the current directory into edit.
void setCurrentDirText(platform::Dialog& dialog, int edit);

// The status line and progress bar of a dialog.
void progressSetStatus(ProgressInf* progress, const char* text);
void progressSetRange(ProgressInf* progress, uint32_t n);
void progressSetPos(ProgressInf* progress, uint32_t pos);

// The program: shows the dialog on host and runs its message loop. The last
// job's result once the dialog is closed, 1 when the dialog cannot be
// shown, -1 when the message loop fails.
int runPatcher(platform::DialogHost& host);
