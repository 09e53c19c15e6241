// Stage files: the check and decoding of a .std image, and the loading of a
// stage background's file and its animation file.
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/fileio.hpp"
#include "game/gamestate.hpp"
#include "game/play/stage.hpp"

using namespace stdfile;

float StageInsnInf::f(int n) const {
    float v;
    std::memcpy(&v, &m_args[n], sizeof v);
    return v;
}

namespace {

bool fits(uint64_t offset, uint64_t bytes, uint32_t size) { return offset <= size && bytes <= size - offset; }

platform::Vec3 vec3At(const uint8_t* p) { return {getF32(p), getF32(p + 4), getF32(p + 8)}; }

// One object's quads from `at`: appended to quads (at most `room` of
// them). -1 when a quad lies outside the image, steps less than a whole
// quad, or there are more than the header's count.
int32_t readQuads(const uint8_t* image, uint32_t size, uint32_t at, StageQuadInf* quads, int32_t& used,
                  int32_t room) {
    for (;;) {
        if (!fits(at, 2, size)) return -1;
        const int16_t type = static_cast<int16_t>(get16(image + at + kQuadOffType));
        if (type < 0) return 0;
        if (!fits(at, kQuadSize, size)) return -1;
        const int16_t step = static_cast<int16_t>(get16(image + at + kQuadOffSize));
        if (step < static_cast<int16_t>(kQuadSize)) return -1;
        if (used >= room) return -1;
        StageQuadInf& q = quads[used];
        q.m_type = type;
        q.m_size = step;
        q.m_script = static_cast<int16_t>(get16(image + at + kQuadOffScript));
        q.m_sprite = static_cast<int16_t>(used);
        q.m_pos = vec3At(image + at + kQuadOffPos);
        q.m_width = getF32(image + at + kQuadOffWidth);
        q.m_height = getF32(image + at + kQuadOffHeight);
        ++used;
        at += static_cast<uint32_t>(step);
    }
}

}  // namespace

