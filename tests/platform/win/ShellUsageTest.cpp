// SPDX-License-Identifier: GPL-3.0-or-later
// The usage count of launched programs, and that none stays a zombie.
#include "ShellSupport.h"

#include "platform/win/LaunchCommand.h"
#include "platform/win/LaunchModule.h"
#include "platform/win/LaunchProcess.h"
#include "platform/win/ModuleUsage.h"
#include "support/TempTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace shelltest;

namespace {

bool usageBecomes(quintptr instance, int count)
{
    return WaitUntil([&] { return GetModuleUsage(instance) == count; });
}

TEST(GetModuleUsage, ErrorCodesAndUnknownInstancesAreUnused)
{
    for (quintptr code = 0; code <= 32; ++code)
        EXPECT_EQ(GetModuleUsage(code), 0) << code;
    EXPECT_EQ(GetModuleUsage(quintptr(1) << 40), 0);
}

TEST(GetModuleUsage, CountsEveryCopyOfTheProgramUntilItEnds)
{
    Records records;
    TempTree tree;
    const quintptr instance = StartLaunch(ProgramCommand(ViewerProgram(), "/doc.txt"), tree.rootBytes());
    ASSERT_GT(instance, 32u);
    ASSERT_TRUE(records.waitForCount(1));
    const pid_t ours = records.pids().value(0);
    EXPECT_EQ(GetModuleUsage(instance), 1);

    // A copy that someone else started counts as well.
    const pid_t foreign = StartForeign({ViewerProgram()});
    ASSERT_GT(foreign, 0);
    ASSERT_TRUE(records.waitForCount(2));
    EXPECT_EQ(GetModuleUsage(instance), 2);
    // Another program with ours as its document is no copy of it.
    const pid_t other = StartForeign({"tail", "-f", ViewerProgram()});
    ASSERT_GT(other, 0);
    EXPECT_EQ(GetModuleUsage(instance), 2);
    KillForeign(other);

    // Our instance ends first: the count stays up for the foreign copy.
    records.stop(ours);
    EXPECT_TRUE(usageBecomes(instance, 1));
    records.stop(foreign);
    ReapForeign(foreign);
    EXPECT_TRUE(usageBecomes(instance, 0));
    EXPECT_TRUE(WaitUntil([] { return ZombieChildren().isEmpty(); })) << ZombieChildren().size();
}

TEST(GetModuleUsage, TwoLaunchesOfOneProgramShareTheCount)
{
    Records records;
    TempTree tree;
    const quintptr first = StartLaunch(ProgramCommand(ViewerProgram(), "/a.txt"), tree.rootBytes());
    const quintptr second = StartLaunch(ProgramCommand(ViewerProgram(), "/b.txt"), tree.rootBytes());
    ASSERT_GT(first, 32u);
    ASSERT_GT(second, 32u);
    EXPECT_NE(first, second);
    ASSERT_TRUE(records.waitForCount(2));
    EXPECT_EQ(GetModuleUsage(first), 2);
    EXPECT_EQ(GetModuleUsage(second), 2);

    pid_t secondPid = 0;
    for (const pid_t pid : records.pids()) {
        if (records.arguments(pid).value(1) == "/b.txt")
            secondPid = pid;
    }
    ASSERT_NE(secondPid, 0);
    records.stop(secondPid);
    EXPECT_TRUE(usageBecomes(first, 1));
    EXPECT_EQ(GetModuleUsage(second), 1);
    records.stopAll();
    EXPECT_TRUE(usageBecomes(first, 0));
    EXPECT_EQ(GetModuleUsage(second), 0);
    EXPECT_TRUE(WaitUntil([] { return ZombieChildren().isEmpty(); }));
}

TEST(GetModuleUsage, AScriptCountsByItsInterpreterRunningIt)
{
    Records records;
    TempTree tree;
    const quintptr instance = StartLaunch(ProgramCommand(ScriptViewer(), "/doc.txt"), tree.rootBytes());
    ASSERT_GT(instance, 32u);
    ASSERT_TRUE(records.waitForCount(1));
    EXPECT_EQ(GetModuleUsage(instance), 1);

    // Started as a program and through its interpreter by hand: two copies.
    const pid_t direct = StartForeign({ScriptViewer()});
    const pid_t byHand = StartForeign({"sh", ScriptViewer()});
    ASSERT_GT(direct, 0);
    ASSERT_GT(byHand, 0);
    ASSERT_TRUE(records.waitForCount(3));
    EXPECT_EQ(GetModuleUsage(instance), 3);
    // Neither another shell's work nor a program that only names the script
    // runs it.
    const pid_t otherShell = StartForeign({"sh", "-c", "sleep 30", ScriptViewer()});
    const pid_t naming = StartForeign({"tail", "-f", ScriptViewer()});
    ASSERT_GT(otherShell, 0);
    ASSERT_GT(naming, 0);
    EXPECT_EQ(GetModuleUsage(instance), 3);
    KillForeign(otherShell);
    KillForeign(naming);

    records.stopAll();
    ReapForeign(direct);
    ReapForeign(byHand);
    EXPECT_TRUE(usageBecomes(instance, 0));
    EXPECT_TRUE(WaitUntil([] { return ZombieChildren().isEmpty(); }));
}

TEST(GetModuleUsage, AScriptsSubshellIsPartOfItsCopyUntilThatCopyEnds)
{
    TempTree tree;
    const QByteArray script = tree.rootBytes() + "/forks";
    const QByteArray started = tree.rootBytes() + "/started";
    // A subshell that outlives the command it came from, and a loop in it
    // that forks a command every few milliseconds.
    WriteExecutable(script, "#!/bin/sh\n( while :; do sleep 0.01; done ) &\necho > \"$1\"\nwait\n");
    const ProgramModule module = ModuleOfFile(script);
    const pid_t copy = StartForeign({"sh", script, started});
    ASSERT_GT(copy, 0);
    // Whatever fails below, nothing of the copy outlives the test.
    const std::shared_ptr<void> endGroup(nullptr, [copy](void*) { ::kill(-copy, SIGKILL); });
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(QFile::decodeName(started)); }));

    // The subshell and its forks all belong to the one copy.
    for (int look = 0; look < 50; ++look)
        ASSERT_EQ(ProcessesRunning(module), QList<pid_t>{copy}) << "look " << look;

    // Once the copy has ended, what it left running is a copy of its own.
    ::kill(copy, SIGTERM);
    ReapForeign(copy);
    const QList<pid_t> left = ProcessesRunning(module);
    ASSERT_EQ(left.size(), 1);
    EXPECT_NE(left[0], copy);
    ::kill(-copy, SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesRunning(module).isEmpty(); }));
}

