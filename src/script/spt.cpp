/*
 * Interprets compiled script subs as timed instruction streams, with several contexts side by
 * side. A SptBaseInf is one context: placeAt() puts it at a sub, and execute() runs the
 * instructions whose time has come, on one byte stack that holds operands, locals and call frames.
 * SptInf owns the main context and a list of started ones, runs them in turn, and is asked for
 * variables and opcodes a context does not handle itself. An m_instrSize of 0 means that no
 * instruction is fetched, which tells a jump from ordinary progress. Faults end a context through
 * fault(), and run() then removes a started one.
 */
#include "script/spt.hpp"

#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "core/debuglog.hpp"
#include "core/meklib.hpp"

using namespace scpt;

namespace {

// Float to integer by truncation toward zero. NaN and values outside the
// integer range give the minimum integer, as the processor's own conversion
// does, instead of undefined behaviour.
int32_t truncToInt32OrMin(float f) {
    // The lower bound is the float next below -2^31, so a value above it is at least -2^31 and
    // fits. NaN fails the comparisons, which is why the test is written as a negation.
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
}

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Division and remainder by zero, and the one quotient that does not fit
// (minimum integer / -1), give 0 instead of stopping the program.
int32_t safeDiv(int32_t a, int32_t b) {
    if (b == 0 || (b == -1 && a == INT32_MIN)) return 0;
    return a / b;
}
int32_t safeMod(int32_t a, int32_t b) {
    if (b == 0 || (b == -1 && a == INT32_MIN)) return 0;
    return a % b;
}

}  // namespace

// ---------------------------------------------------------------------------
// SptBaseInf

SptBaseInf::SptBaseInf() {
    // Locals read before they are written must read the same in every run
    // (replays), so the stack starts cleared.
    std::memset(m_stack, 0, sizeof m_stack);
}

// A null m_image is what marks a context as ended: execute() then returns -1 and SptInf::run() can
// free it. The zero instruction size makes later argument reads give 0 instead of following the
// null image.
void SptBaseInf::end() {
    m_image = nullptr;
    m_imageSize = 0;
    m_file = -1;
    m_pos = 0;
    m_instrSize = 0;
    m_varMask = 0;
}

int SptBaseInf::fault() {
    end();
    return -1;
}

bool SptBaseInf::fetch() {
    // Tested by subtraction because m_pos plus a size could wrap. A successful fetch promises that
    // the whole instruction lies in the image, so the code after it reads header fields unchecked;
    // a size of at least one header also means that stepping over it moves forward.
    if (m_imageSize < kInstrHeaderSize || m_pos > m_imageSize - kInstrHeaderSize) return false;
    const uint16_t size = get16(m_image + m_pos + kInstrOffSize);
    if (size < kInstrHeaderSize || size > m_imageSize - m_pos) return false;
    m_instrSize = size;
    m_varMask = get16(m_image + m_pos + kInstrOffVarMask);
    return true;
}

const uint8_t* SptBaseInf::instruction() const {
    return m_instrSize != 0 ? m_image + m_pos : nullptr;
}

InstrHeader SptBaseInf::header() const {
    if (m_instrSize == 0) return InstrHeader{0, 0, 0, 0, 0, 0};
    return readInstrHeader(m_image + m_pos);
}

bool SptBaseInf::argBit(int i) const {
    // m_varMask is 0 while no instruction is fetched.
    return i >= 0 && i < kMaxVarArgs && ((m_varMask >> i) & 1) != 0;
}

uint32_t SptBaseInf::rawArg(uint32_t at) const {
    if (uint64_t{at} + 4 > m_instrSize) return 0;
    return get32(m_image + m_pos + at);
}

bool SptBaseInf::readStack(int64_t at, uint32_t* v) const {
    if (at < 0 || at > STACK_SIZE - 4) {
        *v = 0;
        return false;
    }
    std::memcpy(v, m_stack + at, 4);
    return true;
}

bool SptBaseInf::writeStack(int64_t at, uint32_t v) {
    if (at < 0 || at > STACK_SIZE - 4) return false;
    std::memcpy(m_stack + at, &v, 4);
    return true;
}

// --- the typed stack -------------------------------------------------------

int SptBaseInf::push(char tag, uint32_t bits) {
    // An entry takes 8 bytes, a word with the tag in its first byte and then the value: pushed at
    // 0, the value is at 4 and m_sp ends at 8. A full stack refuses the push and stays as it was.
    if (m_sp > STACK_SIZE - 8) return -1;
    if (tag != 0) m_stack[m_sp] = static_cast<uint8_t>(tag);
    m_sp += 4;
    writeStack(m_sp, bits);
    m_sp += 4;
    return 0;
}

int SptBaseInf::pushInt(int32_t v) {
    return push(kTagInt, static_cast<uint32_t>(v));
}

int SptBaseInf::pushFloat(float v) {
    return push(kTagFloat, bitsOf(v));
}

