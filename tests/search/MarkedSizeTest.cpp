// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include "platform/win/Regional.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>

// Drives the search form with mouse and key events to check the total size shown for marked list
// entries, and the confirmed clearing of the list. A test creates files of chosen sizes, starts
// the forms, searches, changes the marking and compares the label's text. The fixture waits after
// each search until the view has taken the entries, because a click needs the row's position on
// screen. Message boxes are answered by the inherited catcher or, for real key presses, by a
// polling timer. The printer here makes QString values readable in failure messages.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Takes digits that are already grouped: "4,320" gives "Markiert: 4,320 Bytes". The separators are
// thus part of what a test checks.
QString Marked(const char* digits)
{
    return QStringLiteral("Markiert: ") + QString::fromLatin1(digits) + QStringLiteral(" Bytes");
}

// WINDIR for one test; the regional settings are read again on both ends.
class WindowsDirectory {
public:
    explicit WindowsDirectory(const QString& hostPath)
    {
        // Copied at once, since the pointer from getenv may no longer be valid after setenv
        // changes the variable.
        if (const char* old = getenv("WINDIR"))
            old_ = QByteArray(old);
        setenv("WINDIR", QFile::encodeName(hostPath).constData(), 1);
        // Has to follow setenv, and a WIN.INI has to be in the folder by now, since this is when
        // the settings are read.
        ReloadRegionalSettings();
    }
    ~WindowsDirectory()
    {
        // An unset variable and one set to an empty string are different states, so each is put
        // back as it was.
        if (old_)
            setenv("WINDIR", old_->constData(), 1);
        else
            unsetenv("WINDIR");
        ReloadRegionalSettings();
    }

private:
    std::optional<QByteArray> old_;
};

// Answers every message box with a real key press on it, and records them.
class KeyAnswer : public QObject {
public:
    explicit KeyAnswer(Qt::Key key) : key_(key)
    {
        // The timer fires inside the box's own event loop, while the code that opened the box is
        // blocked. Destroying this object stops the polling, so a scope limits which boxes it
        // answers.
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // A box may still be visible at the next tick, so the property keeps it from
                // getting a second key and being counted twice.
                if (!box || !box->isVisible() || box->property("keyed").toBool())
                    continue;
                // Set before the key press, because that press can close the box.
                box->setProperty("keyed", true);
                ++boxes;
                QTest::keyClick(box, key_);
            }
        });
        timer_.start(5);
    }
    int boxes = 0;

private:
    Qt::Key key_;
    QTimer timer_;
};

class MarkedSizeTest : public MainWindowTest {
protected:
    // No mask list file: its error box is answered and forgotten, and only
    // the fixture's files match.
    void Start()
    {
        CreateForms();
        ShowAndActivate();
        List()->Clear();
        catcher->boxes.clear();
    }
    TListBox* List() const { return FileSuchForm->ListBox1; }
    QString SizeText() const { return FileSuchForm->FileSizeLabel->Caption(); }

    // A file of the given size; sizes beyond what the test writes are holes.
    void Sized(const QString& relative, qint64 size)
    {
        // The size is set exactly, whatever the file held before, so calling this again for an
        // existing path grows or shrinks it.
        tree.file(relative);
        QFile file(tree.path(relative));
        ASSERT_TRUE(file.resize(size)) << relative.toStdString();
    }
    // A search run whose hits the view has taken.
    void Search(const QString& mask, bool subdirectories)
    {
        // The base class must be named here: this method hides the inherited one of the same name,
        // and an unqualified call would recurse without end.
        MainWindowTest::Search(mask, subdirectories);
        Settle();
    }
    // Lets the view take every entry, so that rows have their places.
    void Settle()
    {
        // The list's own count can run ahead of the rows in the view's model. Until both agree, a
        // row may have no place to click on.
        ASSERT_TRUE(WaitFor([this] { return List()->model()->rowCount() == List()->Count(); }));
        QCoreApplication::processEvents();
    }
    void Click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the list widget itself.
        const QRect place = List()->visualRect(List()->model()->index(row, 0));
        // A failed assertion leaves just this helper; the calling test goes on and then usually
        // fails at its own check.
        ASSERT_TRUE(place.isValid()) << row;
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers, place.center());
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(List(), key, modifiers); }
    // Goes through the menu action, and so through the confirmation box. The call returns once
    // something has answered that box, so an answer has to be prepared first.
    void Clear() { FileSuchForm->Leeren1->Action()->trigger(); }
};

