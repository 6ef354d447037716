// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/HostPath.h"

#include "DriveSetting.h"
#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/HostName.h"
#include "support/TempTree.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
// Checks the translation between DOS paths and host paths on a real temporary tree with three
// configured drives, one of them without a directory behind it. HostPathOf resolves a path
// component by component, ignoring case where no exact spelling exists; HostEntryIn does the same
// for one name in a host folder, and DosPathOf goes the other way. The later tests change the tree
// between look-ups or count directory reads, to show that what is remembered lasts for one
// FileSystemOperation and no longer.
class HostPathTest : public ::testing::Test {
protected:
    HostPathTest()
    {
        tree.file(QStringLiteral("Users/Me/Documents/Report.TXT"), "report");
        tree.file(QStringLiteral("Users/Me/notes.txt"));
        tree.dir(QStringLiteral("Data"));
        // Two directories that differ only in case, so the tree needs a host file system that
        // tells them apart.
        tree.dir(QStringLiteral("data"));
        tree.dir(QStringLiteral("Zeta"));
        tree.file(QString::fromUtf8("Größe/Äpfel.txt"));
        tree.dir(QStringLiteral("other"));
        root = tree.rootBytes();
        // d: lies inside c:'s tree, so a host path below "other" could be written with either
        // letter. m: has a root that does not exist.
        setting = std::make_unique<DriveSetting>("c=" + root + ";d=" + root + "/other;m=" + root + "/missing");
    }

    // Puts a slash after the root in any case, so an empty argument would give a trailing slash;
    // callers that mean the root use root itself.
    QByteArray host(const char* relative) const { return root + '/' + relative; }

    TempTree tree;
    QByteArray root;
    std::unique_ptr<DriveSetting> setting;
};
}

