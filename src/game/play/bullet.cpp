// The bullet records and the bullet manager's life cycle, update and
// drawing. The type table is in bullet_type.cpp, shooting in
// bullet_shoot.cpp, the effect commands in bullet_effect.cpp, the cancels in
// bullet_cancel.cpp.

#include "game/play/bullet.hpp"

#include "core/sound.hpp"
#include "game/play/game.hpp"
#include "game/play/player.hpp"

BulletInf* g_bulletInf = nullptr;

// Picks the sprite from the owning bullet's type and colour; without an owner the index k passes
// through unchanged.
int32_t bulletSpriteHook(void* owner, SprtInf*, int32_t k) {
    const BulletDataInf* bullet = static_cast<const BulletDataInf*>(owner);
    if (!bullet) return k;
    return bulletTypeSprite(bullet->m_type, bullet->m_color, k);
}

// ---------------------------------------------------------------------------
// Records

void BulletDataInf::free() {
    // Only the state and the age change. The id, sprite and m_next keep their old values, so code
    // that reads a record must check its state first.
    ++s_freeings;
    m_state = BULLETSTATE_FREE;
    m_age.set(0);
}

void BulletDataInf::clear() {
    ++s_freeings;
    m_sprite.zeroFill();
    m_flags = 0;
    m_protection = 0;
    m_pos = {};
    m_velocity = {};
    m_speed = m_angle = 0;
    m_hitWidth = m_hitHeight = 0;
    m_age = TimerInf{};
    m_id = 0;
    m_grace = 0;
    m_cancelScript = 0;
    m_activeEffects = 0;
    m_state = BULLETSTATE_FREE;
    m_next = nullptr;
    m_transitionSound = 0;
    m_effectCursor = 0;
    m_layer = 0;
    for (ExEffectInf& e : m_effects) e = ExEffectInf{};
    for (ExEffectSlotInf& s : m_slots) s = ExEffectSlotInf{};
    m_moveTo = InterpInf<platform::Vec3>{};
    m_type = m_color = 0;
}

// Movement reads m_velocity alone, so a change of m_angle or m_speed has no effect until this
// runs. It also drops any z velocity.
void BulletDataInf::updateVelocity() {
    const platform::Vec2 v = polarToXY(m_angle, m_speed);
    m_velocity = {v.x, v.y, 0.0f};
}

// ---------------------------------------------------------------------------
// The manager's life cycle

int32_t BulletInf::initialize() {
    // The condition also stores the animation in m_anim, which the cancel sprites and both
    // clean-up paths use later.
    if (!g_sprtCtrl || !(m_anim = g_sprtCtrl->preloadAnim(kBulletAnimSlot, "bullet.anm"))) {
        g_log.printError("Enemy bullet data not found. Data is corrupt.\r\n");
        return -1;
    }
    m_cursor = m_records;
    sentinel()->m_state = BULLETSTATE_SENTINEL;
    if (!addCalcTask(&BulletInf::onCalc, kCalcPriority) || !addDrawTask(&BulletInf::onDraw, kDrawPriority)) return -1;
    return 0;
}

BulletInf::~BulletInf() {
    removeTasks();
    if (g_sprtCtrl && m_anim) g_sprtCtrl->deleteSprtsOfAnim(m_anim);
}

void BulletInf::clearAll() {
    if (g_sprtCtrl && m_anim) g_sprtCtrl->deleteSprtsOfAnim(m_anim);
    for (BulletDataInf& b : m_records) b.clear();
    m_cursor = m_records;
    // The loop has put every record in the free state, so the sentinel mark must be set again
    // after it.
    sentinel()->m_state = BULLETSTATE_SENTINEL;
}

