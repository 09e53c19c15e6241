#pragma once
// Effects: short decorative or damaging sprites started by number. An effect
// is a world sprite of the effect sprite file ("bullet.anm", slot 6) that a
// row of the effect-type table gives a state block (its vertex block, tagged
// as the effects') and up to four hooks; the sprite manager then runs it
// (calc hook before the script step, draw hook before the drawing) and
// deletes it, freeing the block, when its calc hook returns non-zero. The
// manager object only loads the file and owns two tasks that do nothing.
// One instance while a game runs (g_effectInf); without it every spawn does
// nothing.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "platform/gfx/math.hpp"

struct RMeshInf;
struct EffectInf;
extern EffectInf* g_effectInf;

// Effect types (rows of the table).
enum EffectType : int32_t {
    EFFECT_MOTION = 0,    // arg: MoveInf (kept, never moved)
    EFFECT_LINE = 1,      // arg: EffectPointArg, screen coordinates (red lightning)
    EFFECT_RING = 2,      // arg: EffectPointArg, play-field coordinates
    EFFECT_RIBBON = 3,    // arg: EffectRibbonArg
    EFFECT_FOUNTAIN = 4,  // arg: EffectPointArg, play-field coordinates
    EFFECT_LINE2 = 5,     // arg: EffectPointArg, screen coordinates (green lightning)
    EFFECT_MESH = 6,      // arg ignored: appends a mesh-effect record
    EFFECT_TYPE_COUNT = 7,
};

// Argument records of EffectInf::spawn.
struct EffectPointArg {
    platform::Vec3 pos;
};
struct EffectRibbonArg {
    float headX;
    float headY;  // not read: the head starts at the bottom of the field
    float angle;
    platform::Vec3 start;  // play field
};

// A mesh effect (type 6): a list node and its 16 x 16 mesh. Nothing
// animates or draws it; the manager frees the list with itself.
struct EffectDataInf {
    EffectDataInf* m_next;
    EffectDataInf* m_prev;
    RMeshInf* m_rmesh;
    SprtCalcHook m_calcHook;
    SprtDrawHook m_drawHook;
};

struct EffectInf : ManagerInf<EffectInf, g_effectInf> {
    static constexpr int32_t kAnimSlot = 6;
    static constexpr int32_t kCalcPriority = 24;
    static constexpr int32_t kDrawPriority = 33;
    static constexpr int32_t kSpawnLayer = 23;
    static constexpr int32_t kLineLayer = 13;  // lines and rings move themselves here

    // Lifetimes in timer counts.
    static constexpr int32_t kLineLife = 16;
    static constexpr int32_t kRingLife = 50;
    static constexpr int32_t kFountainLife = 300;
    static constexpr int32_t kRibbonLife = 30000;

    // Loads the effect sprite file and registers both tasks inactive; -1
    // (logged) when the file cannot be loaded.
    int32_t initialize();
    // Marks every live effect sprite for deletion and frees the mesh-effect
    // list; the file stays loaded in its slot.
    ~EffectInf();

    // Starts an effect of `type` with the argument record of that type. The
    // new sprite's id goes through out (0 when nothing was made: no manager,
    // a mesh effect, or the sprite could not be found); returns out.
    static int32_t* spawn(int32_t* out, int32_t type, const void* arg);

    // Both tasks do nothing (the game object switches them on with the rest).
    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    uint32_t m_flags = 0;
    SprtGroupInf* m_anim = nullptr;
    // The mesh-effect list (type 6): a head node, the list runs m_next.
    EffectDataInf m_meshHead{};
};
