// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DirectoryWatches.h"

#include "platform/dos/DirectoryListing.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>

namespace {
class DirectoryWatchesTest : public ::testing::Test {
protected:
    DirectoryWatchesTest()
    {
        tree.file(QStringLiteral("Watched/a.txt"));
        tree.file(QStringLiteral("Other/b.txt"));
    }
    SharedDirectory open(const char* relative) const
    {
        return OpenDirectoryAt(AT_FDCWD, (tree.rootBytes() + '/' + relative).constData(), false);
    }
    // The changes reported for `wd` until now.
    int reportedFor(int wd)
    {
        int n = 0;
        for (const DirectoryWatches::Change& c : watches.changes())
            n += c.wd == wd;
        return n;
    }

    TempTree tree;
    DirectoryWatches watches;
};

TEST_F(DirectoryWatchesTest, ADirectoryHasOneWatchHowEverManyTakeIt)
{
    ASSERT_TRUE(watches.valid());
    SharedDirectory one = open("Watched");
    SharedDirectory two = open("Watched");
    const DirectoryWatches::Watch first = watches.add(one->fd());
    const DirectoryWatches::Watch second = watches.add(two->fd());
    const DirectoryWatches::Watch other = watches.add(open("Other")->fd());
    ASSERT_GE(first.wd, 0);
    EXPECT_EQ(second.wd, first.wd);
    EXPECT_NE(other.wd, first.wd);
    EXPECT_EQ(watches.held(), 2u);

    // It stands until its last holder lets go.
    watches.release(first.wd);
    tree.file(QStringLiteral("Watched/new.txt"));
    EXPECT_EQ(reportedFor(first.wd), 1);
    EXPECT_FALSE(watches.changedSince(other));
    watches.release(second.wd);
    EXPECT_EQ(watches.held(), 1u);
    tree.file(QStringLiteral("Watched/later.txt"));
    // Only the end of the watch is reported, nothing of the directory.
    std::vector<uint32_t> masks;
    for (const DirectoryWatches::Change& c : watches.changes())
        if (c.wd == first.wd)
            masks.push_back(c.mask);
    EXPECT_EQ(masks, std::vector<uint32_t>{IN_IGNORED});
}

TEST_F(DirectoryWatchesTest, AChangeReportedBeforeTheHolderLooksIsNotLost)
{
    struct Case {
        const char* name;
        std::function<void(TempTree&)> change;
    };
    const std::vector<Case> cases = {
        {"entry created", [](TempTree& t) { t.file(QStringLiteral("Watched/new.txt")); }},
        {"entry removed", [](TempTree& t) { QFile::remove(t.path(QStringLiteral("Watched/a.txt"))); }},
        {"directory moved",
         [](TempTree& t) { QDir().rename(t.path(QStringLiteral("Watched")), t.path(QStringLiteral("Moved"))); }},
        // Its watch ends with it (IN_IGNORED), before the holder looks.
        {"directory deleted", [](TempTree& t) { QDir(t.path(QStringLiteral("Watched"))).removeRecursively(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree own;
        own.file(QStringLiteral("Watched/a.txt"));
        DirectoryWatches fresh;
        const DirectoryWatches::Watch watch =
            fresh.add(OpenDirectoryAt(AT_FDCWD, (own.rootBytes() + "/Watched").constData(), false)->fd());
        ASSERT_GE(watch.wd, 0);
        EXPECT_FALSE(fresh.changedSince(watch));
        c.change(own);
        // Read by another thread, the walk's, before this holder looks.
        std::thread([&fresh] { fresh.changes(); }).join();
        EXPECT_TRUE(fresh.changedSince(watch));
    }
}

TEST_F(DirectoryWatchesTest, AWatchTheKernelEndsCountsAsChangedAndIsHeldUntilReleased)
{
    const DirectoryWatches::Watch watch = watches.add(open("Watched")->fd());
    ASSERT_GE(watch.wd, 0);
    // Closed and deleted: the kernel ends the watch with the directory.
    QDir(tree.path(QStringLiteral("Watched"))).removeRecursively();
    bool ended = false;
    for (const DirectoryWatches::Change& c : watches.changes())
        ended = ended || (c.wd == watch.wd && (c.mask & IN_IGNORED));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(watches.changedSince(watch));
    EXPECT_EQ(watches.held(), 1u);
    watches.release(watch.wd);
    EXPECT_EQ(watches.held(), 0u);
}

TEST_F(DirectoryWatchesTest, AddsAndReleasesFromManyThreadsLeaveEveryHeldWatchStanding)
{
    // Threads take and give back watches of the same two directories at
    // once; whoever holds one at the end finds it live: a change in its
    // directory is reported to it.
    SharedDirectory dirs[2] = {open("Watched"), open("Other")};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::vector<DirectoryWatches::Watch> kept(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 2000; ++i) {
                const DirectoryWatches::Watch w = watches.add(dirs[(t + i) % 2]->fd());
                if (w.wd >= 0)
                    watches.release(w.wd);
            }
            // An add may find its watch ending under another's release:
            // then it says so, and a later one succeeds.
            do
                kept[size_t(t)] = watches.add(dirs[t % 2]->fd());
            while (kept[size_t(t)].wd < 0 && errno == ESTALE);
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    watches.changes();
    for (const DirectoryWatches::Watch& w : kept)
        ASSERT_GE(w.wd, 0);
    tree.file(QStringLiteral("Watched/late.txt"));
    tree.file(QStringLiteral("Other/late.txt"));
    const std::vector<DirectoryWatches::Change> changes = watches.changes();
    for (const DirectoryWatches::Watch& w : kept)
        EXPECT_TRUE(std::any_of(changes.begin(), changes.end(),
                                [&w](const DirectoryWatches::Change& c) { return c.wd == w.wd && (c.mask & IN_CREATE); }))
            << w.wd;
    EXPECT_EQ(watches.held(), 2u);
}
}
