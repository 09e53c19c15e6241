#pragma once
// Sound output: a device that owns a software mixer, and sound buffers of
// PCM data that the mixer plays. Buffers hold data in their own format (8-bit
// unsigned or 16-bit signed, mono or stereo, any rate); the mixer plays it at
// 44,100 Hz 16-bit stereo, converting the rate with a windowed-sinc filter.
//
// Positions, sizes and notification offsets are byte offsets into the
// buffer's own data. Volumes and pans are in hundredths of a decibel.
// Every call may come from any thread while the mixer runs; the mixer never
// waits for longer than one of these calls takes.

#include <cstdint>
#include <memory>

#include "platform/system/sync.hpp"

namespace platform {

// The wave format of a PCM buffer, field for field as a WAV "fmt " chunk
// stores it.
struct WaveFormat {
    uint16_t formatTag = 1;  // kWaveFormatPcm
    uint16_t channels = 2;
    uint32_t samplesPerSec = 44100;
    uint32_t avgBytesPerSec = 176400;
    uint16_t blockAlign = 4;  // bytes per frame: channels * bitsPerSample / 8
    uint16_t bitsPerSample = 16;
};

constexpr uint16_t kWaveFormatPcm = 1;

// The PCM format of `channels` channels of `bits`-bit samples at `rate` Hz.
constexpr WaveFormat pcmFormat(uint16_t channels, uint16_t bits, uint32_t rate) {
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.samplesPerSec = rate;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

// The format the mixer produces.
constexpr uint32_t kMixRate = 44100;
constexpr uint32_t kMixChannels = 2;

// A buffer of `bytes` bytes of PCM data in `format`. A size that is not a
// whole number of frames keeps its last partial frame, which is never played.
struct SoundBufferDesc {
    uint32_t bytes = 0;
    WaveFormat format;
};

// Status bits of SoundBuffer::status().
constexpr uint32_t kSoundStatusPlaying = 0x1;
// Never set: buffer data lives in our own memory and cannot be lost.
constexpr uint32_t kSoundStatusLost = 0x2;
constexpr uint32_t kSoundStatusLooping = 0x4;

// Flags of SoundBuffer::play().
constexpr uint32_t kSoundPlayLooping = 0x1;

// Flags of SoundBuffer::lock().
constexpr uint32_t kSoundLockEntireBuffer = 0x2;

// Volume: 0 is the data as recorded, kSoundVolumeSilent mutes. Pan: negative
// lowers the right channel, positive the left, by that many hundredths of a
// decibel.
constexpr int32_t kSoundVolumeMax = 0;
constexpr int32_t kSoundVolumeSilent = -10000;
constexpr int32_t kSoundPanLeft = -10000;
constexpr int32_t kSoundPanCenter = 0;
constexpr int32_t kSoundPanRight = 10000;

// An event set each time playback has passed `offset` and the mixer will not
// read that byte again on this pass: from then on it may be rewritten. At the
// mix rate that is as the play cursor passes it; at another rate the filter
// still weighs 15 frames of the buffer's own rate behind the cursor, and the
// event comes that much later (0.7 ms at 22,050 Hz).
struct SoundNotifyPosition {
    uint32_t offset;
    Event* event;
};

class MixerCore;
struct Voice;

class SoundBuffer {
public:
    // Starts playing from the current position (a buffer that is already
    // playing only takes the new looping flag). Without kSoundPlayLooping
    // the buffer stops at its end and its position goes back to 0. A loop of
    // data at another rate lasts a whole number of output frames.
    int play(uint32_t flags);
    // Stops; the position stays where playback was.
    int stop();
    uint32_t status();

    // The play cursor: the byte offset of the frame the mixer plays next, as
    // far as the mixer has got (it mixes ahead of the loudspeaker by one
    // output period, about 23 ms).
    uint32_t currentPosition();
    // Moves the play cursor to the frame holding byte `offset`; -1 when the
    // offset lies beyond the buffer.
    int setCurrentPosition(uint32_t offset);

    // -1 (and no change) outside kSoundVolumeSilent..kSoundVolumeMax.
    int setVolume(int32_t volume);
    int32_t volume();
    // -1 (and no change) outside kSoundPanLeft..kSoundPanRight. Volume and
    // pan apply from the next frame the mixer mixes, also while the buffer
    // plays: a sound can follow its source.
    int setPan(int32_t pan);
    int32_t pan();

    // Gives direct access to `bytes` bytes from `offset`: the first part up
    // to the end of the buffer in (*part1, *bytes1), the wrapped rest from the
    // buffer's start in (*part2, *bytes2) (null and 0 when nothing wraps).
    // With kSoundLockEntireBuffer the whole buffer is the first part. The
    // memory is the buffer's own and is shared with its duplicates: while it
    // plays, write only what the mixer is done with (see
    // SoundNotifyPosition), one writer at a time. -1 for an empty or
    // oversized region or an offset past the end.
    int lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
             void** part2, uint32_t* bytes2, uint32_t flags);
    // Hands written data back to the mixer, which takes it from here on;
    // -1 when the parts do not lie inside the buffer.
    int unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);

    // Replaces the notification positions (count 0 removes them all). Events
    // are set in the order the cursor passes their offsets. -1 (and no change)
    // when an offset lies beyond the buffer or an event is null.
    int setNotificationPositions(uint32_t count, const SoundNotifyPosition* positions);

    // Buffer data is never lost (see kSoundStatusLost): nothing to do.
    int restore() { return 0; }

    uint32_t size() const;
    const WaveFormat& format() const;

    // Stops the buffer and frees it.
    void release();

private:
    friend class SoundDevice;
    SoundBuffer() = default;
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    std::shared_ptr<MixerCore> m_core;
    std::unique_ptr<Voice> m_voice;
};

class SoundDevice {
public:
    // Opens the default sound output through SDL and starts the mixer; -1
    // when there is no sound output to open (the program then runs without
    // sound). SDL's "dummy" driver counts as an output: it consumes mixed
    // sound in real time, so playback, cursors and notifications advance.
    static int create(SoundDevice** device);
    // A device with no output: nothing plays until render() is called, which
    // mixes on the caller's thread. Used by tests and benchmarks.
    static int createOffline(SoundDevice** device);

    // Mixes `frames` stereo frames (interleaved left, right) into `out`,
    // advancing every playing buffer. Offline devices only (-1 otherwise).
    int render(int16_t* out, uint32_t frames);

    // The primary format: the format the program asks the output to run in.
    // Any valid PCM format is accepted and kept; the mixer itself always
    // mixes at 44,100 Hz 16-bit stereo, and SDL converts that to the output.
    int setPrimaryFormat(const WaveFormat& format);
    const WaveFormat& primaryFormat() const { return m_primary; }

    // A new stopped buffer at position 0, volume 0, centre pan, filled with
    // silence; -1 for a format that is not 8- or 16-bit PCM with one or two
    // channels at 100..200,000 Hz, a size under one frame or over 256 MiB,
    // or data whose converted image would pass 1 GiB (hours at a low rate).
    int createSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer);
    // A buffer that shares `original`'s data, with its own position (0),
    // status (stopped), volume and pan (copied) and no notifications.
    int duplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate);

    // Closes the output. Buffers still alive stay valid but no longer play;
    // each is freed by its own release().
    void release();

private:
    SoundDevice() = default;
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    std::shared_ptr<MixerCore> m_core;
    uint32_t m_output = 0;  // the SDL audio device, 0 when offline
    WaveFormat m_primary;
};

}  // namespace platform
