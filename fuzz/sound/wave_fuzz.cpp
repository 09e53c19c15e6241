// parseWaveImage over a fuzzed WAV image, in a block of exactly its size.
//
// Byte 0 chooses how the rest is taken. Even: the rest is the image as it
// is. Odd: the rest follows a valid 12-byte RIFF/WAVE header, so that the
// fuzzer works on the chunk walk at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/sound.hpp"
#include "fuzz_seeds.hpp"
#include "wave/wavewriter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    std::vector<uint8_t> image;
    if (data[0] % 2 == 1) {
        const uint8_t header[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        image.assign(header, header + 12);
    }
    image.insert(image.end(), data + 1, data + size);
    image.shrink_to_fit();

    WaveChunksInf wave{};
    const uint8_t* begin = image.empty() ? nullptr : image.data();
    const uint32_t length = static_cast<uint32_t>(image.size());
    if (parseWaveImage(begin, length, &wave) != WAVE_OK) return 0;
    // What the sound system copies into a buffer must lie inside the image.
    if (wave.m_data < begin || wave.m_data > begin + length ||
        wave.m_dataSize > static_cast<uint32_t>(begin + length - wave.m_data))
        std::abort();
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < wave.m_dataSize; ++i) sum = static_cast<uint8_t>(sum + wave.m_data[i]);
    return 0;
}

// WAV images of the writer the sample data uses: whole (mode 0) and after
// the header the target supplies (mode 1).
std::vector<FuzzSeed> fuzzSeeds() {
    std::vector<uint8_t> tone;
    for (int i = 0; i < 400; ++i) wavewrite::put16(tone, static_cast<uint32_t>((i % 40) * 800));
    const std::vector<uint8_t> mono = wavewrite::makeWav(wavewrite::pcmFormat(1, 16, 22050), tone);
    const std::vector<uint8_t> stereo = wavewrite::makeWav(wavewrite::pcmFormat(2, 8, 44100), std::vector<uint8_t>(300, 0x80));
    return {fuzzSeed("mono16.wav", 0, mono), fuzzSeed("stereo8.wav", 0, stereo),
            fuzzSeed("chunks.bin", 1, std::vector<uint8_t>(mono.begin() + 12, mono.end()))};
}
