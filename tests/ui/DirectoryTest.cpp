// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include "platform/dos/CurrentDir.h"
#include "platform/dos/Drives.h"

#include <QDir>
#include <QFile>
#include <QtTest/QTest>

#include <cstdlib>
#include <unistd.h>

namespace {

// The main window on c: (the fixture's tree, started in c:\Start) with two
// more drives: d: a second folder, e: a drive without medium.
class DirectoryCommandsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        tree.file(QStringLiteral("Start/Quendrix.txt"), "*.txt\r\n");
        tree.dir(QStringLiteral("Start/Sub"));
        // The folder "gone" is never created, and that is what makes e: a drive without medium.
        // The names stay in host bytes, as the variable is read by the process and not by Qt.
        const QByteArray drives = "c=" + tree.rootBytes() + ";d=" + other.rootBytes() + ";e="
            + QFile::encodeName(missing.path(QStringLiteral("gone")));
        setenv("QUENDRIX_DRIVES", drives.constData(), 1);
        // The table is reloaded after the variable is set, and the current directory reset after
        // that, so that the forms created next start on these drives and not on those of an
        // earlier test.
        ReloadDriveTable();
        unsetenv("PWD");
        ResetCurrentDir();
        CreateForms();
        form = FileSuchForm;
        // No box may be open from the start-up, as the tests compare Boxes() with the complete
        // list of boxes they expect.
        ASSERT_TRUE(catcher->boxes.isEmpty());
    }

    void TearDown() override
    {
        // The tests set these in the environment of the whole process, where they would carry over
        // into the next test.
        unsetenv("WINDIR");
        unsetenv("WINEPREFIX");
        MainWindowTest::TearDown();
    }

    QStringList ListTexts() const
    {
        QStringList texts;
        for (int i = 0; i < form->DirectoryListBox1->count(); ++i)
            texts << form->DirectoryListBox1->item(i)->text();
        return texts;
    }

    QString Label() const { return form->DirSetlabel->Caption(); }
    QString Directory() const { return form->DirectoryListBox1->Directory(); }
    // The canonical path resolves symbolic links, so comparisons hold even when the temporary
    // folder is reached through one.
    QString WorkingDirectory() const { return QDir::current().canonicalPath(); }

    // The state a command must leave alone when it changes nothing.
    struct Snapshot {
        QString directory, label, current, working;
        QStringList entries;
        QChar drive;
        // Compares member by member, so a member added to the struct is checked by every test that
        // uses a snapshot.
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() const
    {
        // The values fill the members in the order of their declaration. The first four are all
        // strings, so swapping two of them would still compile.
        return {Directory(), Label(), GetCurrentDir(), WorkingDirectory(), ListTexts(),
                form->DriveComboBox1->Drive()};
    }

    QStringList Boxes() const
    {
        QStringList texts;
        for (const auto& box : catcher->boxes)
            texts << box.text;
        return texts;
    }

    // The second drive's folder, and a tree whose only use is to supply paths that do not exist.
    // Both are new for each test.
    TempTree other;
    TempTree missing;
    TFileSuchForm* form = nullptr;
};

TEST_F(DirectoryCommandsTest, StartsInTheStartDirectoryInLowerCase)
{
    EXPECT_EQ(Directory(), QStringLiteral("c:\\start"));
    EXPECT_EQ(Label(), QStringLiteral("c:\\start"));
    EXPECT_EQ(form->DriveComboBox1->Drive(), QChar(u'c'));
    // The list holds the path from the root down, then the subfolders. The folders are "Start" and
    // "Sub" on disk, and the file Quendrix.txt does not appear.
    EXPECT_EQ(ListTexts(), (QStringList{"c:\\", "start", "sub"}));
}

TEST_F(DirectoryCommandsTest, RootAtTheRootRebuildsFiresAndReplacesASearchSpecification)
{
    form->Root1->Click();
    EXPECT_EQ(Directory(), QStringLiteral("c:\\"));
    EXPECT_EQ(Label(), QStringLiteral("c:\\"));

    // As a search run leaves it; and a folder the list has not seen yet.
    form->DirSetlabel->SetCaption(QStringLiteral("c:\\start\\*.txt"));
    // Created behind the list's back: "later" can only show up below if the command reads the
    // folder again, although the directory is the root already.
    tree.dir(QStringLiteral("Later"));
    form->Root1->Click();
    EXPECT_EQ(Label(), QStringLiteral("c:\\"));
    EXPECT_TRUE(ListTexts().contains(QStringLiteral("later")));
    EXPECT_TRUE(Boxes().isEmpty());

    // The root of the drive the list shows.
    form->DirectoryListBox1->SetDirectory(QStringLiteral("d:\\"));
    other.dir(QStringLiteral("Deep/Er"));
    form->DirectoryListBox1->SetDirectory(QStringLiteral("d:\\deep\\er"));
    form->Root1->Click();
    EXPECT_EQ(Directory(), QStringLiteral("d:\\"));
    EXPECT_EQ(Label(), QStringLiteral("d:\\"));
}

