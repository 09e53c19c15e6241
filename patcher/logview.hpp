#pragma once
// The log view: a write-only stream into the dialog's multi-line log edit.
// Line feeds become CR LF; when the text would outgrow its capacity, whole
// lines are dropped from the front. Every write puts the whole text into the
// control and scrolls it to its last line.

#include <cstddef>

#include "platform/dialog/dialog.hpp"
#include "stream.hpp"

extern const StreamOpsInf g_logViewStreamOps;

struct LogViewInf {
    platform::Dialog* m_dialog;  // the control's dialog
    int m_control;               // the log edit
    size_t m_used;               // characters in m_text
    size_t m_capacity;
    char* m_text;                // m_capacity + 1 bytes
};

constexpr size_t LOGVIEW_CAPACITY = 4096;

// A log view over a control of dialog; null when memory runs out. The
// control is not touched until the first write.
StreamInf* logViewOpen(platform::Dialog* dialog, int control, size_t capacity = LOGVIEW_CAPACITY);
