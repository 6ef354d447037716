// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/info/Info.h"

#include "platform/vcl/FormatText.h"
#include "platform/win/Kernel.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds the main window and the info dialog through Application before each test, then checks the
// dialog as created and as it behaves when shown. Tests of layout, captions and accessibility read
// the form straight through the global InfoForm. Tests of keys, focus, position and closing go
// through ShowModalAnd, which starts a timer, enters the modal loop and lets the timer run the
// test's step inside that loop; the step has to close the dialog, or a deadline does. SetUp must
// have made the main window active first, and TearDown destroys both forms and clears the global.
class InfoDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As in the program: the main window first, then the dialog.
        Application->CreateForm(mainForm);
        // The order counts: the form created first is the one that Application->MainForm() is
        // expected to return.
        Application->CreateForm(InfoForm);
        // The dialog is opened from the shown main window, which gets the
        // focus back each time it closes.
        auto* control = new QLineEdit(mainForm->Client());
        control->setGeometry(5, 5, 100, 20);
        // Gives the main window a control of its own to hold the focus, so there is a place for it
        // to return to after a modal showing.
        mainForm->SetActiveControl(control);
        mainForm->SetClientSize(200, 100);
        mainForm->Show();
        QElapsedTimer clock;
        clock.start();
        // Activation comes from the window system as an event, so events are pumped in slices of
        // up to 10 ms until the window is active or 5 seconds have passed.
        while (!mainForm->isActiveWindow() && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        // A fatal failure in SetUp skips the test body, so no test goes on to wait for a dialog
        // that could not become active; TearDown still runs.
        ASSERT_TRUE(mainForm->isActiveWindow());
    }
    void TearDown() override
    {
        Application->DestroyForms();
        // InfoForm is a global and outlives the fixture, so it is cleared once its form has been
        // destroyed.
        InfoForm = nullptr;
    }

    // Shows the dialog modally; once it is up, active and focused, runs the
    // step (more than once only if the step asks for it by returning false).
    // A dialog that does not close within a few seconds is closed here and
    // the test fails.
    int ShowModalAnd(std::function<void()> step)
    {
        // Tells the timer that the step has been started, and tells the checks after the loop
        // whether it ever was.
        bool done = false;
        QTimer poll;
        QElapsedTimer clock;
        clock.start();
        // The slot captures locals by reference. That holds because ShowModal does not return
        // before the dialog ends, and the timer is a local too, so it is gone when the function
        // returns.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Tested before anything else, so the deadline covers both a dialog that never became
            // ready and one that the step left open. The clock has been running since before the
            // showing.
            if (clock.elapsed() > 5000) {
                ADD_FAILURE() << "the dialog did not close";
                InfoForm->ModalResult = mrAbortTest;
                return;
            }
            // Ready means visible, active and with the focus on OK, so a step can rely on
            // QApplication::focusWidget() being OKButton when it begins. A tick that comes too
            // early just waits for the next.
            if (done || !InfoForm->isVisible() || !InfoForm->isActiveWindow()
                || QApplication::focusWidget() != InfoForm->OKButton)
                return;
            // Set before the step is run, not after: sending keys or processing events inside the
            // step can let this timer fire again, and the step would then be entered a second
            // time.
            done = true;
            step();
        });
        poll.start(5);
        // Blocks in the modal loop, where the timer ticks every 5 ms, and comes back with the
        // result that ended the dialog.
        const int result = InfoForm->ShowModal();
        // Still false if the deadline closed the dialog before the step had its turn.
        EXPECT_TRUE(done) << "the dialog never became ready";
        EXPECT_FALSE(InfoForm->isVisible());
        return result;
    }

    // Result given to a dialog that the deadline ends; no test compares its result with it.
    static constexpr int mrAbortTest = 99;
    // Set by CreateForm in SetUp. The fixture does not delete it, since DestroyForms disposes of
    // the forms.
    TForm* mainForm = nullptr;
};

// The geometry is relative to the parent widget, as are the bounds in the table below.
QRect Of(QWidget* w) { return w->geometry(); }

