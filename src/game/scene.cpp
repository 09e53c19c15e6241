#include "game/scene.hpp"

#include "game/loading.hpp"
#include "game/menu/title.hpp"
#include "game/play/game.hpp"

// The scene objects that exist fill their entries; the others stay empty.
SceneTableInf g_sceneTable = {
    .createLoading = LoadingInf::create,
    .deleteLoading = LoadingInf::deleteGlobal,
    .createTitle = TitleInf::createScene,
    .deleteTitle = TitleInf::deleteScene,
    .createGame = GameInf::createScene,
    .deleteGame = GameInf::deleteScene,
    .gameReplayMode = GameInf::sceneReplayMode,
    .selectStartStage = GameInf::selectStartStage,
    .createEnding = nullptr,
    .deleteEnding = nullptr,
    .deleteReplay = GameInf::deleteReplay,
};

int32_t g_titleReturn = 0;
