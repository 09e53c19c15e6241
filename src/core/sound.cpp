// The sound system: effects, the effect batch, the command queue and the
// music stream's set-up.
#include "core/sound.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/debuglog.hpp"
#include "core/fileio.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "platform/system/byte_order.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/files.hpp"

SoundCtrlInf g_soundCtrl;

namespace {

constexpr uint32_t kLoop = platform::kSoundPlayLooping;

}  // namespace

// id, wave file, attenuation, value, play flags, flag.
const SoundTableRow g_soundTable[kSoundEffectCount] = {
    {0, 0, -1900, 0, 0, 0, 0},    {1, 0, -2100, 0, 0, 0, 0},     {2, 2, -1100, 0, 0, 0, 0},
    {3, 1, -1200, 0, 0, 0, 0},    {4, 1, -1500, 0, 0, 0, 0},     {5, 15, -900, 0, 0, 0, 0},
    {6, 39, -500, 0, 0, 0, 0},    {7, 8, -500, 0, 0, 0, 0},      {8, 8, -300, 0, 0, 0, 0},
    {9, 9, -400, 0, 0, 0, 0},     {10, 10, -800, 0, 0, 0, 0},    {11, 22, -500, 0, 0, 0, 0},
    {12, 29, -300, 0, 0, 0, 0},   {13, 24, -800, 0, 0, 0, 0},    {14, 25, -800, 0, 0, 0, 0},
    {15, 26, -800, 0, 0, 0, 0},   {16, 27, -800, 0, 0, 0, 0},    {17, 30, 0, 0, 0, 0, 0},
    {18, 34, -100, 0, 0, 0, 0},   {19, 13, -1300, 0, 0, 0, 0},   {20, 14, -1400, 0, 0, 0, 0},
    {21, 41, -3000, 0, kLoop, 0, 0}, {22, 5, -1900, 0, 0, 0, 0}, {23, 6, -2200, 0, 0, 0, 0},
    {24, 7, -2400, 0, 0, 0, 0},   {25, 5, -300, 0, 0, 0, 0},     {26, 6, -1800, 0, 0, 0, 0},
    {27, 7, -1800, 0, 0, 0, 0},   {28, 5, -1100, 0, 0, 0, 0},    {29, 3, -700, 0, 0, 0, 0},
    {30, 4, -700, 0, 0, 0, 0},    {31, 32, -300, 0, 0, 0, 0},    {32, 33, -300, 0, 0, 0, 0},
    {33, 11, -1500, 0, 0, 0, 0},  {34, 12, -1000, 0, 0, 0, 0},   {35, 16, -880, 0, 0, 0, 0},
    {36, 28, -500, 0, 0, 0, 0},   {37, 45, -880, 0, 0, 0, 0},    {38, 17, -1500, 0, 0, 0, 0},
    {39, 18, -200, 0, 0, 0, 0},   {40, 19, -1100, 0, 0, 0, 0},   {41, 20, -1300, 0, 0, 0, 0},
    {42, 21, -1500, 0, 0, 0, 0},  {43, 19, -500, 0, 0, 0, 0},    {44, 23, -1100, 0, 0, 0, 0},
    {45, 23, -1200, 0, 0, 0, 0},  {46, 31, 0, 0, 0, 0, 0},       {47, 31, -600, 0, 0, 0, 0},
    // The second se_cardget entry of the file list.
    {48, 35, 0, 0, 0, 0, 0},      {49, 37, 0, 0, 0, 0, 0},       {50, 38, 0, 0, 0, 0, 0},
    {51, 36, -200, 0, 0, 0, 0},   {52, 40, -400, 0, 0, 0, 0},    {53, 42, -300, 0, 0, 0, 0},
    {54, 43, -1400, 0, kLoop, 0, 0}, {55, 44, -300, 0, 0, 0, 0}, {56, 46, -500, 0, 0, 0, 0},
    {57, 47, 0, 0, 0, 0, 0},      {58, 48, 0, 0, 0, 0, 0},       {59, 48, -300, 0, 0, 0, 0},
};

// The position is the file number that the g_soundTable rows, m_waveImage and m_waveState use, so
// inserting or moving a name changes what the later numbers load.
const char* const g_waveFileNames[kWaveFileCount] = {
    "se_plst00.wav",   "se_enep00.wav",   "se_pldead00.wav", "se_power0.wav",     "se_power1.wav",
    "se_tan00.wav",    "se_tan01.wav",    "se_tan02.wav",    "se_ok00.wav",       "se_cancel00.wav",
    "se_select00.wav", "se_gun00.wav",    "se_cat00.wav",    "se_lazer00.wav",    "se_lazer01.wav",
    "se_enep01.wav",   "se_damage00.wav", "se_item00.wav",   "se_item01.wav",     "se_kira00.wav",
    "se_kira01.wav",   "se_kira02.wav",   "se_timeout.wav",  "se_graze.wav",      "se_powerup.wav",
    "se_pause.wav",    "se_cardget.wav",  "se_option.wav",   "se_damage01.wav",   "se_timeout2.wav",
    "se_invalid.wav",  "se_slash.wav",    "se_ch00.wav",     "se_ch01.wav",       "se_extend.wav",
    "se_cardget.wav",  "se_nep00.wav",    "se_bonus.wav",    "se_bonus2.wav",     "se_enep02.wav",
    "se_vog.wav",      "se_lazer02.wav",  "se_changeitem.wav", "se_vogalert.wav", "se_piyo.wav",
    "se_nodamage.wav", "se_boon00.wav",   "se_don00.wav",    "se_boon01.wav",
};

// ---------------------------------------------------------------------------
// Volumes

