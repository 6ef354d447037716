// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include "platform/dos/CurrentDir.h"
#include "platform/dos/FindFile.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs searches through the real main window over a temporary directory tree and checks what a
// user sees afterwards: the list entries, the count text, the specification label and which of the
// search and stop buttons is shown. A test builds its files first, then calls Start(), then sets
// the directory, capacity or a message-turn action, and last calls Search(). Actions that must
// happen in the middle of a run are hung on its message turns and recognise their moment by the
// specification shown. The list keeps its entries from one run to the next, while the count text
// belongs to the run, so the two are checked separately.
class SearchRunTest : public MainWindowTest {
protected:
    // Creates the windows and shows them; the start-up search runs over the
    // start directory. No mask list file, so that "*.txt" finds only the
    // fixture's files (its error box is answered).
    void Start()
    {
        CreateForms();
        ShowAndActivate();
        // A run adds to the list without emptying it, so whatever the start-up search found has to
        // go before a test compares entries.
        FileSuchForm->ListBox1->Clear();
    }
    // The text shown, not the number of entries: after two runs over the same files the list holds
    // more than this text says.
    QString Count() const { return FileSuchForm->Label1->Caption(); }
};

// The start directory appears in lower case, while names below it keep the host's spelling, as in
// "c:\start\Sub Dir\Deep.txt".
TEST_F(SearchRunTest, ListsMatchesOfTheStartDirectoryWithItsLowerCasePathAndHostNames)
{
    tree.file(QStringLiteral("Start/ReadMe.TXT"));
    tree.file(QStringLiteral("Start/notes.txt"));
    tree.file(QStringLiteral("Start/other.doc"));
    tree.file(QStringLiteral("Start/Sub Dir/Deep.txt"));
    Start();
    Search(QStringLiteral("*.txt"), false);
    EXPECT_EQ(Entries(), (QStringList{"c:\\start\\notes.txt", "c:\\start\\ReadMe.TXT"}));
    EXPECT_EQ(Count(), QStringLiteral("2 Datei(en) gefunden !"));
    EXPECT_EQ(FileSuchForm->DirSetlabel->Caption(), QStringLiteral("c:\\start\\*.txt"));
    EXPECT_TRUE(FileSuchForm->StopBt->isHidden());
    EXPECT_FALSE(FileSuchForm->SuchButton->isHidden());

    // The second run goes over the same directory without clearing the list. The two earlier
    // entries therefore appear twice and the list holds five, but the count starts again and ends
    // at 3. The label stays at the last directory entered.
    Search(QStringLiteral("*.txt"), true);
    EXPECT_EQ(Entries(), (QStringList{"c:\\start\\notes.txt", "c:\\start\\notes.txt", "c:\\start\\ReadMe.TXT",
                                      "c:\\start\\ReadMe.TXT", "c:\\start\\Sub Dir\\Deep.txt"}));
    EXPECT_EQ(Count(), QStringLiteral("3 Datei(en) gefunden !"));
    EXPECT_EQ(FileSuchForm->DirSetlabel->Caption(), QStringLiteral("c:\\start\\Sub Dir\\*.txt"));
    // Every entry is found again by its full path.
    for (const QString& entry : Entries()) {
        TSearchRec rec;
        // An entry is only useful if it can be opened again, so the mixed-case path has to resolve
        // to the host file.
        EXPECT_EQ(FindFirst(entry, faAnyFile, rec), 0) << entry.toStdString();
        FindClose(rec);
    }
}

// The count text is replaced only when something is found; a run without a match leaves the "none
// so far" wording in place.
TEST_F(SearchRunTest, NoMatchLeavesListAndCountText)
{
    tree.file(QStringLiteral("Start/a.doc"));
    Start();
    Search(QStringLiteral("*.txt"), false);
    EXPECT_EQ(FileSuchForm->ListBox1->Count(), 0);
    EXPECT_EQ(Count(), QStringLiteral("keine Dateien bisher gefunden ..."));
}

// "c:\" already ends in a backslash, unlike "c:\start", so joining a name or a mask to it must not
// add a second one.
TEST_F(SearchRunTest, AtTheRootEntriesHaveOneBackslash)
{
    tree.file(QStringLiteral("top.txt"));
    Start();
    FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\"));
    Search(QStringLiteral("*.txt"), false);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("c:\\top.txt")});
    EXPECT_EQ(FileSuchForm->DirSetlabel->Caption(), QStringLiteral("c:\\*.txt"));
}

