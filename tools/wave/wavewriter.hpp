#pragma once
// Builds WAV images in memory: a RIFF header, a 16-byte "fmt " chunk and the
// data chunk, little-endian, in the format the sound system reads.

#include <cstdint>
#include <vector>

#include "platform/audio/sound.hpp"

namespace wavewrite {

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
// Byte by byte: an insert of the four characters makes g++ 12 warn falsely
// about an overflow at -O2.
inline void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

using platform::pcmFormat;

inline void putFormat(std::vector<uint8_t>& out, const platform::WaveFormat& f) {
    put16(out, f.formatTag);
    put16(out, f.channels);
    put32(out, f.samplesPerSec);
    put32(out, f.avgBytesPerSec);
    put16(out, f.blockAlign);
    put16(out, f.bitsPerSample);
}

inline std::vector<uint8_t> makeWav(const platform::WaveFormat& f, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    put32(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    putFormat(out, f);
    putTag(out, "data");
    put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace wavewrite
