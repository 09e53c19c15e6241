/*
 * Checks the numbered locks of MotherInf: they are inert before initLocks, may be taken again by
 * the thread that holds them, and shut out other threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/mother.hpp"

TEST(MotherLocks, DoNothingUntilLive) {
    MotherInf m;
    m.lock(LOCK_FILE);  // no sections yet: must not crash
    m.unlock(LOCK_FILE);
    EXPECT_EQ(m.m_lockDepth[LOCK_FILE], 0);
}

TEST(MotherLocks, NestAndCountDepth) {
    MotherInf m;
    m.initLocks();
    m.lock(LOCK_SPRITE);
    // The same thread takes it twice; a lock that did not nest would hang here.
    m.lock(LOCK_SPRITE);
    EXPECT_EQ(m.m_lockDepth[LOCK_SPRITE], 2);
    m.unlock(LOCK_SPRITE);
    m.unlock(LOCK_SPRITE);
    EXPECT_EQ(m.m_lockDepth[LOCK_SPRITE], 0);
    m.deleteLocks();
    EXPECT_FALSE(m.m_flags & MOTHER_LOCKS_LIVE);
}

TEST(MotherLocks, ExcludeOtherThreads) {
    MotherInf m;
    m.initLocks();
    std::atomic<int> counter{0};
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            m.lock(LOCK_RAND);
            // Load and store are separate steps, so without the lock two threads could read the
            // same value and lose a count. The atomic only keeps the test itself free of a data
            // race.
            int v = counter.load(std::memory_order_relaxed);
            counter.store(v + 1, std::memory_order_relaxed);
            m.unlock(LOCK_RAND);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter.load(), 20000);
    m.deleteLocks();
}
