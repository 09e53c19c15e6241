#pragma once
// The sprite manager and animation files.
//
// SprtCtrlInf (one instance, g_sprtCtrl) owns 32 animation-file slots, a pool
// of 4096 sprite instances handed out by a wrapping cursor (heap instances
// when the pool is crowded), the world list (drawn in layers 0-29) and the
// interface list (layers 30 and 31), the 32 layer chains rebuilt every frame
// by the two calc tasks, and the 28 draw tasks that draw the layers between
// the other objects' drawing. Sprites are addressed by a non-zero id; every
// operation by id looks the sprite up first, so a stale id does nothing.
//
// An animation file (SprtGroupInf) is read and checked on the caller's
// thread; its textures are created on the main thread, one per frame, by
// pollAnimLoad. The file image stays loaded: scripts run in place.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "core/meklib.hpp"
#include "core/sprtanimfmt.hpp"
#include "core/sprtinterp.hpp"
#include "core/sprtlib.hpp"
#include "platform/gfx/device.hpp"

struct SprtInf;
struct SprtGroupInf;
struct SprtGroupTexInf;
struct funcChainInf;

// ---------------------------------------------------------------------------
// Vertex formats of the sprite drawing

// Pre-transformed, coloured and textured (XYZRHW | DIFFUSE | TEX1).
struct sprtVERTEXC {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
// Pre-transformed and coloured (XYZRHW | DIFFUSE).
struct sprtVERTEXD {
    float x, y, z, rhw;
    uint32_t color;
};
// Transformed and textured (XYZ | TEX1): the unit quad of the 3-D modes.
struct sprtVERTEXT {
    float x, y, z, u, v;
};
static_assert(sizeof(sprtVERTEXC) == 28 && sizeof(sprtVERTEXD) == 20 && sizeof(sprtVERTEXT) == 20);

// ---------------------------------------------------------------------------
// Animation files

// One sprite rectangle as the sprites use it.
struct SprtDataInf {
    int32_t m_slot;
    int32_t m_entry;           // texture index within the file
    SprtGroupTexInf* m_tex;
    float m_left, m_top, m_right, m_bottom;  // texels of the created texture
    float m_texHeight, m_texWidth;           // the created texture's level-0 size
    float m_uvLeft, m_uvTop, m_uvRight, m_uvBottom;
    float m_height, m_width;                 // entry pixels
    float m_scaleX, m_scaleY;                // texture size / entry size
};

enum SprtGroupTexFlag : uint32_t {
    SPRTTEX_RENDER_TARGET = 0x1,
};

// One texture of a file, and where its entry lies in the file image.
struct SprtGroupTexInf {
    std::unique_ptr<platform::Texture> m_texture;
    uint8_t* m_imageData = nullptr;  // an image file read from disk (malloc'd)
    uint32_t m_imageSize = 0;
    int32_t m_bytesPerTexel = 0;     // of the created format
    uint32_t m_flags = 0;

    uint32_t m_entryOffset = 0;      // entry start in the file image
    int32_t m_spriteBase = 0;        // the file's number of the entry's first sprite
    int32_t m_scriptBase = 0;        // and of its first script

    SprtGroupTexInf() = default;
    ~SprtGroupTexInf();
    SprtGroupTexInf(const SprtGroupTexInf&) = delete;
    SprtGroupTexInf& operator=(const SprtGroupTexInf&) = delete;
};

// One loaded animation file.
struct SprtGroupInf {
    static constexpr int kNameSize = 260;

    int32_t m_slot = 0;
    char m_name[kNameSize] = {};
    uint8_t* m_image = nullptr;  // the whole file as read (malloc'd)
    uint32_t m_imageSize = 0;
    int32_t m_entryCount = 0;
    int32_t m_scriptCount = 0;
    int32_t m_spriteCount = 0;
    std::unique_ptr<SprtDataInf[]> m_sprites;
    std::unique_ptr<uint8_t*[]> m_scripts;  // first instruction of each script, in m_image
    std::unique_ptr<SprtGroupTexInf[]> m_textures;
    // 0 when complete; otherwise 1 + the index of the entry whose texture the
    // main thread creates next. The reader publishes the file by setting it
    // to 1; only the main thread advances it.
    std::atomic<int32_t> m_pendingStep{0};
    int32_t m_textureBytes = 0;    // render targets not counted
    int32_t m_spritesCreated = 0;  // create operations that used the file
    // From the companion map file (SprtCtrlInf::loadAnimMap), when read:
    // where each script and each sprite record lies in m_image.
    std::unique_ptr<uint8_t*[]> m_mapScripts;
    std::unique_ptr<uint8_t*[]> m_mapSprites;

    SprtGroupInf() = default;
    // Marks every sprite that uses the file for deletion and releases what
    // the file owns.
    ~SprtGroupInf();
    SprtGroupInf(const SprtGroupInf&) = delete;
    SprtGroupInf& operator=(const SprtGroupInf&) = delete;

    bool isComplete() const { return m_image != nullptr && m_pendingStep.load() == 0; }
    bool hasScript(int32_t n) const { return n >= 0 && n < m_scriptCount; }

