// The laser manager, the base of every laser and the helpers the three kinds
// share.
#include "game/play/laser.hpp"

#include <new>

#include "core/sound.hpp"
#include "game/play/game.hpp"
#include "game/play/item.hpp"

// Runs the list of live lasers and supplies the geometry and sprite helpers the kinds build on. A
// laser enters through spawn, which links it at the tail before handing it the parameter block,
// and leaves in a later calc once it is finished or marked. In between, onCalc updates it while
// the cancel and hit passes forward to its virtual methods, so the manager needs no knowledge of
// the kinds. The tail, count and walk cursor must agree with the links, which is why removals go
// through unlinkAndDelete.
LaserInf* g_laserInf = nullptr;

using platform::Vec3;

// ---------------------------------------------------------------------------
// Helpers

LaserAreaInf LaserAreaInf::rect(const Vec3& centre, const platform::Vec2& size) {
    LaserAreaInf a{};
    a.m_centre = centre;
    a.m_halfWidth = size.x / 2.0f;
    a.m_halfHeight = size.y / 2.0f;
    a.m_circle = false;
    return a;
}

LaserAreaInf LaserAreaInf::circle(const Vec3& centre, float radius) {
    LaserAreaInf a{};
    a.m_centre = centre;
    // Kept squared so that contains needs no square root: a radius of 5 is stored as 25, and a
    // point 3 across and 4 down, also 25, is still inside.
    a.m_radiusSq = radius * radius;
    a.m_circle = true;
    return a;
}

bool LaserAreaInf::contains(const Vec3& p) const {
    const float dx = p.x - m_centre.x, dy = p.y - m_centre.y;
    if (m_circle) return dx * dx + dy * dy <= m_radiusSq;
    return p.x >= m_centre.x - m_halfWidth && p.x <= m_centre.x + m_halfWidth && p.y >= m_centre.y - m_halfHeight &&
           p.y <= m_centre.y + m_halfHeight;
}

bool laserBoxOutsideField(const Vec3& p, float half) {
    // The comparisons are strict, so a box that just touches the edge is not outside: with half
    // 32, x = 224 gives 192 and stays in, x = 225 gives 193 and is out.
    return p.x + half < -192.0f || p.x - half > 192.0f || p.y + half < 0.0f || p.y - half > 448.0f;
}

Vec3 laserAlong(const Vec3& origin, float angle, float distance) {
    const platform::Vec2 d = polarToXY(angle, distance);
    return {origin.x + d.x, origin.y + d.y, origin.z};
}

int32_t laserBeamHitTest(const LaserDataInf* l, const Vec3& point, float radius) {
    const float dx = point.x - l->m_pos.x, dy = point.y - l->m_pos.y;
    const float c = cosFloat(l->m_angle), s = sinFloat(l->m_angle);
    // Turns the offset by minus the beam's angle. For a beam pointing straight down (pi / 2), a
    // point 10 below the origin gives u = 10, v = 0.
    const float u = dx * c + dy * s;
    const float v = -dx * s + dy * c;
    const float hw = l->m_width / 2.0f;
    // The square is aligned with the beam, not the screen, and touching counts. With width 8 and
    // radius 3, the point hits up to 7 to either side of the axis and from 3 behind the origin to
    // 3 past the far end.
    return (u - radius <= l->m_length && v - radius <= hw && u + radius >= 0.0f && v + radius >= -hw) ? 2 : 0;
}

void laserCancelSprite(const Vec3& p, int32_t colour) {
    SprtGroupInf* anim = g_sprtCtrl ? g_sprtCtrl->anim(LaserInf::kAnimSlot) : nullptr;
    const int32_t script = 4 + 2 * colour;
    if (!anim || !anim->hasScript(script)) return;
    int32_t id = 0;
    g_sprtCtrl->createSprt(23, &p, anim, &id, script, SPRTCREATE_FIELD);
}

void laserCancelItem(const Vec3& p) {
    if (g_itemInf && !laserBoxOutsideField(p, 32.0f)) g_itemInf->spawn(ITEM_CANCEL, p, kCancelItemAngle, kCancelItemSpeed);
}

