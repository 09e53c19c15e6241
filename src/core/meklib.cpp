// The text log and the random generators.
#include "core/meklib.hpp"

#include <cstdarg>
#include <cstdio>

#include "core/fileio.hpp"
#include "core/mother.hpp"
#include "platform/system/message_box.hpp"

constinit LogInf g_log;
RandInf g_rand;
RandInf g_randFree;

namespace {

// Formats into buf (capacity bytes); the length kept, cut to capacity - 1.
int formatInto(char* buf, int capacity, const char* format, va_list args) {
    int n = std::vsnprintf(buf, static_cast<size_t>(capacity), format, args);
    if (n < 0) return -1;
    return n < capacity ? n : capacity - 1;
}

// One step: ((state ^ 0x9630) - 0x6553) mod 2^16. The new state is the
// value rotated left by 2 bits.
uint16_t scramble(uint16_t state) { return static_cast<uint16_t>((state ^ 0x9630u) - 0x6553u); }
uint16_t rotl2(uint16_t v) { return static_cast<uint16_t>((v << 2) | (v >> 14)); }

}  // namespace

void LogInf::append(const char* text, int length) {
    if (length < 0) return;
    MotherLock guard(LOCK_LOG);
    if (m_cursor + length < m_text + (kSize - 1)) {
        for (int i = 0; i <= length; ++i) m_cursor[i] = text[i];  // with its NUL
        m_cursor += length;
    }
}

void LogInf::print(const char* format, ...) {
    char buf[kSize];
    va_list args;
    va_start(args, format);
    int n = formatInto(buf, sizeof buf, format, args);
    va_end(args);
    append(buf, n);
}

void LogInf::printError(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    int n = formatInto(buf, sizeof buf, format, args);
    va_end(args);
    append(buf, n);
    m_error = 1;
}

void LogInf::clear() {
    MotherLock guard(LOCK_LOG);
    m_cursor = m_text;
    m_text[0] = '\0';
}

void LogInf::writeLog() {
    if (length() == 0) return;
    print("---------------------------------------------------------- \r\n");
    if (m_error) platform::showMessageBox("log", m_text, platform::MessageIcon::Error);
    writeFile("./log.txt", m_text, static_cast<uint32_t>(length()));
}

namespace {

// The thread that started the program: dynamic initialisation runs on it,
// and it is the one that plays.
const uint32_t g_programThread = platform::currentThreadId();

// Lock 10 keeps draws of several threads whole. The game's frames draw on
// the program's thread; other threads draw only while they step sprites
// they create, which the engine's worker threads (ThreadInf) do. While no
// worker runs, the program's thread is the only one drawing and needs no
// lock: every worker is started by that thread, so it sees the count
// rise before a worker can draw, and a worker's last draw happens before
// its count falls.
bool drawsAlone() { return !ThreadInf::anyRunning() && platform::currentThreadId() == g_programThread; }

}  // namespace

uint16_t RandInf::getU16() {
    if (drawsAlone()) return stepU16();
    MotherLock guard(LOCK_RAND);
    return stepU16();
}

uint32_t RandInf::getU32() {
    if (drawsAlone()) return stepU32();
    MotherLock guard(LOCK_RAND);
    return stepU32();
}

uint16_t RandInf::stepU16() {
    ++m_steps;
    m_state = rotl2(scramble(m_state));
    return m_state;
}

uint32_t RandInf::stepU32() {
    m_steps += 2;
    uint16_t t1 = scramble(m_state);
    uint16_t t2 = scramble(rotl2(t1));
    m_state = rotl2(t2);
    return (static_cast<uint32_t>(t1) << 16) | t2;
}

float RandInf::getFloat() { return static_cast<float>(getU32() * (1.0 / 4294967296.0)); }

float RandInf::getFloatSigned() { return static_cast<float>(getU32() * (1.0 / 2147483648.0) - 1.0); }
