// Streamed music: the track reader, the looping music buffer and its refill,
// and the sound device that makes them.
#include "core/mekwave.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/debuglog.hpp"
#include "core/sound.hpp"
#include "platform/system/byte_order.hpp"
#include "platform/system/clock.hpp"

namespace {


// 8-bit PCM samples are unsigned and rest at 128, while 16-bit samples are signed and rest at 0.
// One byte value is therefore enough for memset in both cases.
uint8_t silenceByte(const platform::WaveFormat& f) { return f.bitsPerSample == 8 ? 128 : 0; }

}  // namespace

// Decodes one little-endian track record field by field, so neither the host's byte order nor
// struct padding matters. The caller must supply at least 52 readable bytes. Nothing is checked
// here; isStreamableFormat and isTrackInside do that.
BgmFmtInf readBgmFmt(const uint8_t* p) {
    BgmFmtInf r = {};
    std::memcpy(r.m_name, p, kBgmNameSize);
    r.m_offset = le::get32(p + 16);
    r.m_size = le::get32(p + 20);
    r.m_loopStart = le::get32(p + 24);
    r.m_loopEnd = le::get32(p + 28);
    r.m_format.formatTag = le::get16(p + 32);
    r.m_format.channels = le::get16(p + 34);
    r.m_format.samplesPerSec = le::get32(p + 36);
    r.m_format.avgBytesPerSec = le::get32(p + 40);
    r.m_format.blockAlign = le::get16(p + 44);
    r.m_format.bitsPerSample = le::get16(p + 46);
    r.m_extraSize = le::get16(p + 48);
    r.m_reserved = le::get16(p + 50);
    return r;
}

bool isStreamableFormat(const platform::WaveFormat& f) {
    if (f.formatTag != platform::kWaveFormatPcm) return false;
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    // The frame size must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4. An
    // accepted format thus has a nonzero blockAlign, which quarterSecondBlock and createStream
    // rely on when they take a remainder by it.
    return f.blockAlign == f.channels * f.bitsPerSample / 8;
}

bool isTrackInside(const BgmFmtInf& r, uint64_t fileSize) {
    // m_loopEnd counts from the start of the track, not of the file. Comparing it with the space
    // left after the offset avoids a sum that could overflow, and the first test keeps that
    // subtraction from going below zero.
    if (r.m_offset > fileSize || r.m_loopEnd > fileSize - r.m_offset) return false;
    // An empty track would only ever read nothing; a loop start at or past
    // the loop end would make the loop's length negative.
    if (r.m_loopEnd == 0) return false;
    return r.m_loopStart == 0 || r.m_loopStart < r.m_loopEnd;
}

uint32_t quarterSecondBlock(const platform::WaveFormat& f) {
    if (!isStreamableFormat(f)) return 0;
    uint64_t bytes = static_cast<uint64_t>(f.samplesPerSec) * f.blockAlign / 4;
    // Rounded down to whole sample frames: 22050 Hz mono 16-bit gives 11025 bytes, which becomes
    // 11024. A block whose kStreamBlocks-fold would not fit in 32 bits gives 0, a size that
    // createStream refuses.
    bytes -= bytes % f.blockAlign;
    return bytes > UINT32_MAX / kStreamBlocks ? 0 : static_cast<uint32_t>(bytes);
}

// ---------------------------------------------------------------------------
// CWaveFile

int CWaveFile::openFile(const char* fileName, const BgmFmtInf& record) {
    // openTrack reuses a file that is still open, so the old one must be closed before the name
    // changes.
    close();
    m_fromMemory = 0;
    m_image = m_memBase = m_memPtr = nullptr;
    m_memSize = 0;
    std::snprintf(m_fileName, sizeof m_fileName, "%s", fileName ? fileName : "");
    return openTrack(record, 0);
}

int CWaveFile::openMemory(const uint8_t* image, uint32_t size, const BgmFmtInf& record) {
    close();
    if (!image || size == 0) return -1;
    // The loop start must lie inside the image, or the rewind would leave it.
    if (record.m_loopStart >= size) return -1;
    m_fromMemory = 1;
    // The image is not copied. The caller keeps it alive for as long as this reader is in use.
    m_image = m_memBase = m_memPtr = image;
    m_memSize = size;
    m_fmt = record;
    return 0;
}

int CWaveFile::seekTo(uint64_t position, uint32_t bytesLeft) {
    if (!m_file.seek(static_cast<int64_t>(position), 0)) return -1;
    // Set only after the seek has worked. Read counts this down, and at zero the track has reached
    // its loop end.
    m_bytesLeft = bytesLeft;
    return 0;
}

