// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/CurrentDir.h"

#include "DriveSetting.h"
#include "platform/rtl/IoError.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

namespace {
// Runs ChDir against a small tree on disk, with c: at its root, d: at its "other" folder and m: at
// a folder that does not exist. After a change the tests compare the current drive, the directory
// kept for each drive and the working directory of the process, which have to move together. A
// refused change has to leave them all as they were, which Take() and ErrorOf() check between
// them.
class CurrentDirTest : public ::testing::Test {
protected:
    CurrentDirTest()
    {
        tree.file(QStringLiteral("Users/Me/Documents/Report.TXT"));
        tree.file(QStringLiteral("Users/Me/Quendrix.txt"), "*.doc\n");
        tree.file(QStringLiteral("Users/plain-file"));
        tree.dir(QStringLiteral("other/Sub/Deeper"));
        root = tree.rootBytes();
        setting = std::make_unique<DriveSetting>("c=" + root + ";d=" + root + "/other;m=" + root + "/missing",
                                                 root + "/Users");
    }

    // Everything a failed change must leave as it was.
    struct Snapshot {
        QString current;
        QChar drive;
        QString c, d, m;
        QByteArray process;
        // Compares member by member, so a field added here is checked without further code,
        // provided Take() fills it in the same order.
        bool operator==(const Snapshot&) const = default;
    };
    static Snapshot Take()
    {
        return {GetCurrentDir(), CurrentDrive(), CurrentDirOf(u'c'), CurrentDirOf(u'd'), CurrentDirOf(u'm'),
                WorkingDirectoryNow()};
    }

    TempTree tree;
    QByteArray root;
    // Declared last and so destroyed first, before the tree that its drives point into.
    std::unique_ptr<DriveSetting> setting;
};

// Gives 0 when the change succeeds; an exception of another type passes through and fails the
// test.
int ErrorOf(const QString& path)
{
    try {
        ChDir(path);
    } catch (const EInOutError& e) {
        return e.ErrorCode;
    }
    return 0;
}
}

TEST_F(CurrentDirTest, StartsInTheProcessesWorkingDirectory)
{
    EXPECT_EQ(CurrentDrive(), QLatin1Char('c'));
    EXPECT_EQ(GetCurrentDir(), QStringLiteral("c:\\Users"));
    // A drive not yet visited is at its root; its letter may be given in either case, and a letter
    // without a drive gives an empty string.
    EXPECT_EQ(CurrentDirOf(u'd'), QStringLiteral("d:\\"));
    EXPECT_EQ(CurrentDirOf(u'D'), QStringLiteral("d:\\"));
    EXPECT_EQ(CurrentDirOf(u'q'), QString());
}

TEST_F(CurrentDirTest, OutsideEveryDriveStartsAtTheFirstDrivesRoot)
{
    // The starting directory lies above both drives' folders, so no drive path can name it. c:
    // becomes current at its root, and the process is moved there as well.
    const DriveSetting inner("c=" + root + "/Users/Me;d=" + root + "/other", root);
    EXPECT_EQ(GetCurrentDir(), QStringLiteral("c:\\"));
    EXPECT_EQ(WorkingDirectoryNow(), root + "/Users/Me");
}

TEST_F(CurrentDirTest, ChangesAsDosDoes)
{
    // The steps build on each other, so their order matters. The last one starts from c:\Users,
    // kept while d: was current: the first ".." reaches the root and the second stays there.
    struct Step {
        const char* path;
        const char* current;  // GetCurrentDir after the step
        const char* process;  // the process's working directory, below the tree's root
    } steps[] = {
        {"c:\\users\\me", "c:\\Users\\Me", "/Users/Me"},
        {"documents", "c:\\Users\\Me\\Documents", "/Users/Me/Documents"},
        {"..", "c:\\Users\\Me", "/Users/Me"},
        {"\\", "c:\\", ""},
        {"USERS\\ME\\DOCUMENTS\\", "c:\\Users\\Me\\Documents", "/Users/Me/Documents"},
        {"d:\\sub", "d:\\Sub", "/other/Sub"},
        {"c:", "c:\\Users\\Me\\Documents", "/Users/Me/Documents"}, // c: kept its directory
        {"d:deeper", "d:\\Sub\\Deeper", "/other/Sub/Deeper"},      // relative to d:'s own directory
        {"c:\\users", "c:\\Users", "/Users"},
        {"d:", "d:\\Sub\\Deeper", "/other/Sub/Deeper"},
        {"\\", "d:\\", "/other"},
        {"c:..\\..", "c:\\", ""},
    };
    for (const Step& s : steps) {
        ChDir(QString::fromUtf8(s.path));
        // Names are typed in any case but reported as they are on disk: "d:\sub" gives "d:\Sub".
        EXPECT_EQ(GetCurrentDir(), QString::fromUtf8(s.current)) << s.path;
        EXPECT_EQ(CurrentDrive(), QChar(char16_t(s.current[0]))) << s.path;
        EXPECT_EQ(WorkingDirectoryNow(), root + s.process) << s.path;
    }
}

