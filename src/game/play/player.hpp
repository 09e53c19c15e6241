#pragma once
// The player's character (g_playerInf): it moves by the game input word,
// enters the field, is hit, dies and respawns, fires the shots and carries
// the options of its shot data, keeps the damage areas that bombs and
// respawns place, and answers the collision questions of bullets, lasers,
// enemies and items. One instance exists while a game runs; it survives a
// next-stage change and is re-created on a fresh start.
//
// Positions are play-field pixels (x -192..192, y 0..448 downward); the
// player and the options also keep integer positions in 1/128 pixel.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "game/play/shot.hpp"
#include "platform/gfx/math.hpp"

struct PlayerInf;
extern PlayerInf* g_playerInf;

// A box by its corners.
struct PlayerBoxInf {
    platform::Vec3 m_min;
    platform::Vec3 m_max;
};

enum DamageAreaFlag : uint32_t {
    DAMAGE_AREA_ACTIVE = 0x1,
    DAMAGE_AREA_CIRCLE = 0x2,
};

// A circle or rectangle that damages enemies.
struct DamageAreaInf {
    float m_radius;
    float m_radiusGrowth;   // per frame
    float m_rotation;
    float m_rotationSpeed;  // per frame
    float m_width, m_height;
    MoveInf m_move;
    TimerInf m_lifetime;    // counts down
    int32_t m_damage;       // per hit
    int32_t m_dealt;
    int32_t m_cap;          // 999,999 unless the owner lowers it
    int32_t m_interval;     // 4: no damage on frames the lifetime steps onto a multiple
    uint32_t m_flags;       // DamageAreaFlag bits
};

enum PlayerState : int32_t {
    PLAYER_APPEAR = 0,
    PLAYER_NORMAL = 1,
    PLAYER_DYING = 2,
    PLAYER_HIT = 4,
};

enum PlayerFlag : uint32_t {
    PLAYER_UNTOUCHABLE = 0x2,
    PLAYER_ENEMY_FLAG = 0x4,  // read by enemies
    PLAYER_RETRACT = 0x8,     // options retract (set by the side panel)
};

// Per-character sizes (index: character).
constexpr float kPlayerHitSize[3] = {2.0f, 3.5f, 3.0f};
constexpr float kPlayerItemSize[3] = {60.0f, 70.0f, 60.0f};
constexpr float kPlayerFocusItemSize[3] = {100.0f, 118.0f, 100.0f};
constexpr float kPlayerItemPullSpeed[3] = {5.0f, 7.0f, 6.0f};

constexpr int32_t kDamageAreaSlots = 128;
constexpr int32_t kPlayerSpriteSlot = 7;    // the player's .anm file
constexpr int32_t kBulletSpriteSlot = 6;    // bullet.anm (focus sprite, hit sparks, graze sparks)
constexpr int32_t kMaxShotDamagePerFrame = 80;
// Integer position limits (1/128 pixel): x +-184, y 32..432 pixels.
constexpr int32_t kPlayerMinX = -23552;
constexpr int32_t kPlayerMaxX = 23552;
constexpr int32_t kPlayerMinY = 4096;
constexpr int32_t kPlayerMaxY = 55296;
// Bounds on what the shot data may give in 1/128 pixel: a speed, and an
// option offset (both far beyond any real file), so that integer positions
// never overflow.
constexpr int32_t kMaxFileStep = 1 << 20;
constexpr int32_t kMaxOptionOffset = 1 << 24;

// A shot in flight as the enemies' damage tests see it.
struct FlyingShotInf {
    platform::Vec3 m_min, m_max;  // its hit box
    int32_t m_slot;
};

struct PlayerInf : ManagerInf<PlayerInf, g_playerInf> {
    static constexpr int32_t kCalcPriority = 16;
    static constexpr int32_t kDrawPriority = 24;

    // Loads the player's sprite file and shot data (or takes the image kept
    // from the previous player), registers the tasks inactive and sets the
    // start values. 0, or -1 with "Player data not found. Data is
    // corrupt.\r\n" in the log.
    int32_t initialize();
    ~PlayerInf();

    // Stage start: state normal, timers and options reset.
    void resetForStage();
    // Both tasks on, options rebuilt.
    void activate();
    // The calc task alone on or off (a next-stage load holds it off).
    void setCalcActive(bool on) {
        if (m_calcTask) m_calcTask->setActive(on);
    }
    // Replay stage header: the integer position, and options snap.
    void restorePosition(int32_t x, int32_t y);