TEST_F(MarkedSizeTest, EveryChangeOfMarkingByMouseOrKeyboardShowsTheNewTotal)
{
    // Sizes in different decimal places, so each total names its marking.
    const qint64 sizes[] = {1, 20, 300, 4000, 50000};
    // Gives a.txt 1 byte, b.txt 20, and so on up to e.txt with 50000. A total of 4,021 can then
    // only mean a, b and d.
    for (int i = 0; i < 5; ++i)
        Sized(QStringLiteral("Start/%1.txt").arg(QChar('a' + i)), sizes[i]);
    Start();
    Search(QStringLiteral("*.txt"), false);
    ASSERT_EQ(List()->Count(), 5);
    // Adding entries computes nothing.
    EXPECT_EQ(SizeText(), QStringLiteral("Größe der markierten Dateien ..."));

    // The steps build on each other: each starts from the marking and current row the one before
    // left. Click b and shift+click d mark b to d, 20 + 300 + 4000 = 4,320; ctrl+click a adds 1;
    // ctrl+click c takes off 300. Clicking c again makes it the current row, so Down lands on d
    // alone, 4,000. Moving or leaving out a step changes the later totals.
    const struct {
        const char* what;
        std::function<void()> input;
        const char* total;
    } steps[] = {
        {"click b", [&] { Click(1); }, "20"},
        {"shift+click d", [&] { Click(3, Qt::ShiftModifier); }, "4,320"},
        {"ctrl+click a", [&] { Click(0, Qt::ControlModifier); }, "4,321"},
        {"ctrl+click c", [&] { Click(2, Qt::ControlModifier); }, "4,021"},
        {"ctrl+click c again", [&] { Click(2, Qt::ControlModifier); }, "4,321"},
        {"down", [&] { Key(Qt::Key_Down); }, "4,000"},
        {"shift+down", [&] { Key(Qt::Key_Down, Qt::ShiftModifier); }, "54,000"},
        {"up", [&] { Key(Qt::Key_Up); }, "4,000"},
        {"shift+up twice", [&] { Key(Qt::Key_Up, Qt::ShiftModifier); Key(Qt::Key_Up, Qt::ShiftModifier); },
         "4,320"},
        {"ctrl+a", [&] { Key(Qt::Key_A, Qt::ControlModifier); }, "54,321"},
        {"ctrl+click e", [&] { Click(4, Qt::ControlModifier); }, "4,321"},
        {"home", [&] { Key(Qt::Key_Home); }, "1"},
        {"shift+end", [&] { Key(Qt::Key_End, Qt::ShiftModifier); }, "54,321"},
        {"ctrl+click every entry off", [&] { for (int row = 0; row < 5; ++row) Click(row, Qt::ControlModifier); },
         "0"},
    };
    for (const auto& step : steps) {
        // A stale text must not pass for a new computation.
        FileSuchForm->FileSizeLabel->SetCaption(QStringLiteral("?"));
        step.input();
        EXPECT_EQ(SizeText(), Marked(step.total)) << step.what;
    }
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

TEST_F(MarkedSizeTest, NothingMarkedOrAnEmptyListGivesZero)
{
    Sized(QStringLiteral("Start/a.txt"), 5);
    Start();
    // The click handler is called directly, as an empty list has no row to click. The second call
    // below covers a filled list with nothing marked.
    Application->Fire(List()->OnClick, List());
    EXPECT_EQ(SizeText(), Marked("0"));
    Search(QStringLiteral("*.txt"), false);
    FileSuchForm->FileSizeLabel->SetCaption(QStringLiteral("?"));
    Application->Fire(List()->OnClick, List());
    EXPECT_EQ(SizeText(), Marked("0"));
}

TEST_F(MarkedSizeTest, TheThousandsSeparatorComesFromTheRegionalSettings)
{
    const struct {
        const char* winIni;  // nullptr: no Windows directory
        const char* total;
    } cases[] = {
        {nullptr, "1,234,567"},
        {"[intl]\r\nsThousand=.\r\n", "1.234.567"},
        {"[intl]\r\nsThousand='\r\n", "1'234'567"},
        {"[intl]\r\nsThousand=ab\r\n", "1a234a567"},  // one character, as on the old system
        {"[intl]\r\nsThousand=\r\n", "1234567"},
        {"[windows]\r\nload=\r\n", "1,234,567"},
    };
    Sized(QStringLiteral("Start/seven.txt"), 1234567);
    for (const auto& c : cases) {
        // Declared inside the loop so that WINDIR is restored at the end of each pass and the next
        // case starts from the original environment.
        std::optional<WindowsDirectory> windows;
        if (c.winIni) {
            // Written before the directory is put in place, as the settings are read at that
            // moment.
            tree.file(QStringLiteral("Windows/WIN.INI"), c.winIni);
            windows.emplace(tree.path(QStringLiteral("Windows")));
        }
        Start();
        Search(QStringLiteral("*.txt"), false);
        Click(0);
        EXPECT_EQ(SizeText(), Marked(c.total)) << (c.winIni ? c.winIni : "no Windows directory");
        // Start creates the forms for each case, so those of this pass are taken down first.
        Application->DestroyForms();
        catcher.reset();
    }
}

TEST_F(MarkedSizeTest, TotalsAbove4GiBAreShownInFull)
{
    // Three files below 2 GiB whose sum passes 4 GiB, and one file above it.
    Sized(QStringLiteral("Start/a.txt"), 1500000000);
    // The first three sizes each fit a signed 32-bit number, but their sum 4,400,000,007 exceeds
    // 4,294,967,296. A 32-bit total would wrap to 105,032,711.
    Sized(QStringLiteral("Start/b.txt"), 1500000000);
    Sized(QStringLiteral("Start/c.txt"), 1400000007);
    Sized(QStringLiteral("Start/d.txt"), 6000000000);
    Start();
    Search(QStringLiteral("*.txt"), false);
    Click(0);
    Click(2, Qt::ShiftModifier);
    EXPECT_EQ(SizeText(), Marked("4,400,000,007"));
    Click(3);
    EXPECT_EQ(SizeText(), Marked("6,000,000,000"));
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SizeText(), Marked("10,400,000,007"));
}

