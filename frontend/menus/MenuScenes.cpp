#include "MenuScenes.h"

#include "MissionSelect.h"
#include "MultiplayerLobby.h"
#include "PlayerSelect.h"
#include "SceneFactory.h"

namespace MenuScenes {

void install() {
  SceneFactory::installScene(kScenePlayerSelect, [] { return PlayerSelect::scene(); });
  SceneFactory::installScene(kSceneMissionSelect, [] { return MissionSelect::scene(); });
  SceneFactory::installScene(kSceneMultiplayerLobby, [] { return MultiplayerLobby::scene(); });
}

}  // namespace MenuScenes