// What is checked: the header and the object offsets lie in the image and
// the counts are not negative; the animation file's name ends inside its
// field; every object and quad lies in the image, each quad steps at least
// a whole quad and the quads of all objects are no more than the header's
// count; the instance list lies in the image, names only existing objects
// and ends with its marker; every instruction lies in the image and is at
// least a header long, the script ends with its marker, and every jump lands
// on the start of an instruction.
int32_t parseStageImage(const uint8_t* image, uint32_t size, StageDataInf& out) {
    out = StageDataInf{};
    if (!image || size < kHeaderSize) return -1;
    const int16_t objectCount = static_cast<int16_t>(get16(image + kOffObjectCount));
    const int16_t quadCount = static_cast<int16_t>(get16(image + kOffQuadCount));
    if (objectCount < 0 || quadCount < 0) return -1;
    if (!fits(kOffObjectOffsets, 4ull * static_cast<uint64_t>(objectCount), size)) return -1;
    if (std::memchr(image + kOffAnimName, 0, kAnimNameSize) == nullptr) return -1;
    std::memcpy(out.m_animName, image + kOffAnimName, kAnimNameSize);

    out.m_objects.reset(new (std::nothrow) StageObjectInf[objectCount > 0 ? objectCount : 1]());
    out.m_quads.reset(new (std::nothrow) StageQuadInf[quadCount > 0 ? quadCount : 1]());
    if (!out.m_objects || !out.m_quads) return -1;
    int32_t usedQuads = 0;
    for (int32_t k = 0; k < objectCount; ++k) {
        const uint32_t at = get32(image + kOffObjectOffsets + 4u * static_cast<uint32_t>(k));
        if (!fits(at, kObjOffQuads, size)) return -1;
        StageObjectInf& o = out.m_objects[k];
        o.m_id = static_cast<int16_t>(get16(image + at + kObjOffId));
        o.m_layer = static_cast<int8_t>(image[at + kObjOffLayer]);
        o.m_flags = image[at + kObjOffFlags];
        o.m_origin = vec3At(image + at + kObjOffOrigin);
        o.m_size = vec3At(image + at + kObjOffSize);
        o.m_firstQuad = usedQuads;
        if (readQuads(image, size, at + kObjOffQuads, out.m_quads.get(), usedQuads, quadCount) != 0) return -1;
        o.m_quadCount = usedQuads - o.m_firstQuad;
    }
    out.m_objectCount = objectCount;
    out.m_quadCount = quadCount;

    // The instance list: counted first, then read.
    const uint32_t list = get32(image + kOffInstanceOffset);
    int32_t instances = 0;
    for (uint32_t at = list;; at += kInstanceSize, ++instances) {
        if (!fits(at, kInstanceEndSize, size)) return -1;
        const int16_t object = static_cast<int16_t>(get16(image + at + kInstOffObject));
        if (object < 0) break;
        if (object >= objectCount || !fits(at, kInstanceSize, size)) return -1;
    }
    out.m_instances.reset(new (std::nothrow) StageInstanceInf[instances > 0 ? instances : 1]());
    if (!out.m_instances) return -1;
    for (int32_t k = 0; k < instances; ++k) {
        const uint8_t* p = image + list + kInstanceSize * static_cast<uint32_t>(k);
        StageInstanceInf& i = out.m_instances[k];
        i.m_object = static_cast<int16_t>(get16(p + kInstOffObject));
        i.m_flags = get16(p + kInstOffFlags);
        i.m_pos = vec3At(p + kInstOffPos);
    }
    out.m_instanceCount = instances;
    // Every draw pass walks one layer at a time: its instances are listed
    // here once, rather than looked for among all of them per layer.
    out.m_layerOrder.reset(new (std::nothrow) int32_t[instances > 0 ? instances : 1]());
    if (!out.m_layerOrder) return -1;
    const auto layerOf = [&out](int32_t k) { return out.m_objects[out.m_instances[k].m_object].m_layer; };
    for (int32_t k = 0; k < instances; ++k)
        if (layerOf(k) >= 0 && layerOf(k) < kLayerCount) ++out.m_layerStart[layerOf(k) + 1];
    for (int32_t n = 0; n < kLayerCount; ++n) out.m_layerStart[n + 1] += out.m_layerStart[n];
    int32_t next[kLayerCount];
    std::memcpy(next, out.m_layerStart, sizeof next);
    for (int32_t k = 0; k < instances; ++k)
        if (layerOf(k) >= 0 && layerOf(k) < kLayerCount) out.m_layerOrder[next[layerOf(k)]++] = k;

    // The script, likewise.
    const uint32_t script = get32(image + kOffScriptOffset);
    int32_t insns = 0;
    for (uint32_t at = script;;) {
        if (!fits(at, kInsnHeaderSize, size)) return -1;
        ++insns;
        if (static_cast<int32_t>(get32(image + at + kInsnOffTime)) < 0) break;
        const int16_t step = static_cast<int16_t>(get16(image + at + kInsnOffSize));
        if (step < static_cast<int16_t>(kInsnHeaderSize) || !fits(at, static_cast<uint32_t>(step), size)) return -1;
        at += static_cast<uint32_t>(step);
    }
    out.m_insns.reset(new (std::nothrow) StageInsnInf[insns]());
    if (!out.m_insns) return -1;
    uint32_t at = script;
    for (int32_t k = 0; k < insns; ++k) {
        StageInsnInf& in = out.m_insns[k];
        in.m_time = static_cast<int32_t>(get32(image + at + kInsnOffTime));
        in.m_opcode = static_cast<int16_t>(get16(image + at + kInsnOffOpcode));
        in.m_size = static_cast<int16_t>(get16(image + at + kInsnOffSize));
        in.m_offset = at - script;
        in.m_target = -1;
        if (in.m_time < 0) break;
        // Arguments the instruction does not hold read as 0.
        const uint32_t words = (static_cast<uint32_t>(in.m_size) - kInsnHeaderSize) / 4;
        for (uint32_t w = 0; w < words && w < kInsnMaxArgs; ++w) in.m_args[w] = get32(image + at + kInsnOffArgs + 4 * w);
        at += static_cast<uint32_t>(in.m_size);
    }
    out.m_insnCount = insns;
    for (int32_t k = 0; k < insns; ++k) {
        StageInsnInf& in = out.m_insns[k];
        if (in.m_time < 0 || in.m_opcode != OP_JUMP) continue;
        // Offsets rise with the index.
        int32_t lo = 0, hi = insns - 1;
        while (lo <= hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const uint32_t o = out.m_insns[mid].m_offset;
            if (o == in.u(0)) {
                in.m_target = mid;
                break;
            }
            if (o < in.u(0)) lo = mid + 1;
            else hi = mid - 1;
        }
        if (in.m_target < 0) return -1;
    }
    return 0;
}

int32_t BackGroundInf::loadStd(const char* fileName) {
    uint32_t size = 0;
    m_image = loadFile(fileName, &size, false);
    if (!m_image) return -1;
    m_imageSize = size;
    if (parseStageImage(m_image, m_imageSize, m_data) != 0) return -1;
    m_animSlot = 3 + (m_stage & 1);
    m_anim = g_sprtCtrl ? g_sprtCtrl->preloadAnim(m_animSlot, m_data.m_animName) : nullptr;
    if (!m_anim) {
        g_log.printError("Stage data not found. Data is corrupt.\r\n");
        return -2;
    }
    m_quadSprites.reset(new (std::nothrow) SprtInf[m_data.m_quadCount > 0 ? m_data.m_quadCount : 1]);
    return m_quadSprites ? 0 : -1;
}
