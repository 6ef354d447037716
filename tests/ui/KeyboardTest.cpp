// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard reaches what the mouse does: Enter opens the result list's
// current entry, Escape stops a run, the setup panel's buttons take Tab and
// their mnemonics. The shell services are fakes, so an opening is seen as
// the lookup and launch it asks for.
#include "FakeShell.h"
#include "support/MainWindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QtTest/QTest>

#include <functional>

namespace {

// Sends key and mouse events to the search form's controls and checks what comes of them: launches
// and lookups recorded by the fake shell, message boxes held by the catcher, files in the
// temporary tree and the StopRequested flag. Start comes first in each test and leaves an empty
// list and no boxes. FocusList or OpenSetup then brings the list or the setup panel into its
// starting state, and FocusList also resets the fake shell, so the records hold what happened
// since.
class KeyboardTest : public MainWindowTest {
protected:
    void Start()
    {
        tree.file(QStringLiteral("Start/Quendrix.txt"), "*.txt\r\n*.doc");
        CreateForms();
        ShowAndActivate();
        // Whatever creating and showing the forms has put into the list or the boxes is dropped,
        // so the tests count from zero.
        FileSuchForm->ListBox1->Clear();
        catcher->boxes.clear();
    }
    // The list holds the entries, the one at `current` is current and
    // marked, and the list has the focus.
    void FocusList(const QStringList& entries, int current)
    {
        TListBox* list = FileSuchForm->ListBox1;
        for (const QString& e : entries)
            list->Add(e);
        // The entries reach the view at a merge of their own.
        ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == entries.size(); }));
        list->setFocus();
        // With -1 no entry is made current, which is how a test gets a focused list with nothing
        // to open.
        if (current >= 0)
            list->selectionModel()->setCurrentIndex(list->model()->index(current, 0),
                                                    QItemSelectionModel::ClearAndSelect);
        // Reset after the list is filled, so that lookups and launches start from none in each
        // round of a test.
        fakeshell::Reset({QByteArray("c:\\prog\\ansicht"), 31, 42, {}});
        catcher->boxes.clear();
    }
    // Reduces the recorded launches to their parameters, in order, so a test can compare them with
    // list entries.
    QStringList Launched() const
    {
        QStringList parameters;
        for (const fakeshell::LaunchCall& call : fakeshell::Launches())
            parameters << call.parameters;
        return parameters;
    }
    // The memo, the two buttons and the labels beside them, which appear and disappear together.
    QList<QWidget*> Panel() const
    {
        TFileSuchForm* f = FileSuchForm;
        return {f->Memo1, f->SpeedButton2, f->Label3, f->SpeedButton1, f->Label5};
    }
    bool PanelHidden() const
    {
        // Asks isHidden and not isVisible, because a control in a window that is not shown would
        // be invisible without having been hidden itself. One control still showing is enough for
        // false.
        for (QWidget* w : Panel())
            if (!w->isHidden())
                return false;
        return true;
    }
    void OpenSetup()
    {
        // Triggers the menu entry's action directly, without opening the menu.
        FileSuchForm->Vorgaben1->Action()->trigger();
        ASSERT_TRUE(FileSuchForm->Memo1->isVisible());
    }
};

const QStringList ThreeEntries{QStringLiteral("c:\\start\\a.txt"), QStringLiteral("c:\\start\\b.txt"),
                               QStringLiteral("c:\\start\\c.txt")};

// Runs the double-click and both Enter keys through the same checks, so all three must have the
// same effect.
TEST_F(KeyboardTest, EnterOpensTheCurrentEntryAsADoubleClickDoes)
{
    Start();
    TListBox* list = FileSuchForm->ListBox1;
    const struct {
        const char* name;
        std::function<void()> act;
    } ways[] = {
        {"double-click", [list] {
             // As a real double-click comes: press and release, a second
             // press that is the double-click, its release.
             const QPoint on = list->visualRect(list->model()->index(1, 0)).center();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, on);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, on);
             QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, on);
         }},
        {"Enter", [list] { QTest::keyClick(list, Qt::Key_Return); }},
        {"keypad Enter", [list] { QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // FocusList appends and then waits for the row count to equal its own entries. Three rows
        // left from the last round would make six, and the wait for three would fail.
        list->Clear();
        FocusList(ThreeEntries, 1);
        way.act();
        // One launch with the full path of the middle entry. A second launch, for instance from
        // the release after a double-click, would fail here.
        EXPECT_EQ(Launched(), QStringList{ThreeEntries[1]});
        ASSERT_EQ(fakeshell::Lookups().size(), 1);
        // The lookup gets the bare name: of c:\\start\\b.txt just b.txt is left.
        EXPECT_EQ(fakeshell::Lookups()[0].file, QStringLiteral("b.txt"));
        EXPECT_TRUE(catcher->boxes.isEmpty());
        // Opening leaves the marking alone.
        EXPECT_TRUE(list->Selected(1));
        EXPECT_FALSE(list->Selected(0) || list->Selected(2));
    }
}

