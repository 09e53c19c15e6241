#pragma once
// The headless dialog host: it shows nothing and plays a scripted sequence
// of user actions against the dialogs, recording what the procedures and
// message boxes did. Tests build the script first, then run the program's
// dialog code against the host.
//
//     ScriptedDialogHost host;
//     host.tick(1033, true).setTrackbar(1052, 750).click(1);
//     int result = runConfigTool(host);
//
// A script runs out: a modal dialog still open then ends with -1 and
// leftOpen() is true; a message loop ends with -1.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/dialog.hpp"

namespace platform {

class ScriptedDialogHost : public DialogHost {
public:
    struct ShownBox {
        std::string caption;
        std::string text;
        MessageIcon icon;
        MessageButtons buttons;
        bool owned;  // shown over a dialog
        int answer;
    };

    struct Delivered {
        std::string dialog;  // title
        DialogMessage message;
        int id;
    };

    ScriptedDialogHost();
    ~ScriptedDialogHost() override;

    // ---- the script; each call appends one action ----
    ScriptedDialogHost& click(int id);
    // Clicks the check box when its state differs from on.
    ScriptedDialogHost& tick(int id, bool on);
    ScriptedDialogHost& setTrackbar(int id, int32_t pos);
    ScriptedDialogHost& type(int id, const std::string& text);
    ScriptedDialogHost& key(DialogKey k);
    ScriptedDialogHost& close();
    // The answer to the next message box (DLG_OK, DLG_YES, DLG_NO). A box
    // that finds no answer next in the script gets its first button.
    ScriptedDialogHost& answer(int button);
    // Actions in the folder chooser: type the path, walk into an entry,
    // accept, cancel. A chooser that meets any other action (or the end of
    // the script) is cancelled.
    ScriptedDialogHost& folderType(const std::string& path);
    ScriptedDialogHost& folderOpen(const std::string& entry);
    ScriptedDialogHost& folderAccept();
    ScriptedDialogHost& folderCancel();
    // Lets real time pass (timers fire) for ms milliseconds, or until the
    // condition holds (at most timeoutMs; failing that is noted in problems()).
    ScriptedDialogHost& wait(uint32_t ms);
    ScriptedDialogHost& waitUntil(std::function<bool(Dialog&)> condition, uint32_t timeoutMs);
    // Runs check against the current dialog (for tests to look at it).
    ScriptedDialogHost& inspect(std::function<void(Dialog&)> check);

    // ---- DialogHost ----
    int runModal(const DialogTemplate& tpl, DialogProc proc) override;
    Dialog* createModeless(const DialogTemplate& tpl, DialogProc proc) override;
    int runMessageLoop() override;
    void postQuit(int code) override;
    int messageBox(Dialog* owner, const std::string& text, const std::string& caption, MessageIcon icon,
                   MessageButtons buttons) override;
    bool chooseFolder(Dialog* owner, const std::string& title, std::string& path) override;
    void flash(Dialog& dialog) override;
    void beep(Beep kind) override;

    // ---- what happened ----
    const std::vector<ShownBox>& messageBoxes() const { return m_boxes; }
    const std::vector<Delivered>& delivered() const { return m_delivered; }
    // Actions that found nothing to act on (an unknown or disabled control,
    // a wait that timed out), in words; empty when the script ran clean.
    const std::vector<std::string>& problems() const { return m_problems; }
    bool leftOpen() const { return m_leftOpen; }
    int flashes() const { return m_flashes; }
    // The beeps asked for, in order.
    const std::vector<Beep>& beeps() const { return m_beeps; }
    bool scriptDone() const { return m_script.empty(); }

private:
    enum class Kind { Click, Tick, Trackbar, Type, Key, Close, Answer, FolderType, FolderOpen, FolderAccept,
                      FolderCancel, Wait, WaitUntil, Inspect };
    struct Action {
        explicit Action(Kind k, int i = 0, int32_t v = 0) : kind(k), id(i), value(v) {}
        Kind kind;
        int id = 0;
        int32_t value = 0;
        std::string text;
        DialogKey key = DialogKey::Enter;
        std::function<bool(Dialog&)> condition;
        std::function<void(Dialog&)> check;
    };

    ScriptedDialogHost& push(Action a);
    DialogProc recording(const DialogTemplate& tpl, DialogProc proc);
    // Plays the next action against dialog; false when the script is empty.
    bool step(Dialog& dialog);
    void waitFor(Dialog& dialog, uint32_t ms, const std::function<bool(Dialog&)>& until);
    Dialog* current();

    std::deque<Action> m_script;
    std::vector<ShownBox> m_boxes;
    std::vector<Delivered> m_delivered;
    std::vector<std::string> m_problems;
    std::vector<std::unique_ptr<Dialog>> m_modeless;
    std::vector<Dialog*> m_modalStack;
    bool m_leftOpen = false;
    bool m_quit = false;
    int m_quitCode = 0;
    int m_flashes = 0;
    std::vector<Beep> m_beeps;
};

}  // namespace platform
