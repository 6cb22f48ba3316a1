/*
 * Sets the manager's controller 1 on, then turns the external controller off.
 */
#include "TouchController.h"

#include "ControllersManager.h"

void useTouchControlsForPlayerOne() {
  ControllersManager::getInstance()->setController(1, true);
  ControllersManager::getInstance()->setExternalController(false);
}