TEST_F(MarkedSizeTest, AFileListedTwiceAndMarkedTwiceCountsTwice)
{
    Sized(QStringLiteral("Start/twice.txt"), 1234);
    Sized(QStringLiteral("Start/once.doc"), 10);
    Start();
    Search(QStringLiteral("*.txt"), false);
    // A second search adds to the list instead of replacing it, so twice.txt, which matches both
    // masks, now stands there two times.
    Search(QStringLiteral("*.*"), false);
    // The entries come out in name order, not in the order they were added: once.doc from the
    // second run is first.
    ASSERT_EQ(Entries(), (QStringList{"c:\\start\\once.doc", "c:\\start\\twice.txt", "c:\\start\\twice.txt"}));
    Click(1);
    EXPECT_EQ(SizeText(), Marked("1,234"));
    // Marks rows 1 and 2, the two entries of the same file: 1234 + 1234 = 2,468.
    Click(2, Qt::ShiftModifier);
    EXPECT_EQ(SizeText(), Marked("2,468"));
}

TEST_F(MarkedSizeTest, SizesAreReadAtTheChangeAndVanishedFilesAddNothing)
{
    Sized(QStringLiteral("Start/a.txt"), 100);
    Sized(QStringLiteral("Start/b.txt"), 20);
    Sized(QStringLiteral("Start/c.txt"), 3);
    Sized(QStringLiteral("Start/sub/d.txt"), 50000);
    Sized(QStringLiteral("Start/e.txt"), 7);
    Start();
    Search(QStringLiteral("*.txt"), true);
    ASSERT_EQ(List()->Count(), 5);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SizeText(), Marked("50,130"));

    // A file deleted, its directory gone, one grown and one replaced by a
    // directory of its name.
    ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral("Start/b.txt"))));
    ASSERT_TRUE(QDir(tree.path(QStringLiteral("Start/sub"))).removeRecursively());
    // Changes the size from 3 to 4000, which the total should pick up at the next change of
    // marking.
    Sized(QStringLiteral("Start/c.txt"), 4000);
    ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral("Start/e.txt"))));
    tree.dir(QStringLiteral("Start/e.txt"));
    // Nothing is recomputed until the marking changes.
    EXPECT_EQ(SizeText(), Marked("50,130"));
    // Marking a.txt alone changes the selection, so that marking everything afterwards is a change
    // too and computes a new total.
    Click(0);
    EXPECT_EQ(SizeText(), Marked("100"));
    Key(Qt::Key_A, Qt::ControlModifier);
    // a.txt gives 100 and the grown c.txt 4000. The deleted files and the directory in place of
    // e.txt add nothing, yet their entries stay listed.
    EXPECT_EQ(SizeText(), Marked("4,100"));
    EXPECT_EQ(List()->Count(), 5);
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

