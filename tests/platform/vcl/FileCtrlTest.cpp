// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/FileCtrlText.h"

#include "platform/dos/CurrentDir.h"
#include "platform/dos/Drives.h"
#include "platform/dos/HostName.h"
#include "platform/rtl/IoError.h"
#include "support/ModalCatcher.h"
#include "support/TempTree.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Readable failure messages.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Drives made of temporary folders: c: and d: with trees, e: a drive without
// medium (its root does not exist). The process starts in c:\Alpha\Beta.
class FileCtrlTest : public ::testing::Test {
protected:
    // The folders come first, then the drive table that points to them, and last the working
    // directory, which is named by a drive of that table.
    void SetUp() override
    {
        for (const char* d : {"c/Alpha/Beta/gamma", "c/Alpha/Beta/Zeta", "c/Alpha/Beta/Mixed Case",
                              "c/Alpha/Beta/.hidden", "c/Alpha/Other", "c/Start", "d/Docs/Old", "d/Work"})
            tree.dir(QString::fromLatin1(d));
        tree.file(QStringLiteral("c/Alpha/Beta/file.txt"), "x");
        tree.file(QStringLiteral("c/Alpha/Beta/note.txt"), "in beta");
        // A relative target counts from the folder that holds the link, so this one leads to
        // c/Alpha/Other.
        ASSERT_EQ(::symlink("../Other", QFile::encodeName(tree.path(QStringLiteral("c/Alpha/Beta/link"))).constData()),
                  0);
        // Entries have the form letter=folder and are separated by semicolons. "nomedium" is never
        // created, which makes e: the drive without a medium.
        const QByteArray drives = "c=" + QFile::encodeName(tree.path(QStringLiteral("c"))) + ";d="
            + QFile::encodeName(tree.path(QStringLiteral("d"))) + ";e="
            + QFile::encodeName(tree.path(QStringLiteral("nomedium")));
        setenv("QUENDRIX_DRIVES", drives.constData(), 1);
        // Setting the variable alone is not enough: the table has to be read anew after each
        // change, here and in TearDown.
        ReloadDriveTable();
        StartIn(QStringLiteral("c/Alpha/Beta"));
    }

    // The controls go before their window. The process then leaves the temporary tree, which is
    // still there because `tree` ends only with the fixture, and the drive table and current
    // directory are reset for the tests that follow.
    void TearDown() override
    {
        list.reset();
        combo.reset();
        window.reset();
        ASSERT_EQ(::chdir("/"), 0);
        unsetenv("QUENDRIX_DRIVES");
        ReloadDriveTable();
        ResetCurrentDir();
    }

    void StartIn(const QString& relative)
    {
        ASSERT_EQ(::chdir(QFile::encodeName(tree.path(relative)).constData()), 0);
        // chdir does not update PWD, which would go on naming the folder the program was started
        // in. Without it the current directory has to come from the process itself.
        unsetenv("PWD");
        ResetCurrentDir();
    }

