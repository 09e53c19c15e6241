// Fuzz target: builds an enemy-script image from the input, with an include
// area, adds it to the enemy manager's resource and runs it for up to 30
// frames through the calc chain with the real bullet, item, laser, effect,
// card and score pop-up managers on the null device.
//
// The first byte chooses how the image is made: as it is, with a valid
// header forced onto it, or as a well-formed file whose include area names
// up to six files (more than the four slots) and whose three subs hold
// instructions reshaped to mostly enemy opcodes with plausible sizes,
// strings naming the subs and variables among the enemy's ids.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/screen.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/effect.hpp"
#include "game/play/enemy.hpp"
#include "game/play/enemy_ops.hpp"
#include "game/play/item.hpp"
#include "game/play/laser.hpp"
#include "game/play/smollscore.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "fuzz_seeds.hpp"
#include "fuzz_stage.hpp"
#include "sample/sample_enemy.hpp"
#include "scpt/scptasm.hpp"
#include "script/sptformat.hpp"
#include "script_image.hpp"

using namespace scpt;

namespace {

// Frames an input runs at most: the shaped scripts' instructions fall due
// within a few frames of each other, and every frame walks all the item and
// bullet records, live or not.
constexpr int kFrames = 30;

// The live enemies the manager allows here, a 32nd of the game's bound:
// every path of the bound is reached with them, while a crowd at the game's
// bound costs each input thousands of spawns, and every enemy of a crowd
// may walk the whole list each frame (kills, cancels).
constexpr int32_t kEnemyLimit = 64;
// A crowd: three quarters of the bound.
constexpr int32_t kCrowd = kEnemyLimit * 3 / 4;

// Interpreter steps a context may take in one frame, and all of them
// together: a tenth and a twentieth of the game's. A script that loops
// without waiting repeats the same few instructions up to the bound, every
// frame and in every enemy it spawns; the shaped subs are a few hundred
// bytes, far below either.
constexpr int32_t kContextSteps = SptBaseInf::MAX_STEPS_PER_FRAME / 10;
constexpr int64_t kFrameSteps = SptFrameBudget::STEPS / 20;

// The stage objects, made once: the archive is closed again after the
// sprite files are in their slots, so no later load can wait for textures.
struct World : fuzzstage::Chains {
    World() {
        const std::string path = fuzzstage::tempPath("fuzz_enemy");
        arcwrite::writeArchive(path,
                               {{"bullet.anm", anmbuild::waitingFile(260)}, {"e.anm", anmbuild::waitingFile(120)}});
        g_arcFile.open(path.c_str());
        sprites->loadAnim(6, "bullet.anm");
        for (int slot = 8; slot < 12; ++slot) sprites->loadAnim(slot, "e.anm");
        BulletInf::create();
        ItemInf::create();
        LaserInf::create();
        EffectInf::create();
        CardInf::create();
        SmollScoreInf::create();
        if (g_bulletInf) g_bulletInf->setTasksActive(true);
        if (g_itemInf) g_itemInf->setTasksActive(true);
        if (g_laserInf) g_laserInf->setTasksActive(true);
        if (g_effectInf) g_effectInf->setTasksActive(true);
        if (g_cardInf) g_cardInf->setTasksActive(true);
        if (g_smollScoreInf) g_smollScoreInf->setTasksActive(true);
        EnemyCtrlInf::create(nullptr);
        if (g_enemyCtrlInf) {
            g_enemyCtrlInf->m_enemyLimit = kEnemyLimit;
            g_enemyCtrlInf->m_frameSteps = kFrameSteps;
        }
        SptBaseInf::s_stepLimit = kContextSteps;
        g_arcFile.close();
        std::remove(path.c_str());
    }
};

struct OpTable {
    int16_t ops[400] = {};
    int count = 0;
    OpTable() {
        for (const ecl::OpName& r : ecl::kOpNames) ops[count++] = r.opcode;
        for (int16_t op : std::initializer_list<int16_t>{OP_JUMP, OP_WAIT, OP_PUSH_INT, OP_POP_INT, OP_PUSH_FLOAT, OP_POP_FLOAT, OP_ADD_INT, OP_START,
                           OP_NOP, OP_END, 290, 340, 470, 560, 700, -5})
            ops[count++] = op;
    }
};
const OpTable kOps;

// Where an opcode keeps its string: -1 none, else its byte offset.
int stringAt(int16_t op) {
    if ((op >= 256 && op <= 257) || (op >= 260 && op <= 261) || (op >= 265 && op <= 268) || op == 270 || op == 271 ||
        op == 280 || op == OP_START)
        return kInstrOffArgs;
    if (op == 414 || ecl::isCardOp(op)) return kInstrOffArgs + 12;
    if (op == 421) return kInstrOffArgs + 4;
    return -1;
}

void reshape(std::vector<uint8_t>& img, uint32_t pos, uint32_t end) {
    while (pos + kInstrHeaderSize <= end) {
        uint8_t* p = img.data() + pos;
        const int16_t op = kOps.ops[(p[4] | p[5] << 8) % kOps.count];
        const uint32_t n = p[6] % 11;
        uint32_t size = kInstrHeaderSize + 4 * n;
        const int s = stringAt(op);
        if (s >= 0) size = static_cast<uint32_t>(s) + 4 + 8 + 4 * (p[7] % 8);
        if (op == OP_JUMP) size = kInstrHeaderSize + 8;
        if (pos + size > end) break;
        if (s >= 0) fuzzscript::putSubName(p + s, p[1]);
        if (op == OP_JUMP) fuzzscript::shortenJump(p);
        // Variables now and then: the pop, or one of the enemy's ids.
        uint16_t mask = 0;
        if (p[9] & 1) {
            mask = static_cast<uint16_t>(p[8] | p[9] << 8);
            const uint32_t words = (size - kInstrHeaderSize) / 4;
            for (uint32_t k = 0; k < words && k < 16; ++k) {
                if (!(mask & (1u << k))) continue;
                if (s >= 0 && 16 + 4 * k >= static_cast<uint32_t>(s) && 16 + 4 * k < static_cast<uint32_t>(s) + 12) continue;
                const uint8_t v = p[16 + 4 * k];
                const int32_t id = v % 5 == 0 ? -1 : -10000 + static_cast<int32_t>(v % 72);
                const bool asFloat = v & 0x80;
                if (asFloat) putF32(p + 16 + 4 * k, static_cast<float>(id));
                else put32(p + 16 + 4 * k, static_cast<uint32_t>(id));
            }
        }
        put32(p + kInstrOffTime, p[0] % 4);
        put16(p + kInstrOffOpcode, static_cast<uint16_t>(op));
        put16(p + kInstrOffSize, static_cast<uint16_t>(size));
        put16(p + kInstrOffVarMask, mask);
        p[kInstrOffRankMask] = 0xFF;
        p[kInstrOffArgCount] = static_cast<uint8_t>(n);
        pos += size;
    }
}

std::vector<uint8_t> structured(const uint8_t* data, size_t size) {
    // The include area: up to six animation names (beyond the four slots)
    // and an included file that does not exist.
    std::vector<std::string> anims;
    const int animCount = size > 0 ? data[0] % 7 : 0;
    for (int k = 0; k < animCount; ++k) anims.push_back("e" + std::to_string(k) + ".anm");
    std::vector<uint8_t> area = enemyIncludeArea(anims, {"none.ecl"});
    if (size > 1 && (data[1] & 1) && area.size() > 8) area.resize(8 + data[1] % (area.size() - 8));

    std::vector<uint8_t> img(kHeaderSize, 0);
    std::memcpy(img.data(), kMagic, 4);
    put16(img.data() + kOffVersion, kVersion);
    put16(img.data() + kOffIncludeSize, static_cast<uint16_t>(area.size()));
    put16(img.data() + kOffSubCount, 3);
    // Copied by hand: an insert of the area trips a false out-of-bounds
    // warning of the compiler at -O2 under the thread sanitizer.
    const size_t areaAt = img.size();
    img.resize(areaAt + area.size());
    if (!area.empty()) std::memcpy(img.data() + areaAt, area.data(), area.size());
    fuzzscript::appendThreeSubs(img, data, size, [](std::vector<uint8_t>& im, uint32_t at, uint32_t subEnd) {
        reshape(im, at + kSubHeaderSize, subEnd);
    });
    return img;
}

}  // namespace

