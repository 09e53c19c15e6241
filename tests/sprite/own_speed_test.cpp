// A sprite that keeps its own speed steps at 1.0 on the thread that steps
// it, and only there: a loader thread stepping one leaves the game speed of
// the main thread's frame alone, and a change the main thread makes
// meanwhile stands.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/sprtlib.hpp"
#include "sprite_fixture.hpp"
#include "support/wait.hpp"

namespace {

// The loader's sprite stops inside its step (in its tick hook) until the
// main thread has done its part.
struct Handshake {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    bool go = false;
};

TEST_F(SpriteTest, AnOwnSpeedStepOnALoaderThreadLeavesTheGameSpeedToTheOtherThreads) {
    anmbuild::Entry e = waitingEntry(0);
    e.scripts.push_back({anmbuild::instr(SPRTOP_OWN_SPEED, 0, {anmbuild::i(1)}), anmbuild::instr(SPRTOP_WAIT, 0)});
    SprtGroupInf* file = load(0, {e});
    ASSERT_NE(file, nullptr);
    SprtInf s;
    s.initialize();
    SprtGroupInf::setScript(file, &s, 0);
    ASSERT_NE(s.m_ip, nullptr);
    Handshake h;
    s.m_hookOwner = &h;
    s.m_tickHook = [](void* owner, SprtInf*) {
        auto* hs = static_cast<Handshake*>(owner);
        std::unique_lock<std::mutex> lock(hs->m);
        hs->inside = true;
        hs->cv.notify_all();
        hs->cv.wait(lock, [hs] { return hs->go; });
        return 0;
    };

    s.m_angleSpeed.z = 0.25f;
    g_gameSpeed.setSpeed(0.5f);
    std::thread loader([&s] { s.runScript(); });
    bool inside;
    {
        std::unique_lock<std::mutex> lock(h.m);
        inside = h.cv.wait_for(lock, testsupport::kHangLimit, [&h] { return h.inside; });
    }
    // The main thread's frame meanwhile: its timers keep the game speed, and
    // it changes the speed.
    TimerInf t;
    t.set(0);
    t.step();
    g_gameSpeed.setSpeed(0.25f);
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.go = true;
    }
    h.cv.notify_all();
    loader.join();
    ASSERT_TRUE(inside);
    EXPECT_FLOAT_EQ(t.currentF(), 0.5f);

    EXPECT_FLOAT_EQ(g_gameSpeed.m_speed.load(), 0.25f);
    // The sprite itself turned by a whole frame's step.
    EXPECT_FLOAT_EQ(s.m_angle.z, 0.25f);
    g_gameSpeed.reset();
}

}  // namespace
