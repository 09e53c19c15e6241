#pragma once
// The Vog: three collected tokens summon a flying saucer (an enemy running
// one of four enemy-script subs) that swallows the power and point items
// near it, filling a gauge. A full gauge releases an item; when the saucer
// dies it leaves a reward whose worth grows with what it swallowed.
//
// VogInf (one instance during a game, g_vogInf) summons the saucer when the
// game state's token slots ask for it, tracks it each frame (calc task,
// priority 19), counts the swallowed items and draws the counters (60) and
// the reward message and time overlay (22).

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "platform/gfx/math.hpp"

class EnemyInf;

enum VogColour : int32_t {
    VOG_RED = 1,
    VOG_BLUE = 2,
    VOG_GREEN = 3,
    VOG_RAINBOW = -1,  // three different tokens
};

struct VogInf;
extern VogInf* g_vogInf;

struct VogInf : ManagerInf<VogInf, g_vogInf> {
    static constexpr int32_t kCalcPriority = 19;
    static constexpr int32_t kCounterDrawPriority = 60;
    static constexpr int32_t kOverlayDrawPriority = 22;
    static constexpr int32_t kLifeFrames = 720;

    // Registers the three tasks inactive; 0, or -1.
    int32_t initialize();
    // Deletes the gauge sprite.
    ~VogInf();

    void enableTasks() { setTasksActive(true); }
    // Summons the saucer of a colour (1..3, -1); nothing while one flies.
    void summon(int32_t colour);
    // An item of `kind` reached the saucer.
    void collectItem(int32_t kind);
    // The angle from the point to the saucer: 0 without a saucer, pi/2 on it.
    float angleToVog(const platform::Vec3& point);
    // The saucer's enemy while it is in the enemy list, else null.
    EnemyInf* saucer();
    // Its position (the origin without a saucer).
    platform::Vec3 position();
    // The saucer enemy's life at a summon, by the power level (0..4, held).
    static int32_t saucerLifeOf(int32_t powerLevel);

    // Installed on the saucer's enemy; run by the enemy's death.
    static int32_t onSaucerDeath(EnemyInf* enemy);

    static int32_t onCalc(void* owner);
    static int32_t onDrawCounters(void* owner);
    static int32_t onDrawOverlay(void* owner);

    uint32_t m_flags;
    TimerInf m_age;       // frames since the last summon
    int32_t m_life;       // the saucer's time in frames
    int32_t m_active;
    int32_t m_colour;     // VogColour
    EnemyInf* m_enemy;
    int32_t m_enemyId;    // 0 no saucer
    int32_t m_gaugeSprite;
    int32_t m_panelSprite;
    int32_t m_lifeBarSprite;
    int32_t m_powerCount;
    int32_t m_pointCount;
    float m_gauge;        // 0..1
    platform::Vec3 m_msgPos;
    float m_msgMultiplier;
    int32_t m_msgTime;
    int32_t m_msgValue;
};
