// Fuzz target: the ending scene object runs an ending script made from the
// input for up to 300 frames on the null device, as the scene switch starts
// it after the last stage: the script is read from the data archive, its
// pictures are loaded by the worker thread (small stand-ins under the
// sample endings' picture names are in the archive), and a chain
// instruction finds a second file of the input under the staff roll's name.
//
// Input: a mode byte (bit 0 a run without continues, so e06.msg instead of
// e00.msg; bits 1-2 the difficulty), a byte of key presses (bit n: confirm
// on frame n of every 8), two bytes giving the length of the ending script
// (little-endian); the ending script, then the staff roll.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/screen.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "fuzz_archive.hpp"
#include "fuzz_seeds.hpp"
#include "fuzz_stage.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/menu/ending.hpp"
#include "game/scene.hpp"
#include "game/score.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "sample/sample_ending.hpp"

namespace {

constexpr int kFrames = 300;
constexpr size_t kHead = 4;
constexpr uint32_t kConfirm = INPUT_SHOT;

// The system text file, the text layer's, the side panel's (another owner's
// slot) and the sample endings' pictures under their names, each a small
// texture with the three placing scripts: a picture of 256 x 256 would be
// unpacked and made into a texture again at every load of every input.
std::vector<arcwrite::Entry> fixedFiles() {
    std::vector<arcwrite::Entry> files = {{"text.anm", fuzzstage::spritesAnm(4, 80)}, {"ascii.anm", fuzzstage::spritesAnm(8, 20)},
                                          {"front.anm", fuzzstage::spritesAnm(2, 4)}};
    for (const arcwrite::Entry& e : sampleending::endingFiles())
        if (e.name.ends_with(".anm")) files.push_back({e.name, fuzzstage::spritesAnm(1, 3)});
    return files;
}

// The sprite manager, the text layer and the files of every input; the
// archive is written again for each input with its two scripts.
struct World : fuzzstage::Chains {
    FuzzArchive fixed{fixedFiles()};
    std::string path;
    fuzzstage::SpriteBaseline baseline;

    World() {
        g_scoreInf = new ScoreInf(nullptr, 0);
        path = fuzzstage::tempPath("fuzz_ending");
        mount({}, {});
        sprites->loadAnim(0, "text.anm");
        sprites->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        sprites->loadAnim(5, "front.anm");
        g_mother.m_textAnm = sprites->anim(0);
        AsciiInf::create();
        baseline.take(*sprites);
    }

    // At exit: the text layer and the sprite files go, so that the leak
    // check at the end of a fuzzing run reports only what an input left.
    ~World() {
        AsciiInf::deleteGlobal();
        g_mother.m_textAnm = nullptr;
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) sprites->releaseAnim(slot);
        ScoreInf::deleteGlobal();
    }

    bool mount(const std::vector<uint8_t>& ending, const std::vector<uint8_t>& staff) {
        g_arcFile.close();
        if (fixed.write(path, {{"e00.msg", ending}, {"e06.msg", ending}, {"staff.msg", staff}}) != 0) return false;
        return g_arcFile.open(path.c_str());
    }
};

const arcwrite::Entry* findFile(const std::vector<arcwrite::Entry>& files, const std::string& name) {
    for (const arcwrite::Entry& e : files)
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace

// Seeds: the sample endings, each with the sample staff roll, confirm
// pressed every fourth frame.
std::vector<FuzzSeed> fuzzSeeds() {
    const std::vector<arcwrite::Entry> files = sampleending::endingFiles();
    const arcwrite::Entry* staff = findFile(files, "staff.msg");
    std::vector<FuzzSeed> seeds;
    for (const arcwrite::Entry& e : files) {
        if (!e.name.ends_with(".msg") || e.name == "staff.msg") continue;
        const uint16_t length = static_cast<uint16_t>(e.data.size());
        std::vector<uint8_t> rest = {0x11, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
        rest.insert(rest.end(), e.data.begin(), e.data.end());
        if (staff) rest.insert(rest.end(), staff->data.begin(), staff->data.end());
        seeds.push_back(fuzzSeed(e.name, 2, rest));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < kHead) return 0;
    const uint8_t mode = data[0];
    const uint8_t keys = data[1];
    size_t length = static_cast<size_t>(data[2] | data[3] << 8);
    if (length > size - kHead) length = size - kHead;
    const std::vector<uint8_t> ending(data + kHead, data + kHead + length);
    const std::vector<uint8_t> staff(data + kHead + length, data + size);
    if (!world.mount(ending, staff)) return 0;

    g_gameStateInf = GameStateInf{};
    g_gameStateInf.m_continues = mode & 1 ? 0 : 1;
    g_gameStateInf.m_difficulty = (mode >> 1) & 3;
    g_mother.m_scene = SCENE_ENDING;
    g_mother.m_requestedScene = SCENE_ENDING;
    g_screenEffectCancel = 0;
    if (EndingInf::create()) {
        for (int frame = 0; frame < kFrames && g_mother.m_requestedScene == SCENE_ENDING; ++frame) {
            world.sprites->pollAnimLoad();
            const bool on = (keys >> (frame % 8)) & 1;
            g_input.m_live = on ? kConfirm : 0;
            g_input.m_livePressed = on ? kConfirm : 0;
            g_funcCtrl->runCalcChain();
        }
    }
    EndingInf::deleteGlobal();
    // The fades the script started (for as long as the input said) end
    // with it, and that calc pass deletes the sprites it left.
    world.baseline.endOthers(*world.sprites);
    g_screenEffectCancel = 1;
    g_funcCtrl->runCalcChain();
    g_screenEffectCancel = 0;
    g_input.m_live = 0;
    g_input.m_livePressed = 0;
    return 0;
}
