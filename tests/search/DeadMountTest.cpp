// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include "platform/dos/FileSystemOperation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest/QTest>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

// A FUSE mount below the walk whose daemon stops answering (bindfs stopped
// with SIGSTOP) does not stop the message loop: STOP, or Ende, ends the run
// while the daemon is still stopped, and once it answers again every thread
// and descriptor the run left behind goes.
namespace {

int Count(const char* folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

char StateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() ? text[close + 2] : '?';
}

// Starts a program found on PATH; its pid, or -1. posix_spawn rather than
// QProcess: Qt starts a child with clone(CLONE_VM | CLONE_VFORK), and
// ThreadSanitizer's clone interceptor then does the child's after-fork
// bookkeeping on this thread's own state, which the child shares; from then
// on it sees none of this thread's locking and reports every hand-over from
// it as a race.
pid_t Spawn(std::initializer_list<QByteArray> args, short flags = 0)
{
    std::vector<QByteArray> own(args);
    std::vector<char*> argv;
    for (QByteArray& a : own)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : pid;
}

// Waits up to `bound` for a child to end; whether it did.
bool Reap(pid_t pid, std::chrono::milliseconds bound)
{
    for (QDeadlineTimer deadline(bound); pid > 0;) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A bindfs mount of `backing` at `mountPoint`, its daemon in the foreground
// so that it can be stopped. Whatever happens to the test, the daemon is
// continued and the mount taken away: by the destructor, by a watchdog
// thread after a generous bound, and by a guardian process in a session of
// its own once this process has gone.
class StoppableMount {
public:
    StoppableMount(const QString& backing, const QString& mountPoint)
        : mountPoint_(QFile::encodeName(mountPoint))
    {
        pid_ = Spawn({"bindfs", "-f", QFile::encodeName(backing), mountPoint_});
        if (pid_ <= 0)
            return;
        const QByteArray script = "while kill -0 " + QByteArray::number(qint64(::getpid()))
                                  + " 2>/dev/null; do sleep 0.5; done; kill -CONT " + QByteArray::number(pid_)
                                  + " 2>/dev/null; fusermount -u -z '" + mountPoint_ + "' 2>/dev/null";
        guardian_ = Spawn({"sh", "-c", script}, POSIX_SPAWN_SETSID);
        struct stat below, above;
        const QByteArray parent = QFile::encodeName(QFileInfo(mountPoint).path());
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (::stat(mountPoint_.constData(), &below) == 0 && ::stat(parent.constData(), &above) == 0
                && below.st_dev != above.st_dev) {
                mounted_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~StoppableMount()
    {
        resume();
        if (watchdog_.joinable())
            watchdog_.join();
        Reap(Spawn({"fusermount", "-u", "-z", mountPoint_}), std::chrono::seconds(10));
        if (pid_ > 0 && !Reap(pid_, std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            Reap(pid_, std::chrono::seconds(10));
        }
        // Its work is done; it would only wait for this process to end.
        if (guardian_ > 0) {
            ::kill(guardian_, SIGTERM);
            Reap(guardian_, std::chrono::seconds(10));
        }
    }
    bool mounted() const { return mounted_; }
    // Stopped, and continued by the watchdog after `bound` at the latest.
    void stop(std::chrono::seconds bound)
    {
        ::kill(pid_, SIGSTOP);
        // The stop takes effect once the daemon's threads are scheduled.
        for (QDeadlineTimer deadline(10000); !stopped() && !deadline.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        watchdog_ = std::thread([this, bound] {
            const auto until = std::chrono::steady_clock::now() + bound;
            while (!resumed_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            resume();
        });
    }
    void resume()
    {
        resumed_ = true;
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
    }
    bool stopped() const { return StateOf(pid_) == 'T'; }

private:
    QByteArray mountPoint_;
    pid_t pid_ = -1;
    pid_t guardian_ = -1;
    bool mounted_ = false;
    std::atomic<bool> resumed_{false};
    std::thread watchdog_;
};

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
        if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("fusermount")).isEmpty() || ::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "needs bindfs, fusermount and /dev/fuse for a FUSE mount";
        tree.file(QStringLiteral("Start/Before/a.txt"));
        tree.file(QStringLiteral("Backing/inner/b.txt"));
        tree.file(QStringLiteral("Backing/c.txt"));
        tree.dir(QStringLiteral("Start/mnt"));
        mount = std::make_unique<StoppableMount>(tree.path(QStringLiteral("Backing")), tree.path(QStringLiteral("Start/mnt")));
        if (!mount->mounted())
            GTEST_SKIP() << "bindfs could not mount here (FUSE not permitted)";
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
