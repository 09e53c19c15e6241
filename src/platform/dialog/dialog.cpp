/*
 * Keeps the live state of a dialog's controls and turns clicks, keys and timers into messages for
 * a dialog procedure. The template's controls and the state vector run in parallel, so one index
 * serves both, and ids are looked up to get it. Control state and focus change under the mutex,
 * which is released before the change listener or the procedure runs, so either may call back into
 * the dialog. The owner has to call runTimers repeatedly, using its result as the longest wait.
 * Once the dialog has ended, input and timers are ignored.
 */
#include "platform/dialog/dialog.hpp"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {

// The steady clock keeps timers unaffected by changes to the system time.
uint64_t nowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool hasRange(ControlKind kind) { return kind == ControlKind::Trackbar || kind == ControlKind::ProgressBar; }

}  // namespace

// A single '&' is dropped, also at the end of the text, and a doubled one becomes a literal '&':
// "&Save && Quit" gives "Save & Quit".
std::string stripMnemonics(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

Dialog::Dialog(DialogHost& host, DialogTemplate tpl, DialogProc proc, bool modal)
    : m_host(host), m_tpl(std::move(tpl)), m_proc(std::move(proc)), m_modal(modal) {
    const size_t n = m_tpl.controls.size();
    m_state.resize(n);
    m_groupStart.resize(n);
    // A radio group runs from a radio button marked CONTROL_GROUP (or one that
    // follows another kind of control) over the radio buttons right after it.
    int start = -1;
    // For a check box followed by three radio buttons, the last marked CONTROL_GROUP, the starts
    // come out as 0, 1, 1, 3. Any other kind of control is a group of its own, which ends the
    // scans that compare starts.
    for (size_t i = 0; i < n; ++i) {
        const ControlTemplate& c = m_tpl.controls[i];
        m_state[i].text = c.text;
        if (c.kind != ControlKind::RadioButton) {
            start = -1;
            m_groupStart[i] = static_cast<int>(i);
            continue;
        }
        if (start < 0 || (c.style & CONTROL_GROUP)) start = static_cast<int>(i);
        m_groupStart[i] = start;
    }
    // The first tab stop in template order gets the focus; without one, no control has it.
    for (size_t i = 0; i < n && m_focus < 0; ++i)
        if (isTabStop(static_cast<int>(i))) m_focus = static_cast<int>(i);
}

// With duplicate ids the first control wins. DLG_NO_ID never matches, so controls carrying it
// cannot be reached by id. Only the template is read, which is why callers may use this without
// the mutex.
int Dialog::indexOf(int id) const {
    if (id == DLG_NO_ID) return -1;
    for (size_t i = 0; i < m_tpl.controls.size(); ++i)
        if (m_tpl.controls[i].id == id) return static_cast<int>(i);
    return -1;
}

// The pointer leads into m_state, so callers keep the mutex locked for as long as they use it.
ControlState* Dialog::stateOf(int id) {
    int i = indexOf(id);
    return i < 0 ? nullptr : &m_state[static_cast<size_t>(i)];
}

const ControlState* Dialog::stateOf(int id) const {
    int i = indexOf(id);
    return i < 0 ? nullptr : &m_state[static_cast<size_t>(i)];
}

// Must be called with the mutex free, since it locks it itself. The listener is copied and then
// called unlocked, so it can read the dialog or replace itself without deadlock.
void Dialog::changed() {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        listener = m_listener;
    }
    if (listener) listener();
}

void Dialog::setChangeListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_listener = std::move(listener);
}

// Touches this control alone: unlike a click, it does not clear the other buttons of a radio
// group, and it sends no message.
void Dialog::setCheck(int id, bool checked) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ControlState* s = stateOf(id);
        if (!s) return;
        s->checked = checked;
    }
    changed();
}

bool Dialog::isChecked(int id) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    const ControlState* s = stateOf(id);
    return s && s->checked;
}

void Dialog::setText(int id, std::string_view text) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ControlState* s = stateOf(id);
        if (!s) return;
        s->text.assign(text);
    }
    changed();
}