// Returns a weighted sum, not a plain count. A bullet counts when at least one corner of its hit
// box lies within the radius; free and cancelling bullets are left out.
int32_t BulletInf::countNear(const platform::Vec3& point, float radius) const {
    const float r2 = radius * radius;
    int32_t count = 0;
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        const BulletDataInf& b = m_records[i];
        if (b.m_state == BULLETSTATE_FREE || b.m_state == BULLETSTATE_CANCELLING) continue;
        const float hw = b.m_hitWidth / 2.0f, hh = b.m_hitHeight / 2.0f;
        bool near = false;
        // Bit 0 of corner picks the right or left side and bit 1 the bottom or top, so corner 2 is
        // at -hw, +hh.
        for (int corner = 0; corner < 4 && !near; ++corner) {
            const float dx = b.m_pos.x + ((corner & 1) ? hw : -hw) - point.x;
            const float dy = b.m_pos.y + ((corner & 2) ? hh : -hh) - point.y;
            near = dx * dx + dy * dy <= r2;
        }
        if (!near) continue;
        const SprtDataInf* sprite = b.m_sprite.m_sprite;
        if (!sprite) continue;
        // The weight follows the sprite's width, not the hit box. One bullet 16 wide and two 32
        // wide give 1 + 4 + 4 = 9; one wider than 64 adds nothing.
        if (sprite->m_width <= 16.0f) count += 1;
        else if (sprite->m_width <= 32.0f) count += 4;
        else if (sprite->m_width <= 64.0f) count += 10;
    }
    return count;
}

BulletDataInf* BulletInf::findById(int32_t id) {
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        BulletDataInf& b = m_records[i];
        // The state test is needed because a freed record keeps its old id and would otherwise
        // still match.
        if ((b.m_state == BULLETSTATE_LIVE || b.m_state == BULLETSTATE_SPAWNING) && b.m_id == id) return &b;
    }
    return nullptr;
}

// The type indexes the type table directly, so it must be a valid entry. The sprite itself is not
// touched here.
void BulletInf::setBulletType(BulletDataInf* b, int32_t type, int32_t color) {
    b->m_type = static_cast<int16_t>(type);
    b->m_color = static_cast<int16_t>(color);
    b->m_hitWidth = b->m_hitHeight = bulletTypeHitSize(type);
    b->m_cancelScript = bulletCancelScript(type, color);
    // Cleared first so that a bullet changed from a round type to another does not keep the circle
    // test in collide().
    b->m_flags &= ~BULLET_ROUND;
    if (g_bulletTypeTable[type].m_cancelClass == BULLETCLASS_ROUND) b->m_flags |= BULLET_ROUND;
}

void BulletInf::spawnCancelSprite(const BulletDataInf* b, int32_t script, uint32_t tint, bool tinted) {
    if (script < 0 || !g_sprtCtrl) return;
    const platform::Vec3 screen = fieldToScreen(b->m_pos);
    int32_t id = 0;
    // Held until the function returns, so creating the sprite, finding it and tinting it happen
    // under one lock.
    MotherLock guard(LOCK_SPRITE);
    g_sprtCtrl->createSprt(kBulletCancelLayer, &screen, m_anim, &id, script, 0);
    if (tinted) {
        if (SprtInf* s = g_sprtCtrl->findSprt(id)) s->m_color = tint;
    }
}

// ---------------------------------------------------------------------------
// The calc task

namespace {

// Game-object flags the bullets follow.
constexpr uint32_t kGameNoCalc = 0x1 | 0x4;
// Both bits must be set for a freeze, hence the comparison with the whole mask; 0x2 alone does not
// stop the bullets. For kGameNoCalc either bit is enough.
constexpr uint32_t kGameFreezeBullets = 0x2 | 0x400;
constexpr uint32_t kGameNoDraw = 0x4;

}  // namespace

int32_t BulletInf::onCalc(void* owner) { return static_cast<BulletInf*>(owner)->calc(); }
int32_t BulletInf::onDraw(void* owner) { return static_cast<BulletInf*>(owner)->draw(); }

