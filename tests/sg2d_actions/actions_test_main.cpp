// The actions tests install the action manager before any test makes the director, as the application does.
#include <gtest/gtest.h>

#include "SGActionManager.h"

int main(int argc, char** argv) {
    sg2d::sgRegisterActionManager();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
