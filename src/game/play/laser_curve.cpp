// The curve laser: a head that moves like a bullet, steered by the laser
// effects, and a ribbon through its last n positions drawn as one textured
// triangle strip.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/sound.hpp"
#include "game/play/game.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"

using platform::Vec2;
using platform::Vec3;

namespace {

constexpr int32_t kBodyScriptBase = 217;
constexpr int32_t kBodySpriteBase = 480;
constexpr int32_t kOriginScriptBase = 53;

// The ribbon's texture is the sprite of the laser's colour, whatever its
// script asks for.
int32_t curveBodyHook(void* owner, SprtInf* sprite, int32_t n) {
    (void)sprite;
    (void)n;
    return kBodySpriteBase + static_cast<const LaserDataInf*>(owner)->m_colour;
}

}  // namespace

LaserCurveInf::~LaserCurveInf() { release(); }

void LaserCurveInf::release() {
    delete[] m_trail;
    delete[] m_strip;
    m_trail = nullptr;
    m_strip = nullptr;
    m_capacity = 0;
    m_body.freeVertexBlock();
    m_originSprt.freeVertexBlock();
}

void LaserCurveInf::startEffects() { dispatchEffects(m_block.m_effects, m_block.m_transitionSound, &m_body, true); }

int32_t LaserCurveInf::initialize(const LaserParamInf& block) {
    m_block = block.curve;
    const int32_t n = m_block.m_pointCount;
    if (n < 1 || n > kLaserCurveMaxPoints) return -1;
    m_state = LASERST_LIVE;
    m_kind = LASER_CURVE;
    m_type = m_block.m_type;
    m_colour = m_block.m_colour;
    m_body.m_changeHook = &curveBodyHook;
    m_body.m_hookOwner = this;
    laserSetupSprite(&m_body, kBodyScriptBase + m_type, false, LaserSprite::Body);
    laserSetupSprite(&m_originSprt, kOriginScriptBase + m_colour, false, LaserSprite::Origin);

    m_trail = new (std::nothrow) LaserCurveVtxInf[static_cast<size_t>(n)];
    m_strip = new (std::nothrow) sprtVERTEXC[2 * static_cast<size_t>(n)];
    if (!m_trail || !m_strip) return -1;
    m_capacity = n;
    m_pos = m_block.m_origin;
    if (m_block.m_distance != 0.0f) m_pos = laserAlong(m_pos, m_block.m_angle, m_block.m_distance);
    for (int32_t i = 0; i < n; ++i) m_trail[i] = {m_pos, m_block.m_angle, m_block.m_speed};

    m_appear.set(30);
    if (m_block.m_spawnSound != -1) g_soundCtrl.playSEPan(m_block.m_spawnSound, 0.0f);
    m_grazeTimer.reset();
    m_width = m_block.m_width;
    m_angle = m_block.m_angle;
    m_speed = m_block.m_speed;
    const Vec2 v = polarToXY(m_angle, m_speed);
    m_vel = {v.x, v.y, 0.0f};
    return 0;
}

int32_t LaserCurveInf::update() {
    runEffectLoop(m_block.m_effects, m_block.m_transitionSound, &m_body, true);

    // The trail moves back one place; the head moves by its velocity, not
    // scaled by the game speed.
    // The old head is taken before the move: a trail cut down to one point
    // has no second point to read it from.
    const int32_t n = m_block.m_pointCount;
    const Vec3 oldHead = m_trail[0].m_pos;
    std::memmove(&m_trail[1], &m_trail[0], sizeof(LaserCurveVtxInf) * static_cast<size_t>(n - 1));
    LaserCurveVtxInf& head = m_trail[0];
    head.m_pos = {oldHead.x + m_vel.x, oldHead.y + m_vel.y, oldHead.z + m_vel.z};
    head.m_angle = m_angle;
    head.m_speed = m_speed;
    m_pos = head.m_pos;

    if (m_appear.current() > 0 || (m_activeEffects & EXEFFECT_KEEP_ALIVE)) {
        m_appear.sub(1.0f);
    } else {
        bool outside = true;
        for (int32_t i = 0; i < n && outside; ++i) outside = laserBoxOutsideField(m_trail[i].m_pos, m_width);
        if (outside) return 1;
    }

    // Each trail point past the first 16 pixels is a short beam of its own.
    float walked = 0.0f;
    bool grazed = false;
    for (int32_t i = 0; i < m_block.m_pointCount - 1; ++i) {
        const LaserCurveVtxInf& p = m_trail[i];
        walked += p.m_speed;
        if (walked < 16.0f) continue;
        const Vec3 start = laserAlong(p.m_pos, p.m_angle, p.m_speed / 2.0f);
        const int32_t r = hitTestPlayerBeam(start, p.m_angle, m_width, p.m_speed);
        if (r == 1) {
            // The cut changes the trail: nothing more is tested this frame.
            if (g_playerInf) cancelInRect(g_playerInf->m_pos, Vec2{32.0f, 32.0f}, 0, 1);
            break;
        }
        if (r == 2 && !grazed) {
            grazed = true;
            if (m_grazeTimer.current() % 3 == 0 && g_playerInf) {
                const Vec3 at = g_playerInf->m_pos;
                addGraze(&at);
            }
        }
    }

    m_originSprt.runScript();
    m_grazeTimer.step();
    return 0;
}

