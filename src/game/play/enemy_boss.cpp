// The boss behaviours: native routines over the enemy's script variables
// (I0-I3, F0-F3) and its frame counter.
#include "game/play/enemy_boss.hpp"

#include <cmath>
#include <cstring>

#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/enemy_shoot.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"

using platform::Vec3;

namespace {

EnemyInf* theBoss() { return g_enemyCtrlInf != nullptr ? g_enemyCtrlInf->m_boss[0] : nullptr; }

SprtInf* mainSprite(EnemyInf* e) { return g_sprtCtrl != nullptr ? g_sprtCtrl->findSprt(e->m_sprites[0]) : nullptr; }

bool isLive(const BulletDataInf& b) { return b.m_state == BULLETSTATE_LIVE; }

// A shooter set up the way behaviours 3 and 5 fire: one bullet straight
// along its angle.
void setupSingleShot(BulletShooterInf& sh, int16_t type) {
    sh = BulletShooterInf{};
    sh.m_type = type;
    sh.m_color = 0;
    sh.m_ways = 1;
    sh.m_rows = 1;
    sh.m_aimMode = AIM_FAN;
    sh.m_flags = 0x83;
    sh.m_shotSound = 22;
    sh.m_transitionSound = 40;
}

// The origin of a laser: a line or infinite laser keeps it in its block.
Vec3 laserOrigin(LaserDataInf* l) {
    if (l->m_kind == LASER_LINE) return static_cast<LaserLineInf*>(l)->m_block.m_origin;
    if (l->m_kind == LASER_INFINITE) return static_cast<LaserInfiniteInf*>(l)->m_block.m_origin;
    return l->m_pos;
}

template <class Fn>
void forEachLaser(Fn fn) {
    if (g_laserInf == nullptr) return;
    for (LaserDataInf* l = g_laserInf->first(); l != nullptr && l != &g_laserInf->m_sentinel;) {
        LaserDataInf* next = l->m_next;
        fn(l);
        l = next;
    }
}

// 1: bullets near the enemy are pulled toward it.
int32_t bulletAttraction(EnemyInf* e) {
    if (g_bulletInf == nullptr) return 0;
    const Vec3& p = e->position();
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        BulletDataInf& b = g_bulletInf->m_records[i];
        if (!isLive(b)) continue;
        const float dx = p.x - b.m_pos.x;
        const float dy = p.y - b.m_pos.y;
        const float d = sqrtFloat(dx * dx + dy * dy);
        if (!(d < 128.0f) || d == 0.0f) continue;
        const float pull = (128.0f - d) / 4800.0f;
        b.m_velocity.x += dx / d * pull;
        b.m_velocity.y += dy / d * pull;
        b.m_angle = atan2Float(b.m_velocity.y, b.m_velocity.x);
    }
    return 0;
}

// 2: the points of a boss's counter, awarded while I0 is 1 and shown.
constexpr int32_t kPointTable[15] = {100, 100, 100, 50, 150, 100, 100, 50, 50, 100, 150, 100, 100, 50, 300};
constexpr int32_t kPointCount = 15;

int32_t pointDisplay(EnemyInf* e) {
    EnemyInf* boss = theBoss();
    if (boss == nullptr) return 0;
    if (e->m_i[0] == 1) {
        e->m_i[1] = boss->m_i[3];
        boss->m_i[3] = wrapAdd(boss->m_i[3], 1);
        if (boss->m_i[3] >= kPointCount) boss->m_i[3] = 0;
        if (e->m_i[1] >= 0 && e->m_i[1] < kPointCount) g_gameStateInf.addScore(kPointTable[e->m_i[1]]);
    }
    // Scripts own I1 and I3: an index outside the table shows nothing.
    if (e->m_i[1] < 0 || e->m_i[1] >= kPointCount || g_asciiInf == nullptr) return 0;
    AsciiInf* text = g_asciiInf;
    const uint32_t color = text->m_color;
    const platform::Vec2 scale = text->m_scale;
    const int32_t camera = text->m_camera;
    const int32_t shadow = text->m_shadow;
    text->m_color = 0xd0ffffffu;
    text->m_scale = {2.0f, 2.0f};
    const Vec3 at = {e->position().x + 224.0f, e->position().y + 16.0f, 0.0f};
    text->addFormatText(at, "%d", kPointTable[e->m_i[1]]);
    text->m_color = color;
    text->m_scale = scale;
    text->m_camera = camera;
    text->m_shadow = shadow;
    return 0;
}