    // Loads and checks a .sht file into m_shotData (see parseShtImage),
    // overwrites the per-character header fields; 0 or -1.
    int32_t loadSht(const char* name, int32_t playerType);

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);
    int32_t calc();

    void move();
    void hit();
    void die();
    void losePower(int32_t n);
    void fire();
    void fireTable(int32_t cycleFrame);
    ShotInf* spawnShot(const ShotEntryInf* entry, int32_t source, int32_t cycleFrame);
    ShotInf* spawnShotAt(const ShotEntryInf* entry, const platform::Vec3& origin, float angle);
    void updateShots();
    void updateOptions();
    void retireOptions();
    void moveOptions();

    // Takes the first inactive of the 128 slots; when all are active, a
    // spare record that is never processed.
    DamageAreaInf* addDamageArea(const platform::Vec3& pos, float radius, float growth, int32_t lifetime,
                                 int32_t damage);
    // This frame's damage of shots, bomb and damage areas to an enemy box.
    int32_t collideShots(const platform::Vec3& centre, float width, float height);

    // Pieces of one frame.
    void stepState();
    void stepDying();
    void stepDamageAreas();
    void updateBoxes();
    void countMiss();
    // Starts a bomb when one may start: true when it did (a bomb taken).
    bool tryBomb();
    // A shot that hit becomes its hit effect: script `script` of the
    // player's file with the old rotation, an eighth of its speed, ending.
    void turnIntoHitEffect(ShotInf* shot, int32_t script);
    void startShotSprites(ShotInf* shot, int32_t script, float angle, bool exclusive);
    void gatherFlyingShots();
    void freeShot(ShotInf* shot);

    float angleFrom(const platform::Vec3& point) const;
    // The guards of every hit test: no dialogue, not dying or hit, not
    // untouchable.
    bool canBeHit() const;
    // The guards and the hit: 1 when the guards pass (hit when vulnerable),
    // 0 when they hold the test back.
    int32_t takeHit();
    // The item pull speed of the shot data header.
    float itemPullSpeed() const { return m_shotData.m_header.m_itemPullSpeed; }
    int32_t powerLevel() const;
    bool isFocused() const { return m_focused != 0; }

    // --- State, in the record's order
    SprtGroupInf* m_anim;
    SprtInf m_sprite;
    SprtInf m_sprite2;
    platform::Vec3 m_pos;
    int32_t m_ix, m_iy;                 // 1/128 pixel
    int32_t m_speed[4];                 // 1/128 pixel per frame, the header's order
    platform::Vec3 m_velocity;
    platform::Vec3 m_lastVelocity;
    int32_t m_stepX, m_stepY;           // this frame's integer step
    PlayerBoxInf m_hitBox;
    platform::Vec3 m_hitHalf;
    platform::Vec3 m_itemHalf;
    platform::Vec3 m_focusItemHalf;
    platform::Vec3 m_deathPos;
    int32_t m_prevStepX, m_prevStepY;
    int32_t m_direction;                // 0-8
    int32_t m_state;                    // PlayerState
    TimerInf m_timer;
    ShtDataInf m_shotData;
    TimerInf m_focusTimer;
    ShotInf m_shots[kShotSlots];
    int32_t m_focusSprite;
    float m_speedMultiplier;
    OptionInf m_options[kOptionCount];
    DamageAreaInf m_damageAreas[kDamageAreaSlots];
    DamageAreaInf m_spareDamageArea;
    // A bit for each slot that may be active: set when addDamageArea takes
    // it, made exact again by each frame's step (their owners only ever
    // switch areas off). The enemies' damage test walks these bits instead
    // of all 128 slots for every enemy.
    static constexpr int32_t kDamageAreaWords = kDamageAreaSlots / 64;
    uint64_t m_damageAreaBits[kDamageAreaWords] = {};
    // The cosine and sine of the last turn each rotated area was tested at,
    // shared by every enemy tested against it until its rotation changes.
    struct AreaTurnInf {
        uint32_t m_angleBits;
        bool m_known;
        platform::Vec2 m_unit;  // (cos, sin)
    };
    AreaTurnInf m_areaTurns[kDamageAreaSlots] = {};
    // The unit vector of `angle` for area `slot`, as rotate2D turns (1, 0).
    platform::Vec2 areaTurn(int32_t slot, float angle);
    int32_t m_optionFollowPercent;
    TimerInf m_invulnerableTimer;
    uint32_t m_playerFlags;             // PlayerFlag bits
    int32_t m_retractCounter;
    int32_t m_optionCount;
    TimerInf m_shotTimer;               // below 0 idle
    int32_t m_exclusiveBusy[kOptionCount + 1];  // by source number: an exclusive shot lives
    PlayerBoxInf m_itemCollectBox;
    PlayerBoxInf m_itemAttractFocusBox;
    PlayerBoxInf m_itemAttractBox;
    float m_optionAimAngle;
    int32_t m_focused;
    int32_t m_character;
    int32_t m_playerType;
    int32_t m_endMenuOpened;            // the end-of-run menu was asked for in this dying state
    // The enemy the enemies' own rule makes the player's target (written by
    // the enemies' update).
    EnemyInf* m_target;
    int32_t m_targetLocked;
    int32_t m_targetSeen;
    funcChainInf* m_calcTask;
    // The shots in flight with their hit boxes, in slot order, for the
    // enemies' damage tests: a frame's crowd of enemies walks these instead
    // of all 256 slots each. Gathered by the first test after the shots
    // moved or one took flight (the calc and every spawn clear
    // m_flyingGathered).
    FlyingShotInf m_flying[kShotSlots];
    int32_t m_flyingCount;
    int32_t m_flyingGathered;
    // The same shots by the columns and the rows of the field their boxes
    // reach (bit k stands for m_flying[k]), gathered with them: an enemy
    // tests only the shots that share a column and a row with its box.
    static constexpr int32_t kFlyingBands = 16;
    static constexpr int32_t kFlyingWords = kShotSlots / 64;
    uint64_t m_flyingColumns[kFlyingBands][kFlyingWords];
    uint64_t m_flyingRows[kFlyingBands][kFlyingWords];
    // The shots whose boxes may meet the box from lo to hi; a superset of
    // those that do.
    void flyingNear(const platform::Vec3& lo, const platform::Vec3& hi, uint64_t (&near)[kFlyingWords]) const;

    // An enemy going away: it is no longer the target of the player nor of
    // any homing shot.
    void forgetEnemy(const EnemyInf* enemy);
};


