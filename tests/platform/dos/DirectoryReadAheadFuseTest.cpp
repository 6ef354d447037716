// SPDX-License-Identifier: GPL-3.0-or-later
// The read-ahead over FUSE (bindfs over a temporary folder): changes made
// behind the daemon, and a daemon that stops answering.
#include "platform/dos/DirectoryReadAhead.h"
#include "platform/dos/WaitTurn.h"
#include "ReadAheadWalk.h"

#include "support/StoppableMount.h"
#include "support/TempTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

using namespace read_ahead_test;

namespace {
// The application's wait turns for the lifetime of the object: counted,
// and given up after `turns` of them.
class WaitTurns {
public:
    explicit WaitTurns(int giveUpAfter)
    {
        SetWaitTurnHandler([this, giveUpAfter] { return ++taken_ < giveUpAfter; });
    }
    ~WaitTurns() { SetWaitTurnHandler({}); }
    int taken() const { return taken_; }

private:
    std::atomic<int> taken_{0};
};

constexpr DirectoryReadAhead::Limits Roomy{4, 1000, 64u << 20};

TEST(DirectoryReadAheadFuseTest, FilesCreatedBehindTheDaemonJustBeforeTheWalkEntersAreListed)
{
    TempTree backing;
    for (const char* a : {"Alpha", "beta", "Gamma"})
        for (const char* b : {"One", "two"})
            backing.file(QStringLiteral("%1/%2/f.txt").arg(QLatin1String(a), QLatin1String(b)));
    TempTree place;
    const QByteArray mountPoint = place.rootBytes() + "/Mount";
    StoppableMount mount(backing.root(), QFile::decodeName(mountPoint));
    if (mount.problem())
        GTEST_SKIP() << mount.problem();

    // Each directory gets a file in the backing folder once the read-ahead
    // has had every chance to read it, just before the walk opens it: the
    // kernel hears nothing of that on the mount.
    int created = 0;
    const auto walk = [&](DirectoryReadAhead* ahead) {
        WalkOptions options;
        options.beforeOpen = [&](const QByteArray& host) {
            if (ahead)
                ahead->waitUntilIdle();
            backing.file(QString::fromUtf8(host.mid(mountPoint.size())) + QStringLiteral("/late%1.txt").arg(created++));
        };
        return WalkFrom(ahead, mountPoint, options);
    };
    const std::vector<Visit> plain = walk(nullptr);
    DirectoryReadAhead ahead(Roomy);
    const std::vector<Visit> visits = walk(&ahead);
    ASSERT_EQ(visits.size(), 1u + 3 + 6);
    for (size_t i = 0; i < visits.size(); ++i) {
        SCOPED_TRACE(visits[i].host.toStdString());
        EXPECT_TRUE(visits[i].names.contains(QStringLiteral("late%1.txt").arg(int(plain.size() + i)).toUtf8()));
        EXPECT_FALSE(visits[i].ahead);
    }
    ahead.waitUntilIdle();
    EXPECT_EQ(ahead.heldListings(), 0u);
}

TEST(DirectoryReadAheadFuseTest, AWaitForAWorkerStuckInADeadMountTakesWaitTurnsAndGivesUp)
{
    // A local directory whose one subdirectory is the mount: a worker opens
    // it while the daemon is stopped and hangs there.
    TempTree backing;
    backing.file(QStringLiteral("Inside/f.txt"));
    TempTree place;
    const QByteArray root = place.rootBytes();
    const QByteArray mountPoint = root + "/Mount";
    StoppableMount mount(backing.root(), QFile::decodeName(mountPoint));
    if (mount.problem())
        GTEST_SKIP() << mount.problem();
    ASSERT_TRUE(WorkersComeDownTo(0));
    const int descriptors = OpenDescriptors();

    auto ahead = std::make_unique<DirectoryReadAhead>(Roomy);
    mount.stop(std::chrono::seconds(60));
    ASSERT_TRUE(ahead->list(root, OpenDirectoryAt(AT_FDCWD, root.constData(), false), {}));
    {
        WaitTurns turns(3);
        // Until a worker has taken it up, there is nothing to wait for.
        DirectoryReadAhead::Opened opened;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!opened.givenUp && std::chrono::steady_clock::now() < until) {
            opened = ahead->opened(mountPoint);
            ASSERT_FALSE(opened.directory);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(opened.givenUp);
        EXPECT_EQ(errno, EINTR);
        EXPECT_EQ(turns.taken(), 3);
    }

    // The end of the walk does not wait for the read that hangs.
    auto ended = std::async(std::launch::async, [&ahead] { ahead.reset(); });
    const bool endedWhileStopped = ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(endedWhileStopped);
    // One worker is still in the read.
    EXPECT_GE(Workers(), 1);
    mount.resume();
    ended.wait();
    // The worker finishes its read and frees all it held.
    EXPECT_TRUE(WorkersComeDownTo(0));
    EXPECT_EQ(OpenDescriptors(), descriptors);
}
}
