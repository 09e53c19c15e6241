#pragma once
// The sound system (g_soundCtrl): the sound device, 60 sound-effect buffers
// made from the WAV entries of the archive, a per-frame batch of effect
// requests, and the queue of music commands that the supervisor advances one
// step per frame. The music itself streams through the classes of mekwave.
//
// Threads:
// - the initialisation thread (startThread) opens the device and makes the
//   effect buffers, taking each WAV image from the preload thread;
// - the preload thread (startPreloadThread) reads the 49 WAV files;
// - one notification thread per music stream refills it;
// - the main thread plays effects and runs the queue (update); loader
//   threads may queue commands (addSoundQueue) under LOCK_SOUND. The effect
//   batch is under the same lock: the initialisation thread clears it.
//
// Volumes are attenuations in hundredths of a decibel (0 full, -10000 mute).

#include <atomic>
#include <cstdint>

#include "core/config.hpp"
#include "core/mekwave.hpp"
#include "platform/audio/sound.hpp"
#include "platform/system/sync.hpp"
#include "platform/system/thread.hpp"

constexpr int kSoundEffectCount = 60;
constexpr int kWaveFileCount = 49;
constexpr int kSeBatchSize = 12;    // distinct effects started per frame
constexpr int kSeBatchPans = 128;   // pans averaged per effect and frame
constexpr int kSoundQueueSize = 31;
constexpr int kSoundNameSize = 256;
constexpr int kBgmSlotCount = 16;

// Commands of the sound queue.
enum SoundCommand : int32_t {
    SOUND_CMD_NONE = 0,
    SOUND_CMD_PRELOAD = 1,  // name: track, argument: music slot
    SOUND_CMD_PLAY = 2,     // argument: music slot (negative: play the command's name)
    SOUND_CMD_STOP = 3,
    SOUND_CMD_CLOSE = 4,     // close the music stream and its thread
    SOUND_CMD_FADE_OUT = 5,  // argument: seconds
    SOUND_CMD_PAUSE = 6,
    SOUND_CMD_RESUME = 7,
    SOUND_CMD_VOLUME = 8,  // apply the music volume
};

// The thread-control word.
enum SoundThreadControl : int32_t {
    SOUND_THREADS_RUN = 0,
    SOUND_THREADS_MAY_END = 1,  // loading is done; the threads may end
    SOUND_THREADS_STOP = 2,     // stop everything; loading loops give up
};

// One row of the sound-effect table (20 bytes).
struct SoundTableRow {
    int32_t m_id;
    int32_t m_file;      // index into g_waveFileNames
    int16_t m_volume;    // attenuation of the effect at full volume
    int16_t m_value;     // copied into the slot when played, not used further
    uint32_t m_playFlags;  // platform::kSoundPlayLooping for looping effects
    uint16_t m_flag;
    uint16_t m_pad;
};
static_assert(sizeof(SoundTableRow) == 20);

extern const SoundTableRow g_soundTable[kSoundEffectCount];
extern const char* const g_waveFileNames[kWaveFileCount];

struct SoundEffectInf {
    platform::SoundBuffer* m_buffer;
    int32_t m_value;
    const SoundTableRow* m_row;
    int32_t m_id;
    int32_t m_pan;         // the pan it was last started with
    int32_t m_wasPlaying;  // whether it was playing when last stopped
};

struct SoundQueueInf {
    int32_t m_cmd;  // 0 free
    int32_t m_arg;
    int32_t m_step;
    char m_name[kSoundNameSize];
};

// Attenuation of an effect whose own attenuation is rowVolume at the user's
// sound-effect volume (0-100; more counts as 100): -10000 at 0, else
// trunc((1 - (1 - s/100)^3) * (rowVolume + 5000)) - 5000.
int32_t seAttenuation(int32_t seVolume, int32_t rowVolume);
// The same for music, with the square: trunc((1 - (1 - m/100)^2) *
// (attenuation + 5000)) - 5000, and -10000 at 0.
int32_t musicAttenuation(int32_t musicVolume, int32_t attenuation);

// The parts of a WAV image that make a sound buffer.
struct WaveChunksInf {
    platform::WaveFormat m_format;
    const uint8_t* m_data;
    uint32_t m_dataSize;
};

enum WaveParseResult : int {
    WAVE_OK = 0,
    WAVE_NOT_RIFF = -1,  // no "RIFF" at 0
    WAVE_NOT_WAVE = -2,  // no "WAVE" at 8, a chunk missing, or a bad chunk
};

// Walks the chunks of a WAV image: "RIFF" at 0, "WAVE" at 8, then chunks
// {4-character id, 32-bit size} from byte 12. The "fmt " and "data" chunks
// must both be found, each lying inside the image, the "fmt " chunk at least
// 16 bytes long.
int parseWaveImage(const uint8_t* image, uint32_t size, WaveChunksInf* out);