TEST_F(CurrentDirTest, BareNamesOpenInTheCurrentDirectory)
{
    ChDir(QStringLiteral("c:\\users\\me"));
    // Qt resolves a bare name against the working directory of the process, so this works only if
    // ChDir moved that too.
    QFile file(QStringLiteral("Quendrix.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("*.doc\n"));
}

TEST_F(CurrentDirTest, FailuresChangeNothing)
{
    // Both drives leave their roots first, so that a failure which reset either of them would show
    // in the snapshot.
    ChDir(QStringLiteral("d:\\sub"));
    ChDir(QStringLiteral("c:\\users\\me"));
    const Snapshot before = Take();
    // Code 3 stands for a path that leads to no directory, a plain file and the empty path
    // included; 15 for a letter that has no drive. m: is a known drive, so its missing folder
    // gives 3.
    struct Failure {
        const char* path;
        int code;
    } failures[] = {
        {"c:\\nowhere", 3},
        {"c:\\users\\nowhere\\me", 3},
        {"nowhere", 3},
        {"d:\\sub\\nowhere", 3},
        {"c:\\users\\plain-file", 3},
        {"", 3},
        {"q:\\", 15},
        {"q:", 15},
        {"1:\\x", 15},
        {"m:\\sub", 3},
    };
    for (const Failure& f : failures) {
        EXPECT_EQ(ErrorOf(QString::fromUtf8(f.path)), f.code) << f.path;
        EXPECT_EQ(Take(), before) << f.path;
    }
    try {
        ChDir(QStringLiteral("c:\\nowhere"));
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Ungültiger Dateiname"));
    }
}

TEST_F(CurrentDirTest, ADirectoryWithoutPermissionIsRefusedWithCodeFive)
{
    tree.dir(QStringLiteral("locked/inside"));
    // The folders above must be open to other users, or the child running as nobody would be
    // stopped before it reached "locked".
    ASSERT_EQ(::chmod(root.constData(), 0755), 0);
    ASSERT_EQ(::chmod((root + "/Users").constData(), 0755), 0);
    ASSERT_EQ(::chmod((root + "/locked").constData(), 0700), 0);
    // Packs both results into one number that fits an exit status: code 5 with nothing changed
    // gives 5 * 2 + 0 = 10, with a change 11.
    const auto attempt = [&]() -> int {
        const Snapshot before = Take();
        const int code = ErrorOf(QStringLiteral("c:\\locked\\inside"));
        return code * 2 + (Take() == before ? 0 : 1);
    };
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod((root + "/locked").constData(), 0000), 0);
        EXPECT_EQ(attempt(), 10);
        ::chmod((root + "/locked").constData(), 0700);
        return;
    }
    // The superuser passes every permission: the attempt runs as nobody.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. Status 100 tells a failure here from a result of attempt().
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(100);
        ::_exit(attempt());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10); // code 5, nothing changed
}

TEST_F(CurrentDirTest, ADriveWithoutMediumIsCurrentAtItsRoot)
{
    const QByteArray process = WorkingDirectoryNow();
    ChDir(QStringLiteral("m:"));
    EXPECT_EQ(CurrentDrive(), QLatin1Char('m'));
    EXPECT_EQ(GetCurrentDir(), QStringLiteral("m:\\"));
    // There is no folder to enter, so the process stays where it was although m: is now current.
    EXPECT_EQ(WorkingDirectoryNow(), process);
    ChDir(QStringLiteral("\\"));
    EXPECT_EQ(GetCurrentDir(), QStringLiteral("m:\\"));
    EXPECT_EQ(ErrorOf(QStringLiteral("sub")), 3);
    ChDir(QStringLiteral("c:\\users\\me"));
    EXPECT_EQ(GetCurrentDir(), QStringLiteral("c:\\Users\\Me"));
    EXPECT_EQ(WorkingDirectoryNow(), root + "/Users/Me");
}

TEST_F(CurrentDirTest, ARemovedDirectoryGivesTheDrivesRoot)
{
    ChDir(QStringLiteral("d:\\sub\\deeper"));
    // Makes c: current before the removal, so that the process is not inside the directory being
    // deleted while d: still remembers it.
    ChDir(QStringLiteral("c:\\users"));
    ASSERT_TRUE(QDir(tree.path(QStringLiteral("other/Sub"))).removeRecursively());
    ChDir(QStringLiteral("d:"));
    EXPECT_EQ(GetCurrentDir(), QStringLiteral("d:\\"));
    EXPECT_EQ(WorkingDirectoryNow(), root + "/other");
}
