#pragma once
// Streamed music. The tracks are raw PCM, back to back in one data file
// ("qvbgm.dat") and described by an index of BgmFmtInf records. A track plays
// through one looping buffer of 16 notification blocks; whenever playback
// leaves a block the notification thread refills it with the next block of
// the track, wrapping from the loop end back to the loop start. A track can
// also be played from a copy held in memory, the same way.
//
// Threads: the main thread runs the sound commands on a CStreamingSound while
// its notification thread refills it. Every operation that reads the track
// or writes the buffer holds the sound's lock, so the two never meet inside
// the wave file; m_busy additionally tells the commands that must not start
// during a refill to wait a frame.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio/sound.hpp"
#include "platform/system/files.hpp"
#include "platform/system/sync.hpp"

// ---------------------------------------------------------------------------
// Index records

constexpr uint32_t kBgmFmtSize = 52;   // bytes of one record in the index
constexpr uint32_t kBgmNameSize = 16;  // NUL-padded, not always terminated
constexpr int kStreamBlocks = 16;      // notification blocks of a music buffer

// One record of the music index, as the index stores it (little-endian).
struct BgmFmtInf {
    char m_name[kBgmNameSize];
    uint32_t m_offset;     // of the track in the data file
    uint32_t m_size;       // bytes of the track (what preloading reads)
    uint32_t m_loopStart;  // from the track's start; 0 loops to the start
    uint32_t m_loopEnd;    // from the track's start; playback reads up to here
    platform::WaveFormat m_format;
    uint16_t m_extraSize;
    uint16_t m_reserved;
};
static_assert(sizeof(BgmFmtInf) == kBgmFmtSize);

// Decodes the record at p (kBgmFmtSize bytes).
BgmFmtInf readBgmFmt(const uint8_t* p);

// True for the formats a music buffer can be made in: PCM, one or two
// channels of 8 or 16 bits, and a block align of exactly one frame.
bool isStreamableFormat(const platform::WaveFormat& format);

// True when the track lies inside a data file of fileSize bytes: its offset
// and loop end inside the file, and a loop start before the loop end.
bool isTrackInside(const BgmFmtInf& record, uint64_t fileSize);

// Bytes of one notification block: a quarter second of the format, rounded
// down to whole frames (0 for a format that is not streamable).
uint32_t quarterSecondBlock(const platform::WaveFormat& format);

// ---------------------------------------------------------------------------
// The track reader

class CWaveFile {
public:
    CWaveFile() = default;
    ~CWaveFile() { close(); }
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // File mode: remembers the data file and opens the track at its start.
    int openFile(const char* fileName, const BgmFmtInf& record);
    // Memory mode: the track image (owned by the caller, who keeps it alive
    // while this reader exists), played up to its end.
    int openMemory(const uint8_t* image, uint32_t size, const BgmFmtInf& record);

    // Makes the record current and moves to `position`: 0 is the track's
    // start, anything else a position returned by tell() (pause and resume).
    // In file mode the data file is opened again when it is closed.
    int openTrack(const BgmFmtInf& record, uint32_t position);
    // With loop and a loop start above 0, moves to the loop start; otherwise
    // to the track's start.
    int ResetFile(bool loop);
    // Up to n bytes: in file mode at most what is left before the loop end,
    // in memory mode up to the image end.
    uint32_t Read(uint8_t* out, uint32_t n);
    // The read position: a file offset, or an offset in the image.
    uint32_t tell() const;
    // Closes the data file (memory mode has nothing to close).
    void close();
    bool isOpen() const { return m_memBase || m_file.isOpen(); }

    uint32_t m_bytesLeft = 0;      // file mode: bytes before the loop end
    uint64_t m_sizeAtOpen = 0;     // the data file's size when opened
    int32_t m_fromMemory = 0;
    const uint8_t* m_image = nullptr;  // memory mode only
    const uint8_t* m_memBase = nullptr;
    const uint8_t* m_memPtr = nullptr;
    uint32_t m_memSize = 0;
    platform::FileHandle m_file;
    BgmFmtInf m_fmt = {};
    char m_fileName[256] = {};
    uint32_t m_savedPos = 0;       // where pause stopped reading

private:
    int seekTo(uint64_t position, uint32_t bytesLeft);
};

// ---------------------------------------------------------------------------
// Sounds