namespace {

// (1 - (1 - v/100)^k) * (a + 5000) - 5000 in exact integer arithmetic, so
// that the truncation happens where the formula puts it and nowhere else.
int32_t scaledAttenuation(int32_t volume, int32_t attenuation, int power) {
    volume = std::clamp(volume, 0, 100);
    if (volume == 0) return platform::kSoundVolumeSilent;
    const int64_t rest = 100 - volume;
    const int64_t full = power == 3 ? 1000000 : 10000;
    // An effect row of -1900 at volume 50 gives rest 50 and part 125000, so 875000 * 3100 /
    // 1000000 = 2712 and the result is -2288; at volume 100 the row's own -1900 comes back. The
    // products pass the 32-bit range, so int64_t is needed.
    const int64_t part = power == 3 ? rest * rest * rest : rest * rest;
    return static_cast<int32_t>((full - part) * (static_cast<int64_t>(attenuation) + 5000) / full - 5000);
}

}  // namespace

int32_t seAttenuation(int32_t seVolume, int32_t rowVolume) { return scaledAttenuation(seVolume, rowVolume, 3); }

int32_t musicAttenuation(int32_t musicVolume, int32_t attenuation) {
    return scaledAttenuation(musicVolume, attenuation, 2);
}

// ---------------------------------------------------------------------------
// Configuration

ConfigInf& soundConfig() { return g_mother.m_config; }

namespace {

bool musicInMemory() { return soundConfig().hasOption(CFG_OPT_BGM_IN_MEMORY); }

}  // namespace

// ---------------------------------------------------------------------------
// WAV images

namespace {


}  // namespace

int parseWaveImage(const uint8_t* image, uint32_t size, WaveChunksInf* out) {
    if (!image || size < 4 || std::memcmp(image, "RIFF", 4) != 0) return WAVE_NOT_RIFF;
    if (size < 12 || std::memcmp(image + 8, "WAVE", 4) != 0) return WAVE_NOT_WAVE;
    const uint8_t* fmt = nullptr;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t pos = 12;
    // pos never passes size: a chunk is accepted only when its body ends inside the image, so the
    // unsigned size - pos cannot wrap. The walk ends when both chunks are found, the first of each
    // kind counts, and other chunks are skipped by their size.
    while (size - pos >= 8 && !(fmt && data)) {
        const uint8_t* id = image + pos;
        uint32_t chunkSize = le::get32(image + pos + 4);
        uint32_t body = pos + 8;
        // Every chunk walked must lie inside the image.
        if (chunkSize > size - body) return WAVE_NOT_WAVE;
        if (!fmt && std::memcmp(id, "fmt ", 4) == 0) {
            if (chunkSize < 16) return WAVE_NOT_WAVE;
            fmt = image + body;
        } else if (!data && std::memcmp(id, "data", 4) == 0) {
            data = image + body;
            dataSize = chunkSize;
        }
        pos = body + chunkSize;
    }
    if (!fmt || !data) return WAVE_NOT_WAVE;
    if (out) {
        out->m_format.formatTag = le::get16(fmt);
        out->m_format.channels = le::get16(fmt + 2);
        out->m_format.samplesPerSec = le::get32(fmt + 4);
        out->m_format.avgBytesPerSec = le::get32(fmt + 8);
        out->m_format.blockAlign = le::get16(fmt + 12);
        out->m_format.bitsPerSample = le::get16(fmt + 14);
        // Points into the image, not to a copy, so the image has to outlive the use of out.
        out->m_data = data;
        out->m_dataSize = dataSize;
    }
    return WAVE_OK;
}

// ---------------------------------------------------------------------------
// Start-up and shut-down

void SoundCtrlInf::clearRecord() {
    // The pointers are dropped, not freed, so whatever they owned must have been released before.
    // The thread handles and m_threadCtrl are left alone. The wave states go back to 0, so an
    // image handed over before this call would be lost, and the preload has to start after it.
    m_ds = nullptr;
    m_silentBuffer = nullptr;
    m_hWnd = nullptr;
    m_soundManager = nullptr;
    m_dwNotifyThreadID = 0;
    m_hNotifyThread = nullptr;
    std::fill(std::begin(m_batchIds), std::end(m_batchIds), -1);
    std::fill(std::begin(m_batchCounts), std::end(m_batchCounts), 0);
    std::memset(m_batchPans, 0, sizeof m_batchPans);
    std::fill(std::begin(m_bgmPreload), std::end(m_bgmPreload), nullptr);
    std::fill(std::begin(m_bgmPreloadFmt), std::end(m_bgmPreloadFmt), BgmFmtInf{});
    std::fill(std::begin(m_bgmPreloadSize), std::end(m_bgmPreloadSize), 0u);
    m_bgmPreloadSlot = 0;
    m_bgmIndex = nullptr;
    m_bgmIndexSize = 0;
    m_bgmCount = 0;
    std::memset(m_se, 0, sizeof m_se);
    std::fill(std::begin(m_waveImage), std::end(m_waveImage), nullptr);
    std::fill(std::begin(m_waveSize), std::end(m_waveSize), 0u);
    for (auto& s : m_waveState) s = 0;
    std::memset(m_queue, 0, sizeof m_queue);
    std::memset(m_bgmSlotName, 0, sizeof m_bgmSlotName);
    m_stream = nullptr;
    m_hNotificationEvent = nullptr;
    m_notifyQuit = 0;
    std::memset(m_bgmFileName, 0, sizeof m_bgmFileName);
    m_musicVolume = 0;
    m_seVolume = 0;
}

int SoundCtrlInf::startThread(void* window) {
    clearRecord();
    m_hWnd = window;
    m_startWindow = window;
    // A new engine start: the threads of the previous one have been waited
    // for, so the control word goes back to running.
    m_threadCtrl = SOUND_THREADS_RUN;
    m_initFinished = 0;
    m_initReturned = 0;
    m_hInitThread = platform::startThread(&SoundCtrlInf::initThreadProc, this, nullptr);
    // Without the thread there will be no sound device: the system is empty.
    if (!m_hInitThread) m_initReturned = 1;
    return 0;
}

