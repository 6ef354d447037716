// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/TListBox.h"
#include "platform/vcl/ListBoxModel.h"
#include "platform/vcl/ListOrder.h"
#include "support/ModalCatcher.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using Rows = std::vector<int>;

// Exercises a sorted list box that allows several marked entries, through its public calls,
// simulated mouse and key input, its item model and the accessibility interface. Added entries are
// buffered first and reach the view's model in merges, either during message turns or when a read
// of an entry forces one. The tests therefore add, let the list settle, act on rows by position,
// and then compare what the list reports with what the view shows. The event handlers set in the
// fixture record what they see at the moment they run. Row positions mean the same in list and
// view once both hold the same number of entries.
class ListBoxTest : public ::testing::Test {
public:
    // Besides the framework's call before each test, one test calls this again for every scenario.
    // That replaces the list but does not reset the counters, so later checks compare clicks with
    // a count taken just before.
    void SetUp() override
    {
        list = std::make_unique<TListBox>(nullptr);
        list->SetItemHeight(14);
        // Twelve rows of 14 pixels plus 4 make a height of 172. The eight entries of the marking
        // scenarios take up 112 of it, so they are visible without scrolling and leave empty space
        // below for clicks that hit no entry.
        list->resize(300, 14 * 12 + 4);
        list->setAccessibleName(QStringLiteral("Gefundene Dateien"));
        // The marking is read inside the handler, not after it, so a test can tell whether the
        // list had already taken over the new marking when it raised the event.
        list->OnClick = [this](QObject* sender) {
            ++clicks;
            EXPECT_EQ(sender, list.get());
            markedAtClick = marked();
        };
        list->OnDblClick = [this](QObject* sender) {
            ++doubleClicks;
            EXPECT_EQ(sender, list.get());
            currentAtDoubleClick = list->ItemIndex();
        };
        list->show();
        // Activation and focus come before any input, since key events need a focused widget and
        // the painting test compares with the highlight colour of the active palette.
        QApplication::setActiveWindow(list.get());
        list->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }

    // Lets no message turn pass, so the entries stay buffered until the caller settles the list or
    // reads an entry.
    void add(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts)
            list->Add(QString::fromUtf8(text));
    }
    // Lets message turns pass until the view has every entry.
    void settle()
    {
        // Count includes buffered entries while the model's row count does not, so equality means
        // that nothing waits any more. A failure after the 5000 ms leaves this helper alone; the
        // calling test carries on with the failure recorded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == list->Count(); }, 5000));
        // One more turn delivers events that were still queued when the two counts met.
        QCoreApplication::processEvents();
    }
    // Reads through Item, which merges buffered entries first, so this gives the full sorted list
    // even without a preceding settle.
    QStringList items() const
    {
        QStringList all;
        for (qsizetype i = 0; i < list->Count(); ++i)
            all << list->Item(i);
        return all;
    }
    // Asks the list itself. Tests set this beside the view's selection to show that the two agree
    // after input and after merges.
    Rows marked() const
    {
        Rows rows;
        for (qsizetype i = 0; i < list->Count(); ++i)
            if (list->Selected(i))
                rows.push_back(int(i));
        return rows;
    }
    // What the view itself shows as marked.
    Rows markedInView() const
    {
        Rows rows;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            if (list->selectionModel()->isSelected(list->model()->index(i, 0)))
                rows.push_back(i);
        return rows;
    }
    // In viewport coordinates. A row the model does not have yet gives an invalid index and thus
    // an empty rectangle, so entries must have settled before this is used.
    QRect rowRect(int row) const { return list->visualRect(list->model()->index(row, 0)); }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // Aims at the middle of the row and goes to the viewport, which is where an item view
        // takes its mouse input. The row must be scrolled into sight.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rowRect(row).center());
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(list.get(), k, modifiers); }
    int rowOf(const QString& text) const { return int(items().indexOf(text)); }

    std::unique_ptr<TListBox> list;
    int clicks = 0;
    int doubleClicks = 0;
    Rows markedAtClick;
    // Starts at -2 because -1 is what ItemIndex gives when no entry is current; a handler that
    // never ran can thus be told from one that saw no current entry.
    qsizetype currentAtDoubleClick = -2;
};