    // The list alone, or the list and the drive box bound to it, in a shown
    // window as on the main window: 229 x 313, two columns, 16 pixels.
    void Create(bool withDriveBox = false)
    {
        window = std::make_unique<QWidget>();
        window->resize(500, 400);
        list = std::make_unique<TDirectoryListBox>(window.get());
        list->setGeometry(12, 108, 229, 313);
        list->SetColumns(2);
        list->SetItemHeight(16);
        // Set after construction, so `changes` counts what happens from here on. The check on the
        // sender holds for every change in every test.
        list->OnChange = [this](QObject* sender) {
            ++changes;
            EXPECT_EQ(sender, list.get());
        };
        if (withDriveBox) {
            combo = std::make_unique<TDriveComboBox>(window.get());
            combo->setGeometry(76, 32, 205, 20);
            // Bound before the handler is set, so that the binding itself is not counted in
            // `driveChanges`.
            combo->SetDirList(list.get());
            combo->OnChange = [this](QObject*) { ++driveChanges; };
        }
        window->show();
        // The tests send mouse and key events and measure rectangles, so they need a window that
        // is really on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // Both sides are compared in canonical form, so a temporary folder reached through a link
    // still matches. A folder that does not exist gives an empty text.
    QString Host(const QString& relative) const { return QDir(tree.path(relative)).canonicalPath(); }
    QString WorkingDirectory() const { return QDir::current().canonicalPath(); }

    // Clicks the middle of the row's rectangle, so the row must exist and be in view. Rows are
    // numbered by the present entries and shift after each change of directory.
    void DoubleClick(int row)
    {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    TempTree tree;
    // Declared before the controls it is parent to. Members end in reverse order, so the controls
    // go first and the window does not delete them a second time.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<TDirectoryListBox> list;
    std::unique_ptr<TDriveComboBox> combo;
    int changes = 0;
    int driveChanges = 0;
};

TEST_F(FileCtrlTest, ListShowsLevelsThenVisibleSubdirectoriesInLowerCase)
{
    Create();
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\beta"));
    // Hidden ".hidden", the link (a system directory) and the files stay out.
    EXPECT_EQ(Texts(), (QStringList{"c:\\", "alpha", "beta", "gamma", "mixed case", "zeta"}));
    EXPECT_EQ(list->LevelCount(), 3);
    // The list's own directory is the last of the levels: with "c:\", "alpha" and "beta" it is row
    // 2, and the subdirectories start at row 3.
    EXPECT_EQ(list->currentRow(), 2);
    const QStringList paths{"c:\\", "c:\\alpha", "c:\\alpha\\beta", "c:\\alpha\\beta\\gamma",
                            "c:\\alpha\\beta\\mixed case", "c:\\alpha\\beta\\zeta"};
    for (int row = 0; row < paths.size(); ++row)
        EXPECT_EQ(list->EntryPath(row), paths[row]) << row;
    EXPECT_EQ(changes, 0) << "creation raises no change";
}

TEST_F(FileCtrlTest, SubdirectoriesStandInTheOrderOfTheOtherSortedControls)
{
    // Created in another order than they must be listed.
    for (const char* name : {"Zebra", "Ufer", "Übel", "Stroh", "Straße", "Strasse", "Öl", "Ofen", "Birne", "Äpfel", "apfel"})
        tree.dir(QStringLiteral("c/Obst/") + QString::fromUtf8(name));
    StartIn(QStringLiteral("c/Obst"));
    Create();
    // An umlaut sorts with its base letter and ß like "ss"; the difference counts only between
    // otherwise equal names. So "übel" stands before "ufer", and "strasse" just before "straße".
    // Ordered by character code, the umlauts would come after "zebra".
    EXPECT_EQ(Texts(), (QStringList{"c:\\", "obst", "apfel", "äpfel", "birne", "ofen", "öl", "strasse", "straße",
                                    "stroh", "übel", "ufer", "zebra"}));
}

TEST_F(FileCtrlTest, AtARootTheSubdirectoriesFollowTheRootWithoutADoubleBackslash)
{
    StartIn(QStringLiteral("c"));
    Create();
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\"));
    EXPECT_EQ(Texts(), (QStringList{"c:\\", "alpha", "start"}));
    EXPECT_EQ(list->LevelCount(), 1);
    EXPECT_EQ(list->currentRow(), 0);
    // The root already ends in a backslash, so none may be added before the name, unlike below any
    // other directory.
    EXPECT_EQ(list->EntryPath(1), QStringLiteral("c:\\alpha"));
}

TEST_F(FileCtrlTest, SettingTheDirectoryMovesTheProcessReadsBackAndChangesOnce)
{
    Create();
    // The order of the rows matters, as relative texts start from the directory of the row before:
    // "..\BETA\.\zeta" is taken from c:\alpha\other and leads to c:\alpha\beta\zeta.
    const struct {
        const char* text;
        const char* directory;
        const char* host;
    } steps[] = {
        {"\\", "c:\\", "c"},
        {"ALPHA\\Other", "c:\\alpha\\other", "c/Alpha/Other"},
        {"..\\BETA\\.\\zeta", "c:\\alpha\\beta\\zeta", "c/Alpha/Beta/Zeta"},
        {"C:\\ALPHA\\BETA", "c:\\alpha\\beta", "c/Alpha/Beta"},
        {"d:\\docs\\old", "d:\\docs\\old", "d/Docs/Old"},
    };
    int expectedChanges = 0;
    for (const auto& step : steps) {
        list->SetDirectory(QString::fromLatin1(step.text));
        ++expectedChanges;
        EXPECT_EQ(list->Directory(), QString::fromLatin1(step.directory)) << step.text;
        EXPECT_EQ(changes, expectedChanges) << step.text;
        EXPECT_EQ(WorkingDirectory(), Host(QString::fromLatin1(step.host))) << step.text;
        // The selection must move along to the new directory's own entry.
        EXPECT_EQ(list->EntryPath(list->currentRow()), list->Directory())
            << step.text;
    }
    // The operating system keeps the host's spelling; the list lower-cases.
    EXPECT_EQ(GetCurrentDir(), QStringLiteral("d:\\Docs\\Old"));
}

TEST_F(FileCtrlTest, EmptyOrEqualTextChangesNothingNotEvenTheEntries)
{
    Create();
    // A folder made after the list was built would show after any rebuild.
    tree.dir(QStringLiteral("c/Alpha/Beta/later"));
    // Equality ignores case and is judged on the text, before the folder is read. The folder
    // "later" shows whether the list was read again in spite of that.
    for (const char* same : {"", "c:\\alpha\\beta", "C:\\ALPHA\\BETA", "c:\\Alpha\\Beta"}) {
        list->SetDirectory(QString::fromLatin1(same));
        EXPECT_EQ(changes, 0) << same;
        EXPECT_FALSE(Texts().contains(QStringLiteral("later"))) << same;
    }
    // A different text for the same directory is a change: it rebuilds.
    list->SetDirectory(QStringLiteral("c:\\alpha\\beta\\."));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(Texts().contains(QStringLiteral("later")));
}

TEST_F(FileCtrlTest, AFailedChangeRaisesTheErrorTextAndChangesNothing)
{
    // With the drive box bound, since a failure must leave that control alone as well.
    Create(true);
    const QStringList before = Texts();
    const QString cwd = WorkingDirectory();
    // A missing folder, a file in place of a folder and a drive without medium all give code 3;
    // only a letter that is not in the drive table gives 15.
    const struct {
        const char* text;
        int code;
        const char* message;
    } failures[] = {
        {"c:\\alpha\\nope", 3, "Ungültiger Dateiname"},
        {"c:\\alpha\\beta\\file.txt", 3, "Ungültiger Dateiname"},
        {"nope\\deeper", 3, "Ungültiger Dateiname"},
        {"e:\\sub", 3, "Ungültiger Dateiname"},
        {"q:\\", 15, "Ungültiges Laufwerk"},
    };
    for (const auto& failure : failures) {
        try {
            list->SetDirectory(QString::fromLatin1(failure.text));
            // Reached only if nothing was thrown. It records the failure without ending the loop,
            // so the other rows still run.
            ADD_FAILURE() << failure.text << " raised nothing";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode, failure.code) << failure.text;
            EXPECT_EQ(e.Message, QString::fromUtf8(failure.message)) << failure.text;
        }
        // The state is checked after each failure and not just at the end: the list, the
        // selection, the drive box, the DOS current directory and the host's working directory
        // must all stand where they were.
        EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\beta")) << failure.text;
        EXPECT_EQ(Texts(), before) << failure.text;
        EXPECT_EQ(list->currentRow(), 2) << failure.text;
        EXPECT_EQ(combo->Drive(), QChar(u'c')) << failure.text;
        EXPECT_EQ(GetCurrentDir(), QStringLiteral("c:\\Alpha\\Beta")) << failure.text;
        EXPECT_EQ(WorkingDirectory(), cwd) << failure.text;
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(driveChanges, 0);
}

TEST_F(FileCtrlTest, AfterAChangeABareFileNameOpensInTheNewDirectory)
{
    tree.file(QStringLiteral("d/Work/note.txt"), "in work");
    Create();
    // A name without a folder is looked up in the process's working directory. Both files are
    // called note.txt, so only the content tells which one was opened.
    QFile here(QStringLiteral("note.txt"));
    ASSERT_TRUE(here.open(QIODevice::ReadOnly));
    EXPECT_EQ(here.readAll(), QByteArray("in beta"));
    here.close();

    list->SetDirectory(QStringLiteral("d:\\work"));
    QFile there(QStringLiteral("note.txt"));
    ASSERT_TRUE(there.open(QIODevice::ReadOnly));
    EXPECT_EQ(there.readAll(), QByteArray("in work"));
}

TEST_F(FileCtrlTest, DoubleClickAndEnterNavigateClicksAndArrowsOnlySelect)
{
    Create();
    // Own entry: nothing.
    DoubleClick(2);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\beta"));

    // A single click and the arrow keys move the selection only.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(5)).center());
    EXPECT_EQ(list->currentRow(), 5);
    list->setFocus();
    // Two steps up from row 5, "zeta", lead over "mixed case" to row 3, "gamma", which Enter opens
    // below.
    QTest::keyClick(list.get(), Qt::Key_Up);
    QTest::keyClick(list.get(), Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\beta"));

    // Enter opens the selected subdirectory "gamma".
    QTest::keyClick(list.get(), Qt::Key_Return);
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\beta\\gamma"));
    EXPECT_EQ(changes, 1);
    // "gamma" has no subdirectories, so the entries are its four levels alone.
    EXPECT_EQ(Texts(), (QStringList{"c:\\", "alpha", "beta", "gamma"}));

    // A level above: the list directory cut there.
    DoubleClick(1);
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha"));
    EXPECT_EQ(Texts(), (QStringList{"c:\\", "alpha", "beta", "other"}));
    EXPECT_EQ(changes, 2);

    // The first entry: the root.
    DoubleClick(0);
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\"));
    EXPECT_EQ(changes, 3);
}

TEST_F(FileCtrlTest, OpeningASubdirectoryRemovedMeanwhileShowsTheErrorBoxAndChangesNothing)
{
    Create();
    const QStringList before = Texts();
    // Removed after the list was built, so the entry is still there to be clicked.
    ASSERT_TRUE(QDir(tree.path(QStringLiteral("c/Alpha/Beta/Zeta"))).removeRecursively());
    ModalCatcher catcher;
    DoubleClick(5);
    // SetDirectory throws to its caller, but a double click has no caller that could catch; the
    // same error must end in exactly one box.
    ASSERT_EQ(catcher.boxes.size(), 1);
    EXPECT_EQ(catcher.boxes[0].text, QStringLiteral("Ungültiger Dateiname."));
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\beta"));
    EXPECT_EQ(Texts(), before);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(GetCurrentDir(), QStringLiteral("c:\\Alpha\\Beta"));
}

TEST_F(FileCtrlTest, EntriesFillTwoColumnsOfHalfTheWidthAndScrollSideways)
{
    for (int i = 0; i < 40; ++i)
        tree.dir(QStringLiteral("c/Alpha/Beta/Many/sub%1").arg(i, 2, 10, QLatin1Char('0')));
    StartIn(QStringLiteral("c/Alpha/Beta/Many"));
    Create();
    // Four levels, "c:\", "alpha", "beta" and "many", and the 40 subdirectories. At 313 pixels a
    // column holds at most 19 entries of 16 pixels, so two columns take no more than 38 of the 44
    // and the list has to scroll.
    ASSERT_EQ(list->count(), 4 + 40);
    // Half of the list's full width of 229, rounded down.
    EXPECT_EQ(list->ColumnWidth(), 114);
    EXPECT_EQ(list->visualItemRect(list->item(0)), QRect(0, 0, 114, 16));
    EXPECT_EQ(list->visualItemRect(list->item(1)), QRect(0, 16, 114, 16));
    // The first column holds as many entries as fit; the next one starts the
    // second column at the top.
    const int perColumn = list->viewport()->height() / 16;
    ASSERT_GT(perColumn, 10);
    // Entries run down a column before the next one begins. Rows count from 0, so the last entry
    // of the first column has the index perColumn - 1.
    EXPECT_EQ(list->visualItemRect(list->item(perColumn - 1)).topLeft(), QPoint(0, (perColumn - 1) * 16));
    EXPECT_EQ(list->visualItemRect(list->item(perColumn)).topLeft(), QPoint(114, 0));
    EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());

    // The last entry is reached by scrolling sideways.
    list->scrollToItem(list->item(list->count() - 1));
    EXPECT_GT(list->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(list->count() - 1))));

