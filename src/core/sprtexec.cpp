// One sprite-script step: the order of a step, motions, interpolations,
// children and their bounds, the ring and arc vertex blocks, the corners of
// the screen-space modes, and the helpers owners use on their sprites.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/mother.hpp"
#include "core/sprtanim.hpp"

using platform::Vec2;
using platform::Vec3;

namespace {

// Steps run on the main thread and on loader threads (the first step of a
// sprite they create), so the counts are kept per thread.
thread_local int32_t t_stepDepth = 0;
thread_local int32_t t_stepChildren = 0;
thread_local int32_t t_childNesting = 0;
thread_local int32_t t_passDepth = 0;
thread_local int32_t t_passChildren = 0;

}  // namespace

// ---------------------------------------------------------------------------
// The step

inline SprtInf::ExecResult SprtInf::runInstructions() {
    // Most sprites spend their lives parked on a wait (bullets, items,
    // effects between interrupts), and then the step is that one due
    // instruction: it is read and judged here as the instruction loop
    // would, and anything else goes to the loop.
    if (m_file && m_file->m_image && m_scriptStart && m_ip && !m_pendingInterrupt) {
        const uint64_t size = m_file->m_imageSize;
        const uint64_t off = static_cast<uint64_t>(m_ip - m_file->m_image);
        if (off + anm::kInstrHeaderSize <= size) {
            const uint8_t* const p = m_ip;
            const int16_t op = static_cast<int16_t>(le::get16(p + anm::kInstrOffOpcode));
            const uint16_t isize = le::get16(p + anm::kInstrOffSize);
            if ((op == SPRTOP_WAIT || op == SPRTOP_HIDE_WAIT) &&
                static_cast<int16_t>(le::get16(p + anm::kInstrOffTime)) <= m_timer.m_current &&
                isize >= anm::kInstrHeaderSize && off + isize <= size &&
                off + anm::kInstrHeaderSize + 4u * sprtParamCount(op) <= size) {
                if (op == SPRTOP_HIDE_WAIT) m_flags &= ~SPRT_VISIBLE;
                m_flags |= SPRT_WAITING;
                m_timer.add(-1.0f);
                return ExecResult::EndPhase;
            }
        }
    }
    return interpret();
}

int SprtInf::runScript() {
    if (!m_ip) return 1;
    if (m_flags & SPRT_FROZEN) return 0;
    if (t_stepDepth++ == 0) t_stepChildren = 0;
    // A sprite with its own speed steps at 1.0, on this thread only: loader
    // threads step the sprites they create while the main thread plays on.
    std::optional<GameSpeedInf::OwnSpeedScope> ownSpeed;
    if (m_flags & SPRT_OWN_SPEED) ownSpeed.emplace();
    const int result = stepScript();
    ownSpeed.reset();
    --t_stepDepth;
    return result;
}

[[gnu::always_inline]] inline int SprtInf::stepScript() {
    bool run = true;
    if (m_pendingInterrupt) run = takeInterrupt();
    if (run && runInstructions() == ExecResult::EndScript) return 1;

    stepMotions();
    if (m_flags & SPRT_CAMERA_DRIFT) m_basePos += g_mother.m_cameras[2].m_drift;
    if (m_flags2 & SPRT2_UV_FOLLOWS_SCREEN) {
        SprtCtrlInf::calcSprtVertices(this, m_corner);
        for (int k = 0; k < 4; ++k) {
            const float u = m_corner[k].x / 640.0f;
            const float v = m_corner[k].y / 480.0f;
            m_uv[k] = {u < 0.0f ? 0.0f : u, v < 0.0f ? 0.0f : v};
        }
    }
    if (m_stepping & kSprtInterpBits) stepInterps();
    const uint32_t mode = (m_flags & SPRT_MODE_MASK) >> SPRT_MODE_SHIFT;
    if (mode == 9 || mode == 13) buildRingVertices(mode == 13);
    if (m_tickHook && m_tickHook(m_hookOwner, this) != 0) return 1;
    m_timer.step();
    return 0;
}

