/*
 * Builds stage 0's scene and animation file here and fetches those of stages 1 to 7 from
 * samplescenes. Each scene starts as text, which parseText turns into a stage structure and build
 * turns into the file image, so a mistake in the text shows up before any bytes are written. The
 * scene text names scripts by their position in the animation file and instructions by their
 * index, so those orders must be changed together.
 */
#include "sample/sample_stage.hpp"

#include <cstdio>

#include "anm/anmbuilder.hpp"
#include "core/sprtlib.hpp"
#include "sample/sample_scenes.hpp"
#include "std/stdbuilder.hpp"

namespace samplestage {

namespace {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;

// Floor tiles (script 0, laid flat) and pillar faces (script 1): 3-D quads
// with device fog; a checker and a lit stripe.
std::vector<anmbuild::Entry> backgroundAnm() {
    anmbuild::Texels t;
    t.format = anm::kFormatA8R8G8B8;
    t.width = t.height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The two halves of the texture serve different sprites: rows 0-31 give the floor one
            // light and one dark square, rows 32-63 the pillar its stripes, 3 texels wide in every
            // 16.
            uint32_t c = ((x / 32) ^ (y / 32)) ? 0xFF405878u : 0xFF6C88A8u;
            if (y >= 32 && (x % 16) < 3) c = 0xFFB0C8E0u;
            for (int k = 0; k < 4; ++k) t.bytes.push_back(static_cast<uint8_t>(c >> (8 * k)));
        }
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, t, "stgbg");
    e.sprites = {{0, 0, 64, 32}, {0, 32, 64, 32}};
    // The order sets the script numbers that the quads in sceneText() ask for. Both scripts close
    // with a wait, not an end, so the scenery stays for as long as the stage runs.
    e.scripts = {
        {instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_RENDER_MODE, 0, {i(8)}),
         instr(SPRTOP_ANGLE, 0, {f(1.5707964f), f(0), f(0)}), instr(SPRTOP_WAIT, 0)},
        {instr(SPRTOP_SPRITE, 0, {i(1)}), instr(SPRTOP_RENDER_MODE, 0, {i(8)}), instr(SPRTOP_WAIT, 0)},
    };
    return {e};
}

std::string sceneText() {
    std::string text =
        "anim stgbg.anm\n"
        "# 0: a floor tile, 1: a pillar (four faces)\n"
        "object 0 0 0 0 0 256 4 256\n"
        "quad 0 0 0 0 0 256 256\n"
        "object 1 1 0 160 0 64 320 64\n"
        "quad 0 1 0 160 -32 64 320\n"
        "quad 0 1 0 160 32 64 320\n";
    char line[96];
    for (int z = 0; z < 16; ++z)
        for (int x = -2; x <= 2; ++x) {
            std::snprintf(line, sizeof line, "instance 0 %d -40 %d\n", x * 256, z * 256);
            text += line;
        }
    for (int z = 0; z < 16; z += 2)
        for (int x : {-320, 320}) {
            std::snprintf(line, sizeof line, "instance 1 %d -200 %d\n", x, z * 256);
            text += line;
        }
    // Instructions count from 0, so one added above "pos" moves the jump's target @5. The camera
    // glides from z 0 to 1024, a multiple of both the 256 tile spacing and the 512 pillar spacing,
    // so the rows ahead line up again when it jumps back.
    text +=
        "insn 0 fog 0xFF283850 300.0 1700.0\n"
        "insn 0 clear 0xFF000000\n"  // the side panel's boxes show it
        "insn 0 up 0.0 1.0 0.0\n"
        "insn 0 dir 0.0 -80.0 400.0\n"
        "insn 0 sway 7\n"
        "insn 0 pos 0.0 120.0 0.0\n"        // 5: the loop starts here
        "insn 0 posto 1024 0 0.0 120.0 1024.0\n"
        "insn 1024 jump @5 0\n";
    return text;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> stageFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    stdbuild::Stage stage;
    std::string error;
    if (stdbuild::parseText(sceneText(), stage, &error) != 0) {
        std::fprintf(stderr, "sample_stage: %s\n", error.c_str());
        return out;
    }
    // Stage 0 keeps the plain scene; the sample's stages have their own.
    out.push_back({"stage00.std", stdbuild::build(stage)});
    out.push_back({kAnimName, anmbuild::build(backgroundAnm()).bytes});
    char name[16];
    for (int n = samplescenes::kFirstStage; n <= samplescenes::kLastStage; ++n) {
        if (stdbuild::parseText(samplescenes::sceneText(n), stage, &error) != 0) {
            std::fprintf(stderr, "sample_stage %d: %s\n", n, error.c_str());
            // Drops the stages already built, so the caller gets a full set or nothing.
            return {};
        }
        std::snprintf(name, sizeof name, "stage%02d.std", n);
        out.push_back({name, stdbuild::build(stage)});
        out.push_back({samplescenes::animName(n), samplescenes::animFile(n)});
    }
    return out;
}

}  // namespace samplestage
