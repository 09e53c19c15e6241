// Fuzz target: a stage background file (.std) made from the input is put
// into the data archive, loaded by the background manager as the stage
// loader does and, when it loads, run for up to 200 frames (the calc task,
// and both draw passes every eighth frame) on the null device, with a label
// interrupt from the enemy side partway through.
//
// The first byte chooses how the file is made: as it is, or with its
// script reshaped so that it passes the load check more often: opcodes
// among the known ones, sizes fitting their arguments and jumps landing on
// instructions. The second byte is the interrupt's label.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "fuzz_archive.hpp"
#include "fuzz_seeds.hpp"
#include "fuzz_stage.hpp"
#include "game/gamestate.hpp"
#include "game/play/stage.hpp"
#include "game/play/stagefmt.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "sample/sample_stage.hpp"

using namespace stdfile;

namespace {

constexpr int kFrames = 200;

// Sprites an input may make before it ends. A script that jumps back within
// its frame runs up to its length in jumps a frame, and a mesh instruction
// among them makes sixteen strip sprites each time: thousands a frame,
// every frame the same.
constexpr uint32_t kInputSprites = 20000;

// The system text file: render targets A and B as textures 1 and 2, and
// scripts 81 and 82 showing them (the screen mesh draws target A).
std::vector<uint8_t> textAnm() {
    anmbuild::Entry white = anmbuild::Entry::generated("@", 16, 16);
    white.sprites = {{0, 0, 16, 16}};
    anmbuild::Entry a = anmbuild::Entry::generated("@R", 640, 480);
    a.sprites = {{0, 0, 640, 480}};
    anmbuild::Entry b = anmbuild::Entry::generated("@R", 640, 480);
    b.sprites = {{0, 0, 640, 480}};
    for (int n = 0; n < 81; ++n) white.scripts.push_back({anmbuild::instr(SPRTOP_END, 0)});
    white.scripts.push_back({anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(1)}), anmbuild::instr(SPRTOP_WAIT, 0)});
    white.scripts.push_back({anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(2)}), anmbuild::instr(SPRTOP_WAIT, 0)});
    return anmbuild::build({white, a, b}).bytes;
}

// The effect sprite file: script 210 draws the mesh's strip.
std::vector<uint8_t> effectAnm() {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 32, 32);
    e.sprites = {{0, 0, 32, 32}};
    for (int n = 0; n <= 210; ++n) {
        if (n == 210)
            e.scripts.push_back({anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(0)}),
                                 anmbuild::instr(SPRTOP_RENDER_MODE, 0, {anmbuild::i(12)}), anmbuild::instr(SPRTOP_WAIT, 0)});
        else e.scripts.push_back({anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(0)}), anmbuild::instr(SPRTOP_WAIT, 0)});
    }
    return anmbuild::build({e}).bytes;
}

std::vector<uint8_t> sampleFile(const char* name) {
    for (const auto& [n, bytes] : samplestage::stageFiles())
        if (n == name) return bytes;
    return {};
}

// The device, cameras, sprite manager and task chains, made once. The
// stage's animation file stays in its slot (as on a reload of the same
// stage), so every input's background finds it there.
struct World {
    std::unique_ptr<FuncCtrlInf> chains;
    std::unique_ptr<SprtCtrlInf> sprites;
    FuzzArchive fixed{{{"text.anm", textAnm()}, {"bullet.anm", effectAnm()},
                       {samplestage::kAnimName, sampleFile(samplestage::kAnimName)}}};
    std::string archive = fuzzstage::tempPath("fuzz_stagebg");

    World() {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        g_mother.m_device = platform::createNullDevice(platform::PresentParams{});
        g_mother.setupCameras();
        chains = std::make_unique<FuncCtrlInf>();
        g_funcCtrl = chains.get();
        sprites = std::make_unique<SprtCtrlInf>(g_mother.m_device.get());
        g_sprtCtrl = sprites.get();
        sprites->createUnitQuad();
        mount({});
        sprites->loadAnim(0, "text.anm");
        sprites->loadAnim(3, samplestage::kAnimName);
        sprites->loadAnim(6, "bullet.anm");
        g_mother.m_textAnm = sprites->anim(0);
        g_mother.setupRenderTargets();
        g_gameStateInf.m_stage = 0;
        g_gameStateInf.m_flags = GAME_SAME_STAGE_RELOAD;
    }

