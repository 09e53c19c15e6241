// Fog values as the interpolators move them.
#include "core/sprtinterp.hpp"

// Computes fog values component by component for the interpolators, each result repacking its
// colour from the float channels.
void FogInf::packColor() {
    uint32_t packed = 0;
    // The mask wraps rather than clamps: 255.9 packs as 255, 256.0 as 0.
    for (int k = 0; k < 4; ++k) packed |= (static_cast<uint32_t>(truncToInt32(m_color[k])) & 0xFFu) << (8 * k);
    m_packed = packed;
}

FogInf FogInf::add(const FogInf& o) const {
    FogInf r;
    r.m_start = m_start + o.m_start;
    r.m_end = m_end + o.m_end;
    for (int k = 0; k < 4; ++k) r.m_color[k] = m_color[k] + o.m_color[k];
    r.packColor();
    return r;
}

FogInf FogInf::sub(const FogInf& o) const {
    FogInf r;
    r.m_start = m_start - o.m_start;
    r.m_end = m_end - o.m_end;
    // Differences stay signed in the floats: halfway from 200 to 100, -100 scales to -50 and adds
    // back to 150.
    for (int k = 0; k < 4; ++k) r.m_color[k] = m_color[k] - o.m_color[k];
    r.packColor();
    return r;
}

FogInf FogInf::scale(float s) const {
    FogInf r;
    r.m_start = m_start * s;
    r.m_end = m_end * s;
    for (int k = 0; k < 4; ++k) r.m_color[k] = m_color[k] * s;
    r.packColor();
    return r;
}
