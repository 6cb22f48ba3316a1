/*
 * Loads the game or the menu key-code mapping from the controllers loader, for the controller
 * index stored under kCurrentController.
 */
#include "ControllerKeys.h"

#include "AppBridge.h"
#include "ControllersManager.h"
#include "settings_keys.h"

namespace InGameKeys {

namespace {
// Read on every call, so a controller chosen in settings applies from the next load.
int currentController() { return userDefaultsGetInt(settings::kCurrentController.name); }
}  // namespace

void loadGameKeycodes() { ControllersLoader::getInstance().loadGameKeycodes(currentController()); }
void loadMenuKeycodes() { ControllersLoader::getInstance().loadMenuKeycodes(currentController()); }

}  // namespace InGameKeys
