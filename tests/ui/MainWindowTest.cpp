// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include "FakeHelp.h"
#include "platform/win/WinHelp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

namespace {

// The geometry is relative to the parent widget, so its values are client-area coordinates only
// for direct children of Client().
QRect Of(QWidget* w) { return w->geometry(); }

// The bounds in the table are the same for each screen size; only the client size varies with the
// screen. The checks on the rows are EXPECTs, so one run reports each control that is out of
// place.
TEST_F(MainWindowTest, ClientAreaControlsCaptionAndPositionAsDesigned)
{
    // With a mask list file in the start directory no message box interrupts the creation of the
    // forms.
    tree.file(QStringLiteral("Start/Quendrix.txt"), "*.txt\r\n");
    CreateForms();
    TFileSuchForm* f = FileSuchForm;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Two screen sizes have their own client size and any other falls to the last one: an 800x600
    // screen expects 632x434.
    const QSize client = screen == QSize(1024, 768) ? QSize(634, 438)
                         : screen == QSize(640, 480) ? QSize(631, 431)
                                                     : QSize(632, 434);
    EXPECT_EQ(QSize(f->ClientWidth(), f->ClientHeight()), client);
    // The menu bar lies outside the client area but counts towards the form's height, so a client
    // height of 434 means 434 plus the bar.
    EXPECT_EQ(f->height(), f->ClientHeight() + f->Menu()->height());
    EXPECT_EQ(f->Caption(), QStringLiteral("QUENDRIX 11/96"));
    EXPECT_EQ(f->Left(), 0);
    EXPECT_EQ(f->Top(), 0);

    // Controls whose size is fixed: position and size; labels sized to
    // their text: position.
    const struct {
        // Printed with a failed check, since the bounds alone would not tell which control is
        // meant.
        const char* name;
        QWidget* control;
        QRect bounds;
        bool fixedSize;
    } table[] = {
        {"SuchButton", f->SuchButton, {12, 8, 57, 45}, true},
        {"StopBt", f->StopBt, {12, 8, 57, 45}, true},
        {"VerzeichnisCheckBox", f->VerzeichnisCheckBox, {76, 12, 209, 17}, true},
        {"DriveComboBox1", f->DriveComboBox1, {76, 32, 205, 20}, true},
        {"Label4", f->Label4, {296, 15, 68, 14}, false},
        {"maskencombobox", f->maskencombobox, {296, 32, 117, 21}, true},
        {"Bevel3", f->Bevel3, {12, 60, 413, 21}, true},
        {"DirSetlabel", f->DirSetlabel, {17, 64, 400, 14}, true},
        {"Bevel2", f->Bevel2, {12, 79, 169, 21}, true},
        {"FileSizeLabel", f->FileSizeLabel, {20, 84, 154, 14}, false},
        {"Bevel1", f->Bevel1, {179, 79, 246, 21}, true},
        {"Label1", f->Label1, {188, 84, 158, 14}, false},
        {"DirectoryListBox1", f->DirectoryListBox1, {12, 108, 229, 313}, true},
        {"ListBox1", f->ListBox1, {248, 108, 377, 313}, true},
        {"Memo1", f->Memo1, {432, 8, 117, 93}, true},
        {"SpeedButton2", f->SpeedButton2, {560, 12, 25, 25}, true},
        {"Label3", f->Label3, {560, 39, 56, 14}, false},
        {"SpeedButton1", f->SpeedButton1, {560, 56, 25, 25}, true},
        {"Label5", f->Label5, {560, 87, 47, 14}, false},
        {"Label2", f->Label2, {320, 0, 39, 13}, false},
    };
    for (const auto& row : table) {
        // The parent is checked first because the bounds below mean nothing relative to another
        // widget. A label's size follows its font and text, so for those rows only the top left
        // corner is compared.
        EXPECT_EQ(row.control->parentWidget(), f->Client()) << row.name;
        if (row.fixedSize)
            EXPECT_EQ(Of(row.control), row.bounds) << row.name;
        else
            EXPECT_EQ(Of(row.control).topLeft(), row.bounds.topLeft()) << row.name;
    }
    // Hidden at start: the STOP button, the setup panel and Label2.
    for (QWidget* hidden : {static_cast<QWidget*>(f->StopBt), static_cast<QWidget*>(f->Memo1),
                            static_cast<QWidget*>(f->SpeedButton1), static_cast<QWidget*>(f->SpeedButton2),
                            static_cast<QWidget*>(f->Label3), static_cast<QWidget*>(f->Label5),
                            static_cast<QWidget*>(f->Label2)})
        EXPECT_TRUE(hidden->isHidden()) << hidden->metaObject()->className();
    // SuchButton and StopBt have identical bounds (12, 8, 57x45), so just one of them may be shown
    // at a time; at start it is this one.
    EXPECT_FALSE(f->SuchButton->isHidden());
    EXPECT_EQ(f->DirSetlabel->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_EQ(f->DirSetlabel->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_FALSE(Application->ShowHint());
}

TEST_F(MainWindowTest, MenuBarHoldsItsCommandsInOrder)
{
    CreateForms();
    QStringList bar;
    for (QAction* a : FileSuchForm->Menu()->actions())
        bar << a->text();
    // The texts are compared with their ampersands, so a moved or lost access key fails here as
    // well as a wrong order.
    EXPECT_EQ(bar, (QStringList{"&Hilfe", "&Info", "&Verzeichniswechsel", "&Leeren", "&Setup", "&Ende"}));
    QStringList sub;
    for (QAction* a : FileSuchForm->verzeichniswechsel1->Submenu()->actions())
        sub << a->text();
    EXPECT_EQ(sub, (QStringList{"&Root", "&Windows", "&System"}));
}

TEST_F(MainWindowTest, F10OpensTheMenuBarForTheKeyboardAndEscapeGoesBack)
{
    CreateForms();
    ShowAndActivate();
    TFileSuchForm* f = FileSuchForm;
    QMenuBar* menu = f->Menu();
    // The later checks expect the focus to return to this list, so the test stops here if it does
    // not start there.
    ASSERT_EQ(QApplication::focusWidget(), f->DirectoryListBox1);
    QTest::keyClick(f->DirectoryListBox1, Qt::Key_F10);
    ASSERT_EQ(menu->activeAction(), menu->actions().value(0));
    EXPECT_EQ(QApplication::focusWidget(), menu);
    QTest::keyClick(menu, Qt::Key_Right);
    EXPECT_EQ(menu->activeAction(), menu->actions().value(1));
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_EQ(menu->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), f->DirectoryListBox1);
    // With a modifier F10 is no menu key; the directory list keeps the focus.
    QTest::keyClick(f->DirectoryListBox1, Qt::Key_F10, Qt::ControlModifier);
    EXPECT_EQ(menu->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), f->DirectoryListBox1);
}

TEST_F(MainWindowTest, TabOrderRunsThroughTheSixWindowedControls)
{
    CreateForms();
    ShowAndActivate();
    TFileSuchForm* f = FileSuchForm;
    EXPECT_EQ(QApplication::focusWidget(), f->DirectoryListBox1);
    // The memo is hidden at start and the walk below passes over hidden widgets; without this line
    // the sixth stop would be missing.
    f->Memo1->show();
    QList<QWidget*> order;
    QWidget* w = f->DriveComboBox1;
    // The focus chain is a ring, so the walk is bounded by a count, not by an end. A surplus stop
    // would push an expected one out of the six and fail the comparison.
    for (int i = 0; i < 6; ++i) {
        order << w;
        w = w->nextInFocusChain();
        // Passes over what Tab does not stop at: labels and other widgets without a focus policy,
        // hidden or disabled ones, and those that hand the focus on, such as the line edit inside
        // an editable combo box.
        while (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(f) || w->focusProxy() || !w->isEnabled())
            w = w->nextInFocusChain();
    }
    const QList<QWidget*> expected{f->DriveComboBox1, f->DirectoryListBox1, f->VerzeichnisCheckBox,
                                   f->ListBox1, f->maskencombobox, f->Memo1};
    EXPECT_EQ(order, expected);
}

TEST_F(MainWindowTest, MissingMaskListGivesOneBoxBeforeTheWindowShowsThenTheStartUpSearch)
{
    tree.file(QStringLiteral("Start/a.txt"));
    tree.file(QStringLiteral("Start/b.doc"));
    bool windowShownAtBox = true;
    // The catcher is set up by hand, before the forms are created, because its hook must be in
    // place when the box appears during creation.
    catcher = std::make_unique<ModalCatcher>();
    // FileSuchForm may still be null while the form is being created, hence the test before
    // isVisible(). The flag starts as true, so only a box that really came can turn it false.
    catcher->onBox = [&](QMessageBox*) { windowShownAtBox = FileSuchForm && FileSuchForm->isVisible(); };
    Application->CreateForm(FileSuchForm);
    Application->CreateForm(InfoForm);
    ASSERT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(catcher->boxes[0].text, QStringLiteral("Kann Datei Quendrix.txt nicht öffnen."));
    EXPECT_EQ(catcher->boxes[0].caption, Application->Title());
    EXPECT_FALSE(windowShownAtBox);
    EXPECT_EQ(FileSuchForm->Caption(), QStringLiteral("QUENDRIX 11/96"));
    EXPECT_EQ(FileSuchForm->maskencombobox->Text(), QStringLiteral("*.txt"));
    EXPECT_EQ(FileSuchForm->maskencombobox->count(), 6);
    EXPECT_EQ(FileSuchForm->Memo1->Text(), QStringLiteral("\r\n"));
    ShowAndActivate();
    // b.doc does not match the start mask *.txt, so a.txt is the single entry.
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("c:\\start\\a.txt")});
    EXPECT_EQ(FileSuchForm->Label1->Caption(), QStringLiteral("1 Datei(en) gefunden !"));
    EXPECT_EQ(catcher->boxes.size(), 1);
}

