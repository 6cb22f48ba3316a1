#include "InGameScenes.h"

#include "AppBridge.h"
#include "EmuCommands.h"
#include "EmuScene.h"
#include "settings_keys.h"
#include "sgLog.h"

namespace InGameScenes {

namespace {
SceneFactory::Creator& achievementsScreen() {
  static SceneFactory::Creator creator;
  return creator;
}
}  // namespace

void install() {
  // The factory hands the same creator the resumed game (15).
  SceneFactory::installScene(kSceneGame, [] { return EmuScene::scene(); });
}

void setAchievementsScreen(SceneFactory::Creator creator) { achievementsScreen() = std::move(creator); }

sg2d::SGScene* createAchievementsScreen() {
  sg2d::SGScene* scene = achievementsScreen() ? achievementsScreen()() : nullptr;
  if (scene == nullptr) sg2d::sgLog("InGameScenes: no achievements screen in this build");
  return scene;
}

sg2d::SGScene* startSinglePlayerArcade() {
  if (!SceneFactory::bootTitleRomSet()) return nullptr;
  // The emulation thread runs these in order: the session's reset comes before the choices.
  postEmulatorStartSinglePlayerCmd();
  userDefaultsSetBool(settings::kIsHighScoreEnabled.name, true);
  postEmulatorStageSelectCmd(0);
  int difficulty = userDefaultsGetIntOr(settings::kDifficulty.name, 2);
  if (difficulty < 1 || difficulty > 4) difficulty = 2;
  postEmulatorSetDifficultyCmd(difficulty - 1);
  postEmulatorCharacterSelectCmd(0, true, false, 1);
  return SceneFactory::createScene(kSceneGame);
}

}  // namespace InGameScenes
