/*
 * Forwards to the host singleton; a null host reads as idle.
 */
#include "HostMode.h"

#include "GameManager.h"

GameManager* emulationHost() { return GameManager::getInstance(); }

int emulationMode(const GameManager* host) { return host != nullptr ? host->getMode() : GameManager::kIdle; }