int SoundCtrlInf::startPreloadThread() {
    if (m_hPreloadThread) return 0;
    m_hPreloadThread = platform::startThread(&SoundCtrlInf::loadSEThreadProc, this, nullptr);
    if (!m_hPreloadThread) {
        // No preload: the images will never come.
        for (int i = 0; i < kWaveFileCount; ++i) storeWaveImage(i, nullptr, 0);
        return -1;
    }
    return 0;
}

uint32_t SoundCtrlInf::initThreadProc(void* arg) {
    auto* self = static_cast<SoundCtrlInf*>(arg);
    self->initialize();
    // Set whether initialize worked or not; update looks at m_soundManager to learn if there is a
    // device. The thread then idles until waitThread or a stop changes the control word, and only
    // then sets m_initFinished.
    self->m_initReturned = 1;
    while (self->m_threadCtrl.load() == SOUND_THREADS_RUN) platform::sleepMs(1);
    self->m_initFinished = 1;
    return 0;
}

uint32_t SoundCtrlInf::loadSEThreadProc(void* arg) {
    auto* self = static_cast<SoundCtrlInf*>(arg);
    int i = 0;
    for (; i < kWaveFileCount; ++i) {
        if (self->m_threadCtrl.load() == SOUND_THREADS_STOP) break;
        uint32_t size = 0;
        uint8_t* image = loadFile(g_waveFileNames[i], &size, false);
        if (!image) {
            g_log.printError("error : Sound file cannot be read. Data validation %s\r\n", g_waveFileNames[i]);
            // One unreadable file ends the whole preload. If file 10 fails, files 0 to 9 keep
            // state 1 and the loop below marks 10 and up with -1, so loadWave fails for them
            // instead of waiting.
            break;
        }
        self->storeWaveImage(i, image, size);
    }
    if (i < kWaveFileCount) {
        // The thread ends early: every image it did not provide is marked as
        // never coming, so that the initialisation does not wait for it.
        for (; i < kWaveFileCount; ++i) self->storeWaveImage(i, nullptr, 0);
        return 0;
    }
    while (self->m_threadCtrl.load() == SOUND_THREADS_RUN) platform::sleepMs(1);
    return 0;
}

void SoundCtrlInf::storeWaveImage(int index, uint8_t* image, uint32_t size) {
    // Takes ownership of the image on every path, freeing it when the index is out of range or the
    // file already has its state. A null image is allowed and marks the file as never coming.
    if (index < 0 || index >= kWaveFileCount) {
        std::free(image);
        return;
    }
    if (m_waveState[index].load() != 0) {  // already handed over
        std::free(image);
        return;
    }
    m_waveImage[index] = image;
    m_waveSize[index] = image ? size : 0;
    // The state has to be stored last: loadWave polls it from another thread and reads image and
    // size as soon as it is not 0. 1 means an image is there, -1 that none will come.
    m_waveState[index].store(image ? 1 : -1);
}

int SoundCtrlInf::initialize() {
    for (int n = 0; n < kSoundEffectCount; ++n) {
        SoundEffectInf& se = m_se[n];
        se.m_buffer = nullptr;
        // Row 0 is the fallback for an id the table does not list, so m_row is never null once
        // this loop has run.
        se.m_row = &g_soundTable[0];
        for (const SoundTableRow& row : g_soundTable)
            if (row.m_id == n) se.m_row = &row;
        se.m_id = n;
        se.m_value = -1;
    }
    {
        MotherLock guard(LOCK_SOUND);
        std::fill(std::begin(m_batchIds), std::end(m_batchIds), -1);
    }

    auto* manager = new (std::nothrow) CSoundManager;
    if (!manager || manager->initialize(m_hWnd) != 0 || manager->setPrimaryFormat(2, 44100, 16) != 0) {
        g_log.print("Failed to initialize DirectSound object.\r\n");
        delete manager;
        return -1;
    }
    // Once stored here, the manager is not deleted by a later failure in this method; release()
    // takes it down with the silent buffer and whatever effects were loaded. update keeps away
    // until m_initReturned is set.
    m_soundManager = manager;
    m_ds = manager->m_ds;

    platform::SoundBufferDesc desc;
    desc.bytes = 32768;
    desc.format = platform::WaveFormat{};  // PCM, 2 channels, 44100 Hz, 16 bits
    if (m_ds->createSoundBuffer(desc, &m_silentBuffer) != 0) return -1;
    void* p = nullptr;
    uint32_t n = 0;
    if (m_silentBuffer->lock(0, 0, &p, &n, nullptr, nullptr, platform::kSoundLockEntireBuffer) != 0) return -1;
    std::memset(p, 0, n);
    m_silentBuffer->unlock(p, n, nullptr, 0);
    if (m_silentBuffer->play(platform::kSoundPlayLooping) != 0) return -1;

    m_musicVolume = 100;
    m_seVolume = 100;

    // Table order matters: loadWave shares a file only with effects of lower id, so those rows
    // must have been loaded first. A single failure ends the loop and leaves the later effects
    // without buffers, which playBatch skips.
    for (const SoundTableRow& row : g_soundTable) {
        if (m_threadCtrl.load() == SOUND_THREADS_STOP) return -1;
        const char* name = g_waveFileNames[row.m_file];
        if (loadWave(row.m_id, name) != 0) {
            // A file the preload could not read is logged by the preload,
            // which knows which file it was; files it never came to are not
            // missing and are not named.
            if (m_waveState[row.m_file].load() >= 0)
                g_log.printError("error : Sound file cannot be read. Data validation %s\r\n", name);
            return -1;
        }
    }
    g_log.print("DirectSound initialized normally.\r\n");
    return 0;
}

