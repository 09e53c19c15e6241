#pragma once
// Enemy bullets: the bullet-type table, the effect commands scripts attach to
// bullets (and lasers), the pattern record enemies fire from, and the bullet
// manager with its fixed pool.
//
// BulletInf (g_bulletInf) owns 2,000 bullet records and a sentinel record
// behind them. Its calc task (21) moves every bullet, runs its effect
// commands, tests it against the player, culls it off the field and steps
// its animation; its draw task (31) draws six layers rebuilt each frame.
// Bullets are made only by BulletInf::shoot from a BulletShooterInf and
// removed in bulk by the cancels. Main thread only.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtinterp.hpp"
#include "platform/gfx/math.hpp"

// ---------------------------------------------------------------------------
// Bullet types

constexpr int32_t kBulletTypeCount = 31;   // types 0-30
constexpr int32_t kBulletColorCount = 16;  // colours 0-15
constexpr int32_t kBulletLayerCount = 6;   // draw lists 0-5, 0 drawn first
constexpr int32_t kBulletPoolSize = 2000;
constexpr int32_t kBulletAnimSlot = 6;     // bullet.anm
constexpr int32_t kBulletCancelLayer = 23; // cancel sprites and grazes
constexpr int32_t kBulletRectCancelScript = 96;

// The play field as bullets see it.
constexpr float kBulletFieldLeft = -192.0f;
constexpr float kBulletFieldRight = 192.0f;
constexpr float kBulletFieldTop = 0.0f;
constexpr float kBulletFieldBottom = 448.0f;
constexpr float kBulletCullTop = -64.0f;  // the cull leaves room above the field

// A box of w x h centred on p lies wholly outside the field; a box that only
// touches an edge counts as outside.
inline bool bulletBoxOutsideField(const platform::Vec3& p, float w, float h) {
    return p.x + w / 2.0f <= kBulletFieldLeft || p.x - w / 2.0f >= kBulletFieldRight ||
           p.y + h / 2.0f <= kBulletFieldTop || p.y - h / 2.0f >= kBulletFieldBottom;
}

// Cancel classes: which cancel effect a type plays and how it is hit.
enum BulletCancelClass : int32_t {
    BULLETCLASS_BY_COLOR = 0,   // script 4 + 2 x colour, square box
    BULLETCLASS_LARGE = 1,      // by colour 0..7 from a list, square box
    BULLETCLASS_ROUND = 2,      // no cancel sprite, round hit area
    BULLETCLASS_FIXED16 = 3,
    BULLETCLASS_FIXED6 = 4,
    BULLETCLASS_FIXED12 = 5,
};

// One row of g_bulletTypeTable.
struct BulletTypeInf {
    int32_t m_script;           // animation script in bullet.anm
    int32_t m_sprites[kBulletColorCount][3];  // sprite k of each colour; -1 rows map nothing
    float m_hitSize;            // square edge, or radius for the round class
    int32_t m_layer;            // 0-5
    int32_t m_cancelClass;      // BulletCancelClass
};

extern const BulletTypeInf g_bulletTypeTable[kBulletTypeCount];

// Lookups by type; a type outside 0-30 gives script -1 and hit size 0.
int32_t bulletTypeScript(int32_t type);
float bulletTypeHitSize(int32_t type);
// The sprite a bullet of this type and colour shows when its script asks
// for sprite k: entry k of the colour's row for k = 0-2 of a mapping type,
// otherwise k itself. A colour outside 0-15 counts as colour 0.
int32_t bulletTypeSprite(int32_t type, int32_t color, int32_t k);
// The cancel effect script by the type's cancel class (-1 none).
int32_t bulletCancelScript(int32_t type, int32_t color);
// The tint (ARGB) of the rectangle cancel's sprite by the width of the
// bullet's current sprite and its colour.
uint32_t bulletCancelTint(float spriteWidth, int32_t color);

// ---------------------------------------------------------------------------
// Effect commands