// Converts when the entry's tag and the wanted kind differ, so 2.9 pushed as a float pops as the
// integer 2. Other tags pass their bits through. An empty stack gives 0, which popInt() and
// popFloat() hand on without reporting the failure.
int SptBaseInf::pop(char kind, uint32_t* bits) {
    if (m_sp < 8) {
        *bits = 0;
        return -1;
    }
    uint32_t v;
    readStack(m_sp - 4, &v);
    const char tag = static_cast<char>(m_stack[m_sp - 8]);
    m_sp -= 8;
    if (tag == kTagFloat && kind == kTagInt) {
        v = static_cast<uint32_t>(truncToInt32OrMin(floatOf(v)));
    } else if (tag == kTagInt && kind == kTagFloat) {
        v = bitsOf(static_cast<float>(static_cast<int32_t>(v)));
    }
    *bits = v;
    return 0;
}

int32_t SptBaseInf::popInt() {
    uint32_t v;
    pop(kTagInt, &v);
    return static_cast<int32_t>(v);
}

float SptBaseInf::popFloat() {
    uint32_t v;
    pop(kTagFloat, &v);
    return floatOf(v);
}

// Reserves `bytes` of locals at the old stack pointer and saves the old frame base above them.
// With m_sp 28 and 8 bytes, locals lie at 28 and 32, the saved base goes to 36, m_sp becomes 40
// and m_fb 28. After a call the reserved bytes begin where the arguments were put, so those are
// the first locals.
int SptBaseInf::enterFrame(int32_t bytes) {
    const int64_t newSp = int64_t{m_sp} + bytes;
    if (newSp < 0 || newSp >= STACK_SIZE) return -1;
    const int32_t oldSp = m_sp;
    m_sp = static_cast<int32_t>(newSp);
    if (m_sp <= STACK_SIZE - 4) {
        writeStack(m_sp, static_cast<uint32_t>(m_fb));
        m_sp += 4;
    }
    m_fb = oldSp;
    return 0;
}

int SptBaseInf::leaveFrame() {
    // Undoes enterFrame(), which needs the saved base to be the top word: operands pushed since
    // then must have been popped. In the example there, the word at 36 goes back to m_fb and m_sp
    // returns to 28.
    const int32_t oldFb = m_fb;
    if (m_sp >= 4) {
        uint32_t v;
        readStack(m_sp - 4, &v);
        const int32_t fb = static_cast<int32_t>(v);
        // The saved frame base is a stack word the script can overwrite; one
        // that points outside the stack would let the next leave move the
        // stack pointer out of it, so the context ends instead.
        if (fb < 0 || fb > STACK_SIZE) return fault();
        m_fb = fb;
    }
    m_sp = oldFb;
    return 0;
}

int32_t* SptBaseInf::localAddress(int32_t offset) {
    const int64_t at = int64_t{m_fb} + offset;
    if (at < 0 || at > STACK_SIZE - 4 || (at & 3) != 0) return nullptr;
    return reinterpret_cast<int32_t*>(m_stack + at);
}

// --- variables and arguments ----------------------------------------------

int32_t SptBaseInf::getIntVar(int32_t ref) {
    // A reference of 0 or more is a byte offset from the frame base, kVarPop takes the top of the
    // stack, and other negative values are the owner's variables. A local outside the stack reads
    // as 0.
    if (ref >= 0) {
        uint32_t v;
        readStack(int64_t{m_fb} + ref, &v);
        return static_cast<int32_t>(v);
    }
    if (ref == kVarPop) return popInt();
    return m_owner != nullptr ? m_owner->getIntVar(ref) : 0;
}

float SptBaseInf::getFloatVar(float ref) {
    // Here the reference is itself stored as a float: 8.0 is the local at offset 8 and -1.0 pops.
    if (ref >= 0.0f) {
        uint32_t v;
        readStack(int64_t{m_fb} + truncToInt32OrMin(ref), &v);
        return floatOf(v);
    }
    if (ref == -1.0f) return popFloat();
    return m_owner != nullptr ? m_owner->getFloatVar(truncToInt32OrMin(ref)) : 0.0f;
}

// Resolves where a store will go, as a stack offset or an address from the owner, without writing.
// If neither can be had the slot stays empty and storeInt() drops the value.
SptBaseInf::Slot SptBaseInf::intSlot(int32_t ref) {
    Slot s;
    if (ref >= 0) {
        const int64_t at = int64_t{m_fb} + ref;
        if (at >= 0 && at <= STACK_SIZE - 4) s.stackAt = static_cast<int32_t>(at);
    } else if (m_owner != nullptr) {
        s.address = m_owner->getIntVarAddress(ref);
    }
    return s;
}

SptBaseInf::Slot SptBaseInf::floatSlot(float ref) {
    const int32_t r = truncToInt32OrMin(ref);
    Slot s;
    if (r >= 0) {
        const int64_t at = int64_t{m_fb} + r;
        if (at >= 0 && at <= STACK_SIZE - 4) s.stackAt = static_cast<int32_t>(at);
    } else if (m_owner != nullptr) {
        s.address = m_owner->getFloatVarAddress(r);
    }
    return s;
}