inline void SprtInf::stepMotions() {
    const float speed = g_gameSpeed.current();
    // Most sprites never turn, grow or scroll: with all seven rates +0 or
    // -0 (no bit but the sign set), no scroll left to settle and a finite
    // game speed, nothing applyMotions does would change a bit.
    const uint32_t rates = std::bit_cast<uint32_t>(m_angleSpeed.x) | std::bit_cast<uint32_t>(m_angleSpeed.y) |
                           std::bit_cast<uint32_t>(m_angleSpeed.z) | std::bit_cast<uint32_t>(m_scaleSpeed.x) |
                           std::bit_cast<uint32_t>(m_scaleSpeed.y) | std::bit_cast<uint32_t>(m_uvScrollSpeed.x) |
                           std::bit_cast<uint32_t>(m_uvScrollSpeed.y);
    if ((rates << 1) == 0 && std::isfinite(speed) && !(m_stepping & (SPRTSTEP_SCROLL_U | SPRTSTEP_SCROLL_V))) return;
    applyMotions(speed);
}

void SprtInf::applyMotions(float speed) {
    const bool finiteSpeed = std::isfinite(speed);
    if (m_angleSpeed.x != 0.0f) {
        m_angle.x = addAngle(m_angle.x, m_angleSpeed.x * speed);
        m_flags |= SPRT_ROTATION_DIRTY;
    }
    if (m_angleSpeed.y != 0.0f) {
        m_angle.y = addAngle(m_angle.y, m_angleSpeed.y * speed);
        m_flags |= SPRT_ROTATION_DIRTY;
    }
    if (m_angleSpeed.z != 0.0f) {
        m_angle.z = addAngle(m_angle.z, m_angleSpeed.z * speed);
        m_flags |= SPRT_ROTATION_DIRTY;
    }
    if (m_scaleSpeed.y != 0.0f) {
        m_scale.y += m_scaleSpeed.y * speed;
        m_flags |= SPRT_SCALE_DIRTY;
    }
    if (m_scaleSpeed.x != 0.0f) {
        m_scale.x += m_scaleSpeed.x * speed;
        m_flags |= SPRT_ROTATION_DIRTY | SPRT_SCALE_DIRTY;
    }
    // One correction per step keeps the scroll in [0, 1) for speeds below 1.
    // A scroll resting in (0, 1) or at +0 stays bit for bit what it is when
    // the rate is zero and the game speed finite (it gains +0 or -0), so it
    // is neither read nor written then: most sprites never scroll, and the
    // scroll lies in a line the step has no other use for.
    auto scroll = [this, speed, finiteSpeed](float& at, float rate, uint32_t moving) {
        if (rate == 0.0f && finiteSpeed && !(m_stepping & moving)) return;
        at = at + rate * speed;
        if (at >= 1.0f) at -= 1.0f;
        else if (at < 0.0f) at += 1.0f;
        const bool rests = (at > 0.0f && at < 1.0f) || std::bit_cast<uint32_t>(at) == 0;
        m_stepping = rests ? m_stepping & ~moving : m_stepping | moving;
    };
    scroll(m_uvScroll.x, m_uvScrollSpeed.x, SPRTSTEP_SCROLL_U);
    scroll(m_uvScroll.y, m_uvScrollSpeed.y, SPRTSTEP_SCROLL_V);
}

namespace {

// One interpolator whose bit is set: stepped while it runs, its value given
// to apply; its bit goes once it has stopped.
template <typename T, typename Apply>
inline void stepInterp(uint32_t& interps, uint32_t bit, InterpInf<T>& it, Apply apply) {
    if (!(interps & bit)) return;
    if (it.isRunning()) apply(it.step());
    if (!it.isRunning()) interps &= ~bit;
}

uint32_t withColorBGR(uint32_t color, const ColorBGR& c) {
    return (color & 0xFF000000u) | ((static_cast<uint32_t>(c.red) & 0xFFu) << 16) |
           ((static_cast<uint32_t>(c.green) & 0xFFu) << 8) | (static_cast<uint32_t>(c.blue) & 0xFFu);
}

}  // namespace

