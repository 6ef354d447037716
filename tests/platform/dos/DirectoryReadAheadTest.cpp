// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DescriptorBudget.h"
#include "platform/dos/DirectoryReadAhead.h"
#include "ReadAheadWalk.h"

#include "support/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

using namespace read_ahead_test;

namespace {
constexpr DirectoryReadAhead::Limits Roomy{4, 1000, 64u << 20};

class DirectoryReadAheadTest : public ::testing::Test {
protected:
    // Three levels of four directories, two files in each, and a hidden one.
    DirectoryReadAheadTest()
    {
        for (const char* a : {"Alpha", "beta", "Gamma", "delta"}) {
            tree.file(QStringLiteral("%1/a.txt").arg(QLatin1String(a)));
            for (const char* b : {"One", "two", "Three", "four"}) {
                tree.file(QStringLiteral("%1/%2/b.txt").arg(QLatin1String(a), QLatin1String(b)));
                for (const char* c : {"x", "Y", "z", "W"})
                    tree.file(QStringLiteral("%1/%2/%3/c%3.txt").arg(QLatin1String(a), QLatin1String(b), QLatin1String(c)));
            }
        }
        tree.file(QStringLiteral(".hidden/never.txt"));
        tree.file(QStringLiteral("top.txt"));
        root = tree.rootBytes();
    }
    QByteArray at(const char* relative) const { return root + '/' + relative; }