// Looks at the form as creation leaves it, without showing it.
TEST_F(InfoDialog, FrameCaptionAndClientAreaAreFixed)
{
    TInfoForm* f = InfoForm;
    EXPECT_EQ(f->Caption(), QStringLiteral("Info"));
    EXPECT_EQ(QSize(f->ClientWidth(), f->ClientHeight()), QSize(381, 269));
    EXPECT_EQ(f->size(), QSize(381, 269)); // no menu bar
    // Equal limits are what keep the window from being resized.
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    const Qt::WindowFlags flags = f->windowFlags();
    // The window type shares its flag word with the button hints, so the mask cuts those off
    // before the comparison.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f->KeyPreview);
    EXPECT_FALSE(f->isVisible());
    // Creating the dialog second has not made it the main form.
    EXPECT_EQ(Application->MainForm(), mainForm);
}

// Runs through a table of the controls and compares parent, place, font and text colour; the row's
// name in the message tells which control differs.
TEST_F(InfoDialog, EveryControlSitsAtItsBoundsWithItsFont)
{
    TInfoForm* f = InfoForm;
    const QColor black(Qt::black), white(Qt::white), blue(0, 0, 255);
    // The bounds are relative to the parent named in the row, so Panel1's children count from its
    // corner and not from the form's. An entry left as {} in the colour column is an invalid
    // QColor and is not compared.
    const struct {
        const char* name;
        QWidget* control;
        QWidget* parent;
        QRect bounds;
        // False for labels that size themselves to their text: their width depends on the fonts of
        // the machine, so just the top left corner is compared. Label1 must start at 275, 42,
        // while its 61 by 13 is not checked.
        bool fixedSize;
        const char* face; // nullptr: not looked at
        int pixels;
        bool bold;
        QColor color;
    } table[] = {
        {"Panel1", f->Panel1, f->Client(), {5, 4, 370, 181}, true, nullptr, 0, false, {}},
        {"ProgramIcon", f->ProgramIcon, f->Panel1, {8, 10, 153, 154}, true, nullptr, 0, false, {}},
        {"DSLabel1", f->DSLabel1, f->Panel1, {186, 10, 159, 24}, true, "Arial", 19, true, white},
        {"versionlabel", f->versionlabel, f->Panel1, {219, 42, 43, 13}, false, "MS Sans Serif", 12, true, black},
        {"Label1", f->Label1, f->Panel1, {275, 42, 61, 13}, false, "MS Sans Serif", 12, true, black},
        {"Label2", f->Label2, f->Panel1, {172, 76, 180, 18}, true, "Arial", 11, true, black},
        {"Label3", f->Label3, f->Panel1, {172, 90, 180, 18}, true, "Arial", 11, true, black},
        {"Label4", f->Label4, f->Panel1, {172, 106, 180, 18}, true, "Arial", 11, true, black},
        {"Label5", f->Label5, f->Panel1, {178, 130, 167, 13}, true, "Arial", 12, true, blue},
        {"Label6", f->Label6, f->Panel1, {178, 146, 167, 13}, true, "Arial", 12, true, blue},
        {"OKButton", f->OKButton, f->Client(), {155, 238, 67, 27}, true, "Arial", 12, true, {}},
        {"Panel3", f->Panel3, f->Client(), {6, 184, 118, 17}, true, "Arial", 11, false, black},
        {"PfadPanel", f->PfadPanel, f->Client(), {124, 184, 250, 17}, true, "Arial", 11, false, black},
        {"Panel4", f->Panel4, f->Client(), {6, 200, 118, 17}, true, "Arial", 11, false, black},
        {"VersionPanel", f->VersionPanel, f->Client(), {124, 200, 250, 17}, true, "Arial", 11, false, black},
        {"Panel2", f->Panel2, f->Client(), {6, 216, 118, 17}, true, "Arial", 11, false, black},
        {"SizePanel", f->SizePanel, f->Client(), {124, 216, 250, 17}, true, "Arial", 11, false, black},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.control->parentWidget(), row.parent) << row.name;
        if (row.fixedSize)
            EXPECT_EQ(Of(row.control), row.bounds) << row.name;
        else
            EXPECT_EQ(Of(row.control).topLeft(), row.bounds.topLeft()) << row.name;
        if (row.face) {
            // QFont::family() gives the family asked for, not the one that font matching found, so
            // this holds on a machine without Arial as well.
            EXPECT_EQ(row.control->font().family(), QLatin1String(row.face)) << row.name;
            // pixelSize() is -1 for a font set in points, so the fonts have to be set in pixels to
            // pass.
            EXPECT_EQ(row.control->font().pixelSize(), row.pixels) << row.name;
            EXPECT_EQ(row.control->font().bold(), row.bold) << row.name;
        }
        // Skips Panel1, ProgramIcon and OKButton, whose rows give no colour.
        if (row.color.isValid()) {
            EXPECT_EQ(row.control->palette().color(QPalette::WindowText), row.color) << row.name;
        }
    }
    EXPECT_EQ(f->font().family(), QStringLiteral("System"));
    EXPECT_EQ(f->font().pixelSize(), 13);

    // Labels sized to their text keep their left edge; the blank version
    // label is as wide as a blank.
    EXPECT_EQ(f->versionlabel->width(), f->versionlabel->sizeHint().width());
    // 43 is the width in the table; a label sized to a single blank has to come out narrower.
    EXPECT_LT(f->versionlabel->width(), 43);
    // alignment() combines horizontal and vertical flags, so the one in question is masked out
    // instead of comparing the whole value.
    EXPECT_TRUE(f->versionlabel->alignment() & Qt::AlignRight);
    for (TLabel* maker : {f->Label1, f->Label2, f->Label3, f->Label4, f->Label5, f->Label6}) {
        EXPECT_FALSE(maker->Caption().trimmed().isEmpty());
        EXPECT_TRUE(maker->alignment() & Qt::AlignHCenter);
        EXPECT_FALSE(maker->autoFillBackground()); // transparent
    }
    // These two agree with the fixedSize column above: Label1 follows its text, Label2 keeps its
    // bounds.
    EXPECT_TRUE(f->Label1->AutoSize());
    EXPECT_FALSE(f->Label2->AutoSize());
}