std::string Dialog::text(int id) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    const ControlState* s = stateOf(id);
    return s ? s->text : std::string();
}

// Swapped limits are put in order, and the position is pulled into the new range: position 50
// becomes 10 when the range is set to 0..10.
void Dialog::setRange(int id, int32_t low, int32_t high) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        int i = indexOf(id);
        if (i < 0 || !hasRange(m_tpl.controls[static_cast<size_t>(i)].kind)) return;
        ControlState& s = m_state[static_cast<size_t>(i)];
        if (high < low) std::swap(low, high);
        s.low = low;
        s.high = high;
        s.pos = std::clamp(s.pos, low, high);
    }
    changed();
}

void Dialog::setPos(int id, int32_t pos) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        int i = indexOf(id);
        if (i < 0 || !hasRange(m_tpl.controls[static_cast<size_t>(i)].kind)) return;
        ControlState& s = m_state[static_cast<size_t>(i)];
        s.pos = std::clamp(pos, s.low, s.high);
    }
    changed();
}

// An unknown id gives 0, which cannot be told from a real position of 0.
int32_t Dialog::pos(int id) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    const ControlState* s = stateOf(id);
    return s ? s->pos : 0;
}

int32_t Dialog::rangeLow(int id) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    const ControlState* s = stateOf(id);
    return s ? s->low : 0;
}

int32_t Dialog::rangeHigh(int id) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    const ControlState* s = stateOf(id);
    return s ? s->high : 0;
}

void Dialog::enable(int id, bool enabled) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ControlState* s = stateOf(id);
        if (!s) return;
        s->enabled = enabled;
    }
    changed();
}

bool Dialog::isEnabled(int id) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    const ControlState* s = stateOf(id);
    return s && s->enabled;
}

void Dialog::scrollToEnd(int id) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ControlState* s = stateOf(id);
        if (!s) return;
        // A counter, unlike a flag, lets a reader of snapshots notice a repeated request without
        // having to reset anything.
        ++s->scrollSerial;
    }
    changed();
}

void Dialog::setFocus(int id) {
    int i = indexOf(id);
    if (i < 0) return;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_focus = i;
    }
    changed();
}

int Dialog::focus() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_focus < 0 ? DLG_NO_ID : m_tpl.controls[static_cast<size_t>(m_focus)].id;
}

// Copied in one hold of the mutex, so the states belong together; entry i describes control i of
// the template.
std::vector<ControlState> Dialog::snapshot() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_state;
}

bool Dialog::isTabStop(int i) const {
    const ControlTemplate& c = m_tpl.controls[static_cast<size_t>(i)];
    switch (c.kind) {
    case ControlKind::CheckBox:
    case ControlKind::PushButton:
    case ControlKind::Trackbar:
    case ControlKind::Edit:
    case ControlKind::LogEdit:
    case ControlKind::RadioButton:
        return true;
    default:
        return false;
    }
}

// Sends no message of its own. The result is stored before the listener hears of the end.
void Dialog::end(int result) {
    m_result = result;
    m_ended = true;
    changed();
}

void Dialog::destroy() {
    if (m_destroyed) return;
    // Set first, so that a nested call from the Destroy handler returns at once and Destroy is
    // sent a single time.
    m_destroyed = true;
    m_ended = true;
    m_timers.clear();
    send(DialogMessage::Destroy, 0);
    changed();
}

void Dialog::setTimer(int timerId, uint32_t intervalMs) {
    // Setting an existing id replaces that timer and restarts its countdown.
    m_timers[timerId] = Timer{intervalMs, nowMs() + intervalMs};
}

void Dialog::killTimer(int timerId) { m_timers.erase(timerId); }

