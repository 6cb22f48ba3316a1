// The game layer's tests start the engine the way the application does, and end the emulation thread
// the host started before the program ends.
#include <gtest/gtest.h>

#include "GameManager.h"
#include "SGActionManager.h"
#include "SGRenderHooks.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  sg2d::sgInstallRenderHooks();
  sg2d::sgRegisterActionManager();
  const int result = RUN_ALL_TESTS();
  GameManager::getInstance()->stopEmulationThread();
  return result;
}
