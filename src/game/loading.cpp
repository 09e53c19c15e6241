/*
 * Loads the shared data on a worker thread while two chain tasks follow its progress from the main
 * thread. The worker raises m_signatureState and m_textState as soon as each resource exists, and
 * onDraw answers each with a sprite and moves the state on. onCalc stays inactive until the worker
 * is through its sprite files or has given up in fail(); it then requests the title or the quit
 * scene. The destructor undoes the load and depends on the thread being stopped first.
 */
#include "game/loading.hpp"

#include <cstdio>

#include "core/fileio.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/mainwindow.hpp"
#include "game/ascii.hpp"
#include "game/score.hpp"

LoadingInf* g_loadingInf = nullptr;

namespace {

constexpr float kLoadingX = 480.0f;
constexpr float kLoadingY = 392.0f;

// The task pointers stay null when initialize() found no g_funcCtrl, so switching a missing task
// is allowed and does nothing.
void setTaskActive(funcChainInf* task, bool on) {
    if (task) task->setActive(on);
}

}  // namespace

int32_t LoadingInf::initialize() {
    m_flags |= kFlagTitlePending;
    if (g_funcCtrl) {
        // Both tasks are registered before the thread starts, because loaderThread switches them
        // on through these two pointers.
        m_calcTask = addCalcTask(onCalc, kCalcPriority);
        m_drawTask = addDrawTask(onDraw, kDrawPriority);
    }
    // start stops any thread the object still holds first.
    m_thread.start(loaderThread, this);
    return 0;
}

LoadingInf::~LoadingInf() {
    // The loader writes this object and fills the slots released below, so it has to end before
    // any of them go.
    m_thread.stop();
    // No task of the screen runs again while it comes apart.
    removeTasks();
    m_calcTask = nullptr;
    m_drawTask = nullptr;
    if (g_sprtCtrl) {
        g_sprtCtrl->releaseAnim(kFrontSlot);
        g_sprtCtrl->releaseAnim(kBulletSlot);
        if (g_sprtCtrl->anim(kSignatureSlot)) g_sprtCtrl->releaseAnim(kSignatureSlot);
    }
    m_signatureAnm = nullptr;
    AsciiInf::deleteGlobal();
    // The render targets are textures of text.anm: they go with it.
    g_mother.releaseRenderTargets();
    g_mother.m_textAnm = nullptr;
    if (g_sprtCtrl) g_sprtCtrl->releaseAnim(kTextSlot);
    if (g_scoreInf) {
        g_scoreInf->save();
        ScoreInf::deleteGlobal();
    }
}

uint32_t LoadingInf::fail(const char* file) {
    // The program ends because of this file: the log says which.
    if (file) g_log.printError("error : %s cannot be read. Data is corrupt.\r\n", file);
    // The records are still read, so that the exit writes back what was
    // read rather than nothing.
    if (!g_scoreInf) ScoreInf::create();
    // The scene request is the main thread's: the calc task makes it.
    m_failed.store(1, std::memory_order_release);
    // Switched on after m_failed is stored: in the other order onCalc could run once with the flag
    // still 0 and ask for the title.
    setTaskActive(m_calcTask, true);
    return 0;
}

uint32_t LoadingInf::loaderThread(void* arg) {
    LoadingInf& self = *static_cast<LoadingInf*>(arg);
    if (!g_sprtCtrl) return self.fail();

    self.m_signatureAnm = g_sprtCtrl->preloadAnim(kSignatureSlot, "sig.anm");
    if (!self.m_signatureAnm) return self.fail("sig.anm");
    setTaskActive(self.m_drawTask, true);
    // Stored after m_signatureAnm is written, so an onDraw that sees SIG_LOADED also sees the
    // pointer. A frame drawn between the activation above and this store finds SIG_NONE and just
    // counts itself.
    self.m_signatureState.store(SIG_LOADED);

    if (!AsciiInf::create()) {
        g_log.printError("error : Character initialization fail\r\n");
        return self.fail();
    }
    // Raised once g_asciiInf exists, since onDraw then builds the loading sprite from it.
    self.m_textState.store(TEXT_READY);

    g_mother.m_textAnm = g_sprtCtrl->preloadAnim(kTextSlot, "text.anm");
    if (!g_mother.m_textAnm) return self.fail("text.anm");

    // A failed music index is logged and the load goes on, unlike the sprite files above, which
    // end it through fail().
    if (g_soundCtrl.loadBgmIndex() != 0) g_log.printError("error : BGM initialization failed.\r\n");
    g_soundCtrl.resetVolume();
    if (isFileExist("qvbgm.dat")) {
        if (g_mother.m_config.hasOption(CFG_OPT_BGM_IN_MEMORY)) {
            // Tracks are then loaded one by one into memory when asked for.
            MotherLock guard(LOCK_SOUND);
            std::snprintf(g_soundCtrl.m_bgmFileName, sizeof g_soundCtrl.m_bgmFileName, "%s", "qvbgm.dat");
        } else {
            g_soundCtrl.startBgmStream();
        }
    }
    preloadCommonAnims();
    setTaskActive(self.m_calcTask, true);
    ScoreInf::create();
    return 0;
}

