/*
 * Implements the calls on sound buffers and devices on top of a shared mixer core. A buffer pairs
 * a reference to that core with a voice, and the voice shares its sample data with those of its
 * duplicates. Playback state is read and changed under the core's lock, while sample conversion
 * stays outside it. Written sound passes through unlock, which converts it into the image the
 * mixer reads, and leaves through the SDL callback or an offline render.
 */
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/audio/mixer.hpp"
#include "platform/audio/sound.hpp"

namespace platform {

namespace {

constexpr uint32_t kMaxBufferBytes = 256u << 20;
// Frames per output callback: about 23 ms at the mix rate.
constexpr uint16_t kOutputFrames = 1024;

// Later code divides by blockAlign and samplesPerSec, and these checks keep both above zero.
// blockAlign has to match exactly, for example 2 * 16 / 8 = 4, while avgBytesPerSec is not looked
// at.
bool isValidPcm(const WaveFormat& f) {
    if (f.formatTag != kWaveFormatPcm) return false;
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    if (f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
    return f.samplesPerSec >= 100 && f.samplesPerSec <= 200000;
}

uint8_t silenceByte(const WaveFormat& f) { return f.bitsPerSample == 8 ? 128 : 0; }

// Comparing single bytes works for 16-bit data too, since both bytes of a zero sample are 0. An
// empty region counts as silent.
bool isSilent(const uint8_t* p, uint32_t bytes, uint8_t silence) {
    for (uint32_t i = 0; i < bytes; ++i)
        if (p[i] != silence) return false;
    return true;
}

// True when [p, p + bytes) lies inside the buffer's data.
bool isInside(const SampleData& d, const void* p, uint32_t bytes) {
    auto begin = reinterpret_cast<uintptr_t>(d.data.get());
    auto q = reinterpret_cast<uintptr_t>(p);
    // One past the end is accepted as a start, but then only zero bytes fit. Subtracting in the
    // next test, instead of adding bytes to q, keeps a huge count from wrapping round.
    if (q < begin || q > begin + d.bytes) return false;
    return bytes <= begin + d.bytes - q;
}

// The length is in bytes: 4096 bytes are 4096 / (2 * 2) = 1024 stereo frames.
void SDLCALL outputCallback(void* user, Uint8* stream, int len) {
    static_cast<MixerCore*>(user)->mix(reinterpret_cast<int16_t*>(stream),
                                       static_cast<uint32_t>(len) / (2 * sizeof(int16_t)));
}

}  // namespace

// ---- SoundBuffer ----

SoundBuffer::~SoundBuffer() = default;

int SoundBuffer::play(uint32_t flags) {
    std::lock_guard<std::mutex> guard(m_core->lock);
    m_core->startVoice(m_voice.get(), (flags & kSoundPlayLooping) != 0);
    return 0;
}

int SoundBuffer::stop() {
    std::lock_guard<std::mutex> guard(m_core->lock);
    m_core->stopVoice(m_voice.get());
    return 0;
}

uint32_t SoundBuffer::status() {
    std::lock_guard<std::mutex> guard(m_core->lock);
    if (!m_voice->playing) return 0;
    return kSoundStatusPlaying | (m_voice->looping ? kSoundStatusLooping : 0);
}

uint32_t SoundBuffer::currentPosition() {
    std::lock_guard<std::mutex> guard(m_core->lock);
    return m_voice->playCursor();
}

int SoundBuffer::setCurrentPosition(uint32_t offset) {
    const SampleData& d = *m_voice->data;
    if (offset >= d.bytes) return -1;
    // A 10-byte buffer of 4-byte frames has 2 whole frames, so offset 9 gives 9 / 4 = 2, clamped
    // to frame 1. The subtraction cannot wrap because createSoundBuffer refuses sizes under one
    // frame.
    uint32_t frame = std::min(offset / d.format.blockAlign, d.frames - 1);
    std::lock_guard<std::mutex> guard(m_core->lock);
    m_voice->moveTo(frame);
    return 0;
}

int SoundBuffer::setVolume(int32_t volume) {
    if (volume < kSoundVolumeSilent || volume > kSoundVolumeMax) return -1;
    std::lock_guard<std::mutex> guard(m_core->lock);
    m_voice->volume = volume;
    // Done in the same hold of the lock, so no other holder sees the new volume with the old
    // gains.
    m_voice->updateGains();
    return 0;
}

int32_t SoundBuffer::volume() {
    std::lock_guard<std::mutex> guard(m_core->lock);
    return m_voice->volume;
}

int SoundBuffer::setPan(int32_t pan) {
    if (pan < kSoundPanLeft || pan > kSoundPanRight) return -1;
    std::lock_guard<std::mutex> guard(m_core->lock);
    m_voice->pan = pan;
    m_voice->updateGains();
    return 0;
}

int32_t SoundBuffer::pan() {
    std::lock_guard<std::mutex> guard(m_core->lock);
    return m_voice->pan;
}

int SoundBuffer::lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                      uint32_t* bytes2, uint32_t flags) {
    if (!part1 || !bytes1) return -1;
    const SampleData& d = *m_voice->data;
    if (flags & kSoundLockEntireBuffer) {
        offset = 0;
        bytes = d.bytes;
    }
    if (offset >= d.bytes || bytes == 0 || bytes > d.bytes) return -1;
    // In a 1000-byte buffer, 300 bytes from offset 900 split into 100 here and 200 from the start.
    uint32_t first = std::min(bytes, d.bytes - offset);
    *part1 = d.data.get() + offset;
    *bytes1 = first;
    // Without a place for a second part only the first is handed out.
    if (part2 && bytes2) {
        *part2 = bytes > first ? d.data.get() : nullptr;
        *bytes2 = bytes - first;
    }
    return 0;
}

int SoundBuffer::unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
    SampleData& d = *m_voice->data;
    if (!part1 || !isInside(d, part1, bytes1)) return -1;
    if (part2 ? !isInside(d, part2, bytes2) : bytes2 != 0) return -1;
    // The mixer reads the image: bring it up to date with what was written.
    auto renderPart = [&d](const void* part, uint32_t n) {
        if (!part || n == 0) return;
        uint32_t offset = static_cast<uint32_t>(static_cast<const uint8_t*>(part) - d.data.get());
        uint32_t align = d.format.blockAlign;
        // Partly written frames at either edge count as changed: with 4-byte frames, 4 bytes from
        // offset 6 give frames 1 up to, but not including, (6 + 4 + 3) / 4 = 3.
        d.renderSource(offset / align, (offset + n + align - 1) / align);
    };
    renderPart(part1, bytes1);
    renderPart(part2, bytes2);
    uint8_t silence = silenceByte(d.format);
    bool silent = isSilent(static_cast<const uint8_t*>(part1), bytes1, silence) &&
                  (!part2 || isSilent(static_cast<const uint8_t*>(part2), bytes2, silence));
    // Only the flag needs the lock, so the scan and the rendering above do not hold it. The image
    // must be ready before the flag is cleared, because from then on the buffer is mixed. Silence
    // written to just a part leaves the flag alone, since it says nothing about the other bytes.
    std::lock_guard<std::mutex> guard(m_core->lock);
    if (!silent)
        d.silent = false;
    else if (bytes1 + static_cast<uint64_t>(bytes2) >= d.bytes)
        d.silent = true;  // the whole buffer was rewritten with silence
    return 0;
}

