#pragma once
// The dialog service: a dialog is described by a template (title, size and
// controls in dialog units), driven by a dialog procedure that receives the
// messages below, and shown by a host. Two hosts exist: an interactive one
// drawn with Dear ImGui in its own window (imgui_host.hpp) and a headless one
// that plays a scripted sequence of user actions (scripted_host.hpp). Both
// drive the same `Dialog`, so a procedure behaves alike under either.
//
// Threads: the procedure runs on the thread that runs the host. The control
// operations marked "any thread" may also be called from a worker thread
// while the dialog runs (a job updating its log, status line and progress
// bar); the host picks the change up on its next frame.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/message_box.hpp"

namespace platform {

// Command ids with a fixed meaning. Enter sends the default push button's id
// (DLG_OK when no button is marked default), Escape sends DLG_CANCEL. A
// message box returns DLG_OK, DLG_YES or DLG_NO.
constexpr int DLG_OK = 1;
constexpr int DLG_CANCEL = 2;
constexpr int DLG_YES = 6;
constexpr int DLG_NO = 7;
// The id of a control the procedure never addresses (labels, group boxes).
constexpr int DLG_NO_ID = -1;

enum class ControlKind : uint8_t {
    Static,       // text; breaks at '\n' and at the right edge
    GroupBox,     // a frame with its caption in the top edge
    CheckBox,     // automatic: a click toggles it
    RadioButton,  // automatic: a click selects it and clears the rest of its group
    PushButton,
    Trackbar,     // horizontal; range 0..100 until set
    Edit,         // one line, scrolls horizontally
    LogEdit,      // several lines, read-only, vertical scroll bar
    ProgressBar,  // 32-bit range, 0..100 until set
};

enum ControlStyle : uint32_t {
    CONTROL_GROUP = 0x1,    // a radio button that starts a new group
    CONTROL_DEFAULT = 0x2,  // the push button Enter presses
};

struct ControlTemplate {
    int id = DLG_NO_ID;
    ControlKind kind = ControlKind::Static;
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
    // UTF-8. In captions '&' marks the next letter as a mnemonic and is not
    // drawn ("&&" draws one '&').
    std::string text;
    uint32_t style = 0;
};

// Sizes are in dialog units: a horizontal unit is a quarter of the dialog
// font's average character width, a vertical unit an eighth of its height.
struct DialogTemplate {
    std::string title;
    int width = 0, height = 0;
    std::vector<ControlTemplate> controls;
};

enum class DialogMessage {
    Init,     // once, before the dialog is first shown
    Command,  // id: the control (a click, Enter, Escape)
    Close,    // the window's close button
    Timer,    // id: the timer
    Destroy,  // once, when the dialog goes away
    HScroll,  // id: the trackbar the user moved
};

enum class DialogKey { Enter, Escape, Tab, ShiftTab, Space, Left, Right, Up, Down };

// The system's beeps: the simple one (something is done), the stop sound
// (something failed).
enum class Beep { Simple, Stop };

class Dialog;
class DialogHost;

using DialogProc = std::function<void(Dialog& dialog, DialogMessage message, int id)>;

// What a control currently shows, as the hosts draw it.
struct ControlState {
    std::string text;
    bool checked = false;
    bool enabled = true;
    int32_t low = 0, high = 100, pos = 0;
    uint32_t scrollSerial = 0;  // grows with every scrollToEnd
};

class Dialog {
public:
    Dialog(DialogHost& host, DialogTemplate tpl, DialogProc proc, bool modal);
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // ---- operations on controls; an unknown id does nothing ----
    void setCheck(int id, bool checked);  // any thread
    bool isChecked(int id) const;
    void setText(int id, std::string_view text);  // any thread
    std::string text(int id) const;
    // Trackbars and progress bars. The position is kept inside the range.
    void setRange(int id, int32_t low, int32_t high);  // any thread
    void setPos(int id, int32_t pos);                  // any thread
    int32_t pos(int id) const;
    int32_t rangeLow(int id) const;
    int32_t rangeHigh(int id) const;
    void enable(int id, bool enabled);  // any thread
    bool isEnabled(int id) const;
    // Scrolls a log edit to its last line.
    void scrollToEnd(int id);  // any thread
    void setFocus(int id);
    int focus() const;  // id of the control with the keyboard focus, DLG_NO_ID for none