TEST_F(HostPathTest, ResolvesComponentsIgnoringCase)
{
    // With no exact match, "DATA" gives "Data" and not "data", because "D" (0x44) comes before "d"
    // (0x64) in byte order.
    struct Case {
        const char* dos;
        const char* host; // relative to the tree's root
    } cases[] = {
        {"c:\\Users\\Me\\Documents\\Report.TXT", "Users/Me/Documents/Report.TXT"},
        {"c:\\users\\me\\documents\\report.txt", "Users/Me/Documents/Report.TXT"},
        {"C:\\USERS\\ME\\NOTES.TXT", "Users/Me/notes.txt"},
        {"c:/users/me/notes.txt", "Users/Me/notes.txt"},
        {"c:\\users\\\\me\\.\\notes.txt", "Users/Me/notes.txt"},
        // Exact spelling first, otherwise the first equal name in byte order.
        {"c:\\data", "data"},
        {"c:\\Data", "Data"},
        {"c:\\DATA", "Data"},
        {"c:\\zeta", "Zeta"},
        // Case beyond ASCII.
        {"c:\\GRÖSSE\\äpfel.txt", "GRÖSSE/äpfel.txt"}, // ß is no "SS": nothing matches, the spelling stays
        {"c:\\GRÖßE\\äpfel.TXT", "Größe/Äpfel.txt"},
        // A missing component and everything below keep their spelling.
        {"c:\\users\\me\\NewDir\\New.txt", "Users/Me/NewDir/New.txt"},
        {"c:\\users\\me\\documents\\New.txt", "Users/Me/Documents/New.txt"},
        // ".." goes up, never above the drive's root.
        {"c:\\users\\me\\..\\ME\\notes.txt", "Users/Me/notes.txt"},
        {"c:\\..\\..\\users", "Users"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostPathOf(QString::fromUtf8(c.dos)), host(c.host)) << c.dos;
    // A drive's root comes back without a trailing slash.
    EXPECT_EQ(HostPathOf(QStringLiteral("c:\\")), root);
    // The host directory above d:'s root exists, yet ".." must not lead there.
    EXPECT_EQ(HostPathOf(QStringLiteral("d:\\..")), root + "/other");
    // An unknown drive has no host path at all, unlike a missing file, which still gets the path
    // it would have.
    EXPECT_EQ(HostPathOf(QStringLiteral("q:\\users")), QByteArray());
}

TEST_F(HostPathTest, AnEntryOfAHostFolderIsFoundAsAComponentIs)
{
    // HostEntryIn returns just the name as the host spells it. For a missing entry it returns
    // nothing, where HostPathOf would keep the caller's spelling.
    const struct {
        const char* folder; // relative to the tree's root
        const char* dosName;
        const char* hostName; // empty: not found
    } cases[] = {
        {"", "data", "data"},
        {"", "Data", "Data"},
        {"", "DATA", "Data"},
        {"", "zeta", "Zeta"},
        {"", "GRÖßE", "Größe"},
        {"Users/Me", "NOTES.txt", "notes.txt"},
        {"", "GRÖSSE", ""},
        {"Users/Me", "missing.txt", ""},
        {"missing", "notes.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.dosName);
        // host("") would end in a slash, so the tree's own root is passed directly.
        const QByteArray folder = *c.folder ? host(c.folder) : root;
        EXPECT_EQ(HostEntryIn(folder, QString::fromUtf8(c.dosName)), QByteArray(c.hostName));
    }
}

TEST_F(HostPathTest, RelativePathsStartAtTheDrivesCurrentDirectory)
{
    ChDir(QStringLiteral("c:\\users\\me"));
    EXPECT_EQ(HostPathOf(QStringLiteral("documents\\report.txt")), host("Users/Me/Documents/Report.TXT"));
    EXPECT_EQ(HostPathOf(QStringLiteral("c:notes.txt")), host("Users/Me/notes.txt"));
    // Two steps up from Users/Me lead exactly to the drive's root.
    EXPECT_EQ(HostPathOf(QStringLiteral("..\\..\\zeta")), host("Zeta"));
    EXPECT_EQ(HostPathOf(QStringLiteral("\\zeta")), host("Zeta"));
    // An empty path stands for the current directory itself.
    EXPECT_EQ(HostPathOf(QString()), host("Users/Me"));
    // Another drive's relative path starts at that drive's own directory.
    EXPECT_EQ(HostPathOf(QStringLiteral("d:x")), root + "/other/x");
}

TEST_F(HostPathTest, EscapedNamesResolveToTheirBytes)
{
    // A single host name that holds both DOS separators; unescaped, it would be split into several
    // components.
    tree.rawFile("other/a\\b:c");
    tree.rawFile("other/latin1-\xE9.txt");
    tree.rawFile("other/with \"quotes\" and blanks .txt");
    for (const QByteArray& name : {QByteArray("a\\b:c"), QByteArray("latin1-\xE9.txt"),
                                   QByteArray("with \"quotes\" and blanks .txt")}) {
        // DosNameOf escapes the name alone. The "d:\" in front has to stay outside, or its own
        // colon and backslash would be escaped as well.
        const QString dos = QStringLiteral("d:\\") + DosNameOf(name);
        EXPECT_EQ(HostPathOf(dos), root + "/other/" + name) << name.constData();
        // The way back must give the same escapes, and d: rather than c:, although both drives
        // contain the file.
        EXPECT_EQ(DosPathOf(root + "/other/" + name), dos) << name.constData();
        // The escaped name also resolves ignoring case.
        EXPECT_EQ(HostPathOf(dos.toUpper()), root + "/other/" + name) << name.constData();
    }
}

TEST_F(HostPathTest, DosPathOfPicksTheDriveWithTheLongestRoot)
{
    EXPECT_EQ(DosPathOf(host("Users/Me")), QStringLiteral("c:\\Users\\Me"));
    EXPECT_EQ(DosPathOf(root), QStringLiteral("c:\\"));
    // Both c: and d: contain this path; d:'s root is longer, and what is left after it is the
    // shorter DOS path.
    EXPECT_EQ(DosPathOf(host("other/x/y")), QStringLiteral("d:\\x\\y"));
    EXPECT_EQ(DosPathOf(host("other")), QStringLiteral("d:\\"));
    // A root matches only up to a component's end: "otherwise" begins with "other" but does not
    // lie in it.
    EXPECT_EQ(DosPathOf(host("otherwise")), QStringLiteral("c:\\otherwise"));
    // Doubled slashes, "." and "..", and a slash at the end are resolved before the drive is
    // chosen.
    EXPECT_EQ(DosPathOf(host("Users//Me/./../Me/")), QStringLiteral("c:\\Users\\Me"));
    EXPECT_EQ(DosPathOf("/"), QString()); // outside every drive
    ChDir(QStringLiteral("c:\\users"));
    // A relative host path counts from the directory that ChDir moved to.
    EXPECT_EQ(DosPathOf("Me/notes.txt"), QStringLiteral("c:\\Users\\Me\\notes.txt"));
}

TEST_F(HostPathTest, RemembersLookUpsForOneOperation)
{
    for (int i = 0; i < 40; ++i)
        tree.file(QStringLiteral("Users/Me/Documents/File%1.txt").arg(i));
    // Every component is spelled unlike the host's, so no exact match can spare the directories
    // from being listed. An ASSERT that fails in here leaves the lambda, not the test.
    const auto resolveAll = [this] {
        for (int i = 0; i < 40; ++i) {
            const QString dos = QStringLiteral("c:\\users\\me\\documents\\file%1.txt").arg(i);
            ASSERT_EQ(HostPathOf(dos), host("Users/Me/Documents/File") + QByteArray::number(i) + ".txt");
        }
    };
    quint64 before = DirectoryReadCount();
    {
        const FileSystemOperation operation;
        // Two hundred look-ups, which all need the same four listings.
        for (int round = 0; round < 5; ++round)
            resolveAll();
        // The drive's root and the three directories, once each.
        EXPECT_EQ(DirectoryReadCount(), before + 4);
    }
    // The next operation reads them again.
    before = DirectoryReadCount();
    {
        const FileSystemOperation operation;
        resolveAll();
        EXPECT_EQ(DirectoryReadCount(), before + 4);
    }

    // A change after an operation shows at once: a new exact spelling wins.
    ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral("Users/Me/Documents")), tree.path(QStringLiteral("Users/Me/Papers"))));
    tree.file(QStringLiteral("Users/Me/documents/file0.txt"));
    // Only the last two components are spelled as on the host now, so this mixes look-ups by
    // listing with exact ones.
    EXPECT_EQ(HostPathOf(QStringLiteral("c:\\users\\me\\documents\\file0.txt")), host("Users/Me/documents/file0.txt"));
    EXPECT_EQ(HostPathOf(QStringLiteral("c:\\users\\me\\papers\\file1.txt")), host("Users/Me/Papers/File1.txt"));
    // File1.txt moved to Papers with the others. The path now leads into the new "documents",
    // where the missing name keeps the caller's spelling.
    EXPECT_EQ(HostPathOf(QStringLiteral("c:\\users\\me\\documents\\file1.txt")), host("Users/Me/documents/file1.txt"));
}