TEST_F(ListBoxTest, SortsCaseInsensitivelyWithFixedTiesAndKeepsDuplicates)
{
    add({"c:\\daten\\b.txt", "C:\\DATEN\\A.TXT", "c:\\daten\\a.txt", "c:\\daten\\B.txt", "c:\\daten\\b.txt",
         "c:\\daten\\sub\\x.doc", "c:\\daten\\a.txt"});
    // Texts that differ in case alone stand next to each other with the capital first, as 'C' has
    // a lower code than 'c'. Exact duplicates remain, so seven entries go in and seven come out.
    const QStringList expected = {"C:\\DATEN\\A.TXT", "c:\\daten\\a.txt", "c:\\daten\\a.txt", "c:\\daten\\B.txt",
                                  "c:\\daten\\b.txt", "c:\\daten\\b.txt", "c:\\daten\\sub\\x.doc"};
    // Nothing has settled yet, so this also checks that reading alone puts buffered entries in
    // order.
    EXPECT_EQ(items(), expected);
    // The same texts in another order, across several turns, give the same list.
    list->Clear();
    // Goes backwards with a turn after every add, so entries can be merged in front of others that
    // are already in place.
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        list->Add(*it);
        Application->ProcessMessages();
    }
    settle();
    EXPECT_EQ(items(), expected);
}

// Paths whose order is hard to get right when directories are kept apart
// from their entries and keys stand for texts: umlauts, ß, digits, symbols,
// case, exact ties, a directory's entries among those of its subdirectories
// and of its neighbours, the same directory in another spelling, names that
// differ only far past a long shared beginning, texts without a backslash.
const QStringList HardPaths = {
    u"c:\\daten\\Bericht.txt"_qs,       u"c:\\daten\\bericht.txt"_qs,      u"c:\\daten\\Bericht.txt"_qs,
    u"C:\\DATEN\\BERICHT.TXT"_qs,       u"c:\\daten\\Bericht\\a.txt"_qs,   u"c:\\daten\\Bericht0.txt"_qs,
    u"c:\\daten\\Bericht_1.txt"_qs,     u"c:\\daten\\Bericht-1.txt"_qs,    u"c:\\daten\\Bericht 1.txt"_qs,
    u"c:\\daten\\Übersicht.doc"_qs,     u"c:\\daten\\Ubersicht.doc"_qs,    u"c:\\daten\\uebersicht.doc"_qs,
    u"c:\\daten\\Straße\\plan.txt"_qs,  u"c:\\daten\\Strasse\\plan.txt"_qs, u"c:\\daten\\strasse\\Plan.txt"_qs,
    u"c:\\daten\\Straßen.txt"_qs,       u"c:\\daten\\Strassen.txt"_qs,     u"c:\\daten\\Stras.txt"_qs,
    u"c:\\daten\\9.txt"_qs,             u"c:\\daten\\10.txt"_qs,           u"c:\\daten\\_alt.txt"_qs,
    u"c:\\daten\\.versteckt"_qs,        u"c:\\daten\\!wichtig.txt"_qs,     u"c:\\daten\\Æra.txt"_qs,
    u"c:\\daten\\Ärger.txt"_qs,         u"c:\\daten\\arger.txt"_qs,        u"c:\\daten\\Zebra.txt"_qs,
    u"c:\\daten\\€uro.txt"_qs,          u"c:\\daten\\\U00010400.txt"_qs,   u"c:\\daten\\\U00010428.txt"_qs,
    u"c:\\daten\\α.txt"_qs,             u"c:\\daten\\Α.txt"_qs,            u"c:\\daten\\a\\b"_qs,
    u"c:\\daten\\a\\b\\c"_qs,           u"c:\\daten\\a.b"_qs,              u"c:\\daten\\a"_qs,
    u"c:\\daten\\"_qs,                  u"c:\\daten"_qs,                   u"daten.txt"_qs,
    u"c:\\daten\\projekt\\2024\\sehr\\tief\\unten\\liegende\\Datei.txt"_qs,
    u"c:\\daten\\projekt\\2024\\sehr\\tief\\unten\\liegende\\Dateien.txt"_qs,
    u"c:\\daten\\projekt\\2024\\sehr\\tief\\unten\\liegende\\datei.txt"_qs,
    u"c:\\daten\\projekt\\2024\\sehr\\tief\\unten\\liegende\\Datei.txt"_qs,
    u"c:\\daten\\projekt\\2024\\sehr\\tief\\unten\\liegende.txt"_qs,
};