// Covers bevels, captions, shadow, glyph and picture, again on the form that has not been shown.
TEST_F(InfoDialog, PanelsTitleAndButtonAreSetUpAsDesigned)
{
    TInfoForm* f = InfoForm;
    EXPECT_EQ(f->Panel1->Caption(), QString());
    EXPECT_EQ(f->Panel1->BevelInner(), TPanelBevel::Raised);
    EXPECT_EQ(f->Panel1->BevelOuter(), TPanelBevel::Lowered);
    const struct {
        TPanel* panel;
        const char* caption; // nullptr: a value, filled at creation
    } panels[] = {
        {f->Panel3, " Programmverzeichnis : "}, {f->PfadPanel, nullptr},   {f->Panel4, " Version vom :"},
        {f->VersionPanel, nullptr},             {f->Panel2, " Dateigröße:"}, {f->SizePanel, nullptr},
    };
    for (const auto& row : panels) {
        if (row.caption) {
            // The table holds UTF-8 bytes, and one caption has letters outside ASCII, so the
            // conversion is spelled out.
            EXPECT_EQ(row.panel->Caption(), QString::fromUtf8(row.caption));
        }
        EXPECT_EQ(row.panel->Alignment(), Qt::AlignLeft) << row.panel->Caption().toStdString();
        EXPECT_EQ(row.panel->BevelOuter(), TPanelBevel::Raised);
        EXPECT_EQ(row.panel->BevelInner(), TPanelBevel::None);
        EXPECT_EQ(row.panel->BevelWidth(), 1);
    }

    EXPECT_EQ(f->DSLabel1->Caption(), QStringLiteral("QUENDRIX 11/96"));
    EXPECT_EQ(f->DSLabel1->ShadowDirection(), TShadowDirection::BottomRight);
    EXPECT_EQ(f->DSLabel1->ShadowOffset(), 3);
    EXPECT_EQ(f->DSLabel1->ShadowStyle(), TShadowStyle::Solid);
    EXPECT_EQ(f->DSLabel1->ShadowColor(), QColor(128, 128, 128));
    // This colour and the label's background below come from the palette, so they are compared
    // with the form's palette and not with fixed values.
    EXPECT_EQ(f->DSLabel1->DisabledShadowColor(), f->palette().color(QPalette::Dark));
    EXPECT_FALSE(f->DSLabel1->Transparent());
    EXPECT_EQ(f->DSLabel1->Color(), f->palette().color(QPalette::Button));
    EXPECT_TRUE(f->DSLabel1->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(f->versionlabel->Caption(), QStringLiteral(" "));

    EXPECT_EQ(f->OKButton->Caption(), QStringLiteral("OK"));
    EXPECT_TRUE(f->OKButton->isDefault());
    // The button carries mrOk, yet a click on it ends the dialog with mrCancel, as the test of the
    // ways to close it shows.
    EXPECT_EQ(f->OKButton->ModalResult, mrOk);
    EXPECT_EQ(f->OKButton->Margin(), 2);
    EXPECT_EQ(f->OKButton->Spacing(), -1);
    EXPECT_FALSE(f->OKButton->Glyph().isNull());
    EXPECT_FALSE(f->ProgramIcon->Picture().isNull());
    EXPECT_TRUE(f->ProgramIcon->Stretch());

    // The value panels read out their captions.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f->PfadPanel);
    // Stops here on null, because the next line uses the pointer.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), f->PfadPanel->Caption());
}

// Checks the accessible tree in two directions: no static text found in it is blank, and the text
// of each control listed below turns up in it.
TEST_F(InfoDialog, ScreenReadersFindEveryTextAsALabelAndThePanelAsAContainer)
{
    TInfoForm* f = InfoForm;
    QAccessibleInterface* framed = QAccessible::queryAccessibleInterface(f->Panel1);
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->role(), QAccessible::Pane);
    EXPECT_GT(framed->childCount(), 0);
    // Every text of the dialog is a label with that text, and no label is
    // blank: the blank version label reads as blank space.
    QStringList texts;
    // A std::function, since the lambda has to call itself by name. It goes depth first and
    // descends below labels too, collecting the names in texts.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (child->role() == QAccessible::StaticText) {
                EXPECT_FALSE(child->text(QAccessible::Name).trimmed().isEmpty());
                texts << child->text(QAccessible::Name);
            }
            walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(f));
    // The element type is written out because the controls are of different classes and none could
    // be deduced. versionlabel is left out, as it has the whitespace role and so never gets into
    // texts.
    for (QWidget* shown : std::initializer_list<QWidget*>{f->DSLabel1, f->Label1, f->Label2, f->Label3, f->Label4,
                                                          f->Label5, f->Label6, f->Panel3, f->PfadPanel, f->Panel4,
                                                          f->VersionPanel, f->Panel2, f->SizePanel}) {
        const QString text = QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name);
        EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f->versionlabel)->role(), QAccessible::Whitespace);
}