// Being hidden keeps a directory from being entered but does not keep a file out of the list:
// ".hidden.txt" is expected, ".secret\inner.txt" is not.
TEST_F(SearchRunTest, HiddenAndSystemFilesAreFoundHiddenAndLinkedDirectoriesNotEntered)
{
    tree.file(QStringLiteral("Start/.hidden.txt"));
    tree.file(QStringLiteral("Start/.secret/inner.txt"));
    tree.file(QStringLiteral("Start/real/r.txt"));
    // If the link were entered, r.txt would be listed a second time as "c:\start\link\r.txt".
    ASSERT_EQ(::symlink("real", QFile::encodeName(tree.path("Start/link")).constData()), 0);
    // A named pipe is neither a regular file nor a directory, yet it is listed by its name like
    // the others.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.path("Start/pipe.txt")).constData(), 0644), 0);
    Start();
    Search(QStringLiteral("*.txt"), true);
    EXPECT_EQ(Entries(), (QStringList{"c:\\start\\.hidden.txt", "c:\\start\\pipe.txt", "c:\\start\\real\\r.txt"}));
}

TEST_F(SearchRunTest, ADirectorysFilesComeBeforeItsSubdirectoriesFiles)
{
    tree.file(QStringLiteral("Start/one.txt"));
    tree.file(QStringLiteral("Start/two.txt"));
    tree.file(QStringLiteral("Start/sub/three.txt"));
    Start();
    // Starts at -1 so that the test also fails if the turn in "sub" never comes.
    qsizetype countAtSubdirectory = -1;
    AtTurnOf(QStringLiteral("\\sub\\*.txt"), [&] { countAtSubdirectory = FileSuchForm->ListBox1->Count(); });
    Search(QStringLiteral("*.txt"), true);
    // By the turn of "sub" both files of the start directory are in the list and three.txt is not.
    EXPECT_EQ(countAtSubdirectory, 2);
    EXPECT_EQ(FileSuchForm->ListBox1->Count(), 3);
}

// STOP is not acted on between two files: the directory being listed is finished, and only the
// descent and the directories after it are dropped.
TEST_F(SearchRunTest, StopInADirectoryWithManyMatchesListsThatDirectoryAndNothingAfter)
{
    for (int i = 0; i < 300; ++i)
        tree.file(QStringLiteral("Start/many/f%1.txt").arg(i));
    // The host decides in which order "alpha", "many" and "zulu" are entered, so there may be
    // none, one or two of the others before the stop. "deeper" comes after the stop in any order.
    for (const char* other : {"Start/alpha/a.txt", "Start/zulu/z.txt", "Start/many/deeper/d.txt"})
        tree.file(QString::fromLatin1(other));
    tree.file(QStringLiteral("Start/top.txt"));
    Start();
    AtTurnOf(QStringLiteral("\\many\\*.txt"), [] { FileSuchForm->StopBt->Click(); });
    Search(QStringLiteral("*.txt"), true);
    const QStringList entries = Entries();
    EXPECT_EQ(entries.filter(QStringLiteral("\\many\\f")).size(), 300);
    EXPECT_EQ(entries.filter(QStringLiteral("deeper")).size(), 0);
    EXPECT_EQ(FileSuchForm->DirSetlabel->Caption(), QStringLiteral("c:\\start\\many\\*.txt"));
    // The request is still set once the run has ended, though the buttons are already back to
    // their idle state.
    EXPECT_TRUE(StopRequested);
    EXPECT_FALSE(FileSuchForm->SuchButton->isHidden());
    EXPECT_TRUE(FileSuchForm->StopBt->isHidden());
    // Directories entered before "many" are listed; none after it.
    const qsizetype before = entries.filter(QStringLiteral("\\alpha\\")).size()
                             + entries.filter(QStringLiteral("\\zulu\\")).size();
    // The 1 is top.txt, so the total lies between 301 and 303, depending on the host's order.
    EXPECT_EQ(entries.size(), 1 + 300 + before);
}

