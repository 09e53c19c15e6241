// The two straight lasers: the line laser (grows, then travels; bounces by
// spawning its reflection; cuts into pieces) and the infinite laser
// (anchored: warns, widens, stays, narrows; its cut-off parts fly away as
// line lasers).
#include <algorithm>
#include <cstring>

#include "core/sound.hpp"
#include "game/play/bullet.hpp"
#include "game/play/enemy.hpp"
#include "game/play/game.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"

using platform::Vec2;
using platform::Vec3;

namespace {

constexpr float kSegment = 16.0f;
// A beam is cut in segments of 16 pixels. Lengths come from script data, so
// the cut walks at most this many (16,384 pixels, far beyond the field).
constexpr int32_t kMaxSegments = 1024;
constexpr int32_t kOriginScriptBase = 53;

// Only whole segments count: a length of 40 gives 2, and the last 8 pixels belong to no segment.
// Zero, negative and NaN lengths give 0, because the test is written as a negated greater-than.
// The limit is applied while the value is still a float, so a huge length is never converted to an
// integer it does not fit.
int32_t segmentCount(float length) {
    if (!(length > 0.0f)) return 0;
    const float n = length / kSegment;
    return n >= float(kMaxSegments) ? kMaxSegments : static_cast<int32_t>(n);
}

// The sprite mapping of the straight lasers' bodies: the bullet-type table
// by the laser's type and colour.
int32_t bodyHook(void* owner, SprtInf* sprite, int32_t n) {
    (void)sprite;
    // The pointer must have been stored as a LaserDataInf*, as setupSprites does, because a cast
    // from void* cannot adjust for a derived class.
    const LaserDataInf* l = static_cast<const LaserDataInf*>(owner);
    return bulletTypeSprite(l->m_type, l->m_colour, n);
}

// The laser's type and colour must be set before this call, since they select the two scripts. The
// body keeps a plain pointer to the laser as its hook owner, so the laser must outlive any use of
// that hook.
void setupSprites(LaserDataInf* l, SprtInf* body, SprtInf* origin) {
    body->m_changeHook = &bodyHook;
    body->m_hookOwner = l;
    laserSetupSprite(body, bulletTypeScript(l->m_type), true, LaserSprite::Body);
    origin->m_changeHook = nullptr;
    origin->m_hookOwner = nullptr;
    laserSetupSprite(origin, kOriginScriptBase + l->m_colour, true, LaserSprite::Origin);
}

// Only -1 means silence; 0 is a sound like any other.
void playSpawnSound(int32_t sound) {
    if (sound != -1) g_soundCtrl.playSEPan(sound, 0.0f);
}

// The collision half-width of a straight beam.
float lineHalfWidth(float width) { return width < 32.0f ? width / 2.0f : width / 2.0f - 8.0f; }
// At a width of 32 both formulas give 16, so the hit area does not jump while the beam widens.
// Above that it grows by two thirds of a pixel for each pixel of width: 62 gives 62 - 26 = 36.
float infiniteHalfWidth(float width) { return width < 32.0f ? width / 2.0f : width - (width + 16.0f) / 3.0f; }

// The body scaled along the beam, the scripts run.
void stepSprites(LaserDataInf* l, SprtInf* body, SprtInf* origin) {
    const float w = body->m_width, h = body->m_height;
    // The width scales the sprite across and the length scales its height. A sprite with no size
    // gets scale 0 instead of a division by zero.
    body->setScale(w > 0.0f ? l->m_width / w : 0.0f, h > 0.0f ? l->m_length / h : 0.0f);
    body->runScript();
    if (l->m_travelled == 0.0f) origin->runScript();
}

void drawSprites(const LaserDataInf* l, SprtInf* body, SprtInf* origin) {
    if (!g_sprtCtrl) return;
    const Vec3 screen = fieldToScreen(l->m_pos);
    // A beam of no width (a script may write any) shows no body.
    if (l->m_width > 0.0f && l->m_length > 0.0f) {
        body->m_pos = screen;
        // The length lies along the sprite's height, so a quarter turn is added to lay it along
        // the beam's angle.
        body->setRotationZ(normalizeAngle(l->m_angle + kPi / 2.0f));
        g_sprtCtrl->drawSprt(body);
    }
    // An exact comparison is right here, because 0 serves as a flag for a beam still attached to
    // its origin. The infinite laser never changes it and keeps its glow for life; a line laser
    // loses the glow once it travels or its leading part is cut.
    if (l->m_travelled == 0.0f) {
        origin->m_pos = screen;
        g_sprtCtrl->drawSprt(origin);
    }
}

// Which segments of a beam lie in the area; each cut one is counted, and
// gets its cancel item when asked and its cancel sprite (inside the field
// only, when asked so).
int32_t cutSegments(const LaserDataInf* l, const LaserAreaInf& area, bool dropItems, bool spriteInsideOnly,
                    uint8_t* cut, int32_t n) {
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) {
        // Each segment is judged by its midpoint alone, at 8, 24, 40 and so on along the beam. A
        // segment whose edge reaches into the area but whose midpoint does not stays intact.
        const Vec3 p = laserAlong(l->m_pos, l->m_angle, 8.0f + kSegment * float(k));
        cut[k] = area.contains(p) ? 1 : 0;
        if (!cut[k]) continue;
        ++count;
        if (dropItems) laserCancelItem(p);
        if (!spriteInsideOnly || !laserBoxOutsideField(p, 32.0f)) laserCancelSprite(p, l->m_colour);
    }
    return count;
}

