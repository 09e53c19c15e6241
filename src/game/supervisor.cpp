// The game's half of the supervisor: its calc task (the first task of every
// frame), which steps sound and input, creates pending textures and switches
// scenes; its start-up; and its shut-down.
#include "game/supervisor.hpp"

#include <cstdlib>

#include "core/debuglog.hpp"
#include "core/device_setup.hpp"
#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/services.hpp"
#include "core/sound.hpp"
#include "core/textrender.hpp"
#include "core/sprtanim.hpp"
#include "core/mainwindow.hpp"
#include "game/ascii.hpp"
#include "game/fps.hpp"
#include "game/loading.hpp"
#include "game/scene.hpp"
#include "game/score.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/system/clock.hpp"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;

int32_t calcMainTask(void*) { return supervisor::calcMain(); }

// Runs as the calc task's m_onRegister, with the g_mother that registerChain stored as m_owner.
// Its 0 lets registerChain go on to the draw passes.
int32_t onStartup(void* owner) {
    MotherInf& m = *static_cast<MotherInf*>(owner);
    m.checkDataVersion();
    g_gameSpeed.m_speed = 1.0f;
    m.m_clearColor = kOpaqueBlack;
    m.setupCameras();
    // One clock reading serves as both seeds and as the start time. The seeds keep its low 16
    // bits, so a count of 0x00012345 seeds both generators with 0x2345.
    const uint32_t now = platform::tickCountMs();
    g_rand.setSeed(static_cast<uint16_t>(now));
    g_randFree.setSeed(static_cast<uint16_t>(now));
    m.m_startTime = now;
    g_soundCtrl.startPreloadThread();
    FPSInf::create();
    if (g_sprtCtrl) g_sprtCtrl->createUnitQuad();
    initTextRenderer();
    supervisor::installHooks();
    m.createComposeSprites();
    return 0;
}

// Each entry of the scene table, when the scene object has filled it.
LoadingInf* createLoading() { return g_sceneTable.createLoading ? g_sceneTable.createLoading() : nullptr; }
void deleteLoading() {
    if (g_sceneTable.deleteLoading) g_sceneTable.deleteLoading();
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
// Without a filled entry the answer is 0, the same value createGame gets for a game that is no
// replay.
int32_t gameReplayMode() { return g_sceneTable.gameReplayMode ? g_sceneTable.gameReplayMode() : 0; }
void selectStartStage() {
    if (g_sceneTable.selectStartStage) g_sceneTable.selectStartStage();
}
// 0, or -1 when the ending could not be made.
int32_t createEnding() { return g_sceneTable.createEnding ? g_sceneTable.createEnding() : -1; }
void deleteEnding() {
    if (g_sceneTable.deleteEnding) g_sceneTable.deleteEnding();
}
void deleteReplay() {
    if (g_sceneTable.deleteReplay) g_sceneTable.deleteReplay();
}

// Called by the engine through g_markMusicHeard. A track outside 0 to kScoreMusicCount - 1, or a
// call while no score data exists, is ignored rather than written out of bounds.
void markMusicHeard(int32_t track) {
    if (g_scoreInf && track >= 0 && track < kScoreMusicCount) g_scoreInf->m_st.m_musicHeard[track] = 1;
}

}  // namespace

