// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/info/Info.h"

#include "platform/dos/HostPath.h"
#include "platform/win/Regional.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
public:
    // Keeps the name as a pointer without copying it, so the string has to outlive the object; a
    // literal does. The value is copied by setenv.
    ScopedEnv(const char* name, const QByteArray& value) : name_(name)
    {
        // The old value is copied before setenv, which may change or release the storage that
        // getenv points to.
        if (const char* old = std::getenv(name))
            old_ = QByteArray(old);
        setenv(name, value.constData(), 1);
    }
    ~ScopedEnv()
    {
        // A variable that was not set before is removed again and not left behind as an empty one.
        if (old_)
            setenv(name_, old_->constData(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set at all, which differs from being set to an empty string.
    std::optional<QByteArray> old_;
};

// Feeds FileAttrSizeOf with program files of known size and time under chosen regional settings
// and reads the three value panels. The main window is created but not shown, as the captions can
// be read without it.
class InfoValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->CreateForm(mainForm);
        Application->CreateForm(InfoForm);
    }
    void TearDown() override
    {
        Application->DestroyForms();
        InfoForm = nullptr;
        ReloadRegionalSettings();
    }

    // A program file of the given size and local modification time; its DOS path.
    QString ProgramFile(const QDateTime& stamp, int size = 10)
    {
        const QString host = tree.path(QStringLiteral("Prog/QUENDRIX.EXE"));
        tree.file(QStringLiteral("Prog/QUENDRIX.EXE"), QByteArray(size, 'x'));
        // The stamp comes after the writing, which would otherwise set the time to now.
        SetStamp(host, stamp);
        return DosPathOf(QFile::encodeName(host));
    }
    // A void function of its own, because the ASSERT macros return without a value and could not
    // stand in ProgramFile.
    static void SetStamp(const QString& host, const QDateTime& stamp)
    {
        QFile file(host);
        // ReadWrite does not truncate, so the size written before is kept; setFileTime needs the
        // file open.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    // Regional settings from a WIN.INI [intl] section (none: the defaults).
    void UseIntl(const QByteArray& intl)
    {
        // Puts WINDIR back first, so that a null section leaves the variable as it was before the
        // test.
        windir.reset();
        // Null and empty differ here: an empty section still writes a WIN.INI, just without
        // entries.
        if (!intl.isNull()) {
            tree.file(QStringLiteral("Win/WIN.INI"), "[windows]\r\nload=\r\n\r\n[intl]\r\n" + intl);
            windir.emplace("WINDIR", QFile::encodeName(tree.path(QStringLiteral("Win"))));
        }
        // Comes last, when the variable and the file it leads to are in place.
        ReloadRegionalSettings();
    }

    TForm* mainForm = nullptr;
    TempTree tree;
    // Declared after the tree and therefore destroyed before it, so WINDIR is restored while the
    // directory it names still exists.
    std::optional<ScopedEnv> windir;
};

// The seconds of these stamps are even, so the two-second steps of DOS file times leave them
// unchanged.
const QDateTime Afternoon(QDate(1996, 11, 5), QTime(14, 7, 8));
const QDateTime Morning(QDate(1996, 11, 5), QTime(9, 3, 4));
const QDateTime Midnight(QDate(2001, 1, 31), QTime(0, 0, 0));

TEST_F(InfoValues, VersionPanelFollowsTheRegionalDateAndTime)
{
    // The date pattern turns 5 November into 05.11.1996, the leading zero setting turns 9 into 09,
    // and the empty day-half texts leave nothing after the time.
    const QByteArray german = "sShortDate=dd.MM.yyyy\r\niTime=1\r\niTLZero=1\r\ns1159=\r\ns2359=\r\n";
    // Sets no date pattern, so the default 11/5/96 stays and just the clock changes; without the
    // leading zero the morning reads 9:03:04.
    const QByteArray clock24 = "iTime=1\r\niTLZero=0\r\n";
    const struct {
        const char* settings;
        QByteArray intl;
        QDateTime stamp;
        const char* expected;
    } cases[] = {
        {"default", QByteArray(), Afternoon, "  11/5/96 2:07:08 pm"},
        {"default", QByteArray(), Morning, "  11/5/96 9:03:04 am"},
        {"default", QByteArray(), Midnight, "  1/31/01"},
        {"German", german, Afternoon, "  05.11.1996 14:07:08"},
        {"German", german, Morning, "  05.11.1996 09:03:04"},
        {"German", german, Midnight, "  31.01.2001"},
        {"24-hour", clock24, Afternoon, "  11/5/96 14:07:08"},
        {"24-hour", clock24, Morning, "  11/5/96 9:03:04"},
        {"own am/pm", "iTLZero=1\r\ns1159=vorm.\r\ns2359=nachm.\r\n", Afternoon, "  11/5/96 02:07:08 nachm."},
    };
    for (const auto& c : cases) {
        // The settings have to be loaded before FileAttrSizeOf, which formats the captions as it
        // runs.
        UseIntl(c.intl);
        const QString program = ProgramFile(c.stamp);
        InfoForm->FileAttrSizeOf(program);
        EXPECT_EQ(InfoForm->VersionPanel->Caption(), QString::fromUtf8(c.expected))
            << c.settings << " " << c.stamp.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(InfoForm->PfadPanel->Caption(), QStringLiteral("  ") + program);
    }
}

TEST_F(InfoValues, PathIsTheWholeFileNameAndSizeHasNoSeparators)
{
    // With a separator set, a size that followed the regional settings would read 1.234 instead of
    // 1234.
    UseIntl("sThousand=.\r\n");
    const struct {
        int size;
        const char* expected;
    } cases[] = {
        {1234, "  1234  Bytes"},
        {0, "  0  Bytes"},
        {1234567, "  1234567  Bytes"},
    };
    for (const auto& c : cases) {
        const QString program = ProgramFile(Afternoon, c.size);
        InfoForm->FileAttrSizeOf(program);
        EXPECT_EQ(InfoForm->SizePanel->Caption(), QString::fromLatin1(c.expected));
        // The full path with the file name, although the label says directory.
        ASSERT_TRUE(program.endsWith(QStringLiteral("\\QUENDRIX.EXE"))) << program.toStdString();
        EXPECT_EQ(InfoForm->PfadPanel->Caption(), QStringLiteral("  ") + program);
    }
}

TEST_F(InfoValues, AFileThatCannotBeFoundShowsItsPathAndNoDateOrSize)
{
    const QString program = ProgramFile(Afternoon, 1234);
    // Fills the panels from a file that exists first, so the blanks below prove that old values
    // are cleared and not just that none were set.
    InfoForm->FileAttrSizeOf(program);
    ASSERT_EQ(InfoForm->SizePanel->Caption(), QStringLiteral("  1234  Bytes"));
    // The suffix makes a name in the same directory that no file has.
    const QString missing = program + QStringLiteral("-weg");
    InfoForm->FileAttrSizeOf(missing);
    EXPECT_EQ(InfoForm->PfadPanel->Caption(), QStringLiteral("  ") + missing);
    EXPECT_EQ(InfoForm->VersionPanel->Caption(), QStringLiteral("  "));
    EXPECT_EQ(InfoForm->SizePanel->Caption(), QStringLiteral("  "));
}

TEST_F(InfoValues, ShowingAgainAfterTheFileChangedShowsTheFirstValues)
{
    const QString program = ProgramFile(Afternoon, 1234);
    InfoForm->FileAttrSizeOf(program);
    const QStringList first{InfoForm->PfadPanel->Caption(), InfoForm->VersionPanel->Caption(),
                            InfoForm->SizePanel->Caption()};
    ASSERT_EQ(first[2], QStringLiteral("  1234  Bytes"));

    // The timer fires inside the modal loop and writes to seen by reference, which is valid
    // because ShowModal returns only after that lambda has closed the dialog.
    const auto showAndRead = [&] {
        QStringList seen;
        QTimer::singleShot(20, [&] {
            seen = QStringList{InfoForm->PfadPanel->Caption(), InfoForm->VersionPanel->Caption(),
                               InfoForm->SizePanel->Caption()};
            InfoForm->Close();
        });
        InfoForm->ShowModal();
        return seen;
    };
    EXPECT_EQ(showAndRead(), first);
    // The file grows and gets a new time stamp while the program runs.
    tree.file(QStringLiteral("Prog/QUENDRIX.EXE"), QByteArray(4321, 'y'));
    SetStamp(tree.path(QStringLiteral("Prog/QUENDRIX.EXE")), Morning);
    // The file now has 4321 bytes and another time, but showing does not read it again; the
    // captions stay as FileAttrSizeOf left them.
    EXPECT_EQ(showAndRead(), first);
    EXPECT_EQ(showAndRead(), first);
}

} // namespace
