// The special sprite function of render mode 10.
#include "core/sprtfunc.hpp"

#include <cmath>
#include <cstdlib>
#include <new>

#include "core/meklib.hpp"

namespace {

constexpr float kRateScale = 0.008333334f;    // 1/120
constexpr float kDriftStart = 0.06666667f;    // 1/15, also the drift bound
constexpr float kDriftStep = 0.033333335f;    // 1/30
constexpr float kRimStep = 0.20268340408802032f;  // 2 pi / 31
constexpr int kRimFirst = 1;
constexpr int kRimLast = 31;

// One 32-bit draw of the game generator as a float in [-1, 1).
float signedRandom() { return g_rand.getFloatSigned(); }

// The sprite's special block; none once something else replaced the vertex
// block (the hooks stay when a later instruction changes the render mode,
// and the ring and arc blocks always hold an even number of vertices).
SprtSpecialInf* blockOf(SprtInf* s) {
    return s->ownedBlockAs<SprtSpecialInf>(SPRTBLOCK_SPECIAL);
}

// The centre of the disc: position and base position, without the offset
// position or a parent.
platform::Vec3 centreOf(const SprtInf* s) { return s->m_pos + s->m_basePos; }

void placeRim(sprtVERTEXC& v, const platform::Vec3& p, float angle, float radius) {
    v.x = p.x + std::cos(angle) * radius;
    v.y = p.y + std::sin(angle) * radius;
    v.z = p.z;
}

// Colours of a frame: the centre opaque in the sprite's colour, the rim the
// same colour with alpha 0; and the closing vertex.
void finishFrame(SprtSpecialInf& b, uint32_t color) {
    b.m_vertices[0].color = color;
    for (int k = kRimFirst; k <= kRimLast; ++k) b.m_vertices[k].color = color & 0x00FFFFFFu;
    b.m_vertices[32] = b.m_vertices[1];
}

// Texture drift of one coordinate of vertex k. When it falls below 0 every
// vertex moves on by a whole texture, so the picture does not jump.
void driftU(SprtSpecialInf& b, int k) {
    b.m_vertices[k].u += b.m_uRate;
    if (b.m_vertices[k].u < 0.0f)
        for (sprtVERTEXC& v : b.m_vertices) v.u += 1.0f;
}

void driftV(SprtSpecialInf& b, int k) {
    b.m_vertices[k].v += b.m_vRate;
    if (b.m_vertices[k].v < 0.0f)
        for (sprtVERTEXC& v : b.m_vertices) v.v += 1.0f;
}

}  // namespace

int startSpecialFunction(SprtInf* s) {
    void* memory = s->allocOwnedBlock(SPRTBLOCK_SPECIAL, sizeof(SprtSpecialInf), SprtSpecialInf::kVertexCount);
    if (!memory) return -1;
    SprtSpecialInf& b = *new (memory) SprtSpecialInf{};
    // The hooks take the sprite itself; the owner the sprite keeps for its
    // other hooks (a bullet's or laser's record for its sprite changes)
    // stays theirs.
    s->m_calcHook = specialFunctionTick;
    s->m_drawHook = specialFunctionDraw;

    b.m_uRate = signedRandom() * kRateScale;
    b.m_vRate = signedRandom() * kRateScale;

    const platform::Vec3 p = centreOf(s);
    sprtVERTEXC& centre = b.m_vertices[0];
    centre.x = p.x;
    centre.y = p.y;
    centre.z = p.z;
    centre.rhw = 1.0f;
    centre.u = 0.5f;
    centre.v = 0.5f;

    float drift = signedRandom() * kDriftStart;
    float angle = -kPi;
    for (int k = kRimFirst; k <= kRimLast; ++k) {
        sprtVERTEXC& v = b.m_vertices[k];
        v.rhw = 1.0f;
        v.u = 0.5f + 0.5f * std::cos(angle);
        v.v = 0.5f + 0.5f * std::sin(angle);
        b.m_radius[k] = 80.0f + 8.0f * signedRandom();
        b.m_drift[k] = drift;
        drift += signedRandom() * kDriftStep;
        if (drift < -kDriftStart) drift = -kDriftStart;
        if (drift > kDriftStart) drift = kDriftStart;
        placeRim(v, p, angle, b.m_radius[k]);
        angle += kRimStep;
    }
    // A draw before the first tick already shows the whole disc.
    finishFrame(b, s->m_color);
    return 0;
}

int32_t specialFunctionTick(void* /*owner*/, SprtInf* s) {
    SprtSpecialInf* block = blockOf(s);
    if (!block) return 0;
    SprtSpecialInf& b = *block;
    const platform::Vec3 p = centreOf(s);
    sprtVERTEXC& centre = b.m_vertices[0];
    centre.x = p.x;
    centre.y = p.y;
    centre.z = p.z;
    float angle = -kPi;
    driftU(b, 0);
    driftV(b, 0);
    for (int k = kRimFirst; k <= kRimLast; ++k) {
        driftU(b, k);
        driftV(b, k);
        // The radii are not bounded: a rim point drifts at its own rate for
        // as long as the sprite lives.
        b.m_radius[k] += b.m_drift[k];
        placeRim(b.m_vertices[k], p, angle, b.m_radius[k]);
        angle += kRimStep;
    }
    finishFrame(b, s->m_color);
    return 0;
}

int32_t specialFunctionDraw(void* /*owner*/, SprtInf* s) {
    if (SprtSpecialInf* b = blockOf(s); b && g_sprtCtrl)
        g_sprtCtrl->drawSprtFan(s, b->m_vertices, SprtSpecialInf::kVertexCount);
    return 0;
}
