// The game object on the sample data set: the stage loader's order and its
// failure path, what the destructor keeps by the scene asked for, demo play's
// end, the pause freeze.
#include <gtest/gtest.h>

#include <cstring>

#include <string>

#include "game/menu/pause.hpp"
#include "game/score.hpp"
#include "game_world.hpp"

namespace {

using gametest::GameWorld;

// Which stage objects exist, as one word of flags in the loader's order.
namespace has {
constexpr uint32_t HAS_PLAYER = 1u << 0;
constexpr uint32_t HAS_REPLAY = 1u << 1;
constexpr uint32_t HAS_BACKGROUND = 1u << 2;
constexpr uint32_t HAS_FRONT = 1u << 3;
constexpr uint32_t HAS_BULLET = 1u << 4;
constexpr uint32_t HAS_ITEM = 1u << 5;
constexpr uint32_t HAS_LASER = 1u << 6;
constexpr uint32_t HAS_SMOLLSCORE = 1u << 7;
constexpr uint32_t HAS_VOG = 1u << 8;
constexpr uint32_t HAS_ENEMY = 1u << 9;
constexpr uint32_t HAS_EFFECT = 1u << 10;
constexpr uint32_t HAS_BOMB = 1u << 11;
constexpr uint32_t HAS_CARD = 1u << 12;
constexpr uint32_t HAS_PAUSE = 1u << 13;
constexpr uint32_t HAS_ALL = (1u << 14) - 1;
constexpr uint32_t HAS_PREV_BACKGROUND = 1u << 14;
}  // namespace has
using namespace has;

uint32_t existing() {
    uint32_t w = 0;
    w |= g_playerInf ? HAS_PLAYER : 0;
    w |= g_replayInf ? HAS_REPLAY : 0;
    w |= g_backGroundInf ? HAS_BACKGROUND : 0;
    w |= g_frontInf ? HAS_FRONT : 0;
    w |= g_bulletInf ? HAS_BULLET : 0;
    w |= g_itemInf ? HAS_ITEM : 0;
    w |= g_laserInf ? HAS_LASER : 0;
    w |= g_smollScoreInf ? HAS_SMOLLSCORE : 0;
    w |= g_vogInf ? HAS_VOG : 0;
    w |= g_enemyCtrlInf ? HAS_ENEMY : 0;
    w |= g_effectInf ? HAS_EFFECT : 0;
    w |= g_bombInf ? HAS_BOMB : 0;
    w |= g_cardInf ? HAS_CARD : 0;
    w |= g_pauseInf ? HAS_PAUSE : 0;
    w |= g_prevBackGroundInf ? HAS_PREV_BACKGROUND : 0;
    return w;
}

// The sound commands queued since the frame's start (the queue without a
// device empties at the start of every frame).
std::vector<int> queuedCommands() {
    std::vector<int> out;
    for (const SoundQueueInf& q : g_soundCtrl.m_queue)
        if (q.m_cmd != SOUND_CMD_NONE) out.push_back(q.m_cmd);
    return out;
}

TEST_F(GameWorld, TheLoaderBuildsEveryStageObjectAndTheFirstFrameStartsTheStage) {
    boot();
    setFreshRun();
    GameInf* game = startGame(REPLAY_RECORD);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->m_flags & (GameInf::kFlagLoading | GameInf::kFlagLoadFailed), 0u);
    EXPECT_EQ(existing(), HAS_ALL);
    EXPECT_EQ(game->m_stageNumber, 1);
    // Nothing runs before the first frame: the stage objects' tasks are off
    // until the stage start, and no enemy exists yet.
    EXPECT_EQ(g_enemyCtrlInf->firstEnemy(), nullptr);
    EXPECT_FALSE(g_playerInf->task(0) && g_playerInf->task(0)->isActive());

    frame();
    // Entered from the title: the stage starts at once, with "main" spawned,
    // and plays the stage track without stopping the music first.
    EXPECT_EQ(queuedCommands(), std::vector<int>{SOUND_CMD_PLAY});
    ASSERT_NE(g_enemyCtrlInf->firstEnemy(), nullptr);
    EXPECT_TRUE(g_playerInf->task(0) && g_playerInf->task(0)->isActive());
    EXPECT_EQ(g_gameStateInf.m_stageFrame, 1);
    frames(99);
    EXPECT_EQ(g_gameStateInf.m_stageFrame, 100);
    EXPECT_EQ(game->m_timer.current(), 100);
    EXPECT_EQ(g_log.m_error, 0) << log();
}