TEST_F(MarkedSizeTest, NamesThatReadAsMasksAreSizedAsThemselves)
{
    // Linux names may hold "*" and "?" and end in a dot or a blank: the
    // entry means that one file, not what its name would match as a mask.
    const struct {
        const char* name;
        qint64 size;
        bool odd;
    } files[] = {
        {"a*.txt", 7, true},   {"ab.txt", 1000, false}, {"abc.txt", 20000, false}, {"b?.txt", 3, true},
        {"bb.txt", 400000, false}, {"dot.", 50, true}, {"dot", 6000000, false},   {"blank ", 800, true},
        {"blank", 90000000, false},
    };
    qint64 all = 0;
    for (const auto& f : files) {
        Sized(QStringLiteral("Start/") + QString::fromLatin1(f.name), f.size);
        all += f.size;
    }
    Start();
    Search(QStringLiteral("*"), false);
    const QStringList entries = Entries();
    ASSERT_EQ(entries.size(), qsizetype(std::size(files)));
    for (const auto& f : files) {
        if (!f.odd)
            continue;
        // The list has its own order, so the row is looked up by the entry's text and not taken
        // from the position in the table.
        const int row = int(entries.indexOf(QStringLiteral("c:\\start\\") + QString::fromLatin1(f.name)));
        ASSERT_GE(row, 0) << f.name;
        Click(row);
        // The plain number serves as expected text because the odd files are all below 1000 bytes
        // and need no separator.
        EXPECT_EQ(SizeText(), Marked(QByteArray::number(f.size).constData())) << f.name;
    }
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SizeText(), Marked("96,421,860"));
    // Ties the literal above to the table, so that a changed size cannot leave the two apart
    // unnoticed.
    EXPECT_EQ(all, 96421860);
}

