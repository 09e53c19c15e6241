// Fuzz target: shooter records and effect lists come from the input (as an
// enemy script would fill them), are fired at the real bullet manager with
// the sample bullet.anm, the item manager and a player, and run for up to
// 100 frames through the calc task (and the bullets' draw every fourth
// frame), with the input's cancels in between. Kinds are mostly real effect bits, with raw words mixed in; the
// numbers are raw, so types, colours, cursors, jumps and counts reach every
// bound.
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
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/item.hpp"
#include "game/play/player.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "sample/sample_bullet.hpp"
#include "fuzz_seeds.hpp"
#include "fuzz_stage.hpp"
#include "sht/shtbuilder.hpp"

namespace {

struct World : fuzzstage::Chains {
    World() {
        shtbuild::ShtFile sht;
        sht.levels = 4;
        sht.tables.resize(10);
        const std::string path = fuzzstage::tempPath("fuzz_bullet");
        arcwrite::writeArchive(path, {{"bullet.anm", anmbuild::build(samplebullet::bulletAnm()).bytes},
                                      {"pl00.anm", anmbuild::waitingFile(40)},
                                      {"pl00a.sht", shtbuild::build(sht)}});
        g_arcFile.open(path.c_str());
        sprites->loadAnim(kBulletAnimSlot, "bullet.anm");
        sprites->loadAnim(kPlayerSpriteSlot, "pl00.anm");
        g_arcFile.close();
        g_gameStateInf = GameStateInf{};
        BulletInf::create();
        ItemInf::create();
        PlayerInf::create();
        if (g_bulletInf) g_bulletInf->setTasksActive(true);
        if (g_itemInf) g_itemInf->setTasksActive(true);
        if (g_playerInf) {
            g_playerInf->resetForStage();
            g_playerInf->restorePosition(0, 400 * 128);
            g_playerInf->updateBoxes();
        }
    }
};

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t u8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = v << 8 | u8();
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // Mostly field-sized numbers, sometimes any float (NaN included).
    float f32() {
        const uint8_t mode = u8();
        if (mode < 200) return static_cast<float>(static_cast<int8_t>(u8())) * 0.25f;
        if (mode < 230) return static_cast<float>(static_cast<int16_t>(u32() & 0xFFFF)) * 0.5f;
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};

// No bullet record in use: a sub-pattern can take a record the calc pass
// has already gone by, which its count of listed bullets then leaves out.
bool poolEmpty() {
    for (int32_t i = 0; i < kBulletPoolSize; ++i) {
        if (g_bulletInf->records()[i].m_state != BULLETSTATE_FREE) return false;
    }
    return true;
}

uint32_t pickKind(Reader& r) {
    const uint8_t k = r.u8();
    if (k < 224) return 1u << (k % 32);
    if (k < 240) return 0u;  // the end of the list
    return r.u32();
}

}  // namespace

