// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window tells a screen reader of changes away from the
// focus: a run's start and its count, the marked total, the setup panel.
#include "support/MainWindowFixture.h"

#include <QAccessible>

namespace {

// Compares the texts the main window announces with the exact list expected, so that a missing,
// doubled or misordered announcement fails. Start() builds the files and the window and lets the
// start-up search run, then remembers in `seen` how many announcements that gave. The tests then
// act on the window and look only at what came after that mark.
class AnnouncementTest : public MainWindowTest {
protected:
    void Start()
    {
        tree.file(QStringLiteral("Start/Quendrix.txt"), "*.txt\r\n");
        tree.file(QStringLiteral("Start/a.txt"), QByteArray(1234, 'a'));
        tree.file(QStringLiteral("Start/b.txt"), QByteArray(20480, 'b'));
        CreateForms();
        ShowAndActivate();
        seen = Announced().size();
    }
    // The announcements so far, oldest first, as a screen reader reads them.
    QStringList Announced() const
    {
        QStringList names;
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(FileSuchForm->Client());
        // Announcements are the window's accessible children with the Notification role; the other
        // children are passed over. Their order among the children is taken as the order in which
        // they were made.
        for (int i = 0; i < window->childCount(); ++i)
            if (QAccessibleInterface* a = window->child(i); a->role() == QAccessible::Notification)
                names << a->text(QAccessible::Name);
        return names;
    }
    QStringList AnnouncedSinceStart() const { return Announced().mid(seen); }
    qsizetype seen = 0;
};

TEST_F(AnnouncementTest, TheStartUpSearchSaysItsStartAndWhatItFound)
{
    Start();
    ASSERT_GT(FileSuchForm->ListBox1->Count(), 0);
    EXPECT_EQ(Announced(), (QStringList{QStringLiteral("STOP"), QStringLiteral("%1 Datei(en) gefunden !")
                                                                    .arg(FileSuchForm->ListBox1->Count())}));
}

TEST_F(AnnouncementTest, ARunSaysStopAtItsStartAndItsFinalCountAtItsEnd)
{
    Start();
    // Emptied first, so that the count compared below comes from this search alone.
    FileSuchForm->ListBox1->Clear();
    Search(QStringLiteral("*.txt"), false);
    EXPECT_EQ(AnnouncedSinceStart(), (QStringList{QStringLiteral("STOP"), QStringLiteral("%1 Datei(en) gefunden !")
                                                                              .arg(FileSuchForm->ListBox1->Count())}));
    // Nothing found: the count text of the start is the end's.
    Search(QStringLiteral("*.nichts"), false);
    // Skips the two announcements of the run before. This run's texts follow them, and exactly two
    // are allowed: a final count equal to the first one must not be announced again.
    EXPECT_EQ(AnnouncedSinceStart().mid(2),
              (QStringList{QStringLiteral("STOP"), QStringLiteral("keine Dateien bisher gefunden ...")}));
}

TEST_F(AnnouncementTest, AChangeOfMarkingSaysTheNewTotal)
{
    Start();
    TListBox* list = FileSuchForm->ListBox1;
    list->Clear();
    // The question mark stands for one character, so a.txt and b.txt are found and Quendrix.txt is
    // not.
    Search(QStringLiteral("?.txt"), false);
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 2; }));
    // Moves the mark past the search's own announcements, leaving only those of the marking to be
    // counted.
    seen = Announced().size();
    list->selectAll();
    ASSERT_TRUE(WaitFor([&] { return AnnouncedSinceStart().size() == 1; }));
    // The total is 1234 + 20480 = 21714 bytes, shown with a thousands separator. Marking two rows
    // must give one announcement of the sum, not one for each row.
    EXPECT_EQ(AnnouncedSinceStart(), QStringList{QStringLiteral("Markiert: 21,714 Bytes")});
}

TEST_F(AnnouncementTest, OpeningTheSetupPanelNamesWhatAppears)
{
    Start();
    FileSuchForm->Vorgaben1->Action()->trigger();
    EXPECT_EQ(AnnouncedSinceStart(), QStringList{QStringLiteral("Dateimasken, Speichern, Abbruch")});
}

} // namespace
