#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "support/test_support.hpp"
#include "support/wait.hpp"

namespace {

TEST(Log, AppendsFormattedTextAndFlagsErrors) {
    LogInf log;
    log.print("Using %s!\r\n", "T&L HAL");
    EXPECT_EQ(log.m_error, 0);
    log.printError("Cannot start twice.\r\n");
    EXPECT_STREQ(log.m_text, "Using T&L HAL!\r\nCannot start twice.\r\n");
    EXPECT_EQ(log.length(), static_cast<int>(std::strlen(log.m_text)));
    EXPECT_EQ(log.m_error, 1);

    log.clear();  // an engine restart: the text goes, the flag stays
    EXPECT_STREQ(log.m_text, "");
    EXPECT_EQ(log.length(), 0);
    EXPECT_EQ(log.m_error, 1);
}

TEST(Log, TextThatWouldReachTheEndIsDroppedWhole) {
    LogInf log;
    std::string chunk(1000, 'x');
    for (int i = 0; i < 8; ++i) log.print("%s", chunk.c_str());
    ASSERT_EQ(log.length(), 8000);
    log.print("%s", std::string(191, 'y').c_str());  // would reach 8191 bytes
    EXPECT_EQ(log.length(), 8000);
    log.print("%s", std::string(190, 'z').c_str());  // 8190 still fits
    EXPECT_EQ(log.length(), 8190);
    EXPECT_EQ(log.m_text[8190], '\0');
    log.printError("e");  // dropped, but still an error
    EXPECT_EQ(log.length(), 8190);
    EXPECT_EQ(log.m_error, 1);
}

TEST(Log, OneCallIsCutBeforeTheFitTest) {
    LogInf log;
    log.printError("%s", std::string(600, 'e').c_str());
    EXPECT_EQ(log.length(), 511);
    LogInf big;
    big.print("%s", std::string(9000, 'p').c_str());  // cut to 8191, which cannot fit
    EXPECT_EQ(big.length(), 0);
}

TEST(Log, WriteLogAtExit) {
    testsupport::TempDir dir(true);
    const std::string closing = "---------------------------------------------------------- \r\n";
    ASSERT_EQ(closing.size(), 58u + 3u);

    // An empty log leaves an older file alone.
    testsupport::writeBytes("log.txt", {'o', 'l', 'd'});
    LogInf empty;
    empty.writeLog();
    EXPECT_EQ(testsupport::readBytes("log.txt"), (std::vector<uint8_t>{'o', 'l', 'd'}));

    // Without errors: written, nothing shown.
    LogInf quiet;
    quiet.print("DirectInput initialized normally.\r\n");
    testing::internal::CaptureStderr();
    quiet.writeLog();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    auto bytes = testsupport::readBytes("log.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "DirectInput initialized normally.\r\n" + closing);

    // With an error: shown (headless, on standard error) under "log".
    LogInf loud;
    loud.printError("Cannot start twice.\r\n");
    testing::internal::CaptureStderr();
    loud.writeLog();
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown.rfind("log\n", 0), 0u);
    EXPECT_NE(shown.find("Cannot start twice."), std::string::npos);
    bytes = testsupport::readBytes("log.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Cannot start twice.\r\n" + closing);
}

TEST(Rand, KnownSequenceFromZero) {
    RandInf r;
    const uint16_t want[] = {0xC374, 0xBFC7, 0x1293, 0x7D40};
    for (uint16_t w : want) EXPECT_EQ(r.getU16(), w);
    EXPECT_EQ(r.m_steps, 4);

    RandInf r32;
    EXPECT_EQ(r32.getU32(), 0x30DDEFF1u);  // the values before rotation
    EXPECT_EQ(r32.m_state, 0xBFC7);
    EXPECT_EQ(r32.m_steps, 2);
}

TEST(Rand, U32MatchesTwoU16Steps) {
    for (uint32_t seed : {0x0000u, 0x1234u, 0xFFFFu, 0x8001u}) {
        RandInf a, b;
        a.setSeed(static_cast<uint16_t>(seed));
        b.setSeed(static_cast<uint16_t>(seed));
        a.getU32();
        b.getU16();
        b.getU16();
        EXPECT_EQ(a.m_state, b.m_state) << seed;
        EXPECT_EQ(a.m_steps, b.m_steps);
    }
    RandInf s;
    s.m_steps = 10;
    s.setSeed(5);  // seeding keeps the step count
    EXPECT_EQ(s.m_steps, 10);
}

TEST(Rand, Floats) {
    RandInf r;
    EXPECT_EQ(r.getFloat(), static_cast<float>(0x30DDEFF1u / 4294967296.0));
    RandInf s;
    EXPECT_EQ(s.getFloatSigned(), static_cast<float>(0x30DDEFF1u / 2147483648.0 - 1.0));
    RandInf t;
    for (int i = 0; i < 1000; ++i) {
        float f = t.getFloat();
        float g = t.getFloatSigned();
        ASSERT_TRUE(f >= 0.0f && f <= 1.0f);
        ASSERT_TRUE(g >= -1.0f && g <= 1.0f);
    }
}

// A worker thread and the program's thread drawing from one generator at
// the same time: every draw is whole (the step count is that of all draws,
// and the state the one 2 x n 32-bit draws reach from the seed, whatever
// their order), which lock 10 ensures while a worker runs. Run under the
// thread sanitizer, a draw that skipped the lock would also show as a race.
TEST(Rand, DrawsOfAWorkerAndTheProgramThreadStayWhole) {
    const bool madeLocks = !(g_mother.m_flags & MOTHER_LOCKS_LIVE);
    if (madeLocks) g_mother.initLocks();
    constexpr int kDraws = 20000;
    struct Shared {
        RandInf rand;
        std::atomic<bool> started{false};
    } shared;
    shared.rand.setSeed(0x5A17);
    EXPECT_FALSE(ThreadInf::anyRunning());
    ThreadInf worker;
    worker.start(
        [](void* arg) -> uint32_t {
            auto& sh = *static_cast<Shared*>(arg);
            sh.started = true;
            for (int i = 0; i < kDraws; ++i) sh.rand.getU32();
            return 0;
        },
        &shared);
    EXPECT_TRUE(ThreadInf::anyRunning());
    const testsupport::Deadline deadline;
    while (!shared.started && !deadline.passed()) std::this_thread::yield();
    for (int i = 0; i < kDraws; ++i) shared.rand.getU32();
    worker.stop();
    EXPECT_FALSE(ThreadInf::anyRunning());

    RandInf alone;
    alone.setSeed(0x5A17);
    for (int i = 0; i < 2 * kDraws; ++i) alone.getU32();
    EXPECT_EQ(shared.rand.m_steps, 4 * kDraws);
    EXPECT_EQ(shared.rand.m_state, alone.m_state);
    if (madeLocks) g_mother.deleteLocks();
}

}  // namespace
