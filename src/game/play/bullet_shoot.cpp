// Bullet patterns: a shooter record becomes rows x ways bullets.

#include "core/sound.hpp"
#include "game/play/bullet.hpp"
#include "game/play/player.hpp"

BulletShooterInf BulletShooterInf::fromSubPattern(const ExEffectInf* list, int32_t index, const platform::Vec3& origin) {
    BulletShooterInf s;
    const ExEffectInf none{};
    const ExEffectInf& e = (index >= 0 && index < kExEffectCount) ? list[index] : none;
    const ExEffectInf& next = (index >= 0 && index + 1 < kExEffectCount) ? list[index + 1] : none;
    const uint32_t c = static_cast<uint32_t>(e.m_c);
    s.m_origin = origin;
    s.m_speed1 = e.m_a;
    s.m_speed2 = e.m_b;
    s.m_type = static_cast<int16_t>((c >> 16) & 0xff);
    s.m_color = static_cast<int8_t>((c >> 8) & 0xff);
    s.m_aimMode = static_cast<uint16_t>((c >> 24) & 0x7f);
    s.m_firstEffect = static_cast<int32_t>(c & 0xff);
    s.m_ways = static_cast<int16_t>(e.m_d & 0xffff);
    s.m_angle1 = next.m_a;
    s.m_angle2 = next.m_b;
    s.m_rows = static_cast<int16_t>(next.m_c & 0xffff);
    s.m_flags = static_cast<uint32_t>(next.m_d);
    s.m_shotSound = 0;
    s.m_transitionSound = -1;
    s.m_distance = 0;
    for (int32_t k = 0; k < kExEffectCount; ++k) s.m_effects[k] = list[k];
    return s;
}

int32_t BulletInf::shoot(const BulletShooterInf& shooter) {
    const float aim = angleToPlayer(shooter.m_origin);
    // A type the table does not have makes no bullet, so its fan is not
    // walked: one from a damaged script may claim 32,767 ways by 32,767 rows.
    bool full = shooter.m_type < 0 || shooter.m_type >= kBulletTypeCount;
    for (int32_t i = 0; i < shooter.m_rows && !full; ++i) {
        for (int32_t j = 0; j < shooter.m_ways; ++j) {
            if (shootOne(this, shooter, j, i, aim) == 1) {
                full = true;
                break;
            }
        }
    }
    if (shooter.m_flags & SHOOTER_PLAY_SOUND) g_soundCtrl.playSEPan(shooter.m_shotSound, shooter.m_origin.x);
    return 0;
}

namespace {

// The offset of way j within a fan of n ways with step a: an odd fan is 0,
// -a, +a, -2a, +2a..., an even one -a/2, +a/2, -3a/2...
float fanOffset(int32_t j, int32_t n, float a) {
    const float off = (n & 1) ? static_cast<float>((j + 1) / 2) * a : static_cast<float>(j / 2) * a + a / 2.0f;
    return (j & 1) ? -off : off;
}

float ringStep(int32_t j, int32_t n) { return static_cast<float>(j) * kTwoPi / static_cast<float>(n); }

}  // namespace

