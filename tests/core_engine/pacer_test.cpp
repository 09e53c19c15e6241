// The frame and its pacers, on the null device with a fake clock.
#include "support/engine_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gfx/test_hooks.hpp"

namespace enginetest {
namespace {

class PacerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        addCountingTasks();
        g_window.m_frameSkipCount = -4;
    }
};

TEST_F(PacerTest, FirstPictureInTheFifthFrameThenEveryFrameSkipPlusOne) {
    struct Case {
        uint8_t frameSkip;
        int frames;
        int pictures;
    };
    // The counter starts at -4: the first four frames are never drawn, the
    // fifth is with frame skip 0; then one picture per frame-skip + 1.
    for (Case c : {Case{0, 4, 0}, Case{0, 5, 1}, Case{0, 10, 6}, Case{2, 6, 0}, Case{2, 7, 1}, Case{2, 13, 3},
                   Case{1, 9, 2}}) {
        SCOPED_TRACE(testing::Message() << "frame skip " << int(c.frameSkip) << ", " << c.frames << " frames");
        calcRuns = drawRuns = 0;
        device().presents = 0;
        g_window.m_frameSkipCount = -4;
        g_mother.m_config.m_frameSkip = c.frameSkip;
        for (int i = 0; i < c.frames; ++i) ASSERT_EQ(runOneFrame(presentTimer), 0);
        EXPECT_EQ(calcRuns, c.frames);
        EXPECT_EQ(drawRuns, c.pictures);
        EXPECT_EQ(device().presents, c.pictures);
    }
}

TEST_F(PacerTest, CalcChainEndsOrRestartsTheProgram) {
    struct Case {
        int32_t code;
        int32_t result;
    };
    for (Case c : {Case{CHAIN_QUIT, 1}, Case{CHAIN_RESTART, 2}, Case{CHAIN_END_PASS, 0}}) {
        funcChainInf* task = g_funcCtrl->addCalcTask([](void* owner) { return *static_cast<int32_t*>(owner); },
                                                     &c.code, 1);
        EXPECT_EQ(runOneFrame(presentTimer), c.result) << "code " << c.code;
        g_funcCtrl->deleteChain(task);
    }
}

TEST_F(PacerTest, TimerPacerWokenLateRunsOneFrameAndMovesTheDeadlinePastNow) {
    g_window.m_deadline = 1.0;
    g_window.m_prevFrameStart = 1.0;
    FakeClock::now = 1.05;
    EXPECT_EQ(runFrameTimer(), 0);
    EXPECT_EQ(calcRuns, 1);
    EXPECT_GE(g_window.m_deadline, FakeClock::now);
    EXPECT_GE(g_window.m_deadline - 1.0, 2 * kFrameTime);
    // Whole steps of a frame: the missed frames are dropped, not caught up.
    const double steps = (g_window.m_deadline - 1.0) / kFrameTime;
    EXPECT_NEAR(steps, std::round(steps), 1e-9);
    EXPECT_EQ(runFrameTimer(), 0);
    EXPECT_EQ(calcRuns, 1);
}

TEST_F(PacerTest, TimerPacerSleepsOneMillisecondWhileTimeRemains) {
    g_window.m_deadline = 1.010;
    g_window.m_prevFrameStart = 1.0;
    EXPECT_EQ(runFrameTimer(), 0);
    EXPECT_EQ(calcRuns, 0);
    EXPECT_EQ(FakeClock::sleeps, std::vector<uint32_t>{1});
    // Less than 1.5 ms left: no 1-ms sleep, and still no frame before the
    // deadline; the rest is slept to just past it (1 ms and 1 us here), in
    // steps of at most 1 ms.
    FakeClock::sleeps.clear();
    FakeClock::now = 1.009;
    EXPECT_EQ(runFrameTimer(), 0);
    EXPECT_TRUE(FakeClock::sleeps.empty());
    EXPECT_EQ(calcRuns, 0);
    ASSERT_EQ(FakeClock::sleepsUs.size(), 1u);
    EXPECT_EQ(FakeClock::sleepsUs[0], 1000u);
    FakeClock::sleepsUs.clear();
    FakeClock::now = 1.0096;  // 0.4 ms left: 401 us
    EXPECT_EQ(runFrameTimer(), 0);
    EXPECT_EQ(calcRuns, 0);
    ASSERT_EQ(FakeClock::sleepsUs.size(), 1u);
    EXPECT_NEAR(static_cast<double>(FakeClock::sleepsUs[0]), 401.0, 1.0);
    EXPECT_GT(FakeClock::now, g_window.m_deadline);
    FakeClock::now = 1.0101;
    EXPECT_EQ(runFrameTimer(), 0);
    EXPECT_EQ(calcRuns, 1);
    EXPECT_NEAR(g_window.m_deadline, 1.010 + kFrameTime, 1e-12);
}

