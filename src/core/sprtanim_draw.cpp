// Sprite drawing: the render modes, the vertex batch and the render-state
// cache of the sprite manager.
//
// Everything here runs on the main thread inside the draw chain. Screen-space
// quads (render modes 0-7) are collected in one linear batch and drawn with
// one call per run of equal state; every other mode flushes the batch and
// draws at once. Device states go through the cache in SprtCtrlInf, so a
// state is set only when it changes, and a change that affects pending quads
// draws them first.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#include <smmintrin.h>
#endif

#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtfunc.hpp"
#include "core/sprtlib.hpp"

using platform::Matrix;
using platform::Vec3;

namespace {

// ---------------------------------------------------------------------------
// What the supervisor provides: the current camera, camera 0 (whose fog
// start and colour the fogged modes use) and the device fog switch.

const CameraInf& currentCamera() { return g_mother.m_camera ? *g_mother.m_camera : g_mother.m_cameras[0]; }
const CameraInf& fieldCamera() { return g_mother.m_cameras[0]; }
void deviceFogOn() { g_mother.enableFog(); }
void deviceFogOff() { g_mother.disableFog(); }

// ---------------------------------------------------------------------------
// Small helpers

constexpr uint32_t kFvfBatch = platform::VertexFormat::XyzRhw | platform::VertexFormat::Diffuse |
                               platform::VertexFormat::Tex1;                                        // 0x144
constexpr uint32_t kFvfPlain = platform::VertexFormat::XyzRhw | platform::VertexFormat::Diffuse;   // 0x44
constexpr uint32_t kFvfUnitQuad = platform::VertexFormat::Xyz | platform::VertexFormat::Tex1;      // 0x102

constexpr uint8_t kSetupBatch = 1;  // colour from the vertices (batch and untextured shapes)
constexpr uint8_t kSetupUnitQuad = 2;
constexpr uint8_t kSetupStrip = 3;
constexpr uint8_t kUnset = 255;
constexpr uint8_t kOpColour = 0;    // the colour argument alone (untextured)
constexpr uint8_t kOpModulate = 1;  // texture times colour

constexpr uint32_t kVisibleShown = SPRT_VISIBLE | SPRT_SHOWN;

uint32_t alphaOf(uint32_t c) { return c >> 24; }
bool isTransparent(const SprtInf* s) { return alphaOf(s->m_color) == 0; }
int renderMode(const SprtInf* s) { return static_cast<int>((s->m_flags >> SPRT_MODE_SHIFT) & 31); }
uint8_t blendMode(const SprtInf* s) { return static_cast<uint8_t>((s->m_flags & SPRT_BLEND_MASK) >> SPRT_BLEND_SHIFT); }
int hAnchor(const SprtInf* s) { return static_cast<int>((s->m_flags >> SPRT_HANCHOR_SHIFT) & 3); }
int vAnchor(const SprtInf* s) { return static_cast<int>((s->m_flags >> SPRT_VANCHOR_SHIFT) & 3); }
uint32_t halfAlpha(uint32_t c) { return (c & 0x00FFFFFFu) | ((alphaOf(c) >> 1) << 24); }

uint32_t clampByte(int64_t v) { return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v); }

// The nearest whole number, ties to even, and the floor, computed in line:
// the library calls cost more than the rest of a quad. Adding and taking
// away 2^23 (with the sign of v) rounds in the current (nearest) mode; zero,
// whole numbers from 2^23 on and NaN are kept as they are. The results are
// exactly those of nearbyint and floor, bit for bit (a negative value that
// rounds to zero gives +0, as the sum does). Both are selects on bit masks,
// not branches: whether a coordinate rounds up or down is a coin toss the
// branch predictor loses half the time.
constexpr float kTwo23 = 8388608.0f;

// Four floats in one register, and a mask of four lanes. The rounding works
// on four values at once, in the vector registers where the coordinates
// are, with no trip through the integer registers.
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = uint32_t __attribute__((vector_size(16)));
static_assert(sizeof(Lanes) == 16 && sizeof(LaneMask) == 16);

[[gnu::always_inline]] inline LaneMask maskOf(Lanes v) { return std::bit_cast<LaneMask>(v); }
[[gnu::always_inline]] inline Lanes lanesOf(LaneMask m) { return std::bit_cast<Lanes>(m); }
template <typename Cmp>
[[gnu::always_inline]] inline LaneMask truth(Cmp c) {
    return std::bit_cast<LaneMask>(c);
}
[[gnu::always_inline]] inline Lanes select(LaneMask m, Lanes a, Lanes b) {
    return lanesOf((maskOf(a) & m) | (maskOf(b) & ~m));
}

[[gnu::always_inline]] inline Lanes nearestWhole(Lanes v) {
    const LaneMask sign = maskOf(v) & 0x80000000u;
    const Lanes a = lanesOf(maskOf(v) ^ sign);
    const Lanes t = lanesOf(maskOf(Lanes{} + kTwo23) | sign);
    const Lanes rounded = (v + t) - t;
    return select(truth(a > 0.0f) & truth(a < kTwo23), rounded, v);
}

[[gnu::always_inline]] inline Lanes floorWhole(Lanes v) {
    const Lanes r = nearestWhole(v);
    // r - 0 is r for every r, -0 and NaN included.
    return r - lanesOf(maskOf(Lanes{} + 1.0f) & truth(r > v));
}

// Four floats to memory as one store. With SSE2 a vector store of the
// register: the compiler lowers a copy of a value it stores more than once
// through the stack and the integer registers, eight bytes at a time.
[[gnu::always_inline]] inline void storeLanes(void* to, Lanes v) {
#ifdef __SSE2__
    _mm_storeu_ps(static_cast<float*>(to), v);
#else
    std::memcpy(to, &v, sizeof v);
#endif
}

// Pixel centres lie on whole numbers; an edge at n - 0.5 covers whole
// pixels. Lanes: left, right, top, bottom edge.
//
// With SSE2 the edge goes through a 32-bit integer and back, which rounds
// as nearestWhole does (in the current mode); values that do not fit (from
// 2^31 on, infinities, NaN) come back as INT32_MIN and are kept, values
// from 2^23 on are whole already and come back unchanged. The only
// difference is the sign of a zero, which the subtraction of 0.5 erases:
// +0 - 0.5 and -0 - 0.5 are both -0.5. Seven instructions for four edges.
[[gnu::always_inline]] inline Lanes snapEdges(Lanes e) {
#ifdef __SSE2__
    const __m128i whole = _mm_cvtps_epi32(e);
    const LaneMask unfit = std::bit_cast<LaneMask>(_mm_cmpeq_epi32(whole, _mm_set1_epi32(INT32_MIN)));
    return select(unfit, e, _mm_cvtepi32_ps(whole)) - 0.5f;
#else
    return nearestWhole(e) - 0.5f;
#endif
}

// floorWhole for edges that are snapped afterwards, through a 32-bit
// integer as snapEdges rounds: values that do not fit are whole already,
// or NaN, and are kept. Only the sign of a zero can come out otherwise (-0
// gives +0), and the snap of every edge made from it erases that sign.
[[gnu::always_inline]] inline Lanes floorBeforeSnap(Lanes v) {
#ifdef __SSE2__
    const __m128i whole = _mm_cvtps_epi32(v);
    const LaneMask unfit = std::bit_cast<LaneMask>(_mm_cmpeq_epi32(whole, _mm_set1_epi32(INT32_MIN)));
    const Lanes r = select(unfit, v, _mm_cvtepi32_ps(whole));
    return r - lanesOf(maskOf(Lanes{} + 1.0f) & truth(r > v));
#else
    return floorWhole(v);
#endif
}

// The two roundings of the one-pass quad: through a 32-bit integer as
// above, or with SSE4.1's rounding instruction, one for each (the edges
// to the nearest whole number in the current mode, as the conversion
// rounds). Their results differ only in the sign of a zero, where the
// conversion gives +0, and the snap's -0.5 erases that: every value a
// quad keeps or draws is the same bit for bit. NaN comes back as it went
// in both ways (the coordinates are sums, so it is quiet). The SSE4.1
// functions carry their own target, so they are inlined only into code
// built for it, which runs only where the processor has it.
struct RoundByConversion {
    [[gnu::always_inline]] static Lanes floorEdges(Lanes v) { return floorBeforeSnap(v); }
    [[gnu::always_inline]] static Lanes snap(Lanes e) { return snapEdges(e); }
};

