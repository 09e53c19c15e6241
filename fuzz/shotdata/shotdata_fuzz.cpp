// Fuzz target: a shot-data file (.sht) made from the input is put into the
// data archive under the first player type's name and the player is made
// as the stage start makes it (its sprite file a stand-in, its shot data
// from the archive); when it loads, it fires for up to 140 frames through
// the calc and draw chains on the null device, the real bullet and item
// managers beside it.
//
// Input: a byte of power (its low three bits: levels 0-4, then any power
// up to 255), a byte of held keys (bit n: shot held from frame 20n, focus
// in the odd ones; bit 7 moves the player along the field), then the file.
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
#include "fuzz_archive.hpp"
#include "fuzz_seeds.hpp"
#include "fuzz_stage.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/item.hpp"
#include "game/play/player.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "sample/sample_bullet.hpp"
#include "sample/sample_player.hpp"

namespace {

constexpr int kFrames = 140;
constexpr size_t kHead = 2;

// The first character's sprite file, a small stand-in whose every script
// shows a sprite and waits (the player takes it back when it goes, so it is
// read again for every input; the sample file's textures would take most of
// the time), and the bullets' file of the sample data.
std::vector<arcwrite::Entry> fixedFiles() {
    return {{"pl00.anm", fuzzstage::spritesAnm(32, 256)},
            {"bullet.anm", anmbuild::build(samplebullet::bulletAnm()).bytes}};
}

// The device, chains, sprite manager, bullet and item managers, made
// once; the archive is written again for each input with its shot data.
struct World : fuzzstage::Chains {
    FuzzArchive fixed{fixedFiles()};
    std::string path;

    World() {
        path = fuzzstage::tempPath("fuzz_shotdata");
        mount({});
        sprites->loadAnim(kBulletAnimSlot, "bullet.anm");
        g_gameStateInf = GameStateInf{};
        // Nothing here shoots bullets or drops items: their managers are
        // there for the player, without tasks that would walk their empty
        // pools every frame.
        BulletInf::create();
        ItemInf::create();
    }
    // At exit, so that the leak check at the end of a fuzzing run reports
    // only what an input left behind.
    ~World() {
        PlayerInf::deleteGlobal();
        ItemInf::deleteGlobal();
        BulletInf::deleteGlobal();
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) sprites->releaseAnim(slot);
    }

    bool mount(const std::vector<uint8_t>& sht) {
        g_arcFile.close();
        std::vector<arcwrite::Entry> files;
        if (!sht.empty()) files.push_back({"pl00a.sht", sht});
        if (fixed.write(path, files) != 0) return false;
        return g_arcFile.open(path.c_str());
    }
};

}  // namespace

// Seeds: the sample data's six shot-data files, at full power and at none,
// with the shot held throughout and focus now and then.
std::vector<FuzzSeed> fuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    for (const arcwrite::Entry& e : sampleplayer::playerFiles()) {
        if (!e.name.ends_with(".sht")) continue;
        for (uint8_t power : {uint8_t{4}, uint8_t{0}}) {
            // Sized first and copied: an insert after the key byte trips a
            // false out-of-bounds warning of the compiler at -O2.
            std::vector<uint8_t> rest(1 + e.data.size(), 0xFF);
            if (!e.data.empty()) std::memcpy(rest.data() + 1, e.data.data(), e.data.size());
            seeds.push_back(fuzzSeed(std::to_string(power) + "_" + e.name, power, rest));
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < kHead) return 0;
    const uint8_t power = data[0];
    const uint8_t keys = data[1];
    if (!world.mount(std::vector<uint8_t>(data + kHead, data + size))) return 0;

    g_gameStateInf = GameStateInf{};
    g_gameStateInf.m_lives = 2;
    g_gameStateInf.m_bombs = 3;
    // The player's sprite file is loaded here, on the main thread, as the
    // loading screen does: the player's own load would wait for a texture
    // step of the main thread. The player gives it back when it goes.
    if (!world.sprites->anim(kPlayerSpriteSlot)) world.sprites->loadAnim(kPlayerSpriteSlot, "pl00.anm");
    if (PlayerInf::create()) {
        GameStateInf& gs = g_gameStateInf;
        gs.m_power = (power & 7) <= 4 ? (power & 7) * 100 : power;
        PlayerInf* p = g_playerInf;
        p->resetForStage();
        p->restorePosition(0, 400 * 128);
        p->updateBoxes();
        for (int frame = 0; frame < kFrames; ++frame) {
            const int phase = frame / 20;
            uint32_t held = 0;
            if ((keys >> (phase % 7)) & 1) held |= INPUT_SHOT;
            if (phase & 1) held |= INPUT_FOCUS;
            if (keys & 0x80) held |= (frame / 10) % 2 ? INPUT_LEFT | INPUT_UP : INPUT_RIGHT;
            g_input.m_gamePressed = held & ~g_input.m_game;
            g_input.m_game = held;
            g_funcCtrl->runCalcChain();
            g_funcCtrl->runDrawChain();
            g_sprtCtrl->resetSprtBatch();
        }
    }
    PlayerInf::deleteGlobal();
    g_input.m_game = 0;
    g_input.m_gamePressed = 0;
    return 0;
}