// A file missing from the archive stops the loader at the create that needs
// it: everything before it exists, nothing after it; the first frame asks
// for scene 3 and the stage never starts.
TEST_F(GameWorld, TheLoaderStopsAtTheFirstFailureAndTheCalcOnlyAsksForSceneThree) {
    struct Case {
        const char* missing;
        uint32_t expected;
    };
    const Case cases[] = {
        // The player is the first object of a fresh start.
        {"pl00a.sht", 0},
        {"stage01.std", HAS_PLAYER | HAS_REPLAY},
        {"st01logo.anm", HAS_PLAYER | HAS_REPLAY | HAS_BACKGROUND},
        {"st01_00a.msg", HAS_PLAYER | HAS_REPLAY | HAS_BACKGROUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        TearDown();
        SetUp();
        removeFile(c.missing);
        boot();
        setFreshRun();
        GameInf* game = startGame(REPLAY_RECORD);
        ASSERT_NE(game, nullptr);
        EXPECT_NE(game->m_flags & GameInf::kFlagLoadFailed, 0u);
        EXPECT_EQ(existing(), c.expected);
        frame();
        EXPECT_EQ(g_mother.m_requestedScene, SCENE_QUIT);
        EXPECT_EQ(g_gameStateInf.m_stageFrame, 0);
        frame();
        EXPECT_EQ(g_gameStateInf.m_stageFrame, 0);
        EXPECT_EQ(existing(), c.expected);
        // The destructor of the failed object copes with what is missing.
        leaveGame(SCENE_QUIT);
        EXPECT_EQ(g_gameInf, nullptr);
    }
}

// The destructor's table by the scene asked for. Flags of the game state as
// the next loader reads them: 0x1 same-stage reload, 0x2 next stage, 0x8
// continuing.
TEST_F(GameWorld, TheDestructorKeepsWhatTheRequestedSceneNeeds) {
    constexpr uint32_t kNextStageKeeps = HAS_PLAYER | HAS_REPLAY | HAS_FRONT | HAS_BULLET | HAS_ITEM | HAS_LASER |
                                         HAS_SMOLLSCORE | HAS_VOG | HAS_PAUSE | HAS_PREV_BACKGROUND;
    struct Case {
        const char* name;
        int32_t scene;
        int32_t startStage;  // the run's start stage (the stage played is 1)
        uint32_t kept;
        uint32_t flags;
        int32_t continues;
    };
    const Case cases[] = {
        {"next stage", SCENE_NEXT_STAGE, 1, kNextStageKeeps, GAME_NEXT_STAGE, 0},
        {"restart at the start stage", SCENE_NEW_GAME, 1, HAS_ENEMY, GAME_SAME_STAGE_RELOAD, 0},
        {"replay restart at the start stage", SCENE_REPLAY_START, 1, HAS_ENEMY, GAME_SAME_STAGE_RELOAD, 0},
        {"restart elsewhere", SCENE_NEW_GAME, 0, 0, 0, 0},
        {"continue at the start stage", SCENE_CONTINUE, 1, HAS_ENEMY, GAME_SAME_STAGE_RELOAD, 0},
        {"continue elsewhere", SCENE_CONTINUE, 0, HAS_ENEMY, GAME_SAME_STAGE_RELOAD | GAME_CONTINUING, 1},
        {"title", SCENE_TITLE, 1, 0, 0, 0},
        {"ending", SCENE_ENDING, 1, HAS_REPLAY, 0, 0},
        {"name entry", SCENE_NAME_ENTRY, 1, HAS_REPLAY, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        boot();
        setFreshRun();
        ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
        frames(10);
        g_gameStateInf.m_startStage = c.startStage;
        EnemyCtrlInf* enemies = g_enemyCtrlInf;
        leaveGame(c.scene);
        EXPECT_EQ(g_gameInf, nullptr);
        EXPECT_EQ(existing(), c.kept);
        EXPECT_EQ(g_gameStateInf.m_flags & (GAME_SAME_STAGE_RELOAD | GAME_NEXT_STAGE | GAME_CONTINUING), c.flags);
        EXPECT_EQ(g_gameStateInf.m_continues, c.continues);
        if (c.kept & HAS_ENEMY) {
            // The same manager, emptied.
            EXPECT_EQ(g_enemyCtrlInf, enemies);
            EXPECT_EQ(g_enemyCtrlInf->firstEnemy(), nullptr);
        }
        // The next stage keeps the bullets with their tasks off.
        if (c.kept & HAS_BULLET) {
            EXPECT_FALSE(g_bulletInf->task(0) && g_bulletInf->task(0)->isActive());
        }
    }
}

TEST_F(GameWorld, ContinuesStopCountingAtNine) {
    boot();
    setFreshRun();
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    g_gameStateInf.m_startStage = 0;
    g_gameStateInf.m_continues = 9;
    leaveGame(SCENE_CONTINUE);
    EXPECT_EQ(g_gameStateInf.m_continues, 9);
}

TEST_F(GameWorld, ANextStageStartsAfterTheOldBackgroundsThirtyFrameFade) {
    boot();
    setFreshRun(0);
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    frames(10);
    // The scene switch's next stage: the old object goes, a new one loads
    // stage 2 with the kept objects.
    leaveForStage(1);
    PlayerInf* player = g_playerInf;
    GameInf* game = startGame(REPLAY_RECORD);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(g_playerInf, player);
    ASSERT_NE(g_prevBackGroundInf, nullptr);
    ASSERT_NE(g_backGroundInf, nullptr);
    EXPECT_EQ(game->m_flags & GameInf::kFlagLoadFailed, 0u);
    EXPECT_EQ(game->m_stageNumber, 1);
    frame();
    EXPECT_NE(game->m_flags & GameInf::kFlagDeferredStart, 0u);
    EXPECT_EQ(g_enemyCtrlInf->firstEnemy(), nullptr);
    frames(29);
    EXPECT_EQ(g_enemyCtrlInf->firstEnemy(), nullptr);
    frame();
    // Frame 30: the stage starts, the music is stopped and started again,
    // and the timer counts from 0 again.
    EXPECT_EQ(queuedCommands(), (std::vector<int>{SOUND_CMD_STOP, SOUND_CMD_PLAY}));
    EXPECT_EQ(game->m_flags & GameInf::kFlagDeferredStart, 0u);
    EXPECT_NE(g_enemyCtrlInf->firstEnemy(), nullptr);
    EXPECT_EQ(g_gameStateInf.m_stageFrame, 1);
}

// A next stage whose logo and dialogue files are missing fails its load as
// a fresh start does.
TEST_F(GameWorld, ANextStageWithoutItsSidePanelFilesFailsItsLoad) {
    std::vector<arcwrite::Entry> files = gametest::readArchive(archivePath());
    ASSERT_FALSE(files.empty());
    std::erase_if(files, [](const arcwrite::Entry& e) { return e.name.rfind("st02", 0) == 0; });
    ASSERT_EQ(arcwrite::writeArchive(archivePath(), files), 0);
    boot();
    setFreshRun();
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    frames(10);
    leaveForStage(2);
    GameInf* game = startGame(REPLAY_RECORD);
    ASSERT_NE(game, nullptr);
    EXPECT_NE(game->m_flags & GameInf::kFlagLoadFailed, 0u);
    frame();
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_QUIT);
    EXPECT_NE(log().find("Data is corrupt."), std::string::npos) << log();
}

// Demo play (game-state flag 0x20) ends when the timer reads 3600 at the
// calc (its 3601st frame) without input, or on the frame of a press of
// shot, bomb, pause or enter on the live input (the viewer's keys).
// Stage 0 has no boss, so no stage clear comes first.
TEST_F(GameWorld, DemoPlayEndsAtFrame3600OrAtAKeyPress) {
    struct Case {
        const char* name;
        uint32_t key;
        int32_t pressIn;  // the frame of the press, 0 none
        int32_t endsIn;
    };
    const Case cases[] = {
        {"no input", 0, 0, 3601},
        {"shot", INPUT_SHOT, 200, 200},
        {"bomb", INPUT_BOMB, 200, 200},
        {"pause", INPUT_PAUSE, 200, 200},
        {"enter", INPUT_ENTER, 200, 200},
        // A key outside the listed ones does nothing.
        {"focus", INPUT_FOCUS, 200, 3601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        boot();
        setFreshRun(0);
        g_gameStateInf.m_flags = GAME_DEMO;
        ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
        int32_t ended = 0;
        for (int32_t n = 1; n <= 3700 && ended == 0; ++n) {
            // The idle demo player is shot down now and then: it keeps its
            // lives here, so that no game-over menu halts play first.
            g_gameStateInf.m_lives = 2;
            frame(n == c.pressIn ? c.key : 0);
            if (g_mother.m_requestedScene == SCENE_TITLE) ended = n;
        }
        EXPECT_EQ(ended, c.endsIn) << "requested " << g_mother.m_requestedScene;
    }
}

// The last life lost opens the game-over menu, which halts play: demo play
// ends on that frame.
TEST_F(GameWorld, DemoPlayEndsWhenTheGameOverMenuHaltsPlay) {
    boot();
    setFreshRun(0);
    g_gameStateInf.m_flags = GAME_DEMO;
    GameInf* game = startGame(REPLAY_RECORD);
    ASSERT_NE(game, nullptr);
    int32_t haltedIn = 0, endedIn = 0;
    for (int32_t n = 1; n <= 3600 && endedIn == 0; ++n) {
        frame();
        if (haltedIn == 0 && game->halted()) haltedIn = n;
        if (g_mother.m_requestedScene == SCENE_TITLE) endedIn = n;
    }
    ASSERT_NE(haltedIn, 0);
    EXPECT_LT(g_gameStateInf.m_lives, 0);
    // Halted after the game object's calc in frame n: seen in frame n + 1.
    EXPECT_EQ(endedIn, haltedIn + 1);
}

// A halt flag (the pause menu's 0x10) freezes the stage: the calc returns 3,
// so the stage frame, the play time and everything of a later priority stop.
TEST_F(GameWorld, AHaltFreezesTheStageFrameAndEverythingAfterTheGameObject) {
    boot();
    setFreshRun();
    GameInf* game = startGame(REPLAY_RECORD);
    ASSERT_NE(game, nullptr);
    frames(120);
    ASSERT_EQ(g_gameStateInf.m_stageFrame, 120);
    const uint32_t playTime = g_scoreInf->m_cr[g_gameStateInf.playerType()].m_playTime;
    const int32_t enemyTimer = g_enemyCtrlInf->firstEnemy()->m_timer.current();
    for (uint32_t halt : {GameInf::kFlagHaltPause, GameInf::kFlagHalt2, GameInf::kFlagHalt3}) {
        game->m_flags |= halt;
        EXPECT_EQ(GameInf::onCalc(game), CHAIN_END_PASS);
        frames(30);
        EXPECT_EQ(g_gameStateInf.m_stageFrame, 120);
        EXPECT_EQ(g_scoreInf->m_cr[g_gameStateInf.playerType()].m_playTime, playTime);
        EXPECT_EQ(g_enemyCtrlInf->firstEnemy()->m_timer.current(), enemyTimer);
        game->m_flags &= ~halt;
    }
    frames(10);
    EXPECT_EQ(g_gameStateInf.m_stageFrame, 130);
    EXPECT_EQ(g_scoreInf->m_cr[g_gameStateInf.playerType()].m_playTime, playTime + 10);
}

// The play time counts into the record of the player type; a type beyond
// the six counts nowhere (the record after theirs holds the totals, and the
// stage records follow).
TEST_F(GameWorld, PlayTimeOfAPlayerTypeWithoutARecordCountsNowhere) {
    boot();
    setFreshRun();
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    frames(10);
    g_gameStateInf.m_character = 3;  // type 6: the totals' record
    ScoreCRInf cr[kScoreCrCount];
    std::memcpy(cr, g_scoreInf->m_cr, sizeof cr);
    const ScoreSTInf st = g_scoreInf->m_st;
    frames(10);
    EXPECT_EQ(g_gameStateInf.m_stageFrame, 20);
    EXPECT_EQ(std::memcmp(cr, g_scoreInf->m_cr, sizeof cr), 0);
    EXPECT_EQ(std::memcmp(&st, &g_scoreInf->m_st, sizeof st), 0);
    g_gameStateInf.m_character = 0;
    g_gameStateInf.m_shotType = 0;
}

}  // namespace