// The kind of an effect command: one bit each. Bullets and lasers share the
// values.
enum ExEffectKind : uint32_t {
    EXEFFECT_END = 0,
    EXEFFECT_SLOW_START = 0x1,
    EXEFFECT_APPEAR = 0x2,
    EXEFFECT_ACCEL = 0x4,
    EXEFFECT_TURN = 0x8,
    EXEFFECT_STEP_TURN = 0x10,        // relative
    EXEFFECT_STEP_TURN_AIMED = 0x20,
    EXEFFECT_STEP_TURN_ABS = 0x40,
    EXEFFECT_BOUNCE = 0x100,
    EXEFFECT_PROTECT = 0x200,
    EXEFFECT_KEEP_ALIVE = 0x400,
    EXEFFECT_CHANGE_TYPE = 0x800,
    EXEFFECT_DELAY = 0x1000,
    EXEFFECT_CANCEL = 0x2000,
    EXEFFECT_SOUND = 0x4000,
    EXEFFECT_WRAP_X = 0x20000,
    EXEFFECT_WRAP_Y = 0x40000,
    EXEFFECT_SUB_PATTERN = 0x80000,
    EXEFFECT_SET_ID = 0x200000,
    EXEFFECT_JUMP = 0x400000,
    EXEFFECT_HOMING = 0x800000,
    EXEFFECT_CHANGE_TYPE_INT = 0x1000000,  // change type, then interrupt 2
    EXEFFECT_MOVE_TO = 0x2000000,
    EXEFFECT_SET_COURSE = 0x4000000,
    EXEFFECT_DRIFT = 0x8000000,
    EXEFFECT_BLEND = 0x10000000,
    EXEFFECT_ACCEL_TO = 0x20000000,
    EXEFFECT_NOP = 0x80000000,
};

constexpr int32_t kExEffectCount = 18;  // commands in a list
// Angle parameters at or beyond these stand for the current angle and for
// the direction toward the player.
constexpr float kExEffectCurrentAngle = -990.0f;
constexpr float kExEffectAimAngle = 990.0f;

// One effect command (24 bytes). A kind of 0 ends the list; commands behind
// it still travel with the list (boss behaviours keep data there).
struct ExEffectInf {
    float m_a;
    float m_b;
    int32_t m_c;
    int32_t m_d;
    uint32_t m_kind;   // ExEffectKind
    int32_t m_async;   // 0: waits until no effect runs
};
static_assert(sizeof(ExEffectInf) == 24);

// The state of one running effect: its frame timer and the parameters it
// keeps.
struct ExEffectSlotInf {
    TimerInf m_timer;
    float m_a;                // speed gain, turn, target speed...
    float m_b;                // angle change, new speed...
    platform::Vec3 m_vector;  // gain or drift vector
    int32_t m_frames;         // frames, frames per step, countdown
    int32_t m_count;          // steps or bounces done, wraps left
    int32_t m_limit;          // steps or bounces to do
    int32_t m_mask;           // bounce edge mask
};

constexpr int32_t kBulletEffectSlots = 13;

// The moving state the motion effects work on: a bullet's, or a laser
// head's.
struct ExMotionInf {
    platform::Vec3* pos;
    platform::Vec3* vel;
    float* angle;
    float* speed;
    int32_t transitionSound;  // -1 none
};

// The motion effects bullets and lasers share: slow start 0x1, accelerate
// 0x4, accelerate to a speed 0x20000000, turn 0x8, the stepped turns 0x10,
// 0x20 and 0x40, bounce 0x100, homing 0x800000 and drift 0x8000000.
// exEffectStart fills the slot from the command at `index` of its list
// (playing the transition sound where the kind does so); 0, or -1 for a
// kind that is not one of these. exEffectStep is one frame of the running
// effect: 1 when it finished, else 0.
int32_t exEffectStart(ExEffectSlotInf& slot, const ExEffectInf& command, int32_t index, const ExMotionInf& m);
int32_t exEffectStep(uint32_t kind, ExEffectSlotInf& slot, const ExMotionInf& m);