    // The columns follow the list's width, as when the window is scaled.
    list->resize(300, 313);
    EXPECT_EQ(list->ColumnWidth(), 150);
    EXPECT_EQ(list->visualItemRect(list->item(0)).width(), 150);
}

TEST_F(FileCtrlTest, TheListFollowsHostNamesInAnyCase)
{
    // Upper-case letters outside ASCII: both the lower-case display and the way back to the host's
    // folder must handle more than A to Z.
    tree.dir(QStringLiteral("c/Alpha/Beta/ÄRGER/ΣΟΦΊΑ"));
    Create();
    EXPECT_TRUE(Texts().contains(QStringLiteral("ärger")));
    list->SetDirectory(QStringLiteral("c:\\alpha\\beta\\ärger\\σοφία"));
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\beta\\ärger\\σοφία"));
    EXPECT_EQ(WorkingDirectory(), Host(QStringLiteral("c/Alpha/Beta/ÄRGER/ΣΟΦΊΑ")));
    // The lower-case list directory still reaches the host's directories.
    list->SetDirectory(QStringLiteral("c:\\alpha\\beta"));
    // Opens the entry by the name shown, which is lower case, although the host's folder is
    // spelled in capitals.
    list->OpenEntry(int(Texts().indexOf(QStringLiteral("ärger"))));
    EXPECT_EQ(Texts().last(), QStringLiteral("σοφία"));
}