// The tick is looked at during the run, not just at its start. Unticking it inside "a" keeps
// "a\deep" out, but the start directory's own subdirectories are still gone through to the end, so
// "b" is listed too.
TEST_F(SearchRunTest, UntickingDuringARunStopsFurtherDescentOnly)
{
    tree.file(QStringLiteral("Start/a/a.txt"));
    tree.file(QStringLiteral("Start/a/deep/ad.txt"));
    tree.file(QStringLiteral("Start/b/b.txt"));
    tree.file(QStringLiteral("Start/b/deep/bd.txt"));
    Start();
    // In the turn of whichever of a and b comes first.
    auto* timer = new QTimer(FileSuchForm);
    // An interval of 0 fires whenever the event loop is idle, so the label is looked at in the
    // run's message turns.
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        const QString spec = FileSuchForm->DirSetlabel->Caption();
        if (spec.endsWith(QLatin1String("\\a\\*.txt")) || spec.endsWith(QLatin1String("\\b\\*.txt"))) {
            // Stopped at the first hit, so the box is unticked once, in whichever directory came
            // first.
            timer->stop();
            FileSuchForm->VerzeichnisCheckBox->SetChecked(false);
        }
    });
    timer->start();
    Search(QStringLiteral("*.txt"), true);
    // Both a and b are entered and listed, neither is descended.
    EXPECT_EQ(Entries(), (QStringList{"c:\\start\\a\\a.txt", "c:\\start\\b\\b.txt"}));
}

// The directory part of the mask moves the start of the run and becomes part of the listed path.
// Subdirectories are off here, so "Sub" is reached through the mask alone, and top.txt beside it
// is not listed.
TEST_F(SearchRunTest, AMaskWithABackslashStartsInThatSubdirectory)
{
    tree.file(QStringLiteral("Start/top.txt"));
    tree.file(QStringLiteral("Start/Sub/in.txt"));
    Start();
    Search(QStringLiteral("Sub\\*.txt"), false);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("c:\\start\\Sub\\in.txt")});
    EXPECT_EQ(FileSuchForm->DirSetlabel->Caption(), QStringLiteral("c:\\start\\Sub\\*.txt"));
}

// With room for three of the five files, the fourth add is refused. That shows the message and
// ends the run, so the fifth file does not bring up a second box.
TEST_F(SearchRunTest, AFullListShowsTheMessageOnceAndKeepsWhatWasAdded)
{
    for (int i = 0; i < 5; ++i)
        tree.file(QStringLiteral("Start/f%1.txt").arg(i));
    Start();
    FileSuchForm->ListBox1->SetCapacity(3);
    // A new catcher starts with no boxes, so one answered during start-up is not counted below.
    catcher = std::make_unique<ModalCatcher>();
    bool stopShownAtMessage = false;
    // Looked at while the message is open: the run has not yet put its buttons back at that point.
    catcher->onBox = [&](QMessageBox*) { stopShownAtMessage = !FileSuchForm->StopBt->isHidden(); };
    Search(QStringLiteral("*.txt"), false);
    // An assertion that ends the test, because the lines below index the first box.
    ASSERT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(catcher->boxes[0].text,
              QStringLiteral("es wurden zuviele Dateien gefunden\nbitte schränken Sie die Suche ein !!"));
    EXPECT_EQ(catcher->boxes[0].caption, QStringLiteral("search_run_test"));  // the program file's name
    EXPECT_EQ(catcher->boxes[0].buttons, QStringList{QStringLiteral("&OK")});
    EXPECT_TRUE(stopShownAtMessage);
    EXPECT_EQ(FileSuchForm->ListBox1->Count(), 3);
    EXPECT_EQ(Count(), QStringLiteral("3 Datei(en) gefunden !"));
    EXPECT_FALSE(FileSuchForm->SuchButton->isHidden());
}

// Three kinds of trouble in one tree: a link back to the parent, a directory deleted after the run
// has begun, and one that may not be read. Each is passed over without a message, and the rest is
// still listed.
TEST_F(SearchRunTest, LoopsUnreadableAndVanishingDirectoriesEndTheRunNormally)
{
    tree.file(QStringLiteral("Start/loop/x.txt"));
    // Following this link would lead back into "Start" and from there into "loop" again, without
    // end.
    ASSERT_EQ(::symlink("..", QFile::encodeName(tree.path("Start/loop/up")).constData()), 0);
    tree.file(QStringLiteral("Start/gone/g.txt"));
    tree.file(QStringLiteral("Start/locked/l.txt"));
    ::chmod(QFile::encodeName(tree.path("Start/locked")).constData(), 0);
    Start();
    // "gone" disappears while the run is inside the start directory.
    AtTurnOf(QStringLiteral("c:\\start\\*.txt"), [&] { QDir(tree.path("Start/gone")).removeRecursively(); });
    catcher = std::make_unique<ModalCatcher>();
    Search(QStringLiteral("*.txt"), true);
    ::chmod(QFile::encodeName(tree.path("Start/locked")).constData(), 0755);
    EXPECT_TRUE(catcher->boxes.isEmpty());
    const QStringList entries = Entries();
    EXPECT_TRUE(entries.contains(QStringLiteral("c:\\start\\loop\\x.txt")));
    EXPECT_EQ(entries.filter(QStringLiteral("g.txt")).size(), 0);
    if (geteuid() != 0) {  // root reads the locked directory anyway
        EXPECT_EQ(entries.filter(QStringLiteral("l.txt")).size(), 0);
    }
    EXPECT_FALSE(FileSuchForm->SuchButton->isHidden());
}

