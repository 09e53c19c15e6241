/*
 * Saves the back buffer as a BMP in two stages: the calling thread copies the pixels, and a
 * background thread writes them to disk. A capture first waits for the previous writer, then fills
 * the shared name, headers and pixel block, raises g_writing and starts the thread. The writer
 * frees the heap blocks and clears g_writing last, which hands the shared data back for the next
 * capture. checkSnapShot picks the file name and starts a capture when the key is pressed.
 */
#include "core/snapshot.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fileio.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/services.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/files.hpp"
#include "platform/system/thread.hpp"

namespace {

// What one capture hands to its writer. A new capture waits until the
// writer is done, so the blocks are never shared by two captures.
char g_name[64];
uint8_t g_fileHeader[14];
uint8_t* g_infoHeader = nullptr;
uint8_t* g_pixels = nullptr;
std::atomic<bool> g_writing{false};
platform::ThreadHandle* g_writer = nullptr;  // main thread only

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void freeBlocks() {
    std::free(g_infoHeader);
    g_infoHeader = nullptr;
    std::free(g_pixels);
    g_pixels = nullptr;
}

uint32_t writerProc(void* /*arg*/) {
    // The sequential file holds the file lock from open to close.
    if (openWriteFile(g_name) == 0) {
        if (writeFileChunk(g_fileHeader, sizeof g_fileHeader) == 0 && writeFileChunk(g_infoHeader, 40) == 0)
            writeFileChunk(g_pixels, kSnapShotPixelBytes);
        closeFile();  // nothing left to close after a short write
    }
    // The blocks go before the flag clears: once it is clear, the next capture may store new
    // pointers in the same variables, which this call would then free.
    freeBlocks();
    // Cleared on every way out, so the next capture never waits for ever.
    g_writing.store(false, std::memory_order_release);
    return 0;
}

// Copies the bottom row first: a BMP with a positive height stores its rows
// bottom-up.
bool copyBackBuffer(platform::Surface& back, uint8_t* out) {
    const platform::SurfaceDesc desc = back.desc();
    if (desc.width < kSnapShotWidth || desc.height < kSnapShotHeight) return false;
    platform::LockedRect locked;
    if (back.lock(locked, nullptr, 0) != 0) return false;
    const auto* bits = static_cast<const uint8_t*>(locked.bits);
    uint8_t* dst = out;
    for (int row = static_cast<int>(kSnapShotHeight) - 1; row >= 0; --row) {
        // Rows are stepped by the pitch because a locked row can be longer than 640 * 4 bytes. The
        // output rows are 1920 bytes, a multiple of 4, so they need none of BMP's row padding.
        const uint8_t* src = bits + static_cast<ptrdiff_t>(row) * locked.pitch;
        for (uint32_t x = 0; x < kSnapShotWidth; ++x, src += 4, dst += 3) {
            dst[0] = src[0];  // blue
            dst[1] = src[1];  // green
            dst[2] = src[2];  // red
        }
    }
    back.unlock();
    return true;
}

}  // namespace

void waitSnapShotWriter() {
    while (g_writing.load(std::memory_order_acquire)) platform::sleepMs(10);
    // A clear flag means the writer has finished with the shared data, but its handle still has to
    // be waited for and closed once.
    if (g_writer) {
        platform::waitThread(g_writer, platform::kWaitInfinite);
        platform::closeThread(g_writer);
        g_writer = nullptr;
    }
}

int snapShotScreen(const char* name) {
    waitSnapShotWriter();
    if (!g_mother.m_device) return 0;
    platform::Surface* back = g_mother.m_device->backBuffer();
    if (!back) return 0;

    std::memset(g_fileHeader, 0, sizeof g_fileHeader);
    put16(g_fileHeader, 0x4D42);  // "BM"
    uint32_t fileSize = kSnapShotHeaderBytes;
    put32(g_fileHeader + 10, kSnapShotHeaderBytes);
    std::snprintf(g_name, sizeof g_name, "%s", name);

    switch (back->desc().format) {
    case platform::Format::X8R8G8B8: {
        g_infoHeader = static_cast<uint8_t*>(std::calloc(1, 40));
        g_pixels = static_cast<uint8_t*>(std::malloc(kSnapShotPixelBytes));
        if (!g_infoHeader || !g_pixels) {
            g_log.print("snapShotScreen : Alloc fail\r\n");
            freeBlocks();
            return 0;
        }
        put32(g_infoHeader, 40);
        put32(g_infoHeader + 4, kSnapShotWidth);
        put32(g_infoHeader + 8, kSnapShotHeight);
        put16(g_infoHeader + 12, 1);
        put16(g_infoHeader + 14, 24);
        // 921600 pixel bytes and 54 header bytes make a file size of 921654.
        fileSize += kSnapShotPixelBytes;
        put32(g_fileHeader + 2, fileSize);
        if (!copyBackBuffer(*back, g_pixels)) {
            freeBlocks();
            return 0;
        }
        // Raised before the thread starts: raised afterwards, it could overwrite the writer's own
        // clearing, and the next wait would never end.
        g_writing.store(true, std::memory_order_release);
        g_writer = platform::startThread(writerProc, nullptr, nullptr);
        if (!g_writer) {
            freeBlocks();
            g_writing.store(false, std::memory_order_release);
        }
        return 0;
    }
    case platform::Format::R5G6B5:
        g_log.print("Cannot capture 16bit.\r\n");
        return 0;
    default:
        g_log.print("error ? .\\src\\game\\mother\r\n");
        return 1;
    }
}

void checkSnapShot() {
    runPendingScreenGrabs();
    if (!(g_input.m_livePressed & INPUT_SNAPSHOT)) return;
    platform::createDir("snapshot");
    char name[32];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "snapshot/qv%.3d.bmp", i);
        // The first unused number wins, so with 000 to 002 taken the picture becomes qv003.bmp.
        // With all 1000 taken nothing is saved.
        if (!isFileExist(name)) {
            snapShotScreen(name);
            return;
        }
    }
}