// 3: every laser breaks into bullets that fly out to its two side lines.
int32_t lasersToBullets(EnemyInf* e) {
    EnemyShooterSetInf* set = e->shooters();
    if (set == nullptr || g_bulletInf == nullptr || g_laserInf == nullptr) return 0;
    BulletShooterInf& sh = set->m_slots[0].m_shooter;
    setupSingleShot(sh, 23);
    sh.m_effects[0] = {0.0f, 0.0f, 1200, 0, EXEFFECT_PROTECT, 0};
    sh.m_effects[1] = {0.0f, 0.0f, 180, 0, EXEFFECT_KEEP_ALIVE, 1};
    sh.m_effects[2] = {0.0f, 0.0f, 180, 9, EXEFFECT_MOVE_TO, 1};
    sh.m_effects[3] = {0.0f, 0.0f, 0, 0, EXEFFECT_CANCEL, 0};
    const float alpha = 3.0f * kPi / 16.0f;
    forEachLaser([&](LaserDataInf* l) {
        if (l->m_state == LASERST_FINISHED || l->m_removeMark != 0) return;
        const Vec3 origin = laserOrigin(l);
        const float length = l->m_length;
        // A length from data could be huge: no laser yields more bullets
        // than the pool holds.
        int32_t step = 0;
        for (float walked = 0.0f; walked < length && step < kBulletPoolSize; walked += 14.0f, ++step) {
            const Vec3 at = {l->m_pos.x + cosFloat(l->m_angle) * walked, l->m_pos.y + sinFloat(l->m_angle) * walked, 0.0f};
            // The point of the same distance from the origin on the side line.
            const float side = (step % 2 == 0) ? alpha : -alpha;
            const float dx = at.x - origin.x;
            const float dy = at.y - origin.y;
            const float r = sqrtFloat(dx * dx + dy * dy);
            const float a = atan2Float(dy, dx) + side;
            sh.m_effects[2].m_a = origin.x + cosFloat(a) * r;
            sh.m_effects[2].m_b = origin.y + sinFloat(a) * r;
            sh.m_effects[9] = {normalizeAngle(l->m_angle + alpha), l->m_speed, step == 0 ? 1 : 0, 0, 0, 0};
            sh.m_effects[10] = {origin.x, origin.y, 0, 0, 0, 0};
            sh.m_origin = at;
            sh.m_angle1 = l->m_angle;
            g_bulletInf->shoot(sh);
        }
        l->cancel(0, 0);
    });
    return 0;
}

// 4: bullets marked by behaviour 3 become line lasers again.
int32_t bulletsToLasers(EnemyInf*) {
    if (g_bulletInf == nullptr || g_laserInf == nullptr) return 0;
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        BulletDataInf& b = g_bulletInf->m_records[i];
        if (!isLive(b) || b.m_effects[9].m_c != 1) continue;
        if (g_laserInf->count() >= LaserInf::kMaxLasers) break;
        LaserParamInf block{.line = LaserLineParamInf{}};
        LaserLineParamInf& l = block.line;
        l.m_origin = b.m_pos;
        l.m_angle = b.m_effects[9].m_a;
        l.m_fullLength = 128.0f;
        l.m_initialLength = 128.0f;
        l.m_travelLimit = 0.0f;
        l.m_width = 14.0f;
        l.m_distance = 0.0f;
        l.m_flags = 0x1;
        l.m_type = 7;
        l.m_colour = 6;
        l.m_spawnSound = 19;
        l.m_transitionSound = -1;
        l.m_effects[0] = {0.0f, 0.0f, 1200, 0, EXEFFECT_PROTECT, 0};
        const int32_t id = g_laserInf->spawn(block, LASER_LINE);
        if (LaserDataInf* made = g_laserInf->findById(id); made != nullptr && made->m_kind == LASER_LINE)
            static_cast<LaserLineInf*>(made)->m_block.m_origin = {b.m_effects[10].m_a, b.m_effects[10].m_b, 0.0f};
    }
    return 0;
}

// 5: lasers older than I0 frames break up into bullets every F0 pixels.
int32_t laserBreakUp(EnemyInf* e) {
    EnemyShooterSetInf* set = e->shooters();
    if (set == nullptr || g_bulletInf == nullptr || g_laserInf == nullptr) return 0;
    BulletShooterInf& sh = set->m_slots[7].m_shooter;
    setupSingleShot(sh, 7);
    const float step = e->m_f[0];
    // A step that is not positive (or NaN) would never reach the end.
    if (!(step > 0.0f)) return 0;
    forEachLaser([&](LaserDataInf* l) {
        if (l->m_state == LASERST_FINISHED || l->m_removeMark != 0 || l->m_age.current() < e->m_i[0]) return;
        const float length = l->m_length;
        // A tiny step or a huge length ends with the pool's worth of bullets.
        int32_t n = 0;
        for (float walked = 0.0f; walked < length && n < kBulletPoolSize; walked += step, ++n) {
            sh.m_origin = {l->m_pos.x + cosFloat(l->m_angle) * walked, l->m_pos.y + sinFloat(l->m_angle) * walked, 0.0f};
            sh.m_angle1 = l->m_angle + g_rand.getFloatSigned() * kPi / 56.0f;
            sh.m_speed1 = e->m_f[1] + g_rand.getFloat();
            g_bulletInf->shoot(sh);
        }
        l->cancel(0, 0);
    });
    return 0;
}

