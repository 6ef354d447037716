// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// Strips GoogleTest's own flags from argv, prepares the environment, then runs the tests.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    SetUpTestEnvironment();
    return RUN_ALL_TESTS();
}
