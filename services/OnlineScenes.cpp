/*
 * Registers the scene builders: the Game Center section with the factory, and the achievements
 * screen for the in-game scenes.
 */
#include "OnlineScenes.h"

#include "AchievementsScreen.h"
#include "GameCenterSection.h"
#include "InGameScenes.h"
#include "SceneFactory.h"

namespace OnlineScenes {

void install() {
  SceneFactory::installScene(kSceneGameCenter, [] { return GameCenterSection::scene(); });
  InGameScenes::setAchievementsScreen([] { return AchievementsScreen::scene(); });
}

}  // namespace OnlineScenes
