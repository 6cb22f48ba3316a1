/*
 * Registers the menu scenes' creators with SceneFactory and keeps two pieces of shared state. The
 * first is the mode-selection creator, which install sets and setSelectModeScreen may replace
 * later. The second is the start-failed flag, read through startFailed.
 */
#include "MenuScenes.h"

#include "IntroScene.h"
#include "MissionSelect.h"
#include "MultiplayerLobby.h"
#include "NewSelectMode.h"
#include "PlayerSelect.h"
#include "MainMenu.h"
#include "SplashScreen.h"
#include "TapToStart.h"
#include "sgLog.h"

namespace MenuScenes {

namespace {
SceneFactory::Creator& selectMode() {
  // A function-local static is constructed on first use, so it exists whenever setSelectModeScreen
  // or createSelectModeScreen runs.
  static SceneFactory::Creator creator;
  return creator;
}
bool g_startFailed = false;

sg2d::SGScene* fromCreator(const SceneFactory::Creator& creator, const char* what) {
  // An empty creator and a creator that returns null both log and give null.
  sg2d::SGScene* scene = creator ? creator() : nullptr;
  if (scene == nullptr) sg2d::sgLog("MenuScenes: no %s screen in this build", what);
  return scene;
}
}  // namespace

void install() {
  SceneFactory::installScene(kSceneIntro, [] { return IntroScene::scene(); });
  SceneFactory::installScene(kSceneTapToStart, [] { return TapToStart::scene(); });
  SceneFactory::installScene(kSceneMainMenu, [] { return MainMenu::scene(); });
  SceneFactory::installScene(kScenePlayerSelect, [] { return PlayerSelect::scene(); });
  SceneFactory::installScene(kSceneMissionSelect, [] { return MissionSelect::scene(); });
  SceneFactory::installScene(kSceneMultiplayerLobby, [] { return MultiplayerLobby::scene(); });
  // Later calls to setSelectModeScreen override this creator.
  setSelectModeScreen([] { return NewSelectMode::scene(); });
}

sg2d::SGScene* firstScene() { return SplashScreen::scene(); }

void setSelectModeScreen(SceneFactory::Creator creator) { selectMode() = std::move(creator); }
sg2d::SGScene* createSelectModeScreen() { return fromCreator(selectMode(), "mode selection"); }

bool startFailed() { return g_startFailed; }
void setStartFailed(bool failed) { g_startFailed = failed; }

}  // namespace MenuScenes