// The focus chain is wider than the Tab order: it also links widgets that refuse the focus, such
// as Panel1 and Panel3, which Tab then passes over.
TEST_F(InfoDialog, TabOrderRunsFromTheFramedPanelThroughTheValueRows)
{
    TInfoForm* f = InfoForm;
    const QList<QWidget*> expected{f->Panel1, f->OKButton,     f->PfadPanel, f->Panel3,
                                   f->Panel4, f->VersionPanel, f->Panel2,    f->SizePanel};
    QList<QWidget*> order{f->Panel1};
    // The chain is circular and holds other widgets as well, so it is filtered by the expected
    // list. Should it come round before all eight are found, Panel1 is added a second time, which
    // ends the loop and fails the comparison.
    for (QWidget* w = f->Panel1->nextInFocusChain(); order.size() < expected.size(); w = w->nextInFocusChain())
        if (expected.contains(w))
            order << w;
    EXPECT_EQ(order, expected);
    // Besides OK only the three values take the focus, and only by Tab, so
    // a screen reader reads each row; a click leaves the focus where it is.
    const QList<QWidget*> values{f->PfadPanel, f->VersionPanel, f->SizePanel};
    // findChildren searches recursively, so the controls inside Panel1 are covered too.
    for (QWidget* w : f->Client()->findChildren<QWidget*>()) {
        if (values.contains(w)) {
            EXPECT_EQ(w->focusPolicy(), Qt::TabFocus);
        } else if (w != f->OKButton) {
            EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
        }
    }
}

