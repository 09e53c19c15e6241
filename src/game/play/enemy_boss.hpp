#pragma once
// The native boss and special-enemy routines scripts attach with the
// instructions 529-531 and run with 534. Tables are indexed from 1; 0 and
// every index beyond a table give none.

#include <cstdint>

#include "game/play/enemy.hpp"

EnemyCallback enemyBehaviour(int32_t n);         // 1-6
EnemyCallback enemyDamageRoutine(int32_t n);     // 1
EnemyCallback enemyCollisionRoutine(int32_t n);  // 1

// The softening of the arc damage routine's total (integer divisions).
int32_t softenArcDamage(int32_t total);