// The configuration record (the supervisor's): the sound system reads the
// music mode (0x1b), the sound-effect switch (0x1c), the two volumes (0x20,
// 0x21) and the option bits (0x38) through here and nowhere else.
ConfigInf& soundConfig();

struct SoundCtrlInf {
    platform::SoundDevice* m_ds;             // copied from the manager
    platform::SoundBuffer* m_silentBuffer;   // keeps the output running
    void* m_hWnd;
    CSoundManager* m_soundManager;  // the sound system exists only with it
    uint32_t m_dwNotifyThreadID;
    platform::ThreadHandle* m_hNotifyThread;

    // Effects requested in this frame.
    int32_t m_batchIds[kSeBatchSize];     // -1 free
    int32_t m_batchCounts[kSeBatchSize];  // -1 a stop request
    int32_t m_batchPans[kSeBatchSize][kSeBatchPans];

    // Music held in memory, and the index.
    uint8_t* m_bgmPreload[kBgmSlotCount];
    BgmFmtInf m_bgmPreloadFmt[kBgmSlotCount];
    uint32_t m_bgmPreloadSize[kBgmSlotCount];
    int32_t m_bgmPreloadSlot;  // the slot playing from memory
    uint8_t* m_bgmIndex;
    uint32_t m_bgmIndexSize;
    int32_t m_bgmCount;  // records before the first empty name or the image end

    SoundEffectInf m_se[kSoundEffectCount];

    // Filled by the preload thread, taken by the initialisation thread.
    uint8_t* m_waveImage[kWaveFileCount];
    uint32_t m_waveSize[kWaveFileCount];
    std::atomic<int32_t> m_waveState[kWaveFileCount];  // 0 pending, 1 there, -1 never coming

    SoundQueueInf m_queue[kSoundQueueSize];
    char m_bgmSlotName[kBgmSlotCount][kSoundNameSize];

    std::atomic<CStreamingSound*> m_stream;
    platform::Event* m_hNotificationEvent;
    std::atomic<int32_t> m_notifyQuit;  // the notification thread's quit message
    char m_bgmFileName[kSoundNameSize];  // the music data file, "qvbgm.dat"

    int32_t m_musicVolume;
    int32_t m_seVolume;

    // Kept beside the record: startThread does not clear these.
    std::atomic<int32_t> m_threadCtrl;
    platform::ThreadHandle* m_hInitThread;
    platform::ThreadHandle* m_hPreloadThread;
    void* m_startWindow;
    std::atomic<int32_t> m_initFinished;  // the initialisation thread is about to end
    std::atomic<int32_t> m_initReturned;  // initialize has returned: the manager is final

    // ---- start-up and shut-down

    // Engine start: clears the record and starts the initialisation thread.
    int startThread(void* window);
    // The supervisor's start-up: the sound-effect preload thread.
    int startPreloadThread();
    static uint32_t initThreadProc(void* arg);
    static uint32_t loadSEThreadProc(void* arg);
    int initialize();
    int loadWave(int slot, const char* fileName);
    // The preload thread's hand-off of WAV image `index` (none: it will not
    // come). The block becomes the sound system's.
    void storeWaveImage(int index, uint8_t* image, uint32_t size);

    // Shut-down: tells the threads to stop (loading loops give up).
    void stopThreads() { m_threadCtrl = SOUND_THREADS_STOP; }
    void waitThread();
    void release();

    // The loading screen: waits for the threads and takes the volumes.
    int resetVolume();

    // ---- effects (main thread)

    void playSE(int id);
    void playSEPan(int id, float x);
    void stopSE(int id);
    // Moves the pan of effect id's buffer, playing or not, to play-field
    // position x at once (the pan playSEPan gives x); a sound that plays
    // on follows its source.
    void setSEPan(int id, float x);

    // ---- commands

    void addSoundQueue(int cmd, const char* name, int arg);
    // Once per frame: one step of the head command, then the effect batch.
    // Returns the head command afterwards (0 when the queue is empty).
    int32_t update();
    // Once per frame: one step of the music fade.
    void stepBgmFade();

    // ---- music

    int loadBgmIndex();
    // Takes the index image (malloc'd) and counts its records; -1 (and the
    // image freed) when it holds no complete named record.
    int setBgmIndex(uint8_t* image, uint32_t size);
    // Record `index` of the index; false when there is none.
    bool bgmRecord(int index, BgmFmtInf* out) const;
    int findBgm(const char* name) const;
    int preloadBgm(const char* name, int slot);
    int startBgmStream();
    int reopenBgm(const char* name);
    int startPreloadedBgm(int slot);
    void closeBgmStream();
    static uint32_t notifyThreadProc(void* arg);

    // True once initialisation has returned with a sound device.
    bool isReady() const { return m_initReturned.load() != 0 && m_soundManager != nullptr; }

private:
    void clearRecord();
    int runHeadCommand(bool* again);
    void playBatch();
    void removeHead();
    int startNotifyThread();
    void endNotifyThread();
    void postNotifyQuit();
};

extern SoundCtrlInf g_soundCtrl;