class CSound {
public:
    // Takes ownership of buffer and wave. The notification positions are
    // kept so that recreateBuffers can set them again.
    CSound(platform::SoundDevice* ds, platform::SoundBuffer* buffer, const platform::SoundBufferDesc& desc,
           CWaveFile* wave, uint32_t notifySize, platform::Event* event);
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Restores the buffer when it was lost (it cannot be here, but the check
    // keeps the refill path whole) and fills it from the track's start; a
    // track shorter than the buffer is repeated from its loop start with
    // repeat, else followed by silence.
    int FillBufferWithSound(platform::SoundBuffer* buffer, bool repeat);
    // *restored is set when the buffer had been lost and was brought back.
    int RestoreBuffer(platform::SoundBuffer* buffer, bool* restored);

    // musicVolume is the owner's music volume (0-100) that every volume of
    // the stream is scaled by.
    int play(int32_t musicVolume, uint32_t priority = 0, uint32_t flags = 0);
    // Attenuation in hundredths of a decibel, scaled by the music volume.
    int setVolume(int32_t musicVolume, int32_t attenuation);
    int stop(bool close);
    int pause();
    int resume();
    int recreateBuffers();
    // Opens a track on the sound's reader (see CWaveFile::openTrack).
    int openTrack(const BgmFmtInf& record, uint32_t position);

    bool isPlaying() const { return m_playing.load() != 0; }

    // Fade: mode 1 counts m_fadeCountdown down to 0 over m_fadeLength frames.
    void startFadeOut(int32_t frames);
    // One frame of the fade; true when the fade ended this frame.
    bool stepFade(int32_t musicVolume);

    platform::SoundBuffer* m_buffers[1] = {};
    uint32_t m_bufferSize = 0;
    CWaveFile* m_waveFile = nullptr;
    int32_t m_numBuffers = 1;
    int32_t m_fadeCountdown = 0;
    int32_t m_fadeLength = 0;
    int32_t m_fadeMode = 0;  // 0 none, 1 fading out
    uint32_t m_priority = 0;
    uint32_t m_playFlags = 0;
    std::atomic<int32_t> m_playing{0};
    int32_t m_paused = 0;
    platform::SoundBufferDesc m_desc;
    platform::SoundDevice* m_ds = nullptr;
    uint32_t m_notifySize = 0;
    platform::Event* m_notifyEvent = nullptr;
    std::atomic<int32_t> m_busy{0};  // set by the notification thread while it refills

    // The 16 block ends of the buffer, each setting the notify event.
    int setNotifications(platform::SoundBuffer* buffer);

protected:
    // Reads n bytes of the track into out. At the end of the track, with
    // rewindAtEnd, it goes on from the loop start (loop) or the track's
    // start; otherwise, or when nothing more can be read, the rest is
    // silence.
    void readTrack(uint8_t* out, uint32_t n, bool rewindAtEnd, bool loop);

    std::recursive_mutex m_lock;
};

class CStreamingSound : public CSound {
public:
    using CSound::CSound;

    // Called by the notification thread: refills the block behind the play
    // cursor with the next block of the track.
    int HandleWaveStreamNotification(bool loop);
    // Back to the track's start with the buffer's play position at 0.
    int reset();

    // Bytes the play cursor had moved at the last refill.
    uint64_t playProgress();
    // The buffer offset of the block the next refill writes.
    uint32_t nextWriteOffset();

    uint32_t m_lastPlayPos = 0;
    uint64_t m_playProgress = 0;
    uint32_t m_nextWriteOffset = 0;
    int32_t m_endOfData = 0;  // tracks loop, so this stays clear
};

// ---------------------------------------------------------------------------
// The sound device

class CSoundManager {
public:
    CSoundManager() = default;
    ~CSoundManager();  // releases the device
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Opens the sound output. The window is kept for the record only: the
    // output is not tied to a window here.
    int initialize(void* window);
    // The primary format: PCM of the given channels, rate and bits.
    int setPrimaryFormat(uint16_t channels, uint32_t rate, uint16_t bits);

    // A streaming sound over track `record` of the data file, in the track's
    // format, with 16 notification blocks of notifySize bytes that set event.
    // The buffer is filled from the track and left at position 0. Nothing is
    // created on failure.
    int createStreamingSound(CStreamingSound** out, const char* fileName, const BgmFmtInf& record,
                             uint32_t notifySize, platform::Event* event);
    // The same over a track image in memory.
    int createStreamingSoundFromMemory(CStreamingSound** out, const uint8_t* image, uint32_t size,
                                       const BgmFmtInf& record, uint32_t notifySize, platform::Event* event);

    platform::SoundDevice* m_ds = nullptr;
    void* m_window = nullptr;

    // How initialize opens the device: the real output, or (tests and
    // benchmarks) an offline mixer.
    static int (*s_openDevice)(platform::SoundDevice** device);

private:
    int createStream(CStreamingSound** out, CWaveFile* wave, const BgmFmtInf& record, uint32_t notifySize,
                     platform::Event* event);
};