// Each state moves one way: the worker sets the ready value, and this task creates the sprite and
// stores the shown value. m_signatureState goes 0, 1, 2, and the sprite is created once, in the
// frame that finds 1.
int32_t LoadingInf::onDraw(void* owner) {
    LoadingInf& self = *static_cast<LoadingInf*>(owner);
    if (self.m_signatureState.load() == SIG_LOADED && g_sprtCtrl) {
        g_sprtCtrl->createSprt(kSpriteLayer, nullptr, self.m_signatureAnm, &self.m_signatureSprite, 0, 0);
        self.m_signatureState.store(SIG_SHOWN);
    }
    if (self.m_textState.load() == TEXT_READY) {
        showLoadingSprite(kLoadingX, kLoadingY);
        self.m_textState.store(TEXT_SHOWN);
    }
    self.m_frameCount.fetch_add(1, std::memory_order_relaxed);
    return CHAIN_NEXT;
}

int32_t LoadingInf::onCalc(void* owner) {
    LoadingInf& self = *static_cast<LoadingInf*>(owner);
    if ((self.m_flags & kFlagTitlePending) == 0) return CHAIN_NEXT;
    // Tested before anything is set up: after a failure text.anm may not be loaded, and the render
    // targets are part of it.
    if (self.m_failed.load(std::memory_order_acquire)) {
        g_mother.m_requestedScene = SCENE_QUIT;
        self.m_flags &= ~kFlagTitlePending;
        return CHAIN_NEXT;
    }
    // A quit asked for meanwhile stands.
    if (g_mother.m_requestedScene == SCENE_QUIT) return CHAIN_NEXT;
    g_mother.setupRenderTargets();
    g_window.m_pacingClass = 1;
    if (g_asciiInf) {
        setTaskActive(g_asciiInf->m_calcTask, true);
        setTaskActive(g_asciiInf->m_drawTask, true);
        setTaskActive(g_asciiInf->m_drawPanelTask, true);
    }
    g_mother.m_requestedScene = SCENE_TITLE;
    self.m_flags &= ~kFlagTitlePending;
    return CHAIN_NEXT;
}

int preloadCommonAnims() {
    if (!g_sprtCtrl) return -1;
    if (!g_sprtCtrl->preloadAnim(LoadingInf::kFrontSlot, "front.anm")) {
        g_log.printError("Data is corrupt.\r\n");
        return -1;
    }
    if (!g_sprtCtrl->preloadAnim(LoadingInf::kBulletSlot, "bullet.anm")) {
        g_log.printError("Enemy bullet data not found. Data is corrupt.\r\n");
        return -1;
    }
    return 0;
}

void showLoadingSprite(float x, float y) {
    // A nonzero id means the sprite is already up, so repeated calls leave one sprite.
    if (!g_asciiInf || !g_sprtCtrl || g_asciiInf->m_loadingSprite != 0) return;
    const platform::Vec3 pos{x, y, 0.0f};
    g_sprtCtrl->createSprt(LoadingInf::kSpriteLayer, &pos, g_asciiInf->m_anim, &g_asciiInf->m_loadingSprite,
                           LoadingInf::kLoadingScript, 0);
}

void hideLoadingSprite() {
    if (!g_asciiInf) return;
    // The id is dropped right after the interrupt, so the next showLoadingSprite() creates a new
    // sprite without waiting for this one.
    if (g_sprtCtrl) g_sprtCtrl->interruptSprt(g_asciiInf->m_loadingSprite, 1);
    g_asciiInf->m_loadingSprite = 0;
}