SptBaseInf::Slot SptBaseInf::intArgSlot(int i) {
    const uint32_t at = kInstrOffArgs + 4 * static_cast<uint32_t>(i);
    // A destination must be marked as a variable in the mask; a constant gives an empty slot.
    if (!argBit(i) || uint64_t{at} + 4 > m_instrSize) return Slot{};
    return intSlot(static_cast<int32_t>(rawArg(at)));
}

SptBaseInf::Slot SptBaseInf::floatArgSlot(int i) {
    const uint32_t at = kInstrOffArgs + 4 * static_cast<uint32_t>(i);
    if (!argBit(i) || uint64_t{at} + 4 > m_instrSize) return Slot{};
    return floatSlot(floatOf(rawArg(at)));
}

void SptBaseInf::storeInt(const Slot& s, int32_t v) {
    if (s.stackAt >= 0) {
        writeStack(s.stackAt, static_cast<uint32_t>(v));
    } else if (s.address != nullptr) {
        *static_cast<int32_t*>(s.address) = v;
    }
}

void SptBaseInf::storeFloat(const Slot& s, float v) {
    if (s.stackAt >= 0) {
        writeStack(s.stackAt, bitsOf(v));
    } else if (s.address != nullptr) {
        *static_cast<float*>(s.address) = v;
    }
}

void* SptBaseInf::slotAddress(const Slot& s) {
    if (s.stackAt >= 0) return (s.stackAt & 3) == 0 ? m_stack + s.stackAt : nullptr;
    return s.address;
}

int32_t SptBaseInf::getIntArgAt(uint32_t at, int maskBit) {
    // Without this test rawArg() would give 0, and with the mask bit set that 0 would be taken for
    // the local at offset 0.
    if (uint64_t{at} + 4 > m_instrSize) return 0;
    const int32_t raw = static_cast<int32_t>(rawArg(at));
    return argBit(maskBit) ? getIntVar(raw) : raw;
}

float SptBaseInf::getFloatArgAt(uint32_t at, int maskBit) {
    if (uint64_t{at} + 4 > m_instrSize) return 0.0f;
    const float raw = floatOf(rawArg(at));
    return argBit(maskBit) ? getFloatVar(raw) : raw;
}

int32_t SptBaseInf::getIntArg(int i) {
    if (i < 0) return 0;
    return getIntArgAt(kInstrOffArgs + 4 * static_cast<uint32_t>(i), i);
}

float SptBaseInf::getFloatArg(int i) {
    if (i < 0) return 0.0f;
    return getFloatArgAt(kInstrOffArgs + 4 * static_cast<uint32_t>(i), i);
}

int32_t* SptBaseInf::getIntArgAddress() {
    return static_cast<int32_t*>(slotAddress(intArgSlot(0)));
}

float* SptBaseInf::getFloatArgAddress(int i) {
    if (i < 0) return nullptr;
    return static_cast<float*>(slotAddress(floatArgSlot(i)));
}

int32_t* SptBaseInf::getIntVarAddress(int32_t ref) {
    return static_cast<int32_t*>(slotAddress(intSlot(ref)));
}

float* SptBaseInf::getFloatVarAddress(float ref) {
    return static_cast<float*>(slotAddress(floatSlot(ref)));
}

// A string is a length word followed by that many bytes, with a terminating zero required among
// them, so a length of 0 is refused. At 16 with length 8, the text starts at 20 and *next is 28.
// The pointer leads into the image and is not a copy.
const char* SptBaseInf::getStringArg(uint32_t at, uint32_t* next) const {
    if (uint64_t{at} + 4 > m_instrSize) return nullptr;
    const uint8_t* p = m_image + m_pos + at;
    const uint32_t length = get32(p);
    if (uint64_t{at} + 4 + length > m_instrSize) return nullptr;
    if (std::memchr(p + 4, 0, length) == nullptr) return nullptr;
    if (next != nullptr) *next = at + 4 + length;
    return reinterpret_cast<const char*>(p + 4);
}

// Reads `count` typed arguments from byte `at` of the current instruction,
// numbered from firstArg for the variable mask, resolving variables in this
// context, and hands each, converted to its destination kind, to sink(k,
// bits). false when they do not all lie inside the instruction.
template <class Sink>
bool SptBaseInf::readTypedArgs(uint32_t at, int firstArg, int count, Sink sink) {
    if (count <= 0) return true;
    // The whole range is checked before the first read, so a false result means no argument has
    // popped the stack.
    if (uint64_t{at} + uint64_t(count) * kTypedArgSize > m_instrSize) return false;
    for (int k = 0; k < count; ++k) {
        const uint32_t argAt = at + static_cast<uint32_t>(k) * kTypedArgSize;
        const uint8_t* p = m_image + m_pos + argAt;
        const char source = static_cast<char>(p[kTypedOffSource]);
        const bool toFloat = p[kTypedOffDest] == 'f';
        const uint32_t raw = get32(p + kTypedOffValue);
        const bool var = argBit(firstArg + k);
        // A source of 'f' or 'g' is a float and anything else an integer, while only 'f' as
        // destination asks for a float. An integer 3 with destination 'f' reaches the sink as the
        // bits of 3.0.
        if (source == 'f' || source == 'g') {
            const float v = var ? getFloatVar(floatOf(raw)) : floatOf(raw);
            sink(k, toFloat ? bitsOf(v) : static_cast<uint32_t>(truncToInt32OrMin(v)));
        } else {
            const int32_t v = var ? getIntVar(static_cast<int32_t>(raw)) : static_cast<int32_t>(raw);
            sink(k, toFloat ? bitsOf(static_cast<float>(v)) : static_cast<uint32_t>(v));
        }
    }
    return true;
}