// Seeds: the sample data's enemy scripts, taken as they are, from their
// sub "main" at the lowest difficulty (mode 45: 45 % 3 = 0, (45 >> 2) % 3 =
// 2, 45 % 5 = 0), so that they run the stage's own enemies.
std::vector<FuzzSeed> fuzzSeeds() {
    constexpr uint8_t kAsItIsFromMain = 45;
    std::vector<FuzzSeed> seeds;
    for (const auto& [name, bytes] : sampleenemy::enemyFiles()) {
        if (name.ends_with(".ecl")) seeds.push_back(fuzzSeed(name, kAsItIsFromMain, bytes));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 2 || g_enemyCtrlInf == nullptr) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> img = fuzzscript::scriptImage(data, size, structured);

    EnemyCtrlInf* m = g_enemyCtrlInf;
    m->clearEnemies();
    delete m->m_resource;
    m->m_resource = new EclResourceInf();
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(img.size() ? img.size() : 1));
    std::memcpy(copy, img.data(), img.size());
    if (m->m_resource->addOwnedScript(copy, static_cast<uint32_t>(img.size())) >= 0) {
        g_gameStateInf.m_rank = static_cast<int8_t>(mode) * 8;
        g_gameStateInf.m_difficulty = mode % 5;
        m->enableTasks();
        EnemyParamInf p{};
        p.y = 100.0f;
        p.life = 500;
        {
            // The first enemy's first frame runs here, outside the calc's
            // shared bound.
            SptFrameBudget budget(kFrameSteps);
            m->addEnemy(fuzzscript::kSubNames[(mode >> 2) % 3], p);
        }
        // A script that breeds a crowd has shown what it does after a few
        // frames of it (every one may cancel around itself each frame,
        // which costs the count squared).
        int crowded = 0;
        for (int frame = 0; frame < kFrames && m->m_count > 0 && crowded < 4; ++frame) {
            g_funcCtrl->runCalcChain();
            if (m->m_count >= kCrowd) ++crowded;
        }
    }
    // Back to a clean stage for the next input.
    m->clearEnemies();
    fuzzstage::clearBullets();
    fuzzstage::clearItems();
    g_laserInf->deleteAll();
    if (g_cardInf->isRunning()) g_cardInf->endCard();
    g_gameSpeed.reset();
    // Sprites an input left (free sprites of the enemy files, death
    // effects) and screen shakes it started end with it: they would
    // otherwise run on through every input after it.
    for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot)
        if (SprtGroupInf* file = world.sprites->anim(slot)) world.sprites->deleteSprtsOfAnim(file);
    g_screenEffectCancel = 1;
    g_funcCtrl->runCalcChain();
    g_screenEffectCancel = 0;
    return 0;
}