// Each level adds two characters: "c:\start" has 8, and 140 levels make 288, beyond the 255 a path
// may have. The run has to end by itself on the way down and still list what lies near the top.
TEST_F(SearchRunTest, ADeepTreeEndsAtThePathLimit)
{
    QString deep = QStringLiteral("Start");
    for (int i = 0; i < 140; ++i)
        deep += QStringLiteral("/d");
    tree.file(deep + QStringLiteral("/bottom.txt"));
    tree.file(QStringLiteral("Start/d/d/near.txt"));
    Start();
    Search(QStringLiteral("*.txt"), true);
    const QStringList entries = Entries();
    EXPECT_TRUE(entries.contains(QStringLiteral("c:\\start\\d\\d\\near.txt")));
    for (const QString& e : entries)
        EXPECT_LE(e.size(), 255);
    EXPECT_FALSE(FileSuchForm->SuchButton->isHidden());
}

TEST_F(SearchRunTest, AFileWhosePathWouldNotFitIsLeftOutWhileItsNeighbourIsListed)
{
    // "c:\start\", a folder of 200 characters and a backslash: 210 before
    // the names. The longer name cut at 255 characters would be the shorter.
    const QString folder(200, u'd');
    // 41 characters and ".txt" make 45, which brings the full path to exactly 255; the name with a
    // "2" added makes 256.
    const QString fits = QString(41, u'f') + QStringLiteral(".txt");
    const QString over = fits + QStringLiteral("2");
    tree.file(QStringLiteral("Start/") + folder + QLatin1Char('/') + fits, "fits");
    tree.file(QStringLiteral("Start/") + folder + QLatin1Char('/') + over, "over");
    Start();
    FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\start\\") + folder);
    // The mask is "f*" because "*.txt" would not match the longer name, and its being left out
    // would then prove nothing.
    Search(QStringLiteral("f*"), false);
    const QString listed = QStringLiteral("c:\\start\\") + folder + QLatin1Char('\\') + fits;
    // Guards the arithmetic: with any other length the limit would not be what is tested.
    ASSERT_EQ(listed.size(), 255);
    EXPECT_EQ(Entries(), QStringList{listed});
    EXPECT_EQ(Count(), QStringLiteral("1 Datei(en) gefunden !"));
}

// "c:\start\", 150 characters and a backslash make 160, and 95 more reach 255. The sibling exists,
// so a shortened path would name a real directory and the mistake would go unnoticed without the
// comparison of the full text.
TEST_F(SearchRunTest, AStartDirectoryLongerThanAPathTextIsKeptInFull)
{
    // Two folders of 150 characters; cut at 255 the path would name the
    // sibling of 95 characters.
    const QString outer(150, u'a');
    const QString inner(150, u'b');
    tree.dir(QStringLiteral("Start/") + outer + QLatin1Char('/') + inner);
    tree.dir(QStringLiteral("Start/") + outer + QLatin1Char('/') + QString(95, u'b'));
    // Has to come before Start(), since the directory list takes its first directory from the
    // current one when the windows are created.
    ASSERT_EQ(::chdir(QFile::encodeName(tree.path(QStringLiteral("Start/") + outer + QLatin1Char('/') + inner)).constData()), 0);
    ResetCurrentDirectories();
    Start();
    EXPECT_EQ(FileSuchForm->DirectoryListBox1->Directory(),
              QStringLiteral("c:\\start\\") + outer + QLatin1Char('\\') + inner);
}

