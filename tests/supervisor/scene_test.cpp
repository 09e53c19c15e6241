// The supervisor's registration, calc task and scene switch, with test scene
// objects in the scene table that record what was done to them.
#include "support/engine_fixture.hpp"

#include <string>
#include <vector>

#include "core/input_words.hpp"
#include "core/sound.hpp"
#include "game/supervisor.hpp"
#include "game/scene.hpp"
#include "platform/input/keys.hpp"

namespace enginetest {
namespace {

// What the table's entries were asked to do, in call order. It is one list for all entries, so a
// comparison checks the order between different scenes too.
std::vector<std::string> g_calls;
bool g_loadingFails = false;
int32_t g_replayMode = 0;
// Only the address is used: it serves as a non-null loading screen and is not read through here.
char g_loadingObject;

// Each creating or deleting entry appends its name before it returns, so an attempt is on record
// even when it fails. The replay mode query leaves no entry, so the expected lists do not show it.
void installTestScenes() {
    g_sceneTable.createLoading = []() -> LoadingInf* {
        g_calls.push_back("create loading");
        return g_loadingFails ? nullptr : reinterpret_cast<LoadingInf*>(&g_loadingObject);
    };
    g_sceneTable.deleteLoading = [] { g_calls.push_back("delete loading"); };
    g_sceneTable.createTitle = []() -> int32_t {
        g_calls.push_back("create title");
        return 0;
    };
    g_sceneTable.deleteTitle = [] { g_calls.push_back("delete title"); };
    g_sceneTable.createGame = [](int32_t mode) -> int32_t {
        // The flag is read at the moment of the call, so the text also proves that the switch sets
        // it before creating the game. Mode 1 with the flag at zero gives "create game 1 next".
        g_calls.push_back("create game " + std::to_string(mode) + (g_mother.m_freshGame ? " fresh" : " next"));
        return 0;
    };
    g_sceneTable.deleteGame = [] { g_calls.push_back("delete game"); };
    g_sceneTable.gameReplayMode = []() -> int32_t { return g_replayMode; };
    g_sceneTable.selectStartStage = [] { g_calls.push_back("start stage"); };
    g_sceneTable.createEnding = []() -> int32_t {
        g_calls.push_back("create ending");
        return 0;
    };
    g_sceneTable.deleteEnding = [] { g_calls.push_back("delete ending"); };
    g_sceneTable.deleteReplay = [] { g_calls.push_back("delete replay"); };
}

class SceneTest : public EngineTest {
protected:
    // The base set-up resets the engine globals but not the scene table or g_titleReturn, so both
    // are set here.
    void SetUp() override {
        EngineTest::SetUp();
        installTestScenes();
        g_calls.clear();
        g_loadingFails = false;
        g_replayMode = 0;
        g_titleReturn = 0;
    }
    void TearDown() override {
        // The engine reset leaves the table alone; without this line the recording entries would
        // stay installed for later tests.
        g_sceneTable = {};
        EngineTest::TearDown();
    }
};

// A quit or restart makes these five calls in this order whatever scene was running, so each
// delete entry has to accept that its scene does not exist.
const std::vector<std::string> kDestroyAll = {"delete game", "delete title", "delete loading", "delete ending",
                                              "delete replay"};

// Each row performs one switch from a given scene. A request may be only a step: SCENE_NEW_GAME
// from SCENE_GAME deletes the game, selects the start stage, creates a game with mode 0 and ends
// in SCENE_GAME, not in the requested value. Rows with an empty call list still change the scene
// number, even for a value such as 99.
TEST_F(SceneTest, SwitchTable) {
    struct Case {
        int32_t from;
        int32_t request;
        std::vector<std::string> calls;
        // Expected in both the current and the requested scene, so a finished switch leaves no
        // request pending.
        int32_t sceneAfter;
        int32_t result;
    };
    const Case cases[] = {
        {SCENE_NONE, SCENE_START, {"create loading"}, SCENE_LOADING, CHAIN_NEXT},
        {SCENE_LOADING, SCENE_TITLE, {"create title"}, SCENE_TITLE, CHAIN_NEXT},
        {SCENE_GAME, SCENE_TITLE, {"delete game", "create title"}, SCENE_TITLE, CHAIN_NEXT},
        {SCENE_ENDING, SCENE_TITLE, {"delete ending", "create title"}, SCENE_TITLE, CHAIN_NEXT},
        {SCENE_NAME_ENTRY, SCENE_TITLE, {}, SCENE_TITLE, CHAIN_NEXT},
        {SCENE_TITLE, SCENE_GAME, {"delete title", "create game 0 fresh"}, SCENE_GAME, CHAIN_NEXT},
        {SCENE_LOADING, SCENE_GAME, {}, SCENE_GAME, CHAIN_NEXT},
        {SCENE_GAME, SCENE_NEW_GAME, {"delete game", "start stage", "create game 0 fresh"}, SCENE_GAME, CHAIN_NEXT},
        {SCENE_GAME, SCENE_REPLAY_START, {"delete game", "start stage", "create game 1 fresh"}, SCENE_GAME,
         CHAIN_NEXT},
        {SCENE_GAME, SCENE_NEXT_STAGE, {"delete game", "create game 1 next"}, SCENE_GAME, CHAIN_NEXT},
        {SCENE_TITLE, SCENE_REPLAY_FROM_TITLE, {"delete title", "create game 1 fresh"}, SCENE_GAME, CHAIN_NEXT},
        {SCENE_GAME, SCENE_CONTINUE, {"delete game", "create game 0 fresh"}, SCENE_GAME, CHAIN_NEXT},
        {SCENE_GAME, SCENE_ENDING, {"delete game", "create ending"}, SCENE_ENDING, CHAIN_NEXT},
        {SCENE_GAME, SCENE_NAME_ENTRY, {"delete game", "create title"}, SCENE_TITLE, CHAIN_NEXT},
        {SCENE_ENDING, SCENE_NAME_ENTRY, {"delete ending", "create title"}, SCENE_TITLE, CHAIN_NEXT},
        {SCENE_TITLE, SCENE_NAME_ENTRY, {}, SCENE_NAME_ENTRY, CHAIN_NEXT},
        {SCENE_TITLE, SCENE_QUIT, kDestroyAll, SCENE_QUIT, CHAIN_QUIT},
        {SCENE_GAME, SCENE_RESTART, kDestroyAll, SCENE_RESTART, CHAIN_RESTART},
        {SCENE_TITLE, 2, {}, 2, CHAIN_NEXT},
        {SCENE_TITLE, 99, {}, 99, CHAIN_NEXT},
        {SCENE_GAME, SCENE_GAME, {}, SCENE_GAME, CHAIN_NEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.request);
        g_calls.clear();
        // The replay query answers 1 in every row, so the rows expecting "create game 0" show that
        // those requests do not pass its answer on.
        g_replayMode = 1;
        g_titleReturn = 0;
        g_mother.m_scene = c.from;
        // A marker, like the clear colour below: the checks after the switch fail if either value
        // was left untouched.
        g_mother.m_previousScene = 55;
        g_mother.m_requestedScene = c.request;
        g_mother.m_clearColor = 0x12345678;
        EXPECT_EQ(supervisor::switchScene(), c.result);
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(g_mother.m_scene, c.sceneAfter);
        EXPECT_EQ(g_mother.m_requestedScene, c.sceneAfter);
        // In the row from SCENE_GAME to SCENE_GAME nothing changes, so these two values are not
        // checked there.
        if (c.from != c.request) {
            EXPECT_EQ(g_mother.m_previousScene, c.from);
            EXPECT_EQ(g_mother.m_clearColor, 0xFF000000u);
        }
        // Name entry from the game or the ending goes through the title and leaves 3 here. From
        // the title itself it creates nothing and the value stays 0.
        EXPECT_EQ(g_titleReturn, c.from != SCENE_TITLE && c.request == SCENE_NAME_ENTRY ? 3 : 0);
    }
}

// A null loading screen turns the start into a quit within the same call, so the caller gets
// CHAIN_QUIT without a second pass.
TEST_F(SceneTest, FailedLoadingScreenQuitsThroughSceneThree) {
    g_loadingFails = true;
    // Starts nonzero so that the final 0 proves the quit path reset it.
    g_window.m_pacingClass = 2;
    g_mother.m_scene = SCENE_NONE;
    g_mother.m_requestedScene = SCENE_START;
    EXPECT_EQ(supervisor::switchScene(), CHAIN_QUIT);
    std::vector<std::string> expected = {"create loading"};
    expected.insert(expected.end(), kDestroyAll.begin(), kDestroyAll.end());
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(g_mother.m_scene, SCENE_QUIT);
    EXPECT_EQ(g_window.m_pacingClass, 0);
}

// With nothing in the table, a start request ends just as a failed loading screen does, in a
// single call.
TEST_F(SceneTest, EmptyTableQuitsAtOnce) {
    g_sceneTable = {};
    g_mother.m_scene = SCENE_NONE;
    g_mother.m_requestedScene = SCENE_START;
    EXPECT_EQ(supervisor::switchScene(), CHAIN_QUIT);
    EXPECT_EQ(g_mother.m_scene, SCENE_QUIT);
}

TEST_F(SceneTest, RegisterChainRunsTheStartUpAndTheFirstPassCreatesTheLoadingScreen) {
    // The start-up callback starts the sound-effect preload thread, which
    // logs beside this thread: the locks are live, as in the program.
    g_mother.initLocks();
    ASSERT_EQ(supervisor::registerChain(), 0);
    // Registration only leaves a request behind. The scene stays SCENE_NONE until the first calc
    // pass below performs the switch.
    EXPECT_EQ(g_mother.m_scene, SCENE_NONE);
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_START);
    EXPECT_EQ(g_mother.m_clearColor, 0xFF000000u);
    EXPECT_EQ(g_mother.m_cameras[0].m_viewport, (platform::Viewport{32, 16, 384, 448, 0.0f, 1.0f}));
    // This viewport surrounds the first one with 19 pixels on the left and right and 16 above and
    // below: 32 - 19 = 13 and 384 + 38 = 422, 16 - 16 = 0 and 448 + 32 = 480.
    EXPECT_EQ(g_mother.m_cameras[2].m_viewport, (platform::Viewport{13, 0, 422, 480, 0.0f, 1.0f}));
    for (SprtInf* s : g_mother.m_composeSprt) EXPECT_NE(s, nullptr);
    // No archive here: the data-version check logs its error and start-up
    // goes on.
    EXPECT_NE(logText().find("error : Data file is missing.\r\n"), std::string::npos);

