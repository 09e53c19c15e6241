#include "game/play/game.hpp"

#include "core/frame.hpp"
#include "core/mother.hpp"
#include "core/screen.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "game/fps.hpp"
#include "game/gamestate.hpp"
#include "core/input_words.hpp"
#include "core/mainwindow.hpp"
#include "game/loading.hpp"
#include "game/menu/pause.hpp"
#include "game/play/bomb.hpp"
#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/effect.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "game/play/item.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"
#include "game/play/smollscore.hpp"
#include "game/play/stage.hpp"
#include "game/play/vog.hpp"
#include "game/replay.hpp"
#include "game/scene.hpp"
#include "game/score.hpp"
#include "platform/system/clock.hpp"

GameInf* g_gameInf = nullptr;

namespace {

constexpr int32_t kPacingPlay = 2;
constexpr int32_t kPacingDefault = 0;
constexpr int32_t kPacingFrame = 5;        // the frame of play from which the play pacing holds
constexpr int32_t kDeferredStartFrame = 30;
constexpr int32_t kDemoFadeFrame = 3540;
constexpr int32_t kDemoEndFrame = 3600;
constexpr int32_t kDemoFadeType = 5;
constexpr int32_t kDemoFadeFrames = 60;
constexpr int32_t kDemoFadePriority = 59;  // after the world's layers: the fade sets the whole screen's viewport
constexpr uint32_t kDemoEndKeys = INPUT_SHOT | INPUT_BOMB | INPUT_PAUSE | INPUT_ENTER;
constexpr int32_t kMaxPlayTime = 215999999;  // frames
constexpr float kLoadingX = 480.0f;
constexpr float kLoadingY = 392.0f;
constexpr uint32_t kSubThreadWaitMs = 1;
constexpr uint32_t kNextStagePauseMs = 60;
constexpr uint32_t kSoundQueueWaitMs = 16;
// Bounds the wait for the sound queue: with a device a command takes a few
// frames, so this is generous; it keeps a queue that never empties from
// holding the stage for ever.
constexpr int32_t kSoundQueueWaitTries = 1000;

bool timerReached(const TimerInf& t, int32_t n) { return t.changed() && t.isAt(n); }

// After every present while a stage plays: the running card's real time.
void recordCardTime() {
    if (g_cardInf) g_cardInf->recordCardTime();
}

bool closeRequested() { return g_mother.hasFlag(MOTHER_CLOSE_REQUEST); }

// Read on the loader thread while the main thread steps the queue.
bool soundQueueEmpty() {
    MotherLock guard(LOCK_SOUND);
    return g_soundCtrl.m_queue[0].m_cmd == SOUND_CMD_NONE;
}

void setPacingClass(int32_t pacing) { g_window.m_pacingClass = pacing; }

// A next stage keeps the player, the side panel, items, lasers, score
// pop-ups and Vog, while its loader builds what their frames read: the new
// game object, new enemy, effect, bomb and card managers, and the side
// panel's stage data. Their tasks stay off from the old game object's end
// until the loader has finished; only the player's drawing, which reads the
// player alone, goes on.
void setKeptTasksActive(bool on) {
    if (g_playerInf) g_playerInf->setCalcActive(on);
    if (g_frontInf) g_frontInf->setTasksActive(on);
    if (g_itemInf) g_itemInf->setTasksActive(on);
    if (g_laserInf) g_laserInf->setTasksActive(on);
    if (g_smollScoreInf) g_smollScoreInf->setTasksActive(on);
    if (g_vogInf) g_vogInf->setTasksActive(on);
}

// The stage start, shared by the first frame of a stage entered from the
// title and the thirtieth of one entered from another stage.
void startStage(bool stopMusicFirst) {
    GameStateInf& gs = g_gameStateInf;
    if (g_bulletInf) g_bulletInf->clearAll();
    if (g_playerInf) g_playerInf->resetForStage();
    if (g_itemInf) g_itemInf->clearAll();
    if (g_enemyCtrlInf) g_enemyCtrlInf->clearEnemies();
    if (g_laserInf) g_laserInf->deleteAll();
    gs.m_stageFrame = 0;
    gs.m_sectionFrame = 0;
    if (g_replayInf) g_replayInf->onStageEnd();
    if (g_enemyCtrlInf) {
        const EnemyParamInf params{};
        g_enemyCtrlInf->addEnemy("main", params);
    }
    if (g_frontInf) g_frontInf->startStage();
    if (g_pauseInf) g_pauseInf->enableTasks();
    if (g_playerInf) g_playerInf->activate();
    if (g_bulletInf) g_bulletInf->setTasksActive(true);
    if (g_enemyCtrlInf) g_enemyCtrlInf->enableTasks();
    if (g_itemInf) g_itemInf->setTasksActive(true);
    if (g_laserInf) g_laserInf->setTasksActive(true);
    if (g_effectInf) g_effectInf->setTasksActive(true);
    if (g_bombInf) g_bombInf->setTasksActive(true);
    if (g_smollScoreInf) g_smollScoreInf->setTasksActive(true);
    if (g_cardInf) g_cardInf->setTasksActive(true);
    if (g_vogInf) g_vogInf->setTasksActive(true);
    // Set here, on the main thread that presents, once the card exists.
    g_cardRecordTime = recordCardTime;

    const bool demo = (gs.m_flags & GAME_DEMO) != 0;
    if (stopMusicFirst) {
        g_mother.stopMusic();
        g_mother.playBgm(0, g_curStage ? g_curStage->m_stageTrack : 0);
    } else if (!demo) {
        g_mother.playBgm(0, g_curStage ? g_curStage->m_stageTrack : 0);
    }
    hideLoadingSprite();
}

}  // namespace