TEST_F(FileCtrlTest, HostNamesADosPathCannotHoldAreListedAndEnteredAgain)
{
    const QByteArray beta = QDir(tree.path(QStringLiteral("c/Alpha/Beta"))).canonicalPath().toUtf8();
    // A backslash and a colon are delimiters in a DOS path, and the byte 0xFF is not valid UTF-8.
    const QByteArray names[] = {"Back\\Slash", "Co:lon", "Bad\xff"};
    for (const QByteArray& name : names)
        ASSERT_EQ(::mkdir((beta + '/' + name).constData(), 0755), 0) << name.constData();
    Create();
    // The levels, then "gamma", "mixed case" and "zeta" from SetUp, then the three names made
    // here.
    ASSERT_EQ(list->count(), list->LevelCount() + 3 + 3);
    for (const QByteArray& name : names) {
        list->SetDirectory(QStringLiteral("c:\\alpha\\beta"));
        // The text shown for such a name differs from the host's, so the row is looked up by the
        // same conversion to a DOS name and to lower case.
        const int row = int(Texts().indexOf(DosLowerCase(DosNameOf(name))));
        // A name that is not found gives -1, and a row below LevelCount would be a level instead
        // of a subdirectory; both fail here.
        ASSERT_GE(row, list->LevelCount()) << name.constData();
        list->OpenEntry(row);
        char here[4096];
        // Read as bytes from the system, so that the comparison does not depend on how the name
        // would be decoded.
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        EXPECT_EQ(QByteArray(here), beta + '/' + name);
        // The last level is the directory just entered, so the path must end in the text its entry
        // shows.
        EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\beta\\") + list->item(list->LevelCount() - 1)->text());
    }
}

