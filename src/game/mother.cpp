// The supervisor's tasks: its calc task (the first task of every frame),
// which steps sound and input, creates pending textures and switches scenes,
// and its eight draw passes, which frame the picture and compose it through
// the two off-screen render targets.
#include <cstdlib>

#include "core/debuglog.hpp"
#include "core/device.hpp"
#include "core/funcctrl.hpp"
#include "core/input.hpp"
#include "core/mother.hpp"
#include "core/services.hpp"
#include "core/sound.hpp"
#include "core/textrender.hpp"
#include "game/ascii.hpp"
#include "game/fps.hpp"
#include "core/sprtanim.hpp"
#include "core/window.hpp"
#include "game/scene.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/system/clock.hpp"

namespace {

// Drives the program's frame: the calc task steps sound, input and texture loading and ends with
// the scene switch, while the draw passes move the render target between A, B and the back buffer
// around the other draw tasks. registerChain() hooks both into the function chain and its calc
// entry runs onStartup(). Other code changes scene by setting a requested scene, which
// switchScene() compares with the current one on the next calc step. The scene objects are reached
// only through g_sceneTable, where an empty entry is skipped.
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

constexpr uint32_t kClearAll = platform::ClearFlag::Target | platform::ClearFlag::ZBuffer;

platform::Device* device() { return g_mother.m_device.get(); }

// Sprites wait in a batch, so a pass that changes the render target calls this first. Otherwise
// the waiting sprites would land in the next target.
void flushBatch() {
    if (g_sprtCtrl) g_sprtCtrl->flushSprtBatch();
}

// Camera 2's viewport rectangle, the part of a render target that is
// cleared.
void clearCamera2Rect() {
    const platform::Viewport& v = g_mother.m_cameras[2].m_viewport;
    const platform::Rect r{static_cast<int32_t>(v.x), static_cast<int32_t>(v.y), static_cast<int32_t>(v.x + v.width),
                           static_cast<int32_t>(v.y + v.height)};
    device()->clear(1, &r, kClearAll, g_mother.m_clearColor, 1.0f);
}

void drawSprite(SprtInf* sprite) {
    if (g_sprtCtrl && sprite) g_sprtCtrl->drawSprt(sprite);
}

void drawLayer(int layer) {
    if (g_sprtCtrl) g_sprtCtrl->drawLayer(layer);
}

// When this is false, the passes between the first and the last return at once, and the whole
// picture is drawn to the target cleared in drawBeginFrame().
bool haveTargets() { return g_mother.m_renderTargetA != nullptr && device() != nullptr; }

int32_t drawBeginFrame(void*) {
    if (!device()) return 1;
    if (haveTargets()) {
        device()->clear(0, nullptr, kClearAll, kOpaqueWhite, 1.0f);
        device()->setRenderTarget(g_mother.m_renderTargetA);
        clearCamera2Rect();
    } else {
        device()->clear(0, nullptr, kClearAll, g_mother.m_clearColor, 1.0f);
    }
    spriteInvalidateStateCache();
    g_mother.selectCamera(1);
    return 1;
}

int32_t drawTargetB(void*) {
    if (!haveTargets()) return 1;
    flushBatch();
    device()->setRenderTarget(g_mother.m_renderTargetB);
    clearCamera2Rect();
    return 1;
}

int32_t drawComposeA(void*) {
    if (!haveTargets()) return 1;
    device()->setRenderState(platform::RenderState::BlendOp, platform::BlendOp::Add);
    drawSprite(g_mother.m_composeSprt[0]);
    drawLayer(28);
    flushBatch();
    return 1;
}

int32_t drawTargetA(void*) {
    if (!haveTargets()) return 1;
    flushBatch();
    device()->setRenderTarget(g_mother.m_renderTargetA);
    clearCamera2Rect();
    return 1;
}

int32_t drawComposeB(void*) {
    if (!haveTargets()) return 1;
    device()->setRenderState(platform::RenderState::BlendOp, platform::BlendOp::Add);
    drawSprite(g_mother.m_composeSprt[1]);
    drawLayer(29);
    flushBatch();
    return 1;
}

int32_t drawTargetBackBuffer(void*) {
    if (!haveTargets()) return 1;
    flushBatch();
    device()->setRenderTarget(g_mother.m_backBuffer);
    device()->clear(0, nullptr, kClearAll, g_mother.m_clearColor, 1.0f);
    return 1;
}

int32_t drawComposeFinal(void*) {
    if (!haveTargets()) return 1;
    drawSprite(g_mother.m_composeSprt[2]);
    // Resetting the colour after the draw makes a tint last one frame, so an effect has to set it
    // again for the next.
    if (g_mother.m_composeSprt[2]) g_mother.m_composeSprt[2]->m_color = kOpaqueWhite;
    flushBatch();
    return 1;
}

int32_t drawEndFrame(void*) {
    flushBatch();
    // An offset of camera 0 lasts one frame too and must be set anew by whoever wants it.
    g_mother.m_cameras[0].m_offsetX = 0.0f;
    g_mother.m_cameras[0].m_offsetY = 0.0f;
    return 1;
}

struct DrawPass {
    int32_t priority;
    ChainFunc run;
};

// The gaps decide where other draw tasks end up: priorities 2 to 11 draw into target A, 15 to 36
// into B, 40 to 47 into A again, and 50 to 70 onto the back buffer over the composed picture.
constexpr DrawPass kDrawPasses[] = {
    {1, drawBeginFrame}, {12, drawTargetB},          {14, drawComposeA},     {37, drawTargetA},
    {39, drawComposeB},  {48, drawTargetBackBuffer}, {49, drawComposeFinal}, {71, drawEndFrame},
};

int32_t calcMainTask(void* owner) { return static_cast<MotherInf*>(owner)->calcMain(); }

int32_t onStartup(void* owner) {
    MotherInf& m = *static_cast<MotherInf*>(owner);
    m.checkDataVersion();
    g_gameSpeed.m_speed = 1.0f;
    m.m_clearColor = kOpaqueBlack;
    m.setupCameras();
    const uint32_t now = platform::tickCountMs();
    // Only the low 16 bits of the tick count are used, so 70000 gives seed 4464. Both generators
    // start from the same seed.
    g_rand.setSeed(static_cast<uint16_t>(now));
    g_randFree.setSeed(static_cast<uint16_t>(now));
    m.m_startTime = now;
    g_soundCtrl.startPreloadThread();
    FPSInf::create();
    if (g_sprtCtrl) g_sprtCtrl->createUnitQuad();
    initTextRenderer();
    g_asciiSelectCamera = [](int32_t camera) { g_mother.selectCamera(camera); };
    for (SprtInf*& sprite : m.m_composeSprt) sprite = new SprtInf();
    return 0;
}

// Each entry of the scene table, when the scene object has filled it.
LoadingInf* createLoading() { return g_sceneTable.createLoading ? g_sceneTable.createLoading() : nullptr; }
void deleteLoading() {
    if (g_sceneTable.deleteLoading) g_sceneTable.deleteLoading();
    g_mother.m_loading = nullptr;
}
void createTitle() {
    if (g_sceneTable.createTitle) g_sceneTable.createTitle();
}
void deleteTitle() {
    if (g_sceneTable.deleteTitle) g_sceneTable.deleteTitle();
}
void createGame(int32_t replayMode) {
    if (g_sceneTable.createGame) g_sceneTable.createGame(replayMode);
}
void deleteGame() {
    if (g_sceneTable.deleteGame) g_sceneTable.deleteGame();
}
int32_t gameReplayMode() { return g_sceneTable.gameReplayMode ? g_sceneTable.gameReplayMode() : 0; }
void selectStartStage() {
    if (g_sceneTable.selectStartStage) g_sceneTable.selectStartStage();
}
void createEnding() {
    if (g_sceneTable.createEnding) g_sceneTable.createEnding();
}
void deleteEnding() {
    if (g_sceneTable.deleteEnding) g_sceneTable.deleteEnding();
}
void deleteReplay() {
    if (g_sceneTable.deleteReplay) g_sceneTable.deleteReplay();
}

}  // namespace

