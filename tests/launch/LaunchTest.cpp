// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a found file by double-click: lookup, launch, the error box and
// the wait that keeps the window working, with test viewers that record how
// they were started.
#include "LaunchFixture.h"

#include <QMessageBox>

#include <algorithm>
#include <map>
#include <unistd.h>

using namespace launchtest;

namespace {

TEST_F(LaunchTest, OpensTheDoubleClickedFileWithItsViewerAndWaitsWhileTheWindowWorks)
{
    tree.file(QStringLiteral("Start/Briefe/Antwort an Amt.txt"), "Sehr geehrte Damen und Herren\n");
    // The five bytes here are what the size label must show as "Markiert: 5 Bytes" after the click
    // on this row.
    tree.file(QStringLiteral("Start/Briefe/kurz.txt"), "12345");
    Start();
    Search(QStringLiteral("*.txt"), true);
    const int row = RowOf(QStringLiteral("Antwort an Amt.txt"));
    const int other = RowOf(QStringLiteral("kurz.txt"));
    const QString entry = Entries().value(row);
    ASSERT_EQ(entry, QStringLiteral("c:\\start\\Briefe\\Antwort an Amt.txt"));

    pid_t viewer = 0;
    QString sizeDuringWait;
    // Declared after the variables that its steps capture by reference, so it is destroyed before
    // them. The steps run from a timer, which fires only while DoubleClick below is handling
    // messages.
    Script script(*records);
    // While the viewer runs, a click in the list is served: the window works.
    script.Then([&] { return records->count() == 1; }, [&] {
        viewer = records->pids().value(0);
        Click(other);
    });
    // The pause lets the click take effect before the label is read. The label has to be read
    // before stop(), because the point is what the window shows while the wait is still on.
    script.After(300, [&] {
        sizeDuringWait = FileSuchForm->FileSizeLabel->Caption();
        records->stop(viewer);
    });
    // Blocks until the handler has returned, so both steps above run inside this call.
    DoubleClick(row);
    ASSERT_TRUE(script.Done() && !script.TimedOut());

    // The whole list is compared, so an extra argument or a path split at its blanks fails as
    // well.
    EXPECT_EQ(records->arguments(viewer), (QList<QByteArray>{ViewerProgram(), Host("Start/Briefe/Antwort an Amt.txt")}));
    // The viewer starts in the folder of the program entry that the lookup named, not in the
    // folder of the document.
    EXPECT_EQ(records->workingDirectory(viewer), Canonical(ApplicationsDir()));
    EXPECT_EQ(sizeDuringWait, QStringLiteral("Markiert: 5 Bytes"));
    EXPECT_FALSE(Alive(viewer)) << "the wait ended before the viewer did";
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

// Names that a shell, a desktop entry's field codes or an option parser would
// take apart, and bytes that are no UTF-8: each reaches the viewer as one
// argument, byte for byte.
TEST_F(LaunchTest, AwkwardFileNamesArriveAsOneUnchangedArgument)
{
    // The name with "touch gehackt" leaves a file called gehackt behind if a shell ever expands
    // it; the end of the test looks for that file.
    const QList<QByteArray> names = {
        "zwei  Leerzeichen\tund Tab.txt",
        "\"doppelt\" und 'einfach'.txt",
        "$(touch gehackt) `touch gehackt` ;x|y&z>w.txt",
        "-rf.txt",
        "--help=alles.txt",
        "%f %u %% %c.txt",
        "*?[ab].txt",
        "caf\xe9 \xff\xfe.txt",
        "Gr\xc3\xbc\xc3\x9f""e \xe6\x97\xa5\xe6\x9c\xac.txt",
        "back\\slash.txt",
        "Zeile\nzwei.txt",
    };
    for (const QByteArray& name : names)
        tree.rawFile("Start/Odd/" + name, "x");
    // The temporary tree cannot remove names that are no UTF-8 by itself.
    struct RemoveRawNames {
        // The folder is a copy, since it is built from a temporary. The names are a reference,
        // which holds because the list is declared earlier and so outlives this object.
        const QByteArray folder;
        const QList<QByteArray>& names;
        // Runs on any return from the test body and before TearDown, so the raw names are gone by
        // the time the fixture is taken down.
        ~RemoveRawNames()
        {
            for (const QByteArray& name : names)
                ::unlink((folder + '/' + name).constData());
        }
    } cleanup{tree.rootBytes() + "/Start/Odd", names};
    Start();
    Search(QStringLiteral("*.txt"), true);

    QList<QByteArray> expected;
    // Only the folder goes through Canonical. That function converts to QString and back, which
    // need not preserve bytes that are no UTF-8, so the raw name is appended afterwards.
    for (const QByteArray& name : names)
        expected << Canonical(QFile::encodeName(tree.path(QStringLiteral("Start/Odd")))) + '/' + name;
    QList<QByteArray> received;
    const QStringList entries = Entries();
    for (int row = 0; row < entries.size(); ++row) {
        // Start() also writes Start/Quendrix.txt, which matches the pattern but is not one of the
        // names under test.
        if (!entries[row].startsWith(QStringLiteral("c:\\start\\Odd\\")))
            continue;
        // Each viewer is ended before the next row is opened, so the pid returned belongs to this
        // row alone.
        const pid_t viewer = OpenAndEnd(row);
        const QList<QByteArray> arguments = records->arguments(viewer);
        EXPECT_EQ(arguments.size(), 2) << entries[row].toStdString();
        EXPECT_EQ(arguments.value(0), ViewerProgram());
        received << arguments.value(1);
    }
    // The order of the list need not be the order of the names, so both sides are sorted. A name
    // that is missing, changed or opened twice still makes the lists differ.
    std::sort(expected.begin(), expected.end());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(catcher->boxes.isEmpty());
    // No shell ran the name.
    for (const QByteArray& folder : {ApplicationsDir(), QFile::encodeName(tree.path(QStringLiteral("Start"))),
                                     QFile::encodeName(tree.path(QStringLiteral("Start/Odd"))), Home()})
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(folder + "/gehackt"))) << folder.constData();
}

