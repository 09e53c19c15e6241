// The whole-run driver: the game program itself, played by a script through
// its keyboard (see harness.hpp). One scenario a run, named by the argument:
//   stage1    boot to the title, start a game through the menus, play stage 1
//             to its clear, then back to the title from the pause menu; visit
//             the Music Room (a track the run played, chosen), Player Data
//             (the run's ranking and a card page), Options and Key Config,
//             practise the stage the run cleared, and quit
//   continue  a game whose lives run out: the game-over menu's continue, play
//             on, then back to the title and quit
//   ending    a game started at the last stage: its clear, the ending, the
//             staff roll, the name entry, the replay saved into slot 1, then
//             that replay played back from the replay menu, and quit
//   noending  the same run on an archive without its ending scripts: after
//             the clear the name entry follows at once, then the replay
//             save left unused, and quit
//   demo      the title left idle until it plays a demo; a picture while
//             the demo's closing fade runs, back at the title, and quit
// The script waits for what the program shows (scene, menu states, game
// objects), never for frame numbers of the stage content. Its only help
// beyond the keyboard: the ending run's start stage is set while the
// title's request for the game waits, and the run gets two lives back
// whenever it is down to its last (the script does not dodge), except in
// the continue run, which is put on its last life to lose it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/input_words.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "core/mother.hpp"
#include "game/gamestate.hpp"
#include "game/menu/ending.hpp"
#include "game/menu/pause.hpp"
#include "game/menu/ranking.hpp"
#include "game/menu/title.hpp"
#include "game/play/bomb.hpp"
#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "game/play/game.hpp"
#include "game/play/msg.hpp"
#include "game/play/player.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"
#include "tests/wholerun/driver/harness.hpp"