// Sorts a copy with CompareListText. Tests that use it check that the merges agree with that
// function, not that the function itself orders texts well.
QStringList sortedAsTheComparisonSays(QStringList texts)
{
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString& a, const QString& b) { return CompareListText(a, b) < 0; });
    return texts;
}

TEST_F(ListBoxTest, HardPathsTakeTheComparisonsOrderInOneBatchAndAcrossBatches)
{
    const QStringList expected = sortedAsTheComparisonSays(HardPaths);
    // The fixed seed gives the same arrival orders on every run, so a failing round can be
    // repeated.
    QRandomGenerator random(24);
    for (int round = 0; round < 9; ++round) {
        QStringList arriving = HardPaths;
        std::shuffle(arriving.begin(), arriving.end(), std::mt19937(random.generate()));
        list->Clear();
        // Round 0: one batch. Odd rounds: batches of one to three, each
        // merged at once by a read. Even rounds: batches of eight to twelve,
        // merged in message turns, in steps of eight entries.
        list->SetMergeStep(round % 2 ? ListBoxStore::DefaultStepSize : 8);
        // Round 0 adds all 44 paths as one batch. Rounds 1, 3, 5 and 7 give batches of 2, 1, 3 and
        // 2; rounds 2, 4, 6 and 8 give 8, 10, 12 and 14.
        const int batch = round == 0 ? int(arriving.size()) : round % 2 ? 1 + round % 3 : 6 + round;
        for (qsizetype i = 0; i < arriving.size(); ++i) {
            list->Add(arriving[i]);
            if ((i + 1) % batch != 0)
                continue;
            // Reading one entry is enough to merge the whole buffer at once; the value itself does
            // not matter. In the other rounds the same work is left to message turns.
            if (round % 2)
                (void)list->Item(0);
            else
                settle();
        }
        // Picks up the entries after the last full batch: with batches of three, 44 paths leave
        // two over.
        settle();
        ASSERT_EQ(items(), expected) << "round " << round;
    }
}

TEST_F(ListBoxTest, AWalkOfALargeDirectoryTreeNeverTakesMoreThanOneStepAMessageTurn)
{
    // A walk: one message turn per directory, then its files. Mostly small
    // directories, one of 6,000 files; the merges must come in steps of at
    // most the step size, one per turn, and the view must show a sorted
    // list at the end of every turn.
    constexpr qsizetype Step = 64;
    list->SetMergeStep(Step);
    // The cast is not checked at run time, so the list's model has to be a ListBoxModel. The
    // reference is to the live store, whose counters go on changing as turns pass.
    auto& store = static_cast<ListBoxModel*>(list->model())->store();
    QStringList added;
    QRandomGenerator random(5);
    qsizetype steps = store.stepsTaken();
    int turns = 0;
    // Runs one message turn and checks it. The assertions inside end this lambda, not the test
    // around it.
    auto turn = [&] {
        Application->ProcessMessages();
        ++turns;
        // Compares with the total noted at the end of the turn before, so steps taken outside a
        // turn, for instance by an add, would count here too.
        ASSERT_LE(store.stepsTaken() - steps, 1) << "turn " << turns;
        steps = store.stepsTaken();
        const int rows = list->model()->rowCount();
        // Comparing neighbours goes through every row, thousands of them towards the end, so it is
        // done on each sixteenth turn. It reads from the model rather than through Item, because
        // Item would merge the buffer and upset the count of steps.
        if (turns % 16 == 0) {
            for (int row = 1; row < rows; ++row)
                ASSERT_LE(CompareListText(list->model()->index(row - 1, 0).data().toString(),
                                          list->model()->index(row, 0).data().toString()),
                          0)
                    << "turn " << turns << " row " << row;
        }
        // The view may lag behind the list but never run ahead of it, while Count includes every
        // add straight away.
        ASSERT_LE(rows, list->Count());
        ASSERT_EQ(list->Count(), added.size());
    };
    for (int dir = 0; dir < 300; ++dir) {
        // Seven first parts times forty second parts give 280 possible directories for 300 visits,
        // so some directory is certain to come up again later and its entries have to go in among
        // earlier ones.
        const QString path = QStringLiteral("c:\\daten\\Teil%1\\Ordner%2\\").arg(dir % 7).arg(random.bounded(40));
        turn();
        // The small directories hold 0 to 29 files. The 6,000 of directory 150 arrive without a
        // turn in between and need at least 94 steps of 64, so the work spreads over many later
        // turns.
        const int files = dir == 150 ? 6000 : random.bounded(30);
        for (int f = 0; f < files; ++f) {
            added << path + QStringLiteral("Datei%1.txt").arg(random.bounded(100000));
            list->Add(added.back());
        }
    }
    // Drains the rest turn by turn instead of settling, so the limit of one step per turn is still
    // checked for the backlog.
    while (list->model()->rowCount() < list->Count())
        turn();
    EXPECT_LE(store.largestStep(), Step);
    EXPECT_GT(store.stepsTaken(), added.size() / Step) << "the merges came in steps";
    EXPECT_EQ(items(), sortedAsTheComparisonSays(added));
}