TEST_F(FileCtrlTest, DriveBoxListsEveryDriveWithItsPictureAndFollowsTheList)
{
    Create(true);
    // e: is listed although it has no medium.
    ASSERT_EQ(combo->count(), 3);
    const QStringList texts{"c:", "d:", "e:"};
    for (int i = 0; i < combo->count(); ++i) {
        EXPECT_EQ(combo->itemText(i), texts[i]);
        EXPECT_EQ(combo->DriveAt(i), texts[i].at(0));
        EXPECT_FALSE(combo->itemIcon(i).isNull()) << i;
    }
    EXPECT_EQ(combo->Drive(), QChar(u'c'));
    EXPECT_EQ(combo->currentText(), QStringLiteral("c:"));

    // The list moving to another drive takes the box along.
    list->SetDirectory(QStringLiteral("D:\\DOCS"));
    EXPECT_EQ(combo->Drive(), QChar(u'd'));
    EXPECT_EQ(combo->currentText(), QStringLiteral("d:"));
    // Following the list counts as a change of the box, but only when the letter differs, as the
    // next step shows.
    EXPECT_EQ(driveChanges, 1);
    list->SetDirectory(QStringLiteral("d:\\work"));
    EXPECT_EQ(driveChanges, 1) << "same drive, the box does not change";
}