// The collision tests of bullets, lasers, enemies and items against the one
// player (0 without a player). Rect, circle and beam: 1 hit (the player is
// hit unless invulnerable; a rect or circle still gives 1 then, a beam 0),
// 2 graze, 0 nothing.
inline int32_t hitTestPlayerRect(const platform::Vec3& centre, float width, float height);
int32_t hitTestPlayerCircle(const platform::Vec3& centre, float radius);
int32_t hitTestPlayerBeam(const platform::Vec3& origin, float angle, float width, float length);
// The beam geometry alone, without guards or effect.
int32_t testPlayerBeam(const platform::Vec3& origin, float angle, float width, float length);
int32_t hitTestPlayerRotatedRect(const platform::Vec3& centre, float angle, float width, float height);

// Every edge is compared, not only up to the first that fails: the boxes
// tested against the player lie on all sides of it, and a branch per edge
// would be a guess missed half the time.
inline bool boxesOverlap(const platform::Vec3& aMin, const platform::Vec3& aMax, const platform::Vec3& bMin,
                         const platform::Vec3& bMax) {
    return (int{aMin.x <= bMax.x} & int{aMax.x >= bMin.x} & int{aMin.y <= bMax.y} & int{aMax.y >= bMin.y}) != 0;
}

// In line: every bullet takes it every frame.
inline int32_t hitTestPlayerRect(const platform::Vec3& centre, float width, float height) {
    PlayerInf* p = g_playerInf;
    if (!p) return 0;
    const platform::Vec3 half = {width / 2.0f, height / 2.0f, 0.0f};
    if (boxesOverlap(centre - half, centre + half, p->m_hitBox.m_min, p->m_hitBox.m_max)) return p->takeHit();
    const PlayerBoxInf& b = p->m_hitBox;
    const platform::Vec3 lo = {b.m_min.x - 24.0f, b.m_min.y - 24.0f, 0.0f};
    const platform::Vec3 hi = {b.m_max.x + 24.0f, b.m_max.y + 24.0f, 0.0f};
    return boxesOverlap(centre, centre, lo, hi) ? 2 : 0;
}
// One graze: counter, point value, spark and sound at pos (the origin when null).
void addGraze(const platform::Vec3* pos);
// Direction from point to the player; pi/2 at the player's own position.
float angleToPlayer(const platform::Vec3& point);
// This frame's damage to an enemy box (centre, width, height), at most 80.
int32_t collidePlayerShots(const platform::Vec3& centre, float width, float height);