void SprtInf::stepInterps() {
    uint32_t interps = m_stepping;
    stepInterp(interps, SPRTINTERP_POS, m_posInterp,
               [this](const Vec3& v) { ((m_flags & SPRT_OFFSET_MOVES) ? m_offsetPos : m_pos) = v; });
    stepInterp(interps, SPRTINTERP_COLOR, m_colorInterp, [this](const ColorBGR& c) { m_color = withColorBGR(m_color, c); });
    stepInterp(interps, SPRTINTERP_ALPHA, m_alphaInterp, [this](int32_t a) { setAlpha(static_cast<uint8_t>(a)); });
    stepInterp(interps, SPRTINTERP_SCALE, m_scaleInterp, [this](const Vec2& v) {
        m_scale = v;
        m_flags |= SPRT_SCALE_DIRTY;
    });
    stepInterp(interps, SPRTINTERP_UV_SCALE, m_uvScaleInterp, [this](const Vec2& v) {
        m_uvScale = v;
        m_flags |= SPRT_UVSCALE_DIRTY;
    });
    stepInterp(interps, SPRTINTERP_ANGLE, m_angleInterp, [this](const Vec3& v) {
        m_angle = v;
        m_flags |= SPRT_ROTATION_DIRTY;
    });
    stepInterp(interps, SPRTINTERP_COLOR2, m_color2Interp,
               [this](const ColorBGR& c) { m_color2 = withColorBGR(m_color2, c); });
    stepInterp(interps, SPRTINTERP_ALPHA2, m_alpha2Interp, [this](int32_t a) {
        m_color2 = (m_color2 & 0x00FFFFFFu) | (uint32_t{static_cast<uint8_t>(a)} << 24);
    });
    stepInterp(interps, SPRTINTERP_UV_SPEED_U, m_uvScrollSpeedUInterp, [this](float v) { m_uvScrollSpeed.x = v; });
    stepInterp(interps, SPRTINTERP_UV_SPEED_V, m_uvScrollSpeedVInterp, [this](float v) { m_uvScrollSpeed.y = v; });
    m_stepping = interps;
}

// ---------------------------------------------------------------------------
// Children

SprtCalcPass::SprtCalcPass() {
    if (t_passDepth++ == 0) t_passChildren = 0;
}

SprtCalcPass::~SprtCalcPass() { --t_passDepth; }

SprtInf* SprtInf::spawnChild(uint32_t createFlags, int32_t n, bool copy) {
    if (!g_sprtCtrl || t_childNesting >= kSprtMaxChildNesting || t_stepChildren >= kSprtMaxChildrenPerStep)
        return nullptr;
    if (t_passDepth > 0) {
        if (t_passChildren >= kSprtMaxChildrenPerPass) return nullptr;
        ++t_passChildren;
    }
    ++t_stepChildren;
    ++t_childNesting;
    int32_t id = 0;
    if (copy) g_sprtCtrl->createSprtCopy(m_file, this, &id, n);
    else g_sprtCtrl->createChildSprt(createFlags, m_file, &id, n, this);
    --t_childNesting;
    return g_sprtCtrl->findSprt(id);
}

// ---------------------------------------------------------------------------
// Ring and arc vertex blocks

void SprtInf::allocVertexBlock(int32_t segments) {
    freeVertexBlock();
    if (segments <= 0 || segments > kSprtMaxBlockSegments) return;
    const size_t vertices = size_t(segments) * 2;
    m_vertices = static_cast<sprtVERTEXC*>(std::malloc(vertices * sizeof(sprtVERTEXC)));
    if (!m_vertices) return;
    m_vertexCapacity = static_cast<int32_t>(vertices);
    m_blockOwner = SPRTBLOCK_VERTICES;
    m_blockBytes = static_cast<uint32_t>(vertices * sizeof(sprtVERTEXC));
}

