#pragma once
// The data of a sound buffer, shared with its duplicates: the bytes the
// caller writes, in their own format, and an image of them already converted
// to the mix rate as floats, which is what the mixer reads. The image is
// rendered again, piece by piece, from every region handed back by unlock.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/resampler.hpp"
#include "platform/audio/sound.hpp"

namespace platform {

struct SampleData {
    // Allocates the bytes (filled with the format's silence) and an image
    // of silence; false when the memory cannot be had.
    bool init(const WaveFormat& f, uint32_t byteCount);

    // Renders the image again where it depends on source frames
    // [first, end). Called outside the mixer lock: the parts of the image it
    // rewrites are ones the mixer has finished with, as long as the caller
    // writes only behind the play cursor.
    void renderSource(uint32_t first, uint32_t end);

    // Image frame j plays source position j * rate / mix rate.
    uint32_t sourceFrameOf(uint32_t j) const {
        return static_cast<uint32_t>(static_cast<uint64_t>(j) * format.samplesPerSec / kMixRate);
    }
    // The first image frame at or after source frame f.
    uint32_t imageFrameOf(uint64_t f) const {
        return static_cast<uint32_t>((f * kMixRate + format.samplesPerSec - 1) / format.samplesPerSec);
    }
    // Source frames of history an image frame depends on (0 at the mix rate).
    uint32_t lead() const { return kernel ? kernel->lead : 0; }

    WaveFormat format;
    uint32_t channels = 0;
    uint32_t bytes = 0;
    uint32_t frames = 0;  // whole source frames
    std::unique_ptr<uint8_t[]> data;
    std::shared_ptr<const ResampleKernel> kernel;  // null at the mix rate

    // `imageFrames` frames of `channels` floats in the range of 16-bit
    // samples, as a buffer played once sounds (silence beyond both ends).
    uint32_t imageFrames = 0;
    std::vector<float> image;
    // How a looping buffer sounds where the filter reaches across its ends:
    // frames [0, loopHeadEnd) and [loopTailStart, imageFrames). For a very
    // short buffer the head covers every frame.
    uint32_t loopHeadEnd = 0;
    uint32_t loopTailStart = 0;
    std::vector<float> loopHead;
    std::vector<float> loopTail;

    // Guarded by the mixer lock. True while every byte holds silence: such a
    // buffer advances without being mixed.
    bool silent = true;

private:
    void decodeFrame(int64_t f, bool wrap, float* out) const;
    void renderFrames(float* out, uint32_t from, uint32_t to, bool loop) const;
};

}  // namespace platform
