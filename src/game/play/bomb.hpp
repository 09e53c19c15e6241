#pragma once
// The player's bomb (g_bombInf): one object per stage. It starts the bomb
// of the current player type when the player asks for it, runs it every
// frame until the kind reports its end, answers the enemies' question how
// much bomb damage a box takes this frame and keeps the player invulnerable
// while a bomb runs. The six kinds (one per player type) are in bomb.cpp and
// bomb_ha.cpp.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "platform/gfx/math.hpp"

struct RMeshInf;
struct DamageAreaInf;
class EnemyInf;

struct BombInf;
extern BombInf* g_bombInf;

// One orb of kind 1.
struct BombOrbInf {
    int32_t m_sprite;
    MoveInf m_move;
    int32_t m_active;
    TimerInf m_timer;
    platform::Vec3 m_lastStep;
    EnemyInf* m_target;
    int32_t m_targetId;
    int32_t m_index;
    DamageAreaInf* m_area;
};

constexpr int32_t kBombOrbCount = 8;
constexpr int32_t kBombInvulnerableFrames = 40;

struct BombInf : ManagerInf<BombInf, g_bombInf> {
    static constexpr int32_t kCalcPriority = 17;
    static constexpr int32_t kDrawPriority = 35;

    // Registers both tasks, already active. 0 or -1.
    int32_t initialize();
    ~BombInf();

    // Starts the bomb of the current player type: -1 when one is active.
    int32_t start();
    // This frame's bomb damage to an enemy box (kinds 2, 3 and 4).
    int32_t hitTest(const platform::Vec3& centre, float width, float height);
    // Ends a kind-1 bomb at once (stage clear); other kinds go on.
    void abort();
    void setPlayerInvulnerable(int32_t frames);
    // The boss-card rule of a bomb start.
    void applyCardRule();
    bool isActive() const { return m_active != 0; }
    int32_t kind() const { return m_kind; }

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);
    int32_t calc();

    // Kinds (the update returns non-zero at the end).
    void bombType0Start();
    int32_t bombType0Update();
    void bombType0CancelArea();
    void bombType1Start();
    int32_t bombType1Update();
    void bombType1CancelArea();
    void bombType1Abort();
    void bombOrbStart(BombOrbInf* orb, int32_t index);
    void bombOrbUpdate(BombOrbInf* orb);
    void bombOrbExplode(BombOrbInf* orb);
    void bombType2Start();
    int32_t bombType2Update();
    int32_t bombType2HitTest(const platform::Vec3& centre, float width, float height);
    void bombType2CancelArea();
    void bombType3Start();
    int32_t bombType3Update();
    int32_t bombType3HitTest(const platform::Vec3& centre, float width, float height);
    void bombType3CancelArea();
    float bombType3Line() const;
    void bombType4Start();
    int32_t bombType4Update();
    int32_t bombType4HitTest(const platform::Vec3& centre, float width, float height);
    void bombType4CancelArea();
    void bombType5Start();
    int32_t bombType5Update();
    void bombType5CancelArea();

    // Pieces the kinds share.
    void createPanelSprite();
    void createMainSprite(int32_t script);
    void interruptBoth();  // the main and the side-panel sprite
    bool mainSpriteGone() const;
    void bombType1Finish();

    TimerInf m_timer;       // frames since the start
    TimerInf m_timer2;
    int32_t m_active;
    int32_t m_mainSprite;
    int32_t m_spareSprite;
    int32_t m_panelSprite;  // script 1 of the side panel's sprite file
    SprtInf m_sprite;
    BombOrbInf* m_orbs;     // kind 1 (new[] of 8)
    RMeshInf* m_rmesh;      // kind 0
    platform::Vec3 m_pos;
    int32_t m_kind;         // the player type at the start
};

// The boss-card rule of a bomb and of a miss: a card that has run 60
// frames or more loses its capture (bonus 0, flags 0x2 and 0x20 off);
// a younger one is marked bomb-used while a bomb is active.
void applyCardBombRule();

// The kinds' cancels: bullets and lasers in a rectangle (centre, size) or
// a circle (sparing protected bullets); they drop items unless a boss card
// runs.
void bombCancelRect(const platform::Vec3& centre, const platform::Vec2& size);
void bombCancelCircle(const platform::Vec3& centre, float radius);
// The enemy scripts' bomb counter.
void addEnemyBombCount(int32_t n);
// The player's position (a default without a player).
platform::Vec3 bombPlayerPos();

// A random angle in [-pi, pi) from the game's generator.
float randomAngle();