// Seeds: shooters written in the order the reader takes them, so that a run
// starts from patterns that fly (a ring, an aimed fan with an accelerating
// effect, a slowing spread that is cancelled in a circle).
std::vector<FuzzSeed> fuzzSeeds() {
    struct Writer {
        std::vector<uint8_t> b;
        void u8(uint8_t v) { b.push_back(v); }
        void f(int8_t quarters) {  // a float of `quarters` / 4
            u8(0);
            u8(static_cast<uint8_t>(quarters));
        }
    };
    auto pattern = [](uint8_t type, uint8_t colour, int8_t speed, uint8_t ways, uint8_t aim, uint8_t effectBit,
                      uint8_t frames, uint8_t cancelOp) {
        Writer w;
        w.u8(0x12);
        w.u8(0x34);
        w.u8(0);  // one shooter
        w.u8(type);
        w.u8(colour);
        w.f(0);
        w.f(0);  // origin
        w.f(0);
        w.f(1);  // angles
        w.f(speed);
        w.f(speed);  // speeds
        w.f(8);      // distance
        w.u8(ways);
        w.u8(1);  // rows
        w.u8(aim);
        w.u8(0);  // flags
        w.u8(255);
        w.u8(255);  // no sounds
        w.u8(0);    // first effect
        w.u8(effectBit == 0xFF ? 0 : 2);
        if (effectBit != 0xFF) {
            w.u8(effectBit);  // the effect kind's bit
            w.u8(0);
            w.f(1);
            w.f(0);
            w.u8(0);
            w.u8(30);  // c
            w.u8(0);
            w.u8(0);  // d
            w.u8(230);  // the end of the list
            w.u8(0);
            w.f(0);
            w.f(0);
            w.u8(0);
            w.u8(0);
            w.u8(0);
            w.u8(0);
        }
        w.u8(200);  // no exclusion
        w.u8(frames);
        // The reader takes an operation every 16th frame and a point each frame.
        for (int f = 0; f < frames + 1; ++f) {
            if (f % 16 == 15) w.u8(cancelOp);
            w.f(0);
            w.f(0);
            if (f % 16 == 15 && cancelOp % 8 >= 1 && cancelOp % 8 <= 3) {
                w.f(40);
                w.f(40);
            }
        }
        return w.b;
    };
    // The input has no mode byte: the seeds are the reader's bytes as they are.
    return {FuzzSeed{"ring", pattern(3, 2, 8, 24, 1, 0xFF, 60, 0)},
            FuzzSeed{"aimed_accelerating", pattern(7, 5, 6, 5, 0, 2, 90, 0)},
            FuzzSeed{"cancelled_spread", pattern(11, 9, 10, 9, 2, 0, 40, 1)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (!g_bulletInf) return 0;
    Reader r{data, size};
    // Only the records the last input used are cleared: a full clear
    // zero-fills every record's sprite, which took a third of the time.
    fuzzstage::clearBullets();
    // The cancel items of the last input would otherwise fly on through
    // every input after it (and take most of the time).
    fuzzstage::clearItems();
    g_rand.setSeed(static_cast<uint16_t>(r.u8() << 8 | r.u8()));
    const int shooters = 1 + r.u8() % 4;
    for (int s = 0; s < shooters; ++s) {
        BulletShooterInf sh;
        sh.m_type = static_cast<int16_t>(r.u8() % 40);
        sh.m_color = static_cast<int16_t>(static_cast<int8_t>(r.u8()));
        sh.m_origin = {r.f32() * 4.0f, r.f32() * 4.0f + 100.0f, 0.0f};
        sh.m_angle1 = r.f32();
        sh.m_angle2 = r.f32();
        sh.m_speed1 = r.f32();
        sh.m_speed2 = r.f32();
        sh.m_distance = r.f32();
        sh.m_ways = static_cast<int16_t>(r.u8() % 48);
        sh.m_rows = static_cast<int16_t>(r.u8() % 6);
        sh.m_aimMode = static_cast<uint16_t>(r.u8() % 12);
        sh.m_flags = r.u8();
        sh.m_shotSound = static_cast<int8_t>(r.u8());
        sh.m_transitionSound = static_cast<int8_t>(r.u8());
        sh.m_firstEffect = static_cast<int8_t>(r.u8()) % 24;
        const int commands = r.u8() % 19;
        for (int k = 0; k < commands; ++k) {
            ExEffectInf& e = sh.m_effects[k];
            e.m_kind = pickKind(r);
            e.m_async = r.u8() & 1;
            e.m_a = r.f32();
            e.m_b = r.f32();
            const uint8_t small = r.u8();
            e.m_c = small < 200 ? static_cast<int32_t>(static_cast<int8_t>(r.u8())) : r.i32();
            e.m_d = r.u8() < 200 ? static_cast<int32_t>(r.u8()) : r.i32();
        }
        g_bulletInf->setExclusion(r.u8() < 32 ? 900.0f : 0.0f);
        g_bulletInf->shoot(sh);
        g_bulletInf->setExclusion(0.0f);
    }
    // The inputs that last longest are crowds of slow bullets, which by
    // then only fly on; a draw shows nothing new from one frame to the next.
    const int frames = 1 + r.u8() % 100;
    // A crowd (a quarter of the pool) kept for 20 frames has shown what it
    // does once the input's first cancels have come (every 16th frame):
    // each frame after costs hundreds of bullets the same again.
    int crowded = 0;
    for (int f = 0; f < frames && crowded < 20; ++f) {
        g_funcCtrl->runCalcChain();
        if (f % 4 == 3) {
            g_bulletInf->draw();
            g_sprtCtrl->flushSprtBatch();
            g_sprtCtrl->resetSprtBatch();
        }
        const uint8_t op = f % 16 == 15 ? r.u8() : 0;
        const platform::Vec3 point{r.f32(), r.f32() + 200.0f, 0.0f};
        switch (op % 8) {
        case 1: g_bulletInf->cancelInCircle(point, r.f32() * 8.0f, 1, op & 1); break;
        case 2: g_bulletInf->cancelInRect(point, {r.f32() * 8.0f, r.f32() * 8.0f}, 1); break;
        case 3: g_bulletInf->cancelInColumn(point, r.f32(), 1, op & 1); break;
        case 4: g_bulletInf->cancelInManagerRect(1); break;
        case 5: g_bulletInf->cancelAll(op & 1); break;
        default: break;
        }
        // Keep the player standing, whatever hit it.
        if (g_playerInf) g_playerInf->m_state = PLAYER_NORMAL;
        if (g_bulletInf->m_listedCount >= kBulletPoolSize / 4) ++crowded;
        // With every bullet and item gone the frames left would only pass
        // over empty pools: bullets are shot only before the first frame or
        // by bullets, items come only from cancelled bullets.
        if (g_bulletInf->m_listedCount == 0 && (!g_itemInf || g_itemInf->m_inUse == 0) && poolEmpty()) break;
    }
    return 0;
}
