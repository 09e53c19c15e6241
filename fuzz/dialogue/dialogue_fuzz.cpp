// Fuzz target: a dialogue file (.msg) made from the input becomes the side
// panel's dialogue image, as if the stage loader had read it, and one of
// its scripts runs through the calc chain (the panel's task, the text
// layer's and the sprites') for up to 240 frames on the null device (four rounds of the keys), with
// the confirm and skip keys taken from the input.
//
// Input: a byte choosing the script (its low two bits; with bit 7 set, the
// byte itself as a signed number), a byte choosing the stage (which the
// stage-clear instruction looks at), eight bytes of
// key presses (bit n of byte k: frame 8k + n of every 64, confirm in the
// low nibble's frames, skip held in the high one's), then the file.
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
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "fuzz_seeds.hpp"
#include "fuzz_stage.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/play/front.hpp"
#include "game/play/msg.hpp"
#include "game/score.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "sample/sample_stage1.hpp"

namespace {

constexpr int kFrames = 240;
constexpr size_t kHead = 10;
constexpr uint32_t kConfirm = 0x1;  // shot
constexpr uint32_t kSkip = 0x200;
constexpr int32_t kStages[] = {1, 3, 6, 7};

void resetGameState() {
    g_gameStateInf = GameStateInf{};
    GameStateInf& gs = g_gameStateInf;
    gs.m_difficulty = 1;
    gs.m_stage = 1;
    gs.m_powerPerLevel = 100;
    gs.m_maxPower = 400;
    gs.m_power = 100;
    gs.m_lives = 2;
    gs.m_bombs = 3;
    g_curStage = &g_stageTable[1];
}

// The sprite files of the panel, the text layer and the stage logo in
// their slots, the panel made once over the stage-1 row and started; the
// archive is closed again once they are loaded.
struct World : fuzzstage::Chains {
    fuzzstage::SpriteBaseline baseline;

    World() {
        g_mother.m_scene = SCENE_GAME;
        g_mother.m_requestedScene = SCENE_GAME;
        resetGameState();
        g_scoreInf = new ScoreInf(nullptr, 0);
        const std::string path = fuzzstage::tempPath("fuzz_dialogue");
        std::vector<arcwrite::Entry> files = {{"front.anm", fuzzstage::spritesAnm(4, 140)},
                                              {"ascii.anm", fuzzstage::spritesAnm(256, 20)},
                                              {"text.anm", fuzzstage::spritesAnm(4, 80)},
                                              {g_curStage->m_logoAnm, fuzzstage::spritesAnm(2, 4)},
                                              {g_curStage->m_msgFiles[0], {0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}}};
        arcwrite::writeArchive(path, files);
        g_arcFile.open(path.c_str());
        sprites->loadAnim(FrontInf::kTextSlot, "text.anm");
        sprites->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        sprites->loadAnim(FrontInf::kAnimSlot, "front.anm");
        sprites->loadAnim(FrontInf::kLogoSlot, g_curStage->m_logoAnm);
        AsciiInf::create();
        FrontInf::create();
        if (g_frontInf) g_frontInf->startStage();
        g_arcFile.close();
        std::remove(path.c_str());
        baseline.take(*sprites);
    }
    // At exit, so that the leak check at the end of a fuzzing run reports
    // only what an input left behind.
    ~World() {
        FrontInf::deleteGlobal();
        AsciiInf::deleteGlobal();
        ScoreInf::deleteGlobal();
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) sprites->releaseAnim(slot);
    }
};

void stopMsg(FrontInf& front) {
    if (!front.m_msg) return;
    front.m_msg->releaseSprites();
    delete front.m_msg;
    front.m_msg = nullptr;
}

}  // namespace

// Seeds: the sample stages' dialogue files, scripts 0 and 1, confirm
// pressed every eighth frame.
std::vector<FuzzSeed> fuzzSeeds() {
    std::vector<arcwrite::Entry> entries;
    if (samplestage1::addFiles(entries) != 0) return {};
    std::vector<FuzzSeed> seeds;
    int n = 0;
    for (const arcwrite::Entry& e : entries) {
        if (!e.name.ends_with(".msg")) continue;
        if (n++ % 3 != 0) continue;  // a few of them are enough
        for (uint8_t script = 0; script < 2; ++script) {
            std::vector<uint8_t> rest = {static_cast<uint8_t>(n % 4), 0x01, 0x01, 0x01, 0x01, 0x11, 0x01, 0x01, 0x01};
            rest.insert(rest.end(), e.data.begin(), e.data.end());
            seeds.push_back(fuzzSeed(std::to_string(script) + "_" + e.name, script, rest));
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    FrontInf* front = g_frontInf;
    if (size < kHead || !front) return 0;
    resetGameState();
    g_gameStateInf.m_stage = kStages[data[1] % 4];
    const int32_t script = data[0] & 0x80 ? static_cast<int8_t>(data[0]) : data[0] & 3;

    stopMsg(*front);
    std::free(front->m_msgFile);
    const size_t fileSize = size - kHead;
    front->m_msgFile = static_cast<uint8_t*>(std::malloc(fileSize ? fileSize : 1));
    if (fileSize) std::memcpy(front->m_msgFile, data + kHead, fileSize);
    front->m_msgFileSize = static_cast<uint32_t>(fileSize);
    front->startMsg(script);

    for (int frame = 0; frame < kFrames && front->m_msg; ++frame) {
        const uint8_t keys = data[2 + (frame / 8) % 8];
        const bool on = (keys >> (frame % 8)) & 1;
        const bool skipFrame = (frame % 64) >= 32;
        g_input.m_game = on ? (skipFrame ? kSkip : kConfirm) : 0;
        g_input.m_gamePressed = on && !skipFrame ? kConfirm : 0;
        g_funcCtrl->runCalcChain();
    }
    stopMsg(*front);
    world.baseline.endOthers(*world.sprites);
    g_input.m_game = 0;
    g_input.m_gamePressed = 0;
    g_mother.m_requestedScene = SCENE_GAME;
    return 0;
}
