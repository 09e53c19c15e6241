// Offline mixing: known buffers in, samples compared out.

#include <cmath>
#include <cstdlib>

#include "audio_fixture.hpp"

using namespace audiotest;
using namespace platform;

namespace {

// A ramp of distinct 16-bit stereo frames: left i * 100 - 5000, right its
// negative, so that every frame and channel can be told apart.
std::vector<int16_t> stereoRamp(int frames) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
        s.push_back(static_cast<int16_t>(i * 100 - 5000));
        s.push_back(static_cast<int16_t>(5000 - i * 100));
    }
    return s;
}

std::vector<int16_t> framesOf(const std::vector<int16_t>& stereo, int from, int count) {
    return std::vector<int16_t>(stereo.begin() + 2 * from, stereo.begin() + 2 * (from + count));
}

bool allZero(const std::vector<int16_t>& s, size_t from = 0) {
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] != 0) return false;
    return true;
}

}  // namespace

TEST_F(OfflineMix, PlaysAtTheMixRateSampleForSampleAndStopsAtTheEnd) {
    auto ramp = stereoRamp(100);
    BufferPtr b = make(pcmFormat(2, 16, 44100), bytes16(ramp));
    EXPECT_EQ(b->status(), 0u);
    ASSERT_EQ(b->play(0), 0);
    EXPECT_EQ(b->status(), kSoundStatusPlaying);

    auto out = render(130);
    EXPECT_EQ(framesOf(out, 0, 100), ramp);
    EXPECT_TRUE(allZero(out, 200));
    // A one-shot buffer stops at its end and rewinds.
    EXPECT_EQ(b->status(), 0u);
    EXPECT_EQ(b->currentPosition(), 0u);
}

TEST_F(OfflineMix, ConvertsEveryPcmLayoutToSixteenBitStereo) {
    struct Case {
        uint16_t channels, bits;
        std::vector<uint8_t> data;
        std::vector<int16_t> expected;  // stereo frames
    };
    const Case cases[] = {
        // 8-bit data is unsigned around 128 and scales by 256.
        {1, 8, {128, 255, 0, 129}, {0, 0, 32512, 32512, -32768, -32768, 256, 256}},
        {2, 8, {128, 0, 255, 64}, {0, -32768, 32512, -16384}},
        // 16-bit data is little-endian signed; mono feeds both sides.
        {1, 16, bytes16({1234, -32768, 32767}), {1234, 1234, -32768, -32768, 32767, 32767}},
        {2, 16, bytes16({-1, 2, 300, -400}), {-1, 2, 300, -400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        BufferPtr b = make(pcmFormat(c.channels, c.bits, 44100), c.data);
        ASSERT_EQ(b->play(0), 0);
        auto out = render(static_cast<uint32_t>(c.expected.size() / 2));
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(OfflineMix, VolumeAndPanAttenuateInHundredthsOfADecibel) {
    struct Case {
        int32_t volume, pan;
        int32_t leftDb, rightDb;  // expected attenuation of each side
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {-600, 0, -600, -600},
        {0, 1000, -1000, 0},     // positive pan lowers the left side
        {0, -1000, 0, -1000},    // negative pan lowers the right side
        {-600, 600, -1200, -600},  // volume and pan add
        {-2000, -300, -2000, -2300},
        {0, 10000, -10000, 0},   // full pan silences one side
        {-10000, 0, -10000, -10000},
        {-9000, -2000, -9000, -11000},  // beyond -10000 is silence
    };
    const int16_t level = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << ", pan " << c.pan);
        BufferPtr b = make(pcmFormat(1, 16, 44100), bytes16(std::vector<int16_t>(8, level)));
        ASSERT_EQ(b->setVolume(c.volume), 0);
        ASSERT_EQ(b->setPan(c.pan), 0);
        EXPECT_EQ(b->volume(), c.volume);
        EXPECT_EQ(b->pan(), c.pan);
        ASSERT_EQ(b->play(0), 0);
        auto out = render(8);
        auto expect = [&](int32_t db) {
            return db <= -10000 ? 0.0 : level * std::pow(10.0, db / 2000.0);
        };
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(out[2 * i], expect(c.leftDb), 1.0);
            EXPECT_NEAR(out[2 * i + 1], expect(c.rightDb), 1.0);
        }
    }
}

TEST_F(OfflineMix, RejectsVolumeAndPanOutOfRangeAndKeepsTheOldValue) {
    BufferPtr b = make(pcmFormat(1, 16, 44100), bytes16({1, 2}));
    ASSERT_EQ(b->setVolume(-500), 0);
    ASSERT_EQ(b->setPan(700), 0);
    EXPECT_EQ(b->setVolume(1), -1);
    EXPECT_EQ(b->setVolume(-10001), -1);
    EXPECT_EQ(b->setPan(10001), -1);
    EXPECT_EQ(b->setPan(-10001), -1);
    EXPECT_EQ(b->volume(), -500);
    EXPECT_EQ(b->pan(), 700);
}

// A sound that follows its source: the pan moves while the buffer plays,
// from the next frame mixed, without a restart or a lost frame.
TEST_F(OfflineMix, PanMovedWhilePlayingAppliesFromTheNextFrame) {
    const int16_t level = 20000;
    BufferPtr b = make(pcmFormat(1, 16, 44100), bytes16(std::vector<int16_t>(64, level)));
    ASSERT_EQ(b->play(kSoundPlayLooping), 0);
    auto before = render(16);
    ASSERT_EQ(b->setPan(2000), 0);  // the left side 20 dB down: a tenth
    auto after = render(16);
    EXPECT_EQ(b->status(), kSoundStatusPlaying | kSoundStatusLooping);
    EXPECT_EQ(b->currentPosition(), 32u * 2);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(before[2 * i], level);
        EXPECT_EQ(before[2 * i + 1], level);
        EXPECT_NEAR(after[2 * i], level / 10.0, 1.0);
        EXPECT_EQ(after[2 * i + 1], level);
    }
}