TEST(GetModuleUsage, ADesktopEntryCountsTheProgramOfItsExecLine)
{
    Records records;
    const quintptr instance = StartLaunch(DesktopEntryCommand(ViewerEntry(), "/doc.txt"), ApplicationsDir());
    ASSERT_GT(instance, 32u);
    ASSERT_TRUE(records.waitForCount(1));
    EXPECT_EQ(GetModuleUsage(instance), 1);
    const pid_t foreign = StartForeign({ViewerProgram()});
    ASSERT_TRUE(records.waitForCount(2));
    EXPECT_EQ(GetModuleUsage(instance), 2);
    records.stopAll();
    ReapForeign(foreign);
    EXPECT_TRUE(usageBecomes(instance, 0));
}

TEST(GetModuleUsage, AProgramThatReplacesItselfCountsWhileItRuns)
{
    // A wrapper script that hands over to another program: its own process
    // stays the launched instance and keeps the count up.
    Records records;
    TempTree tree;
    const QByteArray wrapper = tree.rootBytes() + "/wrapper";
    WriteExecutable(wrapper, "#!/bin/sh\nexec \"" + ViewerProgram() + "\" \"$@\"\n");
    const quintptr instance = StartLaunch(ProgramCommand(wrapper, "/doc.txt"), tree.rootBytes());
    ASSERT_GT(instance, 32u);
    ASSERT_TRUE(records.waitForCount(1));
    EXPECT_EQ(GetModuleUsage(instance), 1);
    records.stopAll();
    EXPECT_TRUE(usageBecomes(instance, 0));
    EXPECT_TRUE(WaitUntil([] { return ZombieChildren().isEmpty(); }));
}

} // namespace