int32_t BulletInf::shootOne(BulletInf* manager, const BulletShooterInf& shooter, int32_t j, int32_t i, float aim) {
    // A type the table does not have makes no bullet; the pattern goes on.
    if (shooter.m_type < 0 || shooter.m_type >= kBulletTypeCount) return -1;

    // The search looks at each record once; the sentinel only marks the
    // end of the array, where it starts again at the first record.
    BulletDataInf* const first = manager->m_records;
    BulletDataInf* const end = manager->sentinel();
    BulletDataInf* b = manager->m_cursor;
    if (b < first || b >= end) b = first;
    if (manager->m_searchedFull && manager->m_searchedFullAt == BulletDataInf::s_freeings) return 1;
    int32_t looked = 0;
    for (; looked < kBulletPoolSize; ++looked) {
        if (b->m_state == BULLETSTATE_FREE) break;
        if (++b == end) b = first;
    }
    if (looked == kBulletPoolSize) {
        manager->m_searchedFull = true;
        manager->m_searchedFullAt = BulletDataInf::s_freeings;
        return 1;
    }

    float speed = shooter.m_speed1;
    if (shooter.m_rows >= 2)
        speed = shooter.m_speed1 -
                (shooter.m_speed1 - shooter.m_speed2) * static_cast<float>(i) / static_cast<float>(shooter.m_rows);

    const int32_t n = shooter.m_ways;
    const float a1 = shooter.m_angle1, a2 = shooter.m_angle2;
    const float rowTurn = static_cast<float>(i) * a2;
    float angle = 0.0f;
    switch (shooter.m_aimMode) {
    case AIM_FAN_AIMED: angle = a1 + aim + fanOffset(j, n, a2); break;
    case AIM_FAN: angle = a1 + fanOffset(j, n, a2); break;
    case AIM_RING_AIMED: angle = aim + ringStep(j, n) + a1 + rowTurn; break;
    case AIM_RING: angle = ringStep(j, n) + a1 + rowTurn; break;
    case AIM_RING_AIMED_HALF: angle = aim + kPi / static_cast<float>(n) + ringStep(j, n) + a1 + rowTurn; break;
    case AIM_RING_HALF: angle = kPi / static_cast<float>(n) + ringStep(j, n) + a1 + rowTurn; break;
    case AIM_RANDOM_ANGLE: angle = a2 + g_rand.getFloat() * (a1 - a2); break;
    case AIM_RANDOM_SPEED:
        angle = ringStep(j, n) + a1 + rowTurn;
        speed = shooter.m_speed2 + g_rand.getFloat() * (shooter.m_speed1 - shooter.m_speed2);
        break;
    case AIM_RANDOM_BOTH: {
        const float r1 = g_rand.getFloat();
        const float r2 = g_rand.getFloat();
        angle = a2 + r1 * (a1 - a2);
        speed = shooter.m_speed2 + r2 * (shooter.m_speed1 - shooter.m_speed2);
        break;
    }
    default: break;
    }
    angle = normalizeAngle(angle);

    platform::Vec3 pos = shooter.m_origin;
    if (shooter.m_distance != 0.0f) {
        const platform::Vec2 off = polarToXY(angle, shooter.m_distance);
        pos.x += off.x;
        pos.y += off.y;
    }
    pos.z = 0.1f;

    if (manager->m_exclusion > 0.0f && g_playerInf) {
        const float dx = pos.x - g_playerInf->m_pos.x, dy = pos.y - g_playerInf->m_pos.y;
        if (dx * dx + dy * dy < manager->m_exclusion) return -1;
    }

    b->m_pos = pos;
    b->m_speed = speed;
    b->m_angle = angle;
    b->m_state = BULLETSTATE_LIVE;
    b->m_flags = (b->m_flags | BULLET_SPAWNED | BULLET_COLLIDES) & ~(BULLET_GRAZED | BULLET_FREE_NEXT);
    b->m_age.set(0);
    b->m_protection = 0;
    b->updateVelocity();
    b->m_activeEffects = 0;
    // A reused record would otherwise carry the tag of the bullet it held
    // before, and a lookup by id could find this new bullet instead.
    b->m_id = 0;
    b->m_type = shooter.m_type;
    b->m_color = shooter.m_color;
    SprtInf& s = b->m_sprite;
    s.initialize();
    s.m_changeHook = &bulletSpriteHook;
    s.m_hookOwner = b;
    SprtGroupInf::setScriptKeepState(&s, bulletTypeScript(b->m_type), manager->m_anim);
    manager->setBulletType(b, b->m_type, b->m_color);
    b->m_layer = g_bulletTypeTable[b->m_type].m_layer;
    b->m_transitionSound = shooter.m_transitionSound;
    b->m_grace = 10;
    for (int32_t k = 0; k < kExEffectCount; ++k) b->m_effects[k] = shooter.m_effects[k];
    // A first command the list does not have means no effect at all.
    b->m_effectCursor = shooter.m_firstEffect >= 0 && shooter.m_firstEffect < kExEffectCount ? shooter.m_firstEffect
                                                                                               : kExEffectCount;

    if (b->m_effectCursor < kExEffectCount && b->m_effects[b->m_effectCursor].m_kind == EXEFFECT_APPEAR) {
        s.m_pendingInterrupt = static_cast<int16_t>(7 + b->m_effects[b->m_effectCursor].m_c);
        b->m_state = BULLETSTATE_SPAWNING;
        b->m_pos.x -= 4.0f * b->m_velocity.x;
        b->m_pos.y -= 4.0f * b->m_velocity.y;
        b->m_pos.z -= 4.0f * b->m_velocity.z;
        ++b->m_effectCursor;
    } else {
        s.m_pendingInterrupt = 2;
    }

    // The next search starts behind this record: the dispatcher may fire a
    // sub-pattern of its own.
    manager->m_cursor = (b + 1 == end) ? first : b + 1;
    ExEffectRun run;
    manager->runDispatcher(b, run);
    s.runScript();
    return 0;
}
