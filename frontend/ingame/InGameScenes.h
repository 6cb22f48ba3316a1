// Installs the in-game scenes into the scene factory (the game and the resumed game), and holds the one
// screen they lead to that is built elsewhere: the achievements and high-score screen.
#pragma once

#include "SceneFactory.h"

namespace InGameScenes {
void install();
// The achievements and high-score screen's creator; null (the default) means this build has none.
void setAchievementsScreen(SceneFactory::Creator creator);
sg2d::SGScene* createAchievementsScreen();
// A single-player arcade game without the selection screens (tests, benchmarks): boots the title's ROM set,
// sets up the game (first stage, the stored difficulty, the first ship) and gives the game scene; null
// (logged) when the set does not boot.
sg2d::SGScene* startSinglePlayerArcade();
}  // namespace InGameScenes