TEST_F(ListBoxTest, ReadsSeeBufferedAddsWhileTheViewWaitsForTheTurn)
{
    int viewTold = 0;
    // A merge may reach the view as inserted rows or as a changed layout. Both are counted
    // together, so the later check for exactly one notice holds whichever way is taken.
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] { ++viewTold; });
    QObject::connect(list->model(), &QAbstractItemModel::layoutChanged, [&] { ++viewTold; });

    QRandomGenerator random(7);
    for (int i = 0; i < 500; ++i)
        list->Add(QStringLiteral("c:\\x\\%1").arg(random.bounded(100000)));
    EXPECT_EQ(list->Count(), 500);
    EXPECT_EQ(list->model()->rowCount(), 0) << "no row reaches the view before a turn";
    EXPECT_EQ(viewTold, 0);
    settle();
    EXPECT_EQ(viewTold, 1) << "one notice for the whole turn";

    // More adds, read at once: the read merges, the view has them then.
    add({"a", "zz", "m"});
    // Asking the model for its row count merges nothing; it still shows the 500 rows from before.
    // The read of an entry on the next line is what brings in the other three.
    EXPECT_EQ(list->model()->rowCount(), 500);
    EXPECT_EQ(list->Item(0), QStringLiteral("a"));
    EXPECT_EQ(list->Item(502), QStringLiteral("zz"));
    EXPECT_EQ(list->model()->rowCount(), 503);
    const QStringList all = items();
    // Random numbers may repeat, so equal neighbours are allowed and only a descending pair fails.
    for (int i = 1; i < all.size(); ++i)
        ASSERT_LE(all[i - 1].compare(all[i], Qt::CaseInsensitive), 0) << i;
    EXPECT_EQ(clicks, 0);
}

TEST_F(ListBoxTest, EntriesThatWaitForTheirTurnAreShownOnceTheLoopHasNothingElseToDo)
{
    add({"c:\\b"});
    settle();
    // A merge just ended: the next one keeps its distance while a run adds.
    add({"c:\\a", "c:\\c"});
    // A single turn, not a settle: settling would wait until the entries had arrived and hide the
    // spacing that is tested here.
    QCoreApplication::processEvents();
    ASSERT_EQ(list->model()->rowCount(), 1) << "the spacing between merges holds while entries come";

    // The loop is about to wait for the next event: nothing else to do.
    emit QAbstractEventDispatcher::instance()->aboutToBlock();
    // The merge has to be complete within two turns of the signal.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(items(), QStringList({"c:\\a", "c:\\b", "c:\\c"}));
}