int32_t MotherInf::registerChain() {
    m_scene = SCENE_NONE;
    // Differs from SCENE_NONE, so the first calcMain() finds a switch to do and creates the
    // loading object.
    m_requestedScene = SCENE_START;
    m_freshGame = 0;

    funcChainInf* calc = funcChainInf::create(calcMainTask);
    if (!calc) return -1;
    calc->m_owner = this;
    calc->m_onRegister = onStartup;
    calc->setActive(true);
    // The draw passes are added only after the calc task is in place. A nonzero result is handed
    // to the caller with none of them registered.
    if (const int32_t r = g_funcCtrl->addCalcChain(calc, 1)) return r;
    for (const DrawPass& pass : kDrawPasses) g_funcCtrl->addDrawTask(pass.run, this, pass.priority);
    return 0;
}

int32_t MotherInf::calcMain() {
    // A stage being loaded on the sub-thread finishes first.
    if (hasFlag(MOTHER_CLOSE_REQUEST) && !m_subThread.m_running.load()) m_requestedScene = SCENE_QUIT;
    g_soundCtrl.update();
    g_soundCtrl.stepBgmFade();
    updateInput();
    if (g_sprtCtrl && g_sprtCtrl->pollAnimLoad() != 0) return CHAIN_QUIT;

    if (g_window.m_resetCountdown) --g_window.m_resetCountdown;
    // The video mode key is ignored while the countdown runs. The mode steps through 0 to 3, and
    // the mask turns 3 + 1 back into 0.
    if (g_window.m_resetCountdown == 0 && (g_input.m_livePressed & INPUT_VIDEO_MODE)) {
        g_window.m_modeFlags |= WMODE_CHANGE_PENDING;
        g_window.setVideoMode((g_window.videoMode() + 1) & 3);
    }
    return switchScene();
}

