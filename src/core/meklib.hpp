#pragma once
// Engine utilities: the text log, the random generators, frame timers and
// the game speed, easing, angles, the motion record, the menu cursor and
// worker threads.

#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/gfx/math.hpp"
#include "platform/system/thread.hpp"

// ---------------------------------------------------------------------------
// Formatted text

// A printf-style text in a buffer of N bytes: a longer result is cut to
// N - 1 characters, and the text always ends inside the buffer.
template <size_t N>
struct FormattedText {
    char text[N];

    [[gnu::format(printf, 2, 0)]] FormattedText(const char* format, va_list args) {
        text[0] = '\0';
        if (format) std::vsnprintf(text, N, format, args);
    }
};

// ---------------------------------------------------------------------------
// Log

// An in-memory text log, shown and written to ./log.txt at exit. Text that
// would not fit is dropped whole.
struct LogInf {
    static constexpr int kSize = 8192;

    char m_text[kSize] = {};
    char* m_cursor = m_text;
    uint8_t m_error = 0;

    constexpr LogInf() = default;
    LogInf(const LogInf&) = delete;  // the cursor points into m_text
    LogInf& operator=(const LogInf&) = delete;

    // printf-style appends under the log lock. One call formats at most
    // 8191 characters (printError 511); longer text is cut before the fit
    // test. printError also sets the error flag, even when the text is
    // dropped.
    [[gnu::format(printf, 2, 3)]] void print(const char* format, ...);
    [[gnu::format(printf, 2, 3)]] void printError(const char* format, ...);

    // Empties the text for an engine restart; the error flag stays.
    void clear();

    int length() const { return static_cast<int>(m_cursor - m_text); }

    // At exit: when not empty, appends the closing line, shows the text in
    // an error message box when the error flag is set, and writes it to
    // ./log.txt, replacing the file. An empty log writes nothing.
    void writeLog();

private:
    void append(const char* text, int length);
};

extern LogInf g_log;

// ---------------------------------------------------------------------------
// Random numbers

// The 16-bit generator. The game's generator g_rand is part of what a replay
// records, so the step rule and the order of draws are fixed. A step takes
// the random lock unless the program's own thread draws while no worker
// thread runs.
struct RandInf {
    uint16_t m_state = 0;
    int32_t m_steps = 0;

    void setSeed(uint16_t seed) { m_state = seed; }  // the step count stays
    uint16_t getU16();
    uint32_t getU32();
    float getFloat();        // [0, 1]
    float getFloatSigned();  // [-1, 1]

private:
    uint16_t stepU16();
    uint32_t stepU32();
};

extern RandInf g_rand;      // game logic; stored in replays
extern RandInf g_randFree;  // sprite scripts with the free-generator flag; not stored

// ---------------------------------------------------------------------------
// Frame timers and the game speed

struct GameSpeedInf {
    // The stage loader sets it on the supervisor's sub-thread while the main
    // thread's timers read it, so it is read and written whole, atomically.
    std::atomic<float> m_speed{1.0f};
    int32_t m_timerCount = 0;  // attached timers

    void reset() {
        m_speed = 1.0f;
        m_timerCount = 0;
    }
    void setSpeed(float speed) { m_speed = speed; }

    // What the timers and motions of this thread follow: the game speed, or
    // 1.0 while this thread steps a sprite that keeps its own speed. The
    // shared speed is never written for such a sprite, so a change made on
    // another thread meanwhile stands and no other thread counts at 1.0.
    float current() const { return s_ownSpeedDepth > 0 ? 1.0f : m_speed.load(); }

    // Held for the step of a sprite with its own speed.
    struct OwnSpeedScope {
        OwnSpeedScope() { ++s_ownSpeedDepth; }
        ~OwnSpeedScope() { --s_ownSpeedDepth; }
        OwnSpeedScope(const OwnSpeedScope&) = delete;
        OwnSpeedScope& operator=(const OwnSpeedScope&) = delete;
    };

private:
    static inline thread_local int32_t s_ownSpeedDepth = 0;
};

extern GameSpeedInf g_gameSpeed;

// A frame counter that follows a game-speed factor. It initialises itself on
// first use, so a zero-filled timer is ready. A timer reaches a value n in
// the frame where previous != current and current == n.
struct TimerInf {
    static constexpr int32_t kUnset = -999999;
    static constexpr uint32_t kInitialised = 0x1;

    int32_t m_previous = 0;
    int32_t m_current = 0;
    float m_currentF = 0.0f;
    GameSpeedInf* m_speed = nullptr;
    uint32_t m_flags = 0;

    void set(int32_t n);
    void reset();  // current 0, previous -1
    // Inline: every sprite steps one or two timers a frame, and most of
    // these calls are a test and an addition.
    inline int32_t step();
    inline int32_t add(float x);
    int32_t sub(float x) { return add(-x); }