    std::vector<int32_t> drawOrder;
    for (funcChainNode* n = g_funcCtrl->m_drawRoot.m_node.m_next; n; n = n->m_next)
        drawOrder.push_back(n->m_task->m_priority);
    // The supervisor's eight passes and the frame-rate counter's at 62.
    EXPECT_EQ(drawOrder, (std::vector<int32_t>{1, 12, 14, 37, 39, 48, 49, 62, 71}));

    EXPECT_EQ(g_funcCtrl->runCalcChain(), 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"create loading"});
    EXPECT_EQ(g_mother.m_scene, SCENE_LOADING);
    // Nine tasks run, one for each priority in the list above.
    EXPECT_EQ(g_funcCtrl->runDrawChain(), 9);
    supervisor::shutdown();
    for (SprtInf* s : g_mother.m_composeSprt) EXPECT_EQ(s, nullptr);
    // The threads are stopped and waited for before the locks go, because a thread that still logs
    // would use a deleted lock.
    g_soundCtrl.stopThreads();
    g_soundCtrl.waitThread();
    g_mother.deleteLocks();
}

// The close flag is set once and must survive the pass in which the loader is running. The second
// pass acts on it as soon as m_running is 0.
TEST_F(SceneTest, CloseRequestWaitsForTheStageLoader) {
    g_mother.m_scene = SCENE_GAME;
    g_mother.m_requestedScene = SCENE_GAME;
    g_mother.setFlag(MOTHER_CLOSE_REQUEST);
    g_mother.m_subThread.m_running = 1;
    EXPECT_EQ(supervisor::calcMain(), CHAIN_NEXT);
    EXPECT_EQ(g_mother.m_scene, SCENE_GAME);
    g_mother.m_subThread.m_running = 0;
    EXPECT_EQ(supervisor::calcMain(), CHAIN_QUIT);
    EXPECT_EQ(g_mother.m_scene, SCENE_QUIT);
}

