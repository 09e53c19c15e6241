#pragma once
// The stage's objects counted as the tests of whole stages read them: a
// manager that does not exist (before a stage starts, after it ends) has
// none.

#include <cstdint>

#include "game/play/bullet.hpp"
#include "game/play/enemy.hpp"

namespace testsupport {

// Bullets in any state but free.
inline int32_t liveBullets() {
    int32_t n = 0;
    const BulletDataInf* b = g_bulletInf ? g_bulletInf->records() : nullptr;
    for (int32_t i = 0; b && i < kBulletPoolSize; ++i) n += b[i].m_state != BULLETSTATE_FREE ? 1 : 0;
    return n;
}

// Enemies in the manager's list.
inline int32_t liveEnemies() {
    int32_t n = 0;
    for (EnemyInf* e = g_enemyCtrlInf ? g_enemyCtrlInf->firstEnemy() : nullptr; e;
         e = e->m_node.m_next ? e->m_node.m_next->m_enemy : nullptr)
        ++n;
    return n;
}

}  // namespace testsupport
