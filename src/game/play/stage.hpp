#pragma once
// The stage background: the 3-D scene behind the play field. BackGroundInf
// loads the stage's .std file (objects of textured quads placed by an
// instance list, and a stage script), runs the script every frame (camera,
// fog, sway, backdrop sprites, the screen mesh), and draws the scene in two
// passes around the sprite layers: layers 0-7 and the backdrop sprites
// first (draw priority 2), sprite layers 26 and 27 and layers 8-11 later
// (priority 5). One background per stage (g_backGroundInf); while the game
// moves on, the previous one (g_prevBackGroundInf) fades out before the new
// one fades in.
//
// The file is checked whole at load and decoded into the tables below; the
// script runs from its decoded instructions, whose jumps are resolved to
// instruction indexes, so nothing reads outside what the file holds.

#include <cstdint>
#include <memory>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtinterp.hpp"
#include "game/play/rmesh.hpp"
#include "game/play/stagefmt.hpp"
#include "platform/gfx/math.hpp"

struct BackGroundInf;
extern BackGroundInf* g_backGroundInf;
extern BackGroundInf* g_prevBackGroundInf;

// Decoded records of a stage file.
struct StageQuadInf {
    int16_t m_type;    // 0 sprite quad; other values are not drawn
    int16_t m_size;
    int16_t m_script;
    int16_t m_sprite;  // index of the quad's sprite instance
    platform::Vec3 m_pos;
    float m_width, m_height;
};

struct StageObjectInf {
    int16_t m_id;
    int8_t m_layer;
    uint8_t m_flags;  // bit 0 its quad scripts still run, bit 1 drawn at least once
    platform::Vec3 m_origin;
    platform::Vec3 m_size;
    int32_t m_firstQuad;  // in BackGroundInf::m_quads
    int32_t m_quadCount;
};

struct StageInstanceInf {
    int16_t m_object;
    uint16_t m_flags;  // bit 0 visible in the last drawing
    platform::Vec3 m_pos;
};

struct StageInsnInf {
    int32_t m_time;
    int16_t m_opcode;
    int16_t m_size;
    uint32_t m_offset;  // from the script start
    int32_t m_target;   // jumps: the index of the instruction they continue at
    uint32_t m_args[stdfile::kInsnMaxArgs];

    int32_t i(int n) const { return static_cast<int32_t>(m_args[n]); }
    uint32_t u(int n) const { return m_args[n]; }
    float f(int n) const;
};

// The checked, decoded form of one .std image.
struct StageDataInf {
    char m_animName[stdfile::kAnimNameSize];
    int32_t m_objectCount = 0;
    int32_t m_quadCount = 0;
    std::unique_ptr<StageObjectInf[]> m_objects;
    std::unique_ptr<StageQuadInf[]> m_quads;
    int32_t m_instanceCount = 0;
    std::unique_ptr<StageInstanceInf[]> m_instances;
    // The instance indexes by their object's layer, each layer's in list
    // order: layer n's are m_layerOrder[m_layerStart[n]] up to
    // m_layerStart[n + 1]. Objects on no drawn layer have none.
    int32_t m_layerStart[stdfile::kLayerCount + 1] = {};
    std::unique_ptr<int32_t[]> m_layerOrder;
    int32_t m_insnCount = 0;  // the ending instruction (negative time) included
    std::unique_ptr<StageInsnInf[]> m_insns;
};

// Checks a whole .std image and decodes it: 0, or -1 when anything in it is
// out of bounds or inconsistent (see stage_load.cpp for the list).
int32_t parseStageImage(const uint8_t* image, uint32_t size, StageDataInf& out);

struct BackGroundInf : ManagerInf<BackGroundInf, g_backGroundInf> {
    static constexpr int32_t kCalcPriority = 12;
    static constexpr int32_t kDrawPriority = 2;
    static constexpr int32_t kDrawOverPriority = 5;
    static constexpr int32_t kLayerSprites = 8;
    static constexpr float kCullDistanceSq = 9610000.0f;  // 3100 squared
    static constexpr int32_t kFadeFrames = 30;

    // State bits.
    static constexpr uint32_t kStateDraw = 0x1;        // objects and layer sprites are drawn
    static constexpr uint32_t kStateReplaced = 0x2;    // the previous stage's background, fading out
    static constexpr uint32_t kStateTransition = 0x4;  // the next stage's background, waiting to fade in
    static constexpr uint32_t kStateFinished = 0x8;    // no calc, no drawing

    // The stage loader (sub-thread): BackGroundInf::create(fileName) loads
    // the file and its animation file and registers the three tasks
    // inactive; null (logged) when either cannot be read.
    int32_t initialize(const char* fileName);
    ~BackGroundInf();
    int32_t loadStd(const char* fileName);

    // The stage start (main thread): switches the tasks on and binds every
    // quad's sprite to its script.
    void setupQuads();
    // Next stage: on the previous background, a 30-frame fade to black and
    // then finished; on the new one, hidden until then and faded in after.
    void fadeOutPrevious();
    void startTransition();
    bool isFinished() const { return (m_state & kStateFinished) != 0; }

    // Enemy scripts: the current background's script continues after its
    // label instruction (opcode 16) with this label; nothing without one.
    static void interrupt(int32_t label);

    // Tasks.
    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);
    static int32_t onDrawOver(void* owner);

    // One calc's parts, and the drawing of one layer.
    void runQuadScripts();
    void runScript();
    void applySway();
    void animateMesh();
    void drawLayer(int32_t layer);
    // The instance's object lies beyond the cull distance or projects
    // outside the play field through camera 2 (`toScreen`: its world, view
    // and projection matrices multiplied).
    bool isCulled(const StageInstanceInf& instance, const platform::Matrix& toScreen) const;

    uint32_t m_flags = 0;
    StageDataInf m_data;
    uint8_t m_swayMode = 0;
    TimerInf m_swayTimer;
    TimerInf m_scriptTimer;
    int32_t m_ip = 0;  // instruction index
    InterpInf<platform::Vec3> m_dirInterp;
    InterpInf<platform::Vec3> m_posInterp;
    InterpInf<platform::Vec3> m_upInterp;
    InterpInf<FogInf> m_fogInterp;
    SprtGroupInf* m_anim = nullptr;
    int32_t m_animSlot = 0;
    std::unique_ptr<SprtInf[]> m_quadSprites;  // one per quad
    SprtInf m_layerSprites[kLayerSprites];
    float m_cullDistanceSq = 0.0f;
    uint32_t m_state = 0;
    TimerInf m_transitionTimer;
    int32_t m_stage = 0;
    int32_t m_frame = 0;
    RMeshInf* m_RMesh = nullptr;
    int32_t m_meshMode = 0;
    float m_meshTargetRadius = 0.0f;
    float m_meshRadius = 0.0f;
    float m_meshPhase[2] = {};
    uint8_t* m_image = nullptr;  // the file as read (malloc'd)
    uint32_t m_imageSize = 0;
    CameraInf m_camera;
};