int32_t BulletInf::calc() {
    // Leaving before the lists are reset keeps those of the last calc, so draw() can still show
    // the bullets while flag 0x1 holds the game.
    if (g_gameInf && (g_gameInf->m_flags & kGameNoCalc)) return CHAIN_NEXT;
    for (int32_t l = 0; l < kBulletLayerCount; ++l) m_listHead[l] = m_listTail[l] = nullptr;
    m_listedCount = 0;
    const bool frozen = g_gameInf && (g_gameInf->m_flags & kGameFreezeBullets) == kGameFreezeBullets;
    m_effectStepsLeft = kEffectStepsPerFrame;
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        BulletDataInf* b = &m_records[i];
        if (b->m_state == BULLETSTATE_FREE) continue;
        // A frozen bullet skips its update but is still linked for drawing, and its age still
        // steps. A bullet freed by its update is not linked.
        if (!frozen && updateBullet(b)) continue;
        int32_t l = b->m_layer;
        // An out-of-range layer is drawn with layer 0; the record's own m_layer stays as it is.
        if (l < 0 || l >= kBulletLayerCount) l = 0;
        b->m_next = nullptr;
        // Appending at the tail keeps pool order within a layer, and draw() walks the list in that
        // order.
        if (m_listTail[l]) m_listTail[l]->m_next = b;
        else m_listHead[l] = b;
        m_listTail[l] = b;
        ++m_listedCount;
        b->m_age.step();
    }
    // Patterns enemies fire before the next calc start with a full budget.
    m_effectStepsLeft = kEffectStepsPerFrame;
    return CHAIN_NEXT;
}

// Returns true when the record was freed, which tells calc() not to link it.
bool BulletInf::updateBullet(BulletDataInf* b) {
    if (b->m_flags & BULLET_FREE_NEXT) {
        b->free();
        return true;
    }
    const float gs = g_gameSpeed.m_speed;
    bool freed = false;
    switch (b->m_state) {
    case BULLETSTATE_SPAWNING:
        // A spawning bullet moves at half speed: velocity 4 at game speed 1 gives 2 per frame.
        b->m_pos.x += b->m_velocity.x * gs * 0.5f;
        b->m_pos.y += b->m_velocity.y * gs * 0.5f;
        b->m_pos.z += b->m_velocity.z * gs * 0.5f;
        if (b->m_age.current() >= 8 && (b->m_flags & BULLET_COLLIDES)) collide(b);
        // The state is tested again because collide() may just have cancelled the bullet. On the
        // frame it goes live it also runs the full live step, so velocity 4 moves it 2 + 4 = 6.
        // Either branch reaches finishUpdate once.
        if (b->m_state == BULLETSTATE_SPAWNING && b->m_sprite.m_i0 != 0) {
            b->m_state = BULLETSTATE_LIVE;
            liveSequence(b, freed);
        } else {
            finishUpdate(b, freed);
        }
        break;
    case BULLETSTATE_LIVE: liveSequence(b, freed); break;
    case BULLETSTATE_CANCELLING:
        // A cancelled bullet drifts on at half speed without colliding, until finishUpdate frees
        // it when its script ends or it leaves the field.
        b->m_pos.x += b->m_velocity.x * gs * 0.5f;
        b->m_pos.y += b->m_velocity.y * gs * 0.5f;
        b->m_pos.z += b->m_velocity.z * gs * 0.5f;
        finishUpdate(b, freed);
        break;
    default: finishUpdate(b, freed); break;
    }
    return freed;
}

void BulletInf::liveSequence(BulletDataInf* b, bool& freed) {
    // Effects: a finished effect lets the dispatcher start the next command
    // in the same frame, through a jump back as well. Once the dispatcher
    // stops starting effects the loop ends when the running ones stop
    // finishing.
    ExEffectRun run;
    for (;;) {
        // Most bullets have no list or are past its end.
        if (b->m_effectCursor >= 0 && b->m_effectCursor < kExEffectCount) runDispatcher(b, run);
        // An effect may have cancelled the bullet, and with no active effect there is nothing left
        // to run.
        if (b->m_state != BULLETSTATE_LIVE || b->m_activeEffects == 0) break;
        if (runEffectHandlers(b) == 0) break;
        run.progressed();
    }
    const float gs = g_gameSpeed.m_speed;
    // Moves after the effects, so a velocity they change counts in the same frame.
    b->m_pos.x += b->m_velocity.x * gs;
    b->m_pos.y += b->m_velocity.y * gs;
    b->m_pos.z += b->m_velocity.z * gs;
    // A bullet an effect cancelled this frame no longer collides.
    if ((b->m_flags & BULLET_COLLIDES) && b->m_state == BULLETSTATE_LIVE) collide(b);
    finishUpdate(b, freed);
}