TEST_F(PacerTest, TimerPacerTakesTheClockAsDeadlineWhenItRunsBackwards) {
    g_window.m_deadline = 5.0;
    g_window.m_prevFrameStart = 4.0;
    FakeClock::now = 2.0;
    runFrameTimer();
    EXPECT_EQ(g_window.m_deadline, 2.0);
    EXPECT_EQ(g_window.m_prevFrameStart, 2.0);
}

TEST(AdaptiveSleep, RisesAfterFifteenFramesOfSlackAndFallsAtOnce) {
    AdaptiveSleepInf r{12, 5, 0};
    for (int i = 0; i < 14; ++i) adaptSleep(r, 9);
    EXPECT_EQ(r.m_sleep, 5);
    EXPECT_EQ(r.m_streak, 14);
    adaptSleep(r, 9);
    EXPECT_EQ(r.m_sleep, 6);
    EXPECT_EQ(r.m_streak, 0);
    adaptSleep(r, 2);
    EXPECT_EQ(r.m_sleep, 2);
    EXPECT_EQ(r.m_streak, 0);
    adaptSleep(r, -4);
    EXPECT_EQ(r.m_sleep, 0);
    // Never beyond the limit.
    AdaptiveSleepInf top{8, 8, 0};
    for (int i = 0; i < 30; ++i) adaptSleep(top, 20);
    EXPECT_EQ(top.m_sleep, 8);
}

TEST_F(PacerTest, AsyncPresentLateSkipsTheWaitAndSleepsItsRecord) {
    g_window.m_pacingClass = 1;
    g_window.m_sleep[1] = {12, 6, 0};
    g_window.m_presentStart = 0.9;  // 100 ms ago: late
    g_window.m_lastPresentEnd = 0.99;
    presentAsync();
    // Slack (0.99 + 1/60 - 1.0) * 1000 - 2.5 = 4: the record falls to 4,
    // then the late present takes 1 more.
    EXPECT_EQ(g_window.m_slack, 4);
    EXPECT_EQ(g_window.m_sleep[1].m_sleep, 3);
    EXPECT_EQ(FakeClock::sleeps, std::vector<uint32_t>{3});
    EXPECT_EQ(device().presents, 1);
    EXPECT_DOUBLE_EQ(g_window.m_presentStart, 1.0);
    EXPECT_DOUBLE_EQ(g_window.m_lastPresentEnd, 1.003);
    EXPECT_EQ(g_window.m_sleep[0].m_sleep, 0);
}

TEST_F(PacerTest, AsyncPresentEarlySleepsUntilThirteenMilliseconds) {
    g_window.m_sleep[0] = {15, 0, 0};
    g_window.m_presentStart = 0.9955;
    g_window.m_lastPresentEnd = 0.9955;
    presentAsync();
    // 4.5 ms since the last present start: sleeps until 13 ms have passed,
    // in whole milliseconds (8.5 -> 9), in one go as the clock allows; the
    // record's sleep of 0 adds none after the present.
    EXPECT_EQ(FakeClock::sleeps, std::vector<uint32_t>{9});
    EXPECT_GE(FakeClock::now - 0.9955, kAsyncSleepFloor);
    EXPECT_EQ(device().presents, 1);
}