#ifdef __SSE2__
struct RoundByInstruction {
    [[gnu::target("sse4.1")]] static Lanes floorEdges(Lanes v) {
        return _mm_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
    [[gnu::target("sse4.1")]] static Lanes snap(Lanes e) {
        return _mm_round_ps(e, _MM_FROUND_CUR_DIRECTION | _MM_FROUND_NO_EXC) - 0.5f;
    }
};
#endif

// The viewport's edges as a snapped quad is culled against them: left, right,
// top, bottom as floats of its unsigned sums (x, x + width, y, y +
// height), and the far ones again in both lanes of their axis.
struct ViewportEdges {
    Lanes bounds;    // left, right, top, bottom
    Lanes farEdges;  // right, right, bottom, bottom
};

[[gnu::always_inline]] inline ViewportEdges viewportEdges(const platform::Viewport& vp) {
#ifdef __SSE2__
    static_assert(offsetof(platform::Viewport, height) == 12);
    __m128i xywh;
    std::memcpy(&xywh, &vp, sizeof xywh);
    const __m128i limits = _mm_add_epi32(_mm_shuffle_epi32(xywh, _MM_SHUFFLE(1, 1, 0, 0)),
                                         _mm_and_si128(_mm_shuffle_epi32(xywh, _MM_SHUFFLE(3, 3, 2, 2)),
                                                       _mm_set_epi32(-1, 0, -1, 0)));
    // Unsigned to float in two exact halves and one rounding, as a single
    // conversion rounds.
    const Lanes bounds = _mm_cvtepi32_ps(_mm_srli_epi32(limits, 16)) * 65536.0f +
                         _mm_cvtepi32_ps(_mm_and_si128(limits, _mm_set1_epi32(0xFFFF)));
#else
    const Lanes bounds = {static_cast<float>(vp.x), static_cast<float>(vp.x + vp.width), static_cast<float>(vp.y),
                          static_cast<float>(vp.y + vp.height)};
#endif
    return {bounds, __builtin_shufflevector(bounds, bounds, 1, 1, 3, 3)};
}

// Whether a snapped quad with edges e (left, right, top, bottom) lies
// wholly outside the viewport; one touching its edge is drawn. The smaller
// edge of each axis is x0 < x1 ? x0 : x1, the larger x0 < x1 ? x1 : x0
// (which decides what an edge that is NaN does).
[[gnu::always_inline]] inline bool outsideViewport(Lanes e, const ViewportEdges& vp) {
    const Lanes swapped = __builtin_shufflevector(e, e, 1, 0, 3, 2);
#ifdef __SSE2__
    const Lanes smaller = _mm_min_ps(e, swapped), larger = _mm_max_ps(swapped, e);
    return (_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(vp.bounds, larger), _mm_cmplt_ps(vp.farEdges, smaller))) & 5) != 0;
#else
    const LaneMask ordered = truth(e < swapped);
    const Lanes smaller = select(ordered, e, swapped), larger = select(ordered, swapped, e);
    const LaneMask outside = truth(vp.bounds > larger) | truth(vp.farEdges < smaller);
    return (outside[0] | outside[2]) != 0;
#endif
}

// The drawing position: position, base position and offset position.
Vec3 drawPosition(const SprtInf* s) { return s->m_pos + s->m_basePos + s->m_offsetPos; }

// Blend factors and operation of modes 0-6; mode 7 sets nothing. Batched and
// unbatched drawing set the same three states, so the one cached mode always
// describes what the device has: batched mode-2 quads subtract as unbatched
// ones do, and a quad of another mode never inherits the subtraction.
struct BlendRow {
    uint32_t src, dest, op;
};
constexpr BlendRow kBlendTable[7] = {
    {platform::Blend::SrcAlpha, platform::Blend::InvSrcAlpha, platform::BlendOp::Add},      // alpha blending
    {platform::Blend::SrcAlpha, platform::Blend::One, platform::BlendOp::Add},              // additive
    {platform::Blend::SrcAlpha, platform::Blend::One, platform::BlendOp::RevSubtract},      // subtractive
    {platform::Blend::One, platform::Blend::Zero, platform::BlendOp::Add},                  // opaque copy
    {platform::Blend::InvDestColor, platform::Blend::InvSrcAlpha, platform::BlendOp::Add},  // inverting
    {platform::Blend::DestColor, platform::Blend::Zero, platform::BlendOp::Add},            // multiplying
    {platform::Blend::InvSrcColor, platform::Blend::InvSrcAlpha, platform::BlendOp::Add},   // screen-like
};

// Size, centre and z angle of modes 0-3 and 14-20: a child is scaled by its
// parent, moved by the parent's drawing position (x and y) and turned by the
// parent's z angle.
struct Placement {
    Vec3 p;
    float w, h, angle;
};

Placement placeWithParent(const SprtInf* s) {
    Placement r;
    r.p = drawPosition(s);
    r.w = s->m_width * s->m_scale.x;
    r.h = s->m_height * s->m_scale.y;
    r.angle = s->m_angle.z;
    if (const SprtInf* parent = s->m_parent) {
        r.w *= parent->m_scale.x;
        r.h *= parent->m_scale.y;
        const Vec3 pp = drawPosition(parent);
        r.p.x += pp.x;
        r.p.y += pp.y;
        r.angle += parent->m_angle.z;
    }
    return r;
}

// The edges of an axis-aligned quad of size w x h at p: left, right, top
// and bottom. On each axis anchor 1 puts the low edge at p, 2 the high edge;
// 0 (and the unused value 3) centre the quad, the low edge floored to a
// whole pixel when asked (both axes' floors taken at once).
struct Edges {
    float x0, x1, y0, y2;
};

enum class Centre { Exact, Floor, FloorThenSnap };

[[gnu::always_inline]] inline Edges axisAlignedEdges(int ha, int va, const Vec3& p, float w, float h,
                                                     Centre centre) {
    Lanes centred = {p.x - w / 2, p.y - h / 2, 0.0f, 0.0f};
    if (centre == Centre::Floor) centred = floorWhole(centred);
    if (centre == Centre::FloorThenSnap) centred = floorBeforeSnap(centred);
    Edges e;
    switch (ha) {
    case 1: e.x0 = p.x, e.x1 = p.x + w; break;
    case 2: e.x0 = p.x - w, e.x1 = p.x; break;
    default: e.x0 = centred[0], e.x1 = centred[0] + w; break;
    }
    switch (va) {
    case 1: e.y0 = p.y, e.y2 = p.y + h; break;
    case 2: e.y0 = p.y - h, e.y2 = p.y; break;
    default: e.y0 = centred[1], e.y2 = centred[1] + h; break;
    }
    return e;
}

// Offsets of the two edges from the centre for the rotated quads; anchor 3
// centres as 0 does.
void axisOffsets(int anchor, float size, float& lo, float& hi) {
    switch (anchor) {
    case 1:
        lo = 0;
        hi = size;
        break;
    case 2:
        lo = -size;
        hi = 0;
        break;
    default:
        lo = -size / 2;
        hi = size / 2;
        break;
    }
}

void cornersAxisAligned(const SprtInf* s, bool floorCentre, Vec3 out[4]) {
    const Placement pl = placeWithParent(s);
    const Edges e =
        axisAlignedEdges(hAnchor(s), vAnchor(s), pl.p, pl.w, pl.h, floorCentre ? Centre::Floor : Centre::Exact);
    out[0] = {e.x0, e.y0, pl.p.z};
    out[1] = {e.x1, e.y0, pl.p.z};
    out[2] = {e.x0, e.y2, pl.p.z};
    out[3] = {e.x1, e.y2, pl.p.z};
}

