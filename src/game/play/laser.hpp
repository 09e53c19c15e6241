#pragma once
// Enemy lasers: the line laser (grows from its origin, then travels as a bar
// of fixed length, may bounce off the field edges), the infinite laser
// (anchored at its origin: warns, widens, stays, narrows) and the curve
// laser (a ribbon through the last n positions of its head, drawn as one
// textured strip).
//
// LaserInf (one instance during a game, g_laserInf) keeps every live laser
// in one doubly linked list headed by a sentinel, gives each an id from
// 0x10000 on, updates them in its calc task (priority 20) and draws them in
// its draw task (priority 29). Enemy scripts spawn lasers from a parameter
// block they fill from a shooter, find live ones by id or by the first/next
// walk, and steer them through the fields and block words below. Bombs,
// scripts and the player's respawn cut and cancel them through the cancel
// passes; cut segments leave cancel items.
//
// A laser is never deleted where it is found: cancels set state 1 or the
// remove mark, and the calc task of a later frame releases and deletes it,
// so pointers a script walk holds stay valid for the frame.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "game/play/bullet.hpp"  // ExEffectInf, ExEffectSlotInf
#include "platform/gfx/math.hpp"

constexpr int32_t kLaserEffectCount = 18;

// ---------------------------------------------------------------------------
// Parameter blocks (what an enemy script fills from a shooter record)

// The eighth 32-bit word of each block is the one instruction 609 writes;
// the three words after the origin are the ones instruction 605 writes.
struct LaserLineParamInf {
    platform::Vec3 m_origin;
    float m_angle;           // wrapped into [-pi, pi]
    float m_fullLength;
    float m_initialLength;
    float m_travelLimit;     // 0 none: how far the far end may travel before the bar shortens
    float m_width;
    float m_speed;
    int16_t m_type;
    int16_t m_colour;
    float m_distance;        // the origin moves this far along the angle at creation
    uint32_t m_flags;        // bit 0x1 set by the scripts; not read
    ExEffectInf m_effects[kLaserEffectCount];
    int32_t m_spawnSound;       // -1 none
    int32_t m_transitionSound;  // -1 none
};

struct LaserInfiniteParamInf {
    platform::Vec3 m_origin;
    platform::Vec3 m_velocity;  // per frame
    float m_angle;
    float m_turn;               // per frame
    float m_fullLength;
    float m_initialLength;
    float m_fullWidth;
    float m_growthSpeed;
    int32_t m_warnFrames;
    int32_t m_widenFrames;
    int32_t m_fullFrames;
    int32_t m_narrowFrames;
    int32_t m_spawnSound;       // -1 none
    int32_t m_unused;           // the scripts put the transition sound here
    int32_t m_id;               // replaces the id the manager gives
    float m_distance;
    int16_t m_type;
    int16_t m_colour;
    uint32_t m_flags;           // 0x1: the origin follows the enemy in the first boss slot
    ExEffectInf m_effects[kLaserEffectCount];
};

struct LaserCurveParamInf {
    platform::Vec3 m_origin;
    float m_angle;
    float m_width;              // the drawn width
    float m_speed;
    int16_t m_type;
    int16_t m_colour;
    int32_t m_pointCount;       // trail points, 1..kLaserCurveMaxPoints, else no laser
    float m_distance;
    uint32_t m_flags;           // bit 0x1 set by the scripts; not read
    ExEffectInf m_effects[kLaserEffectCount];
    int32_t m_spawnSound;
    int32_t m_transitionSound;
};

// The block LaserInf::spawn takes: zero-fill it, then fill the member of
// the kind being spawned.
union LaserParamInf {
    LaserLineParamInf line;
    LaserInfiniteParamInf infinite;
    LaserCurveParamInf curve;
};

enum LaserKind : int32_t {
    LASER_LINE = 0,
    LASER_INFINITE = 1,
    LASER_CURVE = 2,
};

enum LaserState : int32_t {
    LASERST_FINISHED = 1,  // removed at the next calc
    LASERST_LIVE = 2,      // line, curve; the infinite laser at full width
    LASERST_WARN = 3,      // infinite
    LASERST_WIDEN = 4,     // infinite
    LASERST_NARROW = 5,    // infinite
};

// The curve laser's trail is sized at creation and never grows. The bound
// only keeps a script's count within memory (76 bytes a point): a ribbon
// of a minute at 60 frames a second is far longer than any stage draws.
constexpr int32_t kLaserCurveMaxPoints = 4096;