int SoundBuffer::setNotificationPositions(uint32_t count, const SoundNotifyPosition* positions) {
    if (count > 0 && !positions) return -1;
    const SampleData& d = *m_voice->data;
    // The new list is built and checked in full before the swap, so a bad entry leaves the old one
    // in place.
    std::vector<VoiceNotify> sorted;
    sorted.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const SoundNotifyPosition& n = positions[i];
        if (n.offset >= d.bytes || !n.event) return -1;
        // A trailing partial frame belongs to the last whole one.
        sorted.push_back({std::min(n.offset / d.format.blockAlign, d.frames - 1), n.offset, n.event});
    }
    // Entries with equal offsets keep the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VoiceNotify& a, const VoiceNotify& b) { return a.offset < b.offset; });
    {
        std::lock_guard<std::mutex> guard(m_core->lock);
        m_voice->notify.swap(sorted);
    }
    return 0;  // the old list is freed here, outside the lock
}

uint32_t SoundBuffer::size() const { return m_voice->data->bytes; }

const WaveFormat& SoundBuffer::format() const { return m_voice->data->format; }

void SoundBuffer::release() {
    {
        // The guard must be gone before the delete: this buffer may hold the last reference to the
        // core, and with it the mutex.
        std::lock_guard<std::mutex> guard(m_core->lock);
        m_core->stopVoice(m_voice.get());
    }
    delete this;
}