int CWaveFile::openTrack(const BgmFmtInf& record, uint32_t position) {
    if (m_fromMemory) {
        // For a memory track the position counts from the start of the image; for a file it counts
        // from the start of the file. tell returns the matching kind. A position equal to the size
        // is accepted and simply reads nothing.
        if (position > m_memSize) return -1;
        m_fmt = record;
        m_memPtr = m_memBase + position;
        return 0;
    }
    // An open file is kept when the track changes. After close, as in pause, it is opened again
    // under the stored name and its size is taken anew.
    if (!m_file.isOpen()) {
        debugLog("Streaming File Open %s\r\n", m_fileName);
        if (!m_file.open(m_fileName, platform::FileHandle::kRead)) return -1;
        m_sizeAtOpen = static_cast<uint64_t>(m_file.size());
    }
    // A track that does not lie inside the file is not played: the file is
    // closed, so that the refills that follow read nothing.
    if (!isTrackInside(record, m_sizeAtOpen)) {
        close();
        return -1;
    }
    m_fmt = record;
    // Position 0 stands for the beginning of the track. Any other value is an absolute file
    // position: with offset 1000 and loop end 500, position 1200 leaves 1500 - 1200 = 300 bytes to
    // read.
    if (position == 0) return seekTo(record.m_offset, record.m_loopEnd);
    uint64_t end = static_cast<uint64_t>(record.m_offset) + record.m_loopEnd;
    if (position < record.m_offset || position > end) {
        close();
        return -1;
    }
    return seekTo(position, static_cast<uint32_t>(end - position));
}

int CWaveFile::ResetFile(bool loop) {
    const bool toLoopStart = loop && m_fmt.m_loopStart > 0;
    if (m_fromMemory) {
        if (!m_memBase) return -1;
        m_memPtr = m_memBase + (toLoopStart ? m_fmt.m_loopStart : 0);
        return 0;
    }
    if (!m_file.isOpen()) return -1;
    // After a jump to the loop start only the looped part remains: loop start 200 and loop end
    // 1000 leave 800 bytes. A loop start of 0 takes the plain rewind below.
    if (toLoopStart)
        return seekTo(static_cast<uint64_t>(m_fmt.m_offset) + m_fmt.m_loopStart, m_fmt.m_loopEnd - m_fmt.m_loopStart);
    return seekTo(m_fmt.m_offset, m_fmt.m_loopEnd);
}

uint32_t CWaveFile::Read(uint8_t* out, uint32_t n) {
    if (m_fromMemory) {
        if (!m_memBase) return 0;
        // Read never moves the pointer past the end of the image, so this difference cannot go
        // negative.
        uint32_t avail = static_cast<uint32_t>(m_memBase + m_memSize - m_memPtr);
        uint32_t k = std::min(n, avail);
        std::memcpy(out, m_memPtr, k);
        m_memPtr += k;
        return k;
    }
    if (!m_file.isOpen()) return 0;
    // The limit is the track's loop end, not the end of the file, so data lying behind this track
    // is never played.
    uint32_t k = std::min(n, m_bytesLeft);
    auto got = static_cast<uint32_t>(m_file.read(out, k));
    m_bytesLeft -= got;
    return got;
}

uint32_t CWaveFile::tell() const {
    if (m_fromMemory) return static_cast<uint32_t>(m_memPtr - m_memBase);
    return static_cast<uint32_t>(m_file.tell());
}

void CWaveFile::close() { m_file.close(); }

// ---------------------------------------------------------------------------
// CSound

CSound::CSound(platform::SoundDevice* ds, platform::SoundBuffer* buffer, const platform::SoundBufferDesc& desc,
               CWaveFile* wave, uint32_t notifySize, platform::Event* event)
    : m_bufferSize(desc.bytes), m_waveFile(wave), m_desc(desc), m_ds(ds), m_notifySize(notifySize),
      m_notifyEvent(event) {
    // The object takes over both the buffer and the wave reader: its destructor releases the one
    // and deletes the other. The device and the event are only borrowed.
    m_buffers[0] = buffer;
}

CSound::~CSound() {
    for (auto& b : m_buffers) {
        if (b) b->release();
        b = nullptr;
    }
    delete m_waveFile;
}

int CSound::setNotifications(platform::SoundBuffer* buffer) {
    platform::SoundNotifyPosition positions[kStreamBlocks];
    // Each mark is the last byte of a block: a notify size of 1000 gives 999, 1999 and so on. All
    // marks signal the same event, so the refill finds out from the play cursor where playback
    // stands.
    for (int k = 1; k <= kStreamBlocks; ++k) positions[k - 1] = {m_notifySize * k - 1, m_notifyEvent};
    return buffer->setNotificationPositions(kStreamBlocks, positions);
}

