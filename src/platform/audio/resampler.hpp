#pragma once
// Rate conversion: a Kaiser-windowed sinc interpolator kept as a table of
// filter phases, one table per source rate.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct ResampleKernel {
    // Phases of the table; a position between two phases interpolates their
    // coefficients linearly.
    static constexpr uint32_t kPhases = 256;

    uint32_t sourceRate = 0;
    // The output at source position q + frac (q whole) weighs the `taps`
    // source frames q - lead ... q + half: lead = half - 1 frames of history.
    uint32_t half = 0;
    uint32_t lead = 0;
    uint32_t taps = 0;  // 2 * half, a multiple of 4
    // kPhases + 1 rows of `taps` coefficients; row p is for frac = p / kPhases.
    std::vector<float> coeffs;
};

// The kernel converting `sourceRate` to the mix rate, built once per rate and
// shared; null for the mix rate itself, which needs no filter.
std::shared_ptr<const ResampleKernel> resampleKernelFor(uint32_t sourceRate);

}  // namespace platform