    // The tests game objects make of a timer.
    bool isAtLeast(int32_t n) const { return m_current >= n; }
    bool isAt(int32_t n) const { return m_current == n; }
    bool changed() const { return m_previous != m_current; }
    int32_t current() const { return m_current; }
    int32_t previous() const { return m_previous; }
    float currentF() const { return m_currentF; }

private:
    void initialise() {
        if (!(m_flags & kInitialised)) firstUse();
    }
    void firstUse();
    // Close to 1 (above 0.99 and below 1.01) the timer counts whole frames,
    // so that float drift never skips or repeats a frame at normal speed.
    // Those speeds are the floats from kNormalLow to kNormalHigh, and their
    // bits the unsigned numbers between theirs: negative speeds and NaN lie
    // outside.
    static constexpr float kNormalLow = 0x1.fae148p-1f, kNormalHigh = 0x1.028f5cp+0f;
    static_assert(double{kNormalLow} > 0.99 && double{0x1.fae146p-1f} <= 0.99 && 0x1.fae146p-1f < kNormalLow);
    static_assert(double{kNormalHigh} < 1.01 && double{0x1.028f5ep+0f} >= 1.01 && 0x1.028f5ep+0f > kNormalHigh);
    bool atNormalSpeed() const {
        constexpr uint32_t low = std::bit_cast<uint32_t>(kNormalLow), high = std::bit_cast<uint32_t>(kNormalHigh);
        return std::bit_cast<uint32_t>(m_speed->current()) - low <= high - low;
    }
};

// ---------------------------------------------------------------------------
// Easing and angles

