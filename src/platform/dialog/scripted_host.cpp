/*
 * Plays a queue of recorded user actions against live dialogs, with no window and no drawing. The
 * builder calls append to m_script; then runModal and runMessageLoop alternate between running
 * timers and handing the front action to step. A procedure that step triggers may itself open a
 * modal dialog, message box or chooser, and these nested calls take their actions from the same
 * queue, so the script's order must follow the nesting. Messages, boxes, beeps and failed actions
 * pile up in lists that tests read afterwards.
 */
#include "platform/dialog/scripted_host.hpp"

#include <chrono>
#include <thread>

#include "platform/dialog/folder_chooser.hpp"

namespace platform {

ScriptedDialogHost::ScriptedDialogHost() = default;

// Dialogs still open are dropped without messages: their procedures may
// refer to state that is already gone.
ScriptedDialogHost::~ScriptedDialogHost() = default;

ScriptedDialogHost& ScriptedDialogHost::push(Action a) {
    m_script.push_back(std::move(a));
    return *this;
}

ScriptedDialogHost& ScriptedDialogHost::click(int id) { return push(Action(Kind::Click, id)); }
// The wanted state travels as 1 or 0 in value; step compares it with the box when the action is
// played, not when it is queued.
ScriptedDialogHost& ScriptedDialogHost::tick(int id, bool on) { return push(Action(Kind::Tick, id, on ? 1 : 0)); }
ScriptedDialogHost& ScriptedDialogHost::setTrackbar(int id, int32_t pos) { return push(Action(Kind::Trackbar, id, pos)); }
ScriptedDialogHost& ScriptedDialogHost::close() { return push(Action(Kind::Close)); }
ScriptedDialogHost& ScriptedDialogHost::answer(int button) { return push(Action(Kind::Answer, button)); }
ScriptedDialogHost& ScriptedDialogHost::folderAccept() { return push(Action(Kind::FolderAccept)); }
ScriptedDialogHost& ScriptedDialogHost::folderCancel() { return push(Action(Kind::FolderCancel)); }
// The unsigned time is stored in the signed value field, and step casts it back before waiting.
ScriptedDialogHost& ScriptedDialogHost::wait(uint32_t ms) { return push(Action(Kind::Wait, 0, static_cast<int32_t>(ms))); }

ScriptedDialogHost& ScriptedDialogHost::type(int id, const std::string& text) {
    Action a(Kind::Type, id);
    a.text = text;
    return push(std::move(a));
}

ScriptedDialogHost& ScriptedDialogHost::key(DialogKey k) {
    Action a(Kind::Key);
    a.key = k;
    return push(std::move(a));
}

ScriptedDialogHost& ScriptedDialogHost::folderType(const std::string& path) {
    Action a(Kind::FolderType);
    a.text = path;
    return push(std::move(a));
}

ScriptedDialogHost& ScriptedDialogHost::folderOpen(const std::string& entry) {
    Action a(Kind::FolderOpen);
    a.text = entry;
    return push(std::move(a));
}

ScriptedDialogHost& ScriptedDialogHost::waitUntil(std::function<bool(Dialog&)> condition, uint32_t timeoutMs) {
    Action a(Kind::WaitUntil, 0, static_cast<int32_t>(timeoutMs));
    a.condition = std::move(condition);
    return push(std::move(a));
}

ScriptedDialogHost& ScriptedDialogHost::inspect(std::function<void(Dialog&)> check) {
    Action a(Kind::Inspect);
    a.check = std::move(check);
    return push(std::move(a));
}

// Wraps the procedure so that each message is logged before it is handled; messages of a dialog
// opened inside the handler therefore come after the one that opened it. The title is copied, so
// the wrapper doesn't depend on the template staying alive, but it does hold this host. An empty
// proc is allowed: its messages are still logged.
DialogProc ScriptedDialogHost::recording(const DialogTemplate& tpl, DialogProc proc) {
    return [this, title = tpl.title, proc = std::move(proc)](Dialog& d, DialogMessage m, int id) {
        m_delivered.push_back({title, m, id});
        if (proc) proc(d, m, id);
    };
}

void ScriptedDialogHost::waitFor(Dialog& dialog, uint32_t ms, const std::function<bool(Dialog&)>& until) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Tested before any sleeping, so a condition that already holds returns at once, even with
        // a timeout of 0.
        if (until && until(dialog)) return;
        // A dialog that ends during the wait stops it without noting a problem.
        if (dialog.isEnded()) return;
        int64_t next = dialog.runTimers();
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        // Short slices, so that a condition set by a worker is seen soon.
        auto slice = std::chrono::milliseconds(next < 0 ? 5 : std::min<int64_t>(next, 5));
        // Sleeps for the shortest of three limits: the next timer, 5 ms and the time left. With
        // the next timer in 2 ms and 50 ms left it sleeps 2 ms; with the timer in 40 ms it sleeps
        // 5.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(slice, deadline - now));
    }
    // One last look after the deadline, because the final runTimers may have made the condition
    // true.
    if (until && !until(dialog)) m_problems.push_back("waitUntil timed out");
}