// --- control flow ------------------------------------------------------------

void SptBaseInf::placeAt(const SptSubEntryInf* entry) {
    // Leaves the stack and m_time to the callers. Without an image the context is ended, and as
    // nothing is returned, setSub() and call() test m_image for that.
    const SptResourceInf* res = m_owner != nullptr ? m_owner->m_resource : nullptr;
    const uint8_t* image = res != nullptr ? res->image(entry->file) : nullptr;
    if (image == nullptr) {
        end();
        return;
    }
    m_image = image;
    m_imageSize = res->imageSize(entry->file);
    m_file = entry->file;
    m_pos = entry->offset + kSubHeaderSize;
    m_instrSize = 0;
    m_varMask = 0;
}

int SptBaseInf::setSub(const char* name) {
    const SptResourceInf* res = m_owner != nullptr ? m_owner->m_resource : nullptr;
    const SptSubEntryInf* entry = res != nullptr ? res->findSubEntry(name) : nullptr;
    if (entry == nullptr) return fault();
    placeAt(entry);
    return m_image != nullptr ? 0 : -1;
}

int SptBaseInf::jump() {
    // Offset and time are always constants: the mask is not consulted.
    const int64_t target = int64_t{m_pos} + static_cast<int32_t>(rawArg(kInstrOffArgs));
    // Both words are read before m_pos moves, because rawArg() reads relative to it. The offset
    // counts from the jump itself: at 200, -48 leads to 152. Setting the clock along with the
    // position lets a loop go back to earlier instructions and wait for them afresh.
    const int32_t time = static_cast<int32_t>(rawArg(kInstrOffArgs + 4));
    if (target < 0 || target >= m_imageSize) return fault();
    m_pos = static_cast<uint32_t>(target);
    m_instrSize = 0;
    m_varMask = 0;
    m_time = static_cast<float>(time);
    return 0;
}

void SptBaseInf::dropCallsAbove(int32_t at) {
    // Records whose words lie at or above `at` are being overwritten.
    while (m_callCount > 0 && m_calls[m_callCount - 1].at + FRAME_WORDS > at) --m_callCount;
}

// Builds a three-word call frame at s with the arguments above it, and leaves m_sp just past the
// frame. With s at 40 the frame fills 40 to 51 and the arguments begin at 52, where the callee's
// enterFrame() takes them in as locals. A failure ends the context.
int SptBaseInf::call() {
    uint32_t next = 0;
    const char* name = getStringArg(kInstrOffArgs, &next);
    const int32_t s = m_sp;
    if (name == nullptr || s > STACK_SIZE - FRAME_WORDS) return fault();
    const uint8_t argCount = m_image[m_pos + kInstrOffArgCount];

    // The arguments go above the call frame, where the callee's frame will
    // begin; reading them may pop values below s.
    const bool ok = readTypedArgs(next, 1, argCount - 1, [&](int k, uint32_t bits) {
        writeStack(int64_t{s} + FRAME_WORDS + 4 * k, bits);
    });
    if (!ok) return fault();

    // m_sp is saved only now, after the arguments have popped what they use, so those operands are
    // gone on return. ret() works from the record in m_calls, not from these words, which the
    // script can overwrite.
    writeStack(s, static_cast<uint32_t>(m_sp));
    writeStack(s + 4, bitsOf(m_time));
    writeStack(s + 8, m_pos);
    // Clearing overlapped records first keeps the positions in m_calls rising, which ret() relies
    // on when it searches from the top.
    dropCallsAbove(s);
    if (m_callCount >= MAX_CALLS) return fault();
    // m_pos is the call instruction itself; ret() fetches it again to learn its size.
    m_calls[m_callCount++] = {static_cast<int16_t>(s), static_cast<int16_t>(m_file), m_sp, m_time, m_pos};
    m_sp = s + FRAME_WORDS;

    const SptResourceInf* res = m_owner != nullptr ? m_owner->m_resource : nullptr;
    const SptSubEntryInf* entry = res != nullptr ? res->findSubEntry(name) : nullptr;
    if (entry == nullptr) {
        debugLog("script: call of a missing sub %s\n", name);
        return fault();
    }
    placeAt(entry);
    m_time = 0.0f;
    return m_image != nullptr ? 0 : -1;
}

