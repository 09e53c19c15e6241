#pragma once
// The eight bullet shooters of an enemy with their placement: an offset
// from the enemy and a fixed origin that replaces the enemy's position while
// its flag is above 0.9. Made on an enemy's first shooter instruction.

#include "game/play/bullet.hpp"
#include "platform/gfx/math.hpp"

struct EnemyShooterSlotInf {
    BulletShooterInf m_shooter;
    platform::Vec3 m_offset{};
    platform::Vec3 m_fixed{};  // x, y; z is the flag
};

struct EnemyShooterSetInf {
    static constexpr int32_t kCount = 8;

    // Zero-filled shooters with their shot sound -1.
    EnemyShooterSetInf() {
        for (EnemyShooterSlotInf& s : m_slots) s.m_shooter.m_shotSound = -1;
    }

    EnemyShooterSlotInf* slot(int32_t k) { return k >= 0 && k < kCount ? &m_slots[k] : nullptr; }

    EnemyShooterSlotInf m_slots[kCount];
};