bool ScriptedDialogHost::step(Dialog& dialog) {
    if (m_script.empty()) return false;
    // The action leaves the queue before it is played: playing it can open a nested dialog or box,
    // which must find the following action at the front.
    Action a = std::move(m_script.front());
    m_script.pop_front();
    auto note = [this](const char* what, int id) {
        m_problems.push_back(std::string(what) + " " + std::to_string(id) + " found nothing to act on");
    };
    switch (a.kind) {
    case Kind::Click:
        if (!dialog.click(a.id)) note("click", a.id);
        break;
    case Kind::Tick:
        if (dialog.indexOf(a.id) < 0 || !dialog.isEnabled(a.id)) note("tick", a.id);
        else if (dialog.isChecked(a.id) != (a.value != 0)) dialog.click(a.id);
        break;
    case Kind::Trackbar:
        if (!dialog.moveTrackbar(a.id, a.value)) note("setTrackbar", a.id);
        break;
    case Kind::Type:
        if (!dialog.typeText(a.id, a.text)) note("type", a.id);
        break;
    case Kind::Key:
        dialog.pressKey(a.key);
        break;
    case Kind::Close:
        dialog.requestClose();
        break;
    case Kind::Wait:
        waitFor(dialog, static_cast<uint32_t>(a.value), nullptr);
        break;
    case Kind::WaitUntil:
        waitFor(dialog, static_cast<uint32_t>(a.value), a.condition);
        break;
    case Kind::Inspect:
        if (a.check) a.check(dialog);
        break;
    default:
        // Reached by answer and folder actions that no messageBox or chooseFolder took. The action
        // is used up, so the script goes on with the next one.
        m_problems.push_back("a message-box or folder action found no box or chooser open");
        break;
    }
    return true;
}

int ScriptedDialogHost::runModal(const DialogTemplate& tpl, DialogProc proc) {
    Dialog dialog(*this, tpl, recording(tpl, std::move(proc)), true);
    m_modalStack.push_back(&dialog);
    dialog.send(DialogMessage::Init, 0);
    while (!dialog.isEnded()) {
        dialog.runTimers();
        // A timer may have ended the dialog; the next action is then left for whatever comes after
        // it.
        if (dialog.isEnded()) break;
        if (!step(dialog)) {
            m_leftOpen = true;
            dialog.end(-1);
        }
    }
    dialog.send(DialogMessage::Destroy, 0);
    m_modalStack.pop_back();
    return dialog.result();
}

Dialog* ScriptedDialogHost::createModeless(const DialogTemplate& tpl, DialogProc proc) {
    m_modeless.push_back(std::make_unique<Dialog>(*this, tpl, recording(tpl, std::move(proc)), false));
    // Fetched before Init is sent, since the handler may create another modeless dialog and back()
    // would then be that one. The host keeps ownership, and growing the vector doesn't move the
    // Dialog itself.
    Dialog* d = m_modeless.back().get();
    d->send(DialogMessage::Init, 0);
    return d;
}

// The innermost modal dialog takes the actions; without one, the newest modeless dialog not yet
// destroyed does.
Dialog* ScriptedDialogHost::current() {
    if (!m_modalStack.empty()) return m_modalStack.back();
    for (auto it = m_modeless.rbegin(); it != m_modeless.rend(); ++it)
        if (!(*it)->isDestroyed()) return it->get();
    return nullptr;
}

int ScriptedDialogHost::runMessageLoop() {
    // Forgets a quit posted before the loop started.
    m_quit = false;
    while (!m_quit) {
        Dialog* d = current();
        if (!d) {
            // Nothing left that could post the quit message.
            return -1;
        }
        // Goes by index and rereads the size, because a timer's handler may add a modeless dialog
        // and reallocate the vector. A quit stops the pass before the next dialog's timers.
        for (size_t i = 0; i < m_modeless.size() && !m_quit; ++i)
            if (!m_modeless[i]->isDestroyed()) m_modeless[i]->runTimers();
        if (m_quit) break;
        // Looked up again, since the timers may have destroyed the dialog found above or created a
        // newer one.
        d = current();
        if (!d) return -1;
        if (!step(*d)) {
            m_leftOpen = true;
            return -1;
        }
    }
    return m_quitCode;
}

void ScriptedDialogHost::postQuit(int code) {
    m_quit = true;
    m_quitCode = code;
}

int ScriptedDialogHost::messageBox(Dialog* owner, const std::string& text, const std::string& caption,
                                   MessageIcon icon, MessageButtons buttons) {
    int answer = buttons == MessageButtons::YesNo ? DLG_YES : DLG_OK;
    // Takes the front action only if it is an answer; anything else stays for the dialog beneath.
    // The answer is returned as scripted, without checking it against the buttons shown.
    if (!m_script.empty() && m_script.front().kind == Kind::Answer) {
        answer = m_script.front().id;
        m_script.pop_front();
    }
    m_boxes.push_back({caption, text, icon, buttons, owner != nullptr, answer});
    return answer;
}

bool ScriptedDialogHost::chooseFolder(Dialog*, const std::string&, std::string& path) {
    FolderChooser chooser(path);
    while (!m_script.empty()) {
        Action& a = m_script.front();
        switch (a.kind) {
        case Kind::FolderType:
            chooser.setPathText(a.text);
            break;
        case Kind::FolderOpen:
            if (!chooser.open(a.text)) m_problems.push_back("folderOpen " + a.text + " found no such entry");
            break;
        case Kind::FolderAccept:
            // Popped here because both ways out of this case skip the shared pop below the switch.
            // On a refusal, the next action, such as another folderType, goes to the same chooser.
            m_script.pop_front();
            if (chooser.accept()) {
                path = chooser.chosen();
                return true;
            }
            // Not a folder: the chooser stays open.
            continue;
        case Kind::FolderCancel:
            m_script.pop_front();
            return false;
        default:
            // The foreign action stays in the queue for the dialog beneath, and path keeps its
            // value.
            return false;
        }
        m_script.pop_front();
    }
    return false;
}

void ScriptedDialogHost::flash(Dialog&) { ++m_flashes; }

void ScriptedDialogHost::beep(Beep kind) { m_beeps.push_back(kind); }

}  // namespace platform