TEST_F(LaunchTest, AnEntryInARootDirectoryIsLookedUpInTheDriveAlone)
{
    tree.file(QStringLiteral("Notiz im Stamm.txt"), "x");
    Start();
    FileSuchForm->Root1->Click();
    Search(QStringLiteral("*.txt"), false);
    // The exact match also shows that Start/Quendrix.txt, one folder lower, was not picked up. The
    // path has no folder part, so cutting off the name and its backslash leaves just "c:".
    ASSERT_EQ(Entries(), QStringList{QStringLiteral("c:\\Notiz im Stamm.txt")});

    const pid_t viewer = OpenAndEnd(0);
    EXPECT_EQ(records->arguments(viewer), (QList<QByteArray>{ViewerProgram(), Host(QStringLiteral("Notiz im Stamm.txt"))}));
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

TEST_F(LaunchTest, OnlyTheCurrentEntryIsOpenedWhateverIsMarked)
{
    for (const char* name : {"eins.txt", "zwei.txt", "drei.txt"})
        tree.file(QStringLiteral("Start/Mehr/") + QLatin1String(name), "x");
    Start();
    Search(QStringLiteral("*.txt"), true);
    TListBox* list = FileSuchForm->ListBox1;
    const int current = RowOf(QStringLiteral("zwei.txt"));
    // The two neighbours are marked and the current entry is not, so a handler that went by the
    // marks would open eins.txt or drei.txt instead of zwei.txt.
    list->selectionModel()->select(Index(RowOf(QStringLiteral("eins.txt"))), QItemSelectionModel::Select);
    list->selectionModel()->select(Index(RowOf(QStringLiteral("drei.txt"))), QItemSelectionModel::Select);
    // NoUpdate moves the current entry without touching the marks; the two checks below confirm
    // that this state was reached.
    list->selectionModel()->setCurrentIndex(Index(current), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(list->ItemIndex(), current);
    ASSERT_FALSE(list->Selected(current));

    pid_t viewer = 0;
    Script script(*records);
    // The assignment inside the call keeps the pid for the checks after the wait.
    script.Then([&] { return records->count() == 1; }, [&] { records->stop(viewer = records->pids().value(0)); });
    // A mouse double-click would change the marks set up above, so the handler is called directly.
    OpenCurrent();
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(records->count(), 1);
    EXPECT_EQ(records->arguments(viewer).value(1), Host(QStringLiteral("Start/Mehr/zwei.txt")));
}

// No program for the type: the lookup writes nothing, so the launch is tried
// with the 249 blanks it left and fails with "file not found".
TEST_F(LaunchTest, AFileWithoutAssociationGivesTheProblemBox)
{
    tree.file(QStringLiteral("Start/Daten/messung.qxo"), "x");
    Start();
    Search(QStringLiteral("*.qxo"), true);
    ASSERT_EQ(Entries(), QStringList{QStringLiteral("c:\\start\\Daten\\messung.qxo")});
    QWidget* owner = nullptr;
    // The parent is noted while the box is open, as the recorded copy read below is not asked for
    // it.
    catcher->onBox = [&](QMessageBox* box) { owner = box->parentWidget(); };

    // No Script is needed: no viewer starts, so there is nothing to tell to end.
    DoubleClick(0);
    ASSERT_EQ(catcher->boxes.size(), 1);
    const ModalCatcher::Box& box = catcher->boxes[0];
    EXPECT_EQ(box.caption, QStringLiteral("Problem"));
    EXPECT_EQ(box.text, QStringLiteral("Datei wurde nicht gefunden."));
    EXPECT_EQ(box.icon, int(QMessageBox::Critical));
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("&OK")});
    EXPECT_EQ(owner, FileSuchForm);
    EXPECT_EQ(records->count(), 0);
}