void stopAllSoundEffects() {
    SoundCtrlInf& s = g_soundCtrl;
    {
        MotherLock guard(LOCK_SOUND);
        for (int i = 0; i < kSeBatchSize; ++i) {
            s.m_batchIds[i] = -1;
            s.m_batchCounts[i] = 0;
        }
    }
    for (SoundEffectInf& se : s.m_se) {
        if (!se.m_buffer) continue;
        se.m_wasPlaying = (se.m_buffer->status() & 1) != 0 ? 1 : 0;
        se.m_buffer->stop();
    }
}

int32_t GameInf::initialize(int32_t replayMode) {
    setPacingClass(kPacingDefault);
    if (g_mother.m_device) g_mother.m_device->evictManagedResources();
    m_flags |= kFlagLoading;
    m_replayMode = replayMode;
    return StartSubThread(loadThreadProc);
}

uint32_t GameInf::loadThreadProc(void*) {
    GameInf* game = g_gameInf;
    if (!game) return static_cast<uint32_t>(-1);
    return static_cast<uint32_t>(game->loadStage());
}

int32_t GameInf::loadStage() {
    GameStateInf& gs = g_gameStateInf;
    const bool fresh = g_mother.m_freshGame != 0;
    const StageTableInf& row = *g_curStage;

    auto fail = [this]() {
        m_flags |= kFlagLoadFailed;
        // A failure before the tasks exist (the player's) still needs the
        // calc that ends the program.
        if (!task(0)) addCalcTask(onCalc, kCalcPriority);
        setTasksActive(true);
        // Last: whoever waits for the flag to drop finds the loader done.
        g_mother.m_subThread.m_running = 0;
        return -1;
    };

    m_flags |= kFlagLoading;
    while (g_sprtCtrl && !g_sprtCtrl->isAnimIdle()) {
        if (closeRequested()) return fail();
        platform::sleepMs(kSubThreadWaitMs);
    }
    if (!fresh) platform::sleepMs(kNextStagePauseMs);

    if (SprtInf* compose = g_mother.m_composeSprt[0]) {
        MotherLock guard(LOCK_SPRITE);
        compose->m_pendingInterrupt = 2;
        compose->runScript();
    }

    g_gameSpeed.setSpeed(1.0f);
    gs.m_stageFrame = 0;
    gs.m_sectionFrame = 0;

    if (fresh) {
        gs.startRunValues();
        if (!PlayerInf::create()) return fail();
        gs.finishRunValues(m_replayMode == REPLAY_RECORD);
    } else if (gs.m_score > gs.m_hiscore) {
        gs.m_hiscore = gs.m_score;
    }
    gs.m_stageTimer.set(0);

    if (!addCalcTask(onCalc, kCalcPriority) || !addDrawTask(onDraw, kDrawPriority)) return fail();
    m_config = g_mother.m_config;
    m_stageNumber = row.m_stage;

    if (gs.m_flags & GAME_NEXT_STAGE) {
        if (g_replayInf) g_replayInf->onStageStart();
        // The new stage's logo and dialogue: missing ones fail the load as
        // they do when the side panel is made at a fresh start.
        if (g_frontInf && g_frontInf->loadStageData() != 0) return fail();
        if (!BackGroundInf::create(row.m_stdFile)) return fail();
    } else {
        if (!ReplayInf::create(m_replayMode)) return fail();
        if (!BackGroundInf::create(row.m_stdFile)) return fail();
        if (!FrontInf::create()) return fail();
        if (!BulletInf::create()) return fail();
        if (!ItemInf::create()) return fail();
        if (!LaserInf::create()) return fail();
        if (!PauseInf::create()) return fail();
        if (!SmollScoreInf::create()) return fail();
        if (!VogInf::create()) return fail();
    }

    if ((gs.m_flags & (GAME_SAME_STAGE_RELOAD | GAME_CONTINUING)) && g_enemyCtrlInf) {
        g_enemyCtrlInf->resetTimer();
    } else if (!EnemyCtrlInf::create(row.m_eclFile)) {
        return fail();
    }

    if (!EffectInf::create()) return fail();
    if (!BombInf::create()) return fail();
    if (!CardInf::create()) return fail();

    if (!(gs.m_flags & GAME_DEMO)) {
        g_mother.stopMusic();
        g_mother.loadBgm(0, row.m_stageBgm);
        g_mother.loadBgm(1, row.m_bossBgm);
    }
    if (g_fpsInf) {
        g_fpsInf->m_achievedFrames = 0.0;
        g_fpsInf->m_expectedFrames = 0.0;
    }
    m_timer.set(0);

    // The queue drains one step a frame on the main thread (with or without
    // a sound device); a close request or the bound ends the wait.
    for (int32_t tries = 0; !soundQueueEmpty() && tries < kSoundQueueWaitTries; ++tries) {
        if (closeRequested()) break;
        platform::sleepMs(kSoundQueueWaitMs);
    }

    if (gs.m_sectionId != 0) gs.m_sectionFrame = 0;
    gs.m_sectionId = 0;

    m_flags &= ~kFlagLoading;
    const bool nextStage = (gs.m_flags & GAME_NEXT_STAGE) != 0;
    gs.m_flags &= ~(GAME_SAME_STAGE_RELOAD | GAME_NEXT_STAGE | GAME_CONTINUING);
    g_screenEffectCancel = 0;
    if (nextStage) setKeptTasksActive(true);
    setTasksActive(true);
    // Last: a frame run as soon as the flag drops (a test's, or the main
    // thread's) must find the game's own tasks active, or the stage starts
    // a frame later than the inputs that were meant for it.
    g_mother.m_subThread.m_running = 0;
    return 0;
}

