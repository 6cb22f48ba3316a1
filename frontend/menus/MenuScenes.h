// Installs the menu scenes into the scene factory under their scene ids, gives the first scene of every start
// (the splash), and holds the screen the main menu opens that has no scene id of its own.
#pragma once

#include "SceneFactory.h"

namespace MenuScenes {
void install();
// The splash scene; every start begins there.
sg2d::SGScene* firstScene();

// The mode selection that single play opens; a null creator (the default) means this build has none, and
// the main menu then stays where it is.
void setSelectModeScreen(SceneFactory::Creator creator);
sg2d::SGScene* createSelectModeScreen();

// True once the way from the splash to the intro found no screen: the ROM set did not boot. The splash then
// ends the program in order, and main reports the failure.
bool startFailed();
void setStartFailed(bool failed);
}  // namespace MenuScenes