TEST_F(LaunchTest, LaunchErrorTextCoversTheWholeTable)
{
    CreateForms();
    // Codes that are absent here, such as 1 or 17, are expected to give "unbekannter Fehler".
    const std::map<int, QString> table = {
        {0, QStringLiteral("Zuwenig Speicher, ausführbare Datei war zerstört, Relokationswerte waren ungültig")},
        {2, QStringLiteral("Datei wurde nicht gefunden.")},
        {3, QStringLiteral("Verzeichnis wurde nicht gefunden.")},
        {5, QStringLiteral("Fehler beim gemeinsamen Zugriff auf eine Datei im Netz oder Fehler beim Zugriff auf eine "
                           "gesperrte Datei im Netz.")},
        {6, QStringLiteral("Bibliothek forderte separate Datensegmente für jede Task an.")},
        {8, QStringLiteral("Zuwenig Speicher, um die Anwendung zu starten.")},
        {10, QStringLiteral("Falsche Windows-Version.")},
        {11, QStringLiteral("Ungültige ausführbare Datei. Entweder keine Windows-Anwendung oder Fehler in der EXE-Datei.")},
        {12, QStringLiteral("Anwendung für ein anderes Betriebssystem.")},
        {13, QStringLiteral("Anwendung für MS-DOS 4.0.")},
        {14, QStringLiteral("Typ der ausführbaren Datei unbekannt.")},
        {15, QStringLiteral("Versuch, eine Real-Mode-Anwendung (für eine frühere Windows-Version) zu laden.")},
        {16, QStringLiteral("Versuch, eine zweite Instanz einer ausführbaren Datei mit mehreren Datensegmenten, die nicht "
                            "als nur lesbar gekennzeichnet waren, zu laden.")},
        {19, QStringLiteral("Versuch, eine komprimierte ausführbare Datei zu laden. Die Datei muß dekomprimiert werden, "
                            "bevor sie geladen werden kann.")},
        {20, QStringLiteral("Ungültige dynamische Linkbibliothek (DLL). Eine der DLLs, die benötigt wurde, um die "
                            "Anwendung auszuführen, war beschädigt.")},
        {21, QStringLiteral("Anwendung benötigt Windows-32-Bit-Erweiterungen.")},
    };
    // Every code from below the table to well past 32 (1, 4, 7, 9, 17, 18
    // and 22 to 32 among them), and the ends of the 16-bit range.
    QList<int> codes;
    // The range passes 256 to 277, where a code cut to eight bits would fall into the table again:
    // 258 would become 2 and wrongly read "Datei wurde nicht gefunden."
    for (int code = -3; code <= 300; ++code)
        codes << code;
    codes << 32767 << 32768 << 65535 << -32768;
    for (const int code : codes) {
        const auto known = table.find(code);
        const QString expected = known != table.end() ? known->second : QStringLiteral("unbekannter Fehler");
        EXPECT_EQ(FileSuchForm->LaunchErrorText(code), expected) << code;
    }
}

TEST_F(LaunchTest, WithoutTrailingBackslashDropsOneClosingBackslashOnly)
{
    CreateForms();
    // In these literals each pair of backslashes is one character. The fifth case is therefore a
    // path ending in two backslashes that keeps one, and the sixth is a lone backslash that
    // becomes empty. The last case has no final character to look at.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"c:\\", "c:"},
        {"c:\\briefe\\", "c:\\briefe"},
        {"c:\\briefe", "c:\\briefe"},
        {"c:", "c:"},
        {"a\\\\", "a\\"},
        {"\\", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSuchForm->WithoutTrailingBackslash(QString::fromLatin1(c.path)).str(), QString::fromLatin1(c.expected))
            << c.path;
}

