// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "support/ModalCatcher.h"
#include "platform/dos/Drives.h"
#include "platform/dos/FailureReport.h"
#include "platform/win/Kernel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Exercises the application object: the title taken from the program file, the error box for an
// exception that leaves a handler, the handling of queued messages, repaints that wait, and the
// end of the main loop. The tests share the global Application and the process-wide drive table,
// so the one that changes them puts them back. Tests of message boxes set up a ModalCatcher before
// the failure and then read the boxes it holds. Only the last test creates a main form and enters
// Run.
class PlainForm : public TForm {
public:
    PlainForm()
    {
        SetClientSize(200, 100);
        FormConstructed();
    }
};

// The folder and the last extension go, the first character stays as it is and the rest turns to
// lower case: "My.Prog.exe" gives "My.prog". A dot at the very start begins no extension, so
// ".hidden" stays whole.
TEST(ApplicationTitle, FollowsTheProgramFileName)
{
    const struct {
        const char* module;
        const char* title;
    } cases[] = {
        {"C:\\QUENDRIX.EXE", "Quendrix"},
        {"c:\\usr\\bin\\quendrix", "quendrix"},
        {"d:\\tools\\My.Prog.exe", "My.prog"},
        {"e:Quendrix", "Quendrix"},
        {"c:\\x\\.hidden", ".hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TApplication::TitleFromModuleName(QString::fromLatin1(c.module)), QString::fromLatin1(c.title))
            << c.module;
}

TEST(ApplicationTitle, ComesFromTheProgramFileAlsoWhenItLiesOnNoDrive)
{
    char resolved[PATH_MAX];
    // Follows the link to the real program file, so the expected title comes from its name and not
    // from "exe".
    ASSERT_TRUE(::realpath("/proc/self/exe", resolved));
    const QString expected = TApplication::TitleFromModuleName(QFileInfo(QFile::decodeName(resolved)).fileName());
    ASSERT_FALSE(expected.isEmpty());
    const QByteArray drives = qgetenv("QUENDRIX_DRIVES");
    // The only drive points to a folder that does not hold the program, so the program file has no
    // DOS path and the title must be found another way.
    qputenv("QUENDRIX_DRIVES", "c=/nirgends");
    ReloadDriveTable();
    ASSERT_TRUE(GetModuleFileName().isEmpty()) << "the program file must lie on no drive here";
    // Kept so that the other tests find the same global again, whatever the probe's constructor
    // and destructor do to it.
    TApplication* const running = Application;
    QString title;
    {
        // Lives in a block of its own, so that it is gone before the global pointer is put back.
        const TApplication probe;
        title = probe.Title();
    }
    Application = running;
    // A null array means the variable was not set, which differs from set but empty; the two are
    // restored differently.
    if (drives.isNull())
        qunsetenv("QUENDRIX_DRIVES");
    else
        qputenv("QUENDRIX_DRIVES", drives);
    ReloadDriveTable();
    EXPECT_EQ(title, expected);
}

TEST(Dispatch, AnEscapingExceptionGivesOneStandardErrorBoxAndTheProgramGoesOn)
{
    ModalCatcher catcher;
    bool after = false;
    Application->Dispatch([] { throw Exception(QStringLiteral("Kann Datei Quendrix.txt nicht öffnen")); });
    after = true;
    // Must stop the test on failure, since the lines below read the first box.
    ASSERT_EQ(catcher.boxes.size(), 1);
    // The box adds the full stop; the exception's text has none.
    EXPECT_EQ(catcher.boxes[0].text, QStringLiteral("Kann Datei Quendrix.txt nicht öffnen."));
    EXPECT_EQ(catcher.boxes[0].caption, Application->Title());
    EXPECT_EQ(catcher.boxes[0].icon, int(QMessageBox::Critical));
    EXPECT_EQ(catcher.boxes[0].buttons, QStringList{QStringLiteral("&OK")});
    EXPECT_TRUE(after);
}

// The DOS services' report of a walk out of descriptors.
TEST(Dispatch, AFileSystemFailureReportedBelowGivesTheStandardErrorBoxWithTheIoErrorText)
{
    ModalCatcher catcher;
    ReportFailure(EMFILE);
    ASSERT_EQ(catcher.boxes.size(), 1);
    EXPECT_EQ(catcher.boxes[0].text, QStringLiteral("Zu viele Dateien geöffnet."));
    EXPECT_EQ(catcher.boxes[0].icon, int(QMessageBox::Critical));
}

TEST(Dispatch, HandlerWithoutFailureShowsNothing)
{
    ModalCatcher catcher;
    int ran = 0;
    Application->Fire([&](QObject*) { ++ran; }, nullptr);
    // An event without a handler must be passed over: no box appears and the count stays at 1.
    Application->Fire(TNotifyEvent(), nullptr);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(catcher.boxes.isEmpty());
}

TEST(ProcessMessages, HandlesEverythingQueuedAndNeverWaits)
{
    int handled = 0;
    QObject context;
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(&context, [&] { ++handled; }, Qt::QueuedConnection);
    // One call must deliver all three queued calls, not just the first.
    Application->ProcessMessages();
    EXPECT_EQ(handled, 3);

    // With nothing queued it returns at once; a timer due later is not waited for.
    bool fired = false;
    // The timer belongs to `context`, which ends with the test, so it cannot fire later into
    // variables that are gone.
    QTimer::singleShot(2000, &context, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    Application->ProcessMessages();
    EXPECT_FALSE(fired);
    // Well below the timer's 2000 ms, so a call that waited for the timer would fail here, while a
    // slow machine still has room.
    EXPECT_LT(clock.elapsed(), 1000);
}

// A message box that counts its paints.
class CountingBox : public QMessageBox {
public:
    CountingBox() : QMessageBox(QMessageBox::Critical, QStringLiteral("Quendrix"), QStringLiteral("Fehler.")) {}
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        QMessageBox::paintEvent(event);
    }
};

// Returns at once if the box has painted since `paints` was last set to 0, so a caller that waits
// for a new paint must clear the count first. Events are handled in turns of at most 10 ms to keep
// the time limit close.
bool PaintedWithin(CountingBox& box, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (box.paints == 0 && clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return box.paints > 0;
}

TEST(PaintThrottle, ASecondMessageBoxAtTheAddressOfADestroyedOneRepaints)
{
    // Message boxes are stack objects of the same call sites, so a new one
    // often takes the address of one just gone.
    alignas(CountingBox) unsigned char place[sizeof(CountingBox)];
    // Two repaints in quick succession: the second one waits.
    const auto repaintTwice = [](CountingBox& box) {
        box.update();
        QApplication::sendPostedEvents();
        // Cleared between the two updates, so that only a paint from the second one counts
        // afterwards.
        box.paints = 0;
        box.update();
        QApplication::sendPostedEvents();
    };
    // Built in storage that the test owns, so the box is ended by calling its destructor and must
    // never be deleted.
    auto* first = new (place) CountingBox;
    first->show();
    ASSERT_TRUE(PaintedWithin(*first, 2000));
    repaintTwice(*first);
    // The box goes while its repaint waits.
    first->~CountingBox();

    auto* second = new (place) CountingBox;
    // The test rests on both boxes having one address: anything still remembered under that
    // address for the first box would be taken to belong to the second.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(place));
    second->show();
    ASSERT_TRUE(PaintedWithin(*second, 2000));
    repaintTwice(*second);
    EXPECT_TRUE(PaintedWithin(*second, 1000)) << "the waiting repaint of the new box never came";
    second->~CountingBox();
}

// Run starts the outer timer's handler, whose message turns let the inner timer ask for the close.
// The form must outlast the handler, and Run may return only after it; `steps` records that order.
TEST(QuitRequest, IsTakenUpOnlyBackInTheMainLoop)
{
    PlainForm* form = nullptr;
    Application->CreateForm(form);
    QStringList steps;
    // A long handler: the quit request arrives in one of its message turns.
    QTimer::singleShot(0, [&] {
        Application->Dispatch([&] {
            steps << QStringLiteral("long operation starts");
            QTimer::singleShot(0, [&] {
                Application->Dispatch([&] {
                    Application->MainForm()->Close();
                    steps << QStringLiteral("close requested");
                });
            });
            // Gives the inner timer several turns in which to fire while the outer handler is
            // still running.
            for (int i = 0; i < 20; ++i)
                Application->ProcessMessages();
            // The close has been asked for by now, as the order of `steps` shows, yet the form
            // must still be on the screen.
            EXPECT_TRUE(Application->MainForm()->isVisible());
            steps << QStringLiteral("long operation ends");
        });
    });
    Application->Run();
    steps << QStringLiteral("loop ended");
    EXPECT_EQ(steps, (QStringList{QStringLiteral("long operation starts"), QStringLiteral("close requested"),
                                  QStringLiteral("long operation ends"), QStringLiteral("loop ended")}));
    EXPECT_EQ(Application->MainForm(), nullptr);
}

}