// ---------------------------------------------------------------------------
// The base of every laser

// The area of a cut: a rectangle (edges included) or a circle.
struct LaserAreaInf {
    platform::Vec3 m_centre;
    float m_halfWidth, m_halfHeight;  // rectangle
    float m_radiusSq;                 // circle
    bool m_circle;

    static LaserAreaInf rect(const platform::Vec3& centre, const platform::Vec2& size);
    static LaserAreaInf circle(const platform::Vec3& centre, float radius);
    bool contains(const platform::Vec3& p) const;
};

struct LaserDataInf {
    LaserDataInf() = default;
    virtual ~LaserDataInf() = default;
    LaserDataInf(const LaserDataInf&) = delete;
    LaserDataInf& operator=(const LaserDataInf&) = delete;

    // The operations the manager and the kinds share (the base does nothing
    // or returns 0).
    virtual void startEffects() {}
    virtual int32_t initialize(const LaserParamInf& block);
    virtual int32_t update() { return 0; }  // non-zero: finished
    virtual void draw() {}
    virtual void release();                  // before deletion
    virtual int32_t cancel(int32_t dropItems, int32_t respectProtection);
    virtual int32_t cancelInRect(const platform::Vec3& centre, const platform::Vec2& size, int32_t dropItems,
                                 int32_t respectProtection);
    virtual int32_t cancelInCircle(const platform::Vec3& centre, float radius, int32_t dropItems,
                                   int32_t respectProtection);
    // 2 when the square of half-size radius around the point overlaps the
    // laser's rectangle, else 0.
    virtual int32_t hitTest(const platform::Vec3& point, float radius);

    // Effect handlers: 1 when the effect finished.
    virtual int32_t exSlowDown() { return 0; }
    virtual int32_t exAccel() { return 0; }
    virtual int32_t exAngleAccel() { return 0; }
    virtual int32_t exStepAngle() { return 0; }
    virtual int32_t exStepAngleAbs() { return 0; }
    virtual int32_t exStepAngleAimed() { return 0; }
    virtual int32_t exBounce() { return 0; }
    virtual int32_t exWrapX() { return 0; }
    virtual int32_t exWrapY() { return 0; }
    virtual int32_t exHoming() { return 0; }
    virtual int32_t exTimer() { return 0; }

    // What the enemy scripts write on a live laser beside its own fields:
    // the three block words after the origin := (a, b, 0) (instruction 605),
    // and the block's eighth word := v (instruction 609; a curve laser's
    // point count stays, its arrays are sized at creation).
    virtual void setBlockWords(float a, float b) { (void)a; (void)b; }
    virtual void setBlockWord8(float v) { (void)v; }

    // The far end of a straight beam: position + polar(angle, length).
    platform::Vec3 farEnd() const;

    // The effect dispatcher and loop of line and curve lasers
    // (laser_effect.cpp): `list` is the laser's own copy of its commands,
    // `body` the sprite that 0x800 and 0x10000000 change; a curve laser
    // does not start a command whose bit is already active. Both keep to
    // the bounds of ExEffectRun, the loop with one run for the whole
    // update, and take their commands from the manager's frame budget.
    void dispatchEffects(ExEffectInf* list, int32_t transitionSound, SprtInf* body, bool curve);
    void runEffectLoop(ExEffectInf* list, int32_t transitionSound, SprtInf* body, bool curve);
    void dispatchEffects(ExEffectInf* list, int32_t transitionSound, SprtInf* body, bool curve, ExEffectRun& run,
                         int64_t& frameBudget);
    // The motion handlers the kinds share with bullets (exEffectStep on the
    // laser's position, velocity, angle and speed), and the curve laser's
    // keep-alive countdown: 1 when the effect finished.
    ExMotionInf motion(int32_t transitionSound);
    int32_t stepMotion(uint32_t kind, int32_t transitionSound);
    int32_t stepKeepAlive();

