// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ListBoxPathExport.h"
#include "platform/vcl/TListBox.h"

#include "platform/dos/Drives.h"
#include "platform/dos/HostPath.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

// Checks that marked entries of a TListBox leave it, by Ctrl+C or by a drag, as host file paths
// and file URIs while the list goes on showing DOS texts. The fixture builds a temporary tree,
// makes it drive c: through the environment and fills a list; the tests then send mouse and key
// events and hand the resulting mime data to ExpectHostPaths. The drive table has to be reloaded
// after each change of the variable, and before a DOS path is worked out from it. PrintTo stands
// outside the unnamed namespace because gtest finds it by argument lookup in QString's own, global
// namespace.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Drive c: is a folder with mixed-case names, as a home folder has them; the
// list shows the DOS texts a search run adds (list directory in lower case).
class ListBoxPathExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.file(QStringLiteral("c/Dokumente/Rechnung 11660.pdf"));
        tree.file(QStringLiteral("c/Dokumente/Übersicht.txt"));
        tree.file(QStringLiteral("c/Bilder/Urlaub.png"));
        // The single byte E4 is no valid UTF-8, so this name is given as bytes and not as a
        // QString.
        tree.rawFile("c/Roh/Alt\xe4.txt");
        setenv("QUENDRIX_DRIVES", ("c=" + QFile::encodeName(tree.path(QStringLiteral("c")))).constData(), 1);
        ReloadDriveTable();

        list = std::make_unique<TListBox>(nullptr);
        list->SetItemHeight(14);
        // Room for eight rows of 14 pixels, so all five entries are in view and can be clicked
        // without scrolling.
        list->resize(300, 14 * 8 + 4);
        list->OnClick = [this](QObject*) { ++clicks; };
        rawDos = DosPathOf(QFile::encodeName(tree.path(QStringLiteral("c"))) + "/Roh/Alt\xe4.txt");
        // Only the directory part goes to lower case, as in the entries typed out below; the file
        // name keeps its spelling.
        rawDos.replace(QStringLiteral("\\Roh\\"), QStringLiteral("\\roh\\"));
        for (const QString& entry : {QStringLiteral("c:\\dokumente\\Rechnung 11660.pdf"),
                                     QStringLiteral("c:\\dokumente\\Übersicht.txt"),
                                     QStringLiteral("c:\\bilder\\Urlaub.png"), rawDos,
                                     QStringLiteral("q:\\nirgends.txt")})
            list->Add(entry);
        list->show();
        QApplication::setActiveWindow(list.get());
        list->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        // Clicks need rows in the model, so the setup waits up to five seconds for all five
        // instead of counting on them right after Add.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 5; }, 5000));
    }

    void TearDown() override
    {
        list.reset();
        // A name that is no UTF-8 is beyond the temporary folder's own removal.
        ::unlink((tree.rootBytes() + "/c/Roh/Alt\xe4.txt").constData());
        unsetenv("QUENDRIX_DRIVES");
        ReloadDriveTable();
    }

    QByteArray host(const char* relative) const { return QFile::encodeName(tree.path(QString::fromUtf8(relative))); }
    // Compares the exact text, case included, and gives -1 when no row has it.
    int rowOf(const QString& text) const
    {
        for (int row = 0; row < list->Count(); ++row)
            if (list->Item(row) == text)
                return row;
        return -1;
    }
    QPoint centre(int row) const { return list->visualRect(list->model()->index(row, 0)).center(); }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, centre(row));
    }
    // The first click is plain and replaces any earlier marking, the others hold Ctrl and add to
    // it: mark({0, 2}) leaves rows 0 and 2 marked.
    void mark(std::initializer_list<int> rows)
    {
        bool first = true;
        for (int row : rows) {
            click(row, first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
    }
    QStringList items() const
    {
        QStringList all;
        for (int row = 0; row < list->Count(); ++row)
            all << list->Item(row);
        return all;
    }
    void moveHeld(QPoint to)
    {
        // A move has no button of its own, so the held left button appears only in the buttons
        // state. sendEvent returns after the handler has run, so callers can look for a drag at
        // once.
        QMouseEvent move(QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    }

    TempTree tree;
    std::unique_ptr<TListBox> list;
    QString rawDos;
    int clicks = 0;
};

// The data offers these host paths, one a line, and as file URIs.
void ExpectHostPaths(const QMimeData& data, const QList<QByteArray>& hosts)
{
    QStringList lines;
    QByteArray uris;
    QByteArrayList urls;
    for (const QByteArray& h : hosts) {
        lines << QFile::decodeName(h);
        // The slash stays as it is, while a space becomes %20 and the byte E4 becomes %E4. Every
        // URI ends in CR LF, the last one too, unlike the plain text, which has line feeds only
        // between paths.
        uris += "file://" + h.toPercentEncoding("/") + "\r\n";
        urls << "file://" + h.toPercentEncoding("/");
    }
    EXPECT_EQ(data.text(), lines.join(QLatin1Char('\n')));
    EXPECT_EQ(data.data(QStringLiteral("text/uri-list")), uris);
    // Stops here on a different count, as the loop indexes both lists by the same number.
    ASSERT_EQ(data.urls().size(), hosts.size());
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        EXPECT_TRUE(data.urls()[i].isLocalFile()) << i;
        // The bytes as they are, also where they are no UTF-8.
        EXPECT_EQ(data.urls()[i].toEncoded(), urls[i]) << i;
    }
}

TEST_F(ListBoxPathExportTest, CtrlCPutsTheMarkedEntriesHostPathsOnTheClipboardOneALine)
{
    const QStringList shown = items();
    // A known text beforehand makes a Ctrl+C that copies nothing fail the comparison.
    QApplication::clipboard()->setText(QStringLiteral("vorher"));
    // Marked with Übersicht before Rechnung, yet expected the other way round: the export follows
    // the order of the rows, not of the clicks.
    mark({rowOf(QStringLiteral("c:\\dokumente\\Übersicht.txt")), rowOf(QStringLiteral("c:\\dokumente\\Rechnung 11660.pdf")),
          rowOf(rawDos), rowOf(QStringLiteral("q:\\nirgends.txt"))});
    QTest::keyClick(list.get(), Qt::Key_C, Qt::ControlModifier);

    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The entry on no drive is left out; the unmarked one too.
    ExpectHostPaths(*data, {host("c/Dokumente/Rechnung 11660.pdf"), host("c/Dokumente/Übersicht.txt"),
                            QFile::encodeName(tree.path(QStringLiteral("c"))) + "/Roh/Alt\xe4.txt"});
    EXPECT_EQ(items(), shown) << "the list still shows the DOS texts";
}

TEST_F(ListBoxPathExportTest, DraggingMarkedEntriesOffersTheSamePathsAndKeepsTheMarking)
{
    const int urlaub = rowOf(QStringLiteral("c:\\bilder\\Urlaub.png"));
    const int rechnung = rowOf(QStringLiteral("c:\\dokumente\\Rechnung 11660.pdf"));
    mark({urlaub, rechnung});
    // Taken after mark(), whose own clicks may count as well.
    const int clicksBefore = clicks;

    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre(rechnung));
    // Two pixels beyond the distance at which Qt counts a move as a drag, and sideways, so the
    // pointer stays on the same row.
    moveHeld(centre(rechnung) + QPoint(QApplication::startDragDistance() + 2, 0));
    QDrag* drag = list->findChild<QDrag*>();
    ASSERT_NE(drag, nullptr) << "the move did not start a drag";
    ASSERT_NE(drag->mimeData(), nullptr);
    ExpectHostPaths(*drag->mimeData(), {host("c/Bilder/Urlaub.png"), host("c/Dokumente/Rechnung 11660.pdf")});
    EXPECT_EQ(drag->supportedActions(), Qt::CopyAction);
    // This release must not reduce the marking to the pressed row, as a release without a drag
    // does in the next test.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre(rechnung));

    EXPECT_TRUE(list->Selected(urlaub));
    EXPECT_TRUE(list->Selected(rechnung));
    EXPECT_EQ(clicks, clicksBefore) << "a drag changes no marking";
}

TEST_F(ListBoxPathExportTest, APressOnAMarkedEntryThatDoesNotMoveMarksItAloneAndAPressElsewhereMarksARange)
{
    mark({0, 2});
    const int clicksBefore = clicks;
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre(2));
    // One pixel is too short for a drag, so the release counts as a click on row 2: row 0 loses
    // its mark and OnClick comes once more.
    moveHeld(centre(2) + QPoint(1, 0));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre(2) + QPoint(1, 0));
    EXPECT_FALSE(list->Selected(0));
    EXPECT_TRUE(list->Selected(2));
    EXPECT_EQ(clicks, clicksBefore + 1);
    EXPECT_EQ(list->findChild<QDrag*>(), nullptr);

    // From an unmarked entry a held move marks, as before.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre(0));
    moveHeld(centre(3));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre(3));
    EXPECT_EQ(list->findChild<QDrag*>(), nullptr);
    // Row 0 was left unmarked above, so the held move from it to row 3 marks rows 0 to 3 and
    // leaves row 4 alone.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(list->Selected(row), row <= 3) << row;
}

} // namespace