void cornersRotated(float cx, float cy, float z, float w, float h, int ha, int va, float angle, Vec3 out[4]) {
    float l, r, t, b;
    axisOffsets(ha, w, l, r);
    axisOffsets(va, h, t, b);
    const float c = std::cos(angle), sn = std::sin(angle);
    const float dx[4] = {l, r, l, r};
    const float dy[4] = {t, t, b, b};
    for (int k = 0; k < 4; ++k) out[k] = {cx + dx[k] * c - dy[k] * sn, cy + dx[k] * sn + dy[k] * c, z};
}

void cornersRotatedOf(const SprtInf* s, Vec3 out[4]) {
    const Placement pl = placeWithParent(s);
    cornersRotated(pl.p.x, pl.p.y, pl.p.z, pl.w, pl.h, hAnchor(s), vAnchor(s), pl.angle, out);
}

void storeCorners(sprtVERTEXC q[4], const Vec3 c[4]) {
    for (int k = 0; k < 4; ++k) {
        q[k].x = c[k].x;
        q[k].y = c[k].y;
        q[k].z = c[k].z;
    }
}

// A world point through the current camera's view and projection into its
// viewport: x, y in pixels, z the depth. w receives the clip-space w.
Vec3 projectPoint(const Vec3& p, const CameraInf& cam, const Matrix& viewProj, float& w) {
    const platform::Vec4 c = platform::transform(p, viewProj);
    w = c.w;
    const float vw = static_cast<float>(cam.m_viewport.width);
    const float vh = static_cast<float>(cam.m_viewport.height);
    const float xn = c.x / c.w, yn = c.y / c.w, zn = c.z / c.w;
    return {static_cast<float>(cam.m_viewport.x) + (1.0f + xn) * vw / 2.0f,
            static_cast<float>(cam.m_viewport.y) + (1.0f - yn) * vh / 2.0f,
            cam.m_viewport.minZ + zn * (cam.m_viewport.maxZ - cam.m_viewport.minZ)};
}

bool inDepthRange(float z) { return z >= 0.0f && z <= 1.0f; }

// How far a point at distance d lies into the fog: the start is camera 0's,
// the range the current camera's. Below 1 the colour is faded by it; 1 or
// more is fully fogged (also for an empty range, where the fog is a wall).
float fogAmount(float start, float d, const CameraInf& cam) {
    const float range = cam.m_fog.m_start - cam.m_fog.m_end;
    if (range == 0.0f) return 1.0f;
    const float t = (start - d) / range;
    if (t != t) return 1.0f;
    return t < 0.0f ? 0.0f : t;
}