TEST_F(KeyboardTest, EnterWithoutACurrentEntryGivesTheListIndexErrorAndOpensNothing)
{
    Start();
    // An empty list counts as filled at once, as zero rows equal zero entries.
    FocusList({}, -1);
    QTest::keyClick(FileSuchForm->ListBox1, Qt::Key_Return);
    // Fatal, since the next line reads the first box.
    ASSERT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(catcher->boxes[0].text, QStringLiteral("Listenindex außerhalb des zulässigen Bereichs."));
    EXPECT_TRUE(fakeshell::Lookups().isEmpty());
    EXPECT_TRUE(fakeshell::Launches().isEmpty());
}

TEST_F(KeyboardTest, EnterWithAModifierAndOtherKeysOpenNothing)
{
    Start();
    FocusList(ThreeEntries, 1);
    TListBox* list = FileSuchForm->ListBox1;
    QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Down);
    // Checked after all four keys, so none of them may have launched anything.
    EXPECT_TRUE(Launched().isEmpty());
    // The arrow keys still move and mark as before.
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_TRUE(list->Selected(2));
}

// Repeats one search with the focus in four different controls; each round has to stop at the same
// place.
TEST_F(KeyboardTest, EscapeDuringARunDoesWhatStopDoesWhereverTheFocusIs)
{
    // The directory has its files, a directory below it and a sibling after it, so there is work
    // left for the run when Escape arrives.
    for (int i = 0; i < 50; ++i)
        tree.file(QStringLiteral("Start/many/f%1.txt").arg(i));
    tree.file(QStringLiteral("Start/many/deeper/d.txt"));
    tree.file(QStringLiteral("Start/zulu/z.txt"));
    Start();
    TFileSuchForm* f = FileSuchForm;
    QWidget* focusAt[] = {f->DirectoryListBox1, f->ListBox1, f->maskencombobox, f->DriveComboBox1};
    for (QWidget* focus : focusAt) {
        SCOPED_TRACE(focus->metaObject()->className());
        f->ListBox1->Clear();
        bool stopShownAtEscape = false;
        // Set up before the search is started. The action runs in the middle of it and notes that
        // the STOP button is showing, since afterwards it is hidden again.
        AtTurnOf(QStringLiteral("\\many\\*.txt"), [&] {
            stopShownAtEscape = f->StopBt->isVisible();
            focus->setFocus();
            // Sent to the widget that really has the focus after setFocus, as a key from the
            // keyboard would be.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        Search(QStringLiteral("*.txt"), true);
        EXPECT_TRUE(stopShownAtEscape);
        EXPECT_TRUE(StopRequested);
        EXPECT_TRUE(f->StopBt->isHidden());
        EXPECT_FALSE(f->SuchButton->isHidden());
        // As after STOP: that directory's files are listed, none below it.
        const QStringList entries = Entries();
        // f0 to f49 are all there, so the directory at hand is finished before the stop takes
        // hold, while d.txt below it is not reached.
        EXPECT_EQ(entries.filter(QStringLiteral("\\many\\f")).size(), 50);
        EXPECT_EQ(entries.filter(QStringLiteral("deeper")).size(), 0);
        EXPECT_EQ(f->DirSetlabel->Caption(), QStringLiteral("c:\\start\\many\\*.txt"));
    }
}

TEST_F(KeyboardTest, EscapeOutsideARunChangesNothing)
{
    Start();
    TFileSuchForm* f = FileSuchForm;
    // The flag is a global that an earlier run may have left true, so it is cleared before the
    // key.
    StopRequested = false;
    f->maskencombobox->setFocus();
    f->maskencombobox->SetText(QStringLiteral("*.doc"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(StopRequested);
    EXPECT_TRUE(f->StopBt->isHidden());
    EXPECT_EQ(f->maskencombobox->Text(), QStringLiteral("*.doc"));
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

TEST_F(KeyboardTest, TheSetupPanelsButtonsFollowTheMemoInTheTabOrder)
{
    Start();
    TFileSuchForm* f = FileSuchForm;
    OpenSetup();
    // Four Tabs from the mask box pass through the panel and reach the drive box behind it.
    f->maskencombobox->setFocus();
    QList<QWidget*> visited;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    // Tab leaves the memo instead of being typed into it, and SpeedButton2 comes before
    // SpeedButton1.
    EXPECT_EQ(visited, (QList<QWidget*>{f->Memo1, f->SpeedButton2, f->SpeedButton1, f->DriveComboBox1}));
    // Named by the labels beside them, with their keys.
    const struct {
        TSpeedButton* button;
        const char* name;
        const char* key;
    } buttons[] = {{f->SpeedButton2, "Speichern", "Alt+P"}, {f->SpeedButton1, "Abbruch", "Alt+A"}};
    for (const auto& b : buttons) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b.button);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromLatin1(b.name));
        // Both sides are put in upper case, so the spelling of the modifier does not matter.
        EXPECT_EQ(a->text(QAccessible::Accelerator).toUpper(), QString::fromLatin1(b.key).toUpper());
        // The face shows the picture only.
        EXPECT_EQ(b.button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
}

// Presses the buttons in five ways and tells saving from cancelling by two traces: the file on
// disk and the new mask in the combo box.
TEST_F(KeyboardTest, SpaceEnterAndTheMnemonicsPressTheSetupButtonsWhileTheyShow)
{
    Start();
    TFileSuchForm* f = FileSuchForm;
    const QByteArray original = "*.txt\r\n*.doc";
    const struct {
        const char* name;
        std::function<void()> press;
        bool saves;
    } ways[] = {
        {"Alt+P", [f] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier); }, true},
        {"Enter on Speichern",
         [f] {
             f->SpeedButton2->setFocus();
             QTest::keyClick(f->SpeedButton2, Qt::Key_Return);
         },
         true},
        {"Space on Speichern",
         [f] {
             f->SpeedButton2->setFocus();
             QTest::keyClick(f->SpeedButton2, Qt::Key_Space);
         },
         true},
        {"Alt+A", [f] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier); }, false},
        {"Space on Abbruch",
         [f] {
             f->SpeedButton1->setFocus();
             QTest::keyClick(f->SpeedButton1, Qt::Key_Space);
         },
         false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // With the file gone, finding it afterwards proves that this very press wrote it.
        QFile::remove(tree.path(QStringLiteral("Start/Quendrix.txt")));
        OpenSetup();
        f->Memo1->setFocus();
        // The added line stands nowhere but in the memo, so it can reach the mask box by saving
        // alone.
        f->Memo1->SetText(QString::fromLatin1(original) + QStringLiteral("\r\n*.neu"));
        way.press();
        // A press by key may finish a little later, so the panel is waited for and not checked at
        // once.
        ASSERT_TRUE(WaitFor([this] { return PanelHidden(); }));
        EXPECT_EQ(QFile::exists(tree.path(QStringLiteral("Start/Quendrix.txt"))), way.saves);
        EXPECT_EQ(f->maskencombobox->Items().contains(QStringLiteral("*.neu")), way.saves);
        // Takes out the saved *.neu, which would otherwise make the next round look as if it had
        // saved.
        f->maskencombobox->ClearItems();
    }
    // Hidden, the buttons take no key: Alt+P neither saves nor shows them.
    QFile::remove(tree.path(QStringLiteral("Start/Quendrix.txt")));
    f->DirectoryListBox1->setFocus();
    QTest::keyClick(f->DirectoryListBox1, Qt::Key_P, Qt::AltModifier);
    QTest::keyClick(f->DirectoryListBox1, Qt::Key_A, Qt::AltModifier);
    // Lets anything the two keys may have queued run before the test says that nothing happened.
    Application->ProcessMessages();
    EXPECT_TRUE(PanelHidden());
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("Start/Quendrix.txt"))));
}

// Clicks the cancelling button twice, with the focus first inside the panel and then outside it.
TEST_F(KeyboardTest, AClickOnASetupButtonStillPressesItWithoutTakingTheFocus)
{
    Start();
    TFileSuchForm* f = FileSuchForm;
    OpenSetup();
    f->Memo1->setFocus();
    QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(PanelHidden());
    EXPECT_TRUE(catcher->boxes.isEmpty());
    // The memo had the focus; hidden, it hands it on, never to the button.
    EXPECT_NE(QApplication::focusWidget(), f->SpeedButton1);
    OpenSetup();
    f->maskencombobox->setFocus();
    QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(PanelHidden());
    // The mask box is not part of the panel, so hiding the panel gives the focus no reason to
    // move.
    EXPECT_EQ(QApplication::focusWidget(), f->maskencombobox);
}

} // namespace