int SptBaseInf::ret() {
    // Brings m_sp back to just above the call frame; on failure it has already ended the context.
    if (leaveFrame() != 0) return -1;
    if (m_sp == 0) return fault();
    // The call frame is the three words below the stack pointer. Only a
    // frame this context recorded at exactly that place is returned through;
    // anything else is a stack the script has broken, and the context ends.
    const int32_t at = m_sp - FRAME_WORDS;
    while (m_callCount > 0 && m_calls[m_callCount - 1].at > at) --m_callCount;
    if (at < 0 || m_callCount == 0 || m_calls[m_callCount - 1].at != at) return fault();
    const CallRecord r = m_calls[--m_callCount];
    m_sp = r.savedSp;
    m_time = r.time;
    // The record start() makes has file -1, so returning from a started sub ends its context.
    if (r.file < 0) return fault();

    const SptResourceInf* res = m_owner != nullptr ? m_owner->m_resource : nullptr;
    const uint8_t* image = res != nullptr ? res->image(r.file) : nullptr;
    if (image == nullptr) return fault();
    m_image = image;
    m_imageSize = res->imageSize(r.file);
    m_file = r.file;
    m_pos = r.offset;
    // Refetches the call to step over it: a call at 100 of size 24 resumes at 124.
    if (!fetch()) return fault();
    m_pos += m_instrSize;
    m_instrSize = 0;
    m_varMask = 0;
    return 0;
}

// Creates a context at the named sub, with typed arguments resolved in this context and written to
// the new one's stack. The new context takes over this one's rank mask. If it cannot be created,
// the starting context is ended.
int SptBaseInf::start(bool withId) {
    uint32_t next = 0;
    const char* name = getStringArg(kInstrOffArgs, &next);
    if (name == nullptr) return fault();
    int firstTyped = 1;
    int32_t id = -1;
    if (withId) {
        // The id is a plain word after the name and counts as argument 1 in the mask, which moves
        // the typed ones to 2.
        id = getIntArgAt(next, 1);
        next += 4;
        firstTyped = 2;
    }
    SptBaseInf* c = m_owner != nullptr ? m_owner->addContext(id, m_rankMask) : nullptr;
    if (c == nullptr) return fault();

    // The new context's stack: one zero word, a call frame without a return
    // address (returning from the sub ends the context), then the arguments.
    const uint8_t argCount = m_image[m_pos + kInstrOffArgCount];
    const bool ok = readTypedArgs(next, firstTyped, argCount - firstTyped, [&](int k, uint32_t bits) {
        c->writeStack(16 + 4 * int64_t{k}, bits);
    });
    if (!ok) return fault();
    c->writeStack(0, 0);
    c->writeStack(4, 4);
    c->writeStack(8, bitsOf(0.0f));
    c->writeStack(12, 0);
    // Mirrors the words just written: the frame is at 4, so m_sp is 4 + 12 = 16 and the arguments
    // begin there, as after call().
    c->m_calls[0] = {4, -1, 4, 0.0f, 0};
    c->m_callCount = 1;
    c->m_sp = 16;

    const SptSubEntryInf* entry = m_owner->m_resource != nullptr ? m_owner->m_resource->findSubEntry(name) : nullptr;
    if (entry == nullptr) {
        debugLog("script: start of a missing sub %s\n", name);
        return fault();
    }
    c->placeAt(entry);
    c->m_time = 0.0f;
    return 0;
}

int SptBaseInf::print() {
    // The text is never formatted: a format string from a script file could
    // read arguments that are not there. The typed arguments are still read,
    // since reading one may pop the stack.
    uint32_t next = 0;
    if (getStringArg(kInstrOffArgs, &next) == nullptr) return fault();
    const uint8_t argCount = m_image[m_pos + kInstrOffArgCount];
    if (!readTypedArgs(next, 1, argCount - 1, [](int, uint32_t) {})) return fault();
    return 0;
}

// --- the frame's budget ------------------------------------------------------

namespace {
int64_t s_frameStepsLeft = -1;  // -1: no budget open
}  // namespace

// Budgets nest: the outer count is put aside and comes back unchanged when this one ends. A
// negative request becomes 0, since a negative count means that no budget is open.
SptFrameBudget::SptFrameBudget(int64_t steps) : m_outer(s_frameStepsLeft) { s_frameStepsLeft = steps < 0 ? 0 : steps; }

SptFrameBudget::~SptFrameBudget() { s_frameStepsLeft = m_outer; }

int64_t SptFrameBudget::left() { return s_frameStepsLeft; }

bool SptFrameBudget::take() {
    if (s_frameStepsLeft < 0) return true;
    if (s_frameStepsLeft == 0) return false;
    --s_frameStepsLeft;
    return true;
}

// --- the main loop -----------------------------------------------------------