// Records during the modal showing and compares afterwards, when the dialog is hidden but its
// controls still exist.
TEST_F(InfoDialog, TabReadsTheValueRowsWithTheirLabelsAndEnterStillCloses)
{
    QList<QWidget*> visited;
    QStringList read;
    const int result = ShowModalAnd([&] {
        // Starting on OK, four Tabs visit the three values and come round to OK again.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            visited << focus;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(focus);
            // Each relation is a pair of an accessible object and the kind of relation, so
            // first().first is the label that belongs to the focused control.
            const auto labels = a->relations(QAccessible::Label);
            // Puts label and value together as a screen reader would say them: \"
            // Programmverzeichnis : \" is trimmed and gets one blank, then the trimmed path
            // follows. A control without a label gives its own name alone.
            read << (labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name).trimmed() + " ")
                        + a->text(QAccessible::Name).trimmed();
        }
        QTest::keyClick(InfoForm->PfadPanel, Qt::Key_Tab);
        // Goes to whichever control has the focus after the extra Tab. If Enter did not close the
        // dialog, the deadline in ShowModalAnd would report it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    TInfoForm* f = InfoForm;
    EXPECT_EQ(visited, (QList<QWidget*>{f->PfadPanel, f->VersionPanel, f->SizePanel, f->OKButton}));
    // Guards the indexing below. The fourth text, read on OK, is counted but not compared.
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read[0], "Programmverzeichnis : " + f->PfadPanel->Caption().trimmed());
    EXPECT_EQ(read[1], "Version vom : " + f->VersionPanel->Caption().trimmed());
    EXPECT_EQ(read[2], "Dateigröße: " + f->SizePanel->Caption().trimmed());
    EXPECT_EQ(result, mrCancel);
}

TEST_F(InfoDialog, ReadsItsTextsInReadingOrderAsItsDescription)
{
    TInfoForm* f = InfoForm;
    // Shown without a modal loop, so no step is needed and the test hides the form itself at the
    // end.
    f->show();
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(f);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    // A label and its value make one entry, while the entries are joined by a comma and a blank.
    // The values are taken from the panels because path, date and size depend on the test program.
    const QString expected = QStringList{
        "QUENDRIX 11/96", "© 1996", "Softwarewerkstatt Quendel", "Am Lindenhang 7", "99999 Musterstadt",
        "Tel. 0000 / 12 34 56", "quendel@post.example",
        "Programmverzeichnis : " + f->PfadPanel->Caption().trimmed(),
        "Version vom : " + f->VersionPanel->Caption().trimmed(),
        "Dateigröße: " + f->SizePanel->Caption().trimmed()}.join(", ");
    EXPECT_EQ(dialog->text(QAccessible::Description), expected);
    // Every text is the label of something, so a screen reader takes the
    // description instead of picking texts of its own.
    for (QWidget* w : f->findChildren<QWidget*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (a->role() == QAccessible::StaticText) {
            EXPECT_FALSE(a->relations().isEmpty()) << a->text(QAccessible::Name).toStdString();
        }
    }
    f->hide();
}

// Works out the expected captions from the running test program itself, by a way that does not go
// through the form.
TEST_F(InfoDialog, CreationFillsTheValuesFromTheProgramFile)
{
    TInfoForm* f = InfoForm;
    const QString program = GetModuleFileName();
    ASSERT_FALSE(program.isEmpty());
    EXPECT_EQ(f->PfadPanel->Caption(), QStringLiteral("  ") + program);

    // On Linux this link leads to the running executable, and QFileInfo follows it for both size
    // and time.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    EXPECT_EQ(f->SizePanel->Caption(), QStringLiteral("  %1  Bytes").arg(exe.size()));

    // Default settings: m/d/yy and h:mm:ss with am/pm; DOS keeps even seconds.
    const QDateTime m = exe.lastModified();
    const QTime t = m.time();
    // The year is cut to two digits and padded with a zero, month and day are not: 5 November 1996
    // gives 11/5/96, and a year 2001 ends in 01.
    QString expected = QStringLiteral("  %1/%2/%3").arg(m.date().month()).arg(m.date().day()).arg(m.date().year() % 100, 2, 10, QLatin1Char('0'));
    // Integer division drops the odd second, so 7 becomes 6 and 8 stays 8.
    const int second = t.second() / 2 * 2;
    // A file stamped at midnight shows its date alone. The rounded second is tested, so 0:00:01
    // counts as midnight too.
    if (t.hour() != 0 || t.minute() != 0 || second != 0) {
        // Hours 0 and 12 both read 12, and 14 reads 2.
        const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
        expected += QStringLiteral(" %1:%2:%3 %4")
                        .arg(h12)
                        .arg(t.minute(), 2, 10, QLatin1Char('0'))
                        .arg(second, 2, 10, QLatin1Char('0'))
                        .arg(t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
    }
    EXPECT_EQ(f->VersionPanel->Caption(), expected);
}

// The actions look up the focused widget when they are run, not when the table is built, so they
// reach the dialog that is open at that moment.
TEST_F(InfoDialog, EscapeWithAnyShiftStateEnterAndOkEachCloseTheDialog)
{
    const struct {
        const char* what;
        std::function<void()> act;
    } ways[] = {
        {"Escape", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"Shift+Escape", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape, Qt::ShiftModifier); }},
        {"Ctrl+Alt+Escape",
         [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier); }},
        {"Enter", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"keypad Enter", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier); }},
        {"OK click", [] { QTest::mouseClick(InfoForm->OKButton, Qt::LeftButton); }},
        {"close box", [] { InfoForm->close(); }},
    };
    // The same form object is shown again for each way, so this also shows that no earlier closing
    // keeps it from opening.
    for (const auto& way : ways) {
        const int result = ShowModalAnd(way.act);
        // Closing a modal dialog ends it with the cancel result.
        EXPECT_EQ(result, mrCancel) << way.what;
    }
}