int32_t GameInf::onCalc(void* owner) {
    auto* game = static_cast<GameInf*>(owner);
    GameStateInf& gs = g_gameStateInf;

    // The stage-clear wait lets the rest of play run on (the items still
    // flying to the player), but not under a menu that halts play: the last
    // stage's bonus opens the replay's end menu inside this wait, and play
    // scoring on under it would end the replay with whatever score the
    // frames until the viewer looked had added.
    if (g_frontInf && (g_frontInf->m_panelFlags & FRONT_STAGE_CLEAR_WAIT) &&
        g_frontInf->m_stageClearTimer.current() < FrontInf::kStageClearWait)
        return game->halted() ? CHAIN_END_PASS : CHAIN_NEXT;

    // A failed load may have left stage objects uncreated: nothing below is
    // read before this test.
    if (game->m_flags & kFlagLoadFailed) {
        g_mother.m_subThread.stop();
        g_mother.requestScene(SCENE_QUIT);
        return CHAIN_NEXT;
    }

    // The frame-rate counter's totals and the screen effects follow the flag
    // word from here on, once the loader (which writes it) has finished.
    g_fpsGameFlags = &game->m_flags;
    g_screenGameFlags = &game->m_flags;

    if (timerReached(game->m_timer, 0) && !(game->m_flags & kFlagLoading)) {
        if (g_frontInf) g_frontInf->endStageClear();
        if (g_backGroundInf) g_backGroundInf->setupQuads();
        if (g_prevBackGroundInf) {
            g_prevBackGroundInf->fadeOutPrevious();
            if (g_backGroundInf) g_backGroundInf->startTransition();
            game->m_flags |= kFlagDeferredStart;
            if (g_frontInf && g_sprtCtrl) g_sprtCtrl->interruptSprt(g_frontInf->m_noticeSprite, 1);
        } else {
            game->m_flags &= ~kFlagDeferredStart;
            startStage(false);
        }
    }
    if (timerReached(game->m_timer, kDeferredStartFrame) && (game->m_flags & kFlagDeferredStart)) {
        game->m_flags &= ~kFlagDeferredStart;
        startStage(true);
        game->m_timer.set(0);
    }
    if (timerReached(game->m_timer, kPacingFrame)) setPacingClass(kPacingPlay);
    if (g_prevBackGroundInf && g_prevBackGroundInf->isFinished()) {
        delete g_prevBackGroundInf;
        g_prevBackGroundInf = nullptr;
    }
    if (game->m_flags & kFlagLoading) {
        game->m_flags |= kFlagCalcWhileLoading;
        return CHAIN_NEXT;
    }
    g_mother.m_subThread.stop();

    if (gs.m_flags & GAME_DEMO) {
        // The viewer's keys: in demo play the game words come from the demo's
        // replay, whose own first shot would otherwise end it.
        if ((g_input.m_livePressed & kDemoEndKeys) || game->halted()) g_mother.requestScene(SCENE_TITLE);
        if (timerReached(game->m_timer, kDemoFadeFrame))
            ScreenInf::create(kDemoFadeType, kDemoFadeFrames, 0, 0, 0, kDemoFadePriority);
        if (timerReached(game->m_timer, kDemoEndFrame)) g_mother.requestScene(SCENE_TITLE);
    }

    if (g_frontInf) g_frontInf->updateScore();
    if (game->halted()) return CHAIN_END_PASS;

    // The player type comes from the game state as the title or a replay
    // left it; one without a record of its own counts nowhere.
    const int32_t type = gs.playerType();
    if (game->m_replayMode != REPLAY_PLAYBACK && g_scoreInf && type >= 0 && type < kPlayerTypeCount) {
        uint32_t& playTime = g_scoreInf->m_cr[type].m_playTime;
        if (playTime < static_cast<uint32_t>(kMaxPlayTime)) ++playTime;
    }
    ++gs.m_stageFrame;
    ++gs.m_sectionFrame;
    ++gs.m_tokens.m_framesSincePush;
    game->m_timer.step();
    return CHAIN_NEXT;
}

