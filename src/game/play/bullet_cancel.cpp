// Bullet cancels: one bullet, the area cancels of bombs, enemies and the
// player's death, and the cancel of every bullet.

#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/enemy.hpp"
#include "game/play/item.hpp"

namespace {

// Boss cards 96 to 99 weaken the area cancels and switch the others off.
bool cardWeakens() {
    // With no card manager or no running card this is false, so the cancels keep their full
    // strength. Both ends count: 96 and 99 weaken, 95 and 100 do not.
    return g_cardInf && g_cardInf->isRunning() && g_cardInf->m_cardNumber >= 96 && g_cardInf->m_cardNumber <= 99;
}

bool takenByArea(const BulletDataInf& b, int32_t respectProtection) {
    // A bullet already cancelling is passed over, so a cancel area that lasts several frames does
    // not drop a second item for it.
    if (b.m_state == BULLETSTATE_FREE || b.m_state == BULLETSTATE_CANCELLING) return false;
    // Protection counts as on for any value but 0, so a negative count also holds the bullet back
    // when the caller respects protection.
    return !(respectProtection && b.m_protection != 0);
}

void dropCancelItem(const platform::Vec3& pos) {
    if (g_itemInf) g_itemInf->spawn(ITEM_CANCEL, pos, kCancelItemAngle, kCancelItemSpeed);
}

}  // namespace

int32_t BulletInf::cancelBullet(BulletDataInf* b) {
    // A second cancel of the same bullet returns 0 and leaves its age and sprite alone.
    if (b->m_state != BULLETSTATE_LIVE && b->m_state != BULLETSTATE_SPAWNING) return 0;
    b->m_sprite.m_pendingInterrupt = 1;
    // The 16 x 16 box lets the effect show slightly past the edge: at x = 199 the box starts at
    // 191 and still counts as inside, at x = 200 it starts at 192 and is outside.
    if (bulletBoxOutsideField(b->m_pos, 16.0f, 16.0f)) {
        // Off the field there is nothing to show: it goes at the next update.
        b->m_flags |= BULLET_FREE_NEXT;
        b->m_state = BULLETSTATE_CANCELLING;
        return 1;
    }
    b->m_state = BULLETSTATE_CANCELLING;
    if (b->m_cancelScript != -1) spawnCancelSprite(b, b->m_cancelScript, 0, false);
    // The age restarts here, so from now on it measures the time since the cancel.
    b->m_age.set(0);
    return 1;
}

void BulletInf::cancelTaken(BulletDataInf* b, int32_t dropItems) {
    cancelBullet(b);
    // The item test comes after the cancel, which leaves m_pos as it was. Its box is smaller than
    // the one for the sprite, so a bullet at x = 196 still shows its effect but drops nothing.
    if (dropItems && !bulletBoxOutsideField(b->m_pos, 4.0f, 4.0f)) dropCancelItem(b->m_pos);
}

// The weakened radius is returned so that the callers hand the same reach to the enemies without
// applying the card rule again: 96 comes back as 32.
float BulletInf::cancelBulletsInCircle(const platform::Vec3& point, float radius, int32_t dropItems,
                                       int32_t respectProtection) {
    if (cardWeakens()) radius /= 3.0f;
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        BulletDataInf& b = m_records[i];
        if (!takenByArea(b, respectProtection)) continue;
        const float dx = b.m_pos.x - point.x, dy = b.m_pos.y - point.y;
        // Half the hit width widens the reach, and squared lengths are compared to spare a square
        // root. With width 8 and radius 32, a bullet exactly 36 away is still taken.
        const float r = b.m_hitWidth / 2.0f + radius;
        if (dx * dx + dy * dy <= r * r) cancelTaken(&b, dropItems);
    }
    return radius;
}

int32_t BulletInf::cancelInCircle(const platform::Vec3& point, float radius, int32_t dropItems,
                                  int32_t respectProtection) {
    radius = cancelBulletsInCircle(point, radius, dropItems, respectProtection);
    if (g_enemyCtrlInf) g_enemyCtrlInf->cancelInCircle(point, radius, dropItems);
    return 0;
}