void laserSetupSprite(SprtInf* s, int32_t script, bool interrupt, LaserSprite role) {
    // The hook and its owner were set by the caller; the reset keeps neither,
    // so they are put back after it.
    const SprtChangeHook hook = s->m_changeHook;
    void* owner = s->m_hookOwner;
    s->initialize();
    // Put back before the script is bound, and again after it, so that the hook is in place both
    // for the bind and for the first run below.
    s->m_changeHook = hook;
    s->m_hookOwner = owner;
    if (role != LaserSprite::Body) s->m_fontSize[0] = s->m_fontSize[1] = 16;
    SprtGroupInf* anim = g_sprtCtrl ? g_sprtCtrl->anim(LaserInf::kAnimSlot) : nullptr;
    SprtGroupInf::setScriptKeepState(s, script, anim);
    if (!s->m_ip && !s->m_sprite) return;  // no such script: left blank
    s->m_changeHook = hook;
    s->m_hookOwner = owner;
    // Set before runScript, so the interrupt is already pending when the first frame runs.
    if (interrupt) s->m_pendingInterrupt = 2;
    s->runScript();
    // Each field is cleared before its bit is set, since OR alone would mix the new value with the
    // old: 2 | 1 would give 3. This follows runScript so that nothing the first frame writes to
    // these fields survives.
    s->m_flags = (s->m_flags & ~(SPRT_BLEND_MASK | SPRT_MODE_MASK)) | (1u << SPRT_BLEND_SHIFT) | (1u << SPRT_MODE_SHIFT);
    if (role != LaserSprite::Origin) s->m_flags = (s->m_flags & ~(3u << SPRT_VANCHOR_SHIFT)) | (2u << SPRT_VANCHOR_SHIFT);
}

Vec3 LaserDataInf::farEnd() const { return laserAlong(m_pos, m_angle, m_length); }

// ---------------------------------------------------------------------------
// The base

int32_t LaserDataInf::initialize(const LaserParamInf& block) {
    (void)block;
    // 0 means success here: spawn deletes a laser whose initialize returns anything else.
    return 0;
}

void LaserDataInf::release() {}

int32_t LaserDataInf::cancel(int32_t dropItems, int32_t respectProtection) {
    (void)dropItems;
    (void)respectProtection;
    return 0;
}

int32_t LaserDataInf::cancelInRect(const Vec3& centre, const platform::Vec2& size, int32_t dropItems,
                                   int32_t respectProtection) {
    (void)centre;
    (void)size;
    (void)dropItems;
    (void)respectProtection;
    return 0;
}

int32_t LaserDataInf::cancelInCircle(const Vec3& centre, float radius, int32_t dropItems, int32_t respectProtection) {
    (void)centre;
    (void)radius;
    (void)dropItems;
    (void)respectProtection;
    return 0;
}

int32_t LaserDataInf::hitTest(const Vec3& point, float radius) {
    (void)point;
    (void)radius;
    return 0;
}

// ---------------------------------------------------------------------------
// The manager

namespace {

// Game-object flags: 0x1, 0x4 (loading) and 0x400 stop the calc; 0x2 runs
// it with the game frozen.
bool calcHalted() { return g_gameInf && (g_gameInf->m_flags & 0x405u) != 0; }
bool calcFrozen() { return g_gameInf && (g_gameInf->m_flags & 0x2u) != 0; }
// Tests fewer flags than calcHalted, so under 0x1 or 0x400 the lasers stand still but are still
// drawn.
bool drawHalted() { return g_gameInf && (g_gameInf->m_flags & GameInf::kFlagLoading) != 0; }

}  // namespace

int32_t LaserInf::initialize() {
    // With the tail on the sentinel, spawn links the first laser exactly like later ones, without
    // a case for the empty list.
    m_tail = &m_sentinel;
    m_nextId = kFirstId;
    if (g_sprtCtrl) {
        // The bullets load the same file into the same slot; a second load
        // would drop the sprites already made from it.
        SprtGroupInf* file = g_sprtCtrl->anim(kAnimSlot);
        if (!file) {
            g_sprtCtrl->loadAnim(kAnimSlot, "bullet.anm");
            file = g_sprtCtrl->anim(kAnimSlot);
        }
        m_anim = file;
    }
    if (!m_anim) {
        g_log.printError("Enemy bullet data not found. Data is corrupt.\r\n");
        return -1;
    }
    if (!addCalcTask(&LaserInf::onCalc, kCalcPriority) || !addDrawTask(&LaserInf::onDraw, kDrawPriority)) return -1;
    return 0;
}