[[gnu::flatten]] int SptBaseInf::execute(float speed) {
    if (m_image == nullptr) return -1;
    // In the switch, `break` leads to the step past the instruction at the bottom, while
    // `continue` is for cases that have set m_pos themselves.
    for (int32_t steps = 0;; ++steps) {
        if (!fetch()) return fault();
        const uint8_t* in = m_image + m_pos;
        // Stops at the first instruction that is not yet due. With times 0, 0 and 10 and a speed
        // of 1, the first two run in the first call and the third in the eleventh. Written as a
        // negation, the test also stops on a NaN clock.
        if (!(static_cast<float>(getS32(in + kInstrOffTime)) <= m_time)) break;
        // Both limits count instructions skipped by rank as well, and running out ends the context
        // rather than pausing it.
        if (steps >= s_stepLimit || !SptFrameBudget::take()) return fault();
        if ((in[kInstrOffRankMask] & m_rankMask) == 0) {
            m_pos += m_instrSize;
            continue;
        }

        const int16_t op = static_cast<int16_t>(get16(in + kInstrOffOpcode));
        switch (op) {
        case OP_NOP:
            break;
        case OP_END:
            end();
            return -1;
        case OP_RETURN:
            if (ret() != 0) return -1;
            continue;
        case OP_CALL:
            if (call() != 0) return -1;
            continue;
        case OP_JUMP:
            if (jump() != 0) return -1;
            continue;
        case OP_JUMP_ZERO:
            if (popInt() == 0) {
                if (jump() != 0) return -1;
                continue;
            }
            break;
        case OP_JUMP_NONZERO:
            if (popInt() != 0) {
                if (jump() != 0) return -1;
                continue;
            }
            break;
        case OP_START:
        case OP_START_ID:
            if (start(op == OP_START_ID) != 0) return -1;
            break;
        case OP_KILL: {
            SptBaseInf* c = m_owner != nullptr ? m_owner->findContext(getIntArg(0)) : nullptr;
            if (c != nullptr) c->end();
            // A context that ends itself must leave at once, as its image is gone.
            if (c == this) return -1;
            break;
        }
        case OP_MARK_SET:
        case OP_MARK_CLEAR: {
            SptBaseInf* c = m_owner != nullptr ? m_owner->findContext(getIntArg(0)) : nullptr;
            if (c != nullptr) {
                if (op == OP_MARK_SET) {
                    c->m_markFlags |= 1u;
                } else {
                    c->m_markFlags &= ~1u;
                }
            }
            break;
        }
        case OP_MARK_VALUE: {
            const int32_t id = getIntArg(0);
            const int32_t value = getIntArg(1);
            SptBaseInf* c = m_owner != nullptr ? m_owner->findContext(id) : nullptr;
            if (c != nullptr) c->m_markValue = value;
            break;
        }
        case OP_KILL_ALL:
            if (m_owner != nullptr) m_owner->endAsyncContexts();
            if (m_image == nullptr) return -1;
            break;
        case OP_PRINT:
            if (print() != 0) return -1;
            break;
        case OP_FRAME_ENTER:
            enterFrame(getIntArg(0));
            break;
        case OP_FRAME_LEAVE:
            if (leaveFrame() != 0) return -1;
            break;
        case OP_PUSH_INT:
            pushInt(getIntArg(0));
            break;
        case OP_POP_INT: {
            // Popped even when the destination slot is empty, which keeps the stack balanced.
            const int32_t v = popInt();
            storeInt(intArgSlot(0), v);
            break;
        }
        case OP_PUSH_FLOAT:
            pushFloat(getFloatArg(0));
            break;
        case OP_POP_FLOAT: {
            const float v = popFloat();
            storeFloat(floatArgSlot(0), v);
            break;
        }

// The right operand was pushed last and pops first: 10, 3 and a subtraction leave 7. The two pops
// are separate statements because the order within one expression is not fixed.
#define SPT_INT_OP(code, expr)          \
    case code: {                        \
        const int32_t b = popInt();     \
        const int32_t a = popInt();     \
        pushInt(expr);                  \
        break;                          \
    }
#define SPT_FLOAT_OP(code, expr)        \
    case code: {                        \
        const float b = popFloat();     \
        const float a = popFloat();     \
        pushFloat(expr);                \
        break;                          \
    }
#define SPT_FLOAT_TEST(code, expr)      \
    case code: {                        \
        const float b = popFloat();     \
        const float a = popFloat();     \
        pushInt((expr) ? 1 : 0);        \
        break;                          \
    }
        // Integer sums, differences and products go through helpers because plain signed overflow
        // is undefined. OP_AND asks whether both are nonzero while OP_AND_BITS combines bits: 2
        // and 1 give 1 with the first and 0 with the second.
        SPT_INT_OP(OP_ADD_INT, wrapAdd(a, b))
        SPT_FLOAT_OP(OP_ADD_FLOAT, a + b)
        SPT_INT_OP(OP_SUB_INT, wrapSub(a, b))
        SPT_FLOAT_OP(OP_SUB_FLOAT, a - b)
        SPT_INT_OP(OP_MUL_INT, wrapMul(a, b))
        SPT_FLOAT_OP(OP_MUL_FLOAT, a * b)
        SPT_INT_OP(OP_DIV_INT, safeDiv(a, b))
        SPT_FLOAT_OP(OP_DIV_FLOAT, a / b)
        SPT_INT_OP(OP_MOD_INT, safeMod(a, b))
        SPT_INT_OP(OP_EQ_INT, a == b ? 1 : 0)
        SPT_FLOAT_TEST(OP_EQ_FLOAT, a == b)
        SPT_INT_OP(OP_NE_INT, a != b ? 1 : 0)
        SPT_FLOAT_TEST(OP_NE_FLOAT, a != b)
        SPT_INT_OP(OP_LT_INT, a < b ? 1 : 0)
        SPT_FLOAT_TEST(OP_LT_FLOAT, a < b)
        SPT_INT_OP(OP_LE_INT, a <= b ? 1 : 0)
        SPT_FLOAT_TEST(OP_LE_FLOAT, a <= b)
        SPT_INT_OP(OP_GT_INT, a > b ? 1 : 0)
        SPT_FLOAT_TEST(OP_GT_FLOAT, a > b)
        SPT_INT_OP(OP_GE_INT, a >= b ? 1 : 0)
        SPT_FLOAT_TEST(OP_GE_FLOAT, a >= b)
        SPT_INT_OP(OP_OR, (a != 0 || b != 0) ? 1 : 0)
        SPT_INT_OP(OP_AND, (a != 0 && b != 0) ? 1 : 0)
        SPT_INT_OP(OP_XOR_BITS, a ^ b)
        SPT_INT_OP(OP_OR_BITS, a | b)
        SPT_INT_OP(OP_AND_BITS, a & b)
#undef SPT_INT_OP
#undef SPT_FLOAT_OP
#undef SPT_FLOAT_TEST

        case OP_NOT_INT:
            pushInt(popInt() == 0 ? 1 : 0);
            break;
        case OP_NOT_FLOAT:
            pushInt(popFloat() == 0.0f ? 1 : 0);
            break;
        // Pushes the value from before the decrement: a counter of 3 followed by a jump on nonzero
        // jumps three times and ends at -1.
        case OP_DEC: {
            const int32_t v = getIntArg(0);
            storeInt(intArgSlot(0), wrapSub(v, 1));
            pushInt(v);
            break;
        }
        case OP_SIN:
            pushFloat(std::sin(popFloat()));
            break;
        case OP_COS:
            pushFloat(std::cos(popFloat()));
            break;
        case OP_POLAR: {
            // Arguments are resolved in their stored order.
            const Slot x = floatArgSlot(0);
            const Slot y = floatArgSlot(1);
            const float angle = normalizeAngle(getFloatArg(2));
            // Both inputs are read before either store, so an output may be the same variable as
            // an input.
            const float length = getFloatArg(3);
            storeFloat(x, length * std::cos(angle));
            storeFloat(y, length * std::sin(angle));
            break;
        }
        case OP_WRAP_ANGLE: {
            const float v = getFloatArg(0);
            storeFloat(floatArgSlot(0), normalizeAngle(v));
            break;
        }
        // Turns the clock back: at time 10 a wait of 30 gives -20, and an instruction timed 10
        // comes due after 30 more.
        case OP_WAIT:
            m_time -= static_cast<float>(getIntArg(0));
            break;
        case OP_NEG_INT:
            pushInt(wrapSub(0, popInt()));
            break;
        case OP_NEG_FLOAT:
            pushFloat(-popFloat());
            break;
        case OP_SQUARE_SUM: {
            const Slot out = floatArgSlot(0);
            // Each argument is read once, so a popped one is popped once.
            const float x = getFloatArg(1);
            const float y = getFloatArg(2);
            storeFloat(out, x * x + y * y);
            break;
        }
        case OP_ANGLE_TO: {
            const Slot out = floatArgSlot(0);
            const float x1 = getFloatArg(1);
            const float y1 = getFloatArg(2);
            const float x2 = getFloatArg(3);
            const float y2 = getFloatArg(4);
            storeFloat(out, std::atan2(y2 - y1, x2 - x1));
            break;
        }
        case OP_SQRT:
            pushFloat(std::sqrt(popFloat()));
            break;
        case OP_ANGLE_DIFF: {
            const Slot out = floatArgSlot(0);
            const float a = getFloatArg(1);
            const float b = getFloatArg(2);
            float d = b - a;
            // One correction is enough for angles within -pi..pi and gives the shorter way round:
            // from 3.0 to -3.0 the difference of -6.0 becomes about 0.28.
            if (d > kPi) {
                d -= kTwoPi;
            } else if (d < -kPi) {
                d += kTwoPi;
            }
            storeFloat(out, d);
            break;
        }
        default:
            // Opcodes not handled above go to the owner. A result of -1 holds the context:
            // execute() moves neither m_pos nor m_time on, so the same instruction runs again on
            // the next call.
            if (m_owner != nullptr) {
                if (m_owner->runInstruction() == -1) return 0;
                // The owner may have ended or moved this context.
                if (m_image == nullptr) return -1;
                // Zero means the owner has moved this context to another place, whose first
                // instruction must not be stepped over.
                if (m_instrSize == 0) continue;
            }
            break;
        }
        m_pos += m_instrSize;
    }
    m_time += speed;
    return 0;
}

