// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildTestRun.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

// Starts this same executable again with a filter for one test, then turns its exit status, exit
// code and output into expectations of the calling test.
void RunTestInChild(const QString& test, const QProcessEnvironment& environment, const QStringList& launcher)
{
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QStringList command = launcher;
    command << self << QStringLiteral("--gtest_filter=") + test;
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // start() takes the list by reference, so it sees it without the program that takeFirst()
    // removed.
    child.start(command.takeFirst(), command);
    if (!child.waitForStarted() || !child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the child run of " << test.toStdString() << " did not finish";
        return;
    }
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches nothing, or a skipped test, also exits with 0, so the count is checked
    // too.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << "the child run of " << test.toStdString() << ":\n"
                                                          << output.toStdString();
}
