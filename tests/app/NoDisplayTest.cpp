// SPDX-License-Identifier: GPL-3.0-or-later
// The program started where no display can be reached.
#include "platform/vcl/Display.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Starts the real program as a child process, once for each environment without a usable display,
// and expects a normal exit with code 1, the message on standard error and nothing on standard
// output.
TEST(NoDisplay, SaysSoInOneLineAndEndsWithExitCodeOne)
{
    const struct {
        const char* why;
        const char* platform;  // nullptr: Qt's own choice
        const char* display;   // nullptr: none set
    } cases[] = {
        {"no display named", nullptr, nullptr},
        {"an X display that does not answer", "xcb", ":4711"},
        {"a platform that does not exist", "gibtsnicht", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removed first, so that the display of the session running the tests does not leak into a
        // case.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (c.platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUENDRIX_PROGRAM), {});
        // The checks below need a finished process, so a timeout after 30 seconds ends the test
        // here.
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        // Compared whole: one extra warning line from Qt would fail the case.
        EXPECT_EQ(program.readAllStandardError(), QByteArray(NoDisplayMessage) + '\n');
        EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
    }
}

} // namespace