// Blue, green and red of c moved towards the fog colour by t.
uint32_t fadeTowardsFog(uint32_t c, float t, const float fog[4]) {
    uint32_t out = c & 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        const int32_t v = static_cast<int32_t>((c >> (8 * k)) & 255);
        const int32_t f = truncToInt32(fog[k]);
        const int64_t faded = int64_t{v} - truncToInt32(t * static_cast<float>(int64_t{v} - f));
        out |= clampByte(faded) << (8 * k);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Render-state cache

namespace {

void applyBlend(SprtCtrlInf& c, uint8_t mode) {
    if (mode == c.m_cacheBlend) return;
    c.flushSprtBatch();
    c.m_cacheBlend = mode;
    if (mode >= 7) return;
    const BlendRow& row = kBlendTable[mode];
    c.m_device->setRenderState(platform::RenderState::SrcBlend, row.src);
    c.m_device->setRenderState(platform::RenderState::DestBlend, row.dest);
    c.m_device->setRenderState(platform::RenderState::BlendOp, row.op);
}

void applyFilter(SprtCtrlInf& c, const SprtInf* s) {
    const uint8_t point = (s->m_flags2 & SPRT2_POINT_FILTER) ? 1 : 0;
    if (point == c.m_cacheFilter) return;
    c.flushSprtBatch();
    c.m_cacheFilter = point;
    const uint32_t f = point ? platform::TexFilter::Point : platform::TexFilter::Linear;
    c.m_device->setSamplerState(0, platform::SamplerState::MagFilter, f);
    c.m_device->setSamplerState(0, platform::SamplerState::MinFilter, f);
}

void applyStageOp(SprtCtrlInf& c, uint8_t op) {
    if (op == c.m_cacheStageOp) return;
    c.m_cacheStageOp = op;
    const uint32_t v = op == kOpModulate ? platform::TexOp::Modulate : platform::TexOp::SelectArg2;
    c.m_device->setStageState(0, platform::StageState::ColorOp, v);
    c.m_device->setStageState(0, platform::StageState::AlphaOp, v);
}

void applySecondArgs(SprtCtrlInf& c, uint32_t arg) {
    c.m_device->setStageState(0, platform::StageState::ColorArg2, arg);
    c.m_device->setStageState(0, platform::StageState::AlphaArg2, arg);
}

// The vertex set-ups of unbatched drawing.
void applySetup(SprtCtrlInf& c, uint8_t setup) {
    if (setup == c.m_cacheSetup) return;
    c.m_cacheSetup = setup;
    switch (setup) {
    case kSetupUnitQuad:
        c.m_device->setStreamSource(c.m_unitQuadBuffer.get(), 0, sizeof(sprtVERTEXT));
        c.m_device->setVertexFormat(kFvfUnitQuad);
        applySecondArgs(c, platform::TexArg::TFactor);
        break;
    case kSetupStrip:
        c.m_device->setVertexFormat(kFvfBatch);
        applySecondArgs(c, platform::TexArg::Diffuse);
        break;
    default:  // untextured shapes; their vertex format is set at every draw
        applySecondArgs(c, platform::TexArg::Diffuse);
        break;
    }
}

}  // namespace

void SprtCtrlInf::setSprtRenderState(const SprtInf* s) {
    if (!m_device || !s) return;
    applyBlend(*this, blendMode(s));
    const uint32_t color = getSprtColor(s);
    if (color != m_cacheColor) {
        flushSprtBatch();
        m_cacheColor = color;
        m_device->setRenderState(platform::RenderState::TextureFactor, color);
    }
    applyFilter(*this, s);
}

void SprtCtrlInf::setSprtBatchRenderState(const SprtInf* s) {
    if (!m_device || !s) return;
    applyBlend(*this, blendMode(s));
    applyFilter(*this, s);
}

void SprtCtrlInf::setSprtTexture(SprtGroupTexInf* texture) {
    if (!m_device || texture == m_cacheTexture) return;
    m_cacheTexture = texture;
    flushSprtBatch();
    m_device->setTexture(0, texture ? texture->m_texture.get() : nullptr);
}

uint32_t SprtCtrlInf::getSprtColor(const SprtInf* s) const {
    const uint32_t c = (s->m_flags & SPRT_USE_COLOR2) ? s->m_color2 : s->m_color;
    if (!m_globalColorOn) return c;
    uint32_t out = 0;
    for (int k = 0; k < 32; k += 8) out |= modulateColorChannel((c >> k) & 255, (m_globalColor >> k) & 255) << k;
    return out;
}

void SprtCtrlInf::setGlobalColor(uint32_t color) {
    m_globalColor = color;
    m_globalColorOn = true;
}

void SprtCtrlInf::resetGlobalColor() {
    m_globalColor = 0x80808080u;
    m_globalColorOn = false;
}

void SprtCtrlInf::invalidateSprtRenderState() {
    m_screenOffset = {0.0f, 0.0f};
    m_cacheBlend = 7;
    m_cacheSetup = kUnset;
    m_cacheFilter = kUnset;
    m_cacheStageOp = kUnset;
    m_cacheTexture = nullptr;
    m_cacheTexMatrixOwner = nullptr;
    // A device reset also restores the texture factor, so the cached one is
    // forgotten as at creation.
    m_cacheColor = 1;
    resetGlobalColor();
}

// ---------------------------------------------------------------------------
// Vertex batch

namespace {

// Room for one more quad in the batch: six vertices at the write position.
// When the frame needs more vertices than the batch holds, what is pending
// is drawn and the batch starts again at the front (the device has copied
// the vertices it drew), so it is never overrun. roomInBatch is for a
// manager known to have a batch; batchRoom gives null without one.
[[gnu::always_inline]] inline sprtVERTEXC* roomInBatch(SprtCtrlInf& c) {
    if (SprtCtrlInf::kBatchVertices - c.m_batchWrite < 6) [[unlikely]] {
        c.flushSprtBatch();
        c.m_batchWrite = c.m_batchStart = 0;
    }
    sprtVERTEXC* v = &c.m_batch[c.m_batchWrite];
    c.m_batchWrite += 6;
    ++c.m_batchPending;
    return v;
}

[[gnu::always_inline]] inline sprtVERTEXC* batchRoom(SprtCtrlInf& c) {
    if (!c.m_batch) [[unlikely]]
        return nullptr;
    return roomInBatch(c);
}

// Every vertex is written whole, as two 16-byte stores within its 28
// bytes: x, y, z, rhw at its start and rhw, colour, u, v at its end (rhw
// twice, the same value). Seven narrow stores a vertex, 42 a quad, were
// most of the cost of a sprite.
static_assert(offsetof(sprtVERTEXC, rhw) == 12 && offsetof(sprtVERTEXC, v) == 24);

// The back halves of a quad's four vertices (rhw, colour, u, v): rhw and
// colour from the first two lanes of rhwColor, the texture corners from the
// sprite. u of corners 1 and 3 and v of corners 2 and 3 are stretched by
// the UV scale from the corner before them, the others only scrolled
// (computed apart, not as a stretch of 0, so that every value is the sum it
// always was).
[[gnu::always_inline]] inline void vertexBacks(const SprtInf* s, const Lanes rhwColor[4], Lanes back[4]) {
    // u0 v0 u1 v1, u1 v1 u2 v2 and u2 v2 u3 v3.
    Lanes lo, mid, hi;
    std::memcpy(&lo, &s->m_uv[0], sizeof lo);
    std::memcpy(&mid, &s->m_uv[1], sizeof mid);
    std::memcpy(&hi, &s->m_uv[2], sizeof hi);
    // The scroll is stored a float at a time every step.
    const Lanes scroll = {s->m_uvScroll.x, s->m_uvScroll.y, s->m_uvScroll.x, s->m_uvScroll.y};
    const Lanes scale = {s->m_uvScale.x, s->m_uvScale.y, s->m_uvScale.x, s->m_uvScale.y};
#ifdef __SSE2__
    // The four stretched values u1 v2 u3 v3, and the corners they are
    // stretched from, u0 v0 u2 v1, which are also the four scrolled ones:
    // one shuffle each.
    const Lanes stretched = _mm_shuffle_ps(mid, hi, _MM_SHUFFLE(3, 2, 3, 0));
    const Lanes from = _mm_shuffle_ps(lo, mid, _MM_SHUFFLE(1, 2, 1, 0));
    const Lanes far = (stretched - from) * scale + from + scroll;  // u1 v2 u3 v3
    const Lanes near = from + scroll;                              // u0 v0 u2 v1
    // Corner 1 takes u1 and v1, corner 2 u2 and v2, from both.
    const Lanes uv1 = _mm_shuffle_ps(far, near, _MM_SHUFFLE(3, 3, 0, 0));  // u1 u1 v1 v1
    const Lanes uv2 = _mm_shuffle_ps(near, far, _MM_SHUFFLE(1, 1, 2, 2));  // u2 u2 v2 v2
    back[0] = _mm_shuffle_ps(rhwColor[0], near, _MM_SHUFFLE(1, 0, 1, 0));
    back[1] = _mm_shuffle_ps(rhwColor[1], uv1, _MM_SHUFFLE(2, 0, 1, 0));
    back[2] = _mm_shuffle_ps(rhwColor[2], uv2, _MM_SHUFFLE(2, 0, 1, 0));
    back[3] = _mm_shuffle_ps(rhwColor[3], far, _MM_SHUFFLE(3, 2, 1, 0));
#else
    const Lanes stretched = __builtin_shufflevector(mid, hi, 0, 3, 6, 7);
    const Lanes from = __builtin_shufflevector(lo, mid, 0, 1, 6, 5);
    const Lanes far = (stretched - from) * scale + from + scroll;
    const Lanes near = from + scroll;
    back[0] = __builtin_shufflevector(rhwColor[0], near, 0, 1, 4, 5);
    back[1] = __builtin_shufflevector(rhwColor[1], __builtin_shufflevector(far, near, 0, 7, 0, 7), 0, 1, 4, 5);
    back[2] = __builtin_shufflevector(rhwColor[2], __builtin_shufflevector(near, far, 2, 5, 2, 5), 0, 1, 4, 5);
    back[3] = __builtin_shufflevector(rhwColor[3], far, 0, 1, 6, 7);
#endif
}

// The six vertices of the quad's two triangles (corners 0, 1, 2 and 1, 2,
// 3) from the front (x, y, z, rhw) and back halves of its corners, two
// 16-byte stores a vertex, written out one after the other.
[[gnu::always_inline]] inline void putQuadHalves(sprtVERTEXC* out, const Lanes front[4], const Lanes back[4]) {
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    constexpr int kCorners[6] = {0, 1, 2, 1, 2, 3};
#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) {
        storeLanes(bytes + i * sizeof(sprtVERTEXC), front[kCorners[i]]);
        storeLanes(bytes + i * sizeof(sprtVERTEXC) + 12, back[kCorners[i]]);
    }
}

// A quad from whole corner records, read field by field (one wide load over
// fields its writer has just stored one by one would wait for them).
void putQuad(sprtVERTEXC* out, const sprtVERTEXC corners[4]) {
    Lanes front[4], back[4];
    for (int k = 0; k < 4; ++k) {
        const sprtVERTEXC& c = corners[k];
        front[k] = Lanes{c.x, c.y, c.z, c.rhw};
        back[k] = Lanes{c.rhw, std::bit_cast<float>(c.color), c.u, c.v};
    }
    putQuadHalves(out, front, back);
}

// The states a batched quad needs, set as writeSprtQuad always set them
// (texture, vertex set-up, blend, filter); a sprite that needs what the one
// before it needed goes by without a call.
[[gnu::always_inline]] inline void batchStates(SprtCtrlInf& c, const SprtInf* s, SprtGroupTexInf* tex) {
    const uint8_t point = (s->m_flags2 & SPRT2_POINT_FILTER) ? 1 : 0;
    if (tex == c.m_cacheTexture && c.m_cacheSetup == kSetupBatch && blendMode(s) == c.m_cacheBlend &&
        point == c.m_cacheFilter) [[likely]]
        return;
    c.setSprtTexture(tex);
    if (c.m_cacheSetup != kSetupBatch) {
        c.flushSprtBatch();
        c.m_cacheSetup = kSetupBatch;
        // Untextured shapes share this set-up value and draw without a
        // flush, so the vertex colour must be in force as soon as the value
        // says so, not only once the batch is drawn: after a constant-colour
        // sprite a line would otherwise come out in that sprite's colour.
        applySecondArgs(c, platform::TexArg::Diffuse);
    }
    c.setSprtBatchRenderState(s);
}

[[gnu::always_inline]] inline uint32_t batchColor(const SprtCtrlInf& c, const SprtInf* s) {
    if (c.m_globalColorOn) [[unlikely]]
        return c.getSprtColor(s);
    return (s->m_flags & SPRT_USE_COLOR2) ? s->m_color2 : s->m_color;
}

}  // namespace

void SprtCtrlInf::addSprtQuad(const sprtVERTEXC corners[4]) {
    if (sprtVERTEXC* out = batchRoom(*this)) putQuad(out, corners);
}

void SprtCtrlInf::flushSprtBatch() {
    if (m_batchPending == 0) return;
    if (m_device) {
        applyStageOp(*this, kOpModulate);
        applySecondArgs(*this, platform::TexArg::Diffuse);
        m_device->setVertexFormat(kFvfBatch);
        m_device->drawUser(platform::PrimitiveType::TriangleList, 2 * m_batchPending, &m_batch[m_batchStart],
                           sizeof(sprtVERTEXC));
        ++m_drawCalls;
    }
    m_batchStart = m_batchWrite;
    m_batchPending = 0;
}

