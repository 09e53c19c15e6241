#pragma once
// The sound system over an offline mixer: WAV and music data built in
// memory, the start-up the loading screen goes through, and a reader that
// plays the music stream block by block in step with its refills.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "platform/system/clock.hpp"
#include "support/test_config.hpp"
#include "support/test_support.hpp"
#include "support/wait.hpp"
#include "wave/wavewriter.hpp"

namespace soundtest {

using wavewrite::makeWav;
using wavewrite::pcmFormat;
using wavewrite::put16;
using wavewrite::put32;
using wavewrite::putFormat;
using wavewrite::putTag;

// A copy in a malloc'd block, as the file loader hands them out.
inline uint8_t* mallocCopy(const std::vector<uint8_t>& bytes) {
    auto* p = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// One record of the music index.
struct Track {
    std::string name;
    uint32_t offset;
    uint32_t size;
    uint32_t loopStart;
    uint32_t loopEnd;
    platform::WaveFormat format;
};

inline std::vector<uint8_t> makeIndex(const std::vector<Track>& tracks, bool terminator = true) {
    std::vector<uint8_t> out;
    for (const Track& t : tracks) {
        char name[16] = {};
        std::memcpy(name, t.name.data(), std::min<size_t>(16, t.name.size()));
        out.insert(out.end(), name, name + 16);
        put32(out, t.offset);
        put32(out, t.size);
        put32(out, t.loopStart);
        put32(out, t.loopEnd);
        putFormat(out, t.format);
        put16(out, 0);  // extra size
        put16(out, 0);  // reserved
    }
    if (terminator) out.resize(out.size() + kBgmFmtSize, 0);
    return out;
}

// Music data whose every 16-bit sample tells where it came from: sample i
// of the file is i modulo a prime, so any byte out of order shows.
inline int16_t dataSample(uint32_t i) { return static_cast<int16_t>(i % 32749); }

inline std::vector<uint8_t> makeMusicData(uint32_t bytes) {
    std::vector<uint8_t> out;
    out.reserve(bytes);
    for (uint32_t i = 0; i < bytes / 2; ++i) put16(out, static_cast<uint16_t>(dataSample(i)));
    return out;
}

// The samples a mono 16-bit track plays in loop order: the part up to the
// loop end once, then loop start to loop end over and over.
inline std::vector<int16_t> loopOrder(const Track& t, size_t count, uint32_t end = 0) {
    if (end == 0) end = t.loopEnd;
    std::vector<int16_t> out;
    out.reserve(count);
    uint32_t pos = 0;
    while (out.size() < count) {
        out.push_back(dataSample((t.offset + pos) / 2));
        pos += 2;
        if (pos >= end) pos = t.loopStart;
    }
    return out;
}

// Waits for cond, which another thread sets; bounded only against a hang.
template <class Cond>
bool waitFor(Cond cond) {
    return testsupport::waitUntil(cond);
}

// The sound system brought up as the engine start and the loading screen do
// it, over an offline mixer, with all 49 effect images handed over in memory.
class SoundSystem : public ::testing::Test {
protected:
    void SetUp() override {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
        soundConfig() = defaultConfig();
        CSoundManager::s_openDevice = &platform::SoundDevice::createOffline;
    }

    void TearDown() override {
        g_soundCtrl.stopThreads();
        g_soundCtrl.waitThread();
        g_soundCtrl.release();
        CSoundManager::s_openDevice = &platform::SoundDevice::create;
        soundConfig() = defaultConfig();
    }

    static ConfigInf defaultConfig() {
        ConfigInf c;
        testsupport::setTestDefaults(c);
        return c;
    }

    // The effect image of file i: a tenth of a second of a ramp, mono or
    // stereo by turns.
    static std::vector<uint8_t> effectWav(int i) {
        platform::WaveFormat f = pcmFormat(i % 2 ? 2 : 1, 16, 22050);
        std::vector<uint8_t> data;
        for (uint32_t k = 0; k < 2205u * f.channels; ++k) put16(data, static_cast<uint16_t>(1000 + 10 * k + i));
        return makeWav(f, data);
    }

    // Starts the initialisation thread and hands it the effect images;
    // `image` may replace any of them.
    void startSound(std::vector<uint8_t> (*image)(int) = &SoundSystem::effectWav) {
        ASSERT_EQ(g_soundCtrl.startThread(nullptr), 0);
        for (int i = 0; i < kWaveFileCount; ++i) {
            std::vector<uint8_t> bytes = image(i);
            g_soundCtrl.storeWaveImage(i, bytes.empty() ? nullptr : mallocCopy(bytes),
                                       static_cast<uint32_t>(bytes.size()));
        }
        g_soundCtrl.resetVolume();
    }

    std::vector<int16_t> render(uint32_t frames) {
        std::vector<int16_t> out(2 * frames);
        EXPECT_EQ(g_soundCtrl.m_ds->render(out.data(), frames), 0);
        return out;
    }

    // Runs frames of the supervisor: the queue, then the fade.
    int runFrames(int n) {
        int32_t head = 0;
        for (int i = 0; i < n; ++i) {
            head = g_soundCtrl.update();
            g_soundCtrl.stepBgmFade();
        }
        return head;
    }

    // Frames until the queue is empty (at most limit).
    int framesUntilEmpty(int limit = 100) {
        for (int i = 1; i <= limit; ++i) {
            int32_t head = g_soundCtrl.update();
            g_soundCtrl.stepBgmFade();
            if (head == 0) return i;
        }
        return -1;
    }
};

// Plays the music stream through the offline mixer in steps of one block
// (a quarter second), the first a half block, so that every step ends in the
// middle of a block; after each step it waits until the notification thread
// has refilled the block that playback left. (A step that ended right on a
// block end would leave the refill for the next notification.)
class StreamReader {
public:
    explicit StreamReader(platform::SoundDevice* device) : m_device(device) {}

    // Left-channel samples of `steps` steps (mono music plays on both).
    std::vector<int16_t> readSteps(int steps) {
        std::vector<int16_t> left;
        CStreamingSound* stream = g_soundCtrl.m_stream.load();
        if (!stream) {
            ADD_FAILURE() << "no music stream";
            return left;
        }
        const uint32_t bytesPerFrame = stream->m_desc.format.blockAlign;
        const uint32_t blockFrames = stream->m_notifySize / bytesPerFrame;
        const uint64_t block = stream->m_notifySize;
        for (int s = 0; s < steps; ++s) {
            const uint32_t step = m_started ? blockFrames : blockFrames / 2;
            platform::SoundBuffer* buffer = stream->m_buffers[0];
            const bool playing = buffer && (buffer->status() & platform::kSoundStatusPlaying);
            std::vector<int16_t> out(2 * step);
            m_device->render(out.data(), step);
            for (uint32_t i = 0; i < step; ++i) left.push_back(out[2 * i]);
            if (!playing) continue;
            m_started = true;
            const uint64_t before = m_played;
            m_played += static_cast<uint64_t>(step) * bytesPerFrame;
            // The event of block k is set when its last byte, k * block - 1,
            // has been played; the refill moves the write offset on a block.
            if (m_played / block == before / block) continue;
            ++m_refills;
            const uint32_t want = static_cast<uint32_t>((m_refills * block) % stream->m_bufferSize);
            if (!waitFor([&] { return stream->nextWriteOffset() == want && stream->m_busy.load() == 0; })) {
                ADD_FAILURE() << "the notification thread did not refill block " << m_refills;
                return left;
            }
        }
        return left;
    }

private:
    platform::SoundDevice* m_device;
    uint64_t m_played = 0;
    uint64_t m_refills = 0;
    bool m_started = false;
};

}  // namespace soundtest