int SoundCtrlInf::loadWave(int slot, const char* fileName) {
    if (!m_soundManager) return 0;
    if (slot < 0 || slot >= kSoundEffectCount) return -1;
    SoundEffectInf& se = m_se[slot];
    if (se.m_buffer) se.m_buffer->release();
    se.m_buffer = nullptr;
    const int file = se.m_row->m_file;

    // A file that an earlier effect already holds is shared with it.
    for (int j = 0; j < slot; ++j) {
        // Effects 3 and 4 both use file 1: effect 3 consumes the image and effect 4 duplicates its
        // buffer. Loading the file again would fail, since the first load took the image out of
        // m_waveImage.
        if (m_se[j].m_row->m_file != file) continue;
        if (!m_se[j].m_buffer) return -1;
        return m_ds->duplicateSoundBuffer(m_se[j].m_buffer, &se.m_buffer) == 0 ? 0 : -1;
    }

    int32_t state;
    // Blocks until the preload hands the file over or gives up. With no preload started, only a
    // stop ends this wait; it then returns 0 without a buffer, and initialize sees the stop at the
    // next row.
    while ((state = m_waveState[file].load()) == 0) {
        if (m_threadCtrl.load() == SOUND_THREADS_STOP) return 0;
        platform::sleepMs(10);
    }
    if (state < 0) return -1;  // the preload could not read it
    uint8_t* image = m_waveImage[file];
    uint32_t size = m_waveSize[file];
    // Taking the pointer out makes this call the image's owner, so release() cannot free it a
    // second time.
    m_waveImage[file] = nullptr;
    m_waveSize[file] = 0;
    if (!image) return -1;

    WaveChunksInf wave;
    int parsed = parseWaveImage(image, size, &wave);
    if (parsed != WAVE_OK) {
        g_log.print(parsed == WAVE_NOT_RIFF ? "Not a WAV file: %s\r\n" : "Not a WAV file? %s\r\n", fileName);
        std::free(image);
        return -1;
    }
    platform::SoundBufferDesc desc;
    desc.bytes = wave.m_dataSize;
    desc.format = wave.m_format;
    int result = -1;
    if (m_ds->createSoundBuffer(desc, &se.m_buffer) == 0) {
        void* p = nullptr;
        uint32_t n = 0;
        if (se.m_buffer->lock(0, 0, &p, &n, nullptr, nullptr, platform::kSoundLockEntireBuffer) == 0) {
            std::memcpy(p, wave.m_data, std::min(n, wave.m_dataSize));
            se.m_buffer->unlock(p, n, nullptr, 0);
            result = 0;
        } else {
            se.m_buffer->release();
            se.m_buffer = nullptr;
        }
    }
    std::free(image);
    return result;
}

void SoundCtrlInf::waitThread() {
    int32_t running = SOUND_THREADS_RUN;
    // Only RUN is changed: a STOP already asked for must stay, or a thread that has yet to see it
    // would carry on loading.
    m_threadCtrl.compare_exchange_strong(running, SOUND_THREADS_MAY_END);
    // Each thread is waited for on its own: the preload thread may have been
    // started after an earlier wait closed the initialisation thread, and
    // the wave images it hands over must not be freed under it.
    if (m_hInitThread) {
        while (!platform::waitThread(m_hInitThread, 100)) platform::sleepMs(1);
        platform::closeThread(m_hInitThread);
        m_hInitThread = nullptr;
    }
    if (m_hPreloadThread) {
        while (!platform::waitThread(m_hPreloadThread, 100)) platform::sleepMs(1);
        platform::closeThread(m_hPreloadThread);
        m_hPreloadThread = nullptr;
    }
}

void SoundCtrlInf::release() {
    std::free(m_bgmIndex);
    m_bgmIndex = nullptr;
    m_bgmIndexSize = 0;
    m_bgmCount = 0;
    for (SoundEffectInf& se : m_se) {
        if (se.m_buffer) se.m_buffer->release();
        se.m_buffer = nullptr;
    }
    for (int i = 0; i < kWaveFileCount; ++i) {
        std::free(m_waveImage[i]);
        m_waveImage[i] = nullptr;
        m_waveSize[i] = 0;
    }
    if (m_soundManager) {
        // The stream goes before the manager that created it, and before the preloaded tracks
        // below, which an in-memory stream was created from. The loading threads must have been
        // waited for by now, since the wave images above are freed without a lock.
        closeBgmStream();
        if (m_silentBuffer) {
            m_silentBuffer->stop();
            m_silentBuffer->release();
        }
        m_silentBuffer = nullptr;
        delete m_soundManager;
        m_soundManager = nullptr;
        m_ds = nullptr;
    }
    for (int i = 0; i < kBgmSlotCount; ++i) {
        std::free(m_bgmPreload[i]);
        m_bgmPreload[i] = nullptr;
        m_bgmPreloadSize[i] = 0;
    }
}

int SoundCtrlInf::resetVolume() {
    {
        MotherLock guard(LOCK_SOUND);
        std::fill(std::begin(m_batchIds), std::end(m_batchIds), -1);
    }
    // The wait happens outside the lock: initialize takes LOCK_SOUND itself, so holding it here
    // would leave both threads waiting for each other.
    waitThread();
    if (!m_soundManager) return -1;
    MotherLock guard(LOCK_SOUND);
    m_musicVolume = soundConfig().m_musicVolume;
    m_seVolume = soundConfig().m_seVolume;
    return 0;
}

// ---------------------------------------------------------------------------
// Effects