TEST_F(DirectoryCommandsTest, WindowsAndSystemGoThereAndAgainChangesNothing)
{
    // The folder on disk, the variable and the expected text use three different spellings,
    // "Windows", "WINDOWS" and "windows", so the lookup must ignore case while the working
    // directory ends up in the real folder.
    tree.dir(QStringLiteral("Windows/SYSTEM"));
    setenv("WINDIR", "C:\\WINDOWS", 1);
    form->Windows1->Click();
    EXPECT_EQ(Directory(), QStringLiteral("c:\\windows"));
    EXPECT_EQ(Label(), QStringLiteral("c:\\windows"));
    EXPECT_EQ(WorkingDirectory(), QDir(tree.path(QStringLiteral("Windows"))).canonicalPath());

    // Already there (the names differ only in case): nothing, not even a
    // rebuild; the label keeps what a search wrote into it.
    form->DirSetlabel->SetCaption(QStringLiteral("c:\\windows\\*.txt"));
    tree.dir(QStringLiteral("Windows/Later"));
    // Taken after the label and the disk were changed. A rebuild would add "later" to the entries,
    // and a rewritten label would lose its "*.txt"; either would make the snapshots differ.
    const Snapshot before = Take();
    form->Windows1->Click();
    EXPECT_EQ(Take(), before);

    form->System1->Click();
    EXPECT_EQ(Directory(), QStringLiteral("c:\\windows\\system"));
    EXPECT_EQ(Label(), QStringLiteral("c:\\windows\\system"));
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(DirectoryCommandsTest, WindowsOnAnotherDriveTakesTheDriveBoxAlong)
{
    other.dir(QStringLiteral("WinNT"));
    // Here the variable holds a host path, not a DOS one, so the command has to find out that the
    // folder lies on d:.
    setenv("WINDIR", QFile::encodeName(other.path(QStringLiteral("WinNT"))).constData(), 1);
    form->Windows1->Click();
    EXPECT_EQ(form->DriveComboBox1->Drive(), QChar(u'd'));
    EXPECT_EQ(form->DriveComboBox1->currentText(), QStringLiteral("d:"));
    EXPECT_EQ(Directory(), QStringLiteral("d:\\winnt"));
    EXPECT_EQ(Label(), QStringLiteral("d:\\winnt"));
    EXPECT_EQ(ListTexts(), (QStringList{"d:\\", "winnt"}));

    // Back on c:, System too switches drives when there is one.
    other.dir(QStringLiteral("WinNT/System"));
    // Leaves the Windows folder before going back to c:, so that the last check can only pass if
    // System changes both the drive and the directory.
    form->Root1->Click();
    form->DriveComboBox1->SetDrive(u'c');
    ASSERT_EQ(form->DriveComboBox1->Drive(), QChar(u'c'));
    form->System1->Click();
    EXPECT_EQ(form->DriveComboBox1->Drive(), QChar(u'd'));
    EXPECT_EQ(Directory(), QStringLiteral("d:\\winnt\\system"));
}

TEST_F(DirectoryCommandsTest, AMissingSystemDirectoryGivesTheErrorBoxAndChangesNothing)
{
    tree.dir(QStringLiteral("Windows"));
    // The Windows folder exists but has no "system" below it, so the command finds its base and
    // fails at the last step.
    setenv("WINDIR", "c:\\windows", 1);
    form->DirSetlabel->SetCaption(QStringLiteral("c:\\start\\*.txt"));
    // The label holds a search specification here, so the comparison at the end also shows that
    // the failed command did not reset it.
    const Snapshot before = Take();
    form->System1->Click();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Ungültiger Dateiname.")});
    EXPECT_EQ(catcher->boxes.value(0).caption, Application->Title());
    EXPECT_EQ(Take(), before);
}

TEST_F(DirectoryCommandsTest, WithoutAWindowsDirectoryBothCommandsSaySoAndChangeNothing)
{
    // The prefix points at a folder that does not exist and WINDIR is not set, which leaves
    // neither source with a Windows directory.
    setenv("WINEPREFIX", QFile::encodeName(missing.path(QStringLiteral("no-prefix"))).constData(), 1);
    const Snapshot before = Take();
    form->Windows1->Click();
    form->System1->Click();
    const QString text = QStringLiteral("das Windowsverzeichnis konnte nicht ermittelt werden.");
    // One box for each command: the second click must report again and not stay silent after the
    // first.
    EXPECT_EQ(Boxes(), (QStringList{text, text}));
    EXPECT_EQ(Take(), before);

    // Called directly, the handler raises the platform's Exception.
    try {
        // Click() turned the exception into a box above; the direct call lets it through to the
        // test. The message has no full stop, while the box text ends in one.
        form->Windows1Click(form);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("das Windowsverzeichnis konnte nicht ermittelt werden"));
    }
}