// The list directory and the mask do not fit in a search specification:
// cut at 255 characters it would name a file of the parent, which the mask
// does not match. The run finds nothing and says nothing.
TEST_F(SearchRunTest, AStartDirectoryTooLongForASearchSpecificationFindsNothing)
{
    // With "c:\" in front, the parent has 240 characters, and the start directory with its
    // backslash and 60 characters has 301.
    const QString parent = QStringLiteral("lang/") + QString(100, u'a') + QLatin1Char('/') + QString(100, u'b')
        + QLatin1Char('/') + QString(30, u'c');
    const QString start = parent + QLatin1Char('/') + QString(60, u'd');
    tree.file(start + QStringLiteral("/inner.txt"));
    // The parent, a backslash and 14 characters make 255, so this file is exactly what the
    // shortened specification would name.
    tree.file(parent + QLatin1Char('/') + QString(14, u'd'));
    Start();
    QString listDirectory = QStringLiteral("c:\\") + start;
    listDirectory.replace(QLatin1Char('/'), QLatin1Char('\\'));
    FileSuchForm->DirectoryListBox1->SetDirectory(listDirectory);
    // Makes sure the long directory was really taken; otherwise an empty result could come from
    // searching somewhere else.
    ASSERT_EQ(FileSuchForm->DirectoryListBox1->Directory(), listDirectory);
    catcher->boxes.clear();
    for (const bool subdirectories : {false, true}) {
        SCOPED_TRACE(subdirectories);
        Search(QStringLiteral("*.txt"), subdirectories);
        EXPECT_EQ(Entries(), QStringList());
        EXPECT_EQ(Count(), QStringLiteral("keine Dateien bisher gefunden ..."));
        EXPECT_TRUE(catcher->boxes.isEmpty());
        EXPECT_FALSE(FileSuchForm->SuchButton->isHidden());
    }
}

// These names are legal on the host but awkward in a DOS path, where a backslash separates
// directories and a colon follows the drive. Each must be listed in a form that FindFirst leads
// back to a file.
TEST_F(SearchRunTest, OddNamesRoundTrip)
{
    tree.file(QStringLiteral("Start/with space.txt"));
    tree.file(QStringLiteral("Start/quote\"s 'and' $(x).txt"));
    tree.file(QStringLiteral("Start/back\\slash.txt"));
    tree.file(QStringLiteral("Start/co:lon.txt"));
    // Given as raw bytes because 0xFF cannot occur in UTF-8, so the name has no ordinary text form
    // to start from.
    tree.rawFile(QByteArray("Start/latin\xe9-\xff.txt"));
    Start();
    Search(QStringLiteral("*.txt"), false);
    const QStringList entries = Entries();
    EXPECT_EQ(entries.size(), 5);
    for (const QString& entry : entries) {
        TSearchRec rec;
        EXPECT_EQ(FindFirst(entry, faAnyFile, rec), 0) << entry.toStdString();
        FindClose(rec);
    }
}

// The search button is hidden during a run, but its shortcut still works and starts a second run
// inside the first one's message turn. The nested run finishes before the outer one goes on.
TEST_F(SearchRunTest, AltSDuringARunStartsANestedRun)
{
    tree.file(QStringLiteral("Start/a.txt"));
    tree.file(QStringLiteral("Start/s/b.txt"));
    Start();
    bool nested = false;
    AtTurnOf(QStringLiteral("\\s\\*.txt"), [&] {
        if (!nested) {
            // Set before the key is sent, because the nested run passes through "s" as well and
            // would otherwise start another run there, and so on.
            nested = true;
            ASSERT_TRUE(FileSuchForm->SuchButton->isHidden());
            QTest::keyClick(FileSuchForm->DirectoryListBox1, Qt::Key_S, Qt::AltModifier);
        }
    });
    Search(QStringLiteral("*.txt"), true);
    EXPECT_TRUE(nested);
    // The outer run listed a.txt, the nested one a.txt and b.txt, then the
    // outer one b.txt, counting on from the nested run's count.
    EXPECT_EQ(Entries(), (QStringList{"c:\\start\\a.txt", "c:\\start\\a.txt", "c:\\start\\s\\b.txt",
                                      "c:\\start\\s\\b.txt"}));
    // The nested run starts the count again and leaves it at 2; the outer run's b.txt makes it 3,
    // although the list holds four entries.
    EXPECT_EQ(Count(), QStringLiteral("3 Datei(en) gefunden !"));
    EXPECT_FALSE(FileSuchForm->SuchButton->isHidden());
}

}