// What the dispatching of one bullet's or laser's commands may still do
// within one update: the commands it may examine, and those examined since
// an effect last started or finished. A command met again in that set
// closes a cycle that would repeat for ever (a jump to itself, commands
// that start nothing); one whose effects start and finish in every lap
// (effects of no frames) meets the step bound, and so does a list that
// ends but needs more commands than that in one update: it goes on where
// it was cut in the next. Every command examined also comes out of the
// budget its manager shares among all its objects for the frame, so that
// many such cycles slow one frame rather than hold it.
struct ExEffectRun {
    static constexpr int32_t kMaxSteps = 4096;
    int32_t steps = kMaxSteps;
    uint32_t visited = 0;

    // Whether the command at `index` (0-17) may be examined; when so it
    // counts against this run and the frame's budget.
    bool take(int32_t index, int64_t& frameBudget) {
        const uint32_t seen = 1u << index;
        if ((visited & seen) || steps <= 0 || frameBudget <= 0) return false;
        visited |= seen;
        --steps;
        --frameBudget;
        return true;
    }
    // An effect started or finished: what comes next is no lap seen before.
    void progressed() { visited = 0; }
};

// ---------------------------------------------------------------------------
// Bullet records

enum BulletFlag : uint32_t {
    BULLET_SPAWNED = 0x1,
    BULLET_COLLIDES = 0x2,
    BULLET_GRAZED = 0x4,
    BULLET_FREE_NEXT = 0x8,
    BULLET_ROUND = 0x10,
};

enum BulletState : uint16_t {
    BULLETSTATE_FREE = 0,
    BULLETSTATE_LIVE = 1,
    BULLETSTATE_SPAWNING = 2,
    BULLETSTATE_CANCELLING = 3,
    BULLETSTATE_SENTINEL = 5,
};

// One bullet.
// One frame off a bullet's or laser's protection from cancels. The count
// comes from a script: a negative one counts down as a 32-bit register
// does, wrapping past the end of the int range, and stays protected.
inline void countDownProtection(int32_t& protection) {
    if (protection != 0) protection = wrapSub(protection, 1);
}

struct BulletDataInf {
    // Constructs the embedded sprite; the timers set themselves up on first
    // use. Destruction releases the sprite's own block.
    BulletDataInf() = default;
    BulletDataInf(const BulletDataInf&) = delete;
    BulletDataInf& operator=(const BulletDataInf&) = delete;

    // State 0, age back to 0.
    void free();
    // Back to what a clear of the pool leaves: the embedded sprite as
    // constructed, the rest zero (the age timer unset).
    void clear();
    // Velocity from speed and angle.
    void updateVelocity();

    // Counts every free() and clear() of any record: while it stands where
    // it stood when a search found the whole pool busy, no record can have
    // become free since (those two are the only ways a record becomes free).
    static inline uint64_t s_freeings = 0;

    // What every frame's update reads comes first, together, then the
    // effect lists it reads where a bullet has any; the sprite last.
    uint32_t m_flags = 0;        // BulletFlag
    int32_t m_protection = 0;    // frames cancels that respect protection skip it
    platform::Vec3 m_pos = {};
    platform::Vec3 m_velocity = {};
    float m_speed = 0;
    float m_angle = 0;           // [-pi, pi]
    float m_hitWidth = 0;
    float m_hitHeight = 0;
    TimerInf m_age;
    int32_t m_id = 0;            // tag of effect 0x200000
    int32_t m_grace = 0;         // frames before the off-field cull may take it
    int32_t m_cancelScript = -1;
    uint32_t m_activeEffects = 0;
    uint16_t m_state = 0;        // BulletState
    BulletDataInf* m_next = nullptr;  // draw list of this frame
    int32_t m_transitionSound = -1;
    int32_t m_effectCursor = 0;  // 0-18
    int32_t m_layer = 0;
    int16_t m_type = 0;
    int16_t m_color = 0;
    ExEffectInf m_effects[kExEffectCount] = {};
    ExEffectSlotInf m_slots[kBulletEffectSlots] = {};
    InterpInf<platform::Vec3> m_moveTo;
    SprtInf m_sprite;
};

// ---------------------------------------------------------------------------
// Shooters

enum BulletShooterFlag : uint32_t {
    SHOOTER_PLAY_SOUND = 0x80,
};

