// Kept apart: the settings' singleton template and the host's share a name.
#include "ControllersManager.h"
#include "SGGameLayer.h"

int SGGameLayer::controllerKind() { return ControllersManager::getInstance()->getControllerKind(); }
