#pragma once
// Stage backgrounds, screen meshes and effects over the recording device:
// a data archive with the stage file, its animation file, the system text
// file (with render target A) and the effect sprite file; a task-chain
// manager that runs the stage objects' tasks frame by frame.

#include <map>
#include <string>
#include <vector>

#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/screen.hpp"
#include "core/sprtlib.hpp"
#include "draw_fixture.hpp"
#include "game/gamestate.hpp"
#include "game/play/effect.hpp"
#include "game/play/rmesh.hpp"
#include "game/play/stage.hpp"
#include "pack/_ArcMngr.hpp"
#include "std/stdbuilder.hpp"

namespace stagetest {

using namespace drawtest;
using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;

// Scripts of the stage's animation file.
enum StageScript : int32_t {
    kQuad3D = 0,      // sprite 0 in render mode 8, waits
    kQuadEnds = 1,    // sprite 0 in render mode 8, then ends
    kBackdrop = 2,    // sprite 1 in render mode 0 at (224, 240), waits
    kQuadWide = 3,    // sprite 2 (64 wide) in render mode 8, waits
};
constexpr uint32_t kQuadColour = 0xFF30C050;

inline std::vector<anmbuild::Entry> stageAnm() {
    anmbuild::Entry e = solidEntry(64, kQuadColour, {{0, 0, 32, 32}, {0, 0, 16, 16}, {0, 0, 64, 32}}, "stagetex");
    e.scripts = {
        {instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_RENDER_MODE, 0, {i(8)}), instr(SPRTOP_WAIT, 0)},
        {instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_RENDER_MODE, 0, {i(8)}), instr(SPRTOP_STOP, 0)},
        {instr(SPRTOP_SPRITE, 0, {i(1)}), instr(SPRTOP_POS, 0, {f(224), f(240), f(0)}), instr(SPRTOP_WAIT, 0)},
        {instr(SPRTOP_SPRITE, 0, {i(2)}), instr(SPRTOP_RENDER_MODE, 0, {i(8)}), instr(SPRTOP_WAIT, 0)},
    };
    return {e};
}

// The system text file: two small textures, render targets A and B as
// textures 2 and 3, and strip script 81 showing target A's sprite.
inline std::vector<anmbuild::Entry> textAnm() {
    anmbuild::Entry white = solidEntry(16, 0xFFFFFFFF, {{0, 0, 16, 16}}, "white");
    anmbuild::Entry black = solidEntry(16, 0xFF000000, {{0, 0, 16, 16}}, "black");
    anmbuild::Entry a = anmbuild::Entry::generated("@R", 640, 480);
    a.sprites = {{0, 0, 640, 480}};
    anmbuild::Entry b = anmbuild::Entry::generated("@R", 640, 480);
    b.sprites = {{0, 0, 640, 480}};
    for (int n = 0; n < 81; ++n) white.scripts.push_back({instr(SPRTOP_END, 0)});
    white.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(2)}), instr(SPRTOP_WAIT, 0)});
    white.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(3)}), instr(SPRTOP_WAIT, 0)});
    return {white, black, a, b};
}

// The effect sprite file: 211 scripts; 210 draws the vertex block as a
// strip (render mode 12), the others show sprite 0 and wait.
inline std::vector<anmbuild::Entry> effectAnm() {
    anmbuild::Entry e = solidEntry(32, 0xFFFFFFFF, {{0, 0, 32, 32}}, "effects");
    for (int n = 0; n <= 210; ++n) {
        if (n == 210)
            e.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_RENDER_MODE, 0, {i(12)}),
                                 instr(SPRTOP_WAIT, 0)});
        else e.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_WAIT, 0)});
    }
    return {e};
}

class StageTest : public DrawTest {
protected:
    void startStage(bool gl) {
        start(gl);
        m_chains = std::make_unique<FuncCtrlInf>();
        g_funcCtrl = m_chains.get();
        g_screenEffectCancel = 0;
        g_stageShakeOffset = {};
        g_screenGameFlags = nullptr;
        g_gameStateInf.m_stage = 0;
        g_gameStateInf.m_flags = 0;
        g_rand.setSeed(11);
        g_mother.m_clearColor = 0;
    }
    void SetUp() override { startStage(false); }
    void TearDown() override {
        BackGroundInf* prev = g_prevBackGroundInf;
        delete prev;
        BackGroundInf::deleteGlobal();
        EffectInf::deleteGlobal();
        m_chains.reset();
        g_funcCtrl = nullptr;
        g_mother.m_textAnm = nullptr;
        g_mother.releaseRenderTargets();
        DrawTest::TearDown();
    }

    // Writes the archive: the given files and the three animation files,
    // which are loaded into their slots (the stage's into 3 and 4).
    void writeData(std::map<std::string, std::vector<uint8_t>> files) {
        files["stage.anm"] = anmbuild::build(stageAnm()).bytes;
        files["text.anm"] = anmbuild::build(textAnm()).bytes;
        files["bullet.anm"] = anmbuild::build(effectAnm()).bytes;
        std::vector<arcwrite::Entry> entries;
        for (auto& [name, bytes] : files) entries.push_back({name, bytes});
        const std::string path = (m_dir / "kiroe.dat").string();
        g_arcFile.close();
        ASSERT_EQ(arcwrite::writeArchive(path, entries), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
        // The animation files stay loaded across rewrites: backgrounds that
        // still exist hold them.
        const std::pair<int, const char*> slots[] = {{0, "text.anm"}, {3, "stage.anm"}, {4, "stage.anm"},
                                                     {6, "bullet.anm"}};
        for (const auto& [slot, name] : slots)
            if (!m_ctrl->anim(slot)) m_ctrl->loadAnim(slot, name);
        g_mother.m_textAnm = m_ctrl->anim(0);
    }
    void withRenderTargets() {
        g_mother.releaseRenderTargets();
        g_mother.setupRenderTargets();
    }
    // A stage file of the description, loaded as a background with its
    // quads set up; null when it was refused.
    BackGroundInf* load(const stdbuild::Stage& stage, bool setup = true) {
        writeData({{"stage.std", stdbuild::build(stage)}});
        BackGroundInf* b = BackGroundInf::create("stage.std");
        if (b && setup) b->setupQuads();
        return b;
    }
    // One frame of the stage objects: the calc chain, then the draw chain.
    void frame() {
        m_chains->runCalcChain();
        m_chains->runDrawChain();
    }
    void calc() { m_chains->runCalcChain(); }

    // A script that holds the camera at the origin looking along +z.
    static std::vector<stdbuild::Insn> lookAlongZ() {
        using stdbuild::Arg;
        return {
            {0, stdfile::OP_POS, {Arg::real(0), Arg::real(0), Arg::real(0)}},
            {0, stdfile::OP_DIR, {Arg::real(0), Arg::real(0), Arg::real(1)}},
            {0, stdfile::OP_UP, {Arg::real(0), Arg::real(1), Arg::real(0)}},
            {0, stdfile::OP_FOV, {Arg::real(0.8f)}},
        };
    }

    std::unique_ptr<FuncCtrlInf> m_chains;
};

inline stdbuild::Arg I(int64_t v) { return stdbuild::Arg::integer(v); }
inline stdbuild::Arg F(float v) { return stdbuild::Arg::real(v); }
inline stdbuild::Arg At(int64_t n) { return stdbuild::Arg::target(n); }

}  // namespace stagetest