// Easing curve mode (0-15) of t in [0, 1]; unknown modes are linear.
float calcEase(int mode, float t);

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Wraps into [-pi, pi] for any angle within 34 turns (larger ones only in
// part).
float normalizeAngle(float a);
float addAngle(float a, float b);
float angleDiff(float a, float b);
platform::Vec2 polarToXY(float angle, float length);
platform::Vec2 rotate2D(platform::Vec2 v, float angle);

// ---------------------------------------------------------------------------
// Vector and angle helpers
//
// Every result is rounded to a 32-bit float; angles are radians.

// An integer triple: a colour's blue, green and red as the interpolators
// move them.
struct ColorBGR {
    int32_t blue;
    int32_t green;
    int32_t red;
};

// Float to int32 toward zero. NaN gives 0 and values beyond the range the
// nearest bound, so that numbers from data files never reach undefined
// conversions.
inline int32_t truncToInt32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;  // 2^31: the largest float below it is in range
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Sums, differences and products of 32-bit integers that scripts and data
// files supply, taken as a 32-bit register takes them (modulo 2^32): such a
// value may lie anywhere in its range, where a plain int32_t overflow would
// be undefined.
constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Asks the cache for every line of the bytes [from, to), a hint for a walk
// over records that lie apart in memory.
inline void prefetchBytes(const void* from, const void* to) {
    const char* const begin = static_cast<const char*>(from);
    const char* const end = static_cast<const char*>(to);
    for (const char* p = begin; p < end; p += 64) __builtin_prefetch(p);
    __builtin_prefetch(end - 1);
}

// In a set of bits kept as 64-bit words (bit k of the set is bit k % 64 of
// word k / 64), the first index from `from` on whose bit is set; 64 x Words
// when none is.
template <int32_t Words>
constexpr int32_t nextSetBit(const uint64_t (&bits)[Words], int32_t from) {
    for (int32_t w = from / 64; w < Words; ++w) {
        uint64_t word = bits[w];
        if (w == from / 64) word &= ~uint64_t{0} << (from % 64);
        if (word != 0) return w * 64 + std::countr_zero(word);
    }
    return 64 * Words;
}

int32_t TimerInf::step() {
    initialise();
    m_previous = m_current;
    if (atNormalSpeed()) {
        m_current = wrapAdd(m_current, 1);
        m_currentF += 1.0f;
    } else {
        m_currentF += m_speed->current();
        m_current = truncToInt32(m_currentF);
    }
    return m_current;
}

int32_t TimerInf::add(float x) {
    initialise();
    m_previous = m_current;
    if (atNormalSpeed())
        m_currentF += x;
    else
        m_currentF += m_speed->current() * x;
    m_current = truncToInt32(m_currentF);
    return m_current;
}

platform::Vec3 vec3Add(const platform::Vec3& a, const platform::Vec3& b);
platform::Vec2 vec3Add(const platform::Vec2& a, const platform::Vec2& b);
ColorBGR vec3Add(const ColorBGR& a, const ColorBGR& b);  // wrapping integer sums
platform::Vec3 vec3Sub(const platform::Vec3& a, const platform::Vec3& b);
platform::Vec2 vec3Sub(const platform::Vec2& a, const platform::Vec2& b);
ColorBGR vec3Sub(const ColorBGR& a, const ColorBGR& b);
void vec3AddTo(platform::Vec3* a, const platform::Vec3& b);
platform::Vec3 vec3Scale(const platform::Vec3& v, float s);
ColorBGR vec3Scale(const ColorBGR& v, float s);  // each product truncated
void vec3ScaleBy(platform::Vec3* v, float s);
platform::Vec3 vec3Divide(const platform::Vec3& v, float s);  // v x (1 / s)
float vec3LengthSq(const platform::Vec3& v);
float vec2LengthSq(const platform::Vec2& v);
float vec2Length(const platform::Vec2& v);
// v := s x v normalised (a zero vector stays zero).
void vec3SetLength(platform::Vec3* v, float s);
// The direction from a to b.
float angleToPoint(const platform::Vec3& a, const platform::Vec3& b);
float vec2Angle(const platform::Vec2& v);
float atan2Float(float y, float x);
// out.x, out.y := the polar offset; out.z is left alone.
void polarToXYPtr(platform::Vec3* out, float angle, float length);
void storeNormalizedAngle(float* out, float a);
// angle := normalizeAngle(angle + d), and angle - d.
void stepAngle(float* angle, float d);
void stepAngleBack(float* angle, float d);
// True when p lies outside the rectangle of width w and height h centred on
// (cx, cy); a point on an edge is inside.
bool isPointOutsideRect(const platform::Vec3& p, float cx, float cy, float w, float h);

float sinFloat(float x);
float cosFloat(float x);
float tanFloat(float x);
float acosFloat(float x);
float atanFloat(float x);
float sqrtFloat(float x);
float fabsFloat(float x);
// The truncated remainder x - trunc(x / y) x y, with the sign of x.
float fmodFloat(float x, float y);
void matrixIdentity(platform::Matrix* m);

// ---------------------------------------------------------------------------
// Motion

enum MoveFlag : uint32_t {
    MOVE_POLAR = 0x1,    // circling a centre
    MOVE_ELLIPSE = 0x2,  // the circle squeezed and turned
};

struct MoveInf {
    platform::Vec3 m_pos;
    platform::Vec3 m_vel;          // in polar mode the centre
    float m_speed = 0;        // in polar mode the angular speed
    float m_angle = 0;
    float m_radius = 0;
    float m_radiusSpeed = 0;
    float m_ellipseAngle = 0;
    float m_ellipseScaleX = 0;
    uint32_t m_flags = 0;

    void calcVelocity();
    void step();
    void stepPolar();

    // The angle wrapped twice, as the motion code wraps it.
    void setAngle(float a);
    float angle() const { return m_angle; }
    void setPos(const platform::Vec3& p) { m_pos = p; }
    const platform::Vec3& pos() const { return m_pos; }
    void setVelocity(const platform::Vec3& v) { m_vel = v; }
    const platform::Vec3& velocity() const { return m_vel; }
    void setSpeed(float s) { m_speed = s; }
    float speed() const { return m_speed; }
    void setFlags(uint32_t flags) { m_flags = flags; }  // MoveFlag bits
    uint32_t flags() const { return m_flags; }

private:
    void placePolar();
    void snap();
};

// ---------------------------------------------------------------------------
// Menu cursor

struct MenuCursorInf {
    static constexpr int kDepth = 16;

    int32_t m_index = 0;
    int32_t m_prevIndex = 0;
    int32_t m_count = 0;
    int32_t m_indexStack[kDepth] = {};
    int32_t m_countStack[kDepth] = {};
    int32_t m_depth = 0;
    int32_t m_disabled[kDepth] = {};
    int32_t m_wrap = 0;
    int32_t m_disabledCount = 0;

    void push();
    void pop();
    // Moves by delta past disabled entries, wrapping or stopping at the
    // ends; returns the new index.
    int32_t move(int32_t delta);

private:
    bool isDisabled(int32_t index) const;
};

// ---------------------------------------------------------------------------
// Worker threads

// One worker thread. Stopping is cooperative: stop raises the request and
// waits until the thread procedure notices it or simply finishes.
class ThreadInf {
public:
    ThreadInf() = default;
    virtual ~ThreadInf();
    ThreadInf(const ThreadInf&) = delete;
    ThreadInf& operator=(const ThreadInf&) = delete;

    // Stops any thread still held, then starts fn(arg) with the running
    // flag set and the stop request clear.
    void start(platform::ThreadProc fn, void* arg);
    // Raises the stop request and waits in 200-ms slices, for as long as it
    // takes; 1 when a thread was closed, 0 when there was none.
    int stop();
    // Whether a procedure started here is still running (counted from the
    // start until the procedure returns, whoever owns the thread).
    static bool anyRunning() { return s_running.load(std::memory_order_acquire) != 0; }

    platform::ThreadHandle* m_handle = nullptr;
    uint32_t m_id = 0;
    // Written by one side and read by the other.
    std::atomic<int32_t> m_stopRequest{0};
    std::atomic<int32_t> m_running{0};  // a procedure may clear it when done
    platform::ThreadProc m_func = nullptr;
    void* m_arg = nullptr;

private:
    static uint32_t run(void* self);
    static inline std::atomic<int32_t> s_running{0};
};