TEST_F(ListBoxTest, MarkingAndCurrentEntrySurviveMergesAndNewEntriesArriveUnmarked)
{
    add({"b", "d", "f", "h"});
    settle();
    click(1);
    click(2, Qt::ShiftModifier); // d..f marked, f current, anchor d
    ASSERT_EQ(marked(), (Rows{1, 2}));
    // The two clicks so far were the user's. From here on the merges must leave the count alone.
    const int clicksBefore = clicks;

    // All new entries in one place, inside the marked range.
    add({"e", "E"});
    settle();
    EXPECT_EQ(items(), (QStringList{"b", "d", "E", "e", "f", "h"}));
    // d keeps row 1 while f moves from row 2 to row 4. The two entries that landed between them
    // stay unmarked although they lie inside what was a marked range.
    EXPECT_EQ(marked(), (Rows{1, 4}));
    EXPECT_EQ(markedInView(), marked());
    EXPECT_EQ(list->Item(list->ItemIndex()), QStringLiteral("f"));

    // New entries in several places.
    add({"a", "c", "g", "z"});
    settle();
    EXPECT_EQ(items(), (QStringList{"a", "b", "c", "d", "E", "e", "f", "g", "h", "z"}));
    // Now a and c stand before d, which moves from 1 to 3, and f moves from 4 to 6. The marking
    // follows the entries, not the row numbers.
    EXPECT_EQ(marked(), (Rows{3, 6}));
    EXPECT_EQ(markedInView(), marked());
    EXPECT_EQ(list->Item(list->ItemIndex()), QStringLiteral("f"));
    EXPECT_EQ(clicks, clicksBefore) << "merges are no change of marking by the user";

    // The marking that came back is the view's own: extending from the
    // anchor (d) up to b with Ctrl+Shift keeps f.
    click(1, Qt::ControlModifier | Qt::ShiftModifier);
    // Rows 1 to 3 are b, c and d, the range back from the anchor; row 6 is f, which a plain
    // Shift+click would have dropped.
    EXPECT_EQ(marked(), (Rows{1, 2, 3, 6}));
    EXPECT_EQ(markedInView(), marked());
}

TEST_F(ListBoxTest, MarkedEntriesArePaintedMarkedAfterAMerge)
{
    add({"b", "d", "f"});
    settle();
    click(1);
    add({"a", "c", "e"});
    settle();
    // d was clicked at row 1 and stands at row 3 once a and c are in. The pixel checks below rely
    // on that position.
    ASSERT_EQ(marked(), (Rows{3}));
    const QImage shot = list->viewport()->grab().toImage();
    const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    // Samples four pixels in from the right edge, clear of the one-letter texts on the left, so
    // the colour is that of the row's background. Row rectangles and image pixels match at a
    // device pixel ratio of 1.
    const auto colourAt = [&](int row) {
        const QRect r = rowRect(row);
        return shot.pixelColor(r.right() - 4, r.center().y());
    };
    EXPECT_EQ(colourAt(3), highlight) << "d";
    EXPECT_EQ(colourAt(2), QColor(Qt::white)) << "c";
    EXPECT_EQ(colourAt(4), QColor(Qt::white)) << "e";
    EXPECT_EQ(shot.pixelColor(10, rowRect(5).bottom() + 20), QColor(Qt::white)) << "background";
    EXPECT_EQ(rowRect(0).height(), 14);
    list->SetItemHeight(20);
    EXPECT_EQ(rowRect(4).height(), 20);
    // Four rows of 20 pixels lie above row 4, so its top is at 80 as long as the list is not
    // scrolled. The new height must apply to rows that are already laid out.
    EXPECT_EQ(rowRect(4).top(), 80);
}

