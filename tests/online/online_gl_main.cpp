// The online screens' GL tests start the engine the way the application does: render hooks and the action
// manager before any director exists.
#include <gtest/gtest.h>

#include "SGActionManager.h"
#include "SGRenderHooks.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  sg2d::sgInstallRenderHooks();
  sg2d::sgRegisterActionManager();
  return RUN_ALL_TESTS();
}
