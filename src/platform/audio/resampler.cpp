#include "platform/audio/resampler.hpp"

#include <cmath>
#include <map>
#include <mutex>

#include "platform/audio/sound.hpp"

namespace platform {

namespace {

// Half the filter length, in source frames, when raising the rate. Lowering
// it widens the filter by the rate ratio so that the cut-off follows the
// output's band.
constexpr uint32_t kHalfTapsUp = 16;
// Kaiser window shape and the cut-off as a fraction of the narrower of the
// two bands. With 32 taps the band is flat (within 0.3 dB) to 0.4 of the
// source rate and every image lies at least 80 dB down from 0.55 of it.
constexpr double kKaiserBeta = 8.0;
constexpr double kCutoff = 0.9;

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 60; ++k) {
        double f = x / (2.0 * k);
        term *= f * f;
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

std::shared_ptr<ResampleKernel> buildKernel(uint32_t sourceRate) {
    auto k = std::make_shared<ResampleKernel>();
    k->sourceRate = sourceRate;
    double ratio = static_cast<double>(sourceRate) / kMixRate;
    double scale = ratio > 1.0 ? 1.0 / ratio : 1.0;
    uint32_t half = kHalfTapsUp;
    if (ratio > 1.0) {
        half = static_cast<uint32_t>(std::ceil(kHalfTapsUp * ratio));
        half = (half + 1) & ~1u;  // taps stay a multiple of 4
    }
    k->half = half;
    k->lead = half - 1;
    k->taps = 2 * half;

    // Cut-off in cycles per source frame.
    const double fc = 0.5 * kCutoff * scale;
    const double i0Beta = besselI0(kKaiserBeta);
    const uint32_t rows = ResampleKernel::kPhases + 1;
    std::vector<double> table(static_cast<size_t>(rows) * k->taps);
    double total = 0.0;
    for (uint32_t p = 0; p < rows; ++p) {
        double frac = static_cast<double>(p) / ResampleKernel::kPhases;
        for (uint32_t j = 0; j < k->taps; ++j) {
            // Distance of tap j's frame from the output position.
            double d = static_cast<double>(j) - k->lead - frac;
            double x = 2.0 * fc * d;
            double sinc = d == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            double w = d / half;
            double window = std::fabs(w) >= 1.0 ? 0.0 : besselI0(kKaiserBeta * std::sqrt(1.0 - w * w)) / i0Beta;
            table[p * k->taps + j] = 2.0 * fc * sinc * window;
            if (p < ResampleKernel::kPhases) total += table[p * k->taps + j];
        }
    }
    // One gain for every phase, so that a steady level passes unchanged on
    // average; normalising each phase on its own would add a ripple at the
    // phase rate.
    double gain = ResampleKernel::kPhases / total;
    k->coeffs.resize(table.size());
    for (size_t i = 0; i < table.size(); ++i) k->coeffs[i] = static_cast<float>(table[i] * gain);
    return k;
}

}  // namespace

std::shared_ptr<const ResampleKernel> resampleKernelFor(uint32_t sourceRate) {
    if (sourceRate == kMixRate) return nullptr;
    static std::mutex cacheLock;
    static std::map<uint32_t, std::shared_ptr<const ResampleKernel>> cache;
    std::lock_guard<std::mutex> guard(cacheLock);
    auto& slot = cache[sourceRate];
    if (!slot) slot = buildKernel(sourceRate);
    return slot;
}

}  // namespace platform