TEST_F(OfflineMix, LoopingBufferWrapsToItsStartWithoutAGap) {
    auto ramp = stereoRamp(100);
    BufferPtr b = make(pcmFormat(2, 16, 44100), bytes16(ramp));
    ASSERT_EQ(b->play(kSoundPlayLooping), 0);
    EXPECT_EQ(b->status(), kSoundStatusPlaying | kSoundStatusLooping);
    auto out = render(250);
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(out[2 * i], ramp[2 * (i % 100)]) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], ramp[2 * (i % 100) + 1]) << "frame " << i;
    }
    EXPECT_EQ(b->currentPosition(), 50u * 4);
    // Playing again without the flag only ends the looping: the buffer runs
    // on to its end and stops.
    ASSERT_EQ(b->play(0), 0);
    EXPECT_EQ(b->status(), kSoundStatusPlaying);
    out = render(60);
    EXPECT_EQ(framesOf(out, 0, 50), framesOf(ramp, 50, 50));
    EXPECT_TRUE(allZero(out, 100));
    EXPECT_EQ(b->status(), 0u);
}

TEST_F(OfflineMix, StopKeepsThePositionAndPlayResumesFromIt) {
    auto ramp = stereoRamp(100);
    BufferPtr b = make(pcmFormat(2, 16, 44100), bytes16(ramp));
    ASSERT_EQ(b->play(0), 0);
    auto first = render(30);
    ASSERT_EQ(b->stop(), 0);
    EXPECT_EQ(b->status(), 0u);
    EXPECT_EQ(b->currentPosition(), 30u * 4);
    EXPECT_TRUE(allZero(render(20)));
    EXPECT_EQ(b->currentPosition(), 30u * 4);
    ASSERT_EQ(b->play(0), 0);
    auto rest = render(70);
    EXPECT_EQ(first, framesOf(ramp, 0, 30));
    EXPECT_EQ(rest, framesOf(ramp, 30, 70));
}

TEST_F(OfflineMix, SetCurrentPositionMovesTheCursorToAWholeFrame) {
    auto ramp = stereoRamp(100);
    BufferPtr b = make(pcmFormat(2, 16, 44100), bytes16(ramp));
    ASSERT_EQ(b->setCurrentPosition(42), 0);  // inside frame 10
    EXPECT_EQ(b->currentPosition(), 40u);
    EXPECT_EQ(b->setCurrentPosition(400), -1);
    EXPECT_EQ(b->currentPosition(), 40u);
    ASSERT_EQ(b->play(0), 0);
    EXPECT_EQ(render(5), framesOf(ramp, 10, 5));
    EXPECT_EQ(b->currentPosition(), 15u * 4);
    // Moving while playing takes effect at once.
    ASSERT_EQ(b->setCurrentPosition(90 * 4), 0);
    EXPECT_EQ(render(10), framesOf(ramp, 90, 10));
}

