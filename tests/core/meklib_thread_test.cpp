/*
 * Checks the start and stop protocol of ThreadInf against real threads. Each worker gets a Job,
 * whose atomic counters tell the test how far it came; one kind polls the stop request, the other
 * sleeps through it. stop must raise the request, wait for the worker's end and only then clear
 * the handle and function.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "core/meklib.hpp"
#include "platform/system/clock.hpp"

namespace {

struct Job {
    ThreadInf* thread;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> sawStop{0};
    int ignoreForMs = 0;  // > 0: work this long whatever the stop request says
};

// Ends only once a stop is requested, so sawStop proves that the request reached the worker.
uint32_t cooperative(void* arg) {
    auto* j = static_cast<Job*>(arg);
    ++j->started;
    while (!j->thread->m_stopRequest) platform::sleepMs(1);
    ++j->sawStop;
    ++j->finished;
    return 0;
}

uint32_t stubborn(void* arg) {
    auto* j = static_cast<Job*>(arg);
    ++j->started;
    platform::sleepMs(static_cast<uint32_t>(j->ignoreForMs));
    ++j->finished;
    return 0;
}

TEST(ThreadInf, StopWithoutThreadReturnsZero) {
    ThreadInf t;
    EXPECT_EQ(t.stop(), 0);
    EXPECT_EQ(t.m_running, 0);
}

TEST(ThreadInf, StopRaisesTheRequestAndWaits) {
    ThreadInf t;
    Job job{&t};
    t.start(cooperative, &job);
    EXPECT_EQ(t.m_running, 1);
    EXPECT_EQ(t.m_stopRequest, 0);
    EXPECT_NE(t.m_handle, nullptr);
    EXPECT_EQ(t.m_func, cooperative);
    // The worker need not have begun yet; it still runs, finds the request raised and counts it
    // before stop returns.
    EXPECT_EQ(t.stop(), 1);
    EXPECT_EQ(job.sawStop, 1);
    EXPECT_EQ(t.m_running, 0);
    EXPECT_EQ(t.m_handle, nullptr);
    EXPECT_EQ(t.m_func, nullptr);
    EXPECT_EQ(t.stop(), 0);
}

TEST(ThreadInf, StopWaitsForAThreadThatIgnoresTheRequest) {
    ThreadInf t;
    Job job{&t};
    job.ignoreForMs = 450;  // beyond two 200-ms slices
    t.start(stubborn, &job);
    while (!job.started) platform::sleepMs(1);
    EXPECT_EQ(t.stop(), 1);
    EXPECT_EQ(job.finished, 1);  // it ended by itself before stop returned
}

TEST(ThreadInf, StartingAgainStopsTheFirstThread) {
    ThreadInf t;
    Job first{&t}, second{&t};
    t.start(cooperative, &first);
    while (!first.started) platform::sleepMs(1);
    t.start(cooperative, &second);
    EXPECT_EQ(first.finished, 1);  // waited for before the second started
    EXPECT_EQ(t.m_running, 1);
    // The request that ended the first worker must be lowered again, or the second would quit at
    // once.
    EXPECT_EQ(t.m_stopRequest, 0);
    while (!second.started) platform::sleepMs(1);
    EXPECT_EQ(second.finished, 0);
}  // the destructor stops the second

TEST(ThreadInf, ProcedureMayClearItsRunningFlag) {
    ThreadInf t;
    t.start([](void* arg) -> uint32_t {
        static_cast<ThreadInf*>(arg)->m_running = 0;  // "work done"
        return 0;
    }, &t);
    while (t.m_running) platform::sleepMs(1);
    // The result follows the thread that was started, not m_running, which the procedure has
    // already cleared.
    EXPECT_EQ(t.stop(), 1);
}

}  // namespace
