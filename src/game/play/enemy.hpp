#pragma once
// Enemies: the enemy manager EnemyCtrlInf (g_enemyCtrlInf), the stage's
// enemy scripts (EclResourceInf, a script resource that also loads the
// animation files and scripts its include area names) and EnemyInf, one
// script instance per enemy, boss or script-driven object of a stage.
//
// The manager's calc task updates every enemy once a frame; an update moves
// the enemy, runs its script (the enemy instructions 256 and up and the
// enemy variables live in the enemy_*.cpp files by family), applies the
// player shots' damage, fires life and time interrupts, kills it at zero
// life and drives its sprites. Other components ask the manager to kill
// enemies by area and for the nearest target, and read an enemy's public
// fields (position, hit box, life, flags).
//
// Enemy scripts come from the data archive and are outside input: every
// index an instruction takes from script data is checked, and one out of
// range does nothing.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtinterp.hpp"
#include "platform/gfx/math.hpp"
#include "script/spt.hpp"
#include "script/sptresource.hpp"

struct SprtGroupInf;
struct SprtInf;
struct RMeshInf;
struct EnemyShooterSetInf;  // the eight bullet shooters of an enemy (enemy_shoot.hpp)
struct EnemyShooterSlotInf;
class EnemyInf;

// The spawn record of EnemyCtrlInf::addEnemy, 80 bytes.
struct EnemyParamInf {
    float x, y, z;          // absolute position of the new enemy
    int32_t score;          // kept with the enemy; nothing awards it
    int32_t item;           // item kind dropped at death, 0 none
    int32_t life;           // starting and maximum life
    int32_t mirror;         // bit 0: mirrored
    int32_t followScroll;   // bit 0: a 3-D position moved with the stage scroll
    int32_t i[4];           // I0-I3
    float f[8];             // F0-F7
};
static_assert(sizeof(EnemyParamInf) == 80);

// Enemy flag bits (EnemyInf::m_flags).
enum EnemyFlag : uint32_t {
    ENEMY_NO_DAMAGE = 1u << 0,
    ENEMY_NO_COLLISION = 1u << 1,
    ENEMY_LEAVE_SIDES = 1u << 2,
    ENEMY_LEAVE_TOP_BOTTOM = 1u << 3,
    ENEMY_HITS_NO_LIFE = 1u << 4,
    ENEMY_INTANGIBLE = 1u << 5,
    ENEMY_UNDYING = 1u << 7,
    ENEMY_KILL_ANYWAY = 1u << 8,
    ENEMY_GRAZE = 1u << 9,
    ENEMY_NO_KILL_ALL = 1u << 10,
    ENEMY_AREA_CANCEL = 1u << 11,
    ENEMY_WAS_INSIDE = 1u << 15,
    ENEMY_LIMITED = 1u << 16,
    ENEMY_UPDATED = 1u << 17,
    ENEMY_MIRRORED = 1u << 18,
    ENEMY_MOVE_ANIM = 1u << 19,
    ENEMY_HIT = 1u << 20,
    ENEMY_NO_KILL_ALL2 = 1u << 21,
    ENEMY_BOSS = 1u << 22,
    ENEMY_TIMED_OUT = 1u << 23,
    ENEMY_DELETE = 1u << 24,
    ENEMY_FOLLOW_SCROLL = 1u << 25,
    ENEMY_NOT_TARGET = 1u << 26,
    ENEMY_BOMB_SWAP = 1u << 27,
    ENEMY_BOMB_SWAPPED = 1u << 28,
    ENEMY_BIG_LIFE = 1u << 29,
    ENEMY_BLINK = 1u << 30,
};

// Native routines: after-script update, damage, player collision and the
// death hook. The after-script and collision results: non-zero deletes.
using EnemyCallback = int32_t (*)(EnemyInf* enemy);

struct EnemyLifeInf {
    static constexpr uint32_t kCardMode = 0x1;
    static constexpr uint32_t kDieNow = 0x2;

    int32_t m_life;
    int32_t m_maxLife;
    int32_t m_phaseLife;   // life minus the current threshold, refreshed every frame
    int32_t m_scaledLife;  // life x 7 while a card runs
    int32_t m_threshold;   // the next interrupt's life threshold, 0 when none
    uint32_t m_flags;
};

struct EnemyDropInf {
    static constexpr int32_t kKinds = 18;  // burst kinds 1-18

