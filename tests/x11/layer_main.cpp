/*
 * Runs the tests with the shared X server as GoogleTest's global environment.
 */
#include <gtest/gtest.h>

#include "tests/x11/layer_harness.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vorntest::SharedServerEnvironment());
    return RUN_ALL_TESTS();
}
