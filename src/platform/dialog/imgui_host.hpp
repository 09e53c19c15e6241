#pragma once
// The interactive dialog host: every dialog, message box and folder chooser
// is a window of its own, drawn with Dear ImGui over OpenGL. While a message
// box or chooser is open, only it takes input; the windows below it keep
// being drawn and their timers keep running.
//
// Besides the DialogHost calls it can read its front window back (for
// pictures of the dialogs) and feed itself real input events, so tests can
// run it under SDL's offscreen driver.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/dialog.hpp"

namespace platform {

class ImGuiDialogHost : public DialogHost {
public:
    ImGuiDialogHost();
    ~ImGuiDialogHost() override;
    ImGuiDialogHost(const ImGuiDialogHost&) = delete;
    ImGuiDialogHost& operator=(const ImGuiDialogHost&) = delete;

    // False when no window can be shown here (no display, no video driver);
    // every dialog then fails to open and message boxes fall back to the
    // system's. unavailableReason() then tells why.
    bool isAvailable() const;
    const std::string& unavailableReason() const;

    int runModal(const DialogTemplate& tpl, DialogProc proc) override;
    Dialog* createModeless(const DialogTemplate& tpl, DialogProc proc) override;
    int runMessageLoop() override;
    void postQuit(int code) override;
    int messageBox(Dialog* owner, const std::string& text, const std::string& caption, MessageIcon icon,
                   MessageButtons buttons) override;
    bool chooseFolder(Dialog* owner, const std::string& title, std::string& path) override;
    void flash(Dialog& dialog) override;
    void beep(Beep kind) override;

    // ---- automation ----
    // Called after every frame, outside drawing, with the dialog of the
    // front window (null when a message box or chooser is in front) and a
    // running frame count. It may use everything below and end dialogs.
    void setFrameHook(std::function<void(Dialog* front, int frame)> hook);
    // Draws the front window once more and reads it back: RGBA, top row
    // first. False when there is no window.
    bool capture(std::vector<uint8_t>& rgba, int& width, int& height);
    bool saveScreenshot(const std::string& pngPath);
    // Pixel rectangle of a control of the front dialog window.
    bool controlRect(int id, int& x, int& y, int& width, int& height) const;
    // Real input events for the front window, played over the next frames:
    // the mouse moves to the point, presses and releases.
    void injectClick(int controlId);
    void injectClickAt(int x, int y);
    void injectKey(DialogKey key);
    void injectText(const std::string& text);  // typed into the focused edit
    void injectClose();                        // the window's close button
    // Title of the front window, empty when none.
    std::string frontTitle() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// For a program whose windows are all dialogs: true when they can be shown
// on host, else false after saying why on stderr, the program's name first.
bool dialogsCanBeShown(const ImGuiDialogHost& host, const char* program);

}  // namespace platform
