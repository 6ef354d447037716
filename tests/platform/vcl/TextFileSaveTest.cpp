// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSizeLimit.h"
#include "InFreshFolder.h"
#include "platform/rtl/Exception.h"
#include "platform/vcl/TextFileSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Saves text under relative names in the fixture's folder and then checks what is left on disk:
// the bytes, the permission bits and the list of names. A failed save has to leave the same
// picture as before it, so those tests compare the old text and the listing as well as the
// message. SaveError turns a thrown Exception into its message, while ModeOf and Listing read the
// state back. The umask belongs to the whole process, so UmaskGuard holds it for one scope only.
class TextFileSave : public InFreshFolder {
protected:
    // Everything in the folder, hidden files included, so a left-over
    // temporary file shows.
    static QStringList Listing(const QString& folder = QStringLiteral("."))
    {
        // QDir::System also brings in links whose target is missing. Sorting by name gives a fixed
        // order to compare with.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static mode_t ModeOf(const char* name)
    {
        struct stat st {};
        // stat follows links, so for a link this is the mode of its target. A failed call is
        // recorded but does not stop the test, and the zeroed st then yields mode 0.
        EXPECT_EQ(::stat(name, &st), 0);
        // Drops the file type bits: 0100640 becomes 0640.
        return st.st_mode & 07777;
    }
    // Returns the message of the Exception, or a null string if the save went through, so a save
    // that wrongly succeeds fails the comparison with the expected message.
    static QString SaveError(const QString& name, const QString& text)
    {
        try {
            SaveText(name, text);
        } catch (const Exception& e) {
            return e.Message;
        }
        return QString();
    }

};

class UmaskGuard {
public:
    // umask hands back the mask it replaces; the destructor restores that one, also when an ASSERT
    // leaves the test early.
    explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old_); }

private:
    mode_t old_;
};

TEST_F(TextFileSave, NewFileHoldsExactlyTheTextWithTheUsualPermissions)
{
    struct Case {
        mode_t umask;
        mode_t mode;
    };
    // The expected mode is 0666 without the bits of the umask: 0666 with 027 gives 0640.
    for (const Case c : {Case{022, 0644}, Case{027, 0640}, Case{077, 0600}, Case{0, 0666}}) {
        SCOPED_TRACE(c.umask);
        const UmaskGuard mask(c.umask);
        // Each pass must create the file anew, as an existing one would keep its old mode. In the
        // first pass there is nothing to remove, which the second condition accepts.
        ASSERT_TRUE(QFile::remove(QStringLiteral("Quendrix.txt")) || !QFile::exists(QStringLiteral("Quendrix.txt")));
        SaveText(QStringLiteral("Quendrix.txt"), QStringLiteral("*.doc\r\n*.txt"));
        EXPECT_EQ(Read(QStringLiteral("Quendrix.txt")), QByteArray("*.doc\r\n*.txt"));
        EXPECT_EQ(ModeOf("Quendrix.txt"), c.mode);
        EXPECT_EQ(Listing(), QStringList({"Quendrix.txt"}));
    }
}

TEST_F(TextFileSave, TextIsWrittenInWindows1252)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    // The euro sign becomes 0x80 and the low opening quote 0x84. Characters outside the code page
    // become one question mark each, even the emoji, which takes two UTF-16 units. A null text
    // gives an empty file.
    const Case cases[] = {
        {QStringLiteral("Grüße €\r\n„*.doc“"), QByteArray("Gr\xFC\xDF" "e \x80\r\n\x84*.doc\x93")},
        {QStringLiteral("中.txt\r\n😀"), QByteArray("?.txt\r\n?")},
        {QStringLiteral("\r\n"), QByteArray("\r\n")},
        {QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        SaveText(QStringLiteral("Quendrix.txt"), c.text);
        EXPECT_EQ(Read(QStringLiteral("Quendrix.txt")), c.bytes);
    }
}

TEST_F(TextFileSave, ExistingFileIsReplacedAndKeepsItsPermissions)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0604), mode_t(0660), mode_t(0755)}) {
        SCOPED_TRACE(mode);
        // The old text is longer than the new one, so a file written over without being shortened
        // would show a tail.
        Write(QStringLiteral("Quendrix.txt"), "*.alt\r\n*.lang\r\n*.viel-laenger-als-neu\r\n");
        // Set with chmod because the umask does not touch it, so 0660 really is 0660.
        ASSERT_EQ(::chmod("Quendrix.txt", mode), 0);
        SaveText(QStringLiteral("Quendrix.txt"), QStringLiteral("*.neu"));
        EXPECT_EQ(Read(QStringLiteral("Quendrix.txt")), QByteArray("*.neu"));
        EXPECT_EQ(ModeOf("Quendrix.txt"), mode);
        EXPECT_EQ(Listing(), QStringList({"Quendrix.txt"}));
    }
}

