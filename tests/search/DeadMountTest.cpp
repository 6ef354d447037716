// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"
#include "support/StoppableMount.h"

#include "platform/dos/FileSystemOperation.h"

#include <QDir>
#include <QTimer>
#include <QtTest/QTest>

#include <chrono>
#include <thread>

// A FUSE mount below the walk whose daemon stops answering (bindfs stopped
// with SIGSTOP) does not stop the message loop: STOP, or Ende, ends the run
// while the daemon is still stopped, and once it answers again every thread
// and descriptor the run left behind goes.
namespace {

int Count(const char* folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

enum class GiveUp { Stop, Ende };
struct DeadMountCase {
    GiveUp giveUp;
    ReadAhead readAhead;
};

class DeadMountFixture : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        tree.file(QStringLiteral("Start/Before/a.txt"));
        tree.file(QStringLiteral("Backing/inner/b.txt"));
        tree.file(QStringLiteral("Backing/c.txt"));
        tree.dir(QStringLiteral("Start/mnt"));
        mount = std::make_unique<StoppableMount>(tree.path(QStringLiteral("Backing")), tree.path(QStringLiteral("Start/mnt")));
        if (mount->problem())
            GTEST_SKIP() << mount->problem();
    }
    void TearDown() override
    {
        mount.reset();
        SetDirectoryReadAhead(DefaultDirectoryReadAhead());
        MainWindowTest::TearDown();
    }
    std::unique_ptr<StoppableMount> mount;
};

class DeadMountTest : public DeadMountFixture, public ::testing::WithParamInterface<DeadMountCase> {};

TEST_P(DeadMountTest, TheRunEndsWhileTheDaemonIsStoppedAndLeavesNothingBehind)
{
    SetDirectoryReadAhead(GetParam().readAhead);
    CreateForms();
    ShowAndActivate();
    // The mount answers: its files are found like any other.
    Search(QStringLiteral("*.txt"), true);
    EXPECT_TRUE(Entries().contains(QStringLiteral("c:\\start\\mnt\\inner\\b.txt")));
    FileSuchForm->ListBox1->Clear();
    mount->stop(std::chrono::seconds(60));
    const int threads = Count("/proc/self/task");
    const int descriptors = Count("/proc/self/fd");
    bool givenUp = false;
    QTimer::singleShot(200, [&] {
        givenUp = true;
        if (GetParam().giveUp == GiveUp::Stop)
            FileSuchForm->StopBt->Click();
        else
            Application->Terminate();
    });
    Search(QStringLiteral("*.txt"), true);
    EXPECT_TRUE(givenUp) << "no message turn while the read hung";
    EXPECT_TRUE(mount->stopped()) << "the run ended only once the daemon was continued";
    EXPECT_FALSE(FileSuchForm->SuchButton->isHidden());
    EXPECT_FALSE(Entries().contains(QStringLiteral("c:\\start\\mnt\\inner\\b.txt")));

    mount->resume();
    EXPECT_TRUE(WaitFor([&] { return Count("/proc/self/task") <= threads && Count("/proc/self/fd") <= descriptors; }))
        << "threads " << Count("/proc/self/task") << " (before " << threads << "), descriptors "
        << Count("/proc/self/fd") << " (before " << descriptors << ")";
}

// STOP in the turn of the directory that holds the mount point: its
// subdirectory pass still enumerates, but opens nothing to read stored
// attributes of subdirectories it will not enter, so no call waits in the
// stopped daemon (such a call would leave its thread there).
TEST_F(DeadMountFixture, AfterStopNothingIsOpenedInTheDeadMount)
{
    SetDirectoryReadAhead(ReadAhead::Off);
    CreateForms();
    ShowAndActivate();
    mount->stop(std::chrono::seconds(60));
    // The watchdog's thread included.
    const int threads = Count("/proc/self/task");
    AtTurnOf(QStringLiteral("start\\*.txt"), [] { FileSuchForm->StopBt->Click(); });
    Search(QStringLiteral("*.txt"), true);
    EXPECT_TRUE(mount->stopped());
    EXPECT_EQ(Entries(), QStringList());
    EXPECT_EQ(Count("/proc/self/task"), threads);
}

// The marked total waits for the dead mount in message turns too: Ende ends
// it while the daemon is still stopped.
TEST_F(DeadMountFixture, AMarkedTotalEndsWithEndeWhileTheDaemonIsStopped)
{
    SetDirectoryReadAhead(ReadAhead::Off);
    CreateForms();
    ShowAndActivate();
    FileSuchForm->ListBox1->Clear();
    Search(QStringLiteral("*.txt"), true);
    ASSERT_TRUE(Entries().contains(QStringLiteral("c:\\start\\mnt\\c.txt")));
    mount->stop(std::chrono::seconds(60));
    bool ended = false;
    QTimer::singleShot(200, [&] {
        ended = true;
        Application->Terminate();
    });
    FileSuchForm->FileSizeLabel->SetCaption(QStringLiteral("?"));
    QTest::keyClick(FileSuchForm->ListBox1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(ended) << "no message turn while the read hung";
    EXPECT_TRUE(mount->stopped());
    EXPECT_TRUE(FileSuchForm->FileSizeLabel->Caption().startsWith(QStringLiteral("Markiert: ")));
}

// So does moving the directory list into the dead mount (a change of the
// current directory and a rebuild of the list).
TEST_F(DeadMountFixture, MovingTheDirectoryListIntoTheDeadMountEndsWithEnde)
{
    CreateForms();
    ShowAndActivate();
    mount->stop(std::chrono::seconds(60));
    bool ended = false;
    QTimer::singleShot(200, [&] {
        ended = true;
        Application->Terminate();
    });
    Application->Dispatch([] { FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\start\\mnt")); });
    EXPECT_TRUE(ended) << "no message turn while the read hung";
    EXPECT_TRUE(mount->stopped());
}

INSTANTIATE_TEST_SUITE_P(
    GiveUps, DeadMountTest,
    ::testing::Values(DeadMountCase{GiveUp::Stop, ReadAhead::Off}, DeadMountCase{GiveUp::Ende, ReadAhead::Off},
                      DeadMountCase{GiveUp::Stop, ReadAhead::Always}, DeadMountCase{GiveUp::Ende, ReadAhead::Always}),
    [](const ::testing::TestParamInfo<DeadMountCase>& info) {
        return std::string(info.param.giveUp == GiveUp::Stop ? "Stop" : "Ende")
               + (info.param.readAhead == ReadAhead::Off ? "WithoutReadAhead" : "ReadAhead");
    });
}
