#include "game/scene.hpp"

#include "game/loading.hpp"

// The scene objects that exist fill their entries; the others stay empty.
SceneTableInf g_sceneTable = {
    .createLoading = LoadingInf::create,
    .deleteLoading = LoadingInf::deleteGlobal,
    .createTitle = nullptr,
    .deleteTitle = nullptr,
    .createGame = nullptr,
    .deleteGame = nullptr,
    .gameReplayMode = nullptr,
    .selectStartStage = nullptr,
    .createEnding = nullptr,
    .deleteEnding = nullptr,
    .deleteReplay = nullptr,
};

int32_t g_titleReturn = 0;
