#pragma once
// The supervisor's shared state. Every engine component reads it through the
// one static instance `g_mother`; the scene switch and the supervisor tasks
// that create the game's scene objects live with the game (src/game/mother.cpp).

#include <cstdint>

#include "core/config.hpp"
#include "core/meklib.hpp"
#include "platform/system/sync.hpp"

// Lock numbers and what each guards (1, 4, 7 and 8 guard nothing).
enum LockId : int {
    LOCK_CHAIN = 0,   // task chains
    LOCK_FILE = 2,    // file access
    LOCK_LOG = 3,     // the log
    LOCK_SCENE = 5,   // scene switch and the clock
    LOCK_SUBTHREAD = 6,
    LOCK_SPRITE = 9,  // sprite lists
    LOCK_RAND = 10,   // random numbers
    LOCK_SOUND = 11,  // sound command queue
    LOCK_COUNT = 12,
};

// Flag word bits.
enum MotherFlag : uint32_t {
    MOTHER_DEVICE_RESET = 0x10,
    MOTHER_CLOSE_REQUEST = 0x80,
    MOTHER_DI_KEYBOARD = 0x400,
    MOTHER_DI_PAD = 0x800,
    MOTHER_LOCKS_LIVE = 0x8000,
};

struct MotherInf {
    uint32_t m_flags = 0;

    // The sub-thread that loads each stage; the task-chain shutdown stops it.
    ThreadInf m_subThread;

    // The configuration record, the image of kiro.cfg.
    ConfigInf m_config{};

    // Twelve recursive locks with their nesting depths. They are taken only
    // while the locks-live flag is set; before initLocks and after
    // deleteLocks, lock and unlock do nothing.
    platform::CriticalSection* m_locks[LOCK_COUNT] = {};
    int8_t m_lockDepth[LOCK_COUNT] = {};

    void initLocks();
    void deleteLocks();
    void lock(int n);
    void unlock(int n);
};

extern MotherInf g_mother;

// Holds lock n of the supervisor for the lifetime of the object.
class MotherLock {
public:
    explicit MotherLock(int n) : m_n(n) { g_mother.lock(n); }
    ~MotherLock() { g_mother.unlock(m_n); }
    MotherLock(const MotherLock&) = delete;
    MotherLock& operator=(const MotherLock&) = delete;

private:
    int m_n;
};