namespace supervisor {

void installHooks() {
    g_markMusicHeard = markMusicHeard;
    g_asciiSelectCamera = [](int32_t camera) { g_mother.selectCamera(camera); };
}

int32_t registerChain() {
    MotherInf& m = g_mother;
    // The scene and the request must differ here: switchScene does nothing while they are equal,
    // so this pair is what makes the first frame start the loading scene.
    m.m_scene = SCENE_NONE;
    m.m_requestedScene = SCENE_START;
    m.m_freshGame = 0;

    funcChainInf* calc = funcChainInf::create(calcMainTask);
    if (!calc) return -1;
    // Owner and callback go in before addCalcChain, because the callback runs inside that call and
    // casts the owner back to MotherInf.
    calc->m_owner = &m;
    calc->m_onRegister = onStartup;
    calc->setActive(true);
    // A result other than 0 leaves before any draw pass is registered.
    if (const int32_t r = g_funcCtrl->addCalcChain(calc, 1)) return r;
    m.registerDrawPasses();
    return 0;
}

int32_t calcMain() {
    MotherInf& m = g_mother;
    // A stage being loaded on the sub-thread finishes first.
    if (m.hasFlag(MOTHER_CLOSE_REQUEST) && !m.m_subThread.m_running.load()) m.m_requestedScene = SCENE_QUIT;
    g_soundCtrl.update();
    g_soundCtrl.stepBgmFade();
    updateInput();
    // A failed poll ends the frame here, before the video-mode key and the scene switch are looked
    // at.
    if (g_sprtCtrl && g_sprtCtrl->pollAnimLoad() != 0) return CHAIN_QUIT;

    // The key counts again in the very frame the countdown reaches 0: at 1 it drops to 0 here and
    // the test below already passes.
    if (g_window.m_resetCountdown) --g_window.m_resetCountdown;
    if (g_window.m_resetCountdown == 0 && (g_input.m_livePressed & INPUT_VIDEO_MODE)) {
        g_window.m_modeFlags |= WMODE_CHANGE_PENDING;
        // Steps through the four modes and wraps: from 2 to 3, then (3 + 1) & 3 = 0.
        g_window.setVideoMode((g_window.videoMode() + 1) & 3);
    }
    return switchScene();
}

// Compares the requested scene with the current one and, when they differ, deletes the old scene's
// object and makes the new one. Several requests are only ways into another scene: their cases
// rewrite m_requestedScene to the scene really entered, so that the copy into m_scene at the end
// leaves both equal and the next frame does nothing. The return value tells the task chain to go
// on, quit or restart.
int32_t switchScene() {
    MotherInf& m = g_mother;
    if (m.m_requestedScene == m.m_scene) return CHAIN_NEXT;
    MotherLock guard(LOCK_SCENE);
    m.m_previousScene = m.m_scene;
    debugLog("scene %d -> %d\r\n", m.m_scene, m.m_requestedScene);
    m.m_clearColor = kOpaqueBlack;

    const int32_t from = m.m_scene;
    switch (m.m_requestedScene) {
    case SCENE_START:
        m.m_requestedScene = SCENE_LOADING;
        // With the loading object made, the scene becomes SCENE_LOADING. Without it the request
        // turns into a quit and falls into the next case.
        if (createLoading()) break;
        m.m_requestedScene = SCENE_QUIT;
        [[fallthrough]];
    case SCENE_QUIT:
        destroySceneObjects();
        m.m_scene = m.m_requestedScene;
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
    // Builds a game only when coming from the title. The other ways into a game have their own
    // cases, which set the request to SCENE_GAME themselves.
    case SCENE_GAME:
        if (from == SCENE_TITLE) {
            deleteTitle();
            m.m_freshGame = 1;
            createGame(0);
        }
        break;
    case SCENE_NEW_GAME:
    case SCENE_REPLAY_START: {
        const int32_t replay = m.m_requestedScene == SCENE_REPLAY_START ? 1 : 0;
        deleteGame();
        m.m_freshGame = 1;
        m.m_requestedScene = SCENE_GAME;
        // The start stage is chosen after the old game is gone and before the new one is made.
        selectStartStage();
        createGame(replay);
        break;
    }
    case SCENE_NEXT_STAGE: {
        m.m_freshGame = 0;
        // Read before deleteGame, so the next stage is made with the replay mode of the game it
        // follows. m_freshGame is 0 here, unlike in the other cases that make a game.
        const int32_t replay = gameReplayMode();
        if (from == SCENE_GAME) deleteGame();
        m.m_requestedScene = SCENE_GAME;
        createGame(replay);
        break;
    }
    case SCENE_REPLAY_FROM_TITLE:
        if (from == SCENE_TITLE) deleteTitle();
        m.m_requestedScene = SCENE_GAME;
        m.m_freshGame = 1;
        createGame(1);
        break;
    // Like a new game without replay, but selectStartStage is not called.
    case SCENE_CONTINUE:
        deleteGame();
        m.m_freshGame = 1;
        m.m_requestedScene = SCENE_GAME;
        createGame(0);
        break;
    case SCENE_ENDING:
        if (from == SCENE_GAME) deleteGame();
        if (createEnding() != 0) {
            // An ending without its script (logged as corrupt data) has
            // nothing to show: the run goes on to what follows it, the
            // title's name entry, which ranks the run and saves its replay.
            m.m_scene = SCENE_ENDING;
            // Scene and request still differ, so the next call enters the name-entry case with
            // from equal to SCENE_ENDING.
            m.m_requestedScene = SCENE_NAME_ENTRY;
            return CHAIN_NEXT;
        }
        break;
    case SCENE_NAME_ENTRY:
        if (from == SCENE_GAME || from == SCENE_ENDING) {
            if (from == SCENE_GAME) deleteGame();
            else deleteEnding();
            m.m_requestedScene = SCENE_TITLE;
            // Set before createTitle, so the value is in place while the title is being made.
            g_titleReturn = 3;
            createTitle();
        }
        break;
    case SCENE_RESTART:
        destroySceneObjects();
        m.m_scene = m.m_requestedScene;
        return CHAIN_RESTART;
    default:
        break;
    }
    m.m_scene = m.m_requestedScene;
    return CHAIN_NEXT;
}

// Runs on quit, on restart and in shutdown, so a quit through switchScene can reach it twice. Each
// delete must therefore accept that its object is already gone.
void destroySceneObjects() {
    g_window.m_pacingClass = 0;
    deleteGame();
    deleteTitle();
    deleteLoading();
    deleteEnding();
    deleteReplay();
}

void shutdown() {
    MotherInf& m = g_mother;
    // Steps the sound queue until it reports no command, so requests still waiting are handled
    // before the sound threads stop.
    while (g_soundCtrl.update() != SOUND_CMD_NONE) {
    }
    g_soundCtrl.stopThreads();
    // The sub-thread may be loading a stage, so it stops before the scene objects are deleted.
    m.m_subThread.stop();
    // The block must come from malloc. Clearing pointer and size keeps a later use from reaching
    // freed memory.
    std::free(m.m_dataVersion);
    m.m_dataVersion = nullptr;
    m.m_dataVersionSize = 0;
    destroySceneObjects();
    FPSInf::deleteGlobal();
    if (g_sprtCtrl) g_sprtCtrl->releaseUnitQuad();
    g_soundCtrl.addSoundQueue(SOUND_CMD_CLOSE, "dummy", 0);
    releaseTextRenderer();
    deleteTextFonts();
    releaseDirectInput();
    g_arcFile.close();
    m.deleteComposeSprites();
}

}  // namespace supervisor