int CSound::RestoreBuffer(platform::SoundBuffer* buffer, bool* restored) {
    if (restored) *restored = false;
    if (!buffer) return -1;
    // A buffer that is not lost needs nothing. For a lost one the call blocks, retrying every 10
    // ms until the restore works. It does not refill the samples; callers do that when restored
    // comes back true.
    if (!(buffer->status() & platform::kSoundStatusLost)) return 0;
    while (buffer->restore() != 0) platform::sleepMs(10);
    if (restored) *restored = true;
    return 0;
}

void CSound::readTrack(uint8_t* out, uint32_t n, bool rewindAtEnd, bool loop) {
    uint32_t done = 0;
    bool rewound = false;
    while (done < n) {
        // A single request may cross the loop end: with 1000 bytes wanted and 300 left, the first
        // pass reads 300, the reader rewinds, and the second pass reads 700. A loop shorter than
        // the request is repeated as often as needed.
        uint32_t got = m_waveFile->Read(out + done, n - done);
        done += got;
        if (done == n) break;
        // Nothing read right after a rewind: the track has no more data to
        // give (an unreadable or vanished file). The rest becomes silence
        // instead of a rewind loop that never ends.
        if (got == 0 && rewound) break;
        if (!rewindAtEnd || m_waveFile->ResetFile(loop) != 0) break;
        rewound = true;
    }
    if (done < n) std::memset(out + done, silenceByte(m_desc.format), n - done);
}

int CSound::FillBufferWithSound(platform::SoundBuffer* buffer, bool repeat) {
    // The mutex is recursive because play, reset and the refill call this while they already hold
    // it.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!buffer || !m_waveFile) return -1;
    RestoreBuffer(buffer, nullptr);
    void* p = nullptr;
    uint32_t n = 0;
    if (buffer->lock(0, 0, &p, &n, nullptr, nullptr, platform::kSoundLockEntireBuffer) != 0) return -1;
    auto* bytes = static_cast<uint8_t*>(p);
    int result = 0;
    // Filling begins at the start of the track, not at its loop start, so an intro is heard. If
    // the rewind fails, the block is silenced so that old samples are not played, and the buffer
    // is still unlocked before -1 is returned.
    if (m_waveFile->ResetFile(false) != 0) {
        std::memset(bytes, silenceByte(m_desc.format), n);
        result = -1;
    } else {
        readTrack(bytes, n, repeat, true);
    }
    buffer->unlock(p, n, nullptr, 0);
    return result;
}

int CSound::play(int32_t musicVolume, uint32_t priority, uint32_t flags) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    platform::SoundBuffer* buffer = m_buffers[0];
    if (!buffer) return -1;
    bool restored = false;
    RestoreBuffer(buffer, &restored);
    if (restored) FillBufferWithSound(buffer, true);
    // A fade left over from before would go on lowering the volume, so it is cancelled and the
    // volume set again without attenuation.
    m_fadeMode = 0;
    m_fadeCountdown = 0;
    setVolume(musicVolume, 0);
    m_priority = priority;
    m_playFlags = flags;
    m_playing = 1;
    // The buffer itself always loops, whatever the track does: it is a ring, and the refills keep
    // replacing the blocks already played.
    return buffer->play(platform::kSoundPlayLooping | flags);
}

int CSound::setVolume(int32_t musicVolume, int32_t attenuation) {
    const int32_t v = musicAttenuation(musicVolume, attenuation);
    int result = 0;
    for (auto* b : m_buffers)
        if (b && b->setVolume(v) != 0) result = -1;
    return result;
}

int CSound::stop(bool close) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_playing = 0;
    m_paused = 0;
    for (auto* b : m_buffers) {
        if (!b) continue;
        b->stop();
        b->setCurrentPosition(0);
    }
    m_fadeMode = 0;
    m_fadeCountdown = 0;
    // With the file closed, Read returns nothing and ResetFile fails, so a later refill writes
    // silence until openTrack opens the file again.
    if (close && m_waveFile) m_waveFile->close();
    return 0;
}

int CSound::pause() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A second pause in a row ends here and so cannot overwrite the saved position.
    if (!m_playing) return 0;
    m_playing = 0;
    m_paused = 1;
    for (auto* b : m_buffers)
        if (b) b->stop();
    // The position must be taken before the file is closed. The play cursor is not reset, unlike
    // in stop, so the samples already in the buffer are still heard after resume.
    m_waveFile->m_savedPos = m_waveFile->tell();
    m_waveFile->close();
    return 0;
}