TEST_F(HostPathTest, ANewExactSpellingWinsOverARememberedOne)
{
    ASSERT_EQ(HostPathOf(QStringLiteral("c:\\users\\me\\documents\\Report.TXT")),
              host("Users/Me/Documents/Report.TXT"));
    // Documents stays; an exactly spelled twin appears beside it.
    tree.file(QStringLiteral("Users/Me/documents/Report.TXT"));
    // "documents" would have matched "Documents" a moment ago; the exact spelling has to be tried
    // before any match that ignores case.
    EXPECT_EQ(HostPathOf(QStringLiteral("c:\\users\\me\\documents\\Report.TXT")),
              host("Users/Me/documents/Report.TXT"));
    // "DOCUMENTS" is the exact spelling of neither twin, so the first in byte order is taken, and
    // that is still "Documents".
    EXPECT_EQ(HostPathOf(QStringLiteral("c:\\users\\me\\DOCUMENTS\\Report.TXT")),
              host("Users/Me/Documents/Report.TXT"));
}

TEST_F(HostPathTest, ARemovedDirectoryIsNotRemembered)
{
    ASSERT_EQ(HostPathOf(QStringLiteral("c:\\users\\me\\documents\\report.txt")),
              host("Users/Me/Documents/Report.TXT"));
    // Removes Me and everything in it but leaves Users, which stays beside the new "users" created
    // next.
    ASSERT_TRUE(QDir(tree.path(QStringLiteral("Users/Me"))).removeRecursively());
    tree.file(QStringLiteral("users/ME/DOCUMENTS/report.txt"));
    // "users" is now an exact match and wins over the remaining "Users"; below it, "ME" and
    // "DOCUMENTS" are found by ignoring case.
    EXPECT_EQ(HostPathOf(QStringLiteral("c:\\users\\me\\documents\\report.txt")), host("users/ME/DOCUMENTS/report.txt"));
}

TEST_F(HostPathTest, ADriveWithoutMediumKeepsTheSpelling)
{
    // With no root to list, there is nothing to compare names with, and the components are
    // appended as they were given.
    EXPECT_EQ(HostPathOf(QStringLiteral("m:\\Some\\File.txt")), root + "/missing/Some/File.txt");
    EXPECT_EQ(HostPathOf(QStringLiteral("m:\\")), root + "/missing");
}
