// The supervisor's twelve locks. They live with the engine core because the
// task chains, the log, the sprite manager and the sound queue take them.
#include "core/mother.hpp"

MotherInf g_mother;

void MotherInf::initLocks() {
    for (int i = 0; i < LOCK_COUNT; ++i) {
        m_locks[i] = new platform::CriticalSection();
        m_lockDepth[i] = 0;
    }
    m_flags |= MOTHER_LOCKS_LIVE;
}

void MotherInf::deleteLocks() {
    clearFlag(MOTHER_LOCKS_LIVE);
    for (int i = 0; i < LOCK_COUNT; ++i) {
        delete m_locks[i];
        m_locks[i] = nullptr;
        m_lockDepth[i] = 0;
    }
}

void MotherInf::lock(int n) {
    if (!hasFlag(MOTHER_LOCKS_LIVE) || n < 0 || n >= LOCK_COUNT) return;
    m_locks[n]->enter();
    ++m_lockDepth[n];
}

void MotherInf::unlock(int n) {
    if (!hasFlag(MOTHER_LOCKS_LIVE) || n < 0 || n >= LOCK_COUNT) return;
    --m_lockDepth[n];
    m_locks[n]->leave();
}