    int32_t m_mainKind;        // 0 none
    int32_t m_count[kKinds + 1];  // index 1-18; 0 unused
    float m_burstWidth;
    float m_burstHeight;
};

struct EnemyInterruptInf {
    int32_t m_life;         // life threshold, -1 free
    int32_t m_time;         // time threshold in frames, 0 never
    const char* m_lifeSub;  // names inside the script file
    const char* m_timeSub;
};

// One node of the manager's enemy list, embedded in each enemy.
struct EnemyNodeInf {
    EnemyInf* m_enemy = nullptr;
    EnemyNodeInf* m_next = nullptr;
    EnemyNodeInf* m_prev = nullptr;
};

// ---------------------------------------------------------------------------
// The enemy-script resource

class EclResourceInf : public SptResourceInf {
public:
    static constexpr int32_t kMaxAnims = 4;  // sprite-manager slots 8-11
    static constexpr int32_t kFirstAnimSlot = 8;

    EclResourceInf() = default;
    // Frees the file images it loaded.
    ~EclResourceInf() override;

    // Loads a whole file by name and adds it: 0, or -1 when it cannot be
    // read or is no script file.
    int32_t loadFile(const char* name);
    // "ANIM" names into slots 8-11 (as animation entries 1-4 of the
    // manager), then "ECLI" names through loadFile. 0, or -1 when an
    // animation file cannot be loaded.
    int parseIncludes(const uint8_t* area, uint32_t size) override;

    // Adds an image it owns from now on (freed with the resource): the index
    // as addScript gives it, or -1 (then freed at once).
    int32_t addOwnedScript(uint8_t* image, uint32_t size);

private:
    uint8_t* m_owned[MAX_FILES] = {};
    int32_t m_ownedCount = 0;
    int32_t m_depth = 0;  // nesting of included files
};

// ---------------------------------------------------------------------------
// The enemy manager

struct EnemyCtrlInf;
extern EnemyCtrlInf* g_enemyCtrlInf;

struct EnemyCtrlInf : ManagerInf<EnemyCtrlInf, g_enemyCtrlInf> {
    static constexpr int32_t kCalcPriority = 18;
    static constexpr int32_t kDrawPriority = 21;
    static constexpr int32_t kBossSlots = 8;
    static constexpr int32_t kAnimEntries = 5;  // 0 the bullet effects, 1-4 the script's files
    static constexpr uint32_t kFlagCreated = 0x2;
    // Bounds on what scripts from the data can make: live enemies, and
    // spawns nested inside first updates (a sub that spawns itself at once
    // would recurse without end).
    static constexpr int32_t kMaxEnemies = 2048;
    static constexpr int32_t kMaxSpawnDepth = 16;

    // Loads the stage's enemy-script file (a missing one leaves an empty
    // sub table), registers the inactive tasks. Always 0.
    int32_t initialize(const char* name);
    ~EnemyCtrlInf();

    // Switches both tasks on (the stage start, the viewer).
    void enableTasks();
    // A restart or continue that keeps the manager: the frame timer back to
    // 0 and the miss counters cleared.
    void resetTimer();
    // Deletes every enemy and the sprites of the script animation files;
    // next id 0, no boss; tasks off.
    void clearEnemies();

    // A new enemy at the named sub, already run for its first frame. Null
    // when memory runs out or a bound above is reached.
    EnemyInf* addEnemy(const char* name, const EnemyParamInf& params);
    void unlinkEnemy(EnemyInf* enemy);

    bool isAlive(int32_t id) const;
    EnemyInf* findById(int32_t id) const;
    bool hasBoss() const;

    // Marks every enemy for deletion (with its death effect, no items)
    // except bosses and the exempt ones, unless they carry the kill-anyway
    // flag; killByTag only those with the tag.
    void killAll();
    void killByTag(int32_t tag);
    // 99999 damage to the area-cancellable enemies in the area, each with a
    // cancel item (kind 9) when items is non-zero and it lies in the field.
    void cancelInCircle(const platform::Vec3& point, float radius, int32_t items);
    void cancelInCircleAlt(const platform::Vec3& point, float radius, int32_t items);
    void cancelInColumn(const platform::Vec3& point, float halfWidth, int32_t items);
    void damageInRect(const platform::Vec3& centre, const platform::Vec2& size, int32_t items);
    // The damageable enemy nearest to the point (x, y) within radius; null
    // when none.
    EnemyInf* findNearest(const platform::Vec3& point, float radius) const;

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    // Accessors.
    SprtGroupInf* anim(int32_t entry) const {
        return entry >= 0 && entry < kAnimEntries ? m_anim[entry] : nullptr;
    }
    EnemyInf* boss(int32_t slot) const { return slot >= 0 && slot < kBossSlots ? m_boss[slot] : nullptr; }
    EnemyInf* firstEnemy() const { return m_first ? m_first->m_enemy : nullptr; }
    int32_t lastId() const { return m_lastId; }
    int32_t count() const { return m_count; }
    EclResourceInf* resource() const { return m_resource; }