// I0 segments of an outer and an inner vertex; I1 is how often the texture
// repeats along the band. Only as many segments as the block holds are
// written, whatever I0 says.
void SprtInf::buildRingVertices(bool arc) {
    const int64_t count = m_i0;
    const int64_t m = count - 1;
    if (arc ? count <= 0 : m <= 0) return;
    const int64_t room = m_vertices ? m_vertexCapacity / 2 : 0;
    if (room <= 0) return;

    Vec3 p = m_pos + m_offsetPos + m_basePos;
    if (m_parent) p = p + (m_parent->m_pos + m_parent->m_offsetPos + m_parent->m_basePos);
    const uint32_t color = (m_flags & SPRT_USE_COLOR2) ? m_color2 : m_color;
    const float outer = m_scale.y + m_scale.x / 2.0f;
    const float inner = m_scale.y - m_scale.x / 2.0f;
    const float mf = static_cast<float>(m);
    float theta, step;
    if (arc) {
        theta = normalizeAngle(m_angle.z - m_angle.x / 2.0f);
        step = m_angle.x / mf;
    } else {
        theta = m_angle.z;
        step = static_cast<float>(6.2831854820251465 / static_cast<double>(m));
    }
    const float uOuter = m_uv[0].x + m_uvScroll.x;
    const float uInner = m_uv[1].x + m_uvScroll.x;
    const float repeat = static_cast<float>(m_i1);
    const int64_t generated = arc ? count : m;
    sprtVERTEXC* v = m_vertices;
    for (int64_t k = 0; k < generated && k < room; ++k) {
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        const float vv = static_cast<float>(k) * repeat / mf + m_uvScroll.y;
        v[2 * k] = {p.x + c * outer, p.y + s * outer, p.z, 1.0f, color, uOuter, vv};
        v[2 * k + 1] = {p.x + c * inner, p.y + s * inner, p.z, 1.0f, color, uInner, vv};
        theta = addAngle(theta, step);
    }
    if (!arc && m < room) {
        v[2 * m] = v[0];
        v[2 * m + 1] = v[1];
        v[2 * m].v = v[2 * m + 1].v = repeat + m_uvScroll.y;
    }
}

// ---------------------------------------------------------------------------
// Corners of the screen-space modes

Vec3 SprtCtrlInf::getSprtPosition(const SprtInf* s) { return s->m_pos + s->m_basePos + s->m_offsetPos; }

