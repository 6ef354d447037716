// SPDX-License-Identifier: GPL-3.0-or-later
// What the double-click handler asks of the shell services and the usage
// count, and what it does with their answers, against fakes of both: the
// lookup's inputs and buffer, the launch's arguments taken from the buffer
// text, the wait's queries with messages handled between them.
#include "FakeShell.h"
#include "platform/win/Shell.h"
#include "support/MainWindowFixture.h"

#include <QMessageBox>
#include <QTimer>

namespace {

class LaunchCallsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        tree.file(QStringLiteral("Start/Quendrix.txt"), "*.txt\r\n");
        CreateForms();
    }

    // The entry as the current one of the list, the handler called as the
    // list calls it with these answers of the fakes.
    void Open(const QString& entry, const fakeshell::Answers& answers)
    {
        TListBox* list = FileSuchForm->ListBox1;
        list->Clear();
        list->Add(QStringLiteral("c:\\start\\davor.txt"));
        list->Add(entry);
        Application->ProcessMessages(); // the entries reach the view
        int row = 0;
        while (row < list->Count() && list->Item(row) != entry)
            ++row;
        ASSERT_LT(row, list->Count());
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 0), QItemSelectionModel::NoUpdate);
        ASSERT_EQ(list->ItemIndex(), row);
        fakeshell::Reset(answers);
        catcher->boxes.clear();
        Application->Dispatch([] { FileSuchForm->ListBox1DblClick(FileSuchForm->ListBox1); });
    }
};

TEST_F(LaunchCallsTest, TheLookupGetsTheEntrysNameAndFolderInABufferOfBlanks)
{
    const struct {
        const char* entry;
        const char* file;
        const char* directory;
    } cases[] = {
        {"c:\\start\\Briefe\\Antwort an Amt.txt", "Antwort an Amt.txt", "c:\\start\\Briefe"},
        {"c:\\Notiz im Stamm.txt", "Notiz im Stamm.txt", "c:"},
        {"d:\\Übersicht\\Grüße.txt", "Grüße.txt", "d:\\Übersicht"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Open(QString::fromUtf8(c.entry), {QByteArray("c:\\prog\\ansicht"), 31, 42, {}});
        ASSERT_EQ(fakeshell::Lookups().size(), 1);
        const fakeshell::LookupCall& lookup = fakeshell::Lookups()[0];
        EXPECT_EQ(lookup.file, QString::fromUtf8(c.file));
        EXPECT_EQ(lookup.directory, QString::fromUtf8(c.directory));
        EXPECT_EQ(lookup.bufferBefore, QByteArray(249, ' ') + '\0');
        ASSERT_EQ(fakeshell::Launches().size(), 1);
        EXPECT_EQ(fakeshell::Launches()[0].parameters, QString::fromUtf8(c.entry));
    }
}

// The program comes from the buffer's text up to its NUL, in the Windows
// character set; a lookup that writes nothing leaves the 249 blanks.
TEST_F(LaunchCallsTest, TheLaunchStartsTheProgramTheBufferNames)
{
    const struct {
        const char* name;
        QByteArray buffer; // null: the lookup writes nothing
        QString file;
        QString directory;
    } cases[] = {
        {"desktop entry", "d:\\data\\applications\\qx-viewer.desktop", QStringLiteral("qx-viewer.desktop"),
         QStringLiteral("d:\\data\\applications")},
        {"in a root", "c:\\ansicht", QStringLiteral("ansicht"), QStringLiteral("c:")},
        {"Windows-1252", "c:\\Gr\xfc\xdf" "e\\\x80uro \x84x\x93", QString::fromUtf8("€uro „x“"),
         QString::fromUtf8("c:\\Grüße")},
        {"nothing written", QByteArray(), QString(249, QLatin1Char(' ')), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(QStringLiteral("c:\\start\\brief.txt"), {c.buffer, 31, 42, {}});
        ASSERT_EQ(fakeshell::Launches().size(), 1);
        const fakeshell::LaunchCall& launch = fakeshell::Launches()[0];
        EXPECT_EQ(launch.owner, FileSuchForm);
        EXPECT_TRUE(launch.defaultOperation);
        EXPECT_EQ(launch.file, c.file);
        EXPECT_EQ(launch.directory, c.directory);
        EXPECT_EQ(launch.parameters, QStringLiteral("c:\\start\\brief.txt"));
        EXPECT_EQ(launch.showCommand, SW_SHOWNORMAL);
    }
}

// While the count stays above zero the handler asks again, and handles the
// program's messages between the questions; it ends when the count is 0.
TEST_F(LaunchCallsTest, TheWaitAsksForTheLaunchedInstanceWithMessagesHandledBetween)
{
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [] { ++fakeshell::MessageTurns(); });
    turns.start(0);
    Open(QStringLiteral("c:\\start\\brief.txt"), {QByteArray("c:\\ansicht"), 31, 4711, {3, 2, 1}});
    turns.stop();

    ASSERT_EQ(fakeshell::Usages().size(), 4);
    for (qsizetype i = 0; i < fakeshell::Usages().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fakeshell::Usages()[i].instance, 4711u);
        if (i > 0) {
            EXPECT_GT(fakeshell::Usages()[i].messageTurnsBefore, fakeshell::Usages()[i - 1].messageTurnsBefore);
        }
    }
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

// A failed launch shows its text in the problem box; the wait then asks once
// for the error code, which counts no use, and ends.
TEST_F(LaunchCallsTest, AFailedLaunchGivesTheProblemBoxAndOneQuestion)
{
    Open(QStringLiteral("c:\\start\\brief.txt"), {QByteArray(), 31, 2, {}});
    ASSERT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(catcher->boxes[0].caption, QStringLiteral("Problem"));
    EXPECT_EQ(catcher->boxes[0].text, QStringLiteral("Datei wurde nicht gefunden."));
    EXPECT_EQ(catcher->boxes[0].icon, int(QMessageBox::Critical));
    ASSERT_EQ(fakeshell::Usages().size(), 1);
    EXPECT_EQ(fakeshell::Usages()[0].instance, 2u);
}

TEST_F(LaunchCallsTest, WithoutACurrentEntryNothingIsLookedUpOrLaunched)
{
    FileSuchForm->ListBox1->Clear();
    FileSuchForm->ListBox1->Add(QStringLiteral("c:\\start\\a.txt"));
    fakeshell::Reset();
    Application->Dispatch([] { FileSuchForm->ListBox1DblClick(FileSuchForm->ListBox1); });
    ASSERT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(catcher->boxes[0].text, QStringLiteral("Listenindex außerhalb des zulässigen Bereichs."));
    EXPECT_TRUE(fakeshell::Lookups().isEmpty());
    EXPECT_TRUE(fakeshell::Launches().isEmpty());
    EXPECT_TRUE(fakeshell::Usages().isEmpty());
}

} // namespace