TEST_F(TextFileSave, LinkedFileIsWrittenAndTheLinkStays)
{
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("echt")));
    Write(QStringLiteral("echt/masken.txt"), "*.alt");
    ASSERT_EQ(::chmod("echt/masken.txt", 0640), 0);
    // The target is relative to the folder that holds the link.
    ASSERT_EQ(::symlink("echt/masken.txt", "Quendrix.txt"), 0);

    SaveText(QStringLiteral("Quendrix.txt"), QStringLiteral("*.neu"));

    struct stat st {};
    // lstat looks at the link itself; stat would report the target and hide a link replaced by a
    // plain file.
    ASSERT_EQ(::lstat("Quendrix.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read(QStringLiteral("echt/masken.txt")), QByteArray("*.neu"));
    EXPECT_EQ(ModeOf("echt/masken.txt"), mode_t(0640));
    // A temporary file left beside the target would show here.
    EXPECT_EQ(Listing(QStringLiteral("echt")), QStringList({"masken.txt"}));
}

TEST_F(TextFileSave, ADanglingLinkChainGetsItsFileCreatedAndStaysAsItWas)
{
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("echt")));
    ASSERT_EQ(::symlink("echt/neu.txt", "Quendrix.txt"), 0);
    // Kette.txt leads to Quendrix.txt, which leads to echt/neu.txt, a file that does not exist
    // yet.
    ASSERT_EQ(::symlink("Quendrix.txt", "Kette.txt"), 0);

    SaveText(QStringLiteral("Kette.txt"), QStringLiteral("*.neu"));

    for (const char* link : {"Quendrix.txt", "Kette.txt"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(link, &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    EXPECT_EQ(Read(QStringLiteral("echt/neu.txt")), QByteArray("*.neu"));
    EXPECT_EQ(Listing(QStringLiteral("echt")), QStringList({"neu.txt"}));
    // Upper case sorts before lower case, so echt comes last.
    EXPECT_EQ(Listing(), QStringList({"Kette.txt", "Quendrix.txt", "echt"}));
}

TEST_F(TextFileSave, WhatCannotBeCreatedIsReportedAndChangesNothing)
{
    Write(QStringLiteral("Quendrix.txt"), "*.alt\r\n");
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Ordner.txt")));
    Write(QStringLiteral("Ordner.txt/drin"), "x");
    const QStringList before = Listing();
    // A folder, a name in a missing folder, a name with a NUL inside and an empty name. The length
    // 14 is 12 characters, the NUL and the x; cut at the NUL, the name would hit the existing
    // Quendrix.txt.
    const QString names[] = {
        QStringLiteral("Ordner.txt"),
        QStringLiteral("fehlt/Quendrix.txt"),
        QString::fromUtf16(u"Quendrix.txt\0x", 14), // the NUL must not cut the name
        QString(),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(SaveError(name, QStringLiteral("*.neu")), QStringLiteral("Kann Datei %1 nicht erstellen").arg(name));
        EXPECT_EQ(Listing(), before);
        EXPECT_EQ(Read(QStringLiteral("Quendrix.txt")), QByteArray("*.alt\r\n"));
        EXPECT_EQ(Listing(QStringLiteral("Ordner.txt")), QStringList({"drin"}));
    }
}

TEST_F(TextFileSave, FullDiskReportsTheErrorAndKeepsTheOldFile)
{
    const QByteArray old = "*.alt\r\n*.doc\r\n";
    Write(QStringLiteral("Quendrix.txt"), old);
    ASSERT_EQ(::chmod("Quendrix.txt", 0640), 0);
    // 7 characters repeated 10000 times make 70000 bytes, far above the limit of 4096 set below.
    const QString text = QStringLiteral("*.neu\r\n").repeated(10000);
    QString error;
    {
        // The limit ends with this block, before the checks and the second save.
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        error = SaveError(QStringLiteral("Quendrix.txt"), text);
    }
    EXPECT_EQ(error, QStringLiteral("Kann Datei Quendrix.txt nicht erstellen"));
    EXPECT_EQ(Read(QStringLiteral("Quendrix.txt")), old);
    EXPECT_EQ(ModeOf("Quendrix.txt"), mode_t(0640));
    EXPECT_EQ(Listing(), QStringList({"Quendrix.txt"}));

    // With the space back, the same save goes through.
    SaveText(QStringLiteral("Quendrix.txt"), text);
    // The text is plain ASCII, where Latin-1 and Windows-1252 have the same bytes.
    EXPECT_EQ(Read(QStringLiteral("Quendrix.txt")), text.toLatin1());
}

TEST_F(TextFileSave, FullDiskWithoutAnOldFileLeavesNothing)
{
    {
        const FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Active());
        EXPECT_EQ(SaveError(QStringLiteral("Quendrix.txt"), QString(1000, u'x')),
                  QStringLiteral("Kann Datei Quendrix.txt nicht erstellen"));
    }
    // Neither a partly written Quendrix.txt nor a temporary file may remain.
    EXPECT_EQ(Listing(), QStringList());
}

} // namespace