// ---- SoundDevice ----

SoundDevice::~SoundDevice() = default;

int SoundDevice::create(SoundDevice** device) {
    if (!device) return -1;
    *device = nullptr;
    // SDL counts subsystem initialisations, so this one is paired with a quit on the failure path
    // below and in release().
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
    auto* dev = new SoundDevice;
    dev->m_core = std::make_shared<MixerCore>();
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = kOutputFrames;
    want.callback = outputCallback;
    // The callback gets a bare pointer that owns nothing; it stays valid because release() closes
    // the output before the device drops its reference.
    want.userdata = dev->m_core.get();
    SDL_AudioSpec have;
    // No changes allowed: SDL converts our format to whatever the output uses.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        delete dev;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    dev->m_output = id;
    // SDL opens devices paused; the callback starts running from here.
    SDL_PauseAudioDevice(id, 0);
    *device = dev;
    return 0;
}

int SoundDevice::createOffline(SoundDevice** device) {
    if (!device) return -1;
    auto* dev = new SoundDevice;
    dev->m_core = std::make_shared<MixerCore>();
    *device = dev;
    return 0;
}

int SoundDevice::render(int16_t* out, uint32_t frames) {
    if (m_output != 0 || (!out && frames > 0)) return -1;
    m_core->mix(out, frames);
    return 0;
}

int SoundDevice::setPrimaryFormat(const WaveFormat& format) {
    if (!isValidPcm(format)) return -1;
    m_primary = format;
    return 0;
}

int SoundDevice::createSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer) {
    if (!buffer) return -1;
    *buffer = nullptr;
    const WaveFormat& f = desc.format;
    if (!isValidPcm(f) || desc.bytes < f.blockAlign || desc.bytes > kMaxBufferBytes) return -1;
    auto samples = std::make_shared<SampleData>();
    if (!samples->init(f, desc.bytes)) return -1;
    auto* b = new SoundBuffer;
    b->m_core = m_core;
    b->m_voice = std::make_unique<Voice>(std::move(samples));
    *buffer = b;
    return 0;
}

int SoundDevice::duplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate) {
    if (!duplicate) return -1;
    *duplicate = nullptr;
    // Both buffers must share one core, as a single lock guards both voices below.
    if (!original || original->m_core != m_core) return -1;
    auto* b = new SoundBuffer;
    b->m_core = m_core;
    b->m_voice = std::make_unique<Voice>(original->m_voice->data);
    {
        std::lock_guard<std::mutex> guard(m_core->lock);
        b->m_voice->volume = original->m_voice->volume;
        b->m_voice->pan = original->m_voice->pan;
        b->m_voice->updateGains();
    }
    *duplicate = b;
    return 0;
}

void SoundDevice::release() {
    if (m_output != 0) {
        // Returns once the output callback has finished for good.
        SDL_CloseAudioDevice(m_output);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    delete this;
}

}  // namespace platform