TEST_F(MainWindowTest, TheActivationEventFiresOncePerRun)
{
    tree.file(QStringLiteral("Start/Quendrix.txt"), "*.txt\r\n");
    tree.file(QStringLiteral("Start/a.txt"));
    CreateForms();
    ShowAndActivate();
    // The start-up search found a.txt and the mask list file itself.
    ASSERT_EQ(FileSuchForm->ListBox1->Count(), 2);
    // The information dialog, a question and a message box come and go.
    QTimer::singleShot(50, [] { InfoForm->Close(); });
    // Click() returns only after the dialog has closed, so the timer that closes it has to be
    // started beforehand.
    FileSuchForm->Info1->Click();
    catcher = std::make_unique<ModalCatcher>(QStringLiteral("&Nein"));
    FileSuchForm->Leeren1->Click();
    FileSuchForm->showMinimized();
    FileSuchForm->showNormal();
    FileSuchForm->activateWindow();
    // Gives activation events still queued from the minimising and restoring a chance to arrive
    // before the list is counted.
    for (int i = 0; i < 20; ++i)
        Application->ProcessMessages();
    EXPECT_EQ(FileSuchForm->ListBox1->Count(), 2);
}

TEST_F(MainWindowTest, HilfeCallsTheHelpEngineWithTheBareFileAndContextOne)
{
    CreateForms();
    // The record of calls is shared by the whole test program, so earlier entries must go before
    // counting. Two clicks must give two equal calls.
    fakehelp::Calls().clear();
    FileSuchForm->Quicki1->Click();
    FileSuchForm->Quicki1->Click();
    ASSERT_EQ(fakehelp::Calls().size(), 2);
    for (const fakehelp::HelpCall& call : fakehelp::Calls()) {
        EXPECT_EQ(call.owner, FileSuchForm);
        EXPECT_EQ(call.helpFile, QStringLiteral("Quendrix.HLP"));
        EXPECT_EQ(call.command, HELP_CONTEXT);
        EXPECT_EQ(call.data, 1u);
    }
    EXPECT_EQ(Application->HelpFile, QStringLiteral("Quendrix.HLP"));
}

