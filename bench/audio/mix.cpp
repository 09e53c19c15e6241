// Cost of mixing: 60 sound effects playing at once plus the music stream,
// for one second of output, mixed in output-callback-sized pieces.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/sound.hpp"

using namespace platform;

namespace {

using platform::pcmFormat;

// A buffer of `seconds` of noise-like tone in format f.
SoundBuffer* makeBuffer(SoundDevice* device, const WaveFormat& f, double seconds, uint32_t seed) {
    SoundBufferDesc desc;
    desc.format = f;
    desc.bytes = static_cast<uint32_t>(f.samplesPerSec * seconds) * f.blockAlign;
    SoundBuffer* b = nullptr;
    if (device->createSoundBuffer(desc, &b) != 0) return nullptr;
    void* p = nullptr;
    uint32_t n = 0;
    b->lock(0, 0, &p, &n, nullptr, nullptr, kSoundLockEntireBuffer);
    auto* bytes = static_cast<uint8_t*>(p);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<uint8_t>(x >> 24);
    }
    b->unlock(p, n, nullptr, 0);
    return b;
}

// Formats of the 60 effects in each case.
WaveFormat effectFormat(int mix, int i) {
    switch (mix) {
    case 0:  // a plausible set: mostly 22,050 and 44,100 Hz mono
        if (i % 3 == 0) return pcmFormat(1, 16, 44100);
        if (i % 3 == 1) return pcmFormat(1, 16, 22050);
        return i % 2 ? pcmFormat(1, 8, 11025) : pcmFormat(2, 16, 22050);
    case 1:
        return pcmFormat(2, 16, 44100);  // no rate conversion
    case 2:
        return pcmFormat(2, 16, 22050);  // every effect converted, stereo
    default:
        return pcmFormat(2, 16, 48000);  // every effect converted between phases
    }
}

void BM_Mix60EffectsAndStream(benchmark::State& state) {
    int mix = static_cast<int>(state.range(0));
    SoundDevice* device = nullptr;
    SoundDevice::createOffline(&device);
    device->setPrimaryFormat(pcmFormat(2, 16, 44100));

    // The silent looping buffer that keeps the output running.
    SoundBuffer* silent = nullptr;
    SoundBufferDesc silentDesc;
    silentDesc.bytes = 32768;
    silentDesc.format = pcmFormat(2, 16, 44100);
    device->createSoundBuffer(silentDesc, &silent);
    silent->play(kSoundPlayLooping);

    std::vector<SoundBuffer*> effects;
    for (int i = 0; i < 60; ++i) {
        SoundBuffer* b = makeBuffer(device, effectFormat(mix, i), 0.7 + 0.01 * i, i);
        b->setVolume(-300 - 20 * i);
        b->setPan((i * 333) % 2001 - 1000);
        b->play(kSoundPlayLooping);
        effects.push_back(b);
    }

    // The music stream: 16 blocks of a quarter second with 16 notifications.
    WaveFormat music = pcmFormat(2, 16, 44100);
    uint32_t block = music.samplesPerSec * music.blockAlign / 4;
    SoundBuffer* stream = makeBuffer(device, music, 4.0, 99);
    Event notify;
    std::vector<SoundNotifyPosition> positions;
    for (uint32_t k = 1; k <= 16; ++k) positions.push_back({block * k - 1, &notify});
    stream->setNotificationPositions(16, positions.data());
    stream->setVolume(-1250);
    stream->play(kSoundPlayLooping);

    std::vector<int16_t> out(2 * 1024);
    for (auto _ : state) {
        for (uint32_t done = 0; done < 44100; done += 1024) {
            uint32_t n = std::min<uint32_t>(1024, 44100 - done);
            device->render(out.data(), n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(mix == 0 ? "mixed formats" : mix == 1 ? "all 44100 Hz" : mix == 2 ? "all 22050 Hz stereo" : "all 48000 Hz stereo");

    for (SoundBuffer* b : effects) b->release();
    stream->release();
    silent->release();
    device->release();
}

}  // namespace

// One iteration is one second of output.
BENCHMARK(BM_Mix60EffectsAndStream)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