    // Binding a sprite to script n of a file (a null file has no scripts).
    // A file that is not complete, or has no script n, leaves the sprite
    // zero-filled; otherwise the first step runs at once.
    static void setScript(SprtGroupInf* file, SprtInf* sprite, int32_t n);
    static void setScriptWithPos(SprtInf* sprite, const platform::Vec3& pos, SprtGroupInf* file, int32_t n);
    static void setScriptKeepState(SprtInf* sprite, int32_t n, SprtGroupInf* file);
    static void restartScript(SprtInf* sprite, SprtGroupInf* file, int32_t n);
    // Selects sprite n of the file: 0, or -1 (nothing changes) when the file
    // is not complete or has no sprite n.
    static int setSprite(SprtInf* sprite, SprtGroupInf* file, int32_t n);
};

// ---------------------------------------------------------------------------
// Sprite instances

// A link of a sprite in a list or a family chain.
struct SprtNode {
    SprtInf* sprite;
    SprtNode* next;
    SprtNode* prev;
};

// Flag word bits.
enum SprtFlag : uint32_t {
    SPRT_VISIBLE = 1u << 0,        // the script shows the sprite
    SPRT_SHOWN = 1u << 1,          // the owner shows the sprite (both are needed to draw)
    SPRT_ROTATION_DIRTY = 1u << 2,
    SPRT_SCALE_DIRTY = 1u << 3,
    SPRT_UVSCALE_DIRTY = 1u << 4,
    SPRT_BLEND_SHIFT = 5,          // bits 5-7 blend mode
    SPRT_BLEND_MASK = 7u << 5,
    SPRT_OFFSET_MOVES = 1u << 9,   // moves address the offset position
    SPRT_FLIP_X = 1u << 10,
    SPRT_FLIP_Y = 1u << 11,
    SPRT_NO_ZWRITE = 1u << 12,
    SPRT_WAITING = 1u << 13,       // waiting for an interrupt
    SPRT_CAMERA_DRIFT = 1u << 14,
    SPRT_OWN_MATRIX = 1u << 15,
    SPRT_USE_COLOR2 = 1u << 16,
    SPRT_FROZEN = 1u << 18,
    SPRT_HANCHOR_SHIFT = 19,       // bits 19-20
    SPRT_VANCHOR_SHIFT = 21,       // bits 21-22
    SPRT_MODE_SHIFT = 23,          // bits 23-27 render mode
    SPRT_MODE_MASK = 31u << 23,
    SPRT_DELETE = 1u << 28,        // deleted at the next calc
    SPRT_TURN_WITH_OWNER = 1u << 29,
    SPRT_FLAG30 = 1u << 30,
    SPRT_OWN_SPEED = 1u << 31,     // steps at game speed 1.0
};

// Second flag word bits.
enum SprtFlag2 : uint32_t {
    SPRT2_FREE_RANDOM = 1u << 0,
    SPRT2_POINT_FILTER = 1u << 1,
    SPRT2_PLAIN_TEXT = 1u << 3,
    SPRT2_UV_FOLLOWS_SCREEN = 1u << 4,
};

// What a sprite's step has to look at (SprtInfFields::m_stepping): the
// interpolators it may be running, and the UV scrolls that may still move
// at a speed of zero (one at 1 or beyond, below 0, -0 or NaN).
enum SprtStepBit : uint32_t {
    SPRTINTERP_POS = 1u << 0,
    SPRTINTERP_COLOR = 1u << 1,
    SPRTINTERP_ALPHA = 1u << 2,
    SPRTINTERP_ANGLE = 1u << 3,
    SPRTINTERP_SCALE = 1u << 4,
    SPRTINTERP_UV_SCALE = 1u << 5,
    SPRTINTERP_COLOR2 = 1u << 6,
    SPRTINTERP_ALPHA2 = 1u << 7,
    SPRTINTERP_UV_SPEED_U = 1u << 8,
    SPRTINTERP_UV_SPEED_V = 1u << 9,
    SPRTSTEP_SCROLL_U = 1u << 10,
    SPRTSTEP_SCROLL_V = 1u << 11,
};
constexpr uint32_t kSprtInterpBits = (SPRTINTERP_UV_SPEED_V << 1) - 1;

// Hooks of a sprite's owner. Each is called with the owner the sprite keeps
// for its hooks (m_hookOwner, set with the hooks; effects use the sprite
// itself) and the sprite, and returns a result:
using SprtCalcHook = int32_t (*)(void* owner, SprtInf* sprite);       // non-zero: delete (world list)
using SprtDrawHook = int32_t (*)(void* owner, SprtInf* sprite);       // not read by the manager
using SprtDeleteHook = int32_t (*)(void* owner, SprtInf* sprite);     // not read
using SprtInterruptHook = int32_t (*)(void* owner, SprtInf* sprite, int32_t n);  // not read
using SprtTickHook = int32_t (*)(void* owner, SprtInf* sprite);       // non-zero: the script ends
using SprtChangeHook = int32_t (*)(void* owner, SprtInf* sprite, int32_t n);  // the sprite index to use

// Owner tags of a sprite's vertex block. The drawing reads the first
// m_vertexCapacity entries of any block as vertices; everything else in a
// block belongs to the component whose tag it carries, and a component
// reads a block only through SprtInf::ownedBlock with its own tag. Game
// components make their tags with sprtBlockTag.
constexpr uint32_t sprtBlockTag(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
enum SprtBlockOwner : uint32_t {
    SPRTBLOCK_NONE = 0,      // no block, or one whose maker did not tag it
    SPRTBLOCK_VERTICES = 1,  // vertices only: ring and arc modes, strip sprites
    SPRTBLOCK_SPECIAL = 2,   // the special sprite function's disc
};

// The fields of one sprite instance, apart from the manager's id index.
// Everything here is plain data, so a reset is a single assignment.
//
// The order is one of use, not of meaning. Sprites are drawn and stepped by
// the thousand a frame, and most of them miss the cache, so what one frame
// reads of a sprite sits together at the front and the record starts on a
// cache line:
// - lines 0-2 (192 bytes): everything the draw of the screen-space modes
//   touches, the layer walk's link, flags and draw hook, and the corners the
//   draw writes;
// - lines 3-4: the rest of the step (list link, script pointer and timer,
//   layer, pending interrupt, script index, motion speeds, the calc and
//   tick hooks);
// - line 5: what else the step has to look at, the file and script start
//   every step checks the script against, the hooks' owner; then the ten
//   interpolators (the step only looks at their durations), and behind
//   them the cold state: matrices, the family link, interrupt return
//   point, script variables, the remaining hooks.
// A field moved across a line boundary costs every frame; the static_asserts
// below the struct keep the hot lines as they are.
struct alignas(64) SprtInfFields {
    // --- Lines 0-2, 192 bytes without a gap: the walk and the test whether
    // to draw, placement, texture corners in and screen corners out
    uint32_t m_flags;
    uint32_t m_flags2;
    SprtInf* m_nextInLayer;
    SprtDrawHook m_drawHook;
    SprtDataInf* m_sprite;
    SprtInf* m_parent;
    uint32_t m_color;   // bytes blue, green, red, alpha from the lowest
    platform::Vec3 m_pos;
    platform::Vec3 m_basePos;
    platform::Vec3 m_offsetPos;
    float m_width, m_height;
    platform::Vec2 m_scale;
    platform::Vec2 m_uvScroll;  // kept in [0, 1)
    platform::Vec2 m_uvScale;
    platform::Vec2 m_uv[4];     // top-left, top-right, bottom-left, bottom-right
    platform::Vec3 m_corner[4];       // written by the drawing
    // --- Lines 3-4: the step (and the first word of line 5)
    SprtNode m_listNode;
    uint8_t* m_ip;           // none: the script has ended
    TimerInf m_timer;
    int32_t m_layer;
    int16_t m_pendingInterrupt;  // 0 none
    int16_t m_scriptIndex;       // arrays of embedded sprites step those >= 0
    SprtCalcHook m_calcHook;
    SprtTickHook m_tickHook;
    platform::Vec3 m_angle;
    platform::Vec3 m_angleSpeed;
    platform::Vec2 m_scaleSpeed;
    platform::Vec2 m_uvScrollSpeed;
    // --- The interpolators, behind the bits of what the step has to look
    // at (SprtStepBit): whatever starts an interpolator sets its bit, the
    // step clears the bits of those it finds stopped, so that it reads the
    // ten only for a sprite that has started some; the scroll bits keep the
    // step from touching a resting scroll.
    uint32_t m_stepping;
    // Read by every step (the script's bounds) and by every hook call, so
    // they share the line of the step mask rather than a cold one.
    SprtGroupInf* m_file;
    uint8_t* m_scriptStart;  // in the file image
    void* m_hookOwner;       // passed to every hook
    InterpInf<platform::Vec3> m_posInterp;
    InterpInf<ColorBGR> m_colorInterp;
    InterpInf<int32_t> m_alphaInterp;
    InterpInf<platform::Vec3> m_angleInterp;
    InterpInf<platform::Vec2> m_scaleInterp;
    InterpInf<platform::Vec2> m_uvScaleInterp;
    InterpInf<ColorBGR> m_color2Interp;
    InterpInf<int32_t> m_alpha2Interp;
    InterpInf<float> m_uvScrollSpeedUInterp;
    InterpInf<float> m_uvScrollSpeedVInterp;
    // --- Cold state
    platform::Matrix m_baseMatrix;
    platform::Matrix m_worldMatrix;
    platform::Matrix m_texMatrix;
    uint32_t m_color2;
    SprtNode m_familyNode;
    TimerInf m_savedTimer;       // return point of an interrupt
    uint8_t* m_savedIp;
    int32_t m_spriteChangeTime;
    int16_t m_slot;
    int16_t m_spriteIndex;
    int16_t m_baseSpriteIndex;
    uint8_t m_fontSize[2];  // text printing uses the first; 0 means 17
    int32_t m_i0, m_i1, m_i2, m_i3;  // I0 is also the segment count, I1 the V repeat
    float m_f0, m_f1, m_f2, m_f3;
    int32_t m_i4, m_i5;
    sprtVERTEXC* m_vertices;  // owned block (malloc'd); owners may keep other state in it
    int32_t m_vertexCapacity;  // vertices the block holds, 0 when unknown
    SprtDeleteHook m_deleteHook;
    SprtInterruptHook m_interruptHook;
    SprtChangeHook m_changeHook;
    uint32_t m_blockOwner;   // SprtBlockOwner or a component's sprtBlockTag
    uint32_t m_blockBytes;   // size of the vertex block, 0 when unknown
    // Last, so that it shares a line with the manager's index behind it: a
    // look-up by id tests both for every sprite of its bucket.
    int32_t m_id;
};

// The hot lines of the record (see above).
static_assert(offsetof(SprtInfFields, m_corner) + sizeof(platform::Vec3[4]) == 192);
static_assert(offsetof(SprtInfFields, m_listNode) == 192);
static_assert(offsetof(SprtInfFields, m_stepping) == 320);
static_assert(offsetof(SprtInfFields, m_hookOwner) + sizeof(void*) <= 384);

struct SprtInf : SprtInfFields {
    // Zero-filled, timers uninitialised, sprite index -1.
    SprtInf();
    ~SprtInf();
    SprtInf(const SprtInf&) = delete;
    SprtInf& operator=(const SprtInf&) = delete;

    // The reset: keeps layer and base position, zero-fills the rest; scale
    // and UV scale 1, opaque white, flags 7, identity base matrix, script
    // timer unset, both nodes {this, none, none}. Frees the vertex block.
    void initialize();
    // Zero-fills everything (a script that could not be bound).
    void zeroFill();
    void freeVertexBlock();

    // One script step: 1 when the script has ended, else 0. A frozen
    // sprite does nothing and returns 0.
    int runScript();

    // Reset, both font sizes 16, then bind script n.
    void setupScript(SprtGroupInf* file, int32_t n);
    // Select sprite n of the sprite's own file, when it has one.
    void setSprite(int32_t n);
    // Rebind script n of the own file keeping the transform.
    void restartScript(int32_t n);
    void setFieldPos(const platform::Vec3& pos);  // base position from play-field coordinates
    void setRotationX(float a);
    void setRotationY(float a);
    void setRotationZ(float a);

    // The scale interpolator (tangents as they are) and the position
    // interpolator (tangents zero), for owners that move their sprites.
    void startScaleInterp(int32_t duration, int32_t mode, const platform::Vec2& from, const platform::Vec2& to);
    void startMoveInterp(int32_t duration, int32_t mode, const platform::Vec3& from, const platform::Vec3& to);

    // Accessors for owners.
    void setSize(float width, float height) {
        m_width = width;
        m_height = height;
        m_flags |= SPRT_SCALE_DIRTY;
    }
    void setScale(float x, float y) {
        m_scale = {x, y};
        m_flags |= SPRT_SCALE_DIRTY;
    }
    void setColor(uint32_t color) { m_color = color; }
    void setAlpha(uint8_t alpha) { m_color = (m_color & 0x00FFFFFFu) | (uint32_t{alpha} << 24); }
    SprtDataInf* spriteRecord() const { return m_sprite; }
    // Sprite record n of a file; none when the file has no sprite n.
    static SprtDataInf* spriteRecordOf(const SprtGroupInf* file, int32_t n);
    // Another sprite record with its UV corners; the size stays.
    void setSpriteRecord(SprtDataInf* record);
    // It has a sprite record whose slot holds a complete file.
    bool isReady() const;

    // Arrays of embedded instances: step each one bound to a script;
    // interrupt each one whose sprite belongs to a loaded file; set each up
    // with consecutive scripts from first (keeping as base sprite index the
    // sprite its first step selected).
    static void runScripts(SprtInf* sprites, int count);
    static void interruptScripts(SprtInf* sprites, int count, int32_t n);
    static void setupScripts(SprtInf* sprites, int count, SprtGroupInf* file, int32_t first);

    // A zero-filled vertex block of `bytes` in place of the old one, tagged
    // with its owner; the first `vertices` entries may be drawn (they must
    // fit in the block). Null (and no block) when memory runs out.
    void* allocOwnedBlock(uint32_t owner, uint32_t bytes, int32_t vertices);
    // The block when it carries the owner's tag and holds at least `bytes`;
    // none otherwise.
    void* ownedBlock(uint32_t owner, uint32_t bytes) const {
        return m_vertices && m_blockOwner == owner && m_blockBytes >= bytes ? static_cast<void*>(m_vertices)
                                                                            : nullptr;
    }
    template <class T>
    T* ownedBlockAs(uint32_t owner) const {
        return static_cast<T*>(ownedBlock(owner, sizeof(T)));
    }

    // The vertex block of the ring and arc modes: a new uninitialised block
    // of `segments` pairs of vertices in place of the old one (none for a
    // count of 0 or less, or beyond kSprtMaxBlockSegments).
    void allocVertexBlock(int32_t segments);

    // The first sprite of the family chain, from this one onwards, whose
    // script index is script; -1: the first one other than this sprite.
    SprtInf* findChild(int32_t script);
    // The same test, but -1 accepts this sprite itself; 0 when none.
    int32_t findChildId(int32_t script);

    // Text into the texture of the current sprite record (formatted, at
    // most 131 characters). Colours are GDI colour values, the font slot is
    // 0-3, spacing the character-pair spacing (0 for none). All three make
    // the sprite visible, also when nothing is drawn.
    [[gnu::format(printf, 7, 8)]] void printText(int fontSlot, uint32_t color, uint32_t color2, int x,
                                                 int spacing, const char* format, ...);
    [[gnu::format(printf, 6, 7)]] void printTextRight(uint32_t color, uint32_t color2, int fontSlot,
                                                      int spacing, const char* format, ...);
    [[gnu::format(printf, 6, 7)]] void printTextCenter(uint32_t color, uint32_t color2, int fontSlot,
                                                       int spacing, const char* format, ...);

private:
    friend struct SprtCtrlInf;

    // --- Execution (sprtexec.cpp, instructions in sprtlib.cpp)
    enum class ExecResult { Continue, EndPhase, EndScript };
    // Runs the due instructions from the instruction pointer. The step's
    // own parts are in line in sprtexec.cpp, the one file that calls them.
    inline ExecResult runInstructions();
    // The instruction loop itself.
    ExecResult interpret();
    // Takes the pending interrupt: true when execution goes on behind its
    // label, false when no label matched (no instruction runs this step).
    bool takeInterrupt();
    // Instructions 63 and 69.
    ExecResult waitForInterrupt();
    // Rebuilds the vertex block of render modes 9 and 13.
    void buildRingVertices(bool arc);
    // The step itself, at the game speed runScript chose.
    inline int stepScript();
    // The turns, growth and texture scroll at their rates, at the game
    // speed: the quick test that most sprites stop at, and the rest.
    inline void stepMotions();
    void applyMotions(float speed);
    void stepInterps();
    // Creates a child (or a copy) running script n of this sprite's file.
    SprtInf* spawnChild(uint32_t createFlags, int32_t n, bool copy);

    enum class TextAlign { Given, Right, Center };
    void printInto(TextAlign align, int fontSlot, uint32_t color, uint32_t color2, int x, int spacing,
                   const char* format, va_list args);

    // The manager's index from id to sprite (a reset keeps it).
    SprtInf* m_idNext = nullptr;
    int32_t m_indexedId = 0;
    bool m_indexed = false;
};

// Asks the cache for the lines of a sprite record that its step reads: the
// flags (line 0), the node with the script state and the hooks (lines 3 and
// 4), and the word that says what else to look at with the file and the
// hooks' owner (line 5). A hint for walks over sprites that lie apart in
// memory; a record since freed only makes the request useless.
inline void prefetchSprtForStep(const void* record) {
    const char* sprite = static_cast<const char*>(record);
    __builtin_prefetch(sprite);
    __builtin_prefetch(sprite + offsetof(SprtInfFields, m_listNode), 1);
    __builtin_prefetch(sprite + offsetof(SprtInfFields, m_tickHook), 1);
    __builtin_prefetch(sprite + offsetof(SprtInfFields, m_stepping), 1);
}

// Held while a list or a family is stepped (the calc tasks, interrupting a
// family at once). Such a pass also steps the sprites created during it, so
// scripts whose children at once make children could keep it going for
// ever: within a pass, however nested, instructions create at most
// kSprtMaxChildrenPerPass sprites.
struct SprtCalcPass {
    SprtCalcPass();
    ~SprtCalcPass();
    SprtCalcPass(const SprtCalcPass&) = delete;
    SprtCalcPass& operator=(const SprtCalcPass&) = delete;
};

// ---------------------------------------------------------------------------
// The manager

// A copy of a back-buffer rectangle into an entry's texture.
struct SprtGrabInf {
    int32_t m_slot, m_entry;
    int32_t m_srcLeft, m_srcTop, m_srcWidth, m_srcHeight;
    int32_t m_dstLeft, m_dstTop, m_dstWidth, m_dstHeight;
};

enum SprtCreateFlag : uint32_t {
    SPRTCREATE_FIELD = 0x1,      // the position is in play-field coordinates
    SPRTCREATE_FRONT = 0x2,      // insert at the head of the list
    SPRTCREATE_UI = 0x4,         // the interface list
    SPRTCREATE_SCRIPT_POS = 0x8, // also set the script's own position
};

struct SprtCtrlInf {
    static constexpr int kPoolSize = 4096;
    // Sprites held at once, from the pool and beyond it. The sample stages
    // hold a few hundred at their busiest; past this a creation fails
    // (id 0) rather than a broken script growing memory without end.
    static constexpr int kMaxSprites = 32768;
    static constexpr int kSlotCount = 32;
    static constexpr int kLayerCount = 32;
    static constexpr int kWorldLayers = 30;  // 0-29; 30 and 31 are the interface layers
    static constexpr int kIdBuckets = 8192;

    // Registers the two calc tasks and the 28 draw tasks with g_funcCtrl
    // (when it exists). The device must outlive the manager.
    explicit SprtCtrlInf(platform::Device* device);
    // Deletes every sprite of both lists; the file slots are left to their
    // owners and the tasks to the task-chain teardown.
    ~SprtCtrlInf();
    SprtCtrlInf(const SprtCtrlInf&) = delete;
    SprtCtrlInf& operator=(const SprtCtrlInf&) = delete;

    // --- Creation and linking
    // A fresh sprite from the pool, else from the heap; null once
    // kMaxSprites are held (or memory runs out).
    SprtInf* allocSprt();
    int32_t addSprt(SprtInf* sprite);
    int32_t addSprtFront(SprtInf* sprite);
    int32_t addSprtUI(SprtInf* sprite);
    int32_t addSprtUIFront(SprtInf* sprite);
    // pos null: no position. Stores the new id through out (when given) and
    // returns out; the id is 0 when no sprite could be made.
    int32_t* createSprt(int32_t layer, const platform::Vec3* pos, SprtGroupInf* file, int32_t* out, int32_t script,
                        uint32_t flags);
    int32_t* createChildSprt(uint32_t flags, SprtGroupInf* file, int32_t* out, int32_t script, SprtInf* parent);
    int32_t* createSprtCopy(SprtGroupInf* file, SprtInf* source, int32_t* out, int32_t script);

    // --- Lookup and control by id
    SprtInf* findSprt(int32_t id);
    SprtInf* checkSprt(int32_t* handle);
    void interruptSprt(int32_t id, int32_t n);
    void interruptSprtNow(int32_t id, int32_t n);
    void interruptSprtByHandle(int32_t* handle, int32_t n);
    void interruptSprtNowByHandle(int32_t* handle, int32_t n);
    void deleteSprtById(int32_t id);
    void deleteSprtByHandle(int32_t* handle);
    void deleteSprtsOfAnim(SprtGroupInf* file);
    void showSprt(int32_t* handle);
    void hideSprt(int32_t* handle);
    void pauseSprt(int32_t* handle);
    void resumeSprt(int32_t* handle);
    void setSprtPos(int32_t* handle, const platform::Vec3& pos);
    void setSprtPosById(int32_t id, const platform::Vec3& pos);
    void setSprtFieldPos(int32_t* handle, const platform::Vec3& pos);
    void setSprtFieldPosById(int32_t id, const platform::Vec3& pos);
    platform::Vec3* getSprtBasePos(int32_t id);
    void setSpriteById(int32_t* handle, int32_t n);
    void setSpriteByIdFrom(int32_t* handle, SprtGroupInf* file, int32_t n);
    void restartScriptById(int32_t* handle, int32_t n);
    int32_t findChildById(int32_t* handle, int32_t script);
    SprtInf* findChildByHandle(int32_t* handle, int32_t script);
    void drawSprtNow(SprtInf* sprite);
    // Fills level 0 with zero bytes.
    void clearTexture(platform::Texture* texture);
    bool isPoolSprt(const SprtInf* sprite) const;

    // Unlinks and frees one sprite (calc tasks and the destructor only).
    void deleteSprt(SprtInf* sprite);

    // --- Tasks
    int32_t calcWorld();
    int32_t calcUI();
    int32_t drawLayer(int layer);

    // --- Animation files
    SprtGroupInf* preloadAnim(int32_t slot, const char* name);
    SprtGroupInf* readAnim(const char* name, int32_t slot);
    SprtGroupInf* postloadAnim(SprtGroupInf* file);
    int pollAnimLoad();
    void loadAnim(int32_t slot, const char* name);
    // Frees the slot's file and deletes the sprites drawn with it. Called on
    // another thread than the one that made the manager, it only empties the
    // slot; the file goes at that thread's next pollAnimLoad.
    void releaseAnim(int32_t slot);
    void freeWorkerReleases();
    void grabScreen(const SprtGrabInf& request);
    // True when no slot has a texture still to create.
    bool isAnimIdle() const;
    SprtGroupInf* anim(int32_t slot) const;
    // The texture of an entry of the slot's file; null while it is not made.
    platform::Texture* entryTexture(int32_t slot, int32_t entry) const;

    // Helpers for tools and for looking into a running game; the game
    // itself calls none of them. Main thread only. Each returns 0, or -1
    // with nothing changed: for an entry without a texture, or input that
    // does not fit. A changed level 0 goes to the GPU at its next use and
    // renews the chain below it.
    // Level 0 of the entry's texture takes the image file at `path` on disk
    // at its top-left corner, unscaled; what the image does not cover
    // becomes transparent black.
    int refillTextureFromImage(int32_t slot, int32_t entry, const char* path);
    // Level 0 takes a texel block laid out as an entry's own texels
    // (sprtanimfmt.hpp), `size` bytes long, its first row at row `row` of
    // the texture (0: from the top); what lies past the texture's edges is
    // dropped.
    int refillTextureFromTexels(int32_t slot, int32_t entry, const uint8_t* block, uint32_t size,
                                int32_t row = 0);
    // Copies rectangle `from` of one entry's level 0 to (x, y) of another's,
    // texel for texel in the destination's format; both rectangles must lie
    // inside their textures. The two may be the same entry.
    int copyTextureRect(int32_t srcSlot, int32_t srcEntry, const platform::Rect& from, int32_t dstSlot,
                        int32_t dstEntry, int32_t x, int32_t y);
    // Reads the companion of the slot's file from disk: the file's name
    // with its last three letters replaced by "map", holding one u32
    // offset into the file image for each script, then for each sprite
    // record (little-endian), which become m_mapScripts and m_mapSprites.
    // -1 for a missing file, a size other than 4 x (scripts + sprites) or
    // an offset that leaves no whole instruction header or sprite record
    // inside the image.
    int loadAnimMap(int32_t slot);

    // --- Drawing
    // Draws one sprite by its render mode: -1 when it is not drawn.
    int drawSprt(SprtInf* sprite);
    // The drawing position: position + base position + offset position.
    static platform::Vec3 getSprtPosition(const SprtInf* sprite);
    // The four corners (top-left, top-right, bottom-left, bottom-right)
    // render modes 0-3 give the sprite, before the screen offset; other
    // modes write nothing.
    static void calcSprtVertices(const SprtInf* sprite, platform::Vec3 corners[4]);
    // Modes 0-7 compute four corners into the scratch quad m_quad and append
    // them to the vertex batch through writeSprtQuad; quads of equal state are
    // drawn together by flushSprtBatch. The other modes flush and draw at
    // once. Modes 9, 11, 12 and 13 draw 2 x I0 vertices of the sprite's
    // vertex block, and only when the block holds that many
    // (m_vertexCapacity).
    static constexpr uint32_t kBatchVertices = 131072;  // 21,845 quads of six vertices
    static constexpr uint32_t kPlainVertices = 16384;   // the untextured buffer

    // Corners of modes 0 (snapped later), 2 (exact) and 1 and 3 (rotated)
    // into the scratch quad (x, y, z).
    void calcSprtQuad(const SprtInf* sprite);
    void calcSprtQuadExact(const SprtInf* sprite);
    void calcSprtQuadRotated(const SprtInf* sprite);
    // Modes 4 and 6: the position projected through the current camera;
    // -1 when it lies in front of the near or behind the far plane.
    int calcSprtQuadProjected(const SprtInf* sprite);
    // Rebuilds the world matrix from the base matrix, scale and angles when
    // flag bit 2 or 3 says so, unless the sprite keeps its own matrix.
    static void calcSprtWorldMatrix(SprtInf* sprite);

    int drawSprt2D(SprtInf* sprite);
    // Mode 0's quad whatever the sprite's alpha: calcSprtQuad, then
    // writeSprtQuad with snapping, in one go (the text layer's glyphs).
    int drawSprtQuadSnapped(SprtInf* sprite);
    int drawSprtRotated(SprtInf* sprite);
    int drawSprt2DExact(SprtInf* sprite);
    int drawSprtProjected(SprtInf* sprite);
    int drawSprtWorld(SprtInf* sprite);
    int drawSprtProjectedFog(SprtInf* sprite);
    int drawSprtWorldFog(SprtInf* sprite);
    // Modes 8 and 17: the unit-quad vertex buffer through the world matrix.
    int drawSprt3D(SprtInf* sprite);
    // Textured strip and fan of pre-transformed vertices (count vertices).
    int drawSprtStrip(SprtInf* sprite, const sprtVERTEXC* vertices, int count);
    int drawSprtFan(SprtInf* sprite, const sprtVERTEXC* vertices, int count);

    // Untextured screen-space shapes from the untextured buffer; a shape
    // that does not fit in what is left of the buffer this frame is skipped.
    void drawRect(uint32_t color, float cx, float cy, float w, float h, float angle);
    void drawRectGradient(uint32_t color1, uint32_t color2, float cx, float cy, float w, float h, float angle);
    void drawRectSmooth(uint32_t color, float cx, float cy, float w, float h, float angle);
    void drawRectGradientSmooth(uint32_t color1, uint32_t color2, float cx, float cy, float w, float h,
                                float angle);
    void drawCircle(uint32_t centreColor, uint32_t rimColor, float x, float y, float radius, float angle,
                    int segments);
    void drawCircleOutline(uint32_t color, float x, float y, float radius, float angle, int segments);
    // points: count x-y pairs; colors: count colours.
    void drawLineStrip(const float* points, const uint32_t* colors, int count);

    // --- Vertex batch and render-state cache
    enum SprtQuadFlag : uint32_t {
        SPRTQUAD_SNAP = 0x1,        // corners to pixel centres
        SPRTQUAD_KEEP_COLOR = 0x2,  // the scratch quad's colours are final
    };
    // Blend (with its operation), constant colour and filter for unbatched
    // drawing, which takes its colour from the texture factor.
    void setSprtRenderState(const SprtInf* sprite);
    // Blend and filter for drawing that takes its colour from the vertices.
    void setSprtBatchRenderState(const SprtInf* sprite);
    // Finishes the scratch quad (screen offset, snapping, texture
    // coordinates, colour), culls it against the current camera's viewport
    // and appends it to the batch. Returns 0, drawn or culled.
    int writeSprtQuad(SprtInf* sprite, uint32_t flags);
    // Appends four corners as two triangles. A full batch is drawn and
    // rewound first, so the batch is never overrun.
    void addSprtQuad(const sprtVERTEXC corners[4]);
    void flushSprtBatch();
    // Empties both buffers (once a frame, after presenting).
    void resetSprtBatch();
    // Forgets what the device was last given, so that the next sprite sets
    // every state it needs (start of each frame's drawing, device reset).
    void invalidateSprtRenderState();
    void setGlobalColor(uint32_t color);
    void resetGlobalColor();
    // The colour the sprite draws with: the second colour under flag bit 16,
    // tinted by the global colour when it is on.
    uint32_t getSprtColor(const SprtInf* sprite) const;
    // Binds a texture to stage 0 unless it is bound already.
    void setSprtTexture(SprtGroupTexInf* texture);
    // The unit quad of the 3-D render modes, bound as stream 0.
    void createUnitQuad();
    void releaseUnitQuad();

    // --- State
    SprtInf m_pool[kPoolSize];
    uint8_t m_inUse[kPoolSize] = {};
    int32_t m_poolCursor = 0;
    int32_t m_heldSprites = 0;  // allocated and not yet deleted
    std::atomic<SprtGroupInf*> m_anim[kSlotCount] = {};
    SprtNode* m_worldHead = nullptr;
    SprtNode* m_worldTail = nullptr;
    SprtNode* m_uiHead = nullptr;
    SprtNode* m_uiTail = nullptr;
    // Chains of the layers: each starts here and follows m_nextInLayer.
    SprtInf* m_layerHead[kLayerCount] = {};
    int32_t m_nextId = 0;
    // The thread that made the manager (the main thread) and the files other
    // threads released, freed by it (under lock 9).
    uint32_t m_mainThread = 0;
    std::vector<SprtGroupInf*> m_workerReleases;

    platform::Device* m_device = nullptr;
    platform::Vec2 m_screenOffset = {};
    sprtVERTEXT m_unitQuad[4] = {};
    std::unique_ptr<platform::VertexBuffer> m_unitQuadBuffer;

    // Render-state cache: what the device was last given.
    uint32_t m_cacheColor = 1;                  // texture factor (1: the first sprite sets it)
    SprtGroupTexInf* m_cacheTexture = nullptr;  // stage 0
    uint8_t m_cacheBlend = 0;                   // blend mode 0-7; 7 sets nothing
    uint8_t m_cacheSetup = 0;                   // vertex set-up 1-3, 255 unset
    uint8_t m_cacheFilter = 255;                // 1 point, 0 linear, 255 unset
    uint8_t m_cacheStageOp = 255;               // 1 modulate, 0 colour alone, 255 unset
    SprtDataInf* m_cacheTexMatrixOwner = nullptr;
    uint32_t m_drawCalls = 0;  // draw calls issued, counted up for ever
    // The world matrix last computed by render modes 5 and 7.
    platform::Matrix m_currentWorld = platform::Matrix::identity();
    // Corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; rhw
    // is 1 whenever no writer is using the quad.
    sprtVERTEXC m_quad[4] = {{0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}};
    // The frame's quads one after another; m_batchStart is the first vertex
    // not yet drawn. Null when memory ran out (nothing is batched then).
    std::unique_ptr<sprtVERTEXC[]> m_batch{new (std::nothrow) sprtVERTEXC[kBatchVertices]};
    uint32_t m_batchWrite = 0;
    uint32_t m_batchStart = 0;
    uint32_t m_batchPending = 0;  // quads
    std::unique_ptr<sprtVERTEXD[]> m_plain{new (std::nothrow) sprtVERTEXD[kPlainVertices]};
    uint32_t m_plainWrite = 0;
    // 0x80 in a channel leaves it unchanged.
    uint32_t m_globalColor = 0x80808080;
    bool m_globalColorOn = false;
    // Whether mode 0's one-pass quads round with SSE4.1's instruction
    // (where the processor has it) or through 32-bit integers; the quads
    // are the same bit for bit either way.
    static bool hasRoundingInstruction();
    bool m_roundByInstruction = hasRoundingInstruction();

private:
    int32_t link(SprtInf* sprite, bool ui, bool front);
    void index(SprtInf* sprite);
    void unindex(SprtInf* sprite);
    void linkByFlags(SprtInf* sprite, uint32_t flags);
    template <typename Fn>
    void forFamily(SprtInf* sprite, Fn fn);
    void prepareLayer(int layer);
    // Draws a layer's chain from its first sprite, skipping deleted ones and
    // calling each sprite's draw hook before drawing it.
    void drawChain(SprtInf* head);
    void finishLayer(int layer);
    int makeEntryTexture(SprtGroupInf* file, int32_t entry);
    void registerTasks();
    void removeTasks();

    SprtInf* m_idBucket[kIdBuckets] = {};
    // The world sprites in the order the last calcWorld met them (at most
    // kWalkCapacity; none when memory ran out), for asking for their lines
    // kWalkAhead places ahead.
    static constexpr int32_t kWalkCapacity = kMaxSprites;
    static constexpr int32_t kWalkAhead = 8;
    std::unique_ptr<SprtInf*[]> m_walkOrder{new (std::nothrow) SprtInf*[kWalkCapacity]};
    int32_t m_walkLength = 0;
    // The calc and draw tasks of the manager (two calcs, one draw a layer),
    // removed again with it.
    static constexpr int32_t kTaskCount = 30;
    funcChainInf* m_tasks[kTaskCount] = {};
    int32_t m_taskCount = 0;
};

extern SprtCtrlInf* g_sprtCtrl;

// One colour channel tinted by one global-colour channel: (a x b) >> 7, at
// most 255.
inline uint32_t modulateColorChannel(uint32_t a, uint32_t b) {
    const uint32_t v = (a * b) >> 7;
    return v > 255 ? 255 : v;
}

// ---------------------------------------------------------------------------
// The .anm parser

// One entry of a checked file image.
struct AnimEntryInfo {
    uint32_t start;
    anm::EntryHeader header;
};

struct AnimLayout {
    std::vector<AnimEntryInfo> entries;
    int32_t spriteCount = 0;
    int32_t scriptCount = 0;
};

// Checks the structure of a whole file image of `size` bytes before anything
// uses it: every entry header, the sprite and script tables and what they
// point at, texel blocks, format indexes and texture names lie inside the
// image, and no two entries share their tables. The version is not checked
// here. 0 when the image can be used, -1 otherwise.
int parseAnimImage(const uint8_t* image, size_t size, AnimLayout& out);

// Whether an image-file name from a data file may be opened: a relative
// path without "..". Backslashes count as separators.
bool isSafeImagePath(const char* name);

// The texel format of a format index of the file (Unknown for index 0 and
// for indexes outside the table).
platform::Format anmDeviceFormat(uint16_t index);