TEST_F(ListBoxTest, EachKindOfMarkingByTheUserRaisesOnClickOnce)
{
    // The action gets the fixture passed in and reaches the list through it, because the list is
    // replaced between scenarios. The expected rows serve twice: as the marking after the step
    // and, compared with the step before, to decide whether a click event is due.
    struct Step {
        const char* what;
        std::function<void(ListBoxTest&)> act;
        Rows expected;
    };
    // Steps build on one another within a scenario, as anchor and current entry carry over. In the
    // last one, Ctrl+Down moves the current entry from row 4 to row 5 without a visible change in
    // the marking; the later Up, which marks row 4 alone, is what proves the move.
    const std::vector<std::vector<Step>> scenarios = {
        {{"click", [](ListBoxTest& t) { t.click(2); }, {2}},
         {"click again", [](ListBoxTest& t) { t.click(2); }, {2}},
         {"Shift+click", [](ListBoxTest& t) { t.click(5, Qt::ShiftModifier); }, {2, 3, 4, 5}},
         {"Shift+click the other way", [](ListBoxTest& t) { t.click(0, Qt::ShiftModifier); }, {0, 1, 2}},
         {"click marks one alone", [](ListBoxTest& t) { t.click(6); }, {6}},
         {"press", [](ListBoxTest& t) {
              // Pressed without a release, so the marking and its event must come with the press.
              // The drag then extends from row 1, and the release changes nothing more.
              QTest::mousePress(t.list->viewport(), Qt::LeftButton, {}, t.rowRect(1).center());
          }, {1}},
         {"drag", [](ListBoxTest& t) { QTest::mouseMove(t.list->viewport(), t.rowRect(3).center()); }, {1, 2, 3}},
         {"release", [](ListBoxTest& t) {
              QTest::mouseRelease(t.list->viewport(), Qt::LeftButton, {}, t.rowRect(3).center());
          }, {1, 2, 3}}},
        {{"click", [](ListBoxTest& t) { t.click(1); }, {1}},
         {"Ctrl+click adds", [](ListBoxTest& t) { t.click(3, Qt::ControlModifier); }, {1, 3}},
         {"Ctrl+click removes", [](ListBoxTest& t) { t.click(1, Qt::ControlModifier); }, {3}},
         {"Ctrl+click adds", [](ListBoxTest& t) { t.click(1, Qt::ControlModifier); }, {1, 3}},
         {"Ctrl+click sets the anchor", [](ListBoxTest& t) { t.click(7, Qt::ControlModifier); }, {1, 3, 7}},
         {"Shift+click: the range from the anchor alone",
          [](ListBoxTest& t) { t.click(5, Qt::ShiftModifier); }, {5, 6, 7}},
         {"Ctrl+click", [](ListBoxTest& t) { t.click(1, Qt::ControlModifier); }, {1, 5, 6, 7}},
         {"Ctrl+Shift+click adds the range",
          [](ListBoxTest& t) { t.click(2, Qt::ControlModifier | Qt::ShiftModifier); }, {1, 2, 5, 6, 7}},
         {"click below the last entry", [](ListBoxTest& t) {
              // The last row reaches about 7 pixels below its centre, so 40 pixels further down is
              // empty space. The marking has to stay as it was.
              QTest::mouseClick(t.list->viewport(), Qt::LeftButton, {}, t.rowRect(7).center() + QPoint(0, 40));
          }, {1, 2, 5, 6, 7}},
         {"right click", [](ListBoxTest& t) {
              QTest::mouseClick(t.list->viewport(), Qt::RightButton, {}, t.rowRect(0).center());
          }, {1, 2, 5, 6, 7}}},
        {{"click", [](ListBoxTest& t) { t.click(2); }, {2}},
         {"Ctrl+click", [](ListBoxTest& t) { t.click(6, Qt::ControlModifier); }, {2, 6}},
         {"Shift+Up: the range from the anchor alone",
          [](ListBoxTest& t) { t.key(Qt::Key_Up, Qt::ShiftModifier); }, {5, 6}},
         {"click", [](ListBoxTest& t) { t.click(2); }, {2}},
         {"Down", [](ListBoxTest& t) { t.key(Qt::Key_Down); }, {3}},
         {"Shift+Down", [](ListBoxTest& t) { t.key(Qt::Key_Down, Qt::ShiftModifier); }, {3, 4}},
         {"Shift+Down", [](ListBoxTest& t) { t.key(Qt::Key_Down, Qt::ShiftModifier); }, {3, 4, 5}},
         {"Shift+Up", [](ListBoxTest& t) { t.key(Qt::Key_Up, Qt::ShiftModifier); }, {3, 4}},
         {"Ctrl+Down moves without marking", [](ListBoxTest& t) { t.key(Qt::Key_Down, Qt::ControlModifier); }, {3, 4}},
         {"Ctrl+A", [](ListBoxTest& t) { t.key(Qt::Key_A, Qt::ControlModifier); }, {0, 1, 2, 3, 4, 5, 6, 7}},
         {"Up", [](ListBoxTest& t) { t.key(Qt::Key_Up); }, {4}},
         {"Home", [](ListBoxTest& t) { t.key(Qt::Key_Home); }, {0}}},
    };
    for (const auto& scenario : scenarios) {
        // Gives each scenario a new list with no marks, no current entry and no anchor left from
        // the one before.
        SetUp();
        add({"a", "b", "c", "d", "e", "f", "g", "h"});
        settle();
        Rows before;
        for (const Step& step : scenario) {
            const int clicksBefore = clicks;
            step.act(*this);
            EXPECT_EQ(marked(), step.expected) << step.what;
            EXPECT_EQ(markedInView(), step.expected) << step.what;
            // One event if the marking differs from that after the previous step, otherwise none:
            // the second click on row 2 leaves {2} as it was and must stay silent.
            EXPECT_EQ(clicks - clicksBefore, step.expected == before ? 0 : 1) << step.what;
            // Without a click in this step, markedAtClick would still hold the marking of an
            // earlier one.
            if (clicks > clicksBefore) {
                EXPECT_EQ(markedAtClick, step.expected) << step.what << ": the handler sees the new marking";
            }
            before = step.expected;
        }
    }
}