// A double-click anywhere in the list without a current entry looks up and
// launches nothing: the standard error box shows the list-index error.
TEST_F(LaunchTest, NoCurrentEntryGivesTheListIndexError)
{
    Start();
    TListBox* list = FileSuchForm->ListBox1;
    // The second pass shows that entries in the list make no difference as long as none of them is
    // current.
    for (const bool withEntries : {false, true}) {
        SCOPED_TRACE(withEntries ? "below the entries, none current" : "empty list");
        list->Clear();
        if (withEntries) {
            list->Add(QStringLiteral("c:\\start\\a.txt"));
            list->Add(QStringLiteral("c:\\start\\b.txt"));
            ASSERT_EQ(list->Count(), 2);
        }
        // Adding entries must not make one current; otherwise the double-click would test a
        // different case.
        ASSERT_EQ(list->ItemIndex(), -1);
        // Drops the box of the previous pass, so the count of 1 below refers to this double-click.
        catcher->boxes.clear();
        // Four pixels above the lower edge, which has to lie beneath the two rows; the check that
        // follows makes sure that no entry is there.
        const QPoint empty(list->viewport()->width() / 2, list->viewport()->height() - 4);
        ASSERT_FALSE(list->indexAt(empty).isValid());
        // The same press sequence as DoubleClick, written out because that helper needs a row to
        // aim at.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, empty);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, empty);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, empty);
        ASSERT_EQ(catcher->boxes.size(), 1);
        EXPECT_EQ(catcher->boxes[0].text, QStringLiteral("Listenindex außerhalb des zulässigen Bereichs."));
        EXPECT_EQ(catcher->boxes[0].caption, Application->Title());
        EXPECT_EQ(catcher->boxes[0].icon, int(QMessageBox::Critical));
    }
    EXPECT_EQ(records->count(), 0);
}

// The second double-click opens a document of another program inside the
// first wait. The first program ends first, yet the first handler returns
// only after the second wait has ended.
TEST_F(LaunchTest, ASecondDoubleClickDuringTheWaitNestsItsOwnWait)
{
    tree.file(QStringLiteral("Start/Zwei/erste.txt"), "x");
    // The different extension brings in the second viewer program. With the same program for both
    // files, each wait would also count the other viewer.
    tree.file(QStringLiteral("Start/Zwei/zweite.qxv"), "x");
    Start();
    Search(QStringLiteral("*"), true);
    const int firstRow = RowOf(QStringLiteral("erste.txt"));
    const int secondRow = RowOf(QStringLiteral("zweite.qxv"));

    QStringList steps;
    pid_t first = 0, second = 0;
    // One script serves both waits, since its timer fires in whichever of them is handling
    // messages.
    Script script(*records);
    script.Then([&] { return records->count() == 1; }, [&] {
        first = records->pids().value(0);
        steps << QStringLiteral("first viewer runs");
        // Posted instead of called, so that this step returns first. A direct call would keep the
        // script's timer inside its own slot for the whole second wait, while the steps that end
        // that wait depend on the same timer.
        QTimer::singleShot(0, [&] {
            DoubleClick(secondRow);
            steps << QStringLiteral("second handler returned");
        });
    });
    // Passing the first pid as already known makes NewViewer give 0 until the second program has
    // recorded its start.
    script.Then([&] { return (second = NewViewer({first})) != 0; }, [&] {
        records->stop(first);
        steps << QStringLiteral("first viewer told to end");
    });
    script.Then([&] { return !Alive(first); }, [&] { steps << QStringLiteral("first viewer ended"); });
    // For these 300 ms the first viewer is gone and the second still runs. If the first handler
    // could return now, its entry would appear in the steps before "second viewer told to end".
    script.After(300, [&] {
        records->stop(second);
        steps << QStringLiteral("second viewer told to end");
    });
    DoubleClick(firstRow);
    steps << QStringLiteral("first handler returned");

    EXPECT_FALSE(script.TimedOut());
    // The handlers return in the reverse order of their calls, because the second one runs on top
    // of the first one's stack.
    EXPECT_EQ(steps, (QStringList{"first viewer runs", "first viewer told to end", "first viewer ended",
                                  "second viewer told to end", "second handler returned", "first handler returned"}));
    EXPECT_EQ(records->arguments(first), (QList<QByteArray>{ViewerProgram(), Host("Start/Zwei/erste.txt")}));
    EXPECT_EQ(records->arguments(second), (QList<QByteArray>{SecondViewerProgram(), Host("Start/Zwei/zweite.qxv")}));
    EXPECT_FALSE(Alive(second));
    EXPECT_EQ(records->count(), 2);
}