    // ---- the dialog itself; dialog thread only ----
    // A modal dialog ends and its host's runModal returns result.
    void end(int result);
    // A modeless dialog is destroyed: Destroy is sent at once.
    void destroy();
    bool isModal() const { return m_modal; }
    bool isEnded() const { return m_ended; }
    bool isDestroyed() const { return m_destroyed; }
    int result() const { return m_result; }
    // Timer messages every intervalMs while the dialog runs; setting an id
    // again restarts it.
    void setTimer(int timerId, uint32_t intervalMs);
    void killTimer(int timerId);
    // A message box owned by this dialog; returns DLG_OK, DLG_YES or DLG_NO.
    int messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                   MessageButtons buttons);
    // The folder chooser; true with path set to the chosen folder, false
    // when cancelled (path kept).
    bool chooseFolder(const std::string& title, std::string& path);
    // Draws the user's attention to the dialog's window.
    void flash();
    // Sounds the system's beep of that kind.
    void beep(Beep kind);

    const DialogTemplate& dialogTemplate() const { return m_tpl; }
    DialogHost& host() { return m_host; }

    // ---- user input, given by the hosts on the dialog thread ----
    // A click on a control: toggles a check box, selects a radio button and
    // sends Command; false for an unknown or disabled control or one that
    // takes no clicks.
    bool click(int id);
    // The user moved a trackbar: sets the position and sends HScroll.
    bool moveTrackbar(int id, int32_t pos);
    // The user changed an edit's text (nothing is sent).
    bool typeText(int id, std::string_view text);
    void pressKey(DialogKey key);
    void requestClose() { send(DialogMessage::Close, 0); }
    void send(DialogMessage message, int id);

    // ---- for the hosts ----
    // Sends the timers that are due; returns the milliseconds until the next
    // one is due, -1 when no timer runs.
    int64_t runTimers();
    std::vector<ControlState> snapshot() const;
    int indexOf(int id) const;  // index in the template, -1 when absent
    // Called after every change of a control from any thread (the hosts
    // wake up to redraw).
    void setChangeListener(std::function<void()> listener);
    // Index of the first control of the radio group that control i is in.
    int groupStart(int i) const { return m_groupStart[static_cast<size_t>(i)]; }
    bool isTabStop(int i) const;

private:
    struct Timer {
        uint32_t interval;
        uint64_t due;
    };

    bool clickIndex(int i);
    ControlState* stateOf(int id);
    const ControlState* stateOf(int id) const;
    void changed();
    void moveFocus(int step);
    int keyTarget(int fallbackId) const;

    DialogHost& m_host;
    DialogTemplate m_tpl;
    DialogProc m_proc;
    bool m_modal;
    std::vector<int> m_groupStart;

    mutable std::mutex m_mutex;  // guards m_state, m_focus and m_listener
    std::vector<ControlState> m_state;
    int m_focus = -1;  // index
    std::function<void()> m_listener;

    std::map<int, Timer> m_timers;
    std::atomic<bool> m_ended{false};
    bool m_destroyed = false;
    int m_result = 0;
};

// Shows dialogs. Every call runs on the one thread that drives the dialogs.
class DialogHost {
public:
    virtual ~DialogHost() = default;

    // Shows a modal dialog: Init is sent, the dialog runs until
    // Dialog::end, Destroy is sent, and the value given to end is returned.
    // -1 when the dialog cannot be shown.
    virtual int runModal(const DialogTemplate& tpl, DialogProc proc) = 0;
    // Creates a modeless dialog (Init is sent before this returns). It runs
    // inside runMessageLoop until Dialog::destroy. Null when it cannot be
    // shown. The host owns it.
    virtual Dialog* createModeless(const DialogTemplate& tpl, DialogProc proc) = 0;
    // Runs the modeless dialogs until postQuit and returns its code.
    virtual int runMessageLoop() = 0;
    virtual void postQuit(int code) = 0;

    // A message box, drawn over owner (or on its own without one); returns
    // DLG_OK, DLG_YES or DLG_NO.
    virtual int messageBox(Dialog* owner, const std::string& text, const std::string& caption,
                           MessageIcon icon, MessageButtons buttons) = 0;
    // The folder chooser over owner: a list of the sub-folders to walk and an
    // editable path; only an existing folder is accepted. True with path set
    // to it, false when cancelled.
    virtual bool chooseFolder(Dialog* owner, const std::string& title, std::string& path) = 0;
    virtual void flash(Dialog& dialog) = 0;
    // A short tone that tells how something ended (where there is no sound
    // device, nothing).
    virtual void beep(Beep kind) = 0;
};

// The caption as drawn: '&' mnemonic marks removed, "&&" kept as '&'.
std::string stripMnemonics(std::string_view text);

}  // namespace platform