// 6: the main sprite stretches to the bullet with id I2; without it the
// enemy goes after 20 frames.
int32_t tether(EnemyInf* e) {
    BulletDataInf* b = g_bulletInf != nullptr && e->m_i[2] != 0 ? g_bulletInf->findById(e->m_i[2]) : nullptr;
    if (b == nullptr) return e->m_timer.current() >= 20 ? 1 : 0;
    if (SprtInf* s = mainSprite(e)) {
        const float dx = b->m_pos.x - e->position().x;
        const float dy = b->m_pos.y - e->position().y;
        s->m_width = sqrtFloat(dx * dx + dy * dy);
    }
    return 0;
}

// Damage 1: player shots hitting points along the ring the main sprite draws.
int32_t arcDamage(EnemyInf* e) {
    SprtInf* s = mainSprite(e);
    if (s == nullptr || g_playerInf == nullptr) return 0;
    const int32_t life = e->m_lifeInf.m_life;
    const int32_t maxLife = e->m_lifeInf.m_maxLife;
    const float a = (maxLife != 0 ? static_cast<float>(life) * (15.0f * kPi / 8.0f) / static_cast<float>(maxLife) : 0.0f) +
                    kPi / 8.0f;
    s->setRotationX(a);
    float angle = normalizeAngle(s->m_angle.z - a / 2.0f + a / 64.0f);
    const float r = s->m_scale.y;
    int32_t total = 0;
    for (int k = 0; k < 31; ++k) {
        const Vec3 at = {e->position().x + cosFloat(angle) * r, e->position().y + sinFloat(angle) * r, 0.0f};
        total += collidePlayerShots(at, 16.0f, 16.0f);
        angle = normalizeAngle(angle + a / 32.0f);
    }
    return softenArcDamage(total);
}

// Collision 1: a circle in front of the enemy and a beam along its sprite.
int32_t beamCollision(EnemyInf* e) {
    if (g_playerInf == nullptr) return 0;
    SprtInf* s = mainSprite(e);
    const float angle = s != nullptr ? s->m_angle.z : 0.0f;
    const Vec3& p = e->position();
    const Vec3 head = {p.x + cosFloat(angle) * 24.0f, p.y + sinFloat(angle) * 24.0f, 0.0f};
    const bool graze = (e->m_flags & ENEMY_GRAZE) != 0 && e->m_timer.current() % 3 == 0;
    if (hitTestPlayerCircle(head, 40.0f) == 2 && graze) addGraze(&g_playerInf->m_pos);
    if (hitTestPlayerBeam(p, angle, e->m_f[0], e->m_f[1]) == 2 && graze) addGraze(&g_playerInf->m_pos);
    return 0;
}

constexpr EnemyCallback kBehaviours[] = {nullptr, bulletAttraction, pointDisplay, lasersToBullets,
                                         bulletsToLasers, laserBreakUp, tether};
constexpr EnemyCallback kDamageRoutines[] = {nullptr, arcDamage};
constexpr EnemyCallback kCollisionRoutines[] = {nullptr, beamCollision};

template <size_t N>
EnemyCallback pick(const EnemyCallback (&table)[N], int32_t n) {
    return n >= 1 && static_cast<size_t>(n) < N ? table[n] : nullptr;
}

}  // namespace

int32_t softenArcDamage(int32_t t) {
    if (t < 30) return t;
    const int32_t t1 = (3 * t - 90) / 5 + 30;
    if (t1 < 70) return t1;
    const int32_t t2 = (t1 - 50) / 5 + 50;
    return t2 > 80 ? 80 : t2;
}

EnemyCallback enemyBehaviour(int32_t n) { return pick(kBehaviours, n); }
EnemyCallback enemyDamageRoutine(int32_t n) { return pick(kDamageRoutines, n); }
EnemyCallback enemyCollisionRoutine(int32_t n) { return pick(kCollisionRoutines, n); }
