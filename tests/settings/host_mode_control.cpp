/*
 * Passes a test's mode straight to the GameManager singleton's setMode.
 */
#include "host_mode_control.h"

#include "GameManager.h"

void setEmulationModeForTest(int mode) { GameManager::getInstance()->setMode(mode); }