// Ende, the close box and Alt+F4 during a long nested operation: the program
// ends only after the operation has returned.
class QuitDuringLongOperation : public MainWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(QuitDuringLongOperation, EndsOnlyAfterTheOperationReturned)
{
    tree.file(QStringLiteral("Start/Quendrix.txt"), "*.txt\r\n");
    CreateForms();
    const QString how = QString::fromLatin1(GetParam());
    QStringList steps;
    // Nothing here runs until Application->Run() turns the event loop. The lambdas may hold
    // references to the locals because Run() returns only after they are done.
    QTimer::singleShot(0, [&] {
        Application->Dispatch([&] {
            steps << QStringLiteral("operation");
            // This timer fires inside the ProcessMessages() loop below, so the quit request
            // arrives while the operation is still on the call stack.
            QTimer::singleShot(0, [&] {
                if (how == QLatin1String("Ende"))
                    FileSuchForm->Ende1->Click();
                else if (how == QLatin1String("close box"))
                    FileSuchForm->close();
                else
                    QTest::keyClick(FileSuchForm, Qt::Key_F4, Qt::AltModifier);
                steps << QStringLiteral("quit requested");
            });
            // Enough rounds for the request to be handled; the form must survive them, since the
            // next statement still uses it.
            for (int i = 0; i < 30; ++i)
                Application->ProcessMessages();
            steps << (FileSuchForm->isVisible() ? QStringLiteral("still shown") : QStringLiteral("hidden"));
        });
    });
    // Returning at all is part of the test: a quit request lost during the operation would leave
    // the loop running.
    Application->Run();
    EXPECT_EQ(steps, (QStringList{"operation", "quit requested", "still shown"})) << GetParam();
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// Each string selects its branch by comparison, and whatever matches neither of the first two is
// sent as Alt+F4. A further way needs its own branch in the test.
INSTANTIATE_TEST_SUITE_P(Ways, QuitDuringLongOperation, ::testing::Values("Ende", "close box", "Alt+F4"));

}
