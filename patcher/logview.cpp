#include "logview.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Drops whole lines from the front until `needed` more characters fit.
void makeRoom(LogViewInf* v, size_t needed) {
    if (v->m_used + needed <= v->m_capacity) return;
    const size_t from = v->m_used + needed - v->m_capacity - 1;
    const char* lf = from < v->m_used
                         ? static_cast<const char*>(std::memchr(v->m_text + from, '\n', v->m_used - from))
                         : nullptr;
    if (!lf || static_cast<size_t>(lf - v->m_text) + 1 >= v->m_used) {
        v->m_used = 0;
        return;
    }
    const size_t keepFrom = static_cast<size_t>(lf - v->m_text) + 1;
    std::memmove(v->m_text, v->m_text + keepFrom, v->m_used - keepFrom);
    v->m_used -= keepFrom;
}

size_t logViewWrite(const void* buffer, size_t itemSize, size_t count, void* state) {
    auto* v = static_cast<LogViewInf*>(state);
    const auto* bytes = static_cast<const char*>(buffer);
    // Whole bytes only: an item count past what a size_t of bytes holds is
    // cut to it.
    const size_t total = itemSize == 0 ? 0 : (count > SIZE_MAX / itemSize ? SIZE_MAX / itemSize : count) * itemSize;
    // Pieces of half the capacity: even a piece of nothing but line feeds
    // (each taking two characters) fits an empty view.
    const size_t pieceMax = v->m_capacity / 2 ? v->m_capacity / 2 : 1;
    for (size_t done = 0; done < total;) {
        const size_t piece = total - done < pieceMax ? total - done : pieceMax;
        size_t needed = piece;
        for (size_t i = 0; i < piece; ++i)
            if (bytes[done + i] == '\n') ++needed;
        makeRoom(v, needed);
        if (v->m_used + needed > v->m_capacity) break;  // a capacity below 2
        for (size_t i = 0; i < piece; ++i) {
            const char c = bytes[done + i];
            if (c == '\n') v->m_text[v->m_used++] = '\r';
            v->m_text[v->m_used++] = c;
        }
        done += piece;
    }
    v->m_text[v->m_used] = '\0';
    v->m_dialog->setText(v->m_control, std::string_view(v->m_text, v->m_used));
    v->m_dialog->scrollToEnd(v->m_control);
    return count;
}

int logViewClose(void* state) {
    auto* v = static_cast<LogViewInf*>(state);
    std::free(v->m_text);
    std::free(v);
    return 0;
}

}  // namespace

const StreamOpsInf g_logViewStreamOps = {nullptr, logViewWrite, nullptr, nullptr, logViewClose};

StreamInf* logViewOpen(platform::Dialog* dialog, int control, size_t capacity) {
    if (!dialog) return nullptr;
    auto* v = static_cast<LogViewInf*>(std::malloc(sizeof(LogViewInf)));
    if (!v) return nullptr;
    v->m_text = static_cast<char*>(std::malloc(capacity + 1));
    if (!v->m_text) {
        std::free(v);
        return nullptr;
    }
    v->m_dialog = dialog;
    v->m_control = control;
    v->m_used = 0;
    v->m_capacity = capacity;
    v->m_text[0] = '\0';
    StreamInf* s = streamNew(&g_logViewStreamOps, v);
    if (!s) logViewClose(v);
    return s;
}
