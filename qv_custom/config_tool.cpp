/*
 * Runs a modal dialog that edits one configuration record in memory and writes it to disk on
 * request. The Init message loads the record, from the defaults or an accepted file, and copies it
 * into the controls. From then on the user's changes live in the controls alone, until saving
 * gathers them back into g_config and replaces the file. Restoring defaults goes the other way,
 * changing the record first and refilling the controls from it. The mappings between control ids
 * and stored numbers in fillConfigDialog and saveAndExit therefore have to mirror each other.
 */
#include "config_tool.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/debuglog.hpp"
#include "platform/system/files.hpp"

using platform::ControlKind;
using platform::Dialog;
using platform::DialogMessage;
using platform::DLG_NO_ID;

// Holds what was last loaded, restored or gathered for saving; it does not follow single clicks in
// the dialog.
ConfigInf g_config;

namespace {

// The tool's own input-state pad map, which setDefaults copies into the
// record; an accepted file's map replaces it.
int16_t s_padMap[PAD_MAP_SIZE];

void setDefaultPadMap(int16_t (&map)[PAD_MAP_SIZE]) {
    // Any entries past the nine listed become 0, not -1, by the rules of array initialization.
    const int16_t start[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
    std::memcpy(map, start, sizeof map);
}

// The tool's check. Unlike the game's it does not test the music mode,
// which it resets to 1 after taking a file.
bool isAcceptedImage(const uint8_t* bytes, uint32_t size) {
    // Must come first: the copy below reads a full record from bytes.
    if (size != CONFIG_SIZE) return false;
    ConfigInf c;
    std::memcpy(&c, bytes, sizeof c);
    // m_latency is not tested; fillConfigDialog shows a value it does not know as the automatic
    // choice, which is then saved as 2.
    return c.m_version == CONFIG_VERSION && c.m_colorMode < 2 && c.m_seSwitch < 2 && c.m_videoMode < 4 &&
           c.m_frameSkip < 3 && c.m_reserved1f < 3;
}

void setOption(uint32_t bit, bool on) {
    if (on)
        g_config.m_options |= bit;
    else
        g_config.m_options &= ~bit;
}

// Selects `id` of a radio group and clears the rest.
void selectRadio(Dialog& d, std::initializer_list<int> group, int id) {
    // The id has to be in the group, otherwise every button ends up cleared.
    for (int r : group) d.setCheck(r, r == id);
}

// Writes the record as kiro.cfg, replacing the file only once the new one is
// complete on the disk: a failed or short write leaves the previous file as
// it was. Empty on success, otherwise the system's text for the error.
std::string writeConfigFile() {
    // Cleared so that an error left by an earlier call is not reported for this write; if it is
    // still 0 after a failure, the fixed sentence is used.
    errno = 0;
    const platform::FilePiece piece{&g_config, sizeof g_config};
    if (platform::replaceFile(CONFIG_FILE_NAME, &piece, 1) == 0) return {};
    return errno != 0 ? std::strerror(errno) : "The file could not be written completely.";
}

// Gathers the controls into g_config, writes the record and ends the dialog only if that worked.
// After a failed write g_config already holds the new values, and another attempt reads the
// controls afresh.
void saveAndExit(Dialog& d) {
    setOption(CFG_OPT_NO_DIRECTINPUT, d.isChecked(IDC_NO_DIRECTINPUT));
    // The last choice is the fallback: 2 is stored whenever neither of the first two buttons is
    // checked.
    g_config.m_frameSkip = d.isChecked(IDC_SKIP_NONE) ? 0 : d.isChecked(IDC_SKIP_HALF) ? 1 : 2;
    g_config.m_colorMode = d.isChecked(IDC_COLOR_32) ? 0 : 1;
    // Has to run before the video mode is chosen: the last branch there sets the same bit, and a
    // cleared check box would take it away again.
    setOption(CFG_OPT_ASK_VIDEO_MODE, d.isChecked(IDC_ASK_AT_STARTUP));

    // The four buttons are tested in turn, and if none is checked m_videoMode keeps its old
    // number.
    if (d.isChecked(IDC_WINDOW_640))
        g_config.m_videoMode = 1;
    else if (d.isChecked(IDC_WINDOW_960))
        g_config.m_videoMode = 2;
    else if (d.isChecked(IDC_WINDOW_1280))
        g_config.m_videoMode = 3;
    else if (d.isChecked(IDC_FULL_SCREEN))
        g_config.m_videoMode = 0;
    else
        g_config.m_options |= CFG_OPT_ASK_VIDEO_MODE;  // no mode chosen: ask at the next start

    // With no button checked the result is 2, the same number that restoreDefaults uses.
    g_config.m_latency = d.isChecked(IDC_LATENCY_STABLE)   ? 0
                         : d.isChecked(IDC_LATENCY_NORMAL) ? 1
                         : d.isChecked(IDC_LATENCY_AUTO)   ? 2
                         : d.isChecked(IDC_LATENCY_FAST)   ? 3
                                                           : 2;
    setOption(CFG_OPT_FOCUS_WHILE_SHOOTING, d.isChecked(IDC_FOCUS_SHOOTING));

    // fillConfigDialog limits the trackbar to 0 to 1000, so the position fits in 16 bits.
    const int16_t threshold = static_cast<int16_t>(d.pos(IDC_SENSITIVITY));
    g_config.m_padSensitivity[0] = threshold;
    // One control serves both entries. A file with 400 and 700 shows 400, and saving stores 400 in
    // both.
    g_config.m_padSensitivity[1] = threshold;

    std::string error = writeConfigFile();
    if (!error.empty()) {
        // The dialog stays open with its settings: the user may try again or
        // leave without saving.
        d.messageBox(error, d.dialogTemplate().title, platform::MessageIcon::Error, platform::MessageButtons::Ok);
        return;
    }
    // The 1 becomes the result of runConfigTool and tells a saved dialog from one that was left
    // with 0.
    d.end(1);
}

// Resets only the settings that have a control here; the pad map, the music mode and the other
// option bits keep their values. Nothing reaches the disk until the user saves.
void restoreDefaults(Dialog& d) {
    // Clears just these two bits with a mask, so options that the dialog does not show survive.
    g_config.m_options &= ~(CFG_OPT_NO_DIRECTINPUT | CFG_OPT_FOCUS_WHILE_SHOOTING);
    g_config.m_options |= CFG_OPT_ASK_VIDEO_MODE;
    g_config.m_frameSkip = 0;
    g_config.m_colorMode = 0;
    g_config.m_videoMode = 0;
    g_config.m_latency = 2;
    g_config.m_padSensitivity[0] = 600;
    g_config.m_padSensitivity[1] = 600;
    // Without this the controls would still show the old choices, and saveAndExit would read those
    // back over the defaults.
    fillConfigDialog(d);
}

platform::DialogTemplate makeTemplate() {
    using platform::CONTROL_GROUP;
    platform::DialogTemplate t;
    t.title = "Quorvelin Configuration";
    t.width = 356;
    t.height = 293;
    // The first button of each radio set carries CONTROL_GROUP. A button added to a set also needs
    // a place in the matching selectRadio list and in the choice made by saveAndExit. Labels and
    // frames that the code never addresses have DLG_NO_ID.
    t.controls = {
        {IDC_NO_DIRECTINPUT, ControlKind::CheckBox, 4, 8, 162, 10, "Don't use DirectInput for joypad input"},
        {IDC_FOCUS_SHOOTING, ControlKind::CheckBox, 4, 16, 347, 21, "Use focused movement when shooting"},
        {DLG_NO_ID, ControlKind::GroupBox, 4, 64, 156, 80, "Video mode"},
        {IDC_FULL_SCREEN, ControlKind::RadioButton, 11, 74, 112, 10, "Full Screen (640×480)", CONTROL_GROUP},
        {IDC_WINDOW_640, ControlKind::RadioButton, 11, 88, 90, 10, "Windowed (640×480)"},
        {IDC_WINDOW_960, ControlKind::RadioButton, 11, 102, 106, 10, "Windowed (960×720)"},
        {IDC_WINDOW_1280, ControlKind::RadioButton, 11, 116, 100, 10, "Windowed (1280×960)"},
        {IDC_ASK_AT_STARTUP, ControlKind::CheckBox, 11, 130, 88, 10, "Ask at startup"},
        {DLG_NO_ID, ControlKind::GroupBox, 4, 145, 155, 24, "Color mode"},
        {IDC_COLOR_32, ControlKind::RadioButton, 11, 155, 84, 10, "32-bit (default)", CONTROL_GROUP},
        {IDC_COLOR_16, ControlKind::RadioButton, 96, 156, 50, 10, "16-bit"},
        {DLG_NO_ID, ControlKind::GroupBox, 4, 169, 155, 22, "Frameskip"},
        {IDC_SKIP_NONE, ControlKind::RadioButton, 11, 179, 65, 10, "No skip (default)", CONTROL_GROUP},
        {IDC_SKIP_HALF, ControlKind::RadioButton, 80, 179, 38, 10, "1/2"},
        {IDC_SKIP_THIRD, ControlKind::RadioButton, 120, 179, 35, 10, "1/3"},
        {DLG_NO_ID, ControlKind::GroupBox, 164, 64, 187, 66, "Input latency"},
        {IDC_LATENCY_STABLE, ControlKind::RadioButton, 171, 74, 146, 10, "Stable (if input often doesn't work well)",
         CONTROL_GROUP},
        {IDC_LATENCY_NORMAL, ControlKind::RadioButton, 171, 88, 135, 10, "Normal (low CPU usage)"},
        {IDC_LATENCY_AUTO, ControlKind::RadioButton, 171, 102, 170, 10, "Automatic (detect fastest response) *Default"},
        {IDC_LATENCY_FAST, ControlKind::RadioButton, 171, 116, 158, 10, "Fast (if automatic doesn't work correctly)"},
        {DLG_NO_ID, ControlKind::Static, 167, 132, 184, 67,
         " Select latency type to fine-tune input response.\n"
         " \"Stable\" and \"Normal\" respond to input from the previous frame.\n"
         " \"Automatic\" will attempt to provide the fastest response possible.\n"
         " \"Fast\" will provide similar performance to \"Automatic\", but video may be distorted.\n"
         " *Invalid with frameskip settings other than \"No skip\"*"},
        {DLG_NO_ID, ControlKind::GroupBox, 4, 197, 155, 73, "Joypad sensitivity"},
        {DLG_NO_ID, ControlKind::Static, 13, 209, 136, 25,
         "If directional input is slow, increase the sensitivity.\n(default:600)"},
        {IDC_SENSITIVITY, ControlKind::Trackbar, 13, 241, 138, 24, ""},
        {IDC_RESTORE, ControlKind::PushButton, 219, 225, 65, 14, "Restore defaults"},
        {IDC_EXIT, ControlKind::PushButton, 111, 274, 70, 14, "Exit without saving"},
        {IDC_SAVE, ControlKind::PushButton, 182, 274, 70, 14, "Save and exit"},
    };
    return t;
}

}  // namespace

const platform::DialogTemplate& configDialogTemplate() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid while the dialog runs.
    static const platform::DialogTemplate t = makeTemplate();
    return t;
}