// A quit request during the wait is noted; the window stays and works, and
// the program ends once the wait is over.
class QuitDuringWait : public LaunchTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(QuitDuringWait, EndsTheProgramOnlyAfterTheLaunchedProgramHasEnded)
{
    tree.file(QStringLiteral("Start/Ende/brief.txt"), "x");
    tree.file(QStringLiteral("Start/Ende/lang.txt"), "1234567");
    Start();
    Search(QStringLiteral("*.txt"), true);
    const int row = RowOf(QStringLiteral("brief.txt"));
    const int other = RowOf(QStringLiteral("lang.txt"));
    // The parameter picks the way to quit: "Ende" clicks the menu item, the other value closes the
    // window.
    const bool byMenu = QByteArray(GetParam()) == "Ende";

    QStringList steps;
    pid_t viewer = 0;
    Script script(*records);
    script.Then([&] { return records->count() == 1; }, [&] {
        viewer = records->pids().value(0);
        if (byMenu)
            FileSuchForm->Ende1->Click();
        else
            FileSuchForm->close();
        steps << QStringLiteral("quit requested");
    });
    // Clicked after the quit request, so the label can show the seven bytes of lang.txt only if
    // the window still serves input.
    script.After(200, [&] { Click(other); });
    script.After(200, [&] {
        const bool working = FileSuchForm->isVisible()
            && FileSuchForm->FileSizeLabel->Caption() == QStringLiteral("Markiert: 7 Bytes");
        steps << (working ? QStringLiteral("window shown and working") : QStringLiteral("window gone or idle"));
        records->stop(viewer);
    });
    // Queued before Run() so that the double-click happens inside the main loop. The quit request
    // must be noted during the wait and then end that loop.
    QTimer::singleShot(0, [&] {
        DoubleClick(row);
        // Noted the moment the handler is back, which shows whether it really waited for the
        // viewer.
        steps << (Alive(viewer) ? QStringLiteral("handler returned, viewer runs")
                                : QStringLiteral("handler returned, viewer ended"));
    });
    // Returns only when the program ends, so the last entry in the steps marks that point.
    Application->Run();
    steps << QStringLiteral("program ended");

    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(steps, (QStringList{"quit requested", "window shown and working", "handler returned, viewer ended",
                                  "program ended"}));
    // Once Run() is over, the application no longer has a main form.
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// Runs the test once for each way to quit.
INSTANTIATE_TEST_SUITE_P(Ways, QuitDuringWait, ::testing::Values("Ende", "close box"));

// The usage count covers every copy of the program, so a copy that was
// running before the launch keeps the wait going after the launched one
// has ended.
TEST_F(LaunchTest, AnotherCopyOfTheProgramKeepsTheWaitGoingUntilItEnds)
{
    tree.file(QStringLiteral("Start/Kopie/brief.txt"), "x");
    Start();
    Search(QStringLiteral("*.txt"), true);
    const int row = RowOf(QStringLiteral("brief.txt"));
    // Started by the test itself and without a document, so it is a copy of the same program that
    // the handler knows nothing about.
    const pid_t foreign = StartForeign({ViewerProgram()});
    ASSERT_GT(foreign, 0);
    // The copy must be on record before the double-click; only then is it sure to have been
    // running before the launch.
    ASSERT_TRUE(WaitUntil([&] { return records->count() == 1; }));

    QStringList steps;
    pid_t launched = 0;
    Script script(*records);
    // With the other copy's pid excluded, the new pid can only be that of the viewer the handler
    // launched.
    script.Then([&] { return (launched = NewViewer({foreign})) != 0; }, [&] {
        records->stop(launched);
        steps << QStringLiteral("launched copy told to end");
    });
    script.Then([&] { return !Alive(launched); }, [&] { steps << QStringLiteral("launched copy ended"); });
    // Only the other copy runs during this pause. A wait tied to the launched process alone would
    // end here and put "handler returned" ahead of "other copy told to end".
    script.After(300, [&] {
        records->stop(foreign);
        steps << QStringLiteral("other copy told to end");
    });
    DoubleClick(row);
    steps << QStringLiteral("handler returned");
    // The other copy counts as ended once its program file is let go, a
    // moment before it is a zombie; it is ours to reap.
    ReapForeign(foreign);

    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(steps, (QStringList{"launched copy told to end", "launched copy ended", "other copy told to end",
                                  "handler returned"}));
    // The handler opened its own copy for the document, although the program was already running.
    EXPECT_EQ(records->arguments(launched).value(1), Host(QStringLiteral("Start/Kopie/brief.txt")));
}

} // namespace
