#pragma once
// Helpers of the installer's tests: memory streams as byte vectors and a
// progress sink that records what the engine reported.

#include <cstdint>
#include <string>
#include <vector>

#include "patch_engine.hpp"
#include "stream.hpp"

namespace patchtest {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The content of a memory stream.
inline Bytes contentOf(StreamInf* s) {
    size_t n = 0;
    const uint8_t* p = memStreamBuffer(s, &n);
    return p ? Bytes(p, p + n) : Bytes();
}

// A read-write memory stream holding bytes, at position 0.
inline StreamInf* memWith(const Bytes& bytes) {
    StreamInf* s = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    if (!bytes.empty()) streamWrite(bytes.data(), 1, bytes.size(), s);
    streamSeek(s, 0, 0);
    return s;
}

// Records the calls of the engine.
struct ProgressLog {
    std::vector<std::string> statuses;
    std::vector<uint32_t> ranges;
    std::vector<uint32_t> positions;

    ProgressLog() {
        m_holder.progress.m_setStatus = [](ProgressInf* p, const char* text) { self(p)->statuses.push_back(text); };
        m_holder.progress.m_setRange = [](ProgressInf* p, uint32_t n) { self(p)->ranges.push_back(n); };
        m_holder.progress.m_setPos = [](ProgressInf* p, uint32_t pos) { self(p)->positions.push_back(pos); };
        m_holder.owner = this;
    }
    ProgressLog(const ProgressLog&) = delete;
    ProgressLog& operator=(const ProgressLog&) = delete;

    ProgressInf* get() { return &m_holder.progress; }

private:
    // Standard layout, so the ProgressInf at its start leads back to it.
    struct Holder {
        ProgressInf progress{};
        ProgressLog* owner = nullptr;
    };
    static ProgressLog* self(ProgressInf* p) { return reinterpret_cast<Holder*>(p)->owner; }
    Holder m_holder;
};

}  // namespace patchtest