TEST_F(PacerTest, VsyncNormalLatencySleepsUntilShortlyBeforeTheNextMark) {
    struct Case {
        uint8_t latency;
        double sinceLastPresent;
        std::vector<uint32_t> sleeps;
    };
    // (1/60 - 0.005) * 1000 - 3.5 = 8.17: 8 ms.
    for (const Case& c : {Case{1, 0.005, {8}}, Case{1, 0.015, {}}, Case{1, 0.020, {}}, Case{0, 0.005, {}}}) {
        SCOPED_TRACE(testing::Message() << "latency " << int(c.latency) << ", " << c.sinceLastPresent);
        FakeClock::sleeps.clear();
        g_mother.m_config.m_latency = c.latency;
        g_window.m_lastPresentEnd = FakeClock::now - c.sinceLastPresent;
        presentVsync();
        EXPECT_EQ(FakeClock::sleeps, c.sleeps);
    }
}

TEST_F(PacerTest, PacerChoiceFollowsTheAsyncBitTheIntervalAndFrameSkip) {
    struct Case {
        bool async;
        platform::PresentInterval interval;
        uint8_t frameSkip;
        Pacer pacer;
    };
    using I = platform::PresentInterval;
    for (Case c : {Case{true, I::One, 0, Pacer::Async}, Case{false, I::One, 0, Pacer::Vsync},
                   Case{false, I::One, 1, Pacer::Timer}, Case{false, I::Immediate, 0, Pacer::Timer},
                   Case{true, I::Immediate, 2, Pacer::Async}}) {
        g_window.m_modeFlags = c.async ? uint32_t{WMODE_ASYNC} : 0u;
        g_mother.m_presentParams.interval = c.interval;
        g_mother.m_config.m_frameSkip = c.frameSkip;
        EXPECT_EQ(choosePacer(), c.pacer);
    }
}

// The frame loop for 6,000 frames of 3 ms of work under one pacer, on the
// fake clock, with the device's refresh on the same clock (nanoseconds), and
// every sleep, the pacer's and the device's, waking late by the next value of
// `lateness` (milliseconds, in turn). The mean period between frame starts is
// the refresh whatever the late wake-ups, as long as none is a whole frame:
// each wait goes to a deadline on a fixed grid, not to one measured from a
// late moment. No refresh is lost either: a lost one shows as a period of
// two refreshes less a late wake-up, over 25 ms.
class LatePacerTest : public EngineTest {
protected:
    static inline std::vector<double> lateness;
    static inline size_t nextLate = 0;
    static inline std::vector<double> frameStarts;

    // Every reading of the clock takes a microsecond, as a pass of the loop
    // takes time.
    static double read() { return FakeClock::now += 1e-6; }
    static double wakeLate() { return lateness.empty() ? 0.0 : lateness[nextLate++ % lateness.size()] / 1000.0; }
    static uint64_t counter() { return static_cast<uint64_t>(std::llround(FakeClock::now * 1e9)); }
    static void sleepUntil(uint64_t at) {
        const double t = static_cast<double>(at) / 1e9;
        FakeClock::now = (t > FakeClock::now ? t : FakeClock::now) + wakeLate();
    }
    static void sleepMs(uint32_t ms) {
        FakeClock::sleeps.push_back(ms);
        FakeClock::now += ms / 1000.0 + wakeLate();
    }
    static void sleepUs(uint32_t us) { FakeClock::now += us / 1e6 + wakeLate(); }
    static constexpr platform::testhooks::RefreshClock kRefresh = {counter, [] { return uint64_t{1000000000}; },
                                                                   sleepUntil};

    void SetUp() override {
        EngineTest::SetUp();
        g_pacerClock = {read, sleepMs, sleepUs};
        platform::testhooks::setRefreshClock(&kRefresh);
        frameStarts.clear();
        nextLate = 0;
        g_funcCtrl->addCalcTask(
            [](void*) -> int32_t {
                frameStarts.push_back(FakeClock::now);
                FakeClock::now += 0.003;
                return frameStarts.size() >= 6000 ? CHAIN_QUIT : CHAIN_NEXT;
            },
            nullptr, 50);
    }
    void TearDown() override {
        platform::testhooks::setRefreshClock(nullptr);
        EngineTest::TearDown();
    }