TEST_F(OfflineMix, TrailingPartialFrameIsKeptButNeverPlayed) {
    auto data = bytes16({100, 200, 300, 400, 500, 600});
    data.push_back(0x7f);  // 25 bytes: six frames and one stray byte
    data.push_back(0x7f);
    data.push_back(0x7f);
    BufferPtr b = make(pcmFormat(2, 16, 44100), data);
    EXPECT_EQ(b->size(), 15u);
    ASSERT_EQ(b->play(kSoundPlayLooping), 0);
    auto out = render(6);
    EXPECT_EQ(out, std::vector<int16_t>({100, 200, 300, 400, 500, 600, 100, 200, 300, 400, 500, 600}));
}

TEST_F(OfflineMix, ClipsTheSumToSixteenBits) {
    BufferPtr a = make(pcmFormat(1, 16, 44100), bytes16({30000, -30000}));
    BufferPtr b = make(pcmFormat(1, 16, 44100), bytes16({30000, -30000}));
    a->play(0);
    b->play(0);
    EXPECT_EQ(render(2), std::vector<int16_t>({32767, 32767, -32768, -32768}));
}

TEST_F(OfflineMix, NotificationsAreSetInTheOrderTheCursorPassesThem) {
    // 64 frames of 4 bytes; offsets given out of order.
    BufferPtr b = make(pcmFormat(2, 16, 44100), bytes16(stereoRamp(64)));
    Event e0, e1, e2, e3;
    const SoundNotifyPosition positions[] = {{200, &e2}, {3, &e0}, {255, &e3}, {100, &e1}};
    ASSERT_EQ(b->setNotificationPositions(4, positions), 0);
    ASSERT_EQ(b->play(kSoundPlayLooping), 0);

    // One frame at a time: each event fires in the frame holding its byte.
    std::vector<std::pair<int, int>> fired;  // (frame, event)
    Event* events[] = {&e0, &e1, &e2, &e3};
    for (int frame = 0; frame < 128; ++frame) {
        render(1);
        for (int k = 0; k < 4; ++k)
            if (events[k]->wait(0)) fired.push_back({frame, k});
    }
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {25, 1}, {50, 2}, {63, 3},
                                                       {64, 0}, {89, 1}, {114, 2}, {127, 3}};
    EXPECT_EQ(fired, expected);

    // One long render passes them all.
    render(64);
    for (Event* e : events) EXPECT_TRUE(e->wait(0));
}

TEST_F(OfflineMix, StreamingBufferOfSixteenBlocksNotifiesEachBlockEnd) {
    // The streaming layout: 16 blocks, position k at block * k - 1, all on one
    // auto-reset event, refilled behind the cursor.
    const uint32_t block = 441 * 4;  // 10 ms of 16-bit stereo
    SoundBufferDesc desc;
    desc.bytes = 16 * block;
    desc.format = pcmFormat(2, 16, 44100);
    SoundBuffer* raw = nullptr;
    ASSERT_EQ(m_device->createSoundBuffer(desc, &raw), 0);
    BufferPtr b(raw);
    Event event;
    std::vector<SoundNotifyPosition> positions;
    for (uint32_t k = 1; k <= 16; ++k) positions.push_back({block * k - 1, &event});
    ASSERT_EQ(b->setNotificationPositions(16, positions.data()), 0);
    ASSERT_EQ(b->play(kSoundPlayLooping), 0);

    uint32_t nextWrite = 0;
    int16_t stamp = 1;
    for (int round = 0; round < 40; ++round) {
        render(220);
        EXPECT_FALSE(event.wait(0)) << "round " << round;
        render(221);
        ASSERT_TRUE(event.wait(0)) << "round " << round;
        // The block just played may be rewritten; the cursor sits at the
        // start of the next one.
        uint32_t cursor = b->currentPosition();
        EXPECT_EQ(cursor, (nextWrite + block) % desc.bytes);
        fill(b.get(), bytes16(std::vector<int16_t>(block / 2, stamp++)), nextWrite);
        nextWrite = (nextWrite + block) % desc.bytes;
    }
    // The cursor is back at block 8, last written in round 24.
    auto out = render(441);
    for (int16_t s : out) ASSERT_EQ(s, 25);
}