TEST_F(FileCtrlTest, PickingADriveGoesToItsLastDirectoryAndTheShownDriveChangesNothing)
{
    Create(true);
    // Visits d: and leaves it again, so that there is a last directory on d: to return to.
    list->SetDirectory(QStringLiteral("d:\\docs\\old"));
    list->SetDirectory(QStringLiteral("c:\\alpha\\other"));
    // The two moves above were counted; from here on only the box's actions are.
    changes = 0;

    combo->SetDrive(u'D');
    EXPECT_EQ(list->Directory(), QStringLiteral("d:\\docs\\old"));
    EXPECT_EQ(combo->Drive(), QChar(u'd'));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(WorkingDirectory(), Host(QStringLiteral("d/Docs/Old")));

    // The drive already shown, in either case: nothing at all.
    tree.dir(QStringLiteral("d/Docs/Old/later"));
    combo->SetDrive(u'd');
    combo->SetDrive(u'D');
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(Texts().contains(QStringLiteral("later")));

    // By keyboard, as the user picks: Up goes back to c:.
    combo->setFocus();
    // The box lists c:, d: and e: in this order, so one step up from d: picks c: and opens the
    // directory last used there.
    QTest::keyClick(combo.get(), Qt::Key_Up);
    EXPECT_EQ(combo->Drive(), QChar(u'c'));
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\other"));
    EXPECT_EQ(changes, 2);

    // A drive the table does not have cannot become current.
    try {
        combo->SetDrive(u'q');
        ADD_FAILURE() << "q: raised nothing";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 15);
        EXPECT_EQ(e.Message, QStringLiteral("Ungültiges Laufwerk"));
    }
    // The box must go on showing the old drive: neither its letter nor its text may change before
    // the failure is known.
    EXPECT_EQ(combo->Drive(), QChar(u'c'));
    EXPECT_EQ(combo->currentText(), QStringLiteral("c:"));
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\other"));
    EXPECT_EQ(changes, 2);
}