enum BulletAimMode : uint16_t {
    AIM_FAN_AIMED = 0,
    AIM_FAN = 1,
    AIM_RING_AIMED = 2,
    AIM_RING = 3,
    AIM_RING_AIMED_HALF = 4,
    AIM_RING_HALF = 5,
    AIM_RANDOM_ANGLE = 6,
    AIM_RANDOM_SPEED = 7,
    AIM_RANDOM_BOTH = 8,
};

// A bullet pattern: rows x ways bullets of one type. Enemies keep one per
// shooter slot; lasers read their shape from the same record.
struct BulletShooterInf {
    // Zero-filled, transition sound -1.
    BulletShooterInf() = default;

    // The pattern of a sub-pattern command (kind 0x80000) at `index` of an
    // effect list, fired from `origin`: the command and the one behind it
    // give its values, the whole list becomes its effect list. A command
    // without a follower (index 17) reads zeros for it.
    static BulletShooterInf fromSubPattern(const ExEffectInf* list, int32_t index, const platform::Vec3& origin);

    int16_t m_type = 0;
    int16_t m_color = 0;
    platform::Vec3 m_origin = {};  // for lasers: three shape values
    float m_angle1 = 0;
    float m_angle2 = 0;
    float m_speed1 = 0;
    float m_speed2 = 0;
    float m_distance = 0;
    ExEffectInf m_effects[kExEffectCount] = {};
    // Laser words 0-8.
    float m_laserWidth = 0;              // word 0
    int32_t m_laserUnused[3] = {};       // words 1-3
    int32_t m_laserFrames[4] = {};       // words 4-7: warn, widen, full, narrow (4: curve points)
    uint32_t m_laserFlags = 0;           // word 8
    int16_t m_ways = 0;
    int16_t m_rows = 0;
    uint16_t m_aimMode = 0;              // BulletAimMode
    uint32_t m_flags = 0;                // BulletShooterFlag
    int32_t m_shotSound = 0;
    int32_t m_transitionSound = -1;
    int32_t m_firstEffect = 0;           // 0-17; 18 or more: no effect
};

// ---------------------------------------------------------------------------
// The manager

struct BulletInf;
extern BulletInf* g_bulletInf;

struct BulletInf : ManagerInf<BulletInf, g_bulletInf> {
    static constexpr int32_t kCalcPriority = 21;
    static constexpr int32_t kDrawPriority = 31;

    BulletInf() = default;
    // Deletes every sprite of the bullet file; the slot stays loaded.
    ~BulletInf();

    // Loads bullet.anm into slot 6 and registers the tasks inactive; -1
    // (logged) when the file is missing.
    int32_t initialize();

    // Deletes the bullet file's sprites and empties the pool.
    void clearAll();

    // Weighted count of bullets near a point (by the widths of their
    // sprites: 1, 4, 10 or 0).
    int32_t countNear(const platform::Vec3& point, float radius) const;

    // The first live or spawning bullet carrying id; null when none.
    BulletDataInf* findById(int32_t id);

    // Fires the whole pattern; 0.
    int32_t shoot(const BulletShooterInf& shooter);
    // One bullet of a pattern: 0 created, 1 no free record, -1 refused by
    // the exclusion value (or a type outside 0-30).
    static int32_t shootOne(BulletInf* manager, const BulletShooterInf& shooter, int32_t way, int32_t row,
                            float aim);

    // Cancels (bullet_cancel.cpp). Area cancels return 0.
    int32_t cancelBullet(BulletDataInf* bullet);
    int32_t cancelInCircle(const platform::Vec3& point, float radius, int32_t dropItems, int32_t respectProtection);
    int32_t cancelInCircleAlt(const platform::Vec3& point, float radius, int32_t dropItems,
                              int32_t respectProtection);
    int32_t cancelInColumn(const platform::Vec3& point, float halfWidth, int32_t dropItems,
                           int32_t respectProtection);
    int32_t cancelInRect(const platform::Vec3& centre, const platform::Vec2& size, int32_t dropItems);
    int32_t cancelInManagerRect(int32_t dropItems);
    int32_t cancelAll(int32_t respectProtection);

