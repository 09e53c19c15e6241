/*
 * Fills the table through which the scene switch creates and deletes the loading screen, title,
 * game and ending, so its callers need no headers of those objects; the replay's deletion also
 * goes through the game object.
 */
#include "game/scene.hpp"

#include "game/loading.hpp"
#include "game/menu/ending.hpp"
#include "game/menu/title.hpp"
#include "game/play/game.hpp"

// Each scene object's own code fills its entries.
SceneTableInf g_sceneTable = {
    .createLoading = LoadingInf::create,
    .deleteLoading = LoadingInf::deleteGlobal,
    .createTitle = TitleInf::createScene,
    .deleteTitle = TitleInf::deleteScene,
    .createGame = GameInf::createScene,
    .deleteGame = GameInf::deleteScene,
    .gameReplayMode = GameInf::sceneReplayMode,
    .selectStartStage = GameInf::selectStartStage,
    .createEnding = EndingInf::createScene,
    .deleteEnding = EndingInf::deleteScene,
    .deleteReplay = GameInf::deleteReplay,
};

int32_t g_titleReturn = 0;