namespace {

// The pan of a play-field position: -192..192 gives -1000..1000. Whatever an
// object far outside passes stays within the device's pan range.
int32_t panOfFieldX(float x) {
    float scaled = x * 1000.0f / 192.0f;
    // NaN would pass through the clamp, and converting it or an out-of-range float to an integer
    // is undefined, so both are dealt with before the cast. x = 96 gives 500.
    if (std::isnan(scaled)) scaled = 0.0f;
    scaled = std::clamp(scaled, static_cast<float>(platform::kSoundPanLeft), static_cast<float>(platform::kSoundPanRight));
    return static_cast<int32_t>(scaled);
}

}  // namespace

void SoundCtrlInf::playSE(int id) { playSEPan(id, 0.0f); }

void SoundCtrlInf::playSEPan(int id, float x) {
    if (id < 0 || id >= kSoundEffectCount) return;
    const int32_t pan = panOfFieldX(x);
    // The initialisation thread and the loading screen clear the batch
    // under the lock while frames already request effects.
    MotherLock guard(LOCK_SOUND);
    // The batch fills from the front and the first -1 ends it, so one pass finds either the id or
    // the place to add it. Requests for the same id before the next playBatch share one entry and
    // gather pans; those past kSeBatchPans no longer count, and a new id in a full batch is
    // dropped.
    for (int i = 0; i < kSeBatchSize; ++i) {
        if (m_batchIds[i] == id) {
            int32_t& count = m_batchCounts[i];
            if (count < kSeBatchPans) {
                // A play after a stop request in the same frame replaces the
                // stop and starts at the centre: its own pan is not counted.
                if (count >= 0) m_batchPans[i][count] = pan;
                // From -1, a stop request, this makes 0: a play without pans, which playBatch
                // starts at the centre. The next play of the frame then stores its pan at index 0.
                ++count;
            }
            return;
        }
        if (m_batchIds[i] == -1) {
            m_batchIds[i] = id;
            m_batchCounts[i] = 1;
            m_batchPans[i][0] = pan;
            return;
        }
    }
}

void SoundCtrlInf::stopSE(int id) {
    if (id == -1) {
        if (!isReady()) return;
        // Id -1 acts at once on the buffers and leaves the batch as it is, so effects already
        // requested still start at the next playBatch. m_wasPlaying is read before the stop, after
        // which the status would no longer show it.
        for (SoundEffectInf& se : m_se) {
            if (!se.m_buffer) continue;
            se.m_wasPlaying = (se.m_buffer->status() & platform::kSoundStatusPlaying) ? 1 : 0;
            se.m_buffer->stop();
        }
        return;
    }
    if (id < 0 || id >= kSoundEffectCount) return;
    MotherLock guard(LOCK_SOUND);
    for (int i = 0; i < kSeBatchSize; ++i) {
        if (m_batchIds[i] == id) {
            // Replaces whatever plays were gathered for this id, so of a play and a later stop in
            // one frame only the stop remains.
            m_batchCounts[i] = -1;
            return;
        }
        if (m_batchIds[i] == -1) {
            m_batchIds[i] = id;
            m_batchCounts[i] = -1;
            return;
        }
    }
}

void SoundCtrlInf::setSEPan(int id, float x) {
    if (id < 0 || id >= kSoundEffectCount || !isReady()) return;
    SoundEffectInf& se = m_se[id];
    if (!se.m_buffer) return;
    const int32_t pan = panOfFieldX(x);
    if (se.m_buffer->setPan(pan) == 0) se.m_pan = pan;
}

void SoundCtrlInf::playBatch() {
    if (soundConfig().m_seSwitch == 0) return;
    for (int i = 0; i < kSeBatchSize; ++i) {
        const int32_t id = m_batchIds[i];
        if (id == -1) break;
        // Entries are emptied as they are read, up to the first -1, so the whole batch is clear
        // for the next frame. The caller must hold LOCK_SOUND, as update does.
        m_batchIds[i] = -1;
        if (id < 0 || id >= kSoundEffectCount) continue;
        SoundEffectInf& se = m_se[id];
        platform::SoundBuffer* buffer = se.m_buffer;
        if (m_batchCounts[i] == -1) {
            if (buffer) {
                se.m_wasPlaying = (buffer->status() & platform::kSoundStatusPlaying) ? 1 : 0;
                buffer->stop();
            }
            m_batchCounts[i] = 0;
            continue;
        }
        const int32_t count = m_batchCounts[i];
        int32_t pan = 0;
        // Pans of 500 and -100 average to 200. A count of 0 comes from a play after a stop and
        // keeps the centre; the test also avoids dividing by zero.
        if (count > 0) {
            int32_t sum = 0;
            for (int k = 0; k < count; ++k) sum += m_batchPans[i][k];
            pan = sum / count;
        }
        if (!buffer) continue;
        se.m_value = se.m_row->m_value;
        // An effect has one buffer, so a repeated play restarts the sound from its beginning
        // instead of layering it.
        buffer->stop();
        buffer->setCurrentPosition(0);
        buffer->setPan(pan);
        se.m_pan = pan;
        buffer->setVolume(seAttenuation(m_seVolume, se.m_row->m_volume));
        buffer->play(se.m_row->m_playFlags);
    }
}

// ---------------------------------------------------------------------------
// The command queue

void SoundCtrlInf::addSoundQueue(int cmd, const char* name, int arg) {
    MotherLock guard(LOCK_SOUND);
    for (SoundQueueInf& q : m_queue) {
        // The first empty place is also the end of the queue, because removeHead closes the gap at
        // the front, so commands run in the order they were added.
        if (q.m_cmd != SOUND_CMD_NONE) continue;
        q.m_cmd = cmd;
        q.m_arg = arg;
        q.m_step = 0;
        std::snprintf(q.m_name, sizeof q.m_name, "%s", name ? name : "");
        return;
    }
    // A full queue drops the command.
}