    // At exit: the sprite files go back, so that the leak check at the end
    // of a fuzzing run reports only what an input left behind.
    ~World() {
        g_mother.releaseRenderTargets();
        g_mother.m_textAnm = nullptr;
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) sprites->releaseAnim(slot);
        sprites->releaseUnitQuad();
    }

    bool mount(const std::vector<uint8_t>& stage) {
        g_arcFile.close();
        std::vector<arcwrite::Entry> files;
        if (!stage.empty()) files.push_back({"stage.std", stage});
        if (fixed.write(archive, files) != 0) return false;
        return g_arcFile.open(archive.c_str());
    }
};

// Rewrites the script's instructions in place: known opcodes, sizes of
// their arguments (now and then a few words more), jumps to instructions
// found on the way (or to the first), and an end marker when the file
// runs out.
void reshapeScript(std::vector<uint8_t>& img) {
    if (img.size() < kHeaderSize) return;
    uint32_t at = get32(img.data() + kOffScriptOffset);
    if (at >= img.size()) return;
    const uint32_t script = at;
    std::vector<uint32_t> starts;
    while (at + kInsnHeaderSize <= img.size()) {
        uint8_t* p = img.data() + at;
        starts.push_back(at - script);
        if (static_cast<int32_t>(get32(p + kInsnOffTime)) < 0) return;
        const int16_t op = static_cast<int16_t>(p[4] % OP_COUNT);
        uint32_t size = kInsnHeaderSize + 4u * (kOpcodeArgs[op] + (p[5] & 0x80 ? p[5] % 4 : 0));
        if (at + size + kInsnHeaderSize > img.size()) {
            put32(p + kInsnOffTime, 0xFFFFFFFFu);
            return;
        }
        put32(p + kInsnOffTime, p[0] % 8 == 0 ? get32(p) : p[0] % 64);
        put16(p + kInsnOffOpcode, static_cast<uint16_t>(op));
        put16(p + kInsnOffSize, static_cast<uint16_t>(size));
        if (op == OP_JUMP) put32(p + kInsnOffArgs, starts[p[8] % starts.size()]);
        at += size;
    }
}

}  // namespace

// Seeds: the sample data's stage files, as they are and reshaped.
std::vector<FuzzSeed> fuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    for (const auto& [name, bytes] : samplestage::stageFiles()) {
        if (!name.ends_with(".std")) continue;
        std::vector<uint8_t> rest = {3};
        rest.insert(rest.end(), bytes.begin(), bytes.end());
        seeds.push_back(fuzzSeed(name, 0, rest));
        if (seeds.size() == 1) seeds.push_back(fuzzSeed("shaped_" + name, 1, rest));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 3) return 0;
    const uint8_t mode = data[0];
    const int32_t label = static_cast<int8_t>(data[1]);
    std::vector<uint8_t> img(data + 2, data + size);
    if (mode & 1) reshapeScript(img);
    if (!world.mount(img)) return 0;

    g_gameStateInf.m_stage = (mode >> 1) & 1 ? 0 : 2;  // both even: the animation's slot 3
    g_mother.m_clearColor = 0;
    BackGroundInf* b = BackGroundInf::create("stage.std");
    if (b) {
        b->setupQuads();
        // Ids count up by one a sprite (wrapping past the int range).
        const auto made = [firstId = static_cast<uint32_t>(world.sprites->m_nextId)] {
            return static_cast<uint32_t>(g_sprtCtrl->m_nextId) - firstId;
        };
        for (int frame = 0; frame < kFrames && made() < kInputSprites; ++frame) {
            if (frame == kFrames / 4) BackGroundInf::interrupt(label);
            g_funcCtrl->runCalcChain();
            // Drawn every eighth frame: the draw passes project the box of
            // every object near the camera for its culling, the dearest
            // part of a frame, and reach nothing new on the frames between.
            if (frame % 8 == 7) {
                g_funcCtrl->runDrawChain();
                g_sprtCtrl->resetSprtBatch();
            }
        }
    }
    BackGroundInf::deleteGlobal();
    return 0;
}