int32_t BulletInf::cancelInCircleAlt(const platform::Vec3& point, float radius, int32_t dropItems,
                                     int32_t respectProtection) {
    radius = cancelBulletsInCircle(point, radius, dropItems, respectProtection);
    if (g_enemyCtrlInf) g_enemyCtrlInf->cancelInCircleAlt(point, radius, dropItems);
    return 0;
}

int32_t BulletInf::cancelInColumn(const platform::Vec3& point, float halfWidth, int32_t dropItems,
                                  int32_t respectProtection) {
    if (cardWeakens()) halfWidth /= 3.0f;
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        BulletDataInf& b = m_records[i];
        if (!takenByArea(b, respectProtection)) continue;
        // The column runs upwards from the point without a top limit, since y grows downwards.
        // Only the bullet's centre is tested; its hit size does not count.
        if (fabsFloat(b.m_pos.x - point.x) <= halfWidth && b.m_pos.y <= point.y) cancelTaken(&b, dropItems);
    }
    if (g_enemyCtrlInf) g_enemyCtrlInf->cancelInColumn(point, halfWidth, dropItems);
    return 0;
}

int32_t BulletInf::cancelInRect(const platform::Vec3& centre, const platform::Vec2& size, int32_t dropItems) {
    const float left = centre.x - size.x / 2.0f, right = centre.x + size.x / 2.0f;
    const float top = centre.y - size.y / 2.0f, bottom = centre.y + size.y / 2.0f;
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        BulletDataInf& b = m_records[i];
        // Protection is respected here whatever the caller wants, and the card rule is not asked.
        if (!takenByArea(b, 1)) continue;
        if (b.m_pos.x >= left && b.m_pos.x <= right && b.m_pos.y >= top && b.m_pos.y <= bottom)
            cancelTaken(&b, dropItems);
    }
    if (g_enemyCtrlInf) g_enemyCtrlInf->damageInRect(centre, size, dropItems);
    return 0;
}

int32_t BulletInf::cancelInManagerRect(int32_t dropItems) {
    if (cardWeakens()) return 0;
    const platform::Vec3& c = m_cancelRectCentre;
    const float left = c.x - m_cancelRectSize.x / 2.0f, right = c.x + m_cancelRectSize.x / 2.0f;
    const float top = c.y - m_cancelRectSize.y / 2.0f, bottom = c.y + m_cancelRectSize.y / 2.0f;
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        BulletDataInf& b = m_records[i];
        if (!takenByArea(b, 0)) continue;
        const float hw = b.m_hitWidth / 2.0f, hh = b.m_hitHeight / 2.0f;
        // Unlike cancelInRect, this tests the whole hit box: a bullet is skipped only when its box
        // lies fully beyond one side, and touching an edge is enough to be taken.
        if (b.m_pos.x + hw < left || b.m_pos.x - hw > right || b.m_pos.y + hh < top || b.m_pos.y - hh > bottom)
            continue;
        // The bullet is flagged directly instead of going through cancelBullet, so the rectangle's
        // own script plays in place of the one its type chose.
        b.m_flags |= BULLET_FREE_NEXT;
        if (dropItems) dropCancelItem(b.m_pos);
        const SprtDataInf* sprite = b.m_sprite.m_sprite;
        // The tint needs the width of the current sprite; without a sprite the effect is spawned
        // untinted.
        spawnCancelSprite(&b, kBulletRectCancelScript, sprite ? bulletCancelTint(sprite->m_width, b.m_color) : 0,
                          sprite != nullptr);
    }
    return 0;
}

int32_t BulletInf::cancelAll(int32_t respectProtection) {
    if (cardWeakens()) return 0;
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        BulletDataInf& b = m_records[i];
        if (!takenByArea(b, respectProtection)) continue;
        cancelBullet(&b);
    }
    return 0;
}
