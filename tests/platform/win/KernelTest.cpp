// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/Kernel.h"
#include "platform/dos/Drives.h"
#include "ScopedEnvironment.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Drive c: the host root, drive d: the fixture tree.
class KernelTest : public ::testing::Test {
protected:
    // HOME points into the tree, so a .wine folder of the user running the tests is not found.
    // Tests add the folders they need below it.
    void SetUp() override
    {
        env_.set("QUENDRIX_DRIVES", "c=/;d=" + tree_.rootBytes());
        env_.set("HOME", tree_.rootBytes() + "/home");
        tree_.dir(QStringLiteral("home"));
    }
    // Returns a null string when the call reports 0, otherwise the buffer. If a length came back
    // without the buffer being filled, "untouched" would appear in the comparison.
    QString windowsDirectory(unsigned* length = nullptr)
    {
        QString buffer = QStringLiteral("untouched");
        const unsigned n = GetWindowsDirectory(buffer, 255);
        if (length)
            *length = n;
        return n == 0 ? QString() : buffer;
    }

    // Declared before env_ and so destroyed after it: the environment is restored while the tree
    // still exists.
    TempTree tree_;
    Environment env_;
};

TEST_F(KernelTest, WindirAsDosPath)
{
    // Slashes become backslashes and a trailing one is dropped, except at the root, where "c:"
    // even gains one. The case of the letters stays as given.
    const struct {
        const char* windir;
        const char* path;
    } cases[] = {
        {"C:\\WINDOWS", "C:\\WINDOWS"},
        {"c:\\win31\\", "c:\\win31"},
        {"d:/Windows", "d:\\Windows"},
        {"c:\\", "c:\\"},
        {"c:", "c:\\"},
    };
    for (const auto& c : cases) {
        env_.set("WINDIR", c.windir);
        unsigned length = 0;
        EXPECT_EQ(windowsDirectory(&length), QString::fromUtf8(c.path)) << c.windir;
        EXPECT_EQ(length, static_cast<unsigned>(qstrlen(c.path))) << c.windir;
    }
}

TEST_F(KernelTest, WindirAsHostPathWinsOverTheWinePrefix)
{
    tree_.dir(QStringLiteral("Sys/Windows"));
    tree_.dir(QStringLiteral("home/.wine/drive_c/windows"));
    // The path lies below both drives, as c: is the host root. The expected d: shows that the
    // drive with the deeper folder is chosen; the trailing slash disappears in both forms.
    env_.set("WINDIR", QFile::encodeName(tree_.path(QStringLiteral("Sys/Windows/"))));
    EXPECT_EQ(windowsDirectory(), "d:\\Sys\\Windows");
    EXPECT_EQ(WindowsDirectoryHostPath(), QFile::encodeName(tree_.path(QStringLiteral("Sys/Windows"))));
}

TEST_F(KernelTest, WinePrefixThenHomeWine)
{
    tree_.dir(QStringLiteral("home/.wine/drive_c/windows"));
    EXPECT_EQ(windowsDirectory(), "d:\\home\\.wine\\drive_c\\windows");

    tree_.dir(QStringLiteral("other/drive_c/windows"));
    // The .wine folder in HOME still exists here, so this shows that WINEPREFIX goes first.
    env_.set("WINEPREFIX", QFile::encodeName(tree_.path(QStringLiteral("other"))));
    EXPECT_EQ(windowsDirectory(), "d:\\other\\drive_c\\windows");
    EXPECT_EQ(WindowsDirectoryHostPath(), QFile::encodeName(tree_.path(QStringLiteral("other/drive_c/windows"))));

    // A prefix without a Windows folder is no Windows directory, whatever ~/.wine holds.
    env_.set("WINEPREFIX", QFile::encodeName(tree_.path(QStringLiteral("home"))));
    // Starts at 99 so that the 0 below must come from the call.
    unsigned length = 99;
    EXPECT_EQ(windowsDirectory(&length), QString());
    EXPECT_EQ(length, 0u);
}

TEST_F(KernelTest, NoWindowsDirectoryLeavesTheBufferAlone)
{
    QString buffer = QStringLiteral("keep");
    EXPECT_EQ(GetWindowsDirectory(buffer, 255), 0u);
    EXPECT_EQ(buffer, "keep");
    EXPECT_TRUE(WindowsDirectoryHostPath().isEmpty());
}

TEST_F(KernelTest, TooSmallBufferGetsTheSizeNeeded)
{
    env_.set("WINDIR", "c:\\windows");
    QString buffer = QStringLiteral("keep");
    // The path has 10 characters and needs 11 with its terminator. Size 10 is too small and
    // returns 11, the size needed; size 11 fits and returns 10, the length without the terminator.
    EXPECT_EQ(GetWindowsDirectory(buffer, 10), 11u);
    EXPECT_EQ(buffer, "keep");
    EXPECT_EQ(GetWindowsDirectory(buffer, 11), 10u);
    EXPECT_EQ(buffer, "c:\\windows");
}

TEST_F(KernelTest, ModuleFileNameIsTheDosFormOfTheRealExecutable)
{
    char resolved[PATH_MAX];
    // Resolves links, so the expected path is that of the real file.
    ASSERT_TRUE(::realpath("/proc/self/exe", resolved));
    const QFileInfo exe(QFile::decodeName(resolved));
    // The executable's folder as drive d:.
    env_.set("QUENDRIX_DRIVES", "c=/;d=" + QFile::encodeName(exe.absolutePath()));
    EXPECT_EQ(GetModuleFileName(), QStringLiteral("d:\\") + exe.fileName());

    // set also reloads the drive table, so the next call already sees the executable below c: with
    // its full path.
    env_.set("QUENDRIX_DRIVES", "c=/");
    const QString dos = GetModuleFileName();
    EXPECT_EQ(dos, QStringLiteral("c:") + exe.absoluteFilePath().replace(QLatin1Char('/'), QLatin1Char('\\')));
    EXPECT_LE(dos.size(), 255);
    EXPECT_EQ(ModuleFileBaseName(), exe.fileName());

    // On no drive the path is unknown, the name is not.
    env_.set("QUENDRIX_DRIVES", "c=/nirgends");
    EXPECT_EQ(GetModuleFileName(), QString());
    EXPECT_EQ(ModuleFileBaseName(), exe.fileName());
}

} // namespace