TEST_F(ListBoxTest, DoubleClickOnAnEntryRaisesOnDblClickWithThatEntryCurrent)
{
    add({"c:\\a.txt", "c:\\b.txt", "c:\\c.txt"});
    settle();
    click(0);
    // Rows 0 and 2 are marked before the double click on row 1, so the test also shows that it
    // replaces the marking and moves the current entry.
    click(2, Qt::ControlModifier);
    const QPoint on = rowRect(1).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, on);
    // Click, double click and release go to the same point, and exactly one OnDblClick may come of
    // the whole sequence.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, on);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, on);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(currentAtDoubleClick, 1);
    EXPECT_EQ(marked(), (Rows{1}));

    // In the empty area below the entries too, as on the old list, with
    // the current entry as it was; not with the right button.
    const QPoint below = rowRect(2).center() + QPoint(0, 60);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(doubleClicks, 2);
    EXPECT_EQ(currentAtDoubleClick, 1);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, on);
    QTest::mouseDClick(list->viewport(), Qt::RightButton, {}, on);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, on);
    EXPECT_EQ(doubleClicks, 2);
}

TEST_F(ListBoxTest, DoubleClickOnAnEmptyListRaisesOnDblClickWithNoEntryCurrent)
{
    const QPoint inside = list->viewport()->rect().center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inside);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, inside);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(doubleClicks, 1);
    // The handler ran, since the value is no longer the initial -2, and it found no current entry.
    EXPECT_EQ(currentAtDoubleClick, -1);
}

TEST_F(ListBoxTest, AddAndClearRaiseNothingAndClearEmptiesEverything)
{
    add({"x", "y", "z"});
    settle();
    click(0);
    click(2, Qt::ShiftModifier);
    const int clicksBefore = clicks;
    add({"w"});
    // No turn passes between the last add and this call, so w is still buffered when the list is
    // cleared.
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    // Gives a leftover buffered entry the chance to show up before the count is checked again.
    settle();
    EXPECT_EQ(list->Count(), 0) << "a buffered add goes with the clear";
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->model()->rowCount(), 0);
    add({"b", "a"});
    settle();
    EXPECT_EQ(items(), (QStringList{"a", "b"}));
    EXPECT_EQ(marked(), Rows{});
    EXPECT_EQ(list->ItemIndex(), -1);
    // Clearing took away a marking of three entries, yet a change made by the program raises no
    // OnClick.
    EXPECT_EQ(clicks, clicksBefore);
}

TEST_F(ListBoxTest, PositionsOutsideTheListRaiseTheListIndexError)
{
    const QString message = QStringLiteral("Listenindex außerhalb des zulässigen Bereichs");
    // The first pass has an empty list and tries -1, 0 and 5; the second has two entries and tries
    // -1, 2 and 7. The current entry is -1 in both, since adding does not make an entry current.
    for (int filled = 0; filled < 2; ++filled) {
        if (filled)
            add({"a", "b"});
        EXPECT_EQ(list->ItemIndex(), -1);
        for (const qsizetype index : {qsizetype(-1), list->Count(), list->Count() + 5}) {
            for (int read = 0; read < 2; ++read) {
                try {
                    if (read == 0)
                        list->Item(index);
                    else
                        list->Selected(index);
                    ADD_FAILURE() << "no failure at " << index;
                } catch (const EListError& e) {
                    EXPECT_EQ(e.Message, message);
                }
            }
        }
    }
    // Shown the standard way, as a handler reading the current entry of a
    // list without one does.
    ModalCatcher catcher;
    // The current entry is -1 here, so the read throws inside the dispatched call. The error must
    // end in one message box, which the catcher above collects, and not leave Dispatch.
    Application->Dispatch([&] { list->Item(list->ItemIndex()); });
    ASSERT_EQ(catcher.boxes.size(), 1);
    // The box shows the exception's text with a full stop added; the exception's own message has
    // none.
    EXPECT_EQ(catcher.boxes[0].text, message + QLatin1Char('.'));
}

