// SPDX-License-Identifier: GPL-3.0-or-later
#include "Descriptors.h"
#include "DriveSetting.h"

#include "platform/dos/DescriptorBudget.h"
#include "platform/dos/FailureReport.h"
#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/FindFile.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

// Running out of descriptors: what is held only to save opening again is
// let go, and a failure that remains is reported, never passed over.
namespace {

// Descriptors taken to use up the budget, given back with the object.
struct Spent {
    std::vector<int> fds;
    // Takes descriptors until the process has none left.
    void exhaust()
    {
        for (int fd; (fd = ::dup(0)) >= 0;)
            fds.push_back(fd);
    }
    void giveBack()
    {
        for (int fd : fds)
            ::close(fd);
        fds.clear();
    }
    ~Spent() { giveBack(); }
};

// Something that keeps descriptors open until it is asked to let go.
struct Keeper {
    Spent kept;
    bool askedToLetGo = false;
    const DescriptorHolder holder{[this] {
        askedToLetGo = true;
        kept.giveBack();
    }};
};

// The sanitizers check each virtual call (a shared pointer's release among
// them) by writing the object's memory to a pipe: with every descriptor
// taken, they fail there rather than the code under test.
#ifdef __SANITIZE_ADDRESS__
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers' checks need descriptors that this test uses up"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

class DescriptorBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
        // A budget a little above what is open now, so that it runs out soon.
        ASSERT_TRUE(SetDescriptorLimit(rlim_t(OpenDescriptors() + 16), original.rlim_max));
        SetFailureReportHandler([this](int errnum) { reported.push_back(errnum); });
    }
    void TearDown() override
    {
        SetFailureReportHandler({});
        SetDescriptorLimit(original.rlim_cur, original.rlim_max);
    }
    // With every descriptor taken by a holder, an open asks it to let go
    // and succeeds, and reports nothing.
    void expectOpenAfterTheHoldersLetGo()
    {
        Keeper keeper;
        keeper.kept.exhaust();
        ASSERT_FALSE(keeper.kept.fds.empty());
        const SharedDirectory directory = OpenDirectoryInBudget(nullptr, tree.rootBytes().constData(), true);
        EXPECT_TRUE(directory);
        EXPECT_TRUE(keeper.askedToLetGo);
        EXPECT_TRUE(reported.empty());
    }
    rlimit original{};
    std::vector<int> reported;
    TempTree tree;
};

TEST_F(DescriptorBudgetTest, WhenDescriptorsRunOutTheHoldersLetGoAndTheOpenSucceeds)
{
    SKIP_UNDER_SANITIZERS();
    expectOpenAfterTheHoldersLetGo();
}

// prlimit from outside changes the limit behind the one kept: an open that
// runs out takes it anew, lets go and goes on.
TEST_F(DescriptorBudgetTest, ALimitLoweredFromOutsideIsTakenWhenDescriptorsRunOut)
{
    SKIP_UNDER_SANITIZERS();
    const size_t kept = DescriptorLimit();
    const rlimit lower{rlim_t(OpenDescriptors() + 8), original.rlim_max};
    ASSERT_EQ(::prlimit(0, RLIMIT_NOFILE, &lower, nullptr), 0);
    expectOpenAfterTheHoldersLetGo();
    EXPECT_LT(DescriptorLimit(), kept);
    EXPECT_EQ(DescriptorLimit(), size_t(lower.rlim_cur));
}

TEST_F(DescriptorBudgetTest, WhenNothingCanBeLetGoTheFailureIsReported)
{
    Spent spent;
    spent.exhaust();
    errno = 0;
    EXPECT_FALSE(OpenDirectoryInBudget(nullptr, tree.rootBytes().constData(), true));
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(reported, std::vector<int>{EMFILE});
}

// A directory search that cannot open its directory for want of
// descriptors reports it rather than finding nothing silently.
TEST_F(DescriptorBudgetTest, ADirectorySearchOutOfDescriptorsReportsIt)
{
    SKIP_UNDER_SANITIZERS();
    tree.file(QStringLiteral("Dir/a.txt"));
    const DriveSetting setting("c=" + tree.rootBytes());
    const FileSystemOperation run(FileSystemOperation::Walk);
    Spent spent;
    spent.exhaust();
    TSearchRec rec;
    EXPECT_NE(FindFirst(QStringLiteral("c:\\dir\\*.txt"), faAnyFile, rec), 0);
    spent.giveBack();
    EXPECT_EQ(reported, std::vector<int>{EMFILE});
    // With descriptors back, the same search finds the file.
    EXPECT_EQ(FindFirst(QStringLiteral("c:\\dir\\*.txt"), faAnyFile, rec), 0);
    EXPECT_EQ(rec.Name, QStringLiteral("a.txt"));
}

TEST(DescriptorLimit, TheSoftLimitIsRaisedToTheHardOne)
{
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    const SoftDescriptorLimit restored(64);
    ASSERT_TRUE(restored.ok());
    ASSERT_EQ(DescriptorLimit(), 64u);
    RaiseDescriptorLimit();
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, original.rlim_max);
    if (original.rlim_max != RLIM_INFINITY) {
        EXPECT_EQ(DescriptorLimit(), size_t(original.rlim_max));
    }
}

// The size of the process's table of descriptors, as the kernel shows it.
int DescriptorTableSize()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line; !(line = status.readLine()).isEmpty();)
        if (line.startsWith("FDSize:"))
            return line.mid(7).trimmed().toInt();
    return -1;
}

TEST(DescriptorLimit, TheTableIsGrownAtOnceToWhatASearchHolds)
{
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    const int wanted = int(std::min<rlim_t>(original.rlim_max, MostReadAheadDescriptors + ReservedDescriptors));
    // A child's table is as large as the descriptors it inherits need.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int before = DescriptorTableSize();
        if (before < 0 || before >= wanted)
            ::_exit(2);
        RaiseDescriptorLimit();
        const int after = DescriptorTableSize();
        // Nothing is left open to get there.
        const int probe = ::dup(0);
        ::_exit(after >= wanted && probe >= 0 && probe < before ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "this process already holds descriptors up to " << wanted;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
}