namespace {

using namespace wholerun;

// Generous bounds in frames for what the frames bring about; what waits
// for the program's threads (which the fast frames outrun) waits in time.
constexpr int kMenuFrames = 2000;
constexpr int kStageFrames = 60000;  // far beyond a stage of two minutes

// The run's choices: Easy, the second character, shot type B.
constexpr int32_t kDifficulty = 0;
constexpr int32_t kCharacter = 1;
constexpr int32_t kShotType = 1;
const char* const kName = "KIRO";

#define REQUIRE(x)              \
    do {                        \
        if (!(x)) return false; \
    } while (0)

int32_t scene() { return g_mother.m_scene; }

bool titleAt(int32_t state, int32_t sub = 2) {
    return g_titleInf && g_titleInf->task(0) && g_titleInf->task(0)->isActive() && g_titleInf->m_state == state &&
           g_titleInf->m_subState == sub;
}

bool waitTitle(int32_t state, const char* what, int32_t sub = 2) {
    return waitFor([=] { return titleAt(state, sub); }, kMenuFrames, what);
}

// Taps up or down until the cursor is on the item.
bool cursorTo(MenuCursorInf& (*cursor)(), int32_t item, const char* what) {
    for (int i = 0; i < 40; ++i) {
        if (cursor().m_index == item) return true;
        REQUIRE(tap(item < cursor().m_index ? SDL_SCANCODE_UP : SDL_SCANCODE_DOWN));
    }
    return fail(std::string("the cursor never reached ") + what);
}
MenuCursorInf& titleCursor() { return g_titleInf->m_cursor; }
MenuCursorInf& pauseCursor() { return g_pauseInf->m_cursor; }

bool bootToTitle() {
    REQUIRE(waitForThreads([] { return titleAt(TITLE_MAIN); }, "the title's main menu"));
    REQUIRE(frames(30));
    REQUIRE(step("title"));
    return true;
}

// Start, then difficulty, character and shot type, each chosen by moving
// the menu's cursor.
bool startFromTitle() {
    REQUIRE(cursorTo(titleCursor, TITLE_ITEM_START, "Start"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(TITLE_DIFFICULTY, "the difficulty menu"));
    REQUIRE(cursorTo(titleCursor, kDifficulty, "Easy"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(TITLE_CHARACTER, "the character menu"));
    REQUIRE(cursorTo(titleCursor, kCharacter, "the character"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(TITLE_SHOT, "the shot type menu"));
    REQUIRE(cursorTo(titleCursor, kShotType, "the shot type"));
    REQUIRE(tap(SDL_SCANCODE_Z, 0));
    REQUIRE(waitFor([] { return g_mother.m_requestedScene == SCENE_GAME; }, kMenuFrames, "the game's start"));
    return true;
}

bool stageLoaded() {
    return scene() == SCENE_GAME && g_gameInf && g_mother.m_subThread.m_running.load() == 0 &&
           !(g_gameInf->m_flags & GameInf::kFlagLoading) && g_playerInf && g_gameInf->task(0) &&
           g_gameInf->task(0)->isActive();
}

// The game object of the stage, loaded (at a stage's clear the game state
// names the next stage while the old object still runs).
bool waitStage(int32_t stage, const char* what) {
    REQUIRE(waitForThreads(
        [=] { return stageLoaded() && g_gameStateInf.m_stage == stage && g_gameInf->m_stageNumber == stage; }, what));
    return !(g_gameInf->m_flags & GameInf::kFlagLoadFailed) || fail(std::string("the load failed: ") + what);
}

bool gameOverMenuOpen() {
    return g_pauseInf && (g_pauseInf->m_state == PAUSE_GAMEOVER_MENU || g_pauseInf->m_state == PAUSE_GAMEOVER_RANKING);
}

// Moves the name entry's grid cursor to the cell and confirms it.
bool typeCell(NameEntryInf& (*entry)(), int32_t cell) {
    for (int i = 0; i < kNameGridRows + 1 && entry().m_grid.m_index / kNameGridColumns != cell / kNameGridColumns; ++i)
        REQUIRE(tap(SDL_SCANCODE_DOWN, 2));
    for (int i = 0; i < kNameGridColumns + 1 && entry().m_grid.m_index != cell; ++i)
        REQUIRE(tap(SDL_SCANCODE_RIGHT, 2));
    if (entry().m_grid.m_index != cell) return fail("the name grid's cursor never reached its cell");
    return tap(SDL_SCANCODE_Z, 2);
}

// Types the name when the entry holds none (a picture of it when named),
// then confirms the end cell.
bool typeName(NameEntryInf& (*entry)(), const char* pictureName = nullptr) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (entry().m_length == 0) {
        for (const char* c = kName; *c; ++c)
            REQUIRE(typeCell(entry, static_cast<int32_t>(std::strchr(kAlphabet, *c) - kAlphabet)));
        if (std::strncmp(entry().m_text, kName, std::strlen(kName)) != 0)
            return fail(std::string("the name typed reads \"") + entry().m_text + "\"");
    }
    if (pictureName) REQUIRE(picture(pictureName));
    return typeCell(entry, kNameCellEnd);
}
NameEntryInf& pauseName() { return g_pauseInf->m_name; }
NameEntryInf& titleName() { return g_titleInf->m_nameEntry; }

// The game-over menu: the ranking's name when the run ranks, then
// Continue.
bool continueFromGameOver() {
    if (g_pauseInf->m_state == PAUSE_GAMEOVER_RANKING) {
        REQUIRE(frames(30));
        REQUIRE(typeName(pauseName));
    }
    REQUIRE(waitFor(
        [] { return g_pauseInf && g_pauseInf->m_state == PAUSE_GAMEOVER_MENU && g_pauseInf->m_timer.current() > 20; },
        kMenuFrames, "the game-over menu"));
    REQUIRE(step("game over"));
    REQUIRE(picture("game_over"));
    REQUIRE(cursorTo(pauseCursor, 0, "Continue"));
    REQUIRE(tap(SDL_SCANCODE_Z, 0));
    // The stage is loaded again by a new game object, whose timer starts
    // anew (a continue on the run's first stage counts as none).
    REQUIRE(waitForThreads(
        [] {
            return stageLoaded() && !gameOverMenuOpen() && g_gameInf->m_timer.current() < 60 &&
                   g_gameStateInf.m_lives > 0;
        },
        "play again after the continue"));
    REQUIRE(step("continued"));
    return true;
}

// A picture taken once during play, when its moment has come.
struct Moment {
    const char* name;
    bool (*ready)();
    int delay;  // frames after it first became ready
    int seen = -1;
    bool taken = false;
};

bool bulletsAndEnemies() {
    return g_bulletInf && g_bulletInf->m_listedCount >= 12 && g_enemyCtrlInf && g_enemyCtrlInf->count() >= 2 &&
           !(g_frontInf && g_frontInf->isMsgRunning());
}
bool cardRunning() { return g_cardInf && g_cardInf->isRunning(); }
bool bombRunning() { return g_bombInf && g_bombInf->m_active && g_bombInf->m_timer.current() >= 1; }
bool dialogueRunning() { return g_frontInf && g_frontInf->isMsgRunning() && g_frontInf->m_msg->m_boxOpen; }

// The run's state every 300 frames of play: [0] as played, [1] played back.
std::vector<std::string> g_course[2];

// The recorded run's score right after the last stage's all-clear bonus:
// the playback ends there (the menu at the replay's end halts it), while the
// run went on to the ending and collected the items still in flight.
int32_t g_scoreAtBonus = -1;

// The script does not dodge: on its last life the run is given two lives
// again, at every frame's turn, so that the stage plays to its end. It
// depends only on the game state, so a replay of the run meets the same
// top-ups on the same frames.
void keepLives() {
    GameStateInf& gs = g_gameStateInf;
    // The run's course in the report, to compare a recording with its
    // playback. Frame 0 is left out: the loader ends on its own thread, and
    // whether the game's first calc has already run when the script first
    // sees the stage loaded depends on where in a frame that happened.
    static int32_t noted = -1;
    if (stageLoaded() && gs.m_stageFrame > 0 && gs.m_stageFrame % 300 == 0 && gs.m_stageFrame != noted) {
        noted = gs.m_stageFrame;
        const std::string line = "stage " + std::to_string(gs.m_stage) + " frame " + std::to_string(gs.m_stageFrame) +
                                 ": score " + std::to_string(gs.m_score) + ", graze " + std::to_string(gs.m_graze) +
                                 ", lives " + std::to_string(gs.m_lives) + ", power " + std::to_string(gs.m_power) +
                                 ", generator " + std::to_string(g_rand.m_state) + "/" + std::to_string(g_rand.m_steps);
        note(line);
        g_course[g_gameInf->m_replayMode == REPLAY_PLAYBACK ? 1 : 0].push_back(line);
    }
    if (g_scoreAtBonus < 0 && g_gameInf && g_gameInf->m_replayMode == REPLAY_RECORD && g_frontInf &&
        (g_frontInf->m_panelFlags & FRONT_NO_EXTENDS))
        g_scoreAtBonus = gs.m_score;
    if (gs.m_lives >= 1) return;
    gs.m_lives = 2;
    if (g_gameStatePanel) g_gameStatePanel->setLifeIcons(gs.m_lives, gs.m_lifePieces);
}

// Plays until done() holds: the shot held (let go for one frame in twelve,
// which also moves dialogues on), sweeping left and right over the lower
// field, one bomb once the first wave fires. A game over is continued.
bool play(bool (*done)(), Moment* moments, int momentCount, bool bomb, const char* what) {
    bool right = true, bombed = !bomb;
    for (int f = 0; f < kStageFrames; ++f) {
        if (done()) {
            releaseAllKeys();
            return true;
        }
        if (gameOverMenuOpen()) {
            releaseAllKeys();
            REQUIRE(continueFromGameOver());
            continue;
        }
        for (int m = 0; m < momentCount; ++m) {
            Moment& mo = moments[m];
            if (mo.taken) continue;
            if (mo.seen < 0 && mo.ready()) mo.seen = f;
            if (mo.seen >= 0 && f - mo.seen >= mo.delay && mo.ready()) {
                mo.taken = true;
                REQUIRE(step(mo.name));
                REQUIRE(picture(mo.name));
            }
        }
        if (g_playerInf) {
            const float x = g_playerInf->m_pos.x, y = g_playerInf->m_pos.y;
            if (x > 300.0f) right = false;
            if (x < 84.0f) right = true;
            if (right) {
                keyUp(SDL_SCANCODE_LEFT);
                keyDown(SDL_SCANCODE_RIGHT);
            } else {
                keyUp(SDL_SCANCODE_RIGHT);
                keyDown(SDL_SCANCODE_LEFT);
            }
            if (y < 360.0f)
                keyDown(SDL_SCANCODE_DOWN);
            else
                keyUp(SDL_SCANCODE_DOWN);
        }
        if (f % 12 == 0)
            keyUp(SDL_SCANCODE_Z);
        else
            keyDown(SDL_SCANCODE_Z);
        // A player shot down or coming back in cannot bomb: the press waits
        // until it is in play again, and is tried again when it started
        // nothing.
        if (!bombed && bulletsAndEnemies() && g_gameStateInf.m_bombs > 0 && g_playerInf &&
            g_playerInf->m_state == PLAYER_NORMAL) {
            keyDown(SDL_SCANCODE_X);
            REQUIRE(frames(2));
            keyUp(SDL_SCANCODE_X);
            bombed = g_bombInf && g_bombInf->m_active;
            if (bombed) REQUIRE(step("bomb"));
        }
        if (!frame()) return fail(std::string("the program ended while playing to ") + what);
    }
    releaseAllKeys();
    return fail(std::string("not within a stage's frames: ") + what);
}

bool quitFromTitle();

// From play, the pause menu's quick key back to the title.
bool pauseToTitle() {
    // The pause opens once the stage has run for half a second.
    REQUIRE(waitForThreads([] { return stageLoaded() && g_gameInf->m_timer.current() >= 40; }, "play to pause"));
    for (int i = 0; i < 5 && !(g_pauseInf && g_pauseInf->m_state != PAUSE_IDLE); ++i)
        REQUIRE(tap(SDL_SCANCODE_ESCAPE, 20));
    REQUIRE(waitFor([] { return g_pauseInf && g_pauseInf->m_state == PAUSE_MENU; }, kMenuFrames, "the pause menu"));
    REQUIRE(frames(30));
    REQUIRE(step("paused"));
    REQUIRE(picture("pause_menu"));
    REQUIRE(tap(SDL_SCANCODE_Q));
    REQUIRE(waitFor([] { return scene() == SCENE_TITLE; }, kMenuFrames, "the title after the pause"));
    setEveryFrame(nullptr);
    return true;
}

// ... and then Quit.
bool pauseToTitleAndQuit() { return pauseToTitle() && quitFromTitle(); }

bool quitFromTitle() {
    // A replay of the replay menu comes back to its list: cancel leaves it.
    REQUIRE(waitForThreads([] { return titleAt(TITLE_MAIN) || titleAt(TITLE_REPLAY); }, "the title"));
    if (titleAt(TITLE_REPLAY)) REQUIRE(tap(SDL_SCANCODE_X));
    REQUIRE(waitForThreads([] { return titleAt(TITLE_MAIN); }, "the title's main menu"));
    REQUIRE(step("back at the title"));
    REQUIRE(cursorTo(titleCursor, TITLE_ITEM_QUIT, "Quit"));
    REQUIRE(tap(SDL_SCANCODE_Z, 0));
    REQUIRE(step("quit"));
    // The program ends: the next frames never come.
    for (int i = 0; i < kMenuFrames; ++i)
        if (!frame()) return true;
    return fail("the program did not end after Quit");
}

// Taps left or right until the cursor is on the item.
bool cursorSideways(MenuCursorInf& cursor, int32_t item, const char* what) {
    for (int i = 0; i < 40; ++i) {
        if (cursor.m_index == item) return true;
        REQUIRE(tap(item < cursor.m_index ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT));
    }
    return fail(std::string("the cursor never reached ") + what);
}

// From the main menu into one of its screens, settled for its picture.
bool openFromMain(int32_t item, int32_t state, const char* what) {
    REQUIRE(waitTitle(TITLE_MAIN, "the main menu"));
    REQUIRE(cursorTo(titleCursor, item, what));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(state, what));
    return frames(20);
}

// The Music Room: a track the run played (the title theme when none other
// has been heard) chosen, its comment printed.
bool musicRoom() {
    REQUIRE(openFromMain(TITLE_ITEM_MUSIC, TITLE_MUSIC_ROOM, "the music room"));
    int32_t track = 0;
    for (int32_t k = 1; k < kScoreMusicCount && track == 0; ++k)
        if (g_scoreInf && g_scoreInf->m_st.m_musicHeard[k]) track = k;
    REQUIRE(cursorTo(titleCursor, track, "the track"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(frames(40));
    REQUIRE(step("music room"));
    REQUIRE(picture("musicroom"));
    REQUIRE(tap(SDL_SCANCODE_X));
    return waitTitle(TITLE_MAIN, "the main menu after the music room");
}

// Player Data: the run's player type and difficulty, the ranking page, then
// the first card page.
bool playerData() {
    REQUIRE(openFromMain(TITLE_ITEM_DATA, TITLE_DATA, "player data"));
    REQUIRE(cursorSideways(g_titleInf->m_cursor, playerTypeOf(kCharacter, kShotType), "the run's player type"));
    REQUIRE(cursorTo([]() -> MenuCursorInf& { return g_titleInf->m_cursor2; }, kDifficulty, "the run's difficulty"));
    REQUIRE(frames(10));
    REQUIRE(step("player data"));
    REQUIRE(picture("playerdata"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    if (g_titleInf->m_cursor3.m_index != 1) return fail("the confirm key did not turn to the first card page");
    REQUIRE(frames(10));
    REQUIRE(picture("playerdata_cards"));
    REQUIRE(tap(SDL_SCANCODE_X));
    return waitTitle(TITLE_MAIN, "the main menu after player data");
}

// Options, then Key Config from it, each left by its own Quit item.
bool optionsAndKeys() {
    constexpr int32_t kOptionKeys = 2, kOptionQuit = 4, kKeyQuit = 6;
    REQUIRE(openFromMain(TITLE_ITEM_OPTION, TITLE_OPTION, "the options"));
    REQUIRE(step("options"));
    REQUIRE(picture("options"));
    REQUIRE(cursorTo(titleCursor, kOptionKeys, "Key Config"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(TITLE_KEYCONFIG, "the key configuration"));
    REQUIRE(frames(20));
    REQUIRE(step("key config"));
    REQUIRE(picture("keyconfig"));
    REQUIRE(cursorTo(titleCursor, kKeyQuit, "the key configuration's Quit"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(TITLE_OPTION, "the options after the key configuration"));
    REQUIRE(cursorTo(titleCursor, kOptionQuit, "the options' Quit"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    return waitTitle(TITLE_MAIN, "the main menu after the options");
}

Moment g_practiceMoments[] = {{"practice", bulletsAndEnemies, 30}};

// Practice Start with the run's choices: stage 1, which the run cleared,
// played until its first wave has fired, then back to the title.
bool practiceStage() {
    REQUIRE(openFromMain(TITLE_ITEM_PRACTICE, TITLE_DIFFICULTY, "the practice's difficulty menu"));
    REQUIRE(cursorTo(titleCursor, kDifficulty, "Easy"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(TITLE_CHARACTER, "the practice's character menu"));
    REQUIRE(cursorTo(titleCursor, kCharacter, "the character"));
    REQUIRE(frames(20));
    REQUIRE(picture("character"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(TITLE_SHOT, "the practice's shot type menu"));
    REQUIRE(cursorTo(titleCursor, kShotType, "the shot type"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(TITLE_PRACTICE, "the practice's stage list"));
    REQUIRE(cursorTo(titleCursor, 0, "Stage 1"));
    REQUIRE(frames(10));
    REQUIRE(picture("practice_menu"));
    REQUIRE(tap(SDL_SCANCODE_Z, 0));
    REQUIRE(waitStage(1, "the practice's stage 1"));
    if (!(g_gameStateInf.m_flags & GAME_PRACTICE)) return fail("stage 1 is not played as practice");
    REQUIRE(step("practice"));
    setEveryFrame(keepLives);
    REQUIRE(play([] { return g_practiceMoments[0].taken; }, g_practiceMoments, 1, false, "the practice's first wave"));
    return pauseToTitle();
}

bool stageOne() {
    REQUIRE(bootToTitle());
    REQUIRE(picture("title"));
    REQUIRE(startFromTitle());
    REQUIRE(waitStage(1, "stage 1"));
    REQUIRE(step("stage 1"));
    setEveryFrame(keepLives);
    if (g_gameStateInf.m_difficulty != kDifficulty || g_gameStateInf.m_character != kCharacter ||
        g_gameStateInf.m_shotType != kShotType)
        return fail("the run does not hold the choices made in the menus");
    Moment moments[] = {
        {"stage1_bullets", bulletsAndEnemies, 20},
        {"boss_card", cardRunning, 90},
        {"dialogue", dialogueRunning, 6},
        {"bomb", bombRunning, 40},
    };
    REQUIRE(play([] { return g_gameStateInf.m_stage == 2; }, moments, 4, true, "stage 1's clear"));
    for (const Moment& m : moments)
        if (!m.taken) return fail(std::string("stage 1 never showed the moment ") + m.name);
    // The clear's banner and bonus stay up through the wait before stage 2,
    // alone: the last card's notice and times have gone.
    if (!g_frontInf || !(g_frontInf->m_panelFlags & FRONT_STAGE_CLEAR_WAIT))
        return fail("stage 2 came without the stage-clear wait");
    if (g_sprtCtrl->findSprt(g_frontInf->m_cardTimeSprite) || g_sprtCtrl->findSprt(g_frontInf->m_noticeSprite))
        return fail("the card's notice or times are still shown at the stage clear");
    REQUIRE(step("stage 1 cleared"));
    REQUIRE(waitFor([] { return g_frontInf && g_frontInf->m_stageClearTimer.current() >= 60; }, kMenuFrames,
                    "the stage clear's banner"));
    REQUIRE(picture("stage_clear"));
    REQUIRE(waitStage(2, "stage 2"));
    REQUIRE(step("stage 2"));
    // The stage has begun (its title banner is up).
    REQUIRE(waitFor([] { return g_gameStateInf.m_stageFrame >= 40; }, kMenuFrames, "stage 2's first frames"));
    REQUIRE(picture("stage_2"));
    REQUIRE(pauseToTitle());
    REQUIRE(waitForThreads([] { return titleAt(TITLE_MAIN); }, "the title's main menu"));
    REQUIRE(musicRoom());
    REQUIRE(playerData());
    REQUIRE(optionsAndKeys());
    REQUIRE(practiceStage());
    return quitFromTitle();
}

bool continueRun() {
    REQUIRE(bootToTitle());
    REQUIRE(startFromTitle());
    REQUIRE(waitStage(1, "stage 1"));
    REQUIRE(step("stage 1"));
    // The last life: the next miss ends the run. The player stays where it
    // appeared and does not shoot, so the stage's aimed bullets find it.
    g_gameStateInf.m_lives = 0;
    REQUIRE(waitFor([] { return g_playerInf && g_playerInf->m_state == PLAYER_HIT; }, kStageFrames, "the miss"));
    REQUIRE(frames(9));
    REQUIRE(picture("miss"));
    REQUIRE(waitFor(gameOverMenuOpen, kStageFrames, "the game-over menu"));
    REQUIRE(continueFromGameOver());
    if (g_gameStateInf.m_stage != 1) return fail("the continue did not go on with stage 1");
    REQUIRE(frames(120));
    if (gameOverMenuOpen()) return fail("the continued run ended at once");
    REQUIRE(step("playing on"));
    return pauseToTitleAndQuit();
}

// The closing fade of demo play starts at the game object's frame 3540 and
// lasts 60 frames.
bool demoRun() {
    REQUIRE(bootToTitle());
    // The title's demos end at the fade or earlier, where their recording
    // ends: each is let play until one reaches the fade.
    for (int demo = 0; demo < 3; ++demo) {
        REQUIRE(waitForThreads([] { return stageLoaded() && (g_gameStateInf.m_flags & GAME_DEMO); }, "a demo"));
        if (demo == 0) REQUIRE(step("demo"));
        REQUIRE(waitFor([] { return scene() != SCENE_GAME || !g_gameInf || g_gameInf->m_timer.current() >= 3560; },
                        kStageFrames, "the demo's closing fade"));
        if (scene() == SCENE_GAME && g_gameInf) break;
    }
    if (scene() != SCENE_GAME || !g_gameInf) return fail("no demo reached its fade");
    REQUIRE(picture("demo_fade"));
    return quitFromTitle();
}

int32_t g_recordedScore = -1;

// A game started through the menus at the last stage, loaded.
bool startAtTheLastStage() {
    REQUIRE(bootToTitle());
    REQUIRE(startFromTitle());
    // Set while the title's request for the game waits for the scene switch.
    g_gameStateInf.m_stage = 6;
    g_gameStateInf.m_startStage = 6;
    g_curStage = &g_stageTable[6];
    setEveryFrame(keepLives);
    REQUIRE(waitStage(6, "stage 6"));
    return step("stage 6");
}

bool endingRun() {
    REQUIRE(startAtTheLastStage());
    REQUIRE(play([] { return scene() == SCENE_ENDING && g_endingInf != nullptr; }, nullptr, 0, false, "the ending"));
    REQUIRE(step("ending"));
    g_recordedScore = g_gameStateInf.m_score;
    setEveryFrame(nullptr);
    REQUIRE(frames(200));
    REQUIRE(picture("ending"));
    REQUIRE(waitForThreads(
        [] {
            return !g_endingInf || !g_endingInf->m_msg ||
                   (g_endingInf->m_msg->m_runnerFlags.load() & EndingMsgInf::kStaffRoll);
        },
        "the staff roll"));
    if (!g_endingInf) return fail("the ending ended without its staff roll");
    REQUIRE(step("staff roll"));
    REQUIRE(frames(300));
    REQUIRE(picture("staff_roll"));
    REQUIRE(waitForThreads([] { return titleAt(TITLE_NAME_ENTRY); }, "the name entry"));
    REQUIRE(step("name entry"));
    if (g_titleInf->m_notRanked) return fail("the finished run did not rank");
    REQUIRE(waitTitle(TITLE_NAME_ENTRY, "the name entry's grid"));
    REQUIRE(frames(6));  // the grid takes no input in its first frames
    REQUIRE(typeName(titleName, "name_entry"));
    REQUIRE(waitTitle(TITLE_REPLAY_SAVE, "the replay save"));
    REQUIRE(step("replay save"));
    REQUIRE(cursorTo(titleCursor, 0, "slot 1"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(TITLE_REPLAY_SAVE, "the replay's name", 3));
    REQUIRE(frames(6));  // the entry takes no input in its first frames
    REQUIRE(typeName(titleName));
    REQUIRE(waitTitle(TITLE_REPLAY_SAVE, "the saved slot"));
    if (!g_titleInf->m_replays[0]) return fail("slot 1 lists no replay after the save");
    REQUIRE(step("replay saved"));
    REQUIRE(picture("replay_saved"));
    REQUIRE(tap(SDL_SCANCODE_X));
    REQUIRE(waitTitle(TITLE_MAIN, "the main menu after the save"));

    // The replay menu: slot 1, its first stage.
    REQUIRE(cursorTo(titleCursor, TITLE_ITEM_REPLAY, "Replay"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitForThreads([] { return titleAt(TITLE_REPLAY) && g_titleInf->m_listReady.load(); }, "the replay list"));
    REQUIRE(frames(10));
    REQUIRE(picture("replay_menu"));
    REQUIRE(cursorTo(titleCursor, 0, "slot 1"));
    REQUIRE(tap(SDL_SCANCODE_Z));
    REQUIRE(waitTitle(TITLE_REPLAY, "the replay's stages", 4));
    REQUIRE(frames(14));
    setEveryFrame(keepLives);
    REQUIRE(tap(SDL_SCANCODE_Z, 0));
    REQUIRE(waitStage(6, "the replay's stage 6"));
    if (!g_gameInf || g_gameInf->m_replayMode != REPLAY_PLAYBACK) return fail("stage 6 is not played back");
    REQUIRE(step("playback"));
    REQUIRE(frames(300));
    REQUIRE(picture("playback"));
    // The recording plays to its end: the ending again, or the menu at the
    // replay's end, whichever the program shows; then back to the title.
    REQUIRE(waitFor(
        [] {
            return scene() == SCENE_ENDING || titleAt(TITLE_MAIN) || (g_pauseInf && g_pauseInf->m_state == PAUSE_MENU);
        },
        kStageFrames, "the replay's end"));
    // The playback follows the run: the same state at every point of the
    // course it reached.
    if (g_course[1].size() < 3) return fail("the playback's course is too short to compare");
    for (size_t i = 0; i < g_course[1].size(); ++i)
        if (i >= g_course[0].size() || g_course[0][i] != g_course[1][i])
            return fail("the playback parts from the run at \"" + g_course[1][i] + "\"");
    // The replay ends with the run's score at the all-clear bonus; the run
    // itself reached the ending with that and the items collected after.
    if (g_scoreAtBonus < 0) return fail("the recorded run gave no all-clear bonus");
    if (g_gameStateInf.m_score != g_scoreAtBonus)
        return fail("the replay ends with the score " + std::to_string(g_gameStateInf.m_score) +
                    ", the run had " + std::to_string(g_scoreAtBonus) + " at its all-clear bonus");
    note("the replay ends with the score " + std::to_string(g_scoreAtBonus) + "; the run reached its ending with " +
         std::to_string(g_recordedScore));
    REQUIRE(step(scene() == SCENE_ENDING ? "playback ended: the ending" : "playback ended"));
    if (g_pauseInf && g_pauseInf->m_state == PAUSE_MENU) REQUIRE(tap(SDL_SCANCODE_Q));
    return quitFromTitle();
}

bool missingEndingRun() {
    REQUIRE(startAtTheLastStage());
    REQUIRE(play([] { return scene() == SCENE_ENDING || g_titleInf != nullptr; }, nullptr, 0, false,
                 "the stage's clear"));
    setEveryFrame(nullptr);
    REQUIRE(step("stage 6 cleared"));
    if (g_endingInf) return fail("an ending was made without its script");
    REQUIRE(waitForThreads([] { return titleAt(TITLE_NAME_ENTRY); }, "the name entry"));
    REQUIRE(step("name entry"));
    if (g_titleInf->m_notRanked) return fail("the finished run did not rank");
    REQUIRE(waitTitle(TITLE_NAME_ENTRY, "the name entry's grid"));
    REQUIRE(frames(6));  // the grid takes no input in its first frames
    REQUIRE(typeName(titleName, "name_entry_without_ending"));
    REQUIRE(waitTitle(TITLE_REPLAY_SAVE, "the replay save"));
    REQUIRE(step("replay save"));
    REQUIRE(tap(SDL_SCANCODE_X));
    return quitFromTitle();
}

std::string describe() {
    char text[256];
    const GameStateInf& gs = g_gameStateInf;
    std::snprintf(
        text, sizeof text,
        "scene %d requested %d, title %d/%d, stage %d, lives %d, continues %d, pause %d, game %s %x, player %d",
        g_mother.m_scene, g_mother.m_requestedScene, g_titleInf ? g_titleInf->m_state : -1,
        g_titleInf ? g_titleInf->m_subState : -1, gs.m_stage, gs.m_lives, gs.m_continues,
        g_pauseInf ? g_pauseInf->m_state : -1, g_gameInf ? "yes" : "no", g_gameInf ? g_gameInf->m_flags : 0,
        g_playerInf ? g_playerInf->m_state : -1);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "";
    Scenario scenario = nullptr;
    if (which == "demo") scenario = demoRun;
    if (which == "stage1") scenario = stageOne;
    if (which == "continue") scenario = continueRun;
    if (which == "ending") scenario = endingRun;
    if (which == "noending") scenario = missingEndingRun;
    if (!scenario) {
        std::fprintf(stderr, "usage: wholerun_driver stage1|continue|ending|noending|demo\n");
        return 2;
    }
    setDescriber(describe);
    return runWithScenario(scenario);
}