TEST_F(MarkedSizeTest, TheConfirmationIsAnInformationBoxWithJaAsDefaultAndNeinAsCancel)
{
    Sized(QStringLiteral("Start/a.txt"), 1);
    Start();
    Search(QStringLiteral("*.txt"), false);
    // Replaces the catcher from the start of the test with one that answers with the No button, so
    // the list is not emptied.
    catcher = std::make_unique<ModalCatcher>(QStringLiteral("&Nein"));
    QString defaultButton, escapeButton;
    bool modal = false;
    // The start value lies outside the tolerance checked below, so the test fails if the callback
    // never runs.
    QPoint offCentre(100, 100);
    // These properties have to be read while the box is open; the recorded copy that the test
    // checks afterwards is used for the rest.
    catcher->onBox = [&](QMessageBox* box) {
        if (box->defaultButton())
            defaultButton = box->defaultButton()->text();
        if (box->escapeButton())
            escapeButton = box->escapeButton()->text();
        modal = QApplication::activeModalWidget() == box;
        offCentre = box->frameGeometry().center() - box->screen()->geometry().center();
    };
    Clear();
    ASSERT_EQ(catcher->boxes.size(), 1);
    const ModalCatcher::Box& box = catcher->boxes[0];
    EXPECT_EQ(box.caption, QStringLiteral("Information"));
    EXPECT_EQ(box.text, QStringLiteral("Sollen die bisherigen Einträge gelöscht werden ?"));
    EXPECT_EQ(box.icon, int(QMessageBox::Information));
    EXPECT_EQ(box.buttons, (QStringList{"&Ja", "&Nein"}));
    EXPECT_EQ(defaultButton, QStringLiteral("&Ja"));
    EXPECT_EQ(escapeButton, QStringLiteral("&Nein"));
    EXPECT_TRUE(modal);
    // Two pixels of play allow for rounding when the centres of frame and screen are computed.
    EXPECT_LE(std::abs(offCentre.x()), 2);
    EXPECT_LE(std::abs(offCentre.y()), 2);
}

TEST_F(MarkedSizeTest, OnlyJaEmptiesTheListAndClearingLeavesTheTexts)
{
    Sized(QStringLiteral("Start/a.txt"), 1000);
    Sized(QStringLiteral("Start/b.txt"), 2);
    Start();
    Search(QStringLiteral("*.txt"), false);
    Click(0);
    const QStringList listed = Entries();
    ASSERT_EQ(listed.size(), 2);
    // These four values are the baseline: clearing empties the list but must leave the labels and
    // the count of the last run alone.
    const QString sizeText = SizeText();
    const QString countText = FileSuchForm->Label1->Caption();
    const QString specText = FileSuchForm->DirSetlabel->Caption();
    const qint32 found = FoundCount;
    EXPECT_EQ(sizeText, Marked("1,000"));
    EXPECT_EQ(countText, QStringLiteral("2 Datei(en) gefunden !"));

    for (const char* keep : {"&Nein", "<escape>", "<close>"}) {
        // A new catcher for each answer starts with no recorded boxes, so one box per pass can be
        // checked.
        catcher = std::make_unique<ModalCatcher>(QString::fromLatin1(keep));
        Clear();
        EXPECT_EQ(catcher->boxes.size(), 1) << keep;
        EXPECT_EQ(Entries(), listed) << keep;
        EXPECT_TRUE(List()->Selected(0)) << keep;
    }
    // Real key presses; no other answer in the way.
    catcher.reset();
    {
        // The inner scope ends the key presses before the next part, which needs another key.
        KeyAnswer escape(Qt::Key_Escape);
        Clear();
        EXPECT_EQ(escape.boxes, 1);
        EXPECT_EQ(Entries(), listed);
    }
    // Shared by both ways of agreeing, the Enter key and the Ja button, as they must have the same
    // effect.
    const auto expectTextsKept = [&](const char* how) {
        EXPECT_EQ(List()->Count(), 0) << how;
        EXPECT_EQ(SizeText(), sizeText) << how;
        EXPECT_EQ(FileSuchForm->Label1->Caption(), countText) << how;
        EXPECT_EQ(FileSuchForm->DirSetlabel->Caption(), specText) << how;
        EXPECT_EQ(FoundCount, found) << how;
    };
    {
        KeyAnswer enter(Qt::Key_Return);
        Clear();
        EXPECT_EQ(enter.boxes, 1);
        expectTextsKept("Enter");
    }
    // The list was emptied by Enter, so it is filled again before the button is tried.
    Search(QStringLiteral("*.txt"), false);
    ASSERT_EQ(Entries(), listed);
    catcher = std::make_unique<ModalCatcher>(QStringLiteral("&Ja"));
    Clear();
    EXPECT_EQ(catcher->boxes.size(), 1);
    expectTextsKept("&Ja");

    // Clearing an empty list asks again and changes nothing.
    Clear();
    // The same catcher is still in place, so its count goes from 1 to 2.
    EXPECT_EQ(catcher->boxes.size(), 2);
    EXPECT_EQ(List()->Count(), 0);

    // A new run fills the list from empty; a click totals the new marking.
    Sized(QStringLiteral("Start/b.txt"), 30000);
    Search(QStringLiteral("*.txt"), false);
    EXPECT_EQ(Entries(), listed);
    // The search itself leaves the old total standing, although b.txt has grown. The click below
    // reads the new size.
    EXPECT_EQ(SizeText(), sizeText);
    Click(1);
    EXPECT_EQ(SizeText(), Marked("30,000"));
}

