// make_sample <folder>: writes the sample data set into folder.
//
// The game's own pictures, scripts and music are not part of this project.
// The sample set holds what the engine needs to start on data of its own:
// the data-version entry that start-up checks for, and a short synthetic
// tone for every sound-effect file the sound system loads.
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "archive/arcwriter.hpp"
#include "core/sound.hpp"
#include "wave/wavewriter.hpp"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    std::vector<uint8_t> out;
    for (char c : text) out.push_back(static_cast<uint8_t>(c));
    return out;
}

// The data-version entry's name: version 0x100, letter b.
std::string versionEntryName() {
    char name[32];
    std::snprintf(name, sizeof name, "kiro_%.4x%c.ver", 0x100, 'b');
    return name;
}

// A WAV image of a decaying tone: 22,050 Hz, 16-bit mono PCM.
std::vector<uint8_t> toneWave(double frequency, double seconds) {
    const uint32_t rate = 22050;
    const uint32_t frames = static_cast<uint32_t>(rate * seconds);
    std::vector<uint8_t> samples;
    for (uint32_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double envelope = std::exp(-t * 12.0);
        const double v = std::sin(2.0 * 3.14159265358979 * frequency * t) * envelope * 9000.0;
        wavewrite::put16(samples, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    return wavewrite::makeWav(wavewrite::pcm(1, 16, rate), samples);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];

    std::vector<arcwrite::Entry> entries;
    entries.push_back({versionEntryName(), bytesOf("sample data set\r\n")});
    std::set<std::string> seen;
    for (int i = 0; i < kWaveFileCount; ++i) {
        const std::string name = g_waveFileNames[i];
        if (!seen.insert(name).second) continue;
        // A different pitch for every file, a fifth of a second each.
        entries.push_back({name, toneWave(330.0 * std::pow(2.0, (i % 24) / 12.0), 0.2)});
    }

    std::string error;
    const std::string archive = folder + "/kiroe.dat";
    if (arcwrite::writeArchive(archive, entries, &error) != 0) {
        std::fprintf(stderr, "make_sample: %s: %s\n", archive.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
