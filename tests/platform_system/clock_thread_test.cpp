#include <gtest/gtest.h>

#include <atomic>

#include "platform/system/clock.hpp"
#include "platform/system/thread.hpp"

using namespace platform;

TEST(Clock, SleepAdvancesBothClocks) {
    ASSERT_GT(perfFrequency(), 0u);
    uint64_t c0 = perfCounter();
    uint32_t t0 = tickCountMs();
    sleepMs(30);
    uint64_t c1 = perfCounter();
    uint32_t t1 = tickCountMs();
    // Differences in uint32_t arithmetic survive a wrap of the tick count.
    EXPECT_GE(static_cast<uint32_t>(t1 - t0), 29u);
    EXPECT_GE((c1 - c0) * 1000 / perfFrequency(), 29u);
}

namespace {
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<uint32_t> seenId{0};
};

uint32_t waitForGate(void* arg) {
    auto* g = static_cast<Gate*>(arg);
    g->seenId = currentThreadId();
    while (!g->open) sleepMs(1);
    return 42;
}
}  // namespace

TEST(Thread, TimedWaitExitCodeAndIds) {
    Gate gate;
    uint32_t id = 0;
    ThreadHandle* t = startThread(waitForGate, &gate, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, currentThreadId());

    EXPECT_FALSE(waitThread(t, 20));  // still blocked on the gate
    uint32_t code = 0;
    EXPECT_FALSE(threadExitCode(t, &code));

    gate.open = true;
    EXPECT_TRUE(waitThread(t, kWaitInfinite));
    EXPECT_TRUE(threadExitCode(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(gate.seenId.load(), id);  // the thread sees the id it was given
    EXPECT_TRUE(closeThread(t));
    EXPECT_EQ(currentThreadId(), currentThreadId());
}

TEST(Thread, ClosingARunningThreadLetsItFinish) {
    static Gate gate;  // outlives the test: the detached thread still reads it
    ThreadHandle* t = startThread(waitForGate, &gate, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(closeThread(t));
    gate.open = true;
    sleepMs(20);  // the thread ends on its own; ASan flags a write to freed state
    EXPECT_FALSE(closeThread(nullptr));
    EXPECT_EQ(startThread(nullptr, nullptr, nullptr), nullptr);
}
