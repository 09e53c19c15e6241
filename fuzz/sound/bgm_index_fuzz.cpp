// The music index over fuzzed bytes: the record count, every record's
// checks and a name lookup; then a track played from memory over the same
// bytes with the first record's loop points, across several rewinds.
//
// Byte 0 chooses the data file size the track checks use (byte 0 times 4096).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mekwave.hpp"
#include "core/sound.hpp"
#include "fuzz_seeds.hpp"
#include "wave/wavewriter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint64_t fileSize = static_cast<uint64_t>(data[0]) * 4096;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    auto* image = static_cast<uint8_t*>(std::malloc(length + 1));
    std::memcpy(image, data + 1, length);

    if (g_soundCtrl.setBgmIndex(image, length) == 0) {
        BgmFmtInf first{};
        for (int i = 0; i < g_soundCtrl.m_bgmCount; ++i) {
            BgmFmtInf r{};
            if (!g_soundCtrl.bgmRecord(i, &r)) std::abort();
            if (i == 0) first = r;
            if (isStreamableFormat(r.m_format) && isTrackInside(r, fileSize)) {
                if (quarterSecondBlock(r.m_format) % r.m_format.blockAlign != 0) std::abort();
                if (static_cast<uint64_t>(r.m_offset) + r.m_loopEnd > fileSize) std::abort();
            }
        }
        // A name taken from the bytes themselves, with and without a folder.
        std::string name(reinterpret_cast<const char*>(data + 1), std::min<size_t>(length, 20));
        name = name.c_str();
        int index = g_soundCtrl.findBgm(name.c_str());
        if (index < 0 || index >= g_soundCtrl.m_bgmCount) std::abort();
        index = g_soundCtrl.findBgm(("bgm/" + name).c_str());
        if (index < 0 || index >= g_soundCtrl.m_bgmCount) std::abort();

        // The memory reader over the fuzzed bytes, looping from the record's
        // loop start.
        CWaveFile wave;
        if (wave.openMemory(data + 1, length, first) == 0) {
            uint8_t block[4096];
            for (int round = 0; round < 8; ++round) {
                uint32_t got = wave.Read(block, sizeof block);
                if (got > sizeof block || wave.tell() > length) std::abort();
                if (got < sizeof block && wave.ResetFile(true) != 0) std::abort();
            }
        }
    }
    g_soundCtrl.setBgmIndex(nullptr, 0);
    return 0;
}

// A music index of the sample data's form whose one track is the index's
// own bytes followed by a tone; byte 0 makes the data file large enough.
std::vector<FuzzSeed> fuzzSeeds() {
    std::vector<uint8_t> tone;
    for (int i = 0; i < 2000; ++i) wavewrite::put16(tone, static_cast<uint32_t>((i % 50) * 600));
    std::vector<uint8_t> index = wavewrite::musicIndex("kiro_00.wav", static_cast<uint32_t>(2 * kBgmFmtSize + tone.size()), 22050);
    index.insert(index.end(), tone.begin(), tone.end());
    return {fuzzSeed("qvbgm.fmt", 2, index)};
}
