// SPDX-License-Identifier: GPL-3.0-or-later
// Links in a folder that everyone may write, as /tmp is: a link that another
// user planted there leads neither a save nor a load into the user's files,
// while the user's own links keep working. Making a link of another user
// takes root (lchown); as root the test runs in a child without the
// capabilities that override file permissions and the sticky folder's guard.
#include "InFreshFolder.h"
#include "platform/rtl/Exception.h"
#include "platform/vcl/TextFileLines.h"
#include "platform/vcl/TextFileMemo.h"
#include "platform/vcl/TextFileSave.h"
#include "support/FilePermissions.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

namespace {

constexpr uid_t OtherUser = 65534; // nobody

enum class Owner { User, Other };

struct LinkCase {
    const char* name;
    mode_t folderMode;
    Owner folderOwner;
    Owner linkOwner;
    bool followed;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

uid_t UidOf(Owner owner) { return owner == Owner::User ? ::geteuid() : OtherUser; }

QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QString();
}

QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray LinkText(const char* path)
{
    char text[4096];
    const ssize_t n = ::readlink(path, text, sizeof text);
    return n < 0 ? QByteArray("<no link>") : QByteArray(text, n);
}

class TextFileLink : public InFreshFolder, public ::testing::WithParamInterface<LinkCase> {
protected:
    void TearDown() override
    {
        // Without CAP_FOWNER only the owner removes an entry of a sticky
        // folder: everything goes back to the user first.
        for (const char* path : {"geteilt/Quendrix.txt", "geteilt/Ordner", "geteilt", "privat/Quendrix.txt"})
            ::lchown(path, ::geteuid(), ::getegid());
        ::chmod("geteilt", 0755);
        InFreshFolder::TearDown();
    }