TEST_F(MarkedSizeTest, MarkingAndClearingDuringARunWhileTheRunGoesOn)
{
    Sized(QStringLiteral("Start/a.txt"), 1);
    Sized(QStringLiteral("Start/b.txt"), 20);
    Sized(QStringLiteral("Start/sub/c.txt"), 300);
    Sized(QStringLiteral("Start/sub/d.txt"), 4000);
    Start();

    // Marking in the turn of the subdirectory: the start directory's files
    // are listed by then; the entry stays marked while the run adds more.
    QString atMark;
    // The action has to be registered before the search starts, as it runs from within that search
    // when the subdirectory's turn comes.
    AtTurnOf(QStringLiteral("\\sub\\*.txt"), [&] {
        // The view may not have taken the entries found so far, and the click needs the row's
        // place.
        Settle();
        Click(1);
        atMark = SizeText();
        // The hidden search button serves as the sign that a run is in progress.
        EXPECT_TRUE(FileSuchForm->SuchButton->isHidden());
    });
    Search(QStringLiteral("*.txt"), true);
    EXPECT_EQ(atMark, Marked("20"));
    ASSERT_EQ(Entries(), (QStringList{"c:\\start\\a.txt", "c:\\start\\b.txt", "c:\\start\\sub\\c.txt",
                                      "c:\\start\\sub\\d.txt"}));
    EXPECT_TRUE(List()->Selected(1));
    // c.txt and d.txt were added after the marking, and adding entries does not change the total.
    EXPECT_EQ(SizeText(), Marked("20"));

    // Clearing in that turn: the box holds the run, the run then fills the
    // emptied list and counts on.
    List()->Clear();
    catcher = std::make_unique<ModalCatcher>(QStringLiteral("&Ja"));
    // A negative start value tells a turn that never came from a list that was really emptied.
    qsizetype atClear = -1;
    bool runHeld = false;
    catcher->onBox = [&](QMessageBox*) { runHeld = FileSuchForm->SuchButton->isHidden(); };
    AtTurnOf(QStringLiteral("\\sub\\*.txt"), [&] {
        Clear();
        atClear = List()->Count();
    });
    Search(QStringLiteral("*.txt"), true);
    EXPECT_EQ(catcher->boxes.size(), 1);
    EXPECT_TRUE(runHeld);
    EXPECT_EQ(atClear, 0);
    // a.txt and b.txt were listed before the clearing and are gone; the subdirectory's files came
    // after it.
    EXPECT_EQ(Entries(), (QStringList{"c:\\start\\sub\\c.txt", "c:\\start\\sub\\d.txt"}));
    // The count covers the whole run, including the two entries cleared on the way, so it is 4
    // with two rows in the list.
    EXPECT_EQ(FileSuchForm->Label1->Caption(), QStringLiteral("4 Datei(en) gefunden !"));
    // Still the text from the marking in the first run: neither clearing nor the second run
    // computes a total. Marking the two remaining files then gives 300 + 4000.
    EXPECT_EQ(SizeText(), Marked("20"));
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SizeText(), Marked("4,300"));
}

}
