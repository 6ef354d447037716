// SPDX-License-Identifier: GPL-3.0-or-later
// The switch that keeps GTK's own accessibility bridge off holds only while
// Qt starts: programs opened later get the environment as it was.
#include "platform/vcl/Display.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenDisplay, LeavesTheGtkBridgeSwitchAsItFoundIt)
{
    const struct {
        const char* why;
        const char* before;  // nullptr: not set
    } cases[] = {{"not set", nullptr}, {"set to 0 by the user", "0"}, {"set to 1 by the user", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.before)
            qputenv("NO_AT_BRIDGE", c.before);
        else
            qunsetenv("NO_AT_BRIDGE");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int argc = 1;
        char name[] = "quendrix";
        char* argv[] = {name, nullptr};
        {
            const auto qt = OpenDisplay(argc, argv);
            ASSERT_NE(qt, nullptr);
            EXPECT_EQ(qEnvironmentVariableIsSet("NO_AT_BRIDGE"), c.before != nullptr);
            EXPECT_EQ(qgetenv("NO_AT_BRIDGE"), QByteArray(c.before));
        }
    }
    qunsetenv("NO_AT_BRIDGE");
    qunsetenv("QT_QPA_PLATFORM");
}

} // namespace
