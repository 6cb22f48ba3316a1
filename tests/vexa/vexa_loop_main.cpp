// main of the suites that boot the machine: a global environment sets up the frame loop once.
#include <gtest/gtest.h>

#include "vexa_test_util.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vexatest::LoopInitEnvironment);
  return RUN_ALL_TESTS();
}
