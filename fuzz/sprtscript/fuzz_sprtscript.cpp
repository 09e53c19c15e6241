// Random sprite scripts for a few hundred frames: instructions decoded from
// the input (any opcode, any parameters and variables, any times) in up to
// four scripts, followed by a script of the input's raw bytes as the last
// thing in the file. Sprites on both lists, children, interrupts, game-speed
// changes and an embedded instance run them; nothing may crash, hang or
// touch memory outside the file image and the vertex blocks.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "fuzz_seeds.hpp"
#include "platform/gfx/device.hpp"

namespace {

constexpr int kFrames = 300;
// More live sprites than this, or more created in all, end the run: the
// engine bounds the work of one pass, not how long a script may go on
// making children.
constexpr size_t kMaxSprites = 64;
constexpr uint32_t kMaxCreated = 4096;

struct Reader {
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
};

anmbuild::Param param(Reader& in) {
    const uint8_t kind = in.byte() % 7;
    const uint8_t v = in.byte();
    switch (kind) {
    case 0: return anmbuild::i(int32_t(v % 40) - 8);
    case 1: return anmbuild::var(SPRTVAR_I0 + v % 28);
    case 2: return anmbuild::varF(SPRTVAR_I0 + v % 28);
    case 3: return anmbuild::f((float(v) - 128.0f) / 16.0f);
    case 4: return anmbuild::i(int32_t(v) * 4);  // jump offsets
    case 5: return anmbuild::i(int32_t(int8_t(v)) * 1000003);
    default: return anmbuild::f(float(int8_t(v)) * 1.0e6f);
    }
}

std::vector<anmbuild::Script> decode(Reader in) {
    std::vector<anmbuild::Script> scripts(1);
    while (!in.empty()) {
        const uint8_t code = in.byte();
        if (code == 255) {
            if (scripts.size() < 4) scripts.emplace_back();
            continue;
        }
        const int16_t opcode = int16_t(code % 114) - 2;
        const int16_t time = int16_t(in.byte() % 24);
        std::vector<anmbuild::Param> params;
        const int count = sprtParamCount(opcode) + (in.byte() % 8 == 0 ? 1 : 0);
        for (int k = 0; k < count; ++k) params.push_back(param(in));
        scripts.back().push_back(anmbuild::instr(opcode, time, std::move(params)));
    }
    return scripts;
}

// A complete file in the manager's slot 0, as the loader leaves it, built
// without a device or an archive.
SprtGroupInf* install(SprtCtrlInf& ctrl, const std::vector<uint8_t>& bytes) {
    AnimLayout layout;
    if (parseAnimImage(bytes.data(), bytes.size(), layout) != 0) return nullptr;
    auto* file = new SprtGroupInf;
    file->m_image = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(file->m_image, bytes.data(), bytes.size());
    file->m_imageSize = uint32_t(bytes.size());
    file->m_entryCount = int32_t(layout.entries.size());
    file->m_spriteCount = layout.spriteCount;
    file->m_scriptCount = layout.scriptCount;
    file->m_textures = std::make_unique<SprtGroupTexInf[]>(layout.entries.size());
    file->m_sprites = std::make_unique<SprtDataInf[]>(layout.spriteCount);
    file->m_scripts = std::make_unique<uint8_t*[]>(layout.scriptCount);
    int32_t sprite = 0, script = 0;
    for (const AnimEntryInfo& e : layout.entries) {
        const uint8_t* table = file->m_image + e.start + anm::kEntryHeaderSize;
        for (uint32_t k = 0; k < e.header.spriteCount; ++k, ++sprite) {
            SprtDataInf& d = file->m_sprites[sprite];
            const uint8_t* rec = file->m_image + e.start + anm::get32(table + 4 * k);
            d.m_width = anm::getF32(rec + 12);
            d.m_height = anm::getF32(rec + 16);
            d.m_texWidth = d.m_texHeight = 64;
            d.m_right = d.m_width;
            d.m_bottom = d.m_height;
            d.m_scaleX = d.m_scaleY = 1;
            d.m_uvRight = d.m_width / 64;
            d.m_uvBottom = d.m_height / 64;
        }
        const uint8_t* rows = table + 4 * e.header.spriteCount;
        for (uint32_t k = 0; k < e.header.scriptCount; ++k, ++script)
            file->m_scripts[script] = file->m_image + e.start + anm::get32(rows + 8 * k + 4);
    }
    ctrl.m_anim[0].store(file);
    return file;
}

size_t count(const SprtCtrlInf& ctrl) {
    size_t n = 0;
    for (SprtNode* head : {ctrl.m_worldHead, ctrl.m_uiHead})
        for (SprtNode* node = head; node; node = node->next) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<platform::Device> device = platform::createNullDevice(platform::PresentParams{});
    static std::unique_ptr<SprtCtrlInf> ctrl = std::make_unique<SprtCtrlInf>(device.get());
    g_sprtCtrl = ctrl.get();
    if (size < 4) return 0;

    Reader control{data, 4};
    const uint8_t split = control.byte();
    const uint8_t setup = control.byte();
    const uint8_t seed = control.byte();
    const uint8_t rhythm = control.byte();
    const size_t structured = std::min<size_t>(size - 4, size_t(split) * 4);
    Reader body{data + 4, structured};

    std::vector<anmbuild::Script> scripts = decode(body);
    // The raw script: the input's remaining bytes, put in place of one
    // long instruction once the file is built; only the texture name
    // follows it.
    const size_t rawSize = size - 4 - structured;
    const size_t rawParams = rawSize > 8 ? (rawSize - 8 + 3) / 4 : 0;
    scripts.push_back({anmbuild::instr(0, 0, std::vector<anmbuild::Param>(rawParams))});
    anmbuild::Entry e = anmbuild::Entry::generated("@", 64, 64);
    for (int k = 0; k < 8; ++k) e.sprites.push_back({float(8 * k), 0, float(4 + k), float(12 - k)});
    e.scripts = scripts;
    anmbuild::Built built = anmbuild::build({e});
    if (rawSize) std::memcpy(&built.bytes[built.scriptStart.back()], data + 4 + structured, rawSize);

    SprtGroupInf* file = install(*ctrl, built.bytes);
    if (!file) return 0;
    g_gameSpeed.reset();
    g_rand.setSeed(seed);
    g_randFree.setSeed(uint16_t(seed * 7 + 1));
    CameraInf& camera = g_mother.m_cameras[2];
    camera.m_pos = {1, 2, 3};
    camera.m_viewDir = {0, 0, 1};
    camera.m_drift = {0.5f, -0.25f, 0};

    const int32_t scriptCount = file->m_scriptCount;
    std::vector<int32_t> ids;
    for (int k = 0; k < 1 + (setup & 3); ++k) {
        const platform::Vec3 pos{float(k * 10), float(k * 20), 0};
        int32_t id = 0;
        const uint32_t flags = (setup >> (2 + k)) & 1 ? uint32_t{SPRTCREATE_UI} : 0u;
        ctrl->createSprt(k, &pos, file, &id, k % scriptCount, flags | SPRTCREATE_SCRIPT_POS);
        ids.push_back(id);
    }
    auto embedded = std::make_unique<SprtInf>();
    embedded->setupScript(file, scriptCount - 1 - (setup >> 6) % scriptCount);

    Reader events{data + 4, size - 4};
    const uint32_t firstId = uint32_t(ctrl->m_nextId);
    for (int frame = 0; frame < kFrames && count(*ctrl) <= kMaxSprites &&
                        uint32_t(ctrl->m_nextId) - firstId <= kMaxCreated;
         ++frame) {
        if (frame % 16 == 0) g_gameSpeed.m_speed = (rhythm >> (frame / 16 % 8)) & 1 ? 0.5f : 1.0f;
        if ((frame * 7 + rhythm) % 23 == 0 && !events.empty()) {
            const int16_t n = int16_t(int8_t(events.byte()) % 8);
            const int32_t id = ids[events.byte() % ids.size()];
            if (events.byte() & 1) ctrl->interruptSprtNow(id, n);
            else ctrl->interruptSprt(id, n);
            embedded->m_pendingInterrupt = n;
        }
        ctrl->calcUI();
        ctrl->calcWorld();
        embedded->runScript();
    }

    // The children of the embedded instance are linked to it: they go first.
    ctrl->releaseAnim(0);  // marks every sprite of the file
    ctrl->calcUI();
    ctrl->calcWorld();
    embedded.reset();
    g_gameSpeed.reset();
    return 0;
}

// Inputs that decode to every opcode in turn, with constant parameters, over
// four scripts and two sprites, followed by a short raw script.
std::vector<FuzzSeed> fuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    for (int part = 0; part < 2; ++part) {
        std::vector<uint8_t> code;
        for (int op = part * 56 - 2; op < part * 56 + 54 && op < 112; ++op) {
            if (op % 14 == 13) code.push_back(255);  // the next script
            code.push_back(static_cast<uint8_t>(op + 2));
            code.push_back(static_cast<uint8_t>(op % 5));  // time
            code.push_back(1);                             // no extra parameter
            for (int k = 0; k < sprtParamCount(op); ++k) {
                code.push_back(static_cast<uint8_t>(k % 2 == 0 ? 0 : 3));  // integer or float constant
                code.push_back(static_cast<uint8_t>(8 + k));
            }
        }
        while (code.size() % 4 != 0) code.push_back(1);
        const size_t fours = std::min<size_t>(code.size() / 4, 255);
        code.resize(fours * 4);
        std::vector<uint8_t> input = {static_cast<uint8_t>(fours), 1, static_cast<uint8_t>(part + 3), 0x5A};
        input.insert(input.end(), code.begin(), code.end());
        for (uint8_t b : {0, 0, 1, 0, 0x14, 0, 0, 0, 0xFF, 0xFF, 0, 0}) input.push_back(b);  // raw: an end
        seeds.push_back({"ops" + std::to_string(part) + ".bin", input});
    }
    return seeds;
}