LaserInf::~LaserInf() {
    // The tasks go first, so neither can run on a list that is being torn down.
    removeTasks();
    deleteAll();
}

void LaserInf::unlinkAndDelete(LaserDataInf* laser) {
    // Called while the object is still whole and linked, because the kind frees its own resources
    // here.
    laser->release();
    if (laser->m_prev) laser->m_prev->m_next = laser->m_next;
    if (laser->m_next) laser->m_next->m_prev = laser->m_prev;
    // The first laser's m_prev is the sentinel, so removing the only laser brings the tail back
    // there.
    if (m_tail == laser) m_tail = laser->m_prev ? laser->m_prev : &m_sentinel;
    // A script walk standing on this laser moves to its successor instead of keeping a freed
    // pointer.
    if (m_iter == laser) m_iter = laser->m_next;
    --m_count;
    delete laser;
}

void LaserInf::deleteAll() {
    LaserDataInf* l = m_sentinel.m_next;
    while (l) {
        // Read before the laser is deleted, as its link dies with it.
        LaserDataInf* next = l->m_next;
        unlinkAndDelete(l);
        l = next;
    }
    m_sentinel.m_next = nullptr;
    m_tail = &m_sentinel;
    m_count = 0;
    m_iter = nullptr;
}

int32_t LaserInf::spawn(const LaserParamInf& block, int32_t kind) {
    // This refusal and the point count's come before the id is advanced, so they use none up.
    if (m_count >= kMaxLasers) return 0;
    // The point count comes from script data and sizes the trail: one
    // without a point, or past what memory allows, is refused as a full
    // list refuses one.
    if (kind == LASER_CURVE && (block.curve.m_pointCount < 1 || block.curve.m_pointCount > kLaserCurveMaxPoints))
        return 0;
    // Ids stay positive: past the top they start again at 0x10000.
    const uint32_t next = static_cast<uint32_t>(m_nextId) + 1u;
    // The sum is unsigned because a signed one would overflow: 0x7FFFFFFF + 1 becomes 0x80000000,
    // which fails the first test and restarts at kFirstId. Ids may repeat after that.
    m_nextId = next > 0x7FFFFFFFu || static_cast<int32_t>(next) < kFirstId ? kFirstId : static_cast<int32_t>(next);
    const int32_t id = m_nextId;
    LaserDataInf* laser = nullptr;
    switch (kind) {
    case LASER_LINE: laser = new (std::nothrow) LaserLineInf(); break;
    case LASER_INFINITE: laser = new (std::nothrow) LaserInfiniteInf(); break;
    case LASER_CURVE: laser = new (std::nothrow) LaserCurveInf(); break;
    // Nothing was linked, so the id returned here belongs to no laser.
    default: return id;
    }
    if (!laser) return 0;
    // Set before initialize, which can replace it: an infinite laser's block carries its own id.
    laser->m_id = id;
    laser->m_prev = m_tail;
    laser->m_next = nullptr;
    m_tail->m_next = laser;
    m_tail = laser;
    ++m_count;
    // The laser is already linked and counted, so a failure is undone by the ordinary removal. A
    // kind's release must therefore cope with an initialize that stopped partway.
    if (laser->initialize(block) != 0) {
        unlinkAndDelete(laser);
        return 0;
    }
    return id;
}

LaserDataInf* LaserInf::findById(int32_t id) {
    // 0 is what spawn returns when it refuses, so a script may pass it on unchecked.
    if (id == 0) return nullptr;
    for (LaserDataInf* l = m_sentinel.m_next; l; l = l->m_next)
        if (l->m_id == id) return l;
    return nullptr;
}

LaserDataInf* LaserInf::iterFirst() {
    // The manager holds a single cursor, so starting a second walk abandons the first.
    m_iter = m_sentinel.m_next;
    return m_iter;
}

LaserDataInf* LaserInf::iterNext() {
    // Past the end the cursor stays null, and further calls keep returning null.
    if (m_iter) m_iter = m_iter->m_next;
    return m_iter;
}

