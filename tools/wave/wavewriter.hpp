#pragma once
// Builds WAV images in memory: a RIFF header, a 16-byte "fmt " chunk and the
// data chunk, little-endian, in the format the sound system reads; and the
// music index.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/mekwave.hpp"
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

// A music index of one 16-bit mono track at the start of the data file,
// looping whole, then the empty record that ends the index.
inline std::vector<uint8_t> musicIndex(const char* name, uint32_t size, uint32_t rate) {
    std::vector<uint8_t> out(kBgmFmtSize * 2, 0);
    std::memcpy(out.data(), name, std::min<size_t>(std::strlen(name), kBgmNameSize));
    std::vector<uint8_t> fields;
    put32(fields, 0);     // offset in the data file
    put32(fields, size);  // size
    put32(fields, 0);     // loop start
    put32(fields, size);  // loop end
    putFormat(fields, pcmFormat(1, 16, rate));
    put16(fields, 0);  // extra size
    std::memcpy(out.data() + kBgmNameSize, fields.data(), fields.size());
    return out;
}

}  // namespace wavewrite