    SprtGroupInf* anim() const { return m_anim; }
    int32_t typeScript(int32_t type) const { return bulletTypeScript(type); }
    float typeHitSize(int32_t type) const { return bulletTypeHitSize(type); }

    // The exclusion value (a squared distance) enemy scripts set around one
    // shot.
    void setExclusion(float squaredDistance) { m_exclusion = squaredDistance; }

    BulletDataInf* records() { return m_records; }
    BulletDataInf* sentinel() { return &m_records[kBulletPoolSize]; }

    // The tasks, and what they do (for tests and the benchmark).
    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);
    int32_t calc();
    int32_t draw();

    // Effects of one bullet (bullet_effect.cpp): the dispatcher, within
    // what `run` and the frame's budget allow, and one pass of the running
    // effects' handlers (the number that finished).
    void runDispatcher(BulletDataInf* bullet, ExEffectRun& run);
    int32_t runEffectHandlers(BulletDataInf* bullet);
    // The wrap effects at the edge step.
    void runWrapEffects(BulletDataInf* bullet);

    // Sets the type and colour of a bullet: hit size, cancel script, round
    // flag and the sprite bound (keeping its state) to the type's script.
    void setBulletType(BulletDataInf* bullet, int32_t type, int32_t color);
    // The cancel sprite of a bullet on layer 23 (none for script -1).
    void spawnCancelSprite(const BulletDataInf* bullet, int32_t script, uint32_t tint, bool tinted);

    // Fields.
    BulletDataInf* m_cursor = nullptr;  // where the next free-record search starts
    BulletDataInf* m_listHead[kBulletLayerCount] = {};
    BulletDataInf* m_listTail[kBulletLayerCount] = {};
    platform::Vec3 m_cancelRectCentre = {};
    platform::Vec2 m_cancelRectSize = {};
    int32_t m_listedCount = 0;
    float m_exclusion = 0;
    BulletDataInf m_records[kBulletPoolSize + 1];
    SprtGroupInf* m_anim = nullptr;
    // Sub-patterns fired from within the dispatcher of a bullet being made
    // nest one call deeper each: a pattern that refires itself nests until
    // the pool is full, as deep as the pool is large, so the nesting is
    // bounded for the stack's sake, far above what a list without such a
    // cycle reaches (9).
    static constexpr int32_t kMaxSubPatternDepth = 256;
    int32_t m_subPatternDepth = 0;
    // Commands every bullet's dispatching together may examine between two
    // refills (at both ends of the calc): a pool of bullets whose cycles
    // never end slows one frame, not every frame after it.
    static constexpr int64_t kEffectStepsPerFrame = 1 << 20;
    int64_t m_effectStepsLeft = kEffectStepsPerFrame;
    // A search found every record busy at this count of freeings: until it
    // moves on, every further search would too, and is not walked again
    // (enemies firing into a full pool would each walk all 2,000 records,
    // and so would every sub-pattern a dispatcher fires into it).
    bool m_searchedFull = false;
    uint64_t m_searchedFullAt = 0;

private:
    // One bullet's update; true when it was freed. In line in bullet.cpp,
    // the one file that calls them.
    inline bool updateBullet(BulletDataInf* bullet);
    inline void liveSequence(BulletDataInf* bullet, bool& freed);
    inline void collide(BulletDataInf* bullet);
    inline bool edgeStep(BulletDataInf* bullet);
    inline void finishUpdate(BulletDataInf* bullet, bool& freed);
    // Area cancel of one bullet taken: cancel, then the item when asked.
    void cancelTaken(BulletDataInf* bullet, int32_t dropItems);
    // The bullets' part of both circle cancels; the radius after the card
    // rule, which the enemies' part takes.
    float cancelBulletsInCircle(const platform::Vec3& point, float radius, int32_t dropItems,
                                int32_t respectProtection);
};

// The sprite mapping hook every bullet's sprite carries; its owner is the
// bullet record.
int32_t bulletSpriteHook(void* owner, SprtInf* sprite, int32_t k);