void SprtCtrlInf::calcSprtVertices(const SprtInf* s, Vec3 corners[4]) {
    const uint32_t mode = (s->m_flags & SPRT_MODE_MASK) >> SPRT_MODE_SHIFT;
    if (mode > 3) return;
    Vec3 p = getSprtPosition(s);
    float w = s->m_width * s->m_scale.x;
    float h = s->m_height * s->m_scale.y;
    float a = s->m_angle.z;
    if (s->m_parent) {
        const SprtInf* parent = s->m_parent;
        w *= parent->m_scale.x;
        h *= parent->m_scale.y;
        const Vec3 pp = getSprtPosition(parent);
        p.x += pp.x;
        p.y += pp.y;
        a += parent->m_angle.z;
    }
    // Anchor 3 places the sprite as anchor 0 does.
    const uint32_t ha = (s->m_flags >> SPRT_HANCHOR_SHIFT) & 3u;
    const uint32_t va = (s->m_flags >> SPRT_VANCHOR_SHIFT) & 3u;
    if (mode == 1) {
        const float l = ha == 1 ? 0.0f : ha == 2 ? -w : -w / 2.0f;
        const float r = ha == 1 ? w : ha == 2 ? 0.0f : w / 2.0f;
        const float t = va == 1 ? 0.0f : va == 2 ? -h : -h / 2.0f;
        const float b = va == 1 ? h : va == 2 ? 0.0f : h / 2.0f;
        const float c = std::cos(a);
        const float sn = std::sin(a);
        const float dx[4] = {l, r, l, r};
        const float dy[4] = {t, t, b, b};
        for (int k = 0; k < 4; ++k)
            corners[k] = {p.x + dx[k] * c - dy[k] * sn, p.y + dx[k] * sn + dy[k] * c, p.z};
        return;
    }
    // Mode 0 puts a centred sprite on whole pixels; modes 2 and 3 do not.
    const bool snap = mode == 0;
    auto span = [snap](uint32_t anchor, float at, float size, float& lo, float& hi) {
        if (anchor == 1) {
            lo = at;
            hi = at + size;
        } else if (anchor == 2) {
            lo = at - size;
            hi = at;
        } else {
            lo = at - size / 2.0f;
            if (snap) lo = std::floor(lo);
            hi = lo + size;
        }
    };
    float x0, x1, y0, y1;
    span(ha, p.x, w, x0, x1);
    span(va, p.y, h, y0, y1);
    corners[0] = {x0, y0, p.z};
    corners[1] = {x1, y0, p.z};
    corners[2] = {x0, y1, p.z};
    corners[3] = {x1, y1, p.z};
}

// ---------------------------------------------------------------------------
// Helpers for owners

void SprtInf::startScaleInterp(int32_t duration, int32_t mode, const Vec2& from, const Vec2& to) {
    m_scaleInterp.start(duration, mode, from, to);
    m_stepping |= SPRTINTERP_SCALE;
}

void SprtInf::startMoveInterp(int32_t duration, int32_t mode, const Vec3& from, const Vec3& to) {
    m_posInterp.startZeroTangents(duration, mode, from, to);
    m_stepping |= SPRTINTERP_POS;
}

SprtDataInf* SprtInf::spriteRecordOf(const SprtGroupInf* file, int32_t n) {
    if (!file || !file->m_sprites || n < 0 || n >= file->m_spriteCount) return nullptr;
    return &file->m_sprites[n];
}

void SprtInf::setSpriteRecord(SprtDataInf* r) {
    m_sprite = r;
    if (!r) return;
    m_uv[0] = {r->m_uvLeft, r->m_uvTop};
    m_uv[1] = {r->m_uvRight, r->m_uvTop};
    m_uv[2] = {r->m_uvLeft, r->m_uvBottom};
    m_uv[3] = {r->m_uvRight, r->m_uvBottom};
}

bool SprtInf::isReady() const {
    if (!m_sprite || !g_sprtCtrl) return false;
    const SprtGroupInf* file = g_sprtCtrl->anim(m_sprite->m_slot);
    return file && file->isComplete();
}

void SprtInf::runScripts(SprtInf* sprites, int count) {
    for (int k = 0; k < count; ++k)
        if (sprites[k].m_scriptIndex >= 0) sprites[k].runScript();
}

void SprtInf::interruptScripts(SprtInf* sprites, int count, int32_t n) {
    for (int k = 0; k < count; ++k) {
        SprtInf& s = sprites[k];
        if (!s.m_sprite || !g_sprtCtrl || !g_sprtCtrl->anim(s.m_sprite->m_slot)) continue;
        if (s.m_interruptHook) s.m_interruptHook(s.m_hookOwner, &s, n);
        s.m_pendingInterrupt = static_cast<int16_t>(n);
    }
}

void SprtInf::setupScripts(SprtInf* sprites, int count, SprtGroupInf* file, int32_t first) {
    for (int k = 0; k < count; ++k) {
        sprites[k].setupScript(file, first + k);
        sprites[k].m_baseSpriteIndex = sprites[k].m_spriteIndex;
    }
}