// The passes below walk only the lasers that existed when they started:
// cuts append their pieces at the tail.
int32_t LaserInf::cancelInRect(const Vec3& centre, const platform::Vec2& size, int32_t dropItems) {
    int32_t n = 0;
    LaserDataInf* last = m_tail;
    for (LaserDataInf* l = m_sentinel.m_next; l; l = l->m_next) {
        // A laser that has not had its first update is passed over here; the circle pass below
        // takes it. Protection is always respected in this pass.
        if (l->m_state != LASERST_FINISHED && l->m_updated) n += l->cancelInRect(centre, size, dropItems, 1);
        if (l == last) break;
    }
    return n;
}

int32_t LaserInf::cancelInCircle(const Vec3& centre, float radius, int32_t dropItems, int32_t respectProtection) {
    int32_t n = 0;
    LaserDataInf* last = m_tail;
    for (LaserDataInf* l = m_sentinel.m_next; l; l = l->m_next) {
        if (l->m_state != LASERST_FINISHED) n += l->cancelInCircle(centre, radius, dropItems, respectProtection);
        if (l == last) break;
    }
    return n;
}

int32_t LaserInf::cancelAllWith(int32_t dropItems, int32_t respectProtection) {
    // The lasers' own results are dropped: the pass returns 1 even for an empty list.
    for (LaserDataInf* l = m_sentinel.m_next; l; l = l->m_next)
        if (l->m_state != LASERST_FINISHED) l->cancel(dropItems, respectProtection);
    return 1;
}

int32_t LaserInf::cancelAll() {
    for (LaserDataInf* l = m_sentinel.m_next; l; l = l->m_next) {
        // The appear timer and the protection are cleared first so that neither can hold the laser
        // back. Unlike the other passes, this one calls cancel on finished lasers too.
        l->m_appear.set(0);
        l->m_protection = 0;
        l->cancel(1, 0);
    }
    return 0;
}

int32_t LaserInf::hitTestAll(const Vec3& point, float radius) {
    int32_t n = 0;
    for (LaserDataInf* l = m_sentinel.m_next; l; l = l->m_next)
        if (l->m_state != LASERST_FINISHED) n += l->hitTest(point, radius);
    // A sum, not a count of lasers: each hit adds 2, so two overlapping beams give 4. Test it
    // against 0.
    return n;
}

int32_t LaserInf::onCalc(void* owner) {
    LaserInf* self = static_cast<LaserInf*>(owner);
    if (calcHalted()) return 1;
    // Lasers run their commands only here, so one refill serves the frame.
    self->m_effectStepsLeft = kEffectStepsPerFrame;
    const bool frozen = calcFrozen();
    const float speed = g_gameSpeed.m_speed;
    // The lasers are still visited at speed 0, so finished ones are removed even while the game is
    // frozen. The speed is global, so it must be restored before returning or later tasks would
    // run at 0.
    if (frozen) g_gameSpeed.m_speed = 0.0f;
    LaserDataInf* l = self->m_sentinel.m_next;
    while (l) {
        LaserDataInf* next = l->m_next;
        bool remove = false;
        if (l->m_removeMark != 0) {
            // A mark of 1 becomes 2 and passes the test below at once, so a marked laser goes in
            // this calc without another update. The bound stops the byte from wrapping to 0, which
            // would read as unmarked.
            if (l->m_removeMark < 255) ++l->m_removeMark;
            remove = l->m_removeMark >= 2;
        } else if (l->m_state == LASERST_FINISHED) {
            remove = true;
        } else if (l->update() != 0) {
            remove = true;
        } else {
            // Stepped after the update, so the first update sees the age the laser was created
            // with.
            l->m_age.step();
            l->m_updated = 1;
        }
        // Pieces and reflections the update appended behind the last laser
        // wait for the next frame: the next link was read first.
        if (remove) self->unlinkAndDelete(l);
        l = next;
    }
    if (frozen) g_gameSpeed.m_speed = speed;
    return 1;
}

int32_t LaserInf::onDraw(void* owner) {
    LaserInf* self = static_cast<LaserInf*>(owner);
    if (drawHalted()) return 1;
    // Drawn in list order, oldest first. A cancelled laser waiting for its removal is already
    // hidden.
    for (LaserDataInf* l = self->m_sentinel.m_next; l; l = l->m_next)
        if (l->m_state != LASERST_FINISHED) l->draw();
    return 1;
}