// Returns the milliseconds until the next timer is due, 0 when one is already overdue, or -1 when
// there is none to wait for.
int64_t Dialog::runTimers() {
    uint64_t now = nowMs();
    // Collect first: a timer message may set or kill timers.
    std::vector<int> due;
    for (auto& [id, t] : m_timers) {
        // A 100 ms timer due at 1000 but reached at 1350 fires once and is next due at 1450. The
        // new time is set before the message goes out, so a handler that sets the timer again has
        // the last word.
        if (t.due <= now) {
            due.push_back(id);
            // A late timer fires once, not once per missed interval.
            t.due = now + std::max<uint32_t>(t.interval, 1);
        }
    }
    for (int id : due) {
        // An earlier handler in this round may have ended the dialog or killed this timer.
        if (m_ended || !m_timers.count(id)) continue;
        send(DialogMessage::Timer, id);
    }
    if (m_timers.empty() || m_ended) return -1;
    // The clock is read again because the handlers may have taken a while.
    now = nowMs();
    uint64_t next = UINT64_MAX;
    for (auto& [id, t] : m_timers) next = std::min(next, t.due);
    return next <= now ? 0 : static_cast<int64_t>(next - now);
}

int Dialog::messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) {
    return m_host.messageBox(this, text, caption, icon, buttons);
}

bool Dialog::chooseFolder(const std::string& title, std::string& path) {
    return m_host.chooseFolder(this, title, path);
}

void Dialog::flash() { m_host.flash(*this); }

void Dialog::beep(Beep kind) { m_host.beep(kind); }

void Dialog::send(DialogMessage message, int id) {
    if (m_destroyed && message != DialogMessage::Destroy) return;
    if (m_proc) m_proc(*this, message, id);
}

bool Dialog::click(int id) { return clickIndex(indexOf(id)); }

// The shared path for mouse clicks by id, Space and the arrow keys in a radio group. False means
// nothing changed: a bad index, an ended dialog, a disabled control or a kind that cannot be
// clicked.
bool Dialog::clickIndex(int i) {
    if (i < 0 || m_ended) return false;
    const ControlTemplate& c = m_tpl.controls[static_cast<size_t>(i)];
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ControlState& s = m_state[static_cast<size_t>(i)];
        if (!s.enabled) return false;
        switch (c.kind) {
        case ControlKind::CheckBox:
            s.checked = !s.checked;
            break;
        case ControlKind::RadioButton: {
            int start = m_groupStart[static_cast<size_t>(i)];
            // One pass checks the clicked button and clears the rest of its group.
            for (size_t j = static_cast<size_t>(start);
                 j < m_state.size() && m_groupStart[j] == start; ++j)
                m_state[j].checked = (static_cast<int>(j) == i);
            break;
        }
        case ControlKind::PushButton:
            break;
        default:
            return false;
        }
        m_focus = i;
    }
    // The state is already updated here, so the listener and then the Command handler see the new
    // check mark.
    changed();
    send(DialogMessage::Command, c.id);
    return true;
}

bool Dialog::moveTrackbar(int id, int32_t pos) {
    int i = indexOf(id);
    if (i < 0 || m_ended || m_tpl.controls[static_cast<size_t>(i)].kind != ControlKind::Trackbar) return false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ControlState& s = m_state[static_cast<size_t>(i)];
        if (!s.enabled) return false;
        // HScroll is sent even when clamping leaves the position where it was.
        s.pos = std::clamp(pos, s.low, s.high);
        m_focus = i;
    }
    changed();
    send(DialogMessage::HScroll, id);
    return true;
}

// Replaces the whole text instead of appending, and sends no message, only the change notice. A
// LogEdit is refused.
bool Dialog::typeText(int id, std::string_view text) {
    int i = indexOf(id);
    if (i < 0 || m_ended || m_tpl.controls[static_cast<size_t>(i)].kind != ControlKind::Edit) return false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ControlState& s = m_state[static_cast<size_t>(i)];
        if (!s.enabled) return false;
        s.text.assign(text);
        m_focus = i;
    }
    changed();
    return true;
}

