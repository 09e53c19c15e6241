#include "platform/audio/sample_data.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/system/byte_order.hpp"

namespace platform {

namespace {

constexpr uint64_t kMaxImageBytes = 1ull << 30;

// Samples in the range of 16-bit output; 8-bit data is unsigned around 128.
inline float sample16(const uint8_t* p) {
    return static_cast<float>(static_cast<int16_t>(le::get16(p)));
}
inline float sample8(const uint8_t* p) { return static_cast<float>((static_cast<int>(p[0]) - 128) * 256); }

template <typename T>
bool allocate(std::vector<T>& v, size_t n) {
    try {
        v.assign(n, T());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

bool SampleData::init(const WaveFormat& f, uint32_t byteCount) {
    format = f;
    channels = f.channels;
    bytes = byteCount;
    frames = byteCount / f.blockAlign;
    // A long buffer at a very low rate would need an image far larger than
    // its data.
    uint64_t image64 = (static_cast<uint64_t>(frames) * kMixRate + f.samplesPerSec - 1) / f.samplesPerSec;
    if (image64 * channels * sizeof(float) > kMaxImageBytes) return false;
    imageFrames = std::max<uint32_t>(1, static_cast<uint32_t>(image64));

    data.reset(new (std::nothrow) uint8_t[byteCount]);
    if (!data) return false;
    std::memset(data.get(), f.bitsPerSample == 8 ? 128 : 0, byteCount);
    kernel = resampleKernelFor(f.samplesPerSec);
    if (!allocate(image, static_cast<size_t>(imageFrames) * channels)) return false;
    if (kernel) {
        // Head: frames whose history reaches before the start. Tail: frames
        // whose filter reaches past the end.
        loopHeadEnd = std::min(imageFrames, imageFrameOf(kernel->lead));
        loopTailStart = frames > kernel->half ? imageFrameOf(frames - kernel->half) : 0;
        loopTailStart = std::min(loopTailStart, imageFrames);
        if (loopHeadEnd > loopTailStart) loopHeadEnd = loopTailStart = imageFrames;
        if (!allocate(loopHead, static_cast<size_t>(loopHeadEnd) * channels)) return false;
        if (!allocate(loopTail, static_cast<size_t>(imageFrames - loopTailStart) * channels)) return false;
    } else {
        loopHeadEnd = 0;
        loopTailStart = imageFrames;
    }
    return true;
}

void SampleData::decodeFrame(int64_t f, bool wrap, float* out) const {
    const int64_t n = frames;
    if (wrap && (f < 0 || f >= n)) {
        f %= n;
        if (f < 0) f += n;
    }
    if (f < 0 || f >= n) {
        out[0] = out[1] = 0.0f;
        return;
    }
    const uint8_t* p = data.get() + static_cast<size_t>(f) * format.blockAlign;
    bool sixteen = format.bitsPerSample == 16;
    out[0] = sixteen ? sample16(p) : sample8(p);
    out[1] = channels == 2 ? (sixteen ? sample16(p + 2) : sample8(p + 1)) : out[0];
}

// Image frames [from, to) into out (frame `from` first), as a buffer played
// once (silence beyond the ends) or looping (the data repeats).
void SampleData::renderFrames(float* out, uint32_t from, uint32_t to, bool loop) const {
    if (from >= to) return;
    if (!kernel) {
        float s[2];
        for (uint32_t j = from; j < to; ++j, out += channels) {
            decodeFrame(j, loop, s);
            for (uint32_t c = 0; c < channels; ++c) out[c] = s[c];
        }
        return;
    }
    const ResampleKernel& k = *kernel;
    const uint32_t taps = k.taps;

    // Decode the source frames these outputs weigh once, per channel.
    int64_t first = static_cast<int64_t>(sourceFrameOf(from)) - k.lead;
    int64_t last = static_cast<int64_t>(sourceFrameOf(to - 1)) + k.half;
    size_t span = static_cast<size_t>(last - first + 1);
    std::vector<float> src(2 * span);
    float* srcLeft = src.data();
    float* srcRight = srcLeft + span;
    float s[2];
    for (size_t i = 0; i < span; ++i) {
        decodeFrame(first + static_cast<int64_t>(i), loop, s);
        srcLeft[i] = s[0];
        srcRight[i] = s[1];
    }

    std::vector<float> coeff(taps);
    const uint64_t rate = format.samplesPerSec;
    for (uint32_t j = from; j < to; ++j, out += channels) {
        uint64_t pos = static_cast<uint64_t>(j) * rate;
        int64_t q = static_cast<int64_t>(pos / kMixRate);
        // The fraction of a source frame, in table phases.
        double phase = static_cast<double>(pos % kMixRate) * ResampleKernel::kPhases / kMixRate;
        uint32_t row = static_cast<uint32_t>(phase);
        float t = static_cast<float>(phase - row);
        const float* c0 = k.coeffs.data() + static_cast<size_t>(row) * taps;
        const float* c1 = c0 + taps;
        for (uint32_t i = 0; i < taps; ++i) coeff[i] = c0[i] + t * (c1[i] - c0[i]);
        size_t base = static_cast<size_t>(q - k.lead - first);
        for (uint32_t c = 0; c < channels; ++c) {
            const float* x = (c == 0 ? srcLeft : srcRight) + base;
            // Four running sums in a fixed order keep the result the same on
            // every build.
            float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
            for (uint32_t i = 0; i < taps; i += 4) {
                a0 += coeff[i] * x[i];
                a1 += coeff[i + 1] * x[i + 1];
                a2 += coeff[i + 2] * x[i + 2];
                a3 += coeff[i + 3] * x[i + 3];
            }
            out[c] = (a0 + a1) + (a2 + a3);
        }
    }
}

void SampleData::renderSource(uint32_t first, uint32_t end) {
    end = std::min(end, frames);
    if (first >= end) return;
    if (!kernel) {
        renderFrames(image.data() + static_cast<size_t>(first) * channels, first, end, false);
        return;
    }
    const ResampleKernel& k = *kernel;
    // Image frame j weighs source frames sourceFrameOf(j) - lead ...
    // sourceFrameOf(j) + half.
    uint32_t from = first > k.half ? imageFrameOf(first - k.half) : 0;
    uint32_t to = std::min(imageFrames, imageFrameOf(static_cast<uint64_t>(end) + k.lead));
    renderFrames(image.data() + static_cast<size_t>(from) * channels, from, to, false);

    // The looping edges weigh frames at the other end as well.
    // The looping edges weigh frames at the other end as well: the head's
    // history wraps round to the last frames, the tail's filter to the
    // first ones. They are short, so either is rendered whole.
    bool nearStart = first < sourceFrameOf(loopHeadEnd) + k.half + 1;
    int64_t tailReach = static_cast<int64_t>(sourceFrameOf(loopTailStart)) - k.lead - 1;
    bool nearEnd = static_cast<int64_t>(end) > tailReach;
    if (nearStart || nearEnd) {
        renderFrames(loopHead.data(), 0, loopHeadEnd, true);
        renderFrames(loopTail.data(), loopTailStart, imageFrames, true);
    }
}

}  // namespace platform