    // The folder "geteilt" with the link "Quendrix.txt" to `target`.
    void Plant(const LinkCase& c, const QByteArray& target)
    {
        ASSERT_TRUE(QDir().mkdir(QStringLiteral("geteilt")));
        ASSERT_EQ(::symlink(target.constData(), "geteilt/Quendrix.txt"), 0);
        ASSERT_EQ(::lchown("geteilt/Quendrix.txt", UidOf(c.linkOwner), UidOf(c.linkOwner)), 0);
        // The mode first: without CAP_FOWNER only the owner may change it.
        ASSERT_EQ(::chmod("geteilt", c.folderMode), 0);
        ASSERT_EQ(::chown("geteilt", UidOf(c.folderOwner), UidOf(c.folderOwner)), 0);
        struct stat st {};
        ASSERT_EQ(::stat("geteilt", &st), 0);
        ASSERT_EQ(st.st_mode & 07777, c.folderMode);
    }
    static bool Enter(const char* folder)
    {
        const bool entered = QDir::setCurrent(QString::fromLatin1(folder));
        ResetCurrentDirectories();
        return entered;
    }
};

// Another user's link is followed only where the kernel's rule allows it:
// outside a sticky folder that everyone may write, or when it is the
// folder owner's link.
TEST_P(TextFileLink, IsFollowedOnlyWhereTheStickyFolderRuleAllows)
{
    RUN_WITH_FILE_PERMISSIONS();
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can only be made as root";
    const LinkCase& c = GetParam();
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("home")));
    Write(QStringLiteral("home/.bashrc"), "echo eigen\n");
    const QByteArray home = QFile::encodeName(QDir::currentPath()) + "/home";
    Plant(c, home + "/.bashrc");
    ASSERT_TRUE(Enter("geteilt"));

    const QString openError = ErrorOf([] { LoadLines(QStringLiteral("Quendrix.txt")); });
    const QString memoError = ErrorOf([] { LoadMemoText(QStringLiteral("Quendrix.txt")); });
    const QString saveError = ErrorOf([] { SaveText(QStringLiteral("Quendrix.txt"), QStringLiteral("*.txt")); });
    ASSERT_TRUE(Enter(".."));
    if (c.followed) {
        EXPECT_EQ(openError, QString());
        EXPECT_EQ(memoError, QString());
        EXPECT_EQ(saveError, QString());
        EXPECT_EQ(Read(QStringLiteral("home/.bashrc")), QByteArray("*.txt"));
    } else {
        EXPECT_EQ(openError, QStringLiteral("Kann Datei Quendrix.txt nicht öffnen"));
        EXPECT_EQ(memoError, QStringLiteral("Kann Datei Quendrix.txt nicht öffnen"));
        EXPECT_EQ(saveError, QStringLiteral("Kann Datei Quendrix.txt nicht erstellen"));
        EXPECT_EQ(Read(QStringLiteral("home/.bashrc")), QByteArray("echo eigen\n"));
    }
    // The link stays as it was, and nothing is left beside it.
    EXPECT_EQ(LinkText("geteilt/Quendrix.txt"), home + "/.bashrc");
    EXPECT_EQ(Listing(QStringLiteral("geteilt")), QStringList{QStringLiteral("Quendrix.txt")});
    EXPECT_EQ(Listing(QStringLiteral("home")), QStringList{QStringLiteral(".bashrc")});

    // A dangling link creates the file it names only where it is followed.
    ASSERT_TRUE(QFile::remove(QStringLiteral("home/.bashrc")));
    ASSERT_TRUE(Enter("geteilt"));
    const QString danglingError = ErrorOf([] { SaveText(QStringLiteral("Quendrix.txt"), QStringLiteral("*.neu")); });
    ASSERT_TRUE(Enter(".."));
    if (c.followed) {
        EXPECT_EQ(danglingError, QString());
        EXPECT_EQ(Read(QStringLiteral("home/.bashrc")), QByteArray("*.neu"));
    } else {
        EXPECT_EQ(danglingError, QStringLiteral("Kann Datei Quendrix.txt nicht erstellen"));
        EXPECT_EQ(Listing(QStringLiteral("home")), QStringList());
    }
    EXPECT_EQ(LinkText("geteilt/Quendrix.txt"), home + "/.bashrc");
    EXPECT_EQ(Listing(QStringLiteral("geteilt")), QStringList{QStringLiteral("Quendrix.txt")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFileLink,
    ::testing::Values(LinkCase{"OwnLinkInAStickyFolder", 01777, Owner::User, Owner::User, true},
                      LinkCase{"OtherUsersLinkInAStickyFolder", 01777, Owner::User, Owner::Other, false},
                      LinkCase{"LinkOfTheStickyFoldersOwner", 01777, Owner::Other, Owner::Other, true},
                      LinkCase{"OtherUsersLinkInAFolderWithoutStickyBit", 0777, Owner::User, Owner::Other, true},
                      LinkCase{"OtherUsersLinkInAStickyFolderOnlyItsOwnerWrites", 01755, Owner::User, Owner::Other,
                               true}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The rule holds for every link on the way: the user's own link that leads
// through a folder link another user planted is not followed past it.
TEST_F(InFreshFolder, APlantedFolderLinkOnTheWayIsNotFollowed)
{
    RUN_WITH_FILE_PERMISSIONS();
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can only be made as root";
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("home")));
    Write(QStringLiteral("home/Quendrix.txt"), "*.eigen\r\n");
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("geteilt")));
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("privat")));
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    ASSERT_EQ(::symlink((here + "/home").constData(), "geteilt/Ordner"), 0);
    ASSERT_EQ(::lchown("geteilt/Ordner", OtherUser, OtherUser), 0);
    ASSERT_EQ(::chmod("geteilt", 01777), 0);
    ASSERT_EQ(::symlink("../geteilt/Ordner/Quendrix.txt", "privat/Quendrix.txt"), 0);
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("privat")));
    ResetCurrentDirectories();

    const QString saveError = ErrorOf([] { SaveText(QStringLiteral("Quendrix.txt"), QStringLiteral("*.fremd")); });
    const QString openError = ErrorOf([] { LoadLines(QStringLiteral("Quendrix.txt")); });
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("..")));
    ResetCurrentDirectories();
    ::lchown("geteilt/Ordner", ::geteuid(), ::getegid());
    ::chmod("geteilt", 0755);
    EXPECT_EQ(saveError, QStringLiteral("Kann Datei Quendrix.txt nicht erstellen"));
    EXPECT_EQ(openError, QStringLiteral("Kann Datei Quendrix.txt nicht öffnen"));
    EXPECT_EQ(Read(QStringLiteral("home/Quendrix.txt")), QByteArray("*.eigen\r\n"));
    EXPECT_EQ(Listing(QStringLiteral("home")), QStringList{QStringLiteral("Quendrix.txt")});
}

} // namespace