TEST_F(SceneTest, VideoModeKeyCyclesTheModesExceptRightAfterAReset) {
    FocusedKeyboard keys;
    // Scene and request are equal, so no scene change is pending while the key is tested.
    g_mother.m_scene = SCENE_TITLE;
    g_mother.m_requestedScene = SCENE_TITLE;
    g_window.setVideoMode(VIDEO_WINDOW_1280);
    g_window.m_resetCountdown = 10;
    // The ninth frame after a reset still ignores the key; the tenth takes it.
    for (int frame = 1; frame <= 10; ++frame) {
        // Frame 10 releases the key again, which makes the press after the loop a new one and not
        // a continued hold.
        keys.hold(frame == 9 ? std::vector<uint8_t>{platform::vkey::F10} : std::vector<uint8_t>{});
        supervisor::calcMain();
    }
    EXPECT_EQ(g_window.m_modeFlags & WMODE_CHANGE_PENDING, 0u);
    EXPECT_EQ(g_window.m_resetCountdown, 0u);
    keys.hold({platform::vkey::F10});
    supervisor::calcMain();
    EXPECT_EQ(g_window.videoMode(), VIDEO_FULL_SCREEN);
    EXPECT_NE(g_window.m_modeFlags & WMODE_CHANGE_PENDING, 0u);
    // Held down it counts once; pressed again it goes on to the next mode.
    supervisor::calcMain();
    EXPECT_EQ(g_window.videoMode(), VIDEO_FULL_SCREEN);
    keys.hold({});
    supervisor::calcMain();
    keys.hold({platform::vkey::F10});
    supervisor::calcMain();
    // From the 1280 window the first press gave full screen; the second wraps round to the 640
    // window.
    EXPECT_EQ(g_window.videoMode(), VIDEO_WINDOW_640);
}

}  // namespace
}  // namespace enginetest