    uint32_t m_flags = 0;
    int32_t m_global[3] = {};           // G0-G2, script variables -9949..-9947
    EnemyInf* m_boss[kBossSlots] = {};  // slot 0: the boss the scripts read
    uint32_t m_marker = 0;              // bit 0 from instruction 528
    SprtGroupInf* m_anim[kAnimEntries] = {};
    TimerInf m_timer;
    EclResourceInf* m_resource = nullptr;
    EnemyNodeInf* m_first = nullptr;
    EnemyNodeInf* m_last = nullptr;
    int32_t m_count = 0;
    int32_t m_nextId = 0;
    int32_t m_lastId = 0;
    int32_t m_spawnDepth = 0;
    // The live enemies addEnemy allows: kMaxEnemies in the game. The enemy
    // fuzz target lowers it, to reach the bound with a few dozen enemies
    // instead of thousands, each of which may walk the list every frame.
    int32_t m_enemyLimit = kMaxEnemies;
    // The steps all enemy scripts share in one calc: SptFrameBudget::STEPS
    // in the game; the fuzz target lowers it with the bound of one context.
    int64_t m_frameSteps = SptFrameBudget::STEPS;
    // Counters the player keeps for the stage (deaths, frames since the
    // last one, bombs used).
    int32_t m_missCount = 0;
    int32_t m_framesSinceMiss = 0;
    int32_t m_bombCount = 0;

private:
    void killEnemy(EnemyInf* enemy);
    void cancelEnemy(EnemyInf* enemy, int32_t items);
};

// ---------------------------------------------------------------------------
// One enemy

class EnemyInf : public SptInf {
public:
    static constexpr int32_t kSprites = 16;
    static constexpr int32_t kInterrupts = 8;
    static constexpr int32_t kShooters = 8;
    static constexpr float kKeep = -999999.0f;  // a float argument at or below keeps the value

    // Main context at the named sub of the manager's resource.
    explicit EnemyInf(const char* subName);
    ~EnemyInf() override;

    // One frame: 0 keep, 1 or -1 delete.
    int32_t update();
    // Asks the cache for what update reads every frame (see SptInf::prefetch).
    void prefetch() const;
    int32_t die();
    void applyDamage(int32_t amount);
    // The sub an interrupt starts, or null.
    const char* checkInterrupts();
    void dropItems();
    void dropItemBurst();
    void updatePosition();

    // The interpreter's hooks: the enemy instructions and variables.
    int runInstruction() override;
    int32_t getIntVar(int32_t id) override;
    int32_t* getIntVarAddress(int32_t id) override;
    float getFloatVar(int32_t id) override;
    float* getFloatVarAddress(int32_t id) override;

    const platform::Vec3& position() const { return m_final.m_pos; }
    bool isBoss() const { return (m_flags & ENEMY_BOSS) != 0; }
    int32_t id() const { return m_id; }

