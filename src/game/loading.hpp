#pragma once
// The loading screen, the first scene object. Its worker thread loads what
// the front end and the game share for the whole run (the signature sprites,
// the text layer, the system text sprites, the music index, the side-panel
// and bullet sprites and the score data) while the screen shows the
// signature animation and the "loading" sprite; then it asks for the title.
// It lives until every scene object is destroyed at program end or restart,
// and its destructor writes the score file.

#include <atomic>
#include <cstdint>

#include "core/funcctrl.hpp"
#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"

struct LoadingInf;
extern LoadingInf* g_loadingInf;

struct LoadingInf : ManagerInf<LoadingInf, g_loadingInf> {
    static constexpr int32_t kCalcPriority = 3;
    static constexpr int32_t kDrawPriority = 55;
    static constexpr uint32_t kFlagTitlePending = 0x2;

    // Sprite-file slots.
    static constexpr int32_t kTextSlot = 0;
    static constexpr int32_t kSignatureSlot = 1;
    static constexpr int32_t kFrontSlot = 5;
    static constexpr int32_t kBulletSlot = 6;
    static constexpr int32_t kSpriteLayer = 23;
    static constexpr int32_t kLoadingScript = 18;

    enum SignatureState : int32_t { SIG_NONE = 0, SIG_LOADED = 1, SIG_SHOWN = 2 };
    enum TextState : int32_t { TEXT_NONE = 0, TEXT_READY = 1, TEXT_SHOWN = 2 };

    // create() makes the screen the global; this registers both tasks
    // inactive and starts the loader thread. 0.
    int32_t initialize();
    ~LoadingInf();

    static uint32_t loaderThread(void* arg);
    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    // Draw frames run so far (the title waits for enough of them).
    int32_t frameCount() const { return m_frameCount.load(std::memory_order_relaxed); }

    uint32_t m_flags = 0;
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;
    ThreadInf m_thread;
    SprtInf m_sprite;
    int32_t m_signatureSprite = 0;
    SprtGroupInf* m_signatureAnm = nullptr;
    std::atomic<int32_t> m_signatureState{SIG_NONE};
    std::atomic<int32_t> m_textState{TEXT_NONE};
    std::atomic<int32_t> m_frameCount{0};
    // The loader gave up; the calc task then ends the program (scene 3).
    std::atomic<int32_t> m_failed{0};

private:
    // Ends the loading through scene 3: the request is written and the calc
    // task switched on.
    // file: the data file that could not be read, logged; none when the
    // failure was logged already.
    uint32_t fail(const char* file = nullptr);
};

// Loads front.anm (slot 5) and bullet.anm (slot 6). 0, or -1 after logging.
int preloadCommonAnims();
// The "loading" sprite of the text layer's file at the screen position,
// unless one is shown already; its id is kept by the text layer.
void showLoadingSprite(float x, float y);
void hideLoadingSprite();