// ---------------------------------------------------------------------------
// SptInf

struct SptInf::AsyncNode : SptLinkInf {
    // Link and context share one allocation. The casts from SptLinkInf to AsyncNode hold for nodes
    // behind m_head but not for m_head itself.
    SptBaseInf ctx;
};

// Null when memory runs out. A missing sub does not show here: the main context is left ended and
// the first run() returns -1. The caller owns the object.
SptInf* SptInf::create(SptResourceInf* resource, const char* name) {
    return new (std::nothrow) SptInf(resource, name);
}

SptInf::SptInf() : m_current(&m_main) {
    m_head.context = &m_main;
    initContext();
}

SptInf::SptInf(SptResourceInf* resource, const char* name) : SptInf() {
    m_resource = resource;
    setMainSub(name);
}

SptInf::~SptInf() {
    // Cleared so that freeContexts() deletes the nodes instead of only ending them.
    m_running = false;
    freeContexts();
}

// The defaults of this and the four functions below add no opcodes or variables: an unknown
// instruction is stepped over, reads give 0 and stores are dropped for lack of an address.
int SptInf::runInstruction() {
    return 0;
}

int32_t SptInf::getIntVar(int32_t) {
    return 0;
}

int32_t* SptInf::getIntVarAddress(int32_t) {
    return nullptr;
}