    struct Periods {
        double mean = 0.0, worst = 0.0;  // milliseconds
    };
    // Runs the loop under the pacer: the periods from the 20th frame on (the
    // first four are not drawn and the first waits from wherever the refresh
    // is).
    Periods run(Pacer pacer) {
        platform::PresentParams params = g_mother.m_presentParams;
        params.interval = pacer == Pacer::Vsync ? platform::PresentInterval::One : platform::PresentInterval::Immediate;
        EXPECT_EQ(device().reset(params), platform::DeviceStatus::Ok);
        g_mother.m_presentParams = device().presentParams();
        g_mother.m_config.m_frameSkip = 0;
        g_mother.m_config.m_latency = pacer == Pacer::Async ? 2 : 1;
        if (pacer == Pacer::Async) g_window.m_modeFlags |= WMODE_ASYNC;
        else g_window.m_modeFlags &= ~WMODE_ASYNC;
        g_window.m_sleep[0] = {15, 15, 0};
        EXPECT_EQ(choosePacer(), pacer);
        takeClockBaselines();
        EXPECT_EQ(runFrameLoop(), 1);
        EXPECT_EQ(frameStarts.size(), 6000u);
        Periods p;
        if (frameStarts.size() < 40) return p;
        for (size_t i = 20; i < frameStarts.size(); ++i)
            p.worst = std::max(p.worst, (frameStarts[i] - frameStarts[i - 1]) * 1000.0);
        p.mean = (frameStarts.back() - frameStarts[19]) / static_cast<double>(frameStarts.size() - 20) * 1000.0;
        return p;
    }
};

TEST_F(LatePacerTest, EachPacerKeepsTheRefreshWhenItsWaitsWakeLate) {
    struct Case {
        const char* name;
        std::vector<double> lateness;
    };
    // Fixed, and varying up to 4.5 ms (more than the 3.5-ms and 2.5-ms
    // margins and the 1.4-ms blank).
    const Case cases[] = {{"on time", {0.0}},
                          {"2 ms late", {2.0}},
                          {"0-4.5 ms late", {0.3, 4.5, 1.1, 2.7, 0.0, 3.6, 0.9, 4.2}}};
    for (Pacer pacer : {Pacer::Timer, Pacer::Vsync, Pacer::Async}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "pacer " << static_cast<int>(pacer) << ", " << c.name);
            lateness = c.lateness;
            nextLate = 0;
            frameStarts.clear();
            const Periods p = run(pacer);
            EXPECT_NEAR(p.mean, 1000.0 / 60.0, 0.005);
            EXPECT_LT(p.worst, 25.0);
        }
    }
}

// One asynchronous present whose raster wait wakes 3 ms late, and one
// vertical-sync present whose wait does: the present's start (asynchronous)
// and its end (vertical sync) are the blank waited for. At 60 Hz a refresh is 16,666,666 ns and its blank
// 1,428,572 ns, so refresh k's blank begins at k x 16,666,666 - 1,428,572 ns;
// at 1 s (refresh 60, just past its blank) the wait goes to refresh 61's,
// at 1.015238054 s.
TEST_F(LatePacerTest, AsyncPresentStartsAtTheBlankItWaitedFor) {
    lateness = {3.0};
    platform::PresentParams params = g_mother.m_presentParams;
    params.interval = platform::PresentInterval::Immediate;
    ASSERT_EQ(device().reset(params), platform::DeviceStatus::Ok);
    FakeClock::now = 1.0;
    g_window.m_presentStart = 0.987;  // the 13-ms floor has passed
    g_window.m_lastPresentEnd = 0.990;
    presentAsync();
    EXPECT_NEAR(g_window.m_presentStart, 1.015238054, 5e-6);
    EXPECT_GT(FakeClock::now, 1.018);
    EXPECT_EQ(device().presents, 1);
}

TEST_F(LatePacerTest, VsyncPresentEndsAtTheBlankItWaitedFor) {
    lateness = {3.0};
    platform::PresentParams params = g_mother.m_presentParams;
    params.interval = platform::PresentInterval::One;
    ASSERT_EQ(device().reset(params), platform::DeviceStatus::Ok);
    g_mother.m_config.m_latency = 0;  // no sleep before the present
    FakeClock::now = 1.0;
    presentVsync();
    EXPECT_NEAR(g_window.m_lastPresentEnd, 1.015238054, 5e-6);
    EXPECT_GT(FakeClock::now, 1.018);
    EXPECT_EQ(device().presents, 1);
}

}  // namespace
}  // namespace enginetest
