#pragma once
// The scene objects' entries for the scene switch: how the loading screen,
// the title, the game and the ending are created and deleted. Each scene
// object fills its own entries. A creation without an entry fails; a
// deletion without one has nothing to delete.

#include <cstdint>

struct LoadingInf;

struct SceneTableInf {
    LoadingInf* (*createLoading)();  // none on failure
    void (*deleteLoading)();
    int32_t (*createTitle)();  // 0, or -1 on failure
    void (*deleteTitle)();
    // replayMode 1 plays a replay back.
    int32_t (*createGame)(int32_t replayMode);
    void (*deleteGame)();
    // The replay mode of the game object there is (0 without one).
    int32_t (*gameReplayMode)();
    // The game state's stage becomes its start stage, with that stage's row
    // of the stage table.
    void (*selectStartStage)();
    int32_t (*createEnding)();
    void (*deleteEnding)();
    void (*deleteReplay)();
};

extern SceneTableInf g_sceneTable;

// How the title opens: 0 after the loading screen, 1 the main menu, 2 back
// from a replay of the replay menu, 3 at the score name entry.
extern int32_t g_titleReturn;