float SptInf::getFloatVar(int32_t) {
    return 0.0f;
}

float* SptInf::getFloatVarAddress(int32_t) {
    return nullptr;
}

// Leaves the main context without a sub, so setMainSub() has to follow before run() can succeed.
void SptInf::initContext() {
    freeContexts();
    m_main.m_markFlags &= ~1u;
    m_main.m_time = 0.0f;
    m_main.end();
    m_main.m_owner = this;
    m_main.m_id = -1;
    m_main.m_markValue = 0;
    m_current = &m_main;
}

void SptInf::prefetch() const {
    // Covers the span from m_main.m_time through m_running, so it depends on the order in which
    // the members are declared.
    prefetchBytes(&m_main.m_time, &m_running + 1);
}

int SptInf::setMainSub(const char* name) {
    m_main.m_time = 0.0f;
    return m_main.setSub(name);
}

// Ids need not be unique: the main context is tried first, then the newest. Contexts started
// without an id have -1, like the main one after initContext(), so -1 finds the main context.
SptBaseInf* SptInf::findContext(int32_t id) {
    if (m_main.m_id == id) return &m_main;
    for (SptLinkInf* n = m_head.next; n != nullptr; n = n->next) {
        if (n->context->m_id == id) return n->context;
    }
    return nullptr;
}

// The list owns the new context, which has no sub yet; the caller places it. Null at the limit or
// when memory runs out.
SptBaseInf* SptInf::addContext(int32_t id, uint8_t rankMask) {
    if (m_asyncCount >= MAX_ASYNC_CONTEXTS) return nullptr;
    AsyncNode* node = new (std::nothrow) AsyncNode;
    if (node == nullptr) return nullptr;
    node->context = &node->ctx;
    node->ctx.m_owner = this;
    node->ctx.m_id = id;
    node->ctx.m_rankMask = rankMask;
    // Directly behind the head: newer contexts run before older ones.
    node->prev = &m_head;
    node->next = m_head.next;
    if (m_head.next != nullptr) m_head.next->prev = node;
    m_head.next = node;
    ++m_asyncCount;
    return &node->ctx;
}

// The nodes stay linked until the walk in run() or freeContexts() frees them.
void SptInf::endAsyncContexts() {
    for (SptLinkInf* n = m_head.next; n != nullptr; n = n->next) n->context->end();
}

void SptInf::freeContexts() {
    if (m_running) {
        // Called from inside a run (by an owner's instruction): the walk
        // still holds the next node, so the contexts are only ended here and
        // freed by the walk.
        endAsyncContexts();
        return;
    }
    SptLinkInf* n = m_head.next;
    while (n != nullptr) {
        SptLinkInf* next = n->next;
        delete static_cast<AsyncNode*>(n);
        n = next;
    }
    m_head.next = nullptr;
    m_asyncCount = 0;
}

int SptInf::run(float speed) {
    // Outside a frame's shared budget the instance's own run has one.
    std::optional<SptFrameBudget> own;
    if (SptFrameBudget::left() < 0) own.emplace();
    m_running = true;
    // Contexts linked during this run sit in front of `next` and are not
    // visited: a new context first runs in the next frame.
    SptLinkInf* next = m_head.next;
    m_current = &m_main;
    // When the main context ends, the started ones are not run and stay linked for freeContexts().
    if (m_main.execute(speed) != 0) {
        m_running = false;
        return -1;
    }
    for (SptLinkInf* n = next; n != nullptr; n = next) {
        next = n->next;
        m_current = n->context;
        if (n->context->execute(speed) != 0) {
            // prev is read here, not remembered from the walk, because a context started meanwhile
            // may have been linked in front of n.
            n->prev->next = n->next;
            if (n->next != nullptr) n->next->prev = n->prev;
            delete static_cast<AsyncNode*>(n);
            --m_asyncCount;
        }
    }
    // Would otherwise point at the last context visited, which may be deleted.
    m_current = &m_main;
    m_running = false;
    return 0;
}