void SoundCtrlInf::removeHead() {
    std::memmove(&m_queue[0], &m_queue[1], sizeof(SoundQueueInf) * (kSoundQueueSize - 1));
    std::memset(&m_queue[kSoundQueueSize - 1], 0, sizeof(SoundQueueInf));
}

namespace {

enum StepResult { STEP_NEXT, STEP_STAY, STEP_WAIT };

}  // namespace

int SoundCtrlInf::runHeadCommand(bool* again) {
    // Runs one step of the first command. STEP_NEXT removes it, STEP_STAY moves on to its next
    // step in a later update, and STEP_WAIT repeats the same step. A case that only breaks keeps
    // STEP_NEXT and so ends its command, which is how a stop or close without a stream is dropped.
    SoundQueueInf& q = m_queue[0];
    CStreamingSound* stream = m_stream.load();
    StepResult r = STEP_NEXT;
    switch (q.m_cmd) {
    case SOUND_CMD_NONE:
        return 0;

    case SOUND_CMD_PRELOAD:
        if (q.m_arg >= 0 && q.m_arg < kBgmSlotCount) {
            // The stream goes first because preloadBgm may free the block it was made from.
            if (musicInMemory()) closeBgmStream();
            preloadBgm(q.m_name, q.m_arg);
        }
        *again = true;
        break;

    case SOUND_CMD_PLAY: {
        const int slot = q.m_arg;
        if (slot >= kBgmSlotCount) break;
        if (musicInMemory() && slot >= 0) {
            // One step runs per update: the stream is made at step 0, reset at 2, filled at 5 and
            // played at 7, in the eighth update. The steps between only pass time, and the command
            // leaves at 20. A failure at 0, 2 or 5 drops it at once.
            switch (q.m_step) {
            case 0:
                // This replaces m_stream, so the local stream pointer may be stale from here and
                // must not be used again in this call.
                r = startPreloadedBgm(slot) == 0 ? STEP_STAY : STEP_NEXT;
                break;
            case 2:
                r = stream && stream->reset() == 0 ? STEP_STAY : STEP_NEXT;
                break;
            case 5:
                r = stream && stream->FillBufferWithSound(stream->m_buffers[0], true) == 0 ? STEP_STAY : STEP_NEXT;
                break;
            case 7:
                if (stream) stream->play(m_musicVolume);
                r = STEP_STAY;
                break;
            case 20:
                r = STEP_NEXT;
                break;
            default:
                r = STEP_STAY;
            }
            break;
        }
        if (!stream) break;
        const char* name = slot < 0 ? q.m_name : m_bgmSlotName[slot];
        switch (q.m_step) {
        case 0:
            stream->stop(false);
            r = STEP_STAY;
            break;
        case 1:
            // A set m_busy means the notify thread is refilling the buffers, which must not be
            // recreated under it, so the step is tried again at the next update.
            if (stream->m_busy.load()) {
                r = STEP_WAIT;
                break;
            }
            stream->recreateBuffers();
            r = STEP_STAY;
            break;
        case 2:
            reopenBgm(name);
            r = STEP_STAY;
            break;
        case 3:
            r = stream->reset() == 0 && stream->FillBufferWithSound(stream->m_buffers[0], true) == 0 ? STEP_STAY
                                                                                                   : STEP_NEXT;
            break;
        case 4:
            stream->play(m_musicVolume);
            r = STEP_STAY;
            break;
        case 7:
            r = STEP_NEXT;
            break;
        default:
            r = STEP_STAY;
        }
        break;
    }

    case SOUND_CMD_STOP:
        if (!stream) break;
        if (q.m_step == 0) {
            stream->stop(true);
            r = STEP_STAY;
        }
        break;

    case SOUND_CMD_CLOSE:
        // The stream goes at step 3; the steps after it only wait.
        if (q.m_step >= 4) {
            r = q.m_step >= 10 ? STEP_NEXT : STEP_STAY;
            break;
        }
        if (!stream) break;
        switch (q.m_step) {
        case 0:
            stream->stop(true);
            r = STEP_STAY;
            break;
        case 1:
            if (!m_hNotifyThread) break;
            postNotifyQuit();
            r = STEP_STAY;
            break;
        case 2:
            if (m_hNotifyThread && !platform::waitThread(m_hNotifyThread, 256)) {
                postNotifyQuit();
                r = STEP_WAIT;
            } else {
                r = STEP_STAY;
            }
            break;
        case 3:
            // Reached only after the wait in step 2, so the notify thread can no longer be using
            // the stream or the event deleted here.
            if (m_hNotifyThread) platform::closeThread(m_hNotifyThread);
            m_hNotifyThread = nullptr;
            m_dwNotifyThreadID = 0;
            m_stream = nullptr;
            delete stream;
            delete m_hNotificationEvent;
            m_hNotificationEvent = nullptr;
            r = STEP_STAY;
            break;
        }
        break;

    case SOUND_CMD_FADE_OUT:
        debugLog("Sound : Fade Out Stage %d\r\n", q.m_arg);
        if (stream) {
            // The argument counts units of 60 frames, so 4 becomes 240. The product is formed in
            // 64 bits and clamped because a large argument would overflow int32_t.
            int64_t frames = static_cast<int64_t>(q.m_arg) * 60;
            stream->startFadeOut(static_cast<int32_t>(std::clamp<int64_t>(frames, INT32_MIN, INT32_MAX)));
        }
        break;

    case SOUND_CMD_PAUSE:
    case SOUND_CMD_RESUME:
        if (soundConfig().m_musicMode != 1 || !stream) break;
        if (stream->m_busy.load()) {
            r = STEP_WAIT;
            break;
        }
        if (q.m_cmd == SOUND_CMD_PAUSE)
            stream->pause();
        else
            stream->resume();
        break;

    case SOUND_CMD_VOLUME:
        if (stream) stream->setVolume(m_musicVolume, 0);
        break;

    default:
        // Not a command: dropped, so that it cannot hold up the queue.
        break;
    }

    if (r == STEP_NEXT)
        removeHead();
    else if (r == STEP_STAY)
        ++q.m_step;
    // Only a finished preload leaves this set, so a preload and the command after it can run in
    // one update, while what follows a play or stop waits for a later one.
    if (r != STEP_NEXT) *again = false;
    return 0;
}