TEST_F(InfoDialog, OtherKeysLeaveTheDialogOpen)
{
    bool stillOpen = false;
    ShowModalAnd([&] {
        // Taken once, before the keys: Tab moves the focus on, but the later keys still go to OK,
        // where the focus began.
        QWidget* focus = QApplication::focusWidget();
        for (Qt::Key key : {Qt::Key_A, Qt::Key_Tab, Qt::Key_F1, Qt::Key_Left})
            QTest::keyClick(focus, key);
        QTest::keyClick(focus, Qt::Key_X, Qt::AltModifier);
        // Read before Escape is sent. The modal result is checked besides the visibility, because
        // a key may have asked for closing that the modal loop has not acted on yet.
        stillOpen = InfoForm->isVisible() && InfoForm->ModalResult == mrNone;
        // Ends the showing, so that the test does not run into the deadline.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_TRUE(stillOpen);
}

TEST_F(InfoDialog, FocusIsOnOkAtEveryShowing)
{
    for (int showing = 0; showing < 2; ++showing) {
        // Stays null if the step never runs. ShowModalAnd waits for the focus on OK, so a wrong
        // focus shows up here and as a missed deadline.
        QWidget* focused = nullptr;
        ShowModalAnd([&] {
            focused = QApplication::focusWidget();
            InfoForm->Close();
        });
        EXPECT_EQ(focused, InfoForm->OKButton) << showing;
    }
}

// Needs two showings of one form: the first gives the centred place and then moves the dialog, the
// second shows whether that move was remembered.
TEST_F(InfoDialog, CentredOnTheFirstShowingThenWhereItWasLastHidden)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect first;
    ShowModalAnd([&] {
        // Taken with the window frame, because the centring below is reckoned with the frame's
        // width and height.
        first = InfoForm->frameGeometry();
        InfoForm->move(30, 40);
        // Lets the move take effect before the dialog is hidden, since the place at hiding is the
        // one that counts.
        QApplication::processEvents();
        InfoForm->Close();
    });
    // A frame 381 wide on a screen 1024 wide starts at 643 / 2 = 321. One wider than the screen
    // would give a negative value and starts at 0 instead.
    EXPECT_EQ(first.left(), qMax(0, (screen.width() - first.width()) / 2));
    EXPECT_EQ(first.top(), qMax(0, (screen.height() - first.height()) / 2));
    EXPECT_GE(first.left(), 0);
    EXPECT_GE(first.top(), 0);

    QPoint second;
    ShowModalAnd([&] {
        second = InfoForm->frameGeometry().topLeft();
        InfoForm->Close();
    });
    // move() places the corner of the frame, so it is compared with the frame's corner and not
    // with that of the client area.
    EXPECT_EQ(second, QPoint(30, 40));
}

TEST_F(InfoDialog, ShowingAgainKeepsTheValuesOfTheCreation)
{
    TInfoForm* f = InfoForm;
    // Taken before any showing, so both rounds are measured against what creation filled in.
    const QStringList before{f->PfadPanel->Caption(), f->VersionPanel->Caption(), f->SizePanel->Caption()};
    for (int showing = 0; showing < 2; ++showing) {
        QStringList seen;
        ShowModalAnd([&] {
            seen = QStringList{f->PfadPanel->Caption(), f->VersionPanel->Caption(), f->SizePanel->Caption()};
            f->Close();
        });
        EXPECT_EQ(seen, before) << showing;
    }
}

} // namespace
