#include "platform/audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 load4(const float* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, Vec4 v) { std::memcpy(p, &v, sizeof v); }

// Adds n image frames, scaled by the channel gains, to interleaved stereo.
void addMono(const float* x, float* acc, uint32_t n, float gainLeft, float gainRight) {
    const Vec4 g = {gainLeft, gainRight, gainLeft, gainRight};
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Vec4 s = load4(x + i);
        Vec4 lo = {s[0], s[0], s[1], s[1]};
        Vec4 hi = {s[2], s[2], s[3], s[3]};
        store4(acc + 2 * i, load4(acc + 2 * i) + lo * g);
        store4(acc + 2 * i + 4, load4(acc + 2 * i + 4) + hi * g);
    }
    for (; i < n; ++i) {
        acc[2 * i] += x[i] * gainLeft;
        acc[2 * i + 1] += x[i] * gainRight;
    }
}

void addStereo(const float* x, float* acc, uint32_t n, float gainLeft, float gainRight) {
    const Vec4 g = {gainLeft, gainRight, gainLeft, gainRight};
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2) store4(acc + 2 * i, load4(acc + 2 * i) + load4(x + 2 * i) * g);
    for (; i < n; ++i) {
        acc[2 * i] += x[2 * i] * gainLeft;
        acc[2 * i + 1] += x[2 * i + 1] * gainRight;
    }
}

// The image frames a voice plays from its position on, and how many follow
// in one run.
const float* imageRun(const Voice& v, uint32_t* run) {
    const SampleData& d = *v.data;
    size_t ch = d.channels;
    if (v.looping && d.kernel) {
        // The first time through, the sound starts from silence; after a
        // loop its end leads into the start. A buffer too short to have a
        // middle uses the looping image throughout.
        bool afterLoop = v.pass > 0 || d.loopHeadEnd == d.imageFrames;
        if (v.pos < d.loopHeadEnd && afterLoop) {
            *run = d.loopHeadEnd - v.pos;
            return d.loopHead.data() + v.pos * ch;
        }
        if (v.pos >= d.loopTailStart) {
            *run = d.imageFrames - v.pos;
            return d.loopTail.data() + (v.pos - d.loopTailStart) * ch;
        }
        *run = d.loopTailStart - v.pos;
        return d.image.data() + v.pos * ch;
    }
    *run = d.imageFrames - v.pos;
    return d.image.data() + v.pos * ch;
}

// Marks source frames up to `upTo` (counted across loops) as done with and
// sets the events of the notifications among them, in order.
void release(Voice& v, int64_t upTo) {
    if (upTo <= v.released) return;
    const int64_t frames = v.data->frames;
    if (!v.notify.empty()) {
        for (int64_t at = v.released; at < upTo;) {
            int64_t loopStart = at - at % frames;
            int64_t to = std::min(upTo, loopStart + frames);
            auto lo = static_cast<uint32_t>(at - loopStart);
            auto hi = static_cast<uint32_t>(to - loopStart);
            auto it = std::lower_bound(v.notify.begin(), v.notify.end(), lo,
                                       [](const VoiceNotify& n, uint32_t f) { return n.frame < f; });
            for (; it != v.notify.end() && it->frame < hi; ++it) it->event->set();
            at = to;
        }
    }
    v.released = upTo;
}

void endVoice(Voice& v) {
    v.playing = false;
    v.pos = 0;
    v.pass = 0;
    v.released = 0;
}

}  // namespace

float attenuationGain(int32_t hundredthsDb) {
    if (hundredthsDb <= kSoundVolumeSilent) return 0.0f;
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

void Voice::updateGains() {
    // The pan lowers one side only; both attenuations add in decibels.
    gainLeft = attenuationGain(volume + std::min(0, -pan));
    gainRight = attenuationGain(volume + std::min(0, pan));
}

void Voice::moveTo(uint32_t f) {
    pos = std::min(data->imageFrameOf(f), data->imageFrames - 1);
    pass = 0;
    released = f;
}

void MixerCore::startVoice(Voice* v, bool looping) {
    v->looping = looping;
    if (v->playing) return;
    v->playing = true;
    m_playing.push_back(v);
}

void MixerCore::stopVoice(Voice* v) {
    if (!v->playing) return;
    v->playing = false;
    auto it = std::find(m_playing.begin(), m_playing.end(), v);
    if (it != m_playing.end()) m_playing.erase(it);
}

void MixerCore::mix(int16_t* out, uint32_t frames) {
    float acc[2 * kSlice];
    while (frames > 0) {
        uint32_t n = std::min(frames, kSlice);
        std::fill(acc, acc + 2 * n, 0.0f);
        {
            std::lock_guard<std::mutex> guard(lock);
            for (size_t i = 0; i < m_playing.size();) {
                Voice* v = m_playing[i];
                mixVoice(*v, acc, n);
                if (v->playing)
                    ++i;
                else
                    m_playing.erase(m_playing.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        for (uint32_t i = 0; i < 2 * n; ++i) {
            float x = acc[i];
            if (x > 32767.0f) x = 32767.0f;
            if (x < -32768.0f) x = -32768.0f;
            out[i] = static_cast<int16_t>(x >= 0.0f ? x + 0.5f : x - 0.5f);
        }
        out += 2 * n;
        frames -= n;
    }
}

void MixerCore::mixVoice(Voice& v, float* acc, uint32_t n) {
    const SampleData& d = *v.data;
    // Silent data and a muted voice only move on: the silent looping buffer
    // that keeps the output running costs nothing.
    const bool audible = !d.silent && (v.gainLeft != 0.0f || v.gainRight != 0.0f);
    const int64_t frames = d.frames;
    uint32_t done = 0;
    while (done < n) {
        uint32_t run = 0;
        const float* x = imageRun(v, &run);
        run = std::min(run, n - done);
        if (audible) {
            if (d.channels == 2)
                addStereo(x, acc + 2 * done, run, v.gainLeft, v.gainRight);
            else
                addMono(x, acc + 2 * done, run, v.gainLeft, v.gainRight);
        }
        v.pos += run;
        done += run;
        if (v.pos == d.imageFrames) {
            if (!v.looping) {
                release(v, static_cast<int64_t>(v.pass + 1) * frames);
                endVoice(v);
                return;
            }
            v.pos = 0;
            ++v.pass;
        }
    }
    // The next image frame still weighs `lead` frames before its own.
    release(v, static_cast<int64_t>(v.pass) * frames + d.sourceFrameOf(v.pos) - d.lead());
}

}  // namespace platform