int32_t GameInf::onDraw(void*) { return CHAIN_NEXT; }

GameInf::~GameInf() {
    GameStateInf& gs = g_gameStateInf;
    if (g_scoreInf) g_scoreInf->save();
    g_gameSpeed.setSpeed(1.0f);
    gs.m_flags &= ~(GAME_SAME_STAGE_RELOAD | GAME_NEXT_STAGE);

    const int32_t scene = g_mother.m_requestedScene;
    switch (scene) {
    case SCENE_TITLE:
    case SCENE_NAME_ENTRY:
        showLoadingSprite(kLoadingX, kLoadingY);
        break;
    case SCENE_NEW_GAME:
    case SCENE_REPLAY_START:
        showLoadingSprite(kLoadingX, kLoadingY);
        if (gs.m_startStage == gs.m_stage) gs.m_flags |= GAME_SAME_STAGE_RELOAD;
        break;
    case SCENE_NEXT_STAGE:
        showLoadingSprite(kLoadingX, kLoadingY);
        gs.m_flags |= GAME_NEXT_STAGE;
        break;
    case SCENE_CONTINUE:
        showLoadingSprite(kLoadingX, kLoadingY);
        if (gs.m_startStage != gs.m_stage) {
            if (gs.m_continues < kMaxContinues) ++gs.m_continues;
            gs.m_flags |= GAME_CONTINUING;
        }
        gs.m_flags |= GAME_SAME_STAGE_RELOAD;
        break;
    default:
        break;
    }

    if (gs.m_flags & GAME_NEXT_STAGE) {
        if (g_frontInf) g_frontInf->releaseStageData();
        delete g_prevBackGroundInf;
        g_prevBackGroundInf = g_backGroundInf;
        g_backGroundInf = nullptr;
        if (g_pauseInf) g_pauseInf->setTasksActive(false);
        if (g_bulletInf) g_bulletInf->setTasksActive(false);
        if (g_replayInf) g_replayInf->setTasksActive(false);
        setKeptTasksActive(false);
        if (g_itemInf) g_itemInf->clearAll();
    } else {
        if (scene != SCENE_ENDING && scene != SCENE_NAME_ENTRY) {
            ReplayInf::destroy(g_replayInf);
            g_replayInf = nullptr;
        }
        BackGroundInf::deleteGlobal();
        delete g_prevBackGroundInf;
        g_prevBackGroundInf = nullptr;
        PauseInf::deleteGlobal();
        FrontInf::deleteGlobal();
        PlayerInf::deleteGlobal();
        BulletInf::deleteGlobal();
        ItemInf::deleteGlobal();
        LaserInf::deleteGlobal();
        SmollScoreInf::deleteGlobal();
        VogInf::deleteGlobal();
    }

    if ((gs.m_flags & (GAME_SAME_STAGE_RELOAD | GAME_CONTINUING)) && g_enemyCtrlInf) {
        g_enemyCtrlInf->clearEnemies();
    } else {
        EnemyCtrlInf::deleteGlobal();
    }
    EffectInf::deleteGlobal();
    BombInf::deleteGlobal();
    g_cardRecordTime = nullptr;
    if (g_fpsGameFlags == &m_flags) g_fpsGameFlags = nullptr;
    if (g_screenGameFlags == &m_flags) g_screenGameFlags = nullptr;
    CardInf::deleteGlobal();
    removeTasks();

    if (!(gs.m_flags & (GAME_NEXT_STAGE | GAME_DEMO))) {
        const int cmd = g_mother.m_config.hasOption(CFG_OPT_BGM_IN_MEMORY) ? SOUND_CMD_CLOSE : SOUND_CMD_STOP;
        MotherLock guard(LOCK_SOUND);
        g_soundCtrl.addSoundQueue(cmd, "dummy", 0);
    }
    stopAllSoundEffects();
    g_mother.m_clearColor = (gs.m_flags & GAME_SAME_STAGE_RELOAD) ? 0x00000000u : 0xFF000000u;
    g_screenEffectCancel = 1;
}

// ---------------------------------------------------------------------------
// Scene-table entries

int32_t GameInf::createScene(int32_t replayMode) { return create(replayMode) ? 0 : -1; }

void GameInf::deleteScene() {
    setPacingClass(kPacingDefault);
    deleteGlobal();
}

int32_t GameInf::sceneReplayMode() { return g_gameInf ? g_gameInf->m_replayMode : 0; }

void GameInf::selectStartStage() {
    GameStateInf& gs = g_gameStateInf;
    gs.m_stage = gs.m_startStage;
    if (gs.m_stage >= 0 && gs.m_stage < kStageCount) g_curStage = &g_stageTable[gs.m_stage];
}

void GameInf::deleteReplay() {
    ReplayInf::destroy(g_replayInf);
    g_replayInf = nullptr;
}
