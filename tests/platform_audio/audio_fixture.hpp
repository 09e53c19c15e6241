#pragma once
// Helpers for the sound tests: an offline device, buffers filled through
// lock and unlock, and a tone measure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/sound.hpp"

namespace audiotest {

using platform::SoundBuffer;
using platform::SoundDevice;
using platform::WaveFormat;

using platform::pcmFormat;

inline std::vector<uint8_t> bytes16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        auto v = static_cast<uint16_t>(samples[i]);
        out[2 * i] = static_cast<uint8_t>(v & 0xff);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return out;
}

struct BufferRelease {
    void operator()(SoundBuffer* b) const { b->release(); }
};
using BufferPtr = std::unique_ptr<SoundBuffer, BufferRelease>;

// Copies data into a buffer through lock and unlock, as a caller would.
inline void fill(SoundBuffer* b, const std::vector<uint8_t>& data, uint32_t offset = 0) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    ASSERT_EQ(b->lock(offset, static_cast<uint32_t>(data.size()), &p1, &n1, &p2, &n2, 0), 0);
    std::memcpy(p1, data.data(), n1);
    if (n2) std::memcpy(p2, data.data() + n1, n2);
    ASSERT_EQ(b->unlock(p1, n1, p2, n2), 0);
}

class OfflineMix : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SoundDevice::createOffline(&m_device), 0); }
    void TearDown() override {
        if (m_device) m_device->release();
    }

    BufferPtr make(const WaveFormat& f, const std::vector<uint8_t>& data) {
        platform::SoundBufferDesc desc;
        desc.bytes = static_cast<uint32_t>(data.size());
        desc.format = f;
        SoundBuffer* b = nullptr;
        EXPECT_EQ(m_device->createSoundBuffer(desc, &b), 0);
        if (b) fill(b, data);
        return BufferPtr(b);
    }

    // `frames` stereo frames, interleaved.
    std::vector<int16_t> render(uint32_t frames) {
        std::vector<int16_t> out(2 * frames);
        EXPECT_EQ(m_device->render(out.data(), frames), 0);
        return out;
    }

    SoundDevice* m_device = nullptr;
};

// Amplitude of the `hz` component of one channel of interleaved stereo
// samples, in the units of the samples: the Hann-windowed spectrum at exactly
// that frequency (Goertzel), so that a strong tone elsewhere does not leak in.
inline double toneAmplitude(const std::vector<int16_t>& stereo, int channel, double hz, double rate,
                            size_t skip = 0) {
    size_t n = stereo.size() / 2 - skip;
    double w = 2.0 * M_PI * hz / rate;
    double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1));
        windowSum += hann;
        double s = hann * stereo[2 * (skip + i) + channel] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / windowSum;
}

}  // namespace audiotest