// The player's beam test and the cut it causes; returns the result.
int32_t collideBeam(LaserDataInf* l, const Vec3& start, float halfWidth, float length) {
    const int32_t r = hitTestPlayerBeam(start, l->m_angle, 2.0f * halfWidth, length);
    // A hit cuts a 32 x 32 box out of the beam around the player, without items and only if the
    // laser is not protected. The call can move the laser's start, shorten it or mark it for
    // removal, so callers must read position and length again afterwards.
    if (r == 1 && g_playerInf) l->cancelInRect(g_playerInf->m_pos, Vec2{32.0f, 32.0f}, 0, 1);
    return r;
}

// The whole beam cancelled: a cancel sprite (and item when asked) at each
// point 8 + 16k while 16(k + 1) < length, only inside the field (its 32 x 32
// box) when asked so; every point counts. The laser is finished.
int32_t cancelWhole(LaserDataInf* l, bool dropItems, bool insideOnly) {
    int32_t points = 0;
    // The comparison is strict, so a segment that ends exactly at the tip gets no point: a length
    // of 40 gives points at 8 and 24, a length of 32 only the one at 8. This differs from
    // segmentCount, which gives 2 for both. A beam of 16 pixels or less returns 0 but is finished
    // all the same.
    for (int32_t k = 0; k < kMaxSegments && kSegment * float(k + 1) < l->m_length; ++k) {
        const Vec3 p = laserAlong(l->m_pos, l->m_angle, 8.0f + kSegment * float(k));
        ++points;
        if (insideOnly && laserBoxOutsideField(p, 16.0f)) continue;
        laserCancelSprite(p, l->m_colour);
        if (dropItems) laserCancelItem(p);
    }
    l->m_state = LASERST_FINISHED;
    return points;
}