    TempTree tree;
    QByteArray root;
};

TEST_F(DirectoryReadAheadTest, AWalkSeesWhatItWouldReadItselfAndTakesItAhead)
{
    const std::vector<Visit> plain = WalkFrom(nullptr, root);
    ASSERT_EQ(plain.size(), 1u + 4 + 16 + 64);

    {
        // Settled before each step: every directory but the first was read
        // ahead, so the workers read in the walk's order and far enough.
        DirectoryReadAhead ahead(Roomy);
        const std::vector<Visit> settled = SettledWalkFrom(&ahead, root);
        EXPECT_EQ(settled, plain);
        EXPECT_EQ(ReadAheadCount(settled), qsizetype(plain.size()) - 1);
        EXPECT_FALSE(settled.front().ahead);
        EXPECT_EQ(ahead.heldListings(), 0u);
    }
    {
        // Racing the workers changes only where a listing comes from.
        DirectoryReadAhead ahead(Roomy);
        EXPECT_EQ(WalkFrom(&ahead, root), plain);
    }
}

TEST_F(DirectoryReadAheadTest, AChangeMadeAfterTheReadIsSeenAsWithoutReadAhead)
{
    struct Case {
        const char* name;
        std::function<void(TempTree&, const QString& dir)> change;
    };
    const std::vector<Case> cases = {
        {"file created", [](TempTree& t, const QString& d) { t.file(d + QStringLiteral("/new.txt")); }},
        {"file removed", [](TempTree& t, const QString& d) { QFile::remove(t.path(d + QStringLiteral("/a.txt"))); }},
        {"file renamed",
         [](TempTree& t, const QString& d) {
             QFile::rename(t.path(d + QStringLiteral("/a.txt")), t.path(d + QStringLiteral("/renamed.txt")));
         }},
        {"file moved in",
         [](TempTree& t, const QString& d) { QFile::rename(t.path(QStringLiteral("top.txt")), t.path(d + "/top.txt")); }},
        {"subdirectory created", [](TempTree& t, const QString& d) { t.dir(d + QStringLiteral("/NewSub")); }},
        {"subdirectory removed",
         [](TempTree& t, const QString& d) { QDir(t.path(d + QStringLiteral("/One"))).removeRecursively(); }},
        {"directory replaced",
         [](TempTree& t, const QString& d) {
             QDir().rename(t.path(d), t.path(d + QStringLiteral(".old")));
             t.file(d + QStringLiteral("/other.txt"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree fresh;
        for (const char* d : {"First", "Second", "Third"}) {
            fresh.file(QStringLiteral("%1/a.txt").arg(QLatin1String(d)));
            fresh.file(QStringLiteral("%1/One/b.txt").arg(QLatin1String(d)));
        }
        fresh.file(QStringLiteral("top.txt"));
        const QByteArray top = fresh.rootBytes();
        // The second and third in the walk's order, the host's, which
        // differs between file systems.
        const QList<QByteArray> order = Subdirectories(*ReadNow(top));
        ASSERT_EQ(order.size(), 3);
        const QByteArray changed = top + '/' + order[1];
        const QByteArray later = top + '/' + order[2];

        DirectoryReadAhead ahead(Roomy);
        ASSERT_TRUE(ahead.list(top, OpenDirectoryAt(AT_FDCWD, top.constData(), false), {}));
        ahead.waitUntilIdle();
        ASSERT_EQ(ahead.heldListings(), 6u);
        const QList<QByteArray> before = Names(*ReadNow(changed));

        c.change(fresh, QString::fromUtf8(order[1]));
        const QList<QByteArray> now = Names(*ReadNow(changed));
        ASSERT_NE(before, now);
        std::shared_ptr<const DirectoryListing> got = ahead.list(changed, OpenDirectoryAt(AT_FDCWD, changed.constData(), false), {});
        ASSERT_TRUE(got);
        EXPECT_EQ(Names(*got), now);
        // An unchanged directory is still served from what was read.
        EXPECT_TRUE(ahead.opened(later).directory);
        got = Enter(ahead, later);
        ASSERT_TRUE(got);
        EXPECT_EQ(Names(*got), Names(*ReadNow(later)));
    }
}

TEST_F(DirectoryReadAheadTest, AChangeInsideADirectoryReadAheadDropsOnlyItsListing)
{
    DirectoryReadAhead ahead(Roomy);
    ASSERT_TRUE(ahead.list(root, OpenDirectoryAt(AT_FDCWD, root.constData(), false), {}));
    ahead.waitUntilIdle();
    const QByteArray first = at("Gamma");
    const QByteArray inner = at("Gamma/two");
    tree.file(QStringLiteral("Gamma/two/late.txt"));

    // The parent's entries did not change: its listing stays good.
    EXPECT_TRUE(ahead.opened(first).directory);
    ASSERT_TRUE(Enter(ahead, first));
    std::shared_ptr<const DirectoryListing> got = Enter(ahead, inner);
    ASSERT_TRUE(got);
    EXPECT_TRUE(Names(*got).contains("late.txt"));
}

TEST_F(DirectoryReadAheadTest, TheWindowBoundsWhatIsHeldInDirectoriesAndBytes)
{
    TempTree wide;
    for (int i = 0; i < 60; ++i)
        wide.file(QStringLiteral("D%1/f.txt").arg(i));
    TempTree deep;
    QString path = QStringLiteral("d");
    for (int i = 0; i < 40; ++i, path += QStringLiteral("/d"))
        deep.file(path + QStringLiteral("/f.txt"));

    struct Case {
        const char* name;
        const TempTree& tree;
        DirectoryReadAhead::Limits limits;
        size_t held;
    };
    const std::vector<Case> cases = {
        {"wide, by directories", wide, {3, 10, 64u << 20}, 10},
        {"deep, by directories", deep, {3, 7, 64u << 20}, 7},
        // One listing is more than the byte bound: reading stops after it.
        {"wide, by bytes", wide, {1, 1000, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray top = c.tree.rootBytes();
        const std::vector<Visit> plain = WalkFrom(nullptr, top);
        DirectoryReadAhead ahead(c.limits);
        ASSERT_TRUE(ahead.list(top, OpenDirectoryAt(AT_FDCWD, top.constData(), false), {}));
        ahead.waitUntilIdle();
        EXPECT_EQ(ahead.heldListings(), c.held);
        EXPECT_EQ(ahead.heldDescriptors(), c.held);
        if (c.limits.bytes == 1) {
            EXPECT_LT(ahead.heldBytes(), 4096u);
        }

        // Walked under the bound, the walk is the same and the window moves
        // along with it.
        DirectoryReadAhead walking(c.limits);
        const std::vector<Visit> visits = SettledWalkFrom(&walking, top);
        EXPECT_EQ(visits, plain);
        EXPECT_EQ(ReadAheadCount(visits), qsizetype(plain.size()) - 1);
    }
}

TEST_F(DirectoryReadAheadTest, DirectoriesThatTheWalkPassesAreLetGo)
{
    DirectoryReadAhead ahead(Roomy);
    // Only the last top-level directory in the walk's order is entered, and
    // nothing below it.
    const QByteArray last = Subdirectories(*ReadNow(root)).last();
    WalkOptions options;
    options.settle = true;
    options.enter = [&](const QByteArray& name) { return name == last; };
    const std::vector<Visit> visits = WalkFrom(&ahead, root, options);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_TRUE(visits[1].ahead);
    ahead.waitUntilIdle();
    // What is left is the part of the tree below it that comes next, no
    // listing of the three passed over.
    EXPECT_EQ(ahead.heldListings(), 4u + 16);
}

TEST_F(DirectoryReadAheadTest, TheWorkersEndWithTheReadAheadAlsoInTheMiddleOfReading)
{
    // Those of earlier tests left to end on their own first.
    ASSERT_TRUE(WorkersComeDownTo(0));
    {
        DirectoryReadAhead ahead({4, 1000, 64u << 20});
        EXPECT_EQ(Workers(), 4);
        ASSERT_TRUE(ahead.list(root, OpenDirectoryAt(AT_FDCWD, root.constData(), false), {}));
    }
    // A worker in the middle of a read is not waited for; it ends with its read.
    EXPECT_TRUE(WorkersComeDownTo(0));
    {
        DirectoryReadAhead ahead({4, 1000, 64u << 20});
        WalkFrom(&ahead, root);
    }
    EXPECT_TRUE(WorkersComeDownTo(0));
}


TEST(DirectoryReadAheadLimitsTest, TheWindowIsAShareOfTheDescriptorsTheProcessMayOpen)
{
    struct Case {
        rlim_t soft;
        size_t directories;
    };
    const size_t full = 1024;
    // Below a reserve for the walk and the program nothing is read ahead.
    rlimit hard{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &hard), 0);
    if (hard.rlim_max < 8192u)
        GTEST_SKIP() << "the hard descriptor limit here is " << hard.rlim_max << ", the cases need 8192";
    for (const Case& c : {Case{32, 0}, Case{64, 0}, Case{256, 32}, Case{1024, 224}, Case{4096, 992}, Case{8192, full},
                          Case{hard.rlim_max, full}}) {
        SCOPED_TRACE(c.soft);
        SoftDescriptorLimit limit(c.soft);
        ASSERT_TRUE(limit.ok());
        const DirectoryReadAhead::Limits limits = DirectoryReadAhead::walkLimits();
        EXPECT_EQ(limits.directories, c.directories);
        EXPECT_EQ(limits.workers == 0, c.directories == 0);
    }
}

TEST_F(DirectoryReadAheadTest, DescriptorsRunningShortInAWorkerLeaveTheDirectoryToTheWalk)
{
    const std::vector<Visit> plain = WalkFrom(nullptr, root);
    // Room for the walk's own levels and a few more: the workers, free to
    // hold a thousand, run out long before the tree does.
    SoftDescriptorLimit limit(rlim_t(OpenDescriptors() + 24));
    ASSERT_TRUE(limit.ok());
    DirectoryReadAhead ahead(Roomy);
    const std::vector<Visit> visits = WalkFrom(&ahead, root);
    EXPECT_EQ(visits, plain);
    ahead.waitUntilIdle();
    EXPECT_LE(ahead.heldDescriptors(), 24u);
}

TEST_F(DirectoryReadAheadTest, LettingGoOfDescriptorsKeepsTheListings)
{
    DirectoryReadAhead ahead(Roomy);
    ASSERT_TRUE(ahead.list(root, OpenDirectoryAt(AT_FDCWD, root.constData(), false), {}));
    ahead.waitUntilIdle();
    const size_t held = ahead.heldListings();
    ASSERT_GT(held, 0u);
    const int open = OpenDescriptorsBelow(root);
    ahead.releaseDescriptors();
    EXPECT_EQ(ahead.heldDescriptors(), 0u);
    EXPECT_EQ(OpenDescriptorsBelow(root), open - int(held));
    // The walk opens them itself now and is served the listings read.
    EXPECT_FALSE(ahead.opened(at("Alpha")).directory);
    const quint64 reads = DirectoryReadCount();
    std::shared_ptr<const DirectoryListing> got = Enter(ahead, at("Alpha"));
    ASSERT_TRUE(got);
    EXPECT_EQ(DirectoryReadCount(), reads);
    EXPECT_EQ(Names(*got), Names(*ReadNow(at("Alpha"))));
}
}