// Rate conversion weighs frames on both sides of the cursor: a refill in
// answer to a notification must still never reach audio not yet mixed. Played
// through a 16-block buffer refilled block by block, a long signal comes out
// exactly as it does from one buffer holding all of it.
TEST_F(OfflineMix, StreamingAtAnotherRateSoundsLikeOneLongBuffer) {
    const WaveFormat format = pcmFormat(2, 16, 22050);
    const uint32_t blockFrames = 300;
    const uint32_t block = blockFrames * 4;
    const int blocks = 40;
    std::vector<int16_t> signal;
    for (uint32_t i = 0; i < blocks * blockFrames; ++i) {
        signal.push_back(static_cast<int16_t>(12000 * std::sin(i * 0.05) + 3000 * std::sin(i * 1.3)));
        signal.push_back(static_cast<int16_t>(9000 * std::sin(i * 0.011 + 1.0)));
    }
    auto blockBytes = [&](int k) {
        return bytes16(std::vector<int16_t>(signal.begin() + 2 * k * blockFrames,
                                            signal.begin() + 2 * (k + 1) * blockFrames));
    };
    const uint32_t outFrames = 2 * 36 * blockFrames;  // stays clear of the missing data at the end

    BufferPtr whole = make(format, bytes16(signal));
    ASSERT_EQ(whole->play(0), 0);
    auto reference = render(outFrames);
    whole.reset();

    std::vector<uint8_t> start;
    for (int k = 0; k < 16; ++k) {
        auto b = blockBytes(k);
        start.insert(start.end(), b.begin(), b.end());
    }
    BufferPtr stream = make(format, start);
    Event event;
    std::vector<SoundNotifyPosition> positions;
    for (uint32_t k = 1; k <= 16; ++k) positions.push_back({block * k - 1, &event});
    ASSERT_EQ(stream->setNotificationPositions(16, positions.data()), 0);
    ASSERT_EQ(stream->play(kSoundPlayLooping), 0);

    std::vector<int16_t> streamed;
    int nextBlock = 16;
    uint32_t nextWrite = 0;
    while (streamed.size() < reference.size()) {
        auto piece = render(50);
        streamed.insert(streamed.end(), piece.begin(), piece.end());
        if (event.wait(0) && nextBlock < blocks) {
            fill(stream.get(), blockBytes(nextBlock++), nextWrite);
            nextWrite = (nextWrite + block) % (16 * block);
        }
    }
    streamed.resize(reference.size());
    ASSERT_EQ(streamed.size(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(streamed[i], reference[i]) << "sample " << i;
}

TEST_F(OfflineMix, LockHandsOutOneOrTwoPartsOfTheBuffersOwnMemory) {
    BufferPtr b = make(pcmFormat(2, 16, 44100), bytes16(stereoRamp(100)));  // 400 bytes
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    ASSERT_EQ(b->lock(0, 0, &p1, &n1, &p2, &n2, kSoundLockEntireBuffer), 0);
    auto* base = static_cast<uint8_t*>(p1);
    EXPECT_EQ(n1, 400u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(b->unlock(p1, n1, p2, n2), 0);

    ASSERT_EQ(b->lock(100, 200, &p1, &n1, &p2, &n2, 0), 0);
    EXPECT_EQ(p1, base + 100);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(b->unlock(p1, n1, p2, n2), 0);

    // A region running past the end wraps to the start.
    ASSERT_EQ(b->lock(300, 160, &p1, &n1, &p2, &n2, 0), 0);
    EXPECT_EQ(p1, base + 300);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(p2, base);
    EXPECT_EQ(n2, 60u);
    EXPECT_EQ(b->unlock(p1, n1, p2, n2), 0);

    EXPECT_EQ(b->lock(400, 4, &p1, &n1, &p2, &n2, 0), -1);
    EXPECT_EQ(b->lock(0, 0, &p1, &n1, &p2, &n2, 0), -1);
    EXPECT_EQ(b->lock(0, 401, &p1, &n1, &p2, &n2, 0), -1);
    uint8_t elsewhere[8] = {};
    EXPECT_EQ(b->unlock(elsewhere, 8, nullptr, 0), -1);
    EXPECT_EQ(b->unlock(base + 396, 8, nullptr, 0), -1);
}

TEST_F(OfflineMix, DuplicatesShareSamplesButNotPositionVolumeOrPan) {
    BufferPtr original = make(pcmFormat(1, 16, 44100), bytes16(std::vector<int16_t>(100, 1000)));
    ASSERT_EQ(original->setVolume(-600), 0);
    SoundBuffer* raw = nullptr;
    ASSERT_EQ(m_device->duplicateSoundBuffer(original.get(), &raw), 0);
    BufferPtr copy(raw);
    EXPECT_EQ(copy->volume(), -600);  // starts from the original's settings
    EXPECT_EQ(copy->size(), original->size());

    // Data written through the original is what the duplicate plays.
    fill(original.get(), bytes16(std::vector<int16_t>(100, 4000)));
    ASSERT_EQ(copy->setVolume(0), 0);
    ASSERT_EQ(copy->setPan(10000), 0);
    ASSERT_EQ(original->setCurrentPosition(50 * 2), 0);
    ASSERT_EQ(original->play(0), 0);
    ASSERT_EQ(copy->play(0), 0);

    const double quiet = 4000 * std::pow(10.0, -600 / 2000.0);
    auto out = render(60);
    for (int i = 0; i < 50; ++i) {
        EXPECT_NEAR(out[2 * i], quiet, 1.0);            // original only
        EXPECT_NEAR(out[2 * i + 1], quiet + 4000, 1.0);  // both
    }
    for (int i = 50; i < 60; ++i) {
        EXPECT_EQ(out[2 * i], 0);
        EXPECT_EQ(out[2 * i + 1], 4000);
    }
    EXPECT_EQ(original->status(), 0u);
    EXPECT_EQ(copy->currentPosition(), 60u * 2);
    EXPECT_EQ(original->volume(), -600);

    // The duplicate outlives the original's release.
    original.reset();
    ASSERT_EQ(copy->play(0), 0);
    out = render(1);
    EXPECT_EQ(out[1], 4000);
}

TEST_F(OfflineMix, SilentAndMutedBuffersStillAdvanceAndNotify) {
    // Fresh buffers hold silence (128 for 8-bit data).
    SoundBufferDesc desc;
    desc.bytes = 32768;
    desc.format = pcmFormat(2, 16, 44100);
    SoundBuffer* raw = nullptr;
    ASSERT_EQ(m_device->createSoundBuffer(desc, &raw), 0);
    BufferPtr silent(raw);
    desc.bytes = 100;
    desc.format = pcmFormat(1, 8, 22050);
    ASSERT_EQ(m_device->createSoundBuffer(desc, &raw), 0);
    BufferPtr silent8(raw);
    BufferPtr muted = make(pcmFormat(1, 16, 22050), bytes16(std::vector<int16_t>(1000, 9000)));
    ASSERT_EQ(muted->setVolume(kSoundVolumeSilent), 0);

    Event wrapped;
    SoundNotifyPosition at{32767, &wrapped};
    ASSERT_EQ(silent->setNotificationPositions(1, &at), 0);
    ASSERT_EQ(silent->play(kSoundPlayLooping), 0);
    ASSERT_EQ(silent8->play(kSoundPlayLooping), 0);
    ASSERT_EQ(muted->play(0), 0);

    EXPECT_TRUE(allZero(render(1000)));
    EXPECT_EQ(silent->currentPosition(), 4000u);
    EXPECT_EQ(muted->currentPosition(), 500u * 2);
    EXPECT_TRUE(allZero(render(7192)));
    EXPECT_TRUE(wrapped.wait(0));
    EXPECT_EQ(silent->currentPosition(), 0u);
    EXPECT_EQ(muted->status(), 0u);  // ran to its end unheard

    // Writing sound into the silent buffer makes it heard from the cursor on.
    fill(silent.get(), bytes16(std::vector<int16_t>(16384, 700)));
    auto out = render(4);
    EXPECT_EQ(out, std::vector<int16_t>(8, 700));
}

TEST_F(OfflineMix, RejectsFormatsAndSizesItCannotPlay) {
    struct Case {
        const char* what;
        WaveFormat format;
        uint32_t bytes;
    };
    WaveFormat floatData = pcmFormat(2, 16, 44100);
    floatData.formatTag = 3;
    WaveFormat badAlign = pcmFormat(2, 16, 44100);
    badAlign.blockAlign = 2;
    const Case cases[] = {
        {"not integer PCM", floatData, 64},
        {"three channels", pcmFormat(3, 16, 44100), 60},
        {"24-bit", pcmFormat(2, 24, 44100), 60},
        {"block align", badAlign, 64},
        {"rate too low", pcmFormat(1, 16, 99), 64},
        {"rate too high", pcmFormat(1, 16, 200001), 64},
        {"empty", pcmFormat(1, 16, 44100), 0},
        {"under one frame", pcmFormat(2, 16, 44100), 3},
        {"over 256 MiB", pcmFormat(2, 16, 44100), (256u << 20) + 4},
        {"two hours at 100 Hz", pcmFormat(1, 8, 100), 720000},
    };
    for (const Case& c : cases) {
        SoundBufferDesc desc;
        desc.format = c.format;
        desc.bytes = c.bytes;
        SoundBuffer* b = reinterpret_cast<SoundBuffer*>(1);
        EXPECT_EQ(m_device->createSoundBuffer(desc, &b), -1) << c.what;
        EXPECT_EQ(b, nullptr) << c.what;
    }
    EXPECT_EQ(m_device->setPrimaryFormat(pcmFormat(2, 16, 44100)), 0);
    EXPECT_EQ(m_device->primaryFormat().samplesPerSec, 44100u);
    EXPECT_EQ(m_device->setPrimaryFormat(pcmFormat(4, 16, 44100)), -1);
}

// Rate conversion: a pure tone keeps its level and gains no images or
// aliases.
TEST_F(OfflineMix, ResamplesToneCleanlyFromOtherRates) {
    struct Case {
        uint32_t rate;
        uint16_t channels;
        double hz;
    };
    const Case cases[] = {
        {22050, 1, 1000.0},  // on the phase grid
        {11025, 2, 3000.0},
        {32000, 1, 5000.0},  // between phases
        {48000, 2, 1000.0},  // lowering the rate
        {96000, 1, 12000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, tone " << c.hz);
        const double amplitude = 16000.0;
        std::vector<int16_t> tone;
        uint32_t frames = c.rate;  // one second
        for (uint32_t i = 0; i < frames; ++i) {
            auto s = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * c.hz * i / c.rate)));
            for (int ch = 0; ch < c.channels; ++ch) tone.push_back(ch ? static_cast<int16_t>(-s) : s);
        }
        BufferPtr b = make(pcmFormat(c.channels, 16, c.rate), bytes16(tone));
        ASSERT_EQ(b->play(0), 0);
        auto out = render(22050);
        // The cursor is the mixer's read position in the buffer's frames.
        uint32_t expectedFrame = static_cast<uint32_t>(22050.0 * c.rate / 44100);
        EXPECT_NEAR(b->currentPosition() / (2.0 * c.channels), expectedFrame, 1.0);

        double level = toneAmplitude(out, 0, c.hz, 44100, 100);
        EXPECT_NEAR(20 * std::log10(level / amplitude), 0.0, 0.05);
        if (c.channels == 2) {
            EXPECT_NEAR(toneAmplitude(out, 1, c.hz, 44100, 100), level, 1.0);
        }
        // The filter's images lie at multiples of the source rate either side
        // of the tone, folded into the output band.
        for (int m = 1; m <= 3; ++m) {
            for (double f : {m * c.rate - c.hz, m * c.rate + c.hz}) {
                f = std::fmod(f, 44100.0);
                if (f > 22050) f = 44100 - f;
                if (std::fabs(f - c.hz) < 100 || f < 20) continue;
                double u = toneAmplitude(out, 0, f, 44100, 100);
                EXPECT_LT(20 * std::log10(u / amplitude + 1e-12), -60.0) << "at " << f << " Hz";
            }
        }
    }
}

TEST_F(OfflineMix, ResampledBufferStopsAfterItsLastFrameAndLoopsSeamlessly) {
    // A constant level comes out constant across the loop points, once the
    // filter has settled from the silence before the start.
    BufferPtr loop = make(pcmFormat(1, 16, 22050), bytes16(std::vector<int16_t>(37, 8000)));
    ASSERT_EQ(loop->play(kSoundPlayLooping), 0);
    auto out = render(500);
    for (size_t i = 2 * 40; i < out.size(); ++i) ASSERT_NEAR(out[i], 8000, 2) << "sample " << i;
    // So does one too short to have a middle.
    BufferPtr tiny = make(pcmFormat(1, 16, 22050), bytes16(std::vector<int16_t>(5, -8000)));
    ASSERT_EQ(loop->stop(), 0);
    ASSERT_EQ(tiny->play(kSoundPlayLooping), 0);
    out = render(100);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], -8000, 2) << "sample " << i;
    ASSERT_EQ(tiny->stop(), 0);

    // A one-shot of 100 frames at half the rate lasts 200 output frames.
    BufferPtr once = make(pcmFormat(1, 16, 22050), bytes16(std::vector<int16_t>(100, 8000)));
    ASSERT_EQ(once->play(0), 0);
    out = render(200);
    EXPECT_EQ(once->status(), 0u);
    EXPECT_NEAR(out[2 * 100], 8000, 2);
    EXPECT_TRUE(allZero(render(10)));
}