    // --- Fields other components read
    // What an update reads every frame comes first and together, so that
    // a crowd's walk meets few cache lines per enemy; what only some
    // instructions, deaths or bosses use follows.
    uint32_t m_flags = 0;
    TimerInf m_timer;    // frames since creation or the last interrupt
    MoveInf m_previous;  // the final motion at the start of the frame
    MoveInf m_final;     // position: the enemy's position (field coordinates)
    MoveInf m_abs;
    MoveInf m_rel;
    platform::Vec2 m_drawnSize{};
    platform::Vec2 m_hitBox{24.0f, 24.0f};         // player-shot damage box, centred
    platform::Vec2 m_collisionSize{24.0f, 24.0f};  // x: diameter of the player collision
    EnemyLifeInf m_lifeInf{};
    TimerInf m_immunityTimer;
    TimerInf m_noCollisionTimer;
    EnemyCallback m_afterScript = nullptr;
    EnemyCallback m_damageCallback = nullptr;
    EnemyCallback m_collisionCallback = nullptr;
    RMeshInf* m_bossRMesh = nullptr;
    int32_t m_moveDir = 0;
    int32_t m_flashCount = 0;
    int32_t m_hitSound = -1;
    int32_t m_markerSprite = 0;  // the boss hit-box marker during some cards
    // No motion interpolator below runs: true only after a frame found them
    // all stopped and no move instruction ran since (those start them).
    bool m_interpsIdle = false;
    EnemyNodeInf m_node;
    int32_t m_id = 0;
    int32_t m_sprites[kSprites] = {};  // slot 0 the main sprite
    int32_t m_sprtParents[kSprites];
    platform::Vec3 m_sprtOffsets[kSprites] = {};
    EnemyInterruptInf m_interrupts[kInterrupts];
    InterpInf<platform::Vec3> m_absPosInterp;
    InterpInf<platform::Vec3> m_relPosInterp;
    InterpInf<platform::Vec2> m_absAngleInterp;   // angle, speed
    InterpInf<platform::Vec2> m_absRadiusInterp;  // radius, radius speed
    InterpInf<platform::Vec2> m_relAngleInterp;
    InterpInf<platform::Vec2> m_relRadiusInterp;

    EnemyCallback m_deathCallback = nullptr;
    InterpInf<platform::Vec2> m_absExtraInterp;  // started by 321, stepped by nothing
    InterpInf<platform::Vec2> m_relExtraInterp;
    platform::Vec2 m_limitCentre{};
    platform::Vec2 m_limitSize{};
    int32_t m_animEntry = 0;
    int32_t m_mainAnimEntry = 0;
    int32_t m_mainAnimScript = 0;
    int32_t m_mainScript = 0;
    int32_t m_tag = 0;
    int32_t m_layerOffset = 1;
    int32_t m_i[4] = {};
    float m_f[8] = {};
    EnemyShooterSetInf* m_shooters = nullptr;  // made on the first shooter instruction
    EnemyDropInf m_drop{};
    int32_t m_score = 0;
    int32_t m_deathSound = -1;
    int32_t m_deathEffect = -1;
    int32_t m_deathEffectAnim = 0;
    int32_t m_bombScript = 0;
    int32_t m_savedScript = 0;
    int32_t m_bossSlot = -1;
    float m_bulletExclusion = 0.0f;  // squared radius
    float m_auraTarget = 0.0f;
    float m_auraRadius = 0.0f;
    uint32_t m_auraColor = 0;
    float m_auraPhase[2] = {};

    // --- Helpers for the instruction families
    int32_t argInt(int i);
    float argFloat(int i);
    // Sprite-slot work: a new sprite of the current animation entry.
    void setSlotSprite(int32_t slot, int32_t script, int32_t layer);
    void forgetSprite(int32_t slot);
    void setSpritesShown(bool shown);
    platform::Vec3 screenPosition() const;
    // The bullet shooters, made on first use (null when memory runs out).
    EnemyShooterSetInf* shooters();
    void releaseAura();

private:
    friend struct EnemyCtrlInf;
    int runSpawn(int16_t op);
    int runSprite(int16_t op);
    int runMove(int16_t op);
    int runProp(int16_t op);
    int runShoot(int16_t op);
    void stepInterps();
    void stepBossMarker();
    int32_t takeDamage();
    void collidePlayer();
    void stepMoveAnim();
    // Puts the sprites at the enemy: the main sprite, null when it has none.
    SprtInf* placeSprites();
    // Colours the main sprite (placeSprites' answer) for hits and blinking.
    void stepFlash(SprtInf* main);
    void stepAura();
    void restartAt(const char* sub);
    void startWander(MoveInf& m, InterpInf<platform::Vec2>& angleInterp, int32_t frames, int32_t mode, float speed);
    platform::Vec3 shooterOrigin(const EnemyShooterSlotInf& s) const;
    void fireShooter(EnemyShooterSlotInf& s);
    int32_t spawnLaser(EnemyShooterSlotInf& s, int32_t kind, int32_t extra);
    void offerAsTarget();
    void forgetAsTarget();
};

// The rank the selections by rank read. A replay restores its rank
// unchecked: one outside the range the game keeps counts as the nearest
// end, so that the lerps between two script values stay inside their sums.
int32_t scriptRank();

// Creates a sprite of the animation file for an enemy (under the sprite
// lock while threaded loading is on); its id, 0 when none was made.
int32_t createSprtForEnemy(SprtGroupInf* file, int32_t script, int32_t layer);