    LaserDataInf* m_prev = nullptr;
    LaserDataInf* m_next = nullptr;
    int32_t m_state = 0;    // LaserState
    int32_t m_kind = 0;     // LaserKind
    TimerInf m_age;
    TimerInf m_grazeTimer;
    TimerInf m_sprtTimer;   // stepped by the line laser
    platform::Vec3 m_pos = {};  // origin of a line or infinite laser, head of a curve laser
    platform::Vec3 m_vel = {};
    float m_angle = 0;
    float m_length = 0;
    float m_width = 0;
    float m_speed = 0;
    float m_travelled = 0;  // a line laser's origin glow shows while it is 0
    uint8_t m_removeMark = 0;
    uint8_t m_updated = 0;  // set after the first update
    int32_t m_id = 0;
    ExEffectSlotInf m_effectSlots[kLaserEffectCount];
    int32_t m_effectCursor = 0;
    uint32_t m_activeEffects = 0;
    TimerInf m_appear;      // while it runs the laser stays even off the field
    int32_t m_protection = 0;
    int16_t m_type = 0;
    int16_t m_colour = 0;
};

// ---------------------------------------------------------------------------
// The three kinds

struct LaserLineInf : LaserDataInf {
    ~LaserLineInf() override;
    void startEffects() override;
    int32_t initialize(const LaserParamInf& block) override;
    int32_t update() override;
    void draw() override;
    void release() override;
    int32_t cancel(int32_t dropItems, int32_t respectProtection) override;
    int32_t cancelInRect(const platform::Vec3& centre, const platform::Vec2& size, int32_t dropItems,
                         int32_t respectProtection) override;
    int32_t cancelInCircle(const platform::Vec3& centre, float radius, int32_t dropItems,
                           int32_t respectProtection) override;
    int32_t hitTest(const platform::Vec3& point, float radius) override;
    int32_t exAccel() override;
    int32_t exStepAngle() override;
    int32_t exBounce() override;
    void setBlockWords(float a, float b) override;
    void setBlockWord8(float v) override;

    int32_t cutInArea(const LaserAreaInf& area, int32_t dropItems, int32_t respectProtection);

    LaserLineParamInf m_block;
    SprtInf m_body;
    SprtInf m_originSprt;
};

struct LaserInfiniteInf : LaserDataInf {
    ~LaserInfiniteInf() override;
    void startEffects() override;
    int32_t initialize(const LaserParamInf& block) override;
    int32_t update() override;
    void draw() override;
    void release() override;
    int32_t cancel(int32_t dropItems, int32_t respectProtection) override;
    int32_t cancelInRect(const platform::Vec3& centre, const platform::Vec2& size, int32_t dropItems,
                         int32_t respectProtection) override;
    int32_t cancelInCircle(const platform::Vec3& centre, float radius, int32_t dropItems,
                           int32_t respectProtection) override;
    int32_t hitTest(const platform::Vec3& point, float radius) override;
    void setBlockWords(float a, float b) override;
    void setBlockWord8(float v) override;

    int32_t cutInArea(const LaserAreaInf& area, int32_t dropItems, int32_t respectProtection);

    LaserInfiniteParamInf m_block;
    SprtInf m_body;
    SprtInf m_originSprt;
};

// One point of a curve laser's trail.
struct LaserCurveVtxInf {
    platform::Vec3 m_pos;
    float m_angle;
    float m_speed;
};

struct LaserCurveInf : LaserDataInf {
    ~LaserCurveInf() override;
    void startEffects() override;
    int32_t initialize(const LaserParamInf& block) override;
    int32_t update() override;
    void draw() override;
    void release() override;  // frees the two arrays
    int32_t cancel(int32_t dropItems, int32_t respectProtection) override;
    int32_t cancelInRect(const platform::Vec3& centre, const platform::Vec2& size, int32_t dropItems,
                         int32_t respectProtection) override;
    int32_t cancelInCircle(const platform::Vec3& centre, float radius, int32_t dropItems,
                           int32_t respectProtection) override;
    int32_t hitTest(const platform::Vec3& point, float radius) override;
    int32_t exAccel() override;
    int32_t exAngleAccel() override;
    int32_t exStepAngle() override;
    int32_t exTimer() override;
    void setBlockWords(float a, float b) override;

    int32_t cutInArea(const LaserAreaInf& area, int32_t dropItems, int32_t respectProtection);
    // Drops the first n trail points; the next one becomes the head.
    void dropHeadPoints(int32_t n);
    // The strip through the trail (draw steps 1 and 2).
    void drawRibbon();