TEST_F(DirectoryCommandsTest, AWindowsDirectoryOnADriveThatCannotBecomeCurrent)
{
    // The drive table has c:, d: and e: only, so the change fails at the drive, with another text
    // than for a missing folder.
    setenv("WINDIR", "q:\\windows", 1);
    const Snapshot before = Take();
    form->Windows1->Click();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Ungültiges Laufwerk.")});
    EXPECT_EQ(Take(), before);
}

TEST_F(DirectoryCommandsTest, ADriveWithoutMediumShowsItsRootAlone)
{
    form->DriveComboBox1->setFocus();
    const int e = form->DriveComboBox1->findText(QStringLiteral("e:"));
    // The drives are listed in the order c:, d:, e:, so e: is at index 2.
    ASSERT_EQ(e, 2);
    form->DriveComboBox1->setCurrentIndex(e);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the test emits it itself.
    emit form->DriveComboBox1->activated(e);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(form->DriveComboBox1->Drive(), QChar(u'e'));
    // The root entry stands alone, as there is no folder to read below it, and no error box is
    // expected for that.
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("e:\\")});
    EXPECT_EQ(Label(), QStringLiteral("e:\\"));
}

TEST_F(DirectoryCommandsTest, PickingTheShownDriveOrDoubleClickingTheOwnEntryChangesNothing)
{
    ShowAndActivate();
    // The double-clicks below are aimed at positions in the list, so the window has to be laid out
    // and on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // Not the start-up search's text, so that a late search would show.
    form->DirSetlabel->SetCaption(QStringLiteral("c:\\start\\*.doc"));
    // The new folder is missing from the list until it is rebuilt, so the snapshot shows up a
    // needless rebuild.
    tree.dir(QStringLiteral("Start/Later"));
    const Snapshot before = Take();

    const int c = form->DriveComboBox1->findText(QStringLiteral("c:"));
    emit form->DriveComboBox1->activated(c);
    EXPECT_EQ(Take(), before);

    TDirectoryListBox* list = form->DirectoryListBox1;
    // The levels of the path come first in the list, so the last of them is the current directory:
    // for c:\start the rows are 0 "c:\", 1 "start" and 2 "sub", and the own entry is row 1.
    const int own = list->LevelCount() - 1;
    // Mouse events of an item view go to its viewport, and visualItemRect gives coordinates in
    // that same viewport.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                       list->visualItemRect(list->item(own)).center());
    EXPECT_EQ(Take(), before);

    // A double-click on a subdirectory goes there and shows it in the label.
    const int sub = int(ListTexts().indexOf(QStringLiteral("sub")));
    // Looked up by text, as the row depends on how many levels and folders come before it.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                       list->visualItemRect(list->item(sub)).center());
    EXPECT_EQ(Directory(), QStringLiteral("c:\\start\\sub"));
    EXPECT_EQ(Label(), QStringLiteral("c:\\start\\sub"));
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(DirectoryCommandsTest, AfterAChangeTheMaskListIsSavedAndReadInTheNewDirectory)
{
    other.dir(QStringLiteral("Masks"));
    // Changes the directory after the form has read its masks from c:\start, so that saving to the
    // remembered start folder instead of the current one would be noticed.
    form->DirectoryListBox1->SetDirectory(QStringLiteral("d:\\masks"));
    form->Vorgaben1->Click();
    form->Memo1->SetText(QStringLiteral("*.new\r\n"));
    form->SpeedButton2->Click();
    EXPECT_TRUE(Boxes().isEmpty());
    QFile saved(other.path(QStringLiteral("Masks/Quendrix.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("*.new"));
    // The box must offer the new mask alone; the "*.txt" read at the start is gone.
    EXPECT_EQ(form->maskencombobox->Items(), QStringList{QStringLiteral("*.new")});
    // The start directory's file is untouched.
    QFile start(tree.path(QStringLiteral("Start/Quendrix.txt")));
    ASSERT_TRUE(start.open(QIODevice::ReadOnly));
    EXPECT_EQ(start.readAll(), QByteArray("*.txt\r\n"));
}

} // namespace