int32_t SoundCtrlInf::update() {
    MotherLock guard(LOCK_SOUND);
    // Until the initialisation is done, commands and effect requests just gather; m_se and the
    // manager may still be half set up.
    if (!m_initReturned.load()) return 0;
    if (!m_soundManager) {
        // No sound device: nothing would ever run the commands, so they are
        // dropped rather than left for someone to wait on.
        std::memset(m_queue, 0, sizeof m_queue);
        return 0;
    }
    bool again;
    do {
        again = false;
        runHeadCommand(&again);
    } while (again && m_queue[0].m_cmd != SOUND_CMD_NONE);
    playBatch();
    // The code of the command now at the head, or SOUND_CMD_NONE for an empty queue, so a caller
    // can see whether commands are still waiting.
    return m_queue[0].m_cmd;
}

void SoundCtrlInf::stepBgmFade() {
    CStreamingSound* stream = m_stream.load();
    if (stream) stream->stepFade(m_musicVolume);
}

// ---------------------------------------------------------------------------
// Music

int SoundCtrlInf::loadBgmIndex() {
    uint32_t size = 0;
    uint8_t* image = loadFile("../../bgm/qvbgm.fmt", &size, false);
    if (!image) return -1;
    return setBgmIndex(image, size);
}

int SoundCtrlInf::setBgmIndex(uint8_t* image, uint32_t size) {
    MotherLock guard(LOCK_SOUND);
    // The old index is gone even when the new image is refused, so after a -1 no track can be
    // looked up.
    std::free(m_bgmIndex);
    m_bgmIndex = nullptr;
    m_bgmIndexSize = 0;
    m_bgmCount = 0;
    if (!image) return -1;
    // Records run to the first empty name; a record cut off by the end of
    // the image is not one.
    int count = 0;
    for (uint64_t off = 0; off + kBgmFmtSize <= size; off += kBgmFmtSize) {
        if (image[off] == '\0') break;
        ++count;
    }
    if (count == 0) {
        std::free(image);
        return -1;
    }
    m_bgmIndex = image;
    m_bgmIndexSize = size;
    m_bgmCount = count;
    return 0;
}

bool SoundCtrlInf::bgmRecord(int index, BgmFmtInf* out) const {
    if (!m_bgmIndex || index < 0 || index >= m_bgmCount) return false;
    *out = readBgmFmt(m_bgmIndex + static_cast<size_t>(index) * kBgmFmtSize);
    return true;
}

int SoundCtrlInf::findBgm(const char* name) const {
    if (!name || !m_bgmIndex) return 0;
    // Only the part after the last slash counts, or after the last backslash when there is no
    // slash: "bgm/a.wav" looks for "a.wav".
    const char* base = std::strrchr(name, '/');
    if (!base) base = std::strrchr(name, '\\');
    base = base ? base + 1 : name;
    const size_t length = std::strlen(base);
    for (int i = 0; i < m_bgmCount; ++i) {
        const char* recordName = reinterpret_cast<const char*>(m_bgmIndex + static_cast<size_t>(i) * kBgmFmtSize);
        // The length test makes this a whole-name match, and strnlen allows a name that fills its
        // field without a terminator.
        if (strnlen(recordName, kBgmNameSize) == length && std::memcmp(recordName, base, length) == 0) return i;
    }
    // An unknown name falls back to record 0, so the first track is used in its place. With no
    // index loaded, bgmRecord refuses that 0.
    return 0;
}

int SoundCtrlInf::preloadBgm(const char* name, int slot) {
    if (slot < 0 || slot >= kBgmSlotCount) return -1;
    if (!name) name = "";
    // The block is already loaded under this name. At most kSoundNameSize - 1 characters are
    // compared because the stored name was cut to that length. A slot whose load failed has no
    // block and is tried again.
    if (m_bgmPreload[slot] && std::strncmp(m_bgmSlotName[slot], name, kSoundNameSize - 1) == 0) return 0;
    std::snprintf(m_bgmSlotName[slot], kSoundNameSize, "%s", name);
    // With music read from the file, the stored name is all that a later play command needs.
    if (!musicInMemory() || !m_soundManager) return 0;

    std::free(m_bgmPreload[slot]);
    m_bgmPreload[slot] = nullptr;
    m_bgmPreloadSize[slot] = 0;
    const int index = findBgm(name);
    BgmFmtInf record;
    if (!bgmRecord(index, &record)) return -1;
    debugLog("Streming BGM PreLoad %d\r\n", index);

    // From the command queue this runs with LOCK_SOUND held, so the lock order is sound, then
    // file. Code taking them the other way round could deadlock.
    MotherLock guard(LOCK_FILE);
    platform::FileHandle file;
    if (!file.open(m_bgmFileName, platform::FileHandle::kRead)) {
        debugLog("error : bgmfile is not find %s\r\n", m_bgmFileName);
        return -1;
    }
    const int64_t fileSize = file.size();
    // The offset is checked before it is subtracted: a 1000-byte file with offset 900 leaves 100,
    // so a size of 200 is refused before anything is allocated.
    if (record.m_size == 0 || record.m_offset > fileSize || record.m_size > fileSize - record.m_offset) return -1;
    if (!file.seek(record.m_offset, 0)) return -1;
    auto* block = static_cast<uint8_t*>(std::malloc(record.m_size));
    if (!block) return -1;
    if (file.read(block, record.m_size) != record.m_size) {
        std::free(block);
        return -1;
    }
    // Stored only after a full read, so a non-null block in a slot is a complete one.
    m_bgmPreload[slot] = block;
    m_bgmPreloadFmt[slot] = record;
    m_bgmPreloadSize[slot] = record.m_size;
    return 0;
}

