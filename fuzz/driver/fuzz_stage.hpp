#pragma once
// What the stage fuzz targets run on: the null device, the task chains and
// the sprite manager over it, published as the globals the managers use.
// A target makes its world once and keeps it for every input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "game/play/bullet.hpp"
#include "game/play/item.hpp"
#include "platform/gfx/device.hpp"

namespace fuzzstage {

// A file of this process's own in the temporary folder ($TMPDIR, else
// /tmp), named after `stem` and `suffix` with a unique part between them:
// two runs at once (a fuzzing run beside the smoke test, or libFuzzer's
// workers) never write over each other's file. It is created empty and
// removed when the process exits; empty when none can be made.
inline std::string tempPath(const char* stem, const char* suffix = ".dat") {
    struct Made {
        std::vector<std::string> paths;
        ~Made() {
            for (const std::string& p : paths) std::remove(p.c_str());
        }
    };
    static Made made;
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + ".XXXXXX" + suffix;
    const int fd = mkstemps(path.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) return {};
    close(fd);
    made.paths.push_back(path);
    return path;
}

// One 16 x 16 texture with `sprites` sprites and `scripts` scripts that
// show a sprite (script n sprite n modulo the count) and wait, so that
// their sprites stay alive.
inline std::vector<uint8_t> spritesAnm(int sprites, int scripts) {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 16, 16);
    for (int n = 0; n < sprites; ++n) e.sprites.push_back({0, 0, 8, 8});
    for (int n = 0; n < scripts; ++n)
        e.scripts.push_back({anmbuild::instr(SPRTOP_SPRITE, 0, {anmbuild::i(n % sprites)}), anmbuild::instr(SPRTOP_WAIT, 0)});
    return anmbuild::build({e}).bytes;
}

// Clears the item manager for the next input, unless it holds nothing that
// a clear would change: a clear zero-fills every record's two sprites,
// which costs a stage target much of its time when run for every input.
inline void clearItems() {
    ItemInf* items = g_itemInf;
    if (!items) return;
    if (items->countLive() > 0 || items->m_cancelCursor != 0 || items->m_cancelSpawnedThisFrame != 0 ||
        items->m_tokensSpawned != 0 || items->m_liveCount != 0)
        items->clearAll();
}

// Clears the bullet manager for the next input with the result of
// BulletInf::clearAll, at the cost of the records an input used: a record
// that no bullet took since the last clear is still as that clear left it.
// Every bullet is made by shootOne, which sets the age timer of the record
// it takes, and only a clear unsets one; the manager's passes leave free
// records alone. A new pool's records differ from cleared ones in their
// cancel script and transition sound (-1, not 0), so they get the clear.
inline void clearBullets() {
    BulletInf* bullets = g_bulletInf;
    if (!bullets) return;
    if (g_sprtCtrl && bullets->m_anim) g_sprtCtrl->deleteSprtsOfAnim(bullets->m_anim);
    for (BulletDataInf& b : bullets->m_records) {
        if (b.m_age.m_flags != 0 || b.m_state != BULLETSTATE_FREE || b.m_cancelScript != 0 || b.m_transitionSound != 0)
            b.clear();
    }
    bullets->m_cursor = bullets->records();
    bullets->sentinel()->m_state = BULLETSTATE_SENTINEL;
}

// The sprites alive once a target's world is made. The stand-in sprite
// files only show a sprite and wait, so a sprite that an input made and the
// game leaves to end on its own (a loading label told to go, a stage logo)
// would run on through every input after it, each input dearer than the
// last: `endOthers` marks every other sprite for deletion, which the next
// calc pass carries out.
class SpriteBaseline {
public:
    void take(SprtCtrlInf& sprites) {
        m_ids.clear();
        forEach(sprites, [this](SprtInf* s) { m_ids.push_back(s->m_id); });
        std::sort(m_ids.begin(), m_ids.end());
    }
    void endOthers(SprtCtrlInf& sprites) const {
        forEach(sprites, [this](SprtInf* s) {
            if (!std::binary_search(m_ids.begin(), m_ids.end(), s->m_id)) s->m_flags |= SPRT_DELETE;
        });
    }

private:
    template <class F>
    static void forEach(SprtCtrlInf& sprites, F f) {
        for (SprtNode* head : {sprites.m_worldHead, sprites.m_uiHead})
            for (SprtNode* n = head; n; n = n->next) f(n->sprite);
    }
    std::vector<int32_t> m_ids;
};

// The null device, the task chains and the sprite manager, published.
struct Chains {
    std::unique_ptr<platform::Device> device;
    std::unique_ptr<FuncCtrlInf> funcCtrl;
    std::unique_ptr<SprtCtrlInf> sprites;

    Chains() {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        device = platform::createNullDevice(platform::PresentParams{});
        funcCtrl = std::make_unique<FuncCtrlInf>();
        g_funcCtrl = funcCtrl.get();
        sprites = std::make_unique<SprtCtrlInf>(device.get());
        g_sprtCtrl = sprites.get();
    }
};

}  // namespace fuzzstage
