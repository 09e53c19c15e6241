// The bomb: its frame around the kinds, the card rule, and kinds 1 to 5
// (kind 0 is in bomb_ha.cpp).

#include "game/play/bomb.hpp"

#include "core/screen.hpp"
#include "core/sound.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/effect.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "game/play/game.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"
#include "game/play/rmesh.hpp"

using platform::Vec2;
using platform::Vec3;

// Runs the player's bomb: start() picks one of six kinds from the player type, calc() steps that
// kind until its update returns nonzero, and hitTest() answers how much damage a box takes. Kinds
// 2 to 4 deal damage through hitTest(), while kinds 1 and 5 place damage areas with the player
// object. The kinds share m_timer, m_pos and the main and panel sprites, and several end when the
// main sprite is gone. Bullets and lasers are cleared through the bombCancel helpers, which create
// items only while no card is running.
BombInf* g_bombInf = nullptr;

namespace {

constexpr int32_t kBombLayer = 23;
constexpr int32_t kSeBombStart = 46;
constexpr int32_t kSeBombKind = 51;
constexpr int32_t kSeOrbExplode = 28;
constexpr int32_t kSeKind5 = 31;
constexpr int32_t kSeKind5Blast = 6;
constexpr int32_t kScreenShake = 1;
constexpr int32_t kScreenShakeRamp = 8;
constexpr int32_t kScreenPriority = 70;

// One of these bits is enough to keep an orb from homing on an enemy.
constexpr uint32_t kUntargetable = ENEMY_NO_DAMAGE | ENEMY_INTANGIBLE | ENEMY_FOLLOW_SCROLL | ENEMY_NOT_TARGET;

bool cardRuns() { return g_cardInf && g_cardInf->isRunning(); }

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

float randomAngle() { return g_rand.getFloatSigned() * kPi; }

// What a bomb costs depends on the card's age. Up to timer 59 an active bomb only sets
// CARD_BOMB_USED; from 60 on the bonus is zeroed and both the capturable and the bomb-used bits
// are cleared.
void applyCardBombRule() {
    if (!g_cardInf || !(g_cardInf->m_cardFlags & CARD_RUNNING)) return;
    if (g_cardInf->m_cardTimer.current() >= 60) {
        g_cardInf->m_bonus = 0;
        g_cardInf->m_cardFlags &= ~(CARD_CAPTURABLE | CARD_BOMB_USED);
    } else if (g_bombInf && g_bombInf->isActive()) {
        g_cardInf->m_cardFlags |= CARD_BOMB_USED;
    }
}

void bombCancelRect(const Vec3& centre, const Vec2& size) {
    const int32_t items = cardRuns() ? 0 : 1;
    if (g_bulletInf) g_bulletInf->cancelInRect(centre, size, items);
    if (g_laserInf) g_laserInf->cancelInRect(centre, size, items);
}

void bombCancelCircle(const Vec3& centre, float radius) {
    const int32_t items = cardRuns() ? 0 : 1;
    if (g_bulletInf) g_bulletInf->cancelInCircle(centre, radius, items, 1);
    if (g_laserInf) g_laserInf->cancelInCircle(centre, radius, items, 1);
}

void addEnemyBombCount(int32_t n) {
    if (g_enemyCtrlInf) g_enemyCtrlInf->m_bombCount += n;
}

Vec3 bombPlayerPos() { return g_playerInf ? g_playerInf->m_pos : Vec3{0.0f, 400.0f, 0.0f}; }

// The box is given by its centre and full size, the rectangle by its edges. Touching counts: a box
// 32 wide at x 0 overlaps a rectangle whose left edge is 16.
bool boxOverlapsRect(const Vec3& centre, float width, float height, float left, float top, float right,
                     float bottom) {
    return centre.x - width / 2.0f <= right && centre.x + width / 2.0f >= left && centre.y - height / 2.0f <= bottom &&
           centre.y + height / 2.0f >= top;
}

// ---------------------------------------------------------------------------
// The frame around the kinds

int32_t BombInf::initialize() {
    addCalcTask(&BombInf::onCalc, kCalcPriority, true);
    addDrawTask(&BombInf::onDraw, kDrawPriority, true);
    return 0;
}

BombInf::~BombInf() {
    if (m_active && m_kind == 5) {
        if (g_sprtCtrl) g_sprtCtrl->deleteSprtByHandle(&m_mainSprite);
        // A kind 5 bomb still running when the object is destroyed gives the player 10 power.
        g_gameStateInf.addPower(10);
    }
    if (g_sprtCtrl) {
        g_sprtCtrl->deleteSprtByHandle(&m_mainSprite);
        g_sprtCtrl->deleteSprtByHandle(&m_spareSprite);
        g_sprtCtrl->deleteSprtByHandle(&m_panelSprite);
    }
    // The tasks go before the orbs are freed, so that no calc step can run on freed memory.
    removeTasks();
    if (g_bombInf == this) g_bombInf = nullptr;
    if (m_rmesh) RMeshInf::destroy(m_rmesh);
    m_rmesh = nullptr;
    delete[] m_orbs;
    m_orbs = nullptr;
}

int32_t BombInf::onCalc(void* owner) { return static_cast<BombInf*>(owner)->calc(); }
int32_t BombInf::onDraw(void*) { return 1; }

int32_t BombInf::calc() {
    if (!m_active) return 1;
    int32_t end = 0;
    switch (m_kind) {
    case 0: end = bombType0Update(); break;
    case 1: end = bombType1Update(); break;
    case 2: end = bombType2Update(); break;
    case 3: end = bombType3Update(); break;
    case 4: end = bombType4Update(); break;
    default: end = bombType5Update(); break;
    }
    if (end) {
        m_active = 0;
        return 1;
    }
    // Stepped after the update, so the first update of a bomb sees 0, which the kinds use for
    // their opening step. The call that ends the bomb does not step it.
    m_timer.step();
    return 1;
}

int32_t BombInf::start() {
    if (m_active) return -1;
    // Set before the kind's start function runs, because applyCardBombRule() asks isActive() to
    // decide whether the card was bombed.
    m_active = 1;
    m_timer.set(0);
    const int32_t type = g_gameStateInf.playerType();
    // A player type outside the table falls back to kind 0.
    m_kind = type >= 0 && type < kPlayerTypeCount ? type : 0;
    g_soundCtrl.playSEPan(kSeBombStart, bombPlayerPos().x);
    m_pos = bombPlayerPos();
    switch (m_kind) {
    case 0: bombType0Start(); break;
    case 1: bombType1Start(); break;
    case 2: bombType2Start(); break;
    case 3: bombType3Start(); break;
    case 4: bombType4Start(); break;
    default: bombType5Start(); break;
    }
    return 0;
}

int32_t BombInf::hitTest(const Vec3& centre, float width, float height) {
    if (!m_active) return 0;
    switch (m_kind) {
    case 2: return bombType2HitTest(centre, width, height);
    case 3: return bombType3HitTest(centre, width, height);
    case 4: return bombType4HitTest(centre, width, height);
    // Kinds 1 and 5 end here, since their damage comes from areas added to g_playerInf and would
    // otherwise count twice.
    default: return 0;
    }
}

void BombInf::abort() {
    if (m_active && m_kind == 1) {
        bombType1Abort();
        m_active = 0;
    }
}

// Each kind shown here calls this on its updates, which restarts the count, so the protection runs
// on for the given frames after the last call.
void BombInf::setPlayerInvulnerable(int32_t frames) {
    if (g_playerInf) g_playerInf->m_invulnerableTimer.set(frames);
}

void BombInf::applyCardRule() { applyCardBombRule(); }

void BombInf::createPanelSprite() {
    if (!g_sprtCtrl || !g_frontInf) return;
    g_sprtCtrl->createSprt(kBombLayer, &m_pos, g_frontInf->m_frontAnm, &m_panelSprite, 1, SPRTCREATE_FIELD);
}

void BombInf::createMainSprite(int32_t script) {
    if (!g_sprtCtrl) return;
    g_sprtCtrl->createSprt(kBombLayer, &m_pos, g_sprtCtrl->anim(kPlayerSpriteSlot), &m_mainSprite, script,
                           SPRTCREATE_FIELD);
}

void BombInf::interruptBoth() {
    if (!g_sprtCtrl) return;
    g_sprtCtrl->interruptSprt(m_mainSprite, 1);
    g_sprtCtrl->interruptSprt(m_panelSprite, 1);
}

bool BombInf::mainSpriteGone() const { return !g_sprtCtrl || !g_sprtCtrl->findSprt(m_mainSprite); }

// ---------------------------------------------------------------------------
// Kind 1: eight homing orbs

void BombInf::bombType1Start() {
    applyCardRule();
    addEnemyBombCount(1);
    g_soundCtrl.playSEPan(kSeBombKind, m_pos.x);
    delete[] m_orbs;
    // The orbs begin inactive and are started by the first update. If the allocation fails, the
    // pointer is null and the bomb just protects the player until its time is up.
    m_orbs = new (std::nothrow) BombOrbInf[kBombOrbCount]();
    createPanelSprite();
}

void BombInf::bombOrbStart(BombOrbInf* orb, int32_t index) {
    *orb = BombOrbInf{};
    const Vec3 p = bombPlayerPos();
    if (g_sprtCtrl)
        g_sprtCtrl->createSprt(kBombLayer, &p, g_sprtCtrl->anim(kPlayerSpriteSlot), &orb->m_sprite, 24,
                               SPRTCREATE_FIELD);
    orb->m_active = 1;
    orb->m_timer.set(0);
    orb->m_index = index;
    if (g_playerInf) {
        orb->m_area = g_playerInf->addDamageArea(p, 56.0f, 0.0f, 9999, 10);
        orb->m_area->m_cap = 300;
    }
    orb->m_move.m_flags = MOVE_POLAR;
    orb->m_move.m_vel = p;  // the centre
    orb->m_move.m_radius = 0.0f;
    orb->m_move.m_radiusSpeed = kPi / 64.0f;
    // Spreads the orbs evenly round the circle: index 2 starts at a quarter turn, index 7 at seven
    // eighths.
    orb->m_move.m_angle = static_cast<float>(index) * kPi / 4.0f;
    orb->m_move.m_pos = p;
}

// Moves an orb through three phases. Up to 90 it spirals out round the player, 6 degrees a step;
// then it circles until its own leave time, 90 for orb 0 and 160 for orb 7; after that it flies
// free and homes on an enemy. The changed() test limits these changes to once per timer step.
void BombInf::bombOrbUpdate(BombOrbInf* orb) {
    MoveInf& m = orb->m_move;
    const int32_t t = orb->m_timer.current();
    const int32_t leave = 90 + 10 * orb->m_index;
    if (orb->m_timer.changed()) {
        if (t < 90) {
            m.m_vel = bombPlayerPos();
            m.m_radius += 1.0f;
            m.m_angle = normalizeAngle(m.m_angle + kPi / 30.0f);
        } else if (t < leave) {
            m.m_vel = bombPlayerPos();
            m.m_angle = normalizeAngle(m.m_angle + kPi / 30.0f);
        } else if (t == leave) {
            // Leaving the polar motion, the orb takes its angle and speed from its last step, so
            // it flies off along the circle without a jump.
            m.m_flags &= ~MOVE_POLAR;
            m.m_angle = atan2Float(orb->m_lastStep.y, orb->m_lastStep.x);
            m.m_speed = sqrtFloat(orb->m_lastStep.x * orb->m_lastStep.x + orb->m_lastStep.y * orb->m_lastStep.y);
        } else {
            if (orb->m_target && g_enemyCtrlInf) {
                EnemyInf* e = g_enemyCtrlInf->findById(orb->m_targetId);
                // The target is looked up by id again because the enemy may have gone since the
                // last step. The pointer is compared first, so a null result is never
                // dereferenced.
                if (e != orb->m_target || (e->m_flags & kUntargetable)) orb->m_target = nullptr;
            }
            if (!orb->m_target && g_enemyCtrlInf) {
                orb->m_target = g_enemyCtrlInf->findNearest(m.m_pos, 512.0f);
                if (orb->m_target && (orb->m_target->m_flags & kUntargetable)) orb->m_target = nullptr;
                orb->m_targetId = orb->m_target ? orb->m_target->id() : 0;
            }
            if (orb->m_target) {
                // The speed follows the angle to the target: 45 degrees or more off slows the orb
                // by 0.7 down to 1, less than 15 speeds it up by 0.2 up to 8, and between them it
                // stays. A tenth of the angle is turned each step, so 60 degrees off turns 6 and
                // slows down.
                const float d = normalizeAngle(angleToPoint(m.m_pos, orb->m_target->position()) - m.m_angle);
                if (fabsFloat(d) >= kPi / 4.0f) {
                    m.m_speed -= 0.7f;
                    if (m.m_speed < 1.0f) m.m_speed = 1.0f;
                } else if (fabsFloat(d) < kPi / 12.0f) {
                    m.m_speed += 0.2f;
                    if (m.m_speed > 8.0f) m.m_speed = 8.0f;
                }
                m.m_angle = normalizeAngle(m.m_angle + 0.1f * d);
            } else if (isPointOutsideRect(m.m_pos, 0.0f, 224.0f, 320.0f, 384.0f)) {
                m.m_speed *= 0.9f;
            }
        }
    }
    const Vec3 before = m.m_pos;
    m.calcVelocity();
    m.step();
    if (g_sprtCtrl) g_sprtCtrl->setSprtFieldPosById(orb->m_sprite, m.m_pos);
    orb->m_lastStep = m.m_pos - before;
}

void BombInf::bombOrbExplode(BombOrbInf* orb) {
    g_soundCtrl.playSEPan(kSeOrbExplode, orb->m_move.m_pos.x);
    bombCancelCircle(orb->m_move.m_pos, 128.0f);
    if (g_playerInf) g_playerInf->addDamageArea(orb->m_move.m_pos, 64.0f, 8.0f, 11, 60);
    if (g_sprtCtrl) g_sprtCtrl->interruptSprt(orb->m_sprite, 1);
    orb->m_active = 0;
    // The area belongs to the player object, so the orb only switches it off and drops its
    // pointer.
    if (orb->m_area) orb->m_area->m_flags &= ~DAMAGE_AREA_ACTIVE;
    orb->m_area = nullptr;
    g_soundCtrl.playSEPan(kSeOrbExplode, orb->m_move.m_pos.x);
    ScreenInf::create(kScreenShake, 8, 6, 6, 0, kScreenPriority);
}

void BombInf::bombType1CancelArea() {
    if (!m_orbs) return;
    for (int32_t i = 0; i < kBombOrbCount; ++i)
        if (m_orbs[i].m_active) bombCancelCircle(m_orbs[i].m_move.m_pos, 64.0f);
}

// Used both at the normal end and by abort(). Orbs that have already exploded are inactive and
// skipped, and the null pointer lets a later call pass over the array.
void BombInf::bombType1Finish() {
    if (m_orbs) {
        for (int32_t i = 0; i < kBombOrbCount; ++i)
            if (m_orbs[i].m_active) bombOrbExplode(&m_orbs[i]);
    }
    if (g_sprtCtrl) g_sprtCtrl->interruptSprt(m_panelSprite, 1);
    delete[] m_orbs;
    m_orbs = nullptr;
    ScreenInf::create(kScreenShake, 8, 6, 6, 0, kScreenPriority);
}

int32_t BombInf::bombType1Update() {
    const int32_t t = m_timer.current();
    if (t >= 200) {
        bombType1Finish();
        return 1;
    }
    setPlayerInvulnerable(kBombInvulnerableFrames);
    if (!m_orbs) return 0;
    if (t == 0 && m_timer.changed())
        for (int32_t i = 0; i < kBombOrbCount; ++i) bombOrbStart(&m_orbs[i], i);
    for (int32_t i = 0; i < kBombOrbCount; ++i) {
        BombOrbInf* orb = &m_orbs[i];
        if (!orb->m_active) continue;
        bombOrbUpdate(orb);
        // The area follows its orb until it has dealt 300, the same number as its cap. Then the
        // orb explodes early instead of waiting for the bomb's end at 200.
        if (orb->m_area && orb->m_area->m_dealt < 300) orb->m_area->m_move.m_pos = orb->m_move.m_pos;
        else if (orb->m_area) bombOrbExplode(orb);
        orb->m_timer.step();
    }
    bombType1CancelArea();
    return 0;
}

void BombInf::bombType1Abort() { bombType1Finish(); }

// ---------------------------------------------------------------------------
// Kind 2: three columns up the field

void BombInf::bombType2Start() {
    applyCardRule();
    addEnemyBombCount(1);
    g_soundCtrl.playSEPan(kSeBombKind, m_pos.x);
    createMainSprite(16);
    setPlayerInvulnerable(120);
    ScreenInf::create(kScreenShakeRamp, 3, 60, 240, 30, kScreenPriority);
    createPanelSprite();
    if (g_sprtCtrl) {
        if (SprtInf* s = g_sprtCtrl->findSprt(m_panelSprite)) {
            s->setAlpha(224);
            // Puts the same 224 into the top byte of the second colour and keeps its lower 24
            // bits.
            s->m_color2 = (s->m_color2 & 0x00FFFFFFu) | (224u << 24);
        }
    }
}

// Three nested columns 32, 128 and 256 wide. The wider a column is, the higher it begins: 32 below
// m_pos, level with it, and 32 above it.
void BombInf::bombType2CancelArea() {
    bombCancelRect({m_pos.x, m_pos.y - 208.0f, 0.0f}, {32.0f, 480.0f});
    bombCancelRect({m_pos.x, m_pos.y - 224.0f, 0.0f}, {128.0f, 448.0f});
    bombCancelRect({m_pos.x, m_pos.y - 240.0f, 0.0f}, {256.0f, 416.0f});
}

int32_t BombInf::bombType2Update() {
    setPlayerInvulnerable(kBombInvulnerableFrames);
    if (mainSpriteGone()) {
        if (g_sprtCtrl) g_sprtCtrl->interruptSprt(m_panelSprite, 1);
        return 1;
    }
    if (m_timer.current() > 300) {
        interruptBoth();
        if (g_playerInf) g_playerInf->m_speedMultiplier = 1.0f;
        return 1;
    }
    if (g_playerInf) g_playerInf->m_speedMultiplier = 0.2f;
    // Kind 2 follows the player. m_pos is updated before the clearing below, so that the sprite,
    // the cleared columns and the hit test agree.
    m_pos = bombPlayerPos();
    if (g_sprtCtrl) g_sprtCtrl->setSprtFieldPosById(m_mainSprite, m_pos);
    bombType2CancelArea();
    return 0;
}

// Damage is given only on a new timer value divisible by 4, and the columns add up. An enemy 100
// above the player on the centre line takes 30 + 20 + 20 = 70, while one 24 wide and 40 to the
// side misses the inner column and takes 40.
int32_t BombInf::bombType2HitTest(const Vec3& centre, float width, float height) {
    if (!m_timer.changed() || m_timer.current() % 4 != 0) return 0;
    const float x = m_pos.x, y = m_pos.y;
    int32_t damage = 0;
    if (boxOverlapsRect(centre, width, height, x - 16.0f, y - 480.0f, x + 16.0f, y + 32.0f)) damage += 30;
    if (boxOverlapsRect(centre, width, height, x - 64.0f, y - 448.0f, x + 64.0f, y)) damage += 20;
    if (boxOverlapsRect(centre, width, height, x - 128.0f, y - 416.0f, x + 128.0f, y - 32.0f)) damage += 20;
    return damage;
}

// ---------------------------------------------------------------------------
// Kind 3: a line sweeping up the field

void BombInf::bombType3Start() {
    applyCardRule();
    addEnemyBombCount(1);
    g_soundCtrl.playSEPan(kSeBombKind, m_pos.x);
    createMainSprite(24);
    ScreenInf::create(kScreenShakeRamp, 2, 60, 120, 30, kScreenPriority);
    createPanelSprite();
}

// The line's height in the field: 448, the bottom, until 30, then up to 0 at 90. At 60 it stands
// at 224.
float BombInf::bombType3Line() const {
    const int32_t t = m_timer.current();
    if (t < 30) return 448.0f;
    if (t < 90) return 448.0f - static_cast<float>(t - 30) * 448.0f / 60.0f;
    return 0.0f;
}

void BombInf::bombType3CancelArea() {
    const float line = bombType3Line();
    // Covers everything from the line down to 448. With the line at 224 the centre is 336 and the
    // height 224.
    bombCancelRect({0.0f, (line + 448.0f) / 2.0f, 0.0f}, {384.0f, 448.0f - line});
}

int32_t BombInf::bombType3Update() {
    setPlayerInvulnerable(kBombInvulnerableFrames);
    if (mainSpriteGone()) return 1;
    const int32_t t = m_timer.current();
    if (t < 160) {
        if (t >= 30) bombType3CancelArea();
        return 0;
    }
    interruptBoth();
    // With the handle at 0 the next update finds no main sprite and ends the bomb. This update
    // still returns 0, so kind 3 stays active for one more step.
    m_mainSprite = 0;
    return 0;
}

int32_t BombInf::bombType3HitTest(const Vec3& centre, float, float) {
    if (m_timer.current() < 30) return 0;
    // Only the enemy's centre counts, not its size, and the damage is given on each call from 30
    // on.
    return centre.y >= bombType3Line() ? 16 : 0;
}

// ---------------------------------------------------------------------------
// Kind 4: the whole field

void BombInf::bombType4Start() {
    applyCardRule();
    addEnemyBombCount(1);
    g_soundCtrl.playSEPan(kSeBombKind, m_pos.x);
    createMainSprite(19);
    ScreenInf::create(kScreenShakeRamp, 2, 180, 60, 1, kScreenPriority);
    createPanelSprite();
}

// The rectangle is centred on the field, covering x from -192 to 192 and y from 0 to 448.
void BombInf::bombType4CancelArea() { bombCancelRect({0.0f, 224.0f, 0.0f}, {384.0f, 448.0f}); }

int32_t BombInf::bombType4Update() {
    setPlayerInvulnerable(kBombInvulnerableFrames);
    if (mainSpriteGone()) return 1;
    // From 240 on the clearing stops, and the handle set to 0 below lets the next update end the
    // bomb, as in kind 3.
    if (m_timer.current() < 240) {
        bombType4CancelArea();
        return 0;
    }
    interruptBoth();
    m_mainSprite = 0;
    g_soundCtrl.playSE(kSeBombStart);
    return 0;
}

int32_t BombInf::bombType4HitTest(const Vec3& centre, float, float) { return centre.y >= 0.0f ? 14 : 0; }

// ---------------------------------------------------------------------------
// Kind 5: a growing blast where the bomb began

void BombInf::bombType5Start() {
    applyCardRule();
    addEnemyBombCount(1);
    g_soundCtrl.playSEPan(kSeKind5, m_pos.x);
    createMainSprite(21);
    createPanelSprite();
}

// The radius grows slowly to 64, jumps out to 480 within 20 steps and then stays. It is 40 at
// timer 90, 272 at 190 and 480 from 200 on. The centre stays where the bomb began, as kind 5 does
// not update m_pos.
void BombInf::bombType5CancelArea() {
    const int32_t t = m_timer.current();
    float r;
    if (t < 180) r = 16.0f + static_cast<float>(t) * 48.0f / 180.0f;
    else if (t < 200) r = 64.0f + static_cast<float>(t - 180) * 416.0f / 20.0f;
    else r = 480.0f;
    bombCancelCircle(m_pos, r);
}

int32_t BombInf::bombType5Update() {
    setPlayerInvulnerable(kBombInvulnerableFrames);
    SprtInf* main = g_sprtCtrl ? g_sprtCtrl->findSprt(m_mainSprite) : nullptr;
    if (!main) {
        if (g_sprtCtrl) g_sprtCtrl->interruptSprt(m_panelSprite, 1);
        return 1;
    }
    const int32_t t = m_timer.current();
    // Keeps the two damage areas and the blast sound to one each, even if the timer holds 0 or 180
    // for several frames.
    const bool stepped = m_timer.changed();
    if (t == 0 && stepped && g_playerInf) g_playerInf->addDamageArea(m_pos, 16.0f, 16.0f / 45.0f, 180, 13);
    if (t == 180 && stepped) {
        g_soundCtrl.playSE(kSeKind5Blast);
        ScreenInf::create(kScreenShakeRamp, 4, 1, 60, 10, kScreenPriority);
        if (g_playerInf) g_playerInf->addDamageArea(m_pos, 80.0f, 20.0f, 100, 80);
    }
    // Adds one line effect per update from 30 on. Before 250 it lies in a random direction from
    // the centre, no farther than the main sprite's current x scale, so the spread follows the
    // sprite's growth. Later ones fall anywhere in the field.
    if (t >= 30) {
        Vec3 at;
        if (t < 250) {
            const float dist = g_rand.getFloat() * main->m_scale.x;
            const platform::Vec2 off = polarToXY(randomAngle(), dist);
            at = {m_pos.x + off.x, m_pos.y + off.y, 0.0f};
        } else {
            at = {g_rand.getFloat() * 384.0f - 192.0f, g_rand.getFloat() * 448.0f, 0.0f};
        }
        // The line effect works in screen coordinates.
        EffectPointArg arg{fieldToScreen(at)};
        int32_t id = 0;
        EffectInf::spawn(&id, EFFECT_LINE2, &arg);
        if (g_sprtCtrl) {
            // The sprite may be missing, so it is looked up before its blend bits are replaced
            // with mode 1. The other flags are kept.
            if (SprtInf* s = g_sprtCtrl->findSprt(id))
                s->m_flags = (s->m_flags & ~SPRT_BLEND_MASK) | (1u << SPRT_BLEND_SHIFT);
        }
    }
    if (t < 400) {
        bombType5CancelArea();
    } else {
        // From 400 on both sprites are interrupted and the handle is dropped, so the next update
        // takes the path without a main sprite and returns 1.
        interruptBoth();
        m_mainSprite = 0;
    }
    return 0;
}
