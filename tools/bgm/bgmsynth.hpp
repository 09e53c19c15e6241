#pragma once
// The sample music: tracks written as note sequences in a small text form,
// synthesised into 44.1 kHz stereo 16-bit PCM, and the music index that
// describes them in the layout the sound system reads (core/mekwave.hpp).
//
// Text form, one track a file (a word that starts with '#' begins a comment
// to the line's end):
//   tempo BPM                      beats per minute (20-400)
//   loop BEAT                      loop start, beats from the start (0: the
//                                  whole track loops); the loop end is the
//                                  track's end; every voice is as long
//   voice WAVE VOLUME PAN [DECAY]  starts a voice: square, pulse, triangle,
//                                  saw, sine or noise; volume 0..1; pan -1
//                                  (left) .. 1; decay per second (0 holds)
//   NOTE:BEATS ...                 notes of the current voice, one after the
//                                  other: C4, F#3, Bb5 ... (A4 = 440 Hz),
//                                  r a rest; BEATS may be a fraction (0.5)

#include <cstdint>
#include <string>
#include <vector>

namespace bgm {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBlockAlign = 4;  // two 16-bit channels

enum class Wave { Square, Pulse, Triangle, Saw, Sine, Noise };

struct Note {
    int midi = -1;  // -1: a rest
    double beats = 0;
};

struct Voice {
    Wave wave = Wave::Square;
    double volume = 0;
    double pan = 0;
    double decay = 0;
    std::vector<Note> notes;
};

struct Track {
    double tempo = 0;
    double loopBeat = 0;
    std::vector<Voice> voices;
};

// false with a message naming the line on error.
bool parse(const std::string& text, Track* track, std::string* error);

// The track's length in beats: that of its longest voice.
double lengthBeats(const Track& track);

// Sample frames from the start to a beat.
uint32_t frameAt(const Track& track, double beat);

struct Pcm {
    std::vector<uint8_t> bytes;  // little-endian left, right pairs
    uint32_t loopStart = 0;      // bytes from the start
    uint32_t loopEnd = 0;        // bytes from the start: the data's end
};

Pcm synthesise(const Track& track);

// One record of the index: where a track lies in the data file.
struct Placed {
    std::string name;  // the name game code asks for, such as "kiro_00.wav"
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
};

// The records in order, each in the common PCM format, then the empty
// record that ends the index. Names longer than a record holds are cut.
std::vector<uint8_t> musicIndex(const std::vector<Placed>& tracks);

}  // namespace bgm