void BulletInf::collide(BulletDataInf* b) {
    // A round bullet passes only m_hitWidth; setBulletType gives both sides the same size.
    const int32_t r = (b->m_flags & BULLET_ROUND) ? hitTestPlayerCircle(b->m_pos, b->m_hitWidth)
                                                   : hitTestPlayerRect(b->m_pos, b->m_hitWidth, b->m_hitHeight);
    if (r == 1) {
        // Result 1 is a hit. The record is not freed here, so that its sprite can play on in the
        // cancelling state; a cancel script of -1 means no extra sprite.
        b->m_state = BULLETSTATE_CANCELLING;
        b->m_sprite.m_pendingInterrupt = 1;
        if (b->m_cancelScript != -1) spawnCancelSprite(b, b->m_cancelScript, 0, false);
    } else if (r == 2 && !(b->m_flags & BULLET_GRAZED)) {
        // Result 2 is a graze, and the flag lets each bullet score it only once.
        addGraze(&b->m_pos);
        b->m_flags |= BULLET_GRAZED;
    }
}

// Steps 5 to 7 of an update: the edges, the counters, the animation.
void BulletInf::finishUpdate(BulletDataInf* b, bool& freed) {
    // A bullet that has left the field is freed at once, without running its counters or script.
    if (edgeStep(b)) {
        b->free();
        freed = true;
        return;
    }
    countDownProtection(b->m_protection);
    if (b->m_grace > 0) --b->m_grace;
    // A non-zero result ends the bullet.
    if (b->m_sprite.runScript() != 0) {
        b->free();
        freed = true;
    }
}

// True when the bullet left the field for good.
bool BulletInf::edgeStep(BulletDataInf* b) {
    const SprtDataInf* sprite = b->m_sprite.m_sprite;
    if (!sprite) return false;
    // Wrapping comes before the edge test, so a bullet it moves back into the field is not culled.
    if (b->m_activeEffects & (EXEFFECT_WRAP_X | EXEFFECT_WRAP_Y)) runWrapEffects(b);
    if ((b->m_activeEffects & EXEFFECT_KEEP_ALIVE) || b->m_grace >= 1) return false;
    const float hw = sprite->m_width / 2.0f, hh = sprite->m_height / 2.0f;
    // The whole sprite must be outside, not just its centre: one 32 wide goes on the left only
    // once x is 16 or more past the edge.
    return b->m_pos.x + hw <= kBulletFieldLeft || b->m_pos.x - hw >= kBulletFieldRight || b->m_pos.y + hh <= kBulletCullTop ||
           b->m_pos.y - hh >= kBulletFieldBottom;
}

// ---------------------------------------------------------------------------
// The draw task

int32_t BulletInf::draw() {
    if (g_gameInf && (g_gameInf->m_flags & kGameNoDraw)) return CHAIN_NEXT;
    if (!g_sprtCtrl) return CHAIN_NEXT;
    for (int32_t l = 0; l < kBulletLayerCount; ++l) {
        for (BulletDataInf* b = m_listHead[l]; b; b = b->m_next) {
            SprtInf& s = b->m_sprite;
            // The sprite position is derived anew from the field position on every draw, so
            // changes belong in the bullet's m_pos.
            s.m_pos = fieldToScreen(b->m_pos);
            if (s.m_flags & SPRT_TURN_WITH_OWNER) {
                // The sprite is turned a quarter turn from the flight angle: angle 0 gives pi/2.
                // The dirty flag goes with every change of the angle.
                s.m_angle.z = normalizeAngle(b->m_angle + kPi / 2.0f);
                s.m_flags |= SPRT_ROTATION_DIRTY;
            }
            g_sprtCtrl->drawSprt(&s);
        }
    }
    return CHAIN_NEXT;
}
