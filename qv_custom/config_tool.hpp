#pragma once
// The configuration tool's dialog: joypad sensitivity, colour depth, video
// mode and the start-up question, frame skip, input latency and the options
// "no DirectInput" and "focused movement while shooting" of kiro.cfg in the
// current directory. Every other field of the record is written back as it
// was loaded (or as the defaults give it). The file is written only by
// "Save and exit".

#include <cstdint>

#include "core/config.hpp"
#include "platform/dialog/dialog.hpp"

// Control ids of dialog 103.
enum ConfigDialogId : int {
    IDC_SAVE = 1,
    IDC_EXIT = 1002,
    IDC_SKIP_NONE = 1017,
    IDC_SKIP_HALF = 1018,
    IDC_SKIP_THIRD = 1019,
    IDC_COLOR_32 = 1020,
    IDC_COLOR_16 = 1021,
    IDC_NO_DIRECTINPUT = 1033,
    IDC_FOCUS_SHOOTING = 1036,
    IDC_WINDOW_640 = 1041,
    IDC_FULL_SCREEN = 1042,
    IDC_ASK_AT_STARTUP = 1043,
    IDC_WINDOW_960 = 1044,
    IDC_WINDOW_1280 = 1045,
    IDC_LATENCY_STABLE = 1046,
    IDC_LATENCY_NORMAL = 1047,
    IDC_LATENCY_AUTO = 1048,
    IDC_LATENCY_FAST = 1049,
    IDC_SENSITIVITY = 1052,
    IDC_RESTORE = 1054,
};

// The tool's one record.
extern ConfigInf g_config;

// Dialog 103, "Quorvelin Configuration".
const platform::DialogTemplate& configDialogTemplate();

void configDialogProc(platform::Dialog& dialog, platform::DialogMessage message, int id);

// Sets the defaults, takes kiro.cfg when it passes the tool's check, and
// fills the controls.
void loadConfigFile(platform::Dialog& dialog);
// Sets every control from g_config.
void fillConfigDialog(platform::Dialog& dialog);

// Shows the dialog modally on host; returns what the dialog ended with
// (1 saved, 0 left without saving, -1 not shown).
int runConfigTool(platform::DialogHost& host);
