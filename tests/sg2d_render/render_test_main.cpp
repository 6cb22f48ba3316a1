// The rendering tests install the director's hooks the way the application start-up does.
#include <gtest/gtest.h>

#include "SGRenderHooks.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    sg2d::sgInstallRenderHooks();
    return RUN_ALL_TESTS();
}