void SprtCtrlInf::resetSprtBatch() {
    m_batchWrite = m_batchStart = m_batchPending = 0;
    m_plainWrite = 0;
}

int SprtCtrlInf::writeSprtQuad(SprtInf* s, uint32_t flags) {
    // Each corner's x, y, z, rhw in one register, moved by the screen
    // offset (z and rhw by -0, which leaves every value as it is).
    Lanes f[4];
    const Lanes offset = {m_screenOffset.x, m_screenOffset.y, -0.0f, -0.0f};
    for (int k = 0; k < 4; ++k) {
        std::memcpy(&f[k], &m_quad[k], sizeof(Lanes));
        f[k] += offset;
    }
    if (flags & SPRTQUAD_SNAP) {
        const Lanes e = snapEdges(Lanes{f[0][0], f[1][0], f[0][1], f[2][1]});
        f[0][0] = f[2][0] = e[0];
        f[1][0] = f[3][0] = e[1];
        f[0][1] = f[1][1] = e[2];
        f[2][1] = f[3][1] = e[3];
    }
    for (int k = 0; k < 4; ++k) s->m_corner[k] = {f[k][0], f[k][1], f[k][2]};

    float minX = f[0][0], maxX = f[0][0], minY = f[0][1], maxY = f[0][1];
    for (int k = 1; k < 4; ++k) {
        minX = f[k][0] < minX ? f[k][0] : minX;
        maxX = f[k][0] > maxX ? f[k][0] : maxX;
        minY = f[k][1] < minY ? f[k][1] : minY;
        maxY = f[k][1] > maxY ? f[k][1] : maxY;
    }
    const platform::Viewport& vp = currentCamera().m_viewport;
    const float left = static_cast<float>(vp.x), top = static_cast<float>(vp.y);
    const float right = static_cast<float>(vp.x + vp.width), bottom = static_cast<float>(vp.y + vp.height);
    if (left > maxX || top > maxY || right < minX || bottom < minY) return 0;

    // A sprite without a sprite record has no texture to draw with.
    if (!m_device || !s->m_sprite) return 0;
    batchStates(*this, s, s->m_sprite->m_tex);
    uint32_t color[4];
    if (flags & SPRTQUAD_KEEP_COLOR) {
        for (int k = 0; k < 4; ++k) color[k] = m_quad[k].color;
    } else {
        const uint32_t c = batchColor(*this, s);
        for (uint32_t& k : color) k = c;
    }
    sprtVERTEXC* out = batchRoom(*this);
    if (!out) return 0;
    Lanes rhwColor[4], back[4];
    for (int k = 0; k < 4; ++k) rhwColor[k] = Lanes{f[k][3], std::bit_cast<float>(color[k]), 0.0f, 0.0f};
    vertexBacks(s, rhwColor, back);
    putQuadHalves(out, f, back);
    return 0;
}

// ---------------------------------------------------------------------------
// Corners and matrices

void SprtCtrlInf::calcSprtQuad(const SprtInf* s) {
    Vec3 c[4];
    cornersAxisAligned(s, true, c);
    storeCorners(m_quad, c);
}

void SprtCtrlInf::calcSprtQuadExact(const SprtInf* s) {
    Vec3 c[4];
    cornersAxisAligned(s, false, c);
    storeCorners(m_quad, c);
}

void SprtCtrlInf::calcSprtQuadRotated(const SprtInf* s) {
    Vec3 c[4];
    cornersRotatedOf(s, c);
    storeCorners(m_quad, c);
}

int SprtCtrlInf::calcSprtQuadProjected(const SprtInf* s) {
    const CameraInf& cam = currentCamera();
    const Matrix viewProj = cam.m_view * cam.m_proj;
    const Vec3 p = drawPosition(s);
    float w = 0;
    const Vec3 at = projectPoint(p, cam, viewProj, w);
    if (!inDepthRange(at.z)) return -1;
    const Vec3 side = projectPoint(p + cam.m_side, cam, viewProj, w);
    const float k = platform::length(side - at) * 0.5f;
    Vec3 c[4];
    cornersRotated(at.x, at.y, at.z, s->m_width * k * s->m_scale.x, s->m_height * k * s->m_scale.y, hAnchor(s),
                   vAnchor(s), s->m_angle.z, c);
    storeCorners(m_quad, c);
    return 0;
}

void SprtCtrlInf::calcSprtWorldMatrix(SprtInf* s) {
    if (s->m_flags & SPRT_OWN_MATRIX) return;
    if (!(s->m_flags & (SPRT_ROTATION_DIRTY | SPRT_SCALE_DIRTY))) return;
    Matrix world = s->m_baseMatrix;
    world.m[0][0] *= s->m_scale.x;
    world.m[1][1] *= s->m_scale.y;
    s->m_flags &= ~SPRT_SCALE_DIRTY;
    if (s->m_angle.x != 0.0f) world = world * platform::matrixRotationX(s->m_angle.x);
    if (s->m_angle.y != 0.0f) world = world * platform::matrixRotationY(s->m_angle.y);
    if (s->m_angle.z != 0.0f) world = world * platform::matrixRotationZ(s->m_angle.z);
    s->m_flags &= ~SPRT_ROTATION_DIRTY;
    s->m_worldMatrix = world;
}

