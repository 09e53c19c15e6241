// The device over SDL's output: creation with and without an output, and
// calls from several threads while the output callback mixes.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio_fixture.hpp"
#include "support/wait.hpp"

using namespace audiotest;
using namespace platform;

namespace {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

struct DeviceRelease {
    void operator()(SoundDevice* d) const { d->release(); }
};
using DevicePtr = std::unique_ptr<SoundDevice, DeviceRelease>;

DevicePtr openOutput() {
    SoundDevice* device = nullptr;
    if (SoundDevice::create(&device) != 0) return nullptr;
    return DevicePtr(device);
}

BufferPtr makeBuffer(SoundDevice* device, const WaveFormat& format, uint32_t bytes) {
    SoundBufferDesc desc;
    desc.bytes = bytes;
    desc.format = format;
    SoundBuffer* b = nullptr;
    EXPECT_EQ(device->createSoundBuffer(desc, &b), 0);
    return BufferPtr(b);
}

}  // namespace

TEST(SoundDevice, CreationFailsWhenThereIsNoOutput) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    SoundDevice* device = reinterpret_cast<SoundDevice*>(1);
    EXPECT_EQ(SoundDevice::create(&device), -1);
    EXPECT_EQ(device, nullptr);
}

TEST(SoundDevice, OutputRunsOnItsOwnAndCallsAreSafeFromAnyThread) {
    // SDL's dummy output consumes sound in real time without a sound card
    // (and keeps the test quiet on a machine that has one).
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    DevicePtr device = openOutput();
    ASSERT_TRUE(device);
    int16_t none[2];
    EXPECT_EQ(device->render(none, 1), -1);  // the output callback mixes

    // A streaming buffer: 16 blocks of about 23 ms, one event for all 16.
    // The event outlives the buffer, which the output may signal it from
    // until the buffer is released.
    const uint32_t block = 1024 * 4;
    Event notify;
    BufferPtr stream = makeBuffer(device.get(), pcmFormat(2, 16, 44100), 16 * block);
    fill(stream.get(), bytes16(std::vector<int16_t>(8 * block, 3000)));
    std::vector<SoundNotifyPosition> positions;
    for (uint32_t k = 1; k <= 16; ++k) positions.push_back({block * k - 1, &notify});
    ASSERT_EQ(stream->setNotificationPositions(16, positions.data()), 0);
    BufferPtr effect = makeBuffer(device.get(), pcmFormat(1, 8, 22050), 2205);  // 100 ms
    std::vector<uint8_t> buzz(2205);
    for (size_t i = 0; i < buzz.size(); ++i) buzz[i] = static_cast<uint8_t>(128 + (i % 20) * 4);
    fill(effect.get(), buzz);

    std::atomic<bool> done{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            int i = 0;
            while (!done.load()) {
                ++i;
                stream->setVolume(-(i % 2000));
                stream->setPan((i * 37) % 2001 - 1000);
                (void)stream->status();
                (void)stream->currentPosition();
                if (t == 0) {
                    SoundBuffer* copy = nullptr;
                    if (device->duplicateSoundBuffer(effect.get(), &copy) == 0) {
                        copy->setVolume(-300);
                        copy->play(0);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        copy->release();
                    }
                } else if (t == 1) {
                    effect->stop();
                    effect->setCurrentPosition(0);
                    effect->play(i % 2 ? kSoundPlayLooping : 0);
                }
                std::this_thread::yield();
            }
        });
    }

    ASSERT_EQ(stream->play(kSoundPlayLooping), 0);
    // The output consumes sound in real time: 32 notifications take about
    // 0.75 s, and the cursor moves on between them.
    auto start = std::chrono::steady_clock::now();
    int received = 0;
    uint32_t last = stream->currentPosition();
    int moves = 0;
    while (received < 32 && notify.wait(testsupport::kHangLimitMs)) {
        ++received;
        uint32_t now = stream->currentPosition();
        if (now != last) ++moves;
        last = now;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    for (auto& t : callers) t.join();

    EXPECT_EQ(received, 32);
    EXPECT_GE(moves, 24);
    EXPECT_GT(seconds, 0.4);  // not faster than real time
    EXPECT_EQ(stream->status(), kSoundStatusPlaying | kSoundStatusLooping);

    // A one-shot of 100 ms ends by itself.
    effect->stop();
    effect->setCurrentPosition(0);
    ASSERT_EQ(effect->play(0), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return effect->status() == 0; }));
}

TEST(SoundDevice, BuffersOutliveTheDevice) {
    SoundDevice* offline = nullptr;
    ASSERT_EQ(SoundDevice::createOffline(&offline), 0);
    BufferPtr b;
    {
        SoundBufferDesc desc;
        desc.bytes = 400;
        desc.format = pcmFormat(2, 16, 44100);
        SoundBuffer* raw = nullptr;
        ASSERT_EQ(offline->createSoundBuffer(desc, &raw), 0);
        b.reset(raw);
    }
    ASSERT_EQ(b->play(kSoundPlayLooping), 0);
    offline->release();
    // Nothing mixes any more, but the buffer still answers and frees cleanly.
    EXPECT_EQ(b->setVolume(-100), 0);
    EXPECT_EQ(b->stop(), 0);
    EXPECT_EQ(b->currentPosition(), 0u);
}
