// Effects: the effect-type table, the spawn and every effect's hooks.
#include "game/play/effect.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/sound.hpp"
#include "game/play/player.hpp"
#include "game/play/rmesh.hpp"

// Starts numbered effects and runs them through hooks hung on sprites. EffectInf::spawn looks the
// type up in kEffectTypes, creates a sprite from the row's script, lets the row's init function
// give it a state block and then installs the hooks. From there the calc hook finds the block by
// its tag, advances it and ends the effect by returning 1. Effects also start one another: the
// fountain spawns ribbons and the ring spawns lightning lines. The mesh type makes no sprite; its
// records go to a list that the destructor frees.
EffectInf* g_effectInf = nullptr;

namespace {

constexpr float kHalfPi = kPi / 2.0f;

// Tags of the blocks the effects keep in their sprites.
constexpr uint32_t kTagMotion = sprtBlockTag('E', 'M', 'O', 'V');
constexpr uint32_t kTagLine = sprtBlockTag('E', 'L', 'I', 'N');
constexpr uint32_t kTagRing = sprtBlockTag('E', 'R', 'N', 'G');
constexpr uint32_t kTagRibbon = sprtBlockTag('E', 'R', 'I', 'B');
constexpr uint32_t kTagFountain = sprtBlockTag('E', 'F', 'N', 'T');

constexpr int32_t kLinePoints = 16;
constexpr int32_t kTrailPoints = 12;
constexpr float kRibbonSpeed = 32.0f;
constexpr float kRibbonHalfWidth = 12.0f;

struct LineBlock {
    float m_points[kLinePoints * 2];  // x, y, screen coordinates
    uint32_t m_colors[kLinePoints];
    float m_direction;
    TimerInf m_timer;
};

struct RingBlock {
    platform::Vec3 m_centre;  // screen coordinates
    TimerInf m_timer;
    float m_radius;
    uint32_t m_centreColor;
    uint32_t m_rimColor;
};

struct RibbonBlock {
    sprtVERTEXC m_vertices[2 * kTrailPoints];  // drawn as a strip: first in the block
    platform::Vec3 m_trail[kTrailPoints];      // play field, newest first
    MoveInf m_head;
    TimerInf m_timer;
    platform::Vec3 m_start;
    DamageAreaInf* m_damageArea;  // in m_player's pool; none when no player existed
    PlayerInf* m_player;
};

struct FountainBlock {
    platform::Vec3 m_pos;  // play field
    TimerInf m_timer;
    float m_offsetA, m_offsetB;
    float m_speedA, m_speedB;
};

struct MotionBlock {
    MoveInf m_move;
};

// Builds a T in memory the sprite owns, or returns null when the sprite gives none. The sprite is
// told just a tag and a size, so it cannot run T's destructor: a block type must not hold anything
// that needs one.
template <class T>
T* newBlock(SprtInf* s, uint32_t tag, int32_t vertices = 0) {
    void* memory = s->allocOwnedBlock(tag, sizeof(T), vertices);
    return memory ? new (memory) T{} : nullptr;
}

template <class T>
T* blockOf(SprtInf* s, uint32_t tag) {
    return s ? s->ownedBlockAs<T>(tag) : nullptr;
}

uint8_t byteAt(uint32_t c, int shift) { return static_cast<uint8_t>(c >> shift); }
// The value is cut to eight bits, so a sum past 255 wraps to a small number instead of spilling
// into the next channel: 0xFE + 3 stores 0x01.
uint32_t withByte(uint32_t c, int shift, uint32_t v) { return (c & ~(0xFFu << shift)) | ((v & 0xFFu) << shift); }

// ---- type 0: a motion record kept, never moved

int32_t initMotion(SprtInf* s, const void* arg) {
    MotionBlock* b = newBlock<MotionBlock>(s, kTagMotion);
    if (!b) return -1;
    if (arg) std::memcpy(&b->m_move, arg, sizeof(MoveInf));
    s->m_pos = b->m_move.m_pos;
    return 0;
}

// ---- types 1 and 5: lightning lines

int32_t initLine(SprtInf* s, const void* arg, uint32_t base, int colourShift) {
    LineBlock* b = newBlock<LineBlock>(s, kTagLine);
    if (!b) return -1;
    const platform::Vec3 p = arg ? static_cast<const EffectPointArg*>(arg)->pos : platform::Vec3{};
    b->m_points[0] = p.x;
    b->m_points[1] = p.y;
    b->m_direction = g_rand.getFloatSigned() * kPi;
    b->m_timer.set(1);
    // Points 0 to 7 take the chosen channel from 255 down to 31 in steps of 32. Points 8 to 15
    // keep the base colour and start with less alpha, from 255 down to 143. With the base and
    // shift of initLineRed, point 0 is 0xFFFF40FF and point 7 is 0xFF1F40FF.
    for (int i = 0; i < kLinePoints; ++i) {
        uint32_t c = base;
        if (i <= 7) c = withByte(c, colourShift, static_cast<uint32_t>(255 - 32 * i));
        else c = withByte(c, 24, static_cast<uint32_t>(255 - 16 * (i - 8)));
        b->m_colors[i] = c;
    }
    s->m_pos = p;
    s->m_layer = EffectInf::kLineLayer;
    return 0;
}

int32_t initLineRed(SprtInf* s, const void* arg) { return initLine(s, arg, 0xFF0040FFu, 16); }
int32_t initLineGreen(SprtInf* s, const void* arg) { return initLine(s, arg, 0xFF40FF00u, 0); }

// Grows the line by one point per timer count and ends it at count 16, before the index could
// leave the arrays. The count is the index of the point to write; it starts at 1 because initLine
// has set point 0, and a smaller one would read before the array at n - 1.
int32_t calcLine(void* /*owner*/, SprtInf* s) {
    LineBlock* b = blockOf<LineBlock>(s, kTagLine);
    if (!b) return 1;
    const int32_t n = b->m_timer.current();
    if (n >= EffectInf::kLineLife || n < 1) return 1;
    if (b->m_timer.changed()) {
        // Points already laid lose 16 alpha per count and stop at 0 rather than wrapping back to
        // opaque. Point 0 is dimmed on 15 counts, 255 - 240 = 15, so the line's start has nearly
        // vanished when the line ends.
        for (int i = 0; i < n; ++i) {
            const uint8_t a = byteAt(b->m_colors[i], 24);
            b->m_colors[i] = withByte(b->m_colors[i], 24, a < 16 ? 0u : a - 16u);
        }
        const float d = 8.0f + 8.0f * g_rand.getFloat();
        const platform::Vec2 step = polarToXY(b->m_direction, d);
        b->m_points[2 * n] = b->m_points[2 * (n - 1)] + step.x;
        b->m_points[2 * n + 1] = b->m_points[2 * (n - 1) + 1] + step.y;
        b->m_direction = addAngle(b->m_direction, g_rand.getFloatSigned() * kPi / 10.0f);
    }
    b->m_timer.step();
    return 0;
}

int32_t drawLine(void* /*owner*/, SprtInf* s) {
    LineBlock* b = blockOf<LineBlock>(s, kTagLine);
    if (!b || !g_sprtCtrl) return 0;
    int32_t n = b->m_timer.current();
    if (n > kLinePoints) n = kLinePoints;
    g_sprtCtrl->setSprtRenderState(s);
    g_sprtCtrl->drawLineStrip(b->m_points, b->m_colors, n);
    return 0;
}

// ---- type 2: the ring

int32_t initRing(SprtInf* s, const void* arg) {
    RingBlock* b = newBlock<RingBlock>(s, kTagRing);
    if (!b) return -1;
    const platform::Vec3 p = arg ? static_cast<const EffectPointArg*>(arg)->pos : platform::Vec3{};
    b->m_centre = {p.x + 224.0f, p.y + 16.0f, p.z};
    b->m_timer.set(0);
    b->m_radius = 128.0f;
    b->m_centreColor = 0x40FF0000u;
    b->m_rimColor = 0x00FF00FFu;
    s->m_pos = b->m_centre;
    s->m_layer = EffectInf::kLineLayer;
    return 0;
}

int32_t calcRing(void* /*owner*/, SprtInf* s) {
    RingBlock* b = blockOf<RingBlock>(s, kTagRing);
    if (!b || b->m_timer.current() >= EffectInf::kRingLife) return 1;
    // New lines come with a change of the count, while rim and radius move on each call: over 50
    // calls the rim alpha goes from 0 to 150 and the radius from 128 to 53. The centre is already
    // in screen coordinates, as the line type expects.
    if (b->m_timer.changed()) {
        const EffectPointArg arg{b->m_centre};
        int32_t id = 0;
        EffectInf::spawn(&id, EFFECT_LINE, &arg);
        EffectInf::spawn(&id, EFFECT_LINE, &arg);
    }
    b->m_rimColor = withByte(b->m_rimColor, 24, byteAt(b->m_rimColor, 24) + 3u);
    b->m_radius -= 1.5f;
    b->m_timer.step();
    return 0;
}

int32_t drawRing(void* /*owner*/, SprtInf* s) {
    RingBlock* b = blockOf<RingBlock>(s, kTagRing);
    if (!b || !g_sprtCtrl) return 0;
    g_sprtCtrl->setSprtRenderState(s);
    g_sprtCtrl->drawCircle(b->m_centreColor, b->m_rimColor, b->m_centre.x, b->m_centre.y, b->m_radius, 0.0f, 32);
    return 0;
}

// ---- type 3: the rising ribbon

float angleOf(const platform::Vec3& a, const platform::Vec3& b) { return std::atan2(a.y - b.y, a.x - b.x); }

int32_t initRibbon(SprtInf* s, const void* arg) {
    RibbonBlock* b = newBlock<RibbonBlock>(s, kTagRibbon, 2 * kTrailPoints);
    if (!b) return -1;
    EffectRibbonArg a{};
    if (arg) a = *static_cast<const EffectRibbonArg*>(arg);
    b->m_start = a.start;
    const platform::Vec3 head{a.headX, 464.0f, 0.0f};
    b->m_head.m_pos = head;
    b->m_head.m_speed = kRibbonSpeed;
    b->m_head.m_angle = normalizeAngle(normalizeAngle(a.angle));
    b->m_head.m_flags = 0;
    s->m_pos = head;
    for (platform::Vec3& p : b->m_trail) p = head;
    if (g_playerInf) {
        DamageAreaInf* area = g_playerInf->addDamageArea(head, 20.0f, -3.0f, 999, 10);
        if (area) {
            area->m_flags &= ~static_cast<uint32_t>(DAMAGE_AREA_CIRCLE);
            area->m_width = 128.0f;
            area->m_height = 24.0f;
        }
        b->m_damageArea = area;
        b->m_player = g_playerInf;
    }
    s->m_i0 = kTrailPoints;
    // Colour and u are final here, as calcRibbon rewrites just position and v. The l edge fades
    // from alpha 255 to 22 along the trail and the r edge from 192 to 16, so one side of the
    // ribbon is fainter.
    for (int i = 0; i < kTrailPoints; ++i) {
        sprtVERTEXC& l = b->m_vertices[2 * i];
        sprtVERTEXC& r = b->m_vertices[2 * i + 1];
        l = {b->m_trail[i].x, b->m_trail[i].y, b->m_trail[i].z, 1.0f,
             (static_cast<uint32_t>(255 - (255 * i) / 12) << 24) | 0xFFFFFFu, s->m_uvScroll.x + s->m_uv[0].x,
             static_cast<float>(i) * 128.0f / kRibbonSpeed};
        r = l;
        r.color = (static_cast<uint32_t>(192 - 16 * i) << 24) | 0xFFFFFFu;
        r.u = s->m_uvScroll.x + s->m_uv[1].x;
    }
    b->m_timer.set(0);
    return 0;
}

// The damage area, while the player that made it is still the player.
DamageAreaInf* areaOf(RibbonBlock& b) {
    // The area lies in the pool of the player that made it. Once g_playerInf is a different one
    // that pool may be gone, so the pointer is dropped unread; other code must fetch the area
    // through this function.
    if (b.m_damageArea && b.m_player != g_playerInf) b.m_damageArea = nullptr;
    return b.m_damageArea;
}

void dropArea(RibbonBlock& b) {
    if (DamageAreaInf* area = areaOf(b)) area->m_flags &= ~static_cast<uint32_t>(DAMAGE_AREA_ACTIVE);
    b.m_damageArea = nullptr;
}

int32_t calcRibbon(void* /*owner*/, SprtInf* s) {
    RibbonBlock* block = blockOf<RibbonBlock>(s, kTagRibbon);
    if (!block) return 1;
    RibbonBlock& b = *block;
    if (b.m_timer.current() >= EffectInf::kRibbonLife) {
        dropArea(b);
        return 1;
    }
    // Shifted from the far end so that a point is copied before it is overwritten; entry 0 then
    // takes the new head position and the trail stays newest first.
    for (int i = kTrailPoints - 1; i >= 1; --i) b.m_trail[i] = b.m_trail[i - 1];
    b.m_head.calcVelocity();
    b.m_head.step();
    b.m_trail[0] = b.m_head.m_pos;
    // Once the head is 40 or more to the side of m_start, the angle is worked out anew from its
    // deviation from straight up. A fountain's ribbon rises at exactly -pi/2, has no deviation and
    // would keep its course.
    if (std::fabs(b.m_head.m_pos.x - b.m_start.x) >= 40.0f)
        b.m_head.m_angle = normalizeAngle(angleDiff(-kHalfPi, b.m_head.m_angle) - kHalfPi);
    if (b.m_trail[kTrailPoints - 1].y <= 0.0f) {
        dropArea(b);
        return 1;
    }
    // Moves the texture by a quarter per count, which cancels the shift of the points: a place in
    // the field keeps its v while the ribbon passes through. At count 5 the start is -1.25,
    // wrapped to 0.75.
    float v0 = -static_cast<float>(b.m_timer.current()) * kRibbonSpeed / 128.0f;
    while (v0 < 0.0f) v0 += 1.0f;
    // The area sits two points behind the head, turned along the newest segment. It is given up 64
    // above the field, although the ribbon itself goes on until its oldest point has passed the
    // top edge.
    if (DamageAreaInf* area = areaOf(b)) {
        area->m_move.m_pos = b.m_trail[2];
        area->m_rotation = std::atan2(b.m_trail[1].y - b.m_trail[0].y, b.m_trail[1].x - b.m_trail[0].x);
        if (area->m_move.m_pos.y < -64.0f) dropArea(b);
    }
    // The angle a points here from the newer neighbour and c from the older one; the two ends have
    // one neighbour and turn a right angle from it. Points that still coincide after the spawn
    // give atan2(0, 0) = 0 and need no special case.
    for (int i = 0; i < kTrailPoints; ++i) {
        const platform::Vec3& p = b.m_trail[i];
        const float a = i >= 1 ? normalizeAngle(angleOf(p, b.m_trail[i - 1])) : 0.0f;
        const float c = i <= kTrailPoints - 2 ? normalizeAngle(angleOf(p, b.m_trail[i + 1])) : 0.0f;
        float t;
        if (i == 0) {
            t = normalizeAngle(angleDiff(c, kHalfPi));
        } else if (i == kTrailPoints - 1) {
            t = normalizeAngle(a + kHalfPi);
        } else {
            // Half the sum gives the crosswise line but may point to either side: on a trail
            // straight up a = pi/2 and c = -pi/2 give 0, where the last point gets pi. The half
            // turn below keeps l on one side; without it the strip would twist.
            t = normalizeAngle(normalizeAngle(a + c) * 0.5f);
            if (normalizeAngle(angleDiff(c, t)) <= 0.0f) t = normalizeAngle(t + kPi);
        }
        const platform::Vec2 o = polarToXY(t, kRibbonHalfWidth);
        const float cx = p.x + 224.0f, cy = p.y + 16.0f;
        const float v = v0 + static_cast<float>(i) * kRibbonSpeed / 128.0f;
        sprtVERTEXC& l = b.m_vertices[2 * i];
        sprtVERTEXC& r = b.m_vertices[2 * i + 1];
        l.x = cx + o.x;
        l.y = cy + o.y;
        l.z = p.z;
        r.x = cx - o.x;
        r.y = cy - o.y;
        r.z = p.z;
        l.v = r.v = v;
    }
    b.m_timer.step();
    return 0;
}

// ---- type 4: the ribbon fountain

int32_t initFountain(SprtInf* s, const void* arg) {
    FountainBlock* b = newBlock<FountainBlock>(s, kTagFountain);
    if (!b) return -1;
    b->m_speedA = 18.0f;
    b->m_speedB = -18.0f;
    b->m_pos = arg ? static_cast<const EffectPointArg*>(arg)->pos : platform::Vec3{};
    b->m_timer.set(0);
    s->m_pos = b->m_pos;
    s->m_flags &= ~static_cast<uint32_t>(SPRT_SHOWN);
    return 0;
}

int32_t calcFountain(void* /*owner*/, SprtInf* s) {
    FountainBlock* b = blockOf<FountainBlock>(s, kTagFountain);
    if (!b || b->m_timer.current() >= EffectInf::kFountainLife) return 1;
    b->m_pos = s->m_pos;
    const int32_t n = b->m_timer.current();
    // Two ribbons start on counts divisible by four, at offsets that swing in opposite directions.
    // A step turns round once its offset reaches 24 or more: A runs 0, 18, 36, 18, 0, -18, -36,
    // -18 and over again, B the same with the sign changed. These stay under the 40 at which
    // calcRibbon turns a ribbon.
    if (b->m_timer.changed() && n % 4 == 0) {
        g_soundCtrl.playSEPan(28, b->m_pos.x);
        int32_t id = 0;
        EffectRibbonArg arg{b->m_pos.x + b->m_offsetB, 0.0f, -kHalfPi, b->m_pos};
        EffectInf::spawn(&id, EFFECT_RIBBON, &arg);
        b->m_offsetB += b->m_speedB;
        if (std::fabs(b->m_offsetB) >= 24.0f) b->m_speedB = -b->m_speedB;
        arg.headX = b->m_pos.x + b->m_offsetA;
        EffectInf::spawn(&id, EFFECT_RIBBON, &arg);
        b->m_offsetA += b->m_speedA;
        if (std::fabs(b->m_offsetA) >= 24.0f) b->m_speedA = -b->m_speedA;
    }
    b->m_timer.step();
    return 0;
}

int32_t returnZero(void* /*owner*/, SprtInf* /*s*/) { return 0; }
int32_t interruptZero(void* /*owner*/, SprtInf* /*s*/, int32_t /*n*/) { return 0; }

using EffectInitFn = int32_t (*)(SprtInf* sprite, const void* arg);

struct EffectTypeInf {
    int16_t m_script;  // -1: a mesh effect
    EffectInitFn m_init;
    SprtCalcHook m_calc;
    SprtDrawHook m_draw;
    SprtDeleteHook m_delete;
    SprtInterruptHook m_interrupt;
};

// Indexed by EffectType, so the rows must keep the order of that enum. Both lightning types share
// their hooks and differ just in the colours their init function lays down.
const EffectTypeInf kEffectTypes[EFFECT_TYPE_COUNT] = {
    {77, initMotion, nullptr, nullptr, nullptr, nullptr},
    {0, initLineRed, calcLine, drawLine, returnZero, interruptZero},
    {0, initRing, calcRing, drawRing, returnZero, interruptZero},
    {210, initRibbon, calcRibbon, returnZero, returnZero, interruptZero},
    {0, initFountain, calcFountain, returnZero, returnZero, interruptZero},
    {0, initLineGreen, calcLine, drawLine, returnZero, interruptZero},
    {-1, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

int32_t EffectInf::initialize() {
    m_flags = 2;
    m_meshHead.m_next = nullptr;
    m_meshHead.m_prev = nullptr;
    m_anim = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kAnimSlot, "bullet.anm") : nullptr;
    if (!m_anim) {
        g_log.print("Graphic data not found. Data is corrupt.\r\n");
        return -1;
    }
    if (!addCalcTask(onCalc, kCalcPriority) || !addDrawTask(onDraw, kDrawPriority)) return -1;
    return 0;
}

EffectInf::~EffectInf() {
    if (g_sprtCtrl && m_anim) g_sprtCtrl->deleteSprtsOfAnim(m_anim);
    // The mesh effects go with the manager: nothing else holds them.
    for (EffectDataInf* node = m_meshHead.m_next; node;) {
        EffectDataInf* next = node->m_next;
        RMeshInf::destroy(node->m_rmesh);
        std::free(node);
        node = next;
    }
    m_meshHead.m_next = nullptr;
}

int32_t EffectInf::onCalc(void* /*owner*/) { return 1; }
int32_t EffectInf::onDraw(void* /*owner*/) { return 1; }

int32_t* EffectInf::spawn(int32_t* out, int32_t type, const void* arg) {
    int32_t scratch = 0;
    int32_t* id = out ? out : &scratch;
    *id = 0;
    EffectInf* self = g_effectInf;
    if (!self || type < 0 || type >= EFFECT_TYPE_COUNT) return out;
    const EffectTypeInf& row = kEffectTypes[type];
    if (row.m_script >= 0) {
        if (!g_sprtCtrl) return out;
        g_sprtCtrl->createSprt(kSpawnLayer, nullptr, self->m_anim, id, row.m_script, 0);
        SprtInf* s = g_sprtCtrl->findSprt(*id);
        if (!s) {
            *id = 0;
            return out;
        }
        // The result of init is not looked at. If the block could not be made, a calc hook finds
        // none and returns 1, so the sprite goes at its first calc; type 0 has no calc hook and
        // stays as a plain sprite.
        if (row.m_init) row.m_init(s, arg);
        s->m_calcHook = row.m_calc;
        s->m_drawHook = row.m_draw;
        s->m_deleteHook = row.m_delete;
        s->m_interruptHook = row.m_interrupt;
        s->m_hookOwner = s;
        return out;
    }
    if (row.m_script == -1) {
        // calloc leaves the new node's link null, which ends the list. ~EffectInf releases it with
        // std::free, so the two must change together. No id belongs to the record, and *out stays
        // 0.
        auto* node = static_cast<EffectDataInf*>(std::calloc(1, sizeof(EffectDataInf)));
        if (!node) return out;
        EffectDataInf* tail = &self->m_meshHead;
        while (tail->m_next) tail = tail->m_next;
        tail->m_next = node;
        node->m_prev = tail;
        node->m_rmesh = RMeshInf::create(16, 16);
        node->m_calcHook = row.m_calc;
        node->m_drawHook = row.m_draw;
    }
    return out;
}
