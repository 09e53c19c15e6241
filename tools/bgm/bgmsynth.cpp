/*
 * Turns the text of a track into sound in two steps: parse fills a Track and checks it, and
 * synthesise mixes the voices into one floating-point buffer for each side, then rounds them to
 * 16-bit samples. Time is kept in beats until frameAt turns it into sample frames, and note edges,
 * loop start and length all go through it, so they agree. synthesise checks no ranges: it divides
 * by the tempo and relies on the limits parse has set. musicIndex stands apart and describes
 * finished tracks.
 */
#include "bgm/bgmsynth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/mekwave.hpp"
#include "wave/wavewriter.hpp"

namespace bgm {

namespace {

bool fail(std::string* error, int line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

bool number(const std::string& word, double* out) {
    if (word.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // strtod also accepts nan, and since every ordered comparison with a NaN is false, it would
    // pass the range checks in parse. Requiring the end of the word refuses input such as 1.5x.
    if (end != word.c_str() + word.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool waveOf(const std::string& word, Wave* out) {
    static const struct {
        const char* name;
        Wave wave;
    } kWaves[] = {{"square", Wave::Square}, {"pulse", Wave::Pulse}, {"triangle", Wave::Triangle},
                  {"saw", Wave::Saw},       {"sine", Wave::Sine},   {"noise", Wave::Noise}};
    for (const auto& w : kWaves)
        if (word == w.name) {
            *out = w.wave;
            return true;
        }
    return false;
}

// "C4", "F#3", "Bb5", "r": a MIDI note number, or -1 for a rest.
bool pitchOf(const std::string& word, int* midi) {
    if (word == "r") {
        *midi = -1;
        return true;
    }
    static const int kSteps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (word.size() < 2 || word[0] < 'A' || word[0] > 'G') return false;
    int semitone = kSteps[word[0] - 'A'];
    size_t at = 1;
    if (word[at] == '#') ++semitone, ++at;
    else if (word[at] == 'b') --semitone, ++at;
    // Exactly one octave digit must be left; for a bare C# the length test fails before the digit
    // is looked at. Octaves start at C, so C4 is 5 * 12 + 0 = 60, A4 is 69 and Cb4 is 59.
    if (at + 1 != word.size() || word[at] < '0' || word[at] > '8') return false;
    *midi = (word[at] - '0' + 1) * 12 + semitone;
    return true;
}

double frequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// One sample of a wave at phase p in [0, 1).
double waveSample(Wave w, double p, uint32_t& noise) {
    switch (w) {
    case Wave::Square: return p < 0.5 ? 1.0 : -1.0;
    case Wave::Pulse: return p < 0.25 ? 1.0 : -1.0;
    case Wave::Triangle: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    case Wave::Saw: return 2.0 * p - 1.0;
    case Wave::Sine: return std::sin(2.0 * 3.14159265358979 * p);
    case Wave::Noise:
        // Unsigned arithmetic wraps, so the generator can run on for any number of samples. Its
        // top 24 bits are scaled to the range from -1 to just below 1. The phase plays no part, so
        // the pitch of a noise note does not change its sound.
        noise = noise * 1664525u + 1013904223u;
        return static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
    }
    return 0.0;
}

constexpr double kAttack = 0.004;   // seconds
constexpr double kRelease = 0.02;   // seconds, at most a quarter of the note
constexpr double kMaster = 0.8 * 32767.0;

}  // namespace

bool parse(const std::string& text, Track* track, std::string* error) {
    *track = Track{};
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    bool haveTempo = false;
    while (std::getline(in, raw)) {
        ++line;
        // A comment is a word that starts with '#' and the rest of the line
        // (a sharp inside a note name such as F#3 is no comment).
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s && s[0] != '#';) w.push_back(s);
        if (w.empty()) continue;
        double v = 0;
        if (w[0] == "tempo") {
            if (w.size() != 2 || !number(w[1], &v) || v < 20 || v > 400) return fail(error, line, "tempo BPM (20-400)");
            track->tempo = v;
            haveTempo = true;
        } else if (w[0] == "loop") {
            if (w.size() != 2 || !number(w[1], &v) || v < 0) return fail(error, line, "loop BEAT");
            track->loopBeat = v;
        } else if (w[0] == "voice") {
            Voice voice;
            if (w.size() < 4 || w.size() > 5 || !waveOf(w[1], &voice.wave))
                return fail(error, line, "voice WAVE VOLUME PAN [DECAY]");
            if (!number(w[2], &voice.volume) || voice.volume < 0 || voice.volume > 1)
                return fail(error, line, "voice volume 0..1");
            if (!number(w[3], &voice.pan) || voice.pan < -1 || voice.pan > 1) return fail(error, line, "voice pan -1..1");
            if (w.size() == 5 && (!number(w[4], &voice.decay) || voice.decay < 0 || voice.decay > 1000))
                return fail(error, line, "voice decay 0..1000");
            track->voices.push_back(voice);
        } else {
            if (track->voices.empty()) return fail(error, line, "notes before the first voice");
            for (const std::string& word : w) {
                const size_t colon = word.find(':');
                Note n;
                if (colon == std::string::npos || !pitchOf(word.substr(0, colon), &n.midi) ||
                    !number(word.substr(colon + 1), &n.beats) || n.beats <= 0 || n.beats > 64)
                    return fail(error, line, "note \"" + word + "\" (NOTE:BEATS)");
                track->voices.back().notes.push_back(n);
            }
        }
    }
    // The checks from here on need the whole text, so the line they name is the last one read.
    if (!haveTempo) return fail(error, line, "no tempo");
    const double length = lengthBeats(*track);
    if (length <= 0) return fail(error, line, "no notes");
    // Voices of different lengths are a slip in the notes: the loop would
    // cut one of them short.
    for (size_t v = 0; v < track->voices.size(); ++v) {
        double beats = 0;
        for (const Note& n : track->voices[v].notes) beats += n.beats;
        // Fractions such as 0.1 do not add up exactly in a double, so a tiny difference is let
        // through. A voice without any notes also fails here.
        if (std::fabs(beats - length) > 1e-9)
            return fail(error, line,
                        "voice " + std::to_string(v + 1) + " is " + std::to_string(beats) + " beats, the track " +
                            std::to_string(length));
    }
    // At the slowest tempo, 20, 256 beats last 768 seconds: 33868800 frames or 135475200 bytes, so
    // the positions within a track fit in 32 bits.
    if (length > 256) return fail(error, line, "longer than 256 beats");
    if (track->loopBeat >= length) return fail(error, line, "the loop starts at or after the track's end");
    return true;
}

double lengthBeats(const Track& track) {
    double longest = 0;
    for (const Voice& v : track.voices) {
        double beats = 0;
        for (const Note& n : v.notes) beats += n.beats;
        longest = std::max(longest, beats);
    }
    return longest;
}

uint32_t frameAt(const Track& track, double beat) {
    // Each position is rounded from the start of the track, not summed from rounded note lengths,
    // so rounding errors do not build up. At tempo 120, beat 1 is frame 22050.
    return static_cast<uint32_t>(std::llround(beat * 60.0 / track.tempo * kRate));
}

Pcm synthesise(const Track& track) {
    const uint32_t frames = frameAt(track, lengthBeats(track));
    std::vector<double> left(frames, 0.0), right(frames, 0.0);
    for (const Voice& v : track.voices) {
        // Panning only lowers the far side: pan 0 leaves both at the voice's volume, and pan 0.5
        // halves the left one.
        const double gainL = v.volume * std::min(1.0, 1.0 - v.pan);
        const double gainR = v.volume * std::min(1.0, 1.0 + v.pan);
        // The noise starts anew for each voice and runs on through its notes, so a voice sounds
        // the same whatever voices stand before it.
        uint32_t noise = 0x1234567u;
        double beat = 0;
        for (const Note& n : v.notes) {
            const uint32_t first = frameAt(track, beat);
            // The beat moves on before the test for a rest, so a rest takes up its time though
            // nothing is mixed in.
            beat += n.beats;
            const uint32_t end = std::min(frameAt(track, beat), frames);
            if (n.midi < 0 || end <= first) continue;
            const double step = frequency(n.midi) / kRate;
            const double seconds = static_cast<double>(end - first) / kRate;
            // The quarter keeps a short note from being all release: one of 0.04 seconds fades
            // over its last 0.01.
            const double release = std::min(kRelease, seconds / 4);
            double phase = 0;
            for (uint32_t k = first; k < end; ++k) {
                const double t = static_cast<double>(k - first) / kRate;
                // Every note starts and ends at silence, so a loop that cuts
                // between two notes joins without a click.
                double env = std::min(1.0, t / kAttack) * std::min(1.0, (seconds - t) / release);
                if (v.decay > 0) env *= std::exp(-v.decay * t);
                const double s = waveSample(v.wave, phase, noise) * env;
                left[k] += s * gainL;
                right[k] += s * gainR;
                phase += step;
                phase -= std::floor(phase);
            }
        }
    }
    Pcm out;
    out.bytes.reserve(static_cast<size_t>(frames) * kBlockAlign);
    auto sample = [](double x) {
        // Voices add up and can pass full scale. Without the clamp, the cast to 16 bits could turn
        // a loud peak into a value of the opposite sign.
        const double v = std::clamp(x * kMaster, -32767.0, 32767.0);
        return static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
    };
    for (uint32_t k = 0; k < frames; ++k) {
        wavewrite::put16(out.bytes, sample(left[k]));
        wavewrite::put16(out.bytes, sample(right[k]));
    }
    // Multiplying whole frames by the block size keeps both loop points on the start of a left and
    // right pair.
    out.loopStart = frameAt(track, track.loopBeat) * kBlockAlign;
    out.loopEnd = frames * kBlockAlign;
    return out;
}

std::vector<uint8_t> musicIndex(const std::vector<Placed>& tracks) {
    std::vector<uint8_t> out((tracks.size() + 1) * kBgmFmtSize, 0);
    for (size_t n = 0; n < tracks.size(); ++n) {
        const Placed& t = tracks[n];
        uint8_t* record = out.data() + n * kBgmFmtSize;
        std::memcpy(record, t.name.data(), std::min<size_t>(t.name.size(), kBgmNameSize));
        std::vector<uint8_t> fields;
        wavewrite::put32(fields, t.offset);
        wavewrite::put32(fields, t.size);
        wavewrite::put32(fields, t.loopStart);
        wavewrite::put32(fields, t.loopEnd);
        wavewrite::putFormat(fields, wavewrite::pcmFormat(2, 16, kRate));
        wavewrite::put16(fields, 0);  // extra size; the two reserved bytes stay 0
        // The fields go to a fixed place behind the name, whatever its length; a shorter name is
        // padded by the zeros the buffer started with.
        std::memcpy(record + kBgmNameSize, fields.data(), fields.size());
    }
    return out;
}

}  // namespace bgm
