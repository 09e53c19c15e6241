#pragma once
// The mixer behind SoundDevice and SoundBuffer. One lock guards every
// buffer's play state; the mixer takes it for one short slice of output at a
// time, and the calls of SoundBuffer take it only to read or change a few
// fields, so neither side holds it for long.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/sample_data.hpp"
#include "platform/audio/sound.hpp"

namespace platform {

struct VoiceNotify {
    uint32_t frame;  // the source frame holding the offset
    uint32_t offset;
    Event* event;
};

// The play state of one buffer. Guarded by the mixer lock.
struct Voice {
    explicit Voice(std::shared_ptr<SampleData> samples) : data(std::move(samples)) {}
    void updateGains();
    // Moves to the image frame that plays source frame f.
    void moveTo(uint32_t f);
    uint32_t playCursor() const { return data->sourceFrameOf(pos) * data->format.blockAlign; }

    std::shared_ptr<SampleData> data;
    uint32_t pos = 0;   // the image frame mixed next
    uint64_t pass = 0;  // loops played since the position was last set
    // Source frames the mixer is done with, counted on across loops
    // (pass * frames + frame). A notification fires when its frame joins
    // them: then nothing will read that frame again until the next loop.
    int64_t released = 0;
    bool playing = false;
    bool looping = false;
    int32_t volume = 0;
    int32_t pan = 0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    std::vector<VoiceNotify> notify;  // by frame, then offset
};

class MixerCore {
public:
    MixerCore() { m_playing.reserve(256); }

    std::mutex lock;

    // Under the lock.
    void startVoice(Voice* v, bool looping);
    void stopVoice(Voice* v);

    // Mixes `frames` interleaved stereo frames into out.
    void mix(int16_t* out, uint32_t frames);

private:
    static constexpr uint32_t kSlice = 256;

    void mixVoice(Voice& v, float* acc, uint32_t n);

    std::vector<Voice*> m_playing;
};

// Gain of an attenuation in hundredths of a decibel: 10^(v / 2000), and 0 at
// kSoundVolumeSilent or below.
float attenuationGain(int32_t hundredthsDb);

}  // namespace platform