    LaserCurveParamInf m_block;
    LaserCurveVtxInf* m_trail = nullptr;   // m_block.m_pointCount points; 0 the head
    sprtVERTEXC* m_strip = nullptr;        // 2 x m_capacity vertices
    int32_t m_capacity = 0;                // points both arrays hold
    SprtInf m_body;
    SprtInf m_originSprt;
};

// ---------------------------------------------------------------------------
// The manager

struct LaserInf;
extern LaserInf* g_laserInf;

struct LaserInf : ManagerInf<LaserInf, g_laserInf> {
    static constexpr int32_t kCalcPriority = 20;
    static constexpr int32_t kDrawPriority = 29;
    static constexpr int32_t kMaxLasers = 256;
    static constexpr int32_t kFirstId = 0x10000;
    static constexpr int32_t kAnimSlot = 6;  // bullet.anm
    // Commands every laser's dispatching together may examine in one calc
    // (refilled as it starts). A full list of lasers whose cycles never
    // end would examine 256 x 4,096 = 2^20 on their own bounds; a quarter
    // of that keeps them to one slow frame and still leaves each of 256
    // lasers 1,024 commands an update.
    static constexpr int64_t kEffectStepsPerFrame = 1 << 18;

    // Loads bullet.anm into slot 6 (kept when the bullets loaded it) and
    // registers both tasks inactive; -1 when the file is missing.
    int32_t initialize();
    // Releases and deletes every laser.
    ~LaserInf();

    // A new laser of `kind` from the block: its id, or 0 when 256 lasers
    // live or a curve laser's point count lies outside
    // 1..kLaserCurveMaxPoints (nothing is created). An unknown kind creates
    // nothing but still takes an id.
    int32_t spawn(const LaserParamInf& block, int32_t kind);
    // The first laser in list order with the id; null for 0 or none.
    LaserDataInf* findById(int32_t id);
    // The enemy scripts' walk.
    LaserDataInf* iterFirst();
    LaserDataInf* iterNext();

    // The cancel passes; each returns what its Part says (counts of cut
    // segments or points, 1, 0).
    int32_t cancelInRect(const platform::Vec3& centre, const platform::Vec2& size, int32_t dropItems);
    int32_t cancelInCircle(const platform::Vec3& centre, float radius, int32_t dropItems, int32_t respectProtection);
    int32_t cancelAllWith(int32_t dropItems, int32_t respectProtection);
    int32_t cancelAll();
    int32_t hitTestAll(const platform::Vec3& point, float radius);
    // Releases, unlinks and deletes every laser (stage start).
    void deleteAll();

    int32_t count() const { return m_count; }
    LaserDataInf* first() const { return m_sentinel.m_next; }

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    LaserDataInf m_sentinel;
    LaserDataInf* m_tail;
    int32_t m_count;
    int32_t m_nextId;
    SprtGroupInf* m_anim;  // slot 6
    LaserDataInf* m_iter;
    int64_t m_effectStepsLeft = kEffectStepsPerFrame;

private:
    void unlinkAndDelete(LaserDataInf* laser);
};

// Helpers of the three kinds. The field is x -192..192, y 0..448.
// The box of half-size `half` around p lies wholly outside the field.
bool laserBoxOutsideField(const platform::Vec3& p, float half);
// The point `distance` along `angle` from origin (z kept).
platform::Vec3 laserAlong(const platform::Vec3& origin, float angle, float distance);
// The hit test of the straight lasers (and of a curve laser's head): the
// point in the frame of the beam from the laser's position along its angle
// (u along, v across), widened by radius, against its length and width; 2
// on the beam, else 0.
int32_t laserBeamHitTest(const LaserDataInf* laser, const platform::Vec3& point, float radius);
// A cancel sprite (script 4 + 2 x colour of the bullet file, layer 23) at p.
void laserCancelSprite(const platform::Vec3& p, int32_t colour);
// A cancel item at p unless the 64 x 64 box around it is wholly outside.
void laserCancelItem(const platform::Vec3& p);
// A laser's sprite: initialised, bound keeping its state to the script,
// interrupt 2 when asked, first frame run, additive, render mode 1. The body
// is anchored at its near end, so that it extends along the beam; the origin
// glow keeps its script's anchor and stands over its point. The glow, and a
// body the type-change command binds anew, have both size bytes at 16.
enum class LaserSprite { Body, RetypedBody, Origin };
void laserSetupSprite(SprtInf* sprite, int32_t script, bool interrupt, LaserSprite role);
