// CPU time of one minute of streamed music with 12 sound effects started in
// every frame: the main thread's part (the effect batch, the command queue
// and the mixer, driven offline as the output callback would drive it, 735
// frames of output per game frame) and the notification thread's refills.
// The counters give the CPU time per minute of music and its share of one
// core; the target is under 2%.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/mother.hpp"
#include "core/sound.hpp"
#include "platform/system/files.hpp"
#include "wave/wavewriter.hpp"

namespace {

using wavewrite::makeWav;
using wavewrite::pcmFormat;
using wavewrite::put32;
using wavewrite::putFormat;

std::vector<uint8_t> noise(uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> out(bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

// A third of a second of noise at 22,050 Hz (resampled by the mixer).
std::vector<uint8_t> effectWav(int i) {
    platform::WaveFormat f = pcmFormat(i % 2 ? 2 : 1, 16, 22050);
    return makeWav(f, noise(7350 * f.blockAlign, 100 + i));
}

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

class SoundSetUp {
public:
    SoundSetUp() {
        g_mother.initLocks();
        char pattern[] = "/tmp/kiro-sound-bench-XXXXXX";
        m_dir = mkdtemp(pattern);
        if (chdir(m_dir.c_str()) != 0) std::abort();
        // A 20-second stereo track at 44,100 Hz, looping from 5 seconds.
        const platform::WaveFormat f = pcmFormat(2, 16, 44100);
        const uint32_t bytes = 20 * 176400;
        platform::writeWholeFile("qvbgm.dat", noise(bytes, 7).data(), bytes);
        std::vector<uint8_t> index(16, 0);
        std::memcpy(index.data(), "stage.wav", 9);
        put32(index, 0);
        put32(index, bytes);
        put32(index, 5 * 176400);
        put32(index, bytes);
        putFormat(index, f);
        put32(index, 0);
        index.resize(index.size() + kBgmFmtSize, 0);

        const int16_t padMap[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
        soundConfig().setDefaults(padMap);
        CSoundManager::s_openDevice = &platform::SoundDevice::createOffline;
        g_soundCtrl.startThread(nullptr);
        for (int i = 0; i < kWaveFileCount; ++i) {
            std::vector<uint8_t> w = effectWav(i);
            auto* block = static_cast<uint8_t*>(std::malloc(w.size()));
            std::memcpy(block, w.data(), w.size());
            g_soundCtrl.storeWaveImage(i, block, static_cast<uint32_t>(w.size()));
        }
        g_soundCtrl.resetVolume();
        auto* image = static_cast<uint8_t*>(std::malloc(index.size()));
        std::memcpy(image, index.data(), index.size());
        g_soundCtrl.setBgmIndex(image, static_cast<uint32_t>(index.size()));
        if (g_soundCtrl.startBgmStream() != 0) std::abort();
        g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "stage.wav", -1);
        while (g_soundCtrl.update() != 0) {
        }
    }
    ~SoundSetUp() {
        g_soundCtrl.stopThreads();
        g_soundCtrl.waitThread();
        g_soundCtrl.release();
        std::remove((m_dir + "/qvbgm.dat").c_str());
        if (chdir("/") == 0) rmdir(m_dir.c_str());
    }

private:
    std::string m_dir;
};

void BM_StreamedMinuteWith12EffectsAFrame(benchmark::State& state) {
    static SoundSetUp setUp;
    CStreamingSound* stream = g_soundCtrl.m_stream.load();
    const uint64_t block = stream->m_notifySize;
    const uint32_t frameBytes = 735 * 4;
    std::vector<int16_t> out(2 * 735);
    uint64_t played = 0;
    uint64_t refills = stream->nextWriteOffset() / block;
    // Half a game frame first, so that no frame ends right on a block end.
    g_soundCtrl.m_ds->render(out.data(), 367);
    played += 367 * 4;

    double cpu = 0;
    double mainCpu = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        double waited = 0;
        const double main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int frame = 0; frame < 3600; ++frame) {
            for (int k = 0; k < 12; ++k) {
                int id = (frame * 12 + k) % kSoundEffectCount;
                g_soundCtrl.playSEPan(id, static_cast<float>((k * 37) % 384 - 192));
            }
            g_soundCtrl.update();
            g_soundCtrl.stepBgmFade();
            g_soundCtrl.m_ds->render(out.data(), 735);
            if (frame == 0 && !(g_soundCtrl.m_se[0].m_buffer->status() & platform::kSoundStatusPlaying)) {
                state.SkipWithError("the effects do not play");
                return;
            }
            const uint64_t before = played;
            played += frameBytes;
            if (played / block != before / block) {
                // The output callback would come again only after this much
                // real time; here the loop waits (sleeping) for the refill.
                ++refills;
                const uint32_t want = static_cast<uint32_t>((refills * block) % stream->m_bufferSize);
                const double w0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                while (stream->nextWriteOffset() != want || stream->m_busy.load() != 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                waited += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - w0;
            }
        }
        const double mainPart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0 - waited;
        const double total = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - waited;
        cpu += total;
        mainCpu += mainPart;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_minute"] = cpu / n * 1000.0;
    state.counters["main_ms_per_minute"] = mainCpu / n * 1000.0;
    state.counters["notify_ms_per_minute"] = (cpu - mainCpu) / n * 1000.0;
    state.counters["percent_of_one_core"] = cpu / n / 60.0 * 100.0;
}
BENCHMARK(BM_StreamedMinuteWith12EffectsAFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
