// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DescriptorBudget.h"
#include "platform/vcl/Application.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

// RaiseDescriptorLimit() comes before the application objects; these are locals of main, so they
// exist throughout all tests and go in reverse order.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    SetUpTestEnvironment();
    // As the program starts.
    RaiseDescriptorLimit();
    QApplication qt(argc, argv);
    TApplication application;
    return RUN_ALL_TESTS();
}
