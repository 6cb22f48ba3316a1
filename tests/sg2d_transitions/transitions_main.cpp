// The transition tests install the render hooks and the action manager before any test makes the director,
// as the application's start-up does.
#include <gtest/gtest.h>

#include "SGActionManager.h"
#include "SGRenderHooks.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    sg2d::sgInstallRenderHooks();
    sg2d::sgRegisterActionManager();
    return RUN_ALL_TESTS();
}
