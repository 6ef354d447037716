// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include "platform/dos/CurrentDir.h"
#include "platform/dos/Drives.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>

// Gives each test its own drive table and current directory, then drives the main window through
// the message loop. SetUp() and TearDown() change state of the whole process (an environment
// variable, the working directory), so tests in one process must not overlap. A test calls
// CreateForms() before the helpers that use FileSuchForm.
void MainWindowTest::SetUp()
{
    tree.dir(QStringLiteral("Start"));
    // z: holds the rest of the host, so the program file has a DOS path.
    const QByteArray drives = "c=" + tree.rootBytes() + ";z=/";
    setenv("QUENDRIX_DRIVES", drives.constData(), 1);
    // The variable has to be set before the reload, and the directory changed before the reset
    // below.
    ReloadDriveTable();
    ASSERT_EQ(::chdir(QFile::encodeName(tree.path(QStringLiteral("Start"))).constData()), 0);
    ResetCurrentDirectories();
}

// The windows go first, while the catcher can still answer a box they open. The process then
// leaves the temporary folder before the tree member is destroyed.
void MainWindowTest::TearDown()
{
    Application->DestroyForms();
    catcher.reset();
    ASSERT_EQ(::chdir("/"), 0);
    unsetenv("QUENDRIX_DRIVES");
    ReloadDriveTable();
    ResetCurrentDirectories();
}

void MainWindowTest::CreateForms()
{
    // A catcher that the test has already installed, for instance with another answer, is kept.
    if (!catcher)
        catcher = std::make_unique<ModalCatcher>();
    Application->CreateForm(FileSuchForm);
    Application->CreateForm(InfoForm);
}

void MainWindowTest::ShowAndActivate()
{
    FileSuchForm->Show();
    // The activation event comes as a message after the focus arrived.
    ASSERT_TRUE(WaitFor([] { return Application->FocusedForm() == FileSuchForm; }));
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
}

bool MainWindowTest::WaitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(5000);
    // The condition is tested before any message is handled, so one that already holds returns at
    // once. Each round then handles messages for up to 20 ms.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QStringList MainWindowTest::Entries() const
{
    QStringList entries;
    for (qsizetype i = 0; i < FileSuchForm->ListBox1->Count(); ++i)
        entries << FileSuchForm->ListBox1->Item(i);
    return entries;
}

void MainWindowTest::Search(const QString& mask, bool subdirectories)
{
    FileSuchForm->maskencombobox->SetText(mask);
    FileSuchForm->VerzeichnisCheckBox->SetChecked(subdirectories);
    FileSuchForm->SuchButton->Click();
}

void MainWindowTest::AtTurnOf(const QString& specEnd, std::function<void()> action)
{
    // The form owns the timer, so the timer goes with it if the text never appears. An interval of
    // 0 makes it fire on each turn of the event loop.
    auto* timer = new QTimer(FileSuchForm);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, specEnd, action] {
        if (FileSuchForm->DirSetlabel->Caption().endsWith(specEnd)) {
            // Stopped first, so that an action that handles messages itself is not started a
            // second time.
            timer->stop();
            action();
        }
    });
    timer->start();
}