TEST_F(FileCtrlTest, ADriveWithoutMediumShowsItsRootAlone)
{
    Create(true);
    combo->SetDrive(u'e');
    EXPECT_EQ(list->Directory(), QStringLiteral("e:\\"));
    // The root's folder does not exist, yet choosing the drive raises no error: the root stands as
    // the only level, with nothing below it.
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("e:\\")});
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(combo->Drive(), QChar(u'e'));
    EXPECT_EQ(changes, 1);
    // And back: c: is where it was.
    combo->SetDrive(u'c');
    EXPECT_EQ(list->Directory(), QStringLiteral("c:\\alpha\\beta"));
    EXPECT_EQ(WorkingDirectory(), Host(QStringLiteral("c/Alpha/Beta")));
}

TEST_F(FileCtrlTest, TheDriveWhoseDirectoryWasRemovedOpensAtItsRoot)
{
    Create(true);
    list->SetDirectory(QStringLiteral("d:\\work"));
    // Moves off d: first, so that the folder is removed while it is only the remembered directory
    // of another drive.
    list->SetDirectory(QStringLiteral("c:\\"));
    ASSERT_TRUE(QDir(tree.path(QStringLiteral("d/Work"))).removeRecursively());
    combo->SetDrive(u'd');
    // The remembered d:\work is gone, so the drive opens at its root and no error is raised.
    EXPECT_EQ(list->Directory(), QStringLiteral("d:\\"));
    EXPECT_EQ(Texts(), (QStringList{"d:\\", "docs"}));
}

TEST_F(FileCtrlTest, BothControlsAreReadableThroughAccessibility)
{
    Create(true);
    QAccessibleInterface* listAccess = QAccessible::queryAccessibleInterface(list.get());
    ASSERT_NE(listAccess, nullptr);
    EXPECT_EQ(listAccess->role(), QAccessible::List);
    EXPECT_EQ(listAccess->text(QAccessible::Name), QStringLiteral("Verzeichnisse"));
    ASSERT_EQ(listAccess->childCount(), list->count());
    QStringList read;
    for (int i = 0; i < listAccess->childCount(); ++i)
        read << listAccess->child(i)->text(QAccessible::Name);
    // Each entry is a child of its own with the text shown, in the same order as the rows.
    EXPECT_EQ(read, Texts());

    QAccessibleInterface* comboAccess = QAccessible::queryAccessibleInterface(combo.get());
    ASSERT_NE(comboAccess, nullptr);
    EXPECT_EQ(comboAccess->role(), QAccessible::ComboBox);
    EXPECT_EQ(comboAccess->text(QAccessible::Name), QStringLiteral("Laufwerk"));
    EXPECT_EQ(comboAccess->text(QAccessible::Value), QStringLiteral("c:"));
    // The entries, through the box's list.
    ASSERT_EQ(comboAccess->childCount(), 1);
    // The box's single child is the list that holds the drives; the drives themselves are one step
    // further down.
    QAccessibleInterface* entries = comboAccess->child(0);
    ASSERT_EQ(entries->childCount(), 3);
    QStringList drives;
    for (int i = 0; i < entries->childCount(); ++i)
        drives << entries->child(i)->text(QAccessible::Name);
    EXPECT_EQ(drives, (QStringList{"c:", "d:", "e:"}));
    // Screen readers read the shown drive through the box's text.
    QAccessibleTextInterface* shown = comboAccess->textInterface();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(0, shown->characterCount()), QStringLiteral("c:"));
    list->SetDirectory(QStringLiteral("d:\\"));
    // Both interfaces were fetched before the drive changed and must give the new one without
    // being fetched again.
    EXPECT_EQ(comboAccess->text(QAccessible::Value), QStringLiteral("d:"));
    EXPECT_EQ(shown->text(0, shown->characterCount()), QStringLiteral("d:"));
}

} // namespace