int SoundCtrlInf::startNotifyThread() {
    // The event and the cleared quit flag must be in place before the thread starts: it picks up
    // the event once, at its beginning, and would leave on its first wake if the flag were still
    // set from an earlier stream.
    m_hNotificationEvent = new (std::nothrow) platform::Event(false, false);
    if (!m_hNotificationEvent) return -1;
    m_notifyQuit = 0;
    m_hNotifyThread = platform::startThread(&SoundCtrlInf::notifyThreadProc, this, &m_dwNotifyThreadID);
    if (!m_hNotifyThread) {
        delete m_hNotificationEvent;
        m_hNotificationEvent = nullptr;
        return -1;
    }
    return 0;
}

void SoundCtrlInf::postNotifyQuit() {
    // Flag before event: the thread tests the flag after waking, so the reverse order could wake
    // it too early and leave it waiting again.
    m_notifyQuit = 1;
    if (m_hNotificationEvent) m_hNotificationEvent->set();
}

void SoundCtrlInf::endNotifyThread() {
    if (m_hNotifyThread) {
        do {
            postNotifyQuit();
        } while (!platform::waitThread(m_hNotifyThread, 256));
        platform::closeThread(m_hNotifyThread);
    }
    m_hNotifyThread = nullptr;
    m_dwNotifyThreadID = 0;
}

uint32_t SoundCtrlInf::notifyThreadProc(void* arg) {
    auto* self = static_cast<SoundCtrlInf*>(arg);
    platform::Event* event = self->m_hNotificationEvent;
    for (;;) {
        event->wait(platform::Event::kInfinite);
        if (self->m_notifyQuit.load()) break;
        CStreamingSound* stream = self->m_stream.load();
        // A wake-up with no stream stored ends the thread, so m_stream has to be set before the
        // first notification is signalled.
        if (!stream) break;
        if (!stream->isPlaying()) continue;
        // Lets runHeadCommand see that a refill is in progress; it puts off pausing, resuming and
        // recreating the buffers while this is set.
        stream->m_busy = 1;
        stream->HandleWaveStreamNotification(true);
        stream->m_busy = 0;
    }
    return 0;
}

void SoundCtrlInf::closeBgmStream() {
    CStreamingSound* stream = m_stream.load();
    if (stream) stream->stop(true);
    // The thread goes first: it may be refilling the stream.
    endNotifyThread();
    m_stream = nullptr;
    delete stream;
    // The event has to outlive both the thread that waits on it and the stream that was created
    // with it.
    delete m_hNotificationEvent;
    m_hNotificationEvent = nullptr;
}

int SoundCtrlInf::startBgmStream() {
    MotherLock guard(LOCK_SOUND);
    // Set before the tests below, since preloadBgm opens this path even when no file stream could
    // be started.
    std::snprintf(m_bgmFileName, sizeof m_bgmFileName, "%s", "qvbgm.dat");
    if (!isReady() || !m_ds) return -1;
    closeBgmStream();
    BgmFmtInf record;
    if (!bgmRecord(0, &record)) return -1;
    const uint32_t block = quarterSecondBlock(record.m_format);
    if (block == 0) return -1;
    if (startNotifyThread() != 0) return -1;
    CStreamingSound* stream = nullptr;
    if (m_soundManager->createStreamingSound(&stream, m_bgmFileName, record, block, m_hNotificationEvent) != 0) {
        // No stream, no thread: nothing would ever tell it to end.
        closeBgmStream();
        return -1;
    }
    m_stream = stream;
    return 0;
}

int SoundCtrlInf::reopenBgm(const char* name) {
    CStreamingSound* stream = m_stream.load();
    if (!stream) return -1;
    const int index = findBgm(name);
    debugLog("Streming BGM Reopen %d\r\n", index);
    BgmFmtInf record;
    if (!bgmRecord(index, &record) || !isStreamableFormat(record.m_format)) {
        // The file is closed so that the fill that follows fails.
        stream->stop(true);
        return -1;
    }
    return stream->openTrack(record, 0);
}

int SoundCtrlInf::startPreloadedBgm(int slot) {
    if (!isReady() || soundConfig().m_musicMode == 0 || !m_ds) return -1;
    if (slot < 0 || slot >= kBgmSlotCount) return -1;
    if (!musicInMemory()) return reopenBgm(m_bgmSlotName[slot]);
    if (!m_bgmPreload[slot]) return -1;
    // Another stream would be left behind with a thread of its own.
    if (m_stream.load() || m_hNotifyThread) closeBgmStream();
    const BgmFmtInf& record = m_bgmPreloadFmt[slot];
    const uint32_t block = quarterSecondBlock(record.m_format);
    if (block == 0) return -1;
    if (startNotifyThread() != 0) return -1;
    CStreamingSound* stream = nullptr;
    if (m_soundManager->createStreamingSoundFromMemory(&stream, m_bgmPreload[slot], m_bgmPreloadSize[slot], record,
                                                       block, m_hNotificationEvent) != 0) {
        // Ends the thread just started and deletes its event. m_stream is null at this point, so
        // no stream is stopped or deleted.
        closeBgmStream();
        return -1;
    }
    debugLog("Streming BGM Load no %d\r\n", slot);
    m_stream = stream;
    m_bgmPreloadSlot = slot;
    return 0;
}