namespace {

// Modes 5 and 7: the manager's current world matrix from the sprite's, placed
// at its drawing position; the unit-quad corners through it give the world
// corners, and through the current camera the scratch quad, with rhw = 1 / w
// so that the texture follows the perspective. False when a corner lies in
// front of the near or behind the far plane.
bool projectWorldQuad(SprtCtrlInf& c, SprtInf* s, Vec3 world[4]) {
    SprtCtrlInf::calcSprtWorldMatrix(s);
    const Vec3 p = drawPosition(s);
    c.m_currentWorld = s->m_worldMatrix;
    c.m_currentWorld.m[3][0] += p.x;
    c.m_currentWorld.m[3][1] += p.y;
    c.m_currentWorld.m[3][2] = p.z;
    const CameraInf& cam = currentCamera();
    const Matrix viewProj = cam.m_view * cam.m_proj;
    Vec3 screen[4];
    float rhw[4];
    for (int k = 0; k < 4; ++k) {
        const sprtVERTEXT& u = c.m_unitQuad[k];
        world[k] = platform::transformCoord({u.x, u.y, u.z}, c.m_currentWorld);
        float w = 0;
        screen[k] = projectPoint(world[k], cam, viewProj, w);
        if (!(w > 0.0f) || !inDepthRange(screen[k].z)) return false;
        rhw[k] = 1.0f / w;
    }
    storeCorners(c.m_quad, screen);
    for (int k = 0; k < 4; ++k) c.m_quad[k].rhw = rhw[k];
    return true;
}

void restoreRhw(sprtVERTEXC q[4]) {
    for (int k = 0; k < 4; ++k) q[k].rhw = 1.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Render modes

namespace {

// What the snapped mode-0 quads of a run of draws share: the screen offset
// (x, x, y, y) and the current camera's viewport edges. A quad's own drawing
// changes neither; a draw hook or a sprite of another kind may, so a run
// takes them again after either.
struct QuadRun {
    Lanes offset;
    ViewportEdges viewport;
};

[[gnu::always_inline]] inline QuadRun quadRunOf(const SprtCtrlInf& c) {
    const float ox = c.m_screenOffset.x, oy = c.m_screenOffset.y;
    return {Lanes{ox, ox, oy, oy}, viewportEdges(currentCamera().m_viewport)};
}

// Where a mode-0 quad goes: the drawing position in lanes 0-2 and the
// width by x scale and height by y scale in lanes 0 and 1 (the other lanes
// are not used).
struct QuadPlace {
    Lanes p, wh;
};

// Field by field, for sprites whose owners store the position one float at
// a time just before drawing them (bullets, items, glyphs): a wide load
// over such stores would wait for all of them.
[[gnu::always_inline]] inline QuadPlace placeByFields(const SprtInf* s) {
    const Vec3 p = drawPosition(s);
    return {Lanes{p.x, p.y, p.z, 0.0f}, Lanes{s->m_width * s->m_scale.x, s->m_height * s->m_scale.y, 0.0f, 0.0f}};
}

// A vector for each position (its three floats and the field after them)
// and one for width, height and scale, for sprites whose fields were
// stored long before the draw (a layer's chain, placed by the calc).
[[gnu::always_inline]] inline QuadPlace placeByVectors(const SprtInf* s) {
    static_assert(offsetof(SprtInfFields, m_offsetPos) + sizeof(Lanes) <= sizeof(SprtInfFields));
    static_assert(offsetof(SprtInfFields, m_height) == offsetof(SprtInfFields, m_width) + 4 &&
                  offsetof(SprtInfFields, m_scale) == offsetof(SprtInfFields, m_width) + 8);
    Lanes pos, base, offset, sizeScale;
    std::memcpy(&pos, &s->m_pos, sizeof pos);
    std::memcpy(&base, &s->m_basePos, sizeof base);
    std::memcpy(&offset, &s->m_offsetPos, sizeof offset);
    std::memcpy(&sizeScale, &s->m_width, sizeof sizeScale);  // width, height, x scale, y scale
    return {pos + base + offset, sizeScale * __builtin_shufflevector(sizeScale, sizeScale, 2, 3, 2, 3)};
}

// A snapped mode-0 quad of a sprite without a parent, for a manager with a
// device and a batch: calcSprtQuad then writeSprtQuad with snapping, with
// exactly their arithmetic, in one go.
template <class Round>
[[gnu::always_inline]] inline void putSnappedQuad(SprtCtrlInf& c, SprtInf* s, const QuadRun& run,
                                                  const QuadPlace& place) {
    const Lanes p = place.p, wh = place.wh;
    Lanes edges;
    const uint32_t anchors = (s->m_flags >> SPRT_HANCHOR_SHIFT) & 15;
    if (((anchors ^ (anchors >> 1)) & 5) == 0) [[likely]] {
        // Centred on both axes (anchor 0 or 3): the low edges floored, the
        // high ones the low plus the size, all four in one register (the
        // low ones plus -0, which leaves every value as it is).
        const Lanes low = Round::floorEdges(p - wh * 0.5f);
        edges = __builtin_shufflevector(low, low, 0, 0, 1, 1) +
                __builtin_shufflevector(Lanes{-0.0f, -0.0f, -0.0f, -0.0f}, wh, 0, 4, 1, 5);
    } else {
        const Edges e = axisAlignedEdges(hAnchor(s), vAnchor(s), Vec3{p[0], p[1], p[2]}, wh[0], wh[1],
                                         Centre::FloorThenSnap);
        edges = Lanes{e.x0, e.x1, e.y0, e.y2};
    }
    const Lanes e = Round::snap(edges + run.offset);

    // The corners the sprite keeps (top-left, top-right, bottom-left,
    // bottom-right), in three stores.
    const Lanes zw = __builtin_shufflevector(p, Lanes{} + 1.0f, 2, 4, 2, 4);
    static_assert(sizeof s->m_corner == 3 * sizeof(Lanes));
    // In steps that are one shuffle instruction each: x0 z x1 1 and y0 z y2 1
    // first, then x0 y0 z x1, y0 z x0 y2 and z x1 y2 z.
    const Lanes xz = __builtin_shufflevector(e, zw, 0, 4, 1, 5), yz = __builtin_shufflevector(e, zw, 2, 6, 3, 7);
    auto* corners = reinterpret_cast<unsigned char*>(s->m_corner);
    storeLanes(corners, __builtin_shufflevector(e, xz, 0, 2, 5, 6));
    storeLanes(corners + 16, __builtin_shufflevector(yz, e, 0, 1, 4, 7));
    storeLanes(corners + 32, __builtin_shufflevector(xz, yz, 1, 2, 6, 5));

    if (outsideViewport(e, run.viewport)) return;
    SprtDataInf* const record = s->m_sprite;
    if (!record) return;

    batchStates(c, s, record->m_tex);
    const float colour = std::bit_cast<float>(batchColor(c, s));
    sprtVERTEXC* o = roomInBatch(c);
    // The front halves of the vertices: x, y, z, rhw 1.
    const Lanes front[4] = {__builtin_shufflevector(e, zw, 0, 2, 4, 5), __builtin_shufflevector(e, zw, 1, 2, 4, 5),
                            __builtin_shufflevector(e, zw, 0, 3, 4, 5), __builtin_shufflevector(e, zw, 1, 3, 4, 5)};
    const Lanes rhwColor = {1.0f, colour, 1.0f, colour};
    const Lanes rhwColors[4] = {rhwColor, rhwColor, rhwColor, rhwColor};
    Lanes back[4];
    vertexBacks(s, rhwColors, back);
    putQuadHalves(o, front, back);
}

// Sprites whose records a chain's walk asks for ahead of drawing them:
// about a memory latency's worth of draws.
constexpr int kDrawAhead = 8;

void prefetchForDraw(const SprtInf* s) {
    const auto* line = reinterpret_cast<const char*>(s);
    __builtin_prefetch(line);
    __builtin_prefetch(line + 64);
    __builtin_prefetch(line + 128, 1);
}

template <class Round>
[[gnu::always_inline]] inline void walkChain(SprtCtrlInf& c, SprtInf* head) {
    // Most records of a long chain are not in the cache, and the draw of
    // one costs less than fetching it. A lead pointer runs kDrawAhead
    // sprites ahead of the one drawn and asks for the three lines the draw
    // uses (the third is written: the corners), so that several fetches are
    // under way at once. Only the calc tasks relink the chains, so the lead
    // follows the links the walk will follow.
    SprtInf* lead = head;
    for (int k = 0; lead && k < kDrawAhead; ++k) {
        prefetchForDraw(lead);
        lead = lead->m_nextInLayer;
    }
    // The common sprite, not deleted, shown, of mode 0, without a draw hook,
    // not transparent and without a parent, goes straight to its quad; every
    // other one through drawSprt, after which the run's shared values are
    // taken again.
    const bool batching = c.m_device && c.m_batch;
    QuadRun run = quadRunOf(c);
    for (SprtInf* s = head; s; s = s->m_nextInLayer) {
        if (lead) {
            prefetchForDraw(lead);
            lead = lead->m_nextInLayer;
        }
        const uint32_t flags = s->m_flags;
        if ((flags & (SPRT_DELETE | kVisibleShown | SPRT_MODE_MASK)) == kVisibleShown &&
            (reinterpret_cast<uintptr_t>(s->m_drawHook) | reinterpret_cast<uintptr_t>(s->m_parent)) == 0 &&
            !isTransparent(s) && batching) [[likely]] {
            putSnappedQuad<Round>(c, s, run, placeByVectors(s));
            continue;
        }
        if (flags & SPRT_DELETE) continue;
        if (s->m_drawHook) s->m_drawHook(s->m_hookOwner, s);
        c.drawSprt(s);
        run = quadRunOf(c);
    }
}

#ifdef __SSE2__
[[gnu::target("sse4.1")]] void walkChainRounding(SprtCtrlInf& c, SprtInf* head) {
    walkChain<RoundByInstruction>(c, head);
}

[[gnu::target("sse4.1")]] void putSnappedQuadRounding(SprtCtrlInf& c, SprtInf* s) {
    putSnappedQuad<RoundByInstruction>(c, s, quadRunOf(c), placeByFields(s));
}
#endif

// The one-pass quad of a sprite drawn on its own (by its owner, or by
// drawSprt), without a parent, for a manager with a device and a batch.
[[gnu::always_inline]] inline void putOwnersQuad(SprtCtrlInf& c, SprtInf* s) {
#ifdef __SSE2__
    if (c.m_roundByInstruction) return putSnappedQuadRounding(c, s);
#endif
    putSnappedQuad<RoundByConversion>(c, s, quadRunOf(c), placeByFields(s));
}

}  // namespace

bool SprtCtrlInf::hasRoundingInstruction() {
#ifdef __SSE2__
    return __builtin_cpu_supports("sse4.1");
#else
    return false;
#endif
}

void SprtCtrlInf::drawChain(SprtInf* head) {
#ifdef __SSE2__
    if (m_roundByInstruction) return walkChainRounding(*this, head);
#endif
    walkChain<RoundByConversion>(*this, head);
}

// Mode 0 is by far the most common: without a parent it is computed and
// written in one go, with exactly the arithmetic of calcSprtQuad followed by
// writeSprtQuad with snapping.
int SprtCtrlInf::drawSprt2D(SprtInf* s) {
    if (isTransparent(s)) return -1;
    return drawSprtQuadSnapped(s);
}

int SprtCtrlInf::drawSprtQuadSnapped(SprtInf* s) {
    if (s->m_parent || !m_device || !m_batch) {
        calcSprtQuad(s);
        return writeSprtQuad(s, SPRTQUAD_SNAP);
    }
    putOwnersQuad(*this, s);
    return 0;
}

int SprtCtrlInf::drawSprtRotated(SprtInf* s) {
    if (isTransparent(s)) return -1;
    calcSprtQuadRotated(s);
    return writeSprtQuad(s, 0);
}

int SprtCtrlInf::drawSprt2DExact(SprtInf* s) {
    if (isTransparent(s)) return -1;
    calcSprtQuadExact(s);
    return writeSprtQuad(s, 0);
}

int SprtCtrlInf::drawSprtProjected(SprtInf* s) {
    if (isTransparent(s)) return -1;
    if (calcSprtQuadProjected(s) != 0) return -1;
    return writeSprtQuad(s, 0);
}

int SprtCtrlInf::drawSprtProjectedFog(SprtInf* s) {
    if (isTransparent(s)) return -1;
    if (calcSprtQuadProjected(s) != 0) return -1;
    uint32_t color = getSprtColor(s);
    const CameraInf& cam = currentCamera();
    const CameraInf& field = fieldCamera();
    const float d = platform::length(drawPosition(s) - cam.m_pos);
    const float start = field.m_fog.m_start;
    if (d > start) {
        const float t = fogAmount(start, d, cam);
        if (t >= 1.0f) return -1;
        color = fadeTowardsFog(color, t, field.m_fog.m_color);
        color = (color & 0x00FFFFFFu) | (clampByte(truncToInt32((1.0f - t) * static_cast<float>(alphaOf(color)))) << 24);
    }
    for (sprtVERTEXC& v : m_quad) v.color = color;
    return writeSprtQuad(s, SPRTQUAD_KEEP_COLOR);
}

int SprtCtrlInf::drawSprtWorld(SprtInf* s) {
    if (isTransparent(s)) return -1;
    Vec3 world[4];
    const bool inside = projectWorldQuad(*this, s, world);
    if (!inside) {
        restoreRhw(m_quad);
        return -1;
    }
    writeSprtQuad(s, 0);
    restoreRhw(m_quad);
    return 0;
}

int SprtCtrlInf::drawSprtWorldFog(SprtInf* s) {
    if (isTransparent(s)) return -1;
    Vec3 world[4];
    if (!projectWorldQuad(*this, s, world)) {
        restoreRhw(m_quad);
        return -1;
    }
    // Each corner is fogged by its own distance, from the raw colour.
    const uint32_t raw = (s->m_flags & SPRT_USE_COLOR2) ? s->m_color2 : s->m_color;
    const CameraInf& cam = currentCamera();
    const CameraInf& field = fieldCamera();
    const float start = field.m_fog.m_start;
    for (int k = 0; k < 4; ++k) {
        const float d = platform::length(world[k] - field.m_pos);
        uint32_t color = raw;
        if (d > start) {
            const float t = fogAmount(start, d, cam);
            color = t >= 1.0f ? (cam.m_fog.m_packed & 0x00FFFFFFu) | (raw & 0xFF000000u)
                              : fadeTowardsFog(raw, t, field.m_fog.m_color);
        }
        m_quad[k].color = color;
    }
    writeSprtQuad(s, SPRTQUAD_KEEP_COLOR);
    restoreRhw(m_quad);
    return 0;
}

int SprtCtrlInf::drawSprt3D(SprtInf* s) {
    flushSprtBatch();
    if (!m_device || !s->m_sprite || !m_unitQuadBuffer) return 0;
    calcSprtWorldMatrix(s);
    const Vec3 p = drawPosition(s);
    const float halfW = std::fabs(s->m_width * s->m_scale.x / 2), halfH = std::fabs(s->m_height * s->m_scale.y / 2);
    const float ox = hAnchor(s) == 1 ? -halfW : hAnchor(s) == 2 ? halfW : 0.0f;
    const float oy = vAnchor(s) == 1 ? -halfH : vAnchor(s) == 2 ? halfH : 0.0f;
    Matrix m = s->m_worldMatrix;
    m.m[3][0] = p.x + ox;
    m.m[3][1] = p.y + oy;
    m.m[3][2] = p.z;
    setSprtRenderState(s);
    m_device->setTransform(platform::TransformType::World, m);
    setSprtTexture(s->m_sprite->m_tex);
    const platform::Vec2 scroll = s->m_uvScroll, scale = s->m_uvScale;
    if (s->m_sprite != m_cacheTexMatrixOwner || scroll.x != 0.0f || scroll.y != 0.0f || scale.x != 1.0f ||
        scale.y != 1.0f) {
        Matrix t = s->m_texMatrix;
        t.m[2][0] = s->m_uv[0].x + scroll.x;
        t.m[2][1] = s->m_uv[0].y + scroll.y;
        t.m[0][0] *= scale.x;
        t.m[1][1] *= scale.y;
        m_device->setTransform(platform::TransformType::Texture0, t);
        m_cacheTexMatrixOwner = s->m_sprite;
    }
    applySetup(*this, kSetupUnitQuad);
    applyStageOp(*this, kOpModulate);
    m_device->draw(platform::PrimitiveType::TriangleStrip, 0, 2);
    ++m_drawCalls;
    return 0;
}

int SprtCtrlInf::drawSprtStrip(SprtInf* s, const sprtVERTEXC* vertices, int count) {
    if (isTransparent(s)) return -1;
    if (!m_device || !vertices || count < 3 || !s->m_sprite) return 0;
    flushSprtBatch();
    setSprtTexture(s->m_sprite->m_tex);
    applySetup(*this, kSetupStrip);
    setSprtBatchRenderState(s);
    applyStageOp(*this, kOpModulate);
    m_device->drawUser(platform::PrimitiveType::TriangleStrip, static_cast<uint32_t>(count - 2), vertices,
                       sizeof(sprtVERTEXC));
    ++m_drawCalls;
    return 0;
}

int SprtCtrlInf::drawSprtFan(SprtInf* s, const sprtVERTEXC* vertices, int count) {
    if (!m_device || !vertices || count < 3 || !s->m_sprite) return 0;
    flushSprtBatch();
    applySetup(*this, kSetupStrip);
    setSprtBatchRenderState(s);
    setSprtTexture(s->m_sprite->m_tex);
    m_device->setRenderState(platform::RenderState::ZWriteEnable, 0);
    applyStageOp(*this, kOpModulate);
    m_device->drawUser(platform::PrimitiveType::TriangleFan, static_cast<uint32_t>(count - 2), vertices,
                       sizeof(sprtVERTEXC));
    ++m_drawCalls;
    return 0;
}

// ---------------------------------------------------------------------------
// Untextured shapes

namespace {

bool plainRoom(const SprtCtrlInf& c, uint32_t n) {
    return c.m_device && c.m_plain && n <= SprtCtrlInf::kPlainVertices - c.m_plainWrite;
}

// Draws the n vertices just written at the untextured write position.
void drawPlain(SprtCtrlInf& c, platform::PrimitiveType type, uint32_t primitives, uint32_t n) {
    applySetup(c, kSetupBatch);
    applyStageOp(c, kOpColour);
    c.m_device->setVertexFormat(kFvfPlain);
    c.m_device->drawUser(type, primitives, &c.m_plain[c.m_plainWrite], sizeof(sprtVERTEXD));
    c.m_plainWrite += n;
    ++c.m_drawCalls;
}

void beginFilledShape(SprtCtrlInf& c) {
    c.flushSprtBatch();
    c.m_device->setRenderState(platform::RenderState::ZWriteEnable, 0);
}

// Rectangle of half sizes hw, hh about (cx, cy) turned by angle; colour 1 on
// the two corners at +hw, colour 2 on those at -hw.
void rectangle(SprtCtrlInf& c, uint32_t color1, uint32_t color2, float cx, float cy, float w, float h,
               float angle) {
    if (!plainRoom(c, 4)) return;
    beginFilledShape(c);
    const float hw = w / 2, hh = h / 2;
    const float cs = angle == 0.0f ? 1.0f : std::cos(angle);
    const float sn = angle == 0.0f ? 0.0f : std::sin(angle);
    const float lx[4] = {hw, -hw, hw, -hw};
    const float ly[4] = {hh, hh, -hh, -hh};
    const uint32_t col[4] = {color1, color2, color1, color2};
    sprtVERTEXD* v = &c.m_plain[c.m_plainWrite];
    for (int k = 0; k < 4; ++k)
        v[k] = {cx + lx[k] * cs - ly[k] * sn, cy + lx[k] * sn + ly[k] * cs, 0.0f, 1.0f, col[k]};
    drawPlain(c, platform::PrimitiveType::TriangleStrip, 2, 4);
}

// n + 1 rim points from angle a in steps of 2 pi / n, kept within (-pi, pi].
void rimPoints(sprtVERTEXD* v, uint32_t color, float x, float y, float r, float a, int n) {
    const float step = kTwoPi / static_cast<float>(n);
    for (int k = 0; k <= n; ++k) {
        v[k] = {x + r * std::cos(a), y + r * std::sin(a), 0.0f, 1.0f, color};
        a = addAngle(a, step);
    }
}

}  // namespace

void SprtCtrlInf::drawRect(uint32_t color, float cx, float cy, float w, float h, float angle) {
    rectangle(*this, color, color, cx, cy, w, h, angle);
}

void SprtCtrlInf::drawRectGradient(uint32_t color1, uint32_t color2, float cx, float cy, float w, float h,
                                   float angle) {
    rectangle(*this, color1, color2, cx, cy, w, h, angle);
}

void SprtCtrlInf::drawRectSmooth(uint32_t color, float cx, float cy, float w, float h, float angle) {
    rectangle(*this, halfAlpha(color), halfAlpha(color), cx, cy, w + 1, h + 1, angle);
    rectangle(*this, color, color, cx, cy, w, h, angle);
}

void SprtCtrlInf::drawRectGradientSmooth(uint32_t color1, uint32_t color2, float cx, float cy, float w, float h,
                                         float angle) {
    rectangle(*this, halfAlpha(color1), halfAlpha(color2), cx, cy, w + 1, h + 1, angle);
    rectangle(*this, color1, color2, cx, cy, w, h, angle);
}

void SprtCtrlInf::drawCircle(uint32_t centreColor, uint32_t rimColor, float x, float y, float radius, float angle,
                             int segments) {
    if (segments <= 0 || !plainRoom(*this, static_cast<uint32_t>(segments) + 2)) return;
    beginFilledShape(*this);
    sprtVERTEXD* v = &m_plain[m_plainWrite];
    v[0] = {x, y, 0.0f, 1.0f, centreColor};
    rimPoints(v + 1, rimColor, x, y, radius, angle, segments);
    drawPlain(*this, platform::PrimitiveType::TriangleFan, static_cast<uint32_t>(segments),
              static_cast<uint32_t>(segments) + 2);
}

void SprtCtrlInf::drawCircleOutline(uint32_t color, float x, float y, float radius, float angle, int segments) {
    if (segments <= 0 || !plainRoom(*this, static_cast<uint32_t>(segments) + 2)) return;
    rimPoints(&m_plain[m_plainWrite], color, x, y, radius, angle, segments);
    drawPlain(*this, platform::PrimitiveType::LineStrip, static_cast<uint32_t>(segments),
              static_cast<uint32_t>(segments) + 1);
}

void SprtCtrlInf::drawLineStrip(const float* points, const uint32_t* colors, int count) {
    if (!points || !colors || count < 2 || !plainRoom(*this, static_cast<uint32_t>(count) + 1)) return;
    sprtVERTEXD* v = &m_plain[m_plainWrite];
    for (int k = 0; k < count; ++k) v[k] = {points[2 * k], points[2 * k + 1], 0.0f, 1.0f, colors[k]};
    drawPlain(*this, platform::PrimitiveType::LineStrip, static_cast<uint32_t>(count - 1),
              static_cast<uint32_t>(count));
}

// ---------------------------------------------------------------------------
// One sprite

namespace {

// The vertex block of modes 9, 11, 12 and 13 holds 2 x I0 vertices; a count
// the block does not hold draws nothing.
int blockCount(const SprtInf* s) {
    const int64_t n = int64_t{s->m_i0} * 2;
    if (!s->m_vertices || n < 3 || n > s->m_vertexCapacity) return 0;
    return static_cast<int>(n);
}

}  // namespace

int SprtCtrlInf::drawSprt(SprtInf* s) {
    if (!s) return -1;
    const uint32_t flags = s->m_flags;
    // The common sprite, shown, of mode 0, not transparent and without a
    // parent, goes straight to its one-pass quad, as drawSprt2D would send
    // it.
    if ((flags & (kVisibleShown | SPRT_MODE_MASK)) == kVisibleShown && !s->m_parent && !isTransparent(s) && m_device &&
        m_batch) [[likely]] {
        putOwnersQuad(*this, s);
        return 0;
    }
    if ((flags & kVisibleShown) != kVisibleShown) return -1;
    const int mode = renderMode(s);
    switch (mode) {
    case 0:
        return drawSprt2D(s);
    case 1:
    case 3:
        return drawSprtRotated(s);
    case 2:
        return drawSprt2DExact(s);
    case 4:
        return drawSprtProjected(s);
    case 5:
        return drawSprtWorld(s);
    case 6:
        return drawSprtProjectedFog(s);
    case 7:
        return drawSprtWorldFog(s);
    case 8:
        if (isTransparent(s)) return -1;
        return drawSprt3D(s);
    case 17: {
        if (isTransparent(s)) return -1;
        deviceFogOn();
        const int r = drawSprt3D(s);
        deviceFogOff();
        return r;
    }
    case 9:
    case 12:
    case 13: {
        const int n = blockCount(s);
        if (n == 0) return isTransparent(s) ? -1 : 0;
        return drawSprtStrip(s, s->m_vertices, n);
    }
    case 11: {
        const int n = blockCount(s);
        return n == 0 ? 0 : drawSprtFan(s, s->m_vertices, n);
    }
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
    case 20: {
        const Placement pl = placeWithParent(s);
        setSprtRenderState(s);
        const float x = pl.p.x, y = pl.p.y;
        switch (mode) {
        case 14:
            drawRect(s->m_color, x, y, pl.w, pl.h, pl.angle);
            break;
        case 15:
            drawCircle(s->m_color, s->m_color2, x, y, pl.w, pl.angle, s->m_i0);
            break;
        case 16:
            drawCircleOutline(s->m_color, x, y, pl.w, pl.angle, s->m_i0);
            break;
        case 18:
            drawRectGradient(s->m_color, s->m_color2, x, y, pl.w, pl.h, pl.angle);
            break;
        case 19:
            drawRectSmooth(s->m_color, x, y, pl.w, pl.h, pl.angle);
            break;
        default:
            drawRectGradientSmooth(s->m_color, s->m_color2, x, y, pl.w, pl.h, pl.angle);
            break;
        }
        return 0;
    }
    default:  // 10 (the special function draws through its hook) and 21-31
        return 0;
    }
}