int CSound::resume() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_paused) return 0;
    m_paused = 0;
    // The track is reopened at the saved position, so the next refill goes on where the last one
    // ended. If that fails, the music stays stopped and is no longer marked as paused.
    if (m_waveFile->openTrack(m_waveFile->m_fmt, m_waveFile->m_savedPos) != 0) return -1;
    m_playing = 1;
    if (!m_buffers[0]) return -1;
    return m_buffers[0]->play(platform::kSoundPlayLooping | m_playFlags);
}

int CSound::recreateBuffers() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (auto& b : m_buffers) {
        if (b) b->release();
        b = nullptr;
    }
    platform::SoundBuffer* buffer = nullptr;
    if (!m_ds || m_ds->createSoundBuffer(m_desc, &buffer) != 0) return -1;
    // The new buffer is not yet in m_buffers, so the destructor would not find it; it is released
    // by hand. On success it holds no music until FillBufferWithSound is called.
    if (setNotifications(buffer) != 0) {
        buffer->release();
        return -1;
    }
    m_buffers[0] = buffer;
    return 0;
}

int CSound::openTrack(const BgmFmtInf& record, uint32_t position) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_waveFile ? m_waveFile->openTrack(record, position) : -1;
}

void CSound::startFadeOut(int32_t frames) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (frames <= 0) {
        // A fade of no frames would never count down to its end: the music
        // stops at once instead.
        m_fadeMode = 0;
        m_fadeCountdown = 0;
        for (auto* b : m_buffers)
            if (b) b->stop();
        return;
    }
    m_fadeMode = 1;
    m_fadeCountdown = frames;
    // Always positive here, which stepFade needs when it divides by it.
    m_fadeLength = frames;
}

bool CSound::stepFade(int32_t musicVolume) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_fadeMode != 1) return false;
    --m_fadeCountdown;
    if (m_fadeCountdown >= 1) {
        // Falls evenly from near 0 towards -5000. With 60 frames the first step has 59 left and
        // gives 4916 - 5000 = -84; at 30 left it is -2500. The product is taken in 64 bits because
        // a long fade would overflow 32.
        int64_t att = static_cast<int64_t>(m_fadeCountdown) * 5000 / m_fadeLength - 5000;
        setVolume(musicVolume, static_cast<int32_t>(att));
        return false;
    }
    m_fadeMode = 0;
    for (auto* b : m_buffers)
        if (b) b->stop();
    // True is returned once, on the step that ends the fade; later calls find m_fadeMode at 0 and
    // return false.
    return true;
}

// ---------------------------------------------------------------------------
// CStreamingSound

int CStreamingSound::HandleWaveStreamNotification(bool loop) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    platform::SoundBuffer* buffer = m_buffers[0];
    if (!buffer || !m_waveFile || m_notifySize == 0) return -1;
    const uint32_t cursor = buffer->currentPosition();
    // The block that would be written still holds the cursor: it is playing.
    const int64_t c = cursor;
    // Signed 64-bit values let c - m_notifySize go below zero near the start of the buffer. With
    // blocks of 1000 and next at 1000, a cursor at 1500 returns without writing, while one at 2100
    // has left the block and lets it be refilled.
    const int64_t next = m_nextWriteOffset;
    if (next >= c - m_notifySize && next < c) return 0;

    bool restored = false;
    RestoreBuffer(buffer, &restored);
    // A restored buffer has lost all its blocks, so the whole of it is filled again from the start
    // of the track.
    if (restored) return FillBufferWithSound(buffer, true);

    void* p = nullptr;
    uint32_t n = 0;
    // On failure neither the write offset nor the progress has moved, so the next notification
    // tries the same block again.
    if (buffer->lock(m_nextWriteOffset, m_notifySize, &p, &n, nullptr, nullptr, 0) != 0) return -1;
    // At the loop end the track goes on from its loop start.
    readTrack(static_cast<uint8_t*>(p), n, true, loop);
    buffer->unlock(p, n, nullptr, 0);

    // When the cursor has gone round the end, both parts are added: size 16000, last position
    // 15000 and cursor 1000 give 2000. This holds only while refills come less than one full lap
    // apart.
    uint32_t moved = cursor >= m_lastPlayPos ? cursor - m_lastPlayPos : m_bufferSize - m_lastPlayPos + cursor;
    m_playProgress += moved;
    m_lastPlayPos = cursor;
    // createStream makes the buffer exactly kStreamBlocks blocks long, so the offset stays on
    // block boundaries and returns to 0 after the last one.
    m_nextWriteOffset = (m_nextWriteOffset + m_notifySize) % m_bufferSize;
    return 0;
}