void Dialog::moveFocus(int step) {
    const int n = static_cast<int>(m_tpl.controls.size());
    if (n == 0) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    // Without a focus the walk starts just outside the list: forwards the first candidate is (n -
    // 1 + 1) % n = 0, backwards it is n - 1.
    int from = m_focus < 0 ? (step > 0 ? n - 1 : 0) : m_focus;
    for (int k = 1; k <= n; ++k) {
        // Adding n keeps the index positive: with 4 controls, a step of -1 from 0 gives -1, then
        // 3.
        int i = ((from + step * k) % n + n) % n;
        if (!isTabStop(i) || !m_state[static_cast<size_t>(i)].enabled) continue;
        if (m_tpl.controls[static_cast<size_t>(i)].kind == ControlKind::RadioButton) {
            // A radio group is one stop: its selected button, else its first.
            int start = m_groupStart[static_cast<size_t>(i)];
            // Tab leaves a radio group instead of stopping at its other buttons.
            if (start == m_groupStart[static_cast<size_t>(from)] &&
                m_tpl.controls[static_cast<size_t>(from)].kind == ControlKind::RadioButton)
                continue;
            int pick = start;
            for (int j = start; j < n && m_groupStart[static_cast<size_t>(j)] == start; ++j)
                if (m_state[static_cast<size_t>(j)].checked) pick = j;
            // When the selected button is disabled the whole group is passed over.
            if (!m_state[static_cast<size_t>(pick)].enabled) continue;
            i = pick;
        }
        m_focus = i;
        return;
    }
}

// The control that Enter (fallback DLG_OK) or Escape (DLG_CANCEL) acts on:
// its id, or DLG_NO_ID when that control exists but is disabled.
int Dialog::keyTarget(int fallbackId) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    int target = fallbackId;
    if (fallbackId == DLG_OK) {
        // A focused push button takes Enter ahead of the default one. If neither exists the
        // fallback id stays.
        if (m_focus >= 0 && m_tpl.controls[static_cast<size_t>(m_focus)].kind == ControlKind::PushButton) {
            target = m_tpl.controls[static_cast<size_t>(m_focus)].id;
        } else {
            for (const ControlTemplate& c : m_tpl.controls)
                if (c.kind == ControlKind::PushButton && (c.style & CONTROL_DEFAULT)) {
                    target = c.id;
                    break;
                }
        }
    }
    // A target without a control is still returned, so Enter and Escape reach the procedure in
    // dialogs that have no such buttons.
    const ControlState* s = stateOf(target);
    return s && !s->enabled ? DLG_NO_ID : target;
}

void Dialog::pressKey(DialogKey key) {
    if (m_ended) return;
    switch (key) {
    case DialogKey::Tab:
        moveFocus(1);
        changed();
        return;
    case DialogKey::ShiftTab:
        moveFocus(-1);
        changed();
        return;
    case DialogKey::Enter:
    case DialogKey::Escape: {
        int target = keyTarget(key == DialogKey::Enter ? DLG_OK : DLG_CANCEL);
        // Sent directly rather than as a click, so the focus stays where it is.
        if (target != DLG_NO_ID) send(DialogMessage::Command, target);
        return;
    }
    default:
        break;
    }

    int f;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        f = m_focus;
    }
    if (f < 0) return;
    const ControlTemplate& c = m_tpl.controls[static_cast<size_t>(f)];
    if (key == DialogKey::Space) {
        if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton ||
            c.kind == ControlKind::PushButton)
            clickIndex(f);
        return;
    }
    const int step = (key == DialogKey::Left || key == DialogKey::Up) ? -1 : 1;
    if (c.kind == ControlKind::Trackbar) {
        moveTrackbar(c.id, pos(c.id) + step);
    } else if (c.kind == ControlKind::RadioButton) {
        // Arrows walk the radio group, selecting as they go.
        const int n = static_cast<int>(m_tpl.controls.size());
        const int start = m_groupStart[static_cast<size_t>(f)];
        int end = start;
        while (end < n && m_groupStart[static_cast<size_t>(end)] == start) ++end;
        // In a group at indexes 2 to 4 with the focus on 4, a step of 1 gives 2 + (2 + 1) % 3 = 2,
        // wrapping to the first. Disabled buttons make clickIndex fail and the next is tried; k
        // stops short of the group size, so the focused button is not clicked again.
        for (int k = 1; k < end - start; ++k) {
            int j = start + ((f - start + step * k) % (end - start) + (end - start)) % (end - start);
            if (clickIndex(j)) return;
        }
    }
}

}  // namespace platform