TEST_F(ListBoxTest, AFullListRefusesTheAddAndKeepsItsEntries)
{
    list->SetCapacity(3);
    add({"b", "c"});
    settle();
    add({"a"}); // buffered adds count towards the limit
    try {
        list->Add(QStringLiteral("d"));
        ADD_FAILURE() << "the fourth add went through";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Kann Zeile nicht einfügen"));
    }
    // The refused add leaves no trace: neither the count nor the order of the three accepted
    // entries changes.
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(items(), (QStringList{"a", "b", "c"}));
    // Clearing makes the whole capacity available again, so three more adds must pass without an
    // exception.
    list->Clear();
    add({"d", "e", "f"});
    EXPECT_EQ(list->Count(), 3);
}

TEST_F(ListBoxTest, TheTopEntryStaysInPlaceWhileEntriesArriveAbove)
{
    // Padding to three digits, m000 to m099, makes text order the same as numeric order, so rows
    // can be worked out from the numbers.
    for (int i = 0; i < 100; ++i)
        list->Add(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')));
    settle();
    // At the beginning of the list, new first entries are seen.
    list->Add(QStringLiteral("a0"));
    settle();
    EXPECT_EQ(list->indexAt(QPoint(2, 2)).data().toString(), QStringLiteral("a0"));

    // m050 stands at row 51, not 50, because a0 is now the first entry.
    list->scrollTo(list->model()->index(51, 0), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(list->indexAt(QPoint(2, 2)).data().toString(), QStringLiteral("m050"));
    // The first batch lands wholly above the top entry and pushes m050 from row 51 to 53. The
    // second mixes places: a3 goes above, m0505 directly below m050 and z to the end, so m050
    // moves on by just one row.
    for (const QStringList& batch : {QStringList{"a1", "a2"}, QStringList{"a3", "m0505", "z"}}) {
        for (const QString& text : batch)
            list->Add(text);
        settle();
        EXPECT_EQ(list->indexAt(QPoint(2, 2)).data().toString(), QStringLiteral("m050")) << batch.join(' ').toStdString();
    }
}

TEST_F(ListBoxTest, AccessibilityExposesEntriesAndTakesSelectionsAsTheUsersOwn)
{
    add({"c:\\b.txt", "c:\\a.txt", "c:\\d.txt", "c:\\c.txt", "c:\\e.txt"});
    settle();
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::List);
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Gefundene Dateien"));
    // The children are the entries alone, with no header cells among them, so a child's number is
    // also its row.
    ASSERT_EQ(view->childCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QAccessibleInterface* entry = view->child(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->role(), QAccessible::ListItem);
        EXPECT_EQ(entry->text(QAccessible::Name), list->Item(i));
    }
    QAccessibleTableInterface* table = view->tableInterface();
    ASSERT_NE(table, nullptr);

    click(1);
    click(3, Qt::ControlModifier);
    EXPECT_EQ(table->selectedRowCount(), 2);
    EXPECT_TRUE(table->isRowSelected(3));
    EXPECT_TRUE(view->child(3)->state().selected);

    const int clicksBefore = clicks;
    // Selecting by way of the table interface adds to the marking instead of replacing it: {1, 3}
    // becomes {1, 3, 4}.
    EXPECT_TRUE(table->selectRow(4));
    EXPECT_TRUE(list->Selected(4));
    // The marking is checked at once but the event after a turn, so the test accepts an OnClick
    // raised immediately as well as one that comes with the next messages.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, clicksBefore + 1);
    EXPECT_EQ(markedAtClick, (Rows{1, 3, 4}));
    // Taking a mark away counts as a change by the user as well and raises the second event.
    EXPECT_TRUE(table->unselectRow(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, clicksBefore + 2);
    EXPECT_EQ(marked(), (Rows{3, 4}));
}

}