void LaserCurveInf::draw() {
    if (!g_sprtCtrl) return;
    const int32_t n = m_block.m_pointCount;
    drawRibbon();
    // The glow stays at the origin while the oldest point is still there,
    // also for a head alone, which has no ribbon.
    if (m_age.current() <= n) {
        m_originSprt.m_pos = fieldToScreen(m_trail[n - 1].m_pos);
        g_sprtCtrl->drawSprt(&m_originSprt);
    }
}

void LaserCurveInf::drawRibbon() {
    const int32_t n = m_block.m_pointCount;
    const float half = m_block.m_width / 2.0f;
    // A ribbon needs two points; one of no width (or of a width that is not
    // a number) is not drawn.
    if (n < 2 || !(half > 0.0f) || !m_body.m_sprite) return;
    const float vTop = m_body.m_uv[0].y, vBottom = m_body.m_uv[2].y;
    float previous = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const LaserCurveVtxInf& p = m_trail[i];
        const float raw = normalizeAngle(p.m_angle + kPi / 2.0f);
        // Each edge turns halfway toward the previous point's, so the ribbon
        // bends smoothly.
        const float edge = i == 0 ? raw : previous + normalizeAngle(raw - previous) / 2.0f;
        previous = raw;
        const Vec2 d = polarToXY(edge, half);
        const float x = p.m_pos.x + 224.0f, y = p.m_pos.y + 16.0f;
        const float u = float(i) / float(n - 1);
        m_strip[2 * i] = {x + d.x, y + d.y, 0.0f, 1.0f, 0xFFFFFFFFu, u, vTop};
        m_strip[2 * i + 1] = {x - d.x, y - d.y, 0.0f, 1.0f, 0xFFFFFFFFu, u, vBottom};
    }
    g_sprtCtrl->drawSprtStrip(&m_body, m_strip, 2 * n);
}

int32_t LaserCurveInf::cancel(int32_t dropItems, int32_t respectProtection) {
    if (respectProtection && m_protection != 0) return 0;
    for (int32_t i = 0; i < m_block.m_pointCount; i += 3) {
        laserCancelSprite(m_trail[i].m_pos, m_colour);
        if (dropItems) laserCancelItem(m_trail[i].m_pos);
    }
    m_state = LASERST_FINISHED;
    return 0;
}

void LaserCurveInf::dropHeadPoints(int32_t count) {
    const int32_t n = m_block.m_pointCount;
    if (count <= 0 || count >= n) return;
    std::memmove(&m_trail[0], &m_trail[count], sizeof(LaserCurveVtxInf) * static_cast<size_t>(n - count));
    m_block.m_pointCount = n - count;
    m_pos = m_trail[0].m_pos;
}

int32_t LaserCurveInf::cutInArea(const LaserAreaInf& area, int32_t dropItems, int32_t respectProtection) {
    if (respectProtection && m_protection != 0) return 0;
    const int32_t n = m_block.m_pointCount;
    bool cut[kLaserCurveMaxPoints];
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        cut[i] = area.contains(m_trail[i].m_pos);
        if (!cut[i]) continue;
        ++count;
        if (i % 3 == 0) {
            laserCancelSprite(m_trail[i].m_pos, m_colour);
            if (dropItems) laserCancelItem(m_trail[i].m_pos);
        }
    }
    if (count == 0) return 0;
    if (count == n) {
        m_removeMark = std::max<uint8_t>(m_removeMark, 1);
        return count;
    }
    if (cut[0]) {
        int32_t i = 0;
        while (i < n && cut[i]) ++i;
        dropHeadPoints(i);
        return count;
    }
    int32_t k = 0;
    while (k < n && !cut[k]) ++k;
    int32_t i = k;
    while (i < n && cut[i]) ++i;
    if (i == n) {
        m_block.m_pointCount = k;  // the tail is gone
        return count;
    }
    // The head part goes too: the laser goes on from the part behind the cut.
    for (int32_t h = 0; h < k; h += 3) {
        laserCancelSprite(m_trail[h].m_pos, m_colour);
        if (dropItems) laserCancelItem(m_trail[h].m_pos);
    }
    dropHeadPoints(i);
    return count;
}

int32_t LaserCurveInf::cancelInRect(const Vec3& centre, const Vec2& size, int32_t dropItems, int32_t respectProtection) {
    return cutInArea(LaserAreaInf::rect(centre, size), dropItems, respectProtection);
}

int32_t LaserCurveInf::cancelInCircle(const Vec3& centre, float radius, int32_t dropItems, int32_t respectProtection) {
    return cutInArea(LaserAreaInf::circle(centre, radius), dropItems, respectProtection);
}

int32_t LaserCurveInf::hitTest(const Vec3& point, float radius) { return laserBeamHitTest(this, point, radius); }

int32_t LaserCurveInf::exAccel() { return stepMotion(EXEFFECT_ACCEL, m_block.m_transitionSound); }
int32_t LaserCurveInf::exAngleAccel() { return stepMotion(EXEFFECT_TURN, m_block.m_transitionSound); }
int32_t LaserCurveInf::exStepAngle() { return stepMotion(EXEFFECT_STEP_TURN, m_block.m_transitionSound); }
int32_t LaserCurveInf::exTimer() { return stepKeepAlive(); }

void LaserCurveInf::setBlockWords(float a, float b) {
    m_block.m_angle = a;
    m_block.m_width = b;
    m_block.m_speed = 0.0f;
}