int CStreamingSound::reset() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_lastPlayPos = 0;
    m_playProgress = 0;
    m_nextWriteOffset = 0;
    m_endOfData = 0;
    platform::SoundBuffer* buffer = m_buffers[0];
    if (!buffer || !m_waveFile) return -1;
    bool restored = false;
    RestoreBuffer(buffer, &restored);
    // Only a lost buffer is refilled here; otherwise it keeps its old samples until
    // FillBufferWithSound is called.
    if (restored) FillBufferWithSound(buffer, true);
    if (m_waveFile->ResetFile(false) != 0) return -1;
    return buffer->setCurrentPosition(0);
}

uint64_t CStreamingSound::playProgress() {
    // The refill changes this counter under the same lock, so a reader on another thread cannot
    // see a half-written 64-bit value.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_playProgress;
}

uint32_t CStreamingSound::nextWriteOffset() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nextWriteOffset;
}

// ---------------------------------------------------------------------------
// CSoundManager

int (*CSoundManager::s_openDevice)(platform::SoundDevice**) = &platform::SoundDevice::create;

CSoundManager::~CSoundManager() {
    // Streams keep a plain pointer to this device and use it in recreateBuffers, so that must not
    // be called once the manager is gone.
    if (m_ds) m_ds->release();
    m_ds = nullptr;
}

int CSoundManager::initialize(void* window) {
    m_window = window;
    // A second call keeps the existing device and only updates the window.
    if (m_ds) return 0;
    return s_openDevice(&m_ds) == 0 ? 0 : -1;
}

int CSoundManager::setPrimaryFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
    if (!m_ds) return -1;
    return m_ds->setPrimaryFormat(platform::pcmFormat(channels, bits, rate));
}

// Takes over wave whatever happens: each failure path deletes it, and on success the stream owns
// it. Callers must not touch it after a failure.
int CSoundManager::createStream(CStreamingSound** out, CWaveFile* wave, const BgmFmtInf& record, uint32_t notifySize,
                                platform::Event* event) {
    *out = nullptr;
    const platform::WaveFormat& f = record.m_format;
    // The notify size must be whole sample frames, or a block boundary would split a frame. The
    // upper limit keeps notifySize * kStreamBlocks within 32 bits.
    if (!m_ds || !event || !isStreamableFormat(f) || notifySize == 0 || notifySize % f.blockAlign != 0 ||
        notifySize > UINT32_MAX / kStreamBlocks) {
        delete wave;
        return -1;
    }
    platform::SoundBufferDesc desc;
    desc.bytes = notifySize * kStreamBlocks;
    desc.format = f;
    platform::SoundBuffer* buffer = nullptr;
    if (m_ds->createSoundBuffer(desc, &buffer) != 0) {
        delete wave;
        return -1;
    }
    auto* stream = new (std::nothrow) CStreamingSound(m_ds, buffer, desc, wave, notifySize, event);
    if (!stream) {
        buffer->release();
        delete wave;
        return -1;
    }
    if (stream->setNotifications(buffer) != 0 || stream->FillBufferWithSound(buffer, true) != 0 ||
        buffer->setCurrentPosition(0) != 0) {
        // From here on the stream owns both buffer and wave, so deleting it frees them too;
        // freeing them separately would do it twice.
        delete stream;
        return -1;
    }
    *out = stream;
    return 0;
}

int CSoundManager::createStreamingSound(CStreamingSound** out, const char* fileName, const BgmFmtInf& record,
                                        uint32_t notifySize, platform::Event* event) {
    if (!out) return -1;
    *out = nullptr;
    auto* wave = new (std::nothrow) CWaveFile;
    if (!wave) return -1;
    if (wave->openFile(fileName, record) != 0) {
        // Until createStream is called the reader still belongs to this function.
        delete wave;
        return -1;
    }
    return createStream(out, wave, record, notifySize, event);
}

// Differs from the file version only in its reader. The image must outlive the stream, since the
// reader keeps pointing into it.
int CSoundManager::createStreamingSoundFromMemory(CStreamingSound** out, const uint8_t* image, uint32_t size,
                                                  const BgmFmtInf& record, uint32_t notifySize,
                                                  platform::Event* event) {
    if (!out) return -1;
    *out = nullptr;
    auto* wave = new (std::nothrow) CWaveFile;
    if (!wave) return -1;
    if (wave->openMemory(image, size, record) != 0) {
        delete wave;
        return -1;
    }
    return createStream(out, wave, record, notifySize, event);
}