void grazeAtPlayer() {
    if (g_playerInf) {
        const Vec3 p = g_playerInf->m_pos;
        addGraze(&p);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Line laser

LaserLineInf::~LaserLineInf() { release(); }

void LaserLineInf::release() {
    m_body.freeVertexBlock();
    m_originSprt.freeVertexBlock();
}

// The false marks a line laser: the dispatcher may then restart an effect that is still running,
// and it passes over the keep-alive command. The list is the laser's own copy in its block, which
// a bounce command changes.
void LaserLineInf::startEffects() { dispatchEffects(m_block.m_effects, m_block.m_transitionSound, &m_body, false); }

int32_t LaserLineInf::initialize(const LaserParamInf& block) {
    m_block = block.line;
    m_state = LASERST_LIVE;
    m_kind = LASER_LINE;
    m_type = m_block.m_type;
    m_colour = m_block.m_colour;
    setupSprites(this, &m_body, &m_originSprt);
    playSpawnSound(m_block.m_spawnSound);
    // Until this count has run down, update does not remove the laser for being outside the field,
    // so it can start off screen and move in.
    m_appear.set(30);
    m_grazeTimer.reset();
    m_sprtTimer.reset();
    m_pos = m_block.m_origin;
    if (m_block.m_distance != 0.0f) m_pos = laserAlong(m_pos, m_block.m_angle, m_block.m_distance);
    m_length = m_block.m_initialLength;
    m_width = m_block.m_width;
    m_speed = m_block.m_speed;
    m_angle = m_block.m_angle;
    // Only a laser that grows from nothing shows its origin glow.
    m_travelled = m_block.m_initialLength > 0.0f ? 0.01f : 0.0f;
    const Vec2 v = polarToXY(m_angle, m_speed);
    m_vel = {v.x, v.y, 0.0f};
    return 0;
}

// Advances the laser one frame; a result of 1 means it is over. Effects run first, so a new speed
// or angle already applies to this frame's movement. The beam then either grows or travels, never
// both in one frame, and the sprites come last so that they take the length left by a cut.
int32_t LaserLineInf::update() {
    const float gs = g_gameSpeed.m_speed;
    runEffectLoop(m_block.m_effects, m_block.m_transitionSound, &m_body, false);

    if (m_block.m_fullLength > m_length) {
        // While it grows, the start stands still and only the tip advances. The minimum stops it
        // at the full length: 60 of 64 at speed 8 becomes 64, and travelling begins in the next
        // frame.
        m_length = std::min(m_length + m_speed * gs, m_block.m_fullLength);
    } else {
        m_travelled += m_speed * gs;
        m_pos.x += m_vel.x * gs;
        m_pos.y += m_vel.y * gs;
        m_pos.z += m_vel.z * gs;
        const float limit = m_block.m_travelLimit;
        if (limit > 0.0f && limit < m_length + m_travelled) {
            // The tip stops at the limit while the start keeps moving, so the beam shrinks into
            // that point. With limit 300 and length 100, having travelled 208 leaves a length of
            // 92. The full length must shrink too, or the beam would grow again in the next frame.
            // A limit of 0 or less means none.
            m_length = m_block.m_fullLength = limit - m_travelled;
            if (m_length <= 0.0f) return 1;
        }
    }

    if (m_appear.current() > 0) {
        m_appear.sub(1.0f);
    } else if (laserBoxOutsideField(m_pos, m_width) && laserBoxOutsideField(farEnd(), m_width)) {
        return 1;
    }

    if (m_length > 16.0f && m_width > 3.0f) {
        // Only the middle four fifths can hit, so both ends are harmless: a beam of 100 pixels is
        // tested from 10 to 90.
        const Vec3 start = laserAlong(m_pos, m_angle, m_length / 10.0f);
        const int32_t r = collideBeam(this, start, lineHalfWidth(m_width), m_length * 4.0f / 5.0f);
        if (r == 2) {
            // The timer advances only in frames that graze, so it counts grazing time and not the
            // laser's age, and the first contact counts at once.
            if (m_grazeTimer.current() % 3 == 0) grazeAtPlayer();
            m_grazeTimer.step();
        }
    }

    stepSprites(this, &m_body, &m_originSprt);
    m_sprtTimer.step();
    return 0;
}

void LaserLineInf::draw() { drawSprites(this, &m_body, &m_originSprt); }

int32_t LaserLineInf::cancel(int32_t dropItems, int32_t respectProtection) {
    if (respectProtection && m_protection != 0) return 0;
    return cancelWhole(this, dropItems != 0, false);
}

// Removes the segments whose midpoints lie in the area and returns how many there were. Take a
// length of 160 with segments 0, 1 and 5 cut. The start moves 32 pixels forward, this laser keeps
// segments 2 to 4 with a length of 48, and segments 6 to 9 become a new laser of 64 pixels placed
// 96 pixels from the old start.
int32_t LaserLineInf::cutInArea(const LaserAreaInf& area, int32_t dropItems, int32_t respectProtection) {
    if (respectProtection && m_protection != 0) return 0;
    const int32_t n = segmentCount(m_length);
    // The array is large enough because segmentCount never returns more than kMaxSegments.
    uint8_t cut[kMaxSegments];
    const int32_t count = cutSegments(this, area, dropItems != 0, false, cut, n);
    if (count == 0) return 0;
    if (count == n) {
        // The laser is only marked here, and the maximum keeps a higher mark that is already set.
        m_removeMark = std::max<uint8_t>(m_removeMark, 1);
        return count;
    }
    // The start may move below, but segment numbers still count from the old one, so the pieces
    // are placed from this copy.
    const Vec3 origin = m_pos;
    int32_t k = 0;
    // A leading cut run: the laser starts behind it.
    int32_t j = 0;
    while (j < n && cut[j]) ++j;
    if (j > 0) {
        m_pos = laserAlong(m_pos, m_angle, kSegment * float(j));
        m_length -= kSegment * float(j);
        if (m_length <= 24.0f) {
            m_removeMark = std::max<uint8_t>(m_removeMark, 1);
            return count;
        }
        // With the full length equal to what is left, the laser stops growing and travels from the
        // next update on. The travelled distance is no longer 0, which hides the origin glow.
        m_block.m_fullLength = m_length;
        m_travelled = kSegment * float(j);
    }
    k = j;
    // The intact run up to the next cut stays this laser.
    int32_t m = 0;
    while (k + m < n && !cut[k + m]) ++m;
    if (k + m < n) {
        // Both lengths lose the same amount, so growth still to come is kept: length 100 of 150
        // cut back to 48 leaves a full length of 98, still 50 to grow.
        m_block.m_fullLength -= m_length - kSegment * float(m);
        m_length = kSegment * float(m);
        // There is no return here: even when this part is too short to live, the runs behind it
        // must still become lasers.
        if (m_length < 24.0f) m_removeMark = std::max<uint8_t>(m_removeMark, 1);
    }
    k += m;
    // Every further intact run longer than 24 pixels flies on as a laser of its own.
    while (k < n) {
        while (k < n && cut[k]) ++k;
        int32_t u = 0;
        while (k + u < n && !cut[k + u]) ++u;
        // A single segment is 16 pixels and disappears; two make 32 and fly on. When the laser
        // list is full the run is dropped.
        if (u > 0 && kSegment * float(u) > 24.0f && g_laserInf && g_laserInf->count() < LaserInf::kMaxLasers) {
            LaserParamInf piece{};
            piece.line = m_block;
            piece.line.m_origin = laserAlong(origin, m_angle, kSegment * float(k));
            // Equal lengths make the piece travel at once, and an initial length above 0 keeps it
            // from showing an origin glow.
            piece.line.m_initialLength = piece.line.m_fullLength = kSegment * float(u);
            // The piece starts where its segments are, not a shooter's distance beyond.
            piece.line.m_distance = 0.0f;
            g_laserInf->spawn(piece, LASER_LINE);
        }
        k += u;
    }
    return count;
}

int32_t LaserLineInf::cancelInRect(const Vec3& centre, const Vec2& size, int32_t dropItems, int32_t respectProtection) {
    return cutInArea(LaserAreaInf::rect(centre, size), dropItems, respectProtection);
}

int32_t LaserLineInf::cancelInCircle(const Vec3& centre, float radius, int32_t dropItems, int32_t respectProtection) {
    return cutInArea(LaserAreaInf::circle(centre, radius), dropItems, respectProtection);
}

int32_t LaserLineInf::hitTest(const Vec3& point, float radius) { return laserBeamHitTest(this, point, radius); }

int32_t LaserLineInf::exAccel() { return stepMotion(EXEFFECT_ACCEL, m_block.m_transitionSound); }

int32_t LaserLineInf::exStepAngle() { return stepMotion(EXEFFECT_STEP_TURN, m_block.m_transitionSound); }

// Once the tip leaves the field, spawns a mirrored laser at each crossed edge whose mask bit is
// set; this laser itself keeps going. A tip exactly on an edge is still inside. The result 1 ends
// the effect, so the next bounce needs another command. If no enabled edge was crossed, the result
// is 0 and the test is repeated in the next frame.
int32_t LaserLineInf::exBounce() {
    const Vec3 tip = farEnd();
    if (tip.x >= -192.0f && tip.x <= 192.0f && tip.y >= 0.0f && tip.y <= 448.0f) return 0;
    // The dispatcher fills this slot when the bounce starts: m_mask holds the edges and m_a the
    // reflection's speed.
    const ExEffectSlotInf& s = m_effectSlots[4];
    const int32_t mask = s.m_mask;
    bool matched = false;
    auto reflect = [&](bool beyond, int32_t bit, Vec3 origin, float angle) {
        if (!(mask & bit) || !beyond) return;
        matched = true;
        if (mask & 0x10) return;  // detected only
        m_block.m_origin = {origin.x, origin.y, 0.0f};
        m_block.m_angle = angle;
        m_block.m_speed = s.m_a;
        // The reflection starts at the edge, not a shooter's distance beyond.
        m_block.m_distance = 0.0f;
        if (g_laserInf) {
            LaserParamInf copy{};
            copy.line = m_block;
            g_laserInf->spawn(copy, LASER_LINE);
        }
    };
    // Position and angle are mirrored at the crossed edge. A tip at y = 450 comes back at 446, one
    // at x = 200 at 184. The top and bottom edges negate the angle; the sides turn 30 degrees into
    // 150. Beyond a corner two edges can match, and each spawns its own laser.
    reflect(tip.y < 0.0f, 1, {tip.x, -tip.y, 0.0f}, -m_angle);
    reflect(tip.y > 448.0f, 2, {tip.x, 896.0f - tip.y, 0.0f}, -m_angle);
    reflect(tip.x < -192.0f, 4, {-tip.x - 384.0f, tip.y, 0.0f}, normalizeAngle(-m_angle - kPi));
    reflect(tip.x > 192.0f, 8, {384.0f - tip.x, tip.y, 0.0f}, normalizeAngle(-m_angle - kPi));
    if (!matched) return 0;
    if (m_block.m_transitionSound != -1) g_soundCtrl.playSEPan(m_block.m_transitionSound, m_pos.x);
    return 1;
}

// The full length acts on the running laser at its next update. The angle and the initial length
// are read from the block only when a laser is initialized, so this one keeps its direction.
void LaserLineInf::setBlockWords(float a, float b) {
    m_block.m_angle = a;
    m_block.m_fullLength = b;
    m_block.m_initialLength = 0.0f;
}

// The running beam draws and collides with its own m_width, which this leaves as it is.
void LaserLineInf::setBlockWord8(float v) { m_block.m_width = v; }

// ---------------------------------------------------------------------------
// Infinite laser

LaserInfiniteInf::~LaserInfiniteInf() { release(); }

void LaserInfiniteInf::release() {
    m_body.freeVertexBlock();
    m_originSprt.freeVertexBlock();
}

void LaserInfiniteInf::startEffects() {
    // Only protection, the state change and the blend mode mean anything
    // here; every other command is passed over. No effect ever runs, so the
    // walk ends at the end of the list.
    for (int32_t steps = 0; m_effectCursor >= 0 && m_effectCursor < kLaserEffectCount && steps < kLaserEffectCount;
         ++steps) {
        const ExEffectInf& cmd = m_block.m_effects[m_effectCursor];
        if (cmd.m_kind == EXEFFECT_END) break;
        if (cmd.m_async == 0 && m_activeEffects != 0) break;
        switch (cmd.m_kind) {
        case EXEFFECT_PROTECT: m_protection = cmd.m_c; break;
        case EXEFFECT_CANCEL: m_state = LASERST_WARN; break;
        case EXEFFECT_BLEND:
            m_body.m_flags = (m_body.m_flags & ~SPRT_BLEND_MASK) | ((cmd.m_c != 0 ? 1u : 0u) << SPRT_BLEND_SHIFT);
            break;
        default: break;
        }
        // The cursor is kept between calls, so although update calls this every frame, each
        // command is carried out once.
        ++m_effectCursor;
    }
}

int32_t LaserInfiniteInf::initialize(const LaserParamInf& block) {
    m_block = block.infinite;
    m_state = LASERST_WARN;
    m_kind = LASER_INFINITE;
    m_type = m_block.m_type;
    m_colour = m_block.m_colour;
    setupSprites(this, &m_body, &m_originSprt);
    playSpawnSound(m_block.m_spawnSound);
    m_pos = m_block.m_origin;
    if (m_block.m_distance != 0.0f) m_pos = laserAlong(m_pos, m_block.m_angle, m_block.m_distance);
    m_length = m_block.m_initialLength;
    // The beam is a thin line during the warning, when update does not test it against the player.
    m_width = 2.0f;
    m_id = m_block.m_id;
    // For this kind the speed is only the rate at which the length grows; movement comes from the
    // block's velocity.
    m_speed = m_block.m_growthSpeed;
    m_angle = m_block.m_angle;
    m_travelled = 0.0f;
    return 0;
}

int32_t LaserInfiniteInf::update() {
    const float gs = g_gameSpeed.m_speed;
    startEffects();
    m_length = std::min(m_length + m_speed * gs, m_block.m_fullLength);
    m_angle = normalizeAngle(m_angle + m_block.m_turn * gs);
    if ((m_block.m_flags & 0x1u) && g_enemyCtrlInf) {
        // The position is replaced every frame while the boss exists, so the velocity added below
        // does not build up but acts as an offset: a velocity of 10 keeps the laser 10 pixels
        // beside the boss at normal speed. Without a boss it drifts on from its last place.
        if (EnemyInf* boss = g_enemyCtrlInf->boss(0)) m_pos = boss->position();
    }
    m_pos.x += m_block.m_velocity.x * gs;
    m_pos.y += m_block.m_velocity.y * gs;
    m_pos.z += m_block.m_velocity.z * gs;

    // The phases; each change starts the age again and the next phase is
    // tested in the same frame.
    const float full = m_block.m_fullWidth;
    // The order of these tests matters: a phase of 0 frames is passed in the same frame, so the
    // divisions by the widen and narrow frames are never reached with 0.
    if (m_state == LASERST_WARN && m_age.current() >= m_block.m_warnFrames) {
        m_state = LASERST_WIDEN;
        m_age.reset();
    }
    if (m_state == LASERST_WIDEN) {
        if (m_age.current() >= m_block.m_widenFrames) {
            m_width = full;
            m_state = LASERST_LIVE;
            m_age.reset();
        } else {
            m_width = full * m_age.currentF() / float(m_block.m_widenFrames);
        }
    }
    if (m_state == LASERST_LIVE && m_age.current() >= m_block.m_fullFrames) {
        m_state = LASERST_NARROW;
        m_age.reset();
    }
    if (m_state == LASERST_NARROW) {
        if (m_age.current() >= m_block.m_narrowFrames) return 1;
        // The width falls in a straight line: full width 24 over 8 frames gives 18 at age 2.
        m_width = full - full * m_age.currentF() / float(m_block.m_narrowFrames);
    }

    // The warning and the narrowing beam are harmless. Unlike the line laser, this one hits along
    // its whole length, from the anchor to the tip.
    if ((m_state == LASERST_WIDEN || m_state == LASERST_LIVE) && m_length > 16.0f) {
        const int32_t r = collideBeam(this, m_pos, infiniteHalfWidth(m_width), m_length);
        if (r == 2 && m_age.current() % 3 == 0) grazeAtPlayer();
    }
    stepSprites(this, &m_body, &m_originSprt);
    return 0;
}

void LaserInfiniteInf::draw() { drawSprites(this, &m_body, &m_originSprt); }

int32_t LaserInfiniteInf::cancel(int32_t dropItems, int32_t respectProtection) {
    if (respectProtection && m_protection != 0) return 0;
    // This beam may reach far past the field, so sprites and items appear only inside it, though
    // the returned count covers the points outside as well.
    return cancelWhole(this, dropItems != 0, true);
}

// Shortens the beam to the part before the first cut segment and turns later intact runs into line
// lasers. The block's full length stays, so the beam grows back in the following updates. Even a
// cut at segment 0, which leaves length 0, does not remove it. With length 160 and segments 4 and
// 5 cut, 64 pixels remain and a piece of 64 starts 96 pixels out.
int32_t LaserInfiniteInf::cutInArea(const LaserAreaInf& area, int32_t dropItems, int32_t respectProtection) {
    if (respectProtection && m_protection != 0) return 0;
    const int32_t n = segmentCount(m_length);
    uint8_t cut[kMaxSegments];
    const int32_t count = cutSegments(this, area, dropItems != 0, true, cut, n);
    if (count == 0) return 0;
    int32_t first = 0;
    while (first < n && !cut[first]) ++first;
    const Vec3 origin = m_pos;
    const float fullLength = m_block.m_fullLength;
    m_length = kSegment * float(first);
    int32_t k = first;
    while (k < n) {
        while (k < n && cut[k]) ++k;
        int32_t u = 0;
        while (k + u < n && !cut[k + u]) ++u;
        if (u > 0 && kSegment * float(u) > 24.0f && g_laserInf && g_laserInf->count() < LaserInf::kMaxLasers) {
            LaserParamInf piece{};
            LaserLineParamInf& b = piece.line;
            b.m_origin = laserAlong(origin, m_angle, kSegment * float(k));
            b.m_angle = m_angle;
            // The piece takes the width of this moment, so one cut off during widening stays that
            // thin.
            b.m_width = m_width;
            b.m_type = m_type;
            b.m_colour = m_colour;
            b.m_speed = 8.0f;
            b.m_initialLength = b.m_fullLength = kSegment * float(u);
            // The limit lets the piece's tip travel as far as the full beam would have reached:
            // with full length 400 and a piece starting at 96, it is 304.
            b.m_travelLimit = fullLength - kSegment * float(k);
            b.m_spawnSound = 0;
            g_laserInf->spawn(piece, LASER_LINE);
        }
        k += u;
    }
    return count;
}

int32_t LaserInfiniteInf::cancelInRect(const Vec3& centre, const Vec2& size, int32_t dropItems,
                                       int32_t respectProtection) {
    return cutInArea(LaserAreaInf::rect(centre, size), dropItems, respectProtection);
}

int32_t LaserInfiniteInf::cancelInCircle(const Vec3& centre, float radius, int32_t dropItems,
                                         int32_t respectProtection) {
    return cutInArea(LaserAreaInf::circle(centre, radius), dropItems, respectProtection);
}

int32_t LaserInfiniteInf::hitTest(const Vec3& point, float radius) { return laserBeamHitTest(this, point, radius); }

// Update reads the velocity from the block every frame, so this acts on the running laser, as does
// the turn set below.
void LaserInfiniteInf::setBlockWords(float a, float b) { m_block.m_velocity = {a, b, 0.0f}; }

void LaserInfiniteInf::setBlockWord8(float v) { m_block.m_turn = v; }