int32_t MotherInf::switchScene() {
    if (m_requestedScene == m_scene) return CHAIN_NEXT;
    MotherLock guard(LOCK_SCENE);
    m_previousScene = m_scene;
    debugLog("scene %d -> %d\r\n", m_scene, m_requestedScene);
    m_clearColor = kOpaqueBlack;

    const int32_t from = m_scene;
    switch (m_requestedScene) {
    case SCENE_START:
        // The request is rewritten before the object is created, so that m_scene ends as
        // SCENE_LOADING. If nothing is created, the request becomes SCENE_QUIT and the fallthrough
        // ends the program's chain.
        m_requestedScene = SCENE_LOADING;
        m_loading = createLoading();
        if (m_loading) break;
        m_requestedScene = SCENE_QUIT;
        [[fallthrough]];
    case SCENE_QUIT:
        destroySceneObjects();
        m_scene = m_requestedScene;
        return CHAIN_QUIT;
    case SCENE_TITLE:
        if (from == SCENE_LOADING) {
            createTitle();
        } else if (from == SCENE_GAME) {
            deleteGame();
            createTitle();
        } else if (from == SCENE_ENDING) {
            deleteEnding();
            createTitle();
        }
        break;
    case SCENE_GAME:
        if (from == SCENE_TITLE) {
            deleteTitle();
            m_freshGame = 1;
            createGame(0);
        }
        break;
    case SCENE_NEW_GAME:
    case SCENE_REPLAY_START: {
        const int32_t replay = m_requestedScene == SCENE_REPLAY_START ? 1 : 0;
        deleteGame();
        m_freshGame = 1;
        m_requestedScene = SCENE_GAME;
        selectStartStage();
        createGame(replay);
        break;
    }
    case SCENE_NEXT_STAGE: {
        m_freshGame = 0;
        // The replay mode is asked for before deleteGame(), while the running game is still there
        // to answer.
        const int32_t replay = gameReplayMode();
        if (from == SCENE_GAME) deleteGame();
        m_requestedScene = SCENE_GAME;
        createGame(replay);
        break;
    }
    case SCENE_REPLAY_FROM_TITLE:
        if (from == SCENE_TITLE) deleteTitle();
        m_requestedScene = SCENE_GAME;
        m_freshGame = 1;
        createGame(1);
        break;
    case SCENE_CONTINUE:
        deleteGame();
        m_freshGame = 1;
        m_requestedScene = SCENE_GAME;
        createGame(0);
        break;
    case SCENE_ENDING:
        if (from == SCENE_GAME) deleteGame();
        createEnding();
        break;
    case SCENE_NAME_ENTRY:
        if (from == SCENE_GAME || from == SCENE_ENDING) {
            if (from == SCENE_GAME) deleteGame();
            else deleteEnding();
            // Name entry is a form of the title: the request is turned into SCENE_TITLE, and
            // g_titleReturn is set before createTitle() so that the new title can read it.
            m_requestedScene = SCENE_TITLE;
            g_titleReturn = 3;
            createTitle();
        }
        break;
    case SCENE_RESTART:
        destroySceneObjects();
        m_scene = m_requestedScene;
        return CHAIN_RESTART;
    default:
        break;
    }
    // Passing requests such as SCENE_NEXT_STAGE were rewritten above to the scene they lead to.
    // Storing that one makes both values equal, so the next frame does not switch again.
    m_scene = m_requestedScene;
    return CHAIN_NEXT;
}

// Asks for every kind of scene object to be deleted, whichever scene is current. The quit path and
// shutdown() both call it, so the table's delete functions must accept having nothing left to
// delete.
void MotherInf::destroySceneObjects() {
    g_window.m_pacingClass = 0;
    deleteGame();
    deleteTitle();
    deleteLoading();
    deleteEnding();
    deleteReplay();
}

void MotherInf::shutdown() {
    // Steps the sound queue until it reports no command, so that queued work is done before the
    // threads stop.
    while (g_soundCtrl.update() != SOUND_CMD_NONE) {
    }
    g_soundCtrl.stopThreads();
    m_subThread.stop();
    std::free(m_dataVersion);
    m_dataVersion = nullptr;
    m_dataVersionSize = 0;
    destroySceneObjects();
    FPSInf::deleteGlobal();
    if (g_sprtCtrl) g_sprtCtrl->releaseUnitQuad();
    g_soundCtrl.addSoundQueue(SOUND_CMD_CLOSE, "dummy", 0);
    releaseTextRenderer();
    deleteTextFonts();
    releaseDirectInput();
    g_arcFile.close();
    for (SprtInf*& sprite : m_composeSprt) {
        if (!sprite) continue;
        sprite->freeVertexBlock();
        delete sprite;
        sprite = nullptr;
    }
}