void loadConfigFile(Dialog& d) {
    // The defaults go in before the file is tried, so a missing, wrongly sized or rejected file
    // leaves a complete record. s_padMap must already be filled, which runConfigTool does.
    g_config.setDefaults(s_padMap);
    std::vector<uint8_t> data;
    // One byte past the record tells a longer file; a huge one is not read.
    if (platform::readWholeFile(CONFIG_FILE_NAME, data, CONFIG_SIZE + 1) == 0 && data.size() == CONFIG_SIZE &&
        isAcceptedImage(data.data(), CONFIG_SIZE)) {
        std::memcpy(&g_config, data.data(), sizeof g_config);
        // Keeps the tool's own map equal to the record's, so that a later load starts its defaults
        // from the accepted file's map.
        std::memcpy(s_padMap, g_config.m_padMap, sizeof s_padMap);
        // Must follow the copy, which would otherwise bring back the file's value; the next save
        // therefore writes 1.
        g_config.m_musicMode = 1;
    }
    // Reached with or without an accepted file, so the controls always match the record after
    // loading.
    fillConfigDialog(d);
}

void fillConfigDialog(Dialog& d) {
    d.setCheck(IDC_NO_DIRECTINPUT, g_config.hasOption(CFG_OPT_NO_DIRECTINPUT));
    d.setCheck(IDC_ASK_AT_STARTUP, g_config.hasOption(CFG_OPT_ASK_VIDEO_MODE));
    d.setCheck(IDC_FOCUS_SHOOTING, g_config.hasOption(CFG_OPT_FOCUS_WHILE_SHOOTING));

    // Numbers other than 1 to 3 fall to full screen, which is stored as 0.
    const int video = g_config.m_videoMode == 1   ? IDC_WINDOW_640
                      : g_config.m_videoMode == 2 ? IDC_WINDOW_960
                      : g_config.m_videoMode == 3 ? IDC_WINDOW_1280
                                                  : IDC_FULL_SCREEN;
    selectRadio(d, {IDC_FULL_SCREEN, IDC_WINDOW_640, IDC_WINDOW_960, IDC_WINDOW_1280}, video);

    const int skip = g_config.m_frameSkip == 0 ? IDC_SKIP_NONE : g_config.m_frameSkip == 1 ? IDC_SKIP_HALF : IDC_SKIP_THIRD;
    selectRadio(d, {IDC_SKIP_NONE, IDC_SKIP_HALF, IDC_SKIP_THIRD}, skip);
    selectRadio(d, {IDC_COLOR_32, IDC_COLOR_16}, g_config.m_colorMode == 0 ? IDC_COLOR_32 : IDC_COLOR_16);

    // 3 is tested by name so that the fallback covers 2 together with any unknown number; 7 would
    // show as automatic.
    const int latency = g_config.m_latency == 0   ? IDC_LATENCY_STABLE
                        : g_config.m_latency == 1 ? IDC_LATENCY_NORMAL
                        : g_config.m_latency == 3 ? IDC_LATENCY_FAST
                                                  : IDC_LATENCY_AUTO;
    selectRadio(d, {IDC_LATENCY_STABLE, IDC_LATENCY_NORMAL, IDC_LATENCY_AUTO, IDC_LATENCY_FAST}, latency);

    // The trackbar keeps its position inside 0..1000, so a stored threshold
    // outside that range shows (and saves) as the nearest end.
    d.setRange(IDC_SENSITIVITY, 0, 1000);
    // Only the first entry is shown: 1500 appears as 1000 and -5 as 0. Naming int32_t gives the
    // three arguments of clamp one common type.
    d.setPos(IDC_SENSITIVITY, std::clamp<int32_t>(g_config.m_padSensitivity[0], 0, 1000));
}

// Handles loading, the three buttons and closing. Closing the window ends with 0 just like the
// exit button, so unsaved choices are dropped without a question.
void configDialogProc(Dialog& d, DialogMessage message, int id) {
    switch (message) {
    case DialogMessage::Init:
        loadConfigFile(d);
        break;
    case DialogMessage::Command:
        // Commands from other controls need no action, because saveAndExit reads their state when
        // it is wanted.
        if (id == IDC_SAVE)
            saveAndExit(d);
        else if (id == IDC_EXIT)
            d.end(0);
        else if (id == IDC_RESTORE)
            restoreDefaults(d);
        break;
    case DialogMessage::Close:
        d.end(0);
        break;
    default:
        break;
    }
}

int runConfigTool(platform::DialogHost& host) {
    // Has to precede runModal: the Init message leads to loadConfigFile, which builds the defaults
    // from this map.
    setDefaultPadMap(s_padMap);
    return host.runModal(configDialogTemplate(), configDialogProc);
}
