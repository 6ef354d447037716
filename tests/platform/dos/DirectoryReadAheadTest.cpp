// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DirectoryReadAhead.h"

#include "support/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>

namespace {
QList<QByteArray> Names(const DirectoryListing& listing)
{
    QList<QByteArray> names;
    for (const DirectoryListing::Entry& e : listing.entries)
        names.append(QByteArray(listing.name(e), e.length));
    return names;
}

QList<QByteArray> Subdirectories(const DirectoryListing& listing)
{
    QList<QByteArray> names;
    for (const DirectoryListing::Entry& e : listing.entries)
        if (e.type == DT_DIR && listing.name(e)[0] != '.')
            names.append(QByteArray(listing.name(e), e.length));
    return names;
}

std::shared_ptr<DirectoryListing> ReadNow(const QByteArray& host)
{
    SharedDirectory dir = OpenDirectoryAt(AT_FDCWD, host.constData(), false);
    if (!dir)
        return nullptr;
    auto listing = std::make_shared<DirectoryListing>();
    if (!ReadDirectory(*dir, *listing))
        return nullptr;
    return listing;
}

int Threads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs).size());
}

struct Visit {
    QByteArray host;
    QList<QByteArray> names;
    bool ahead = false;
    bool operator==(const Visit& o) const { return host == o.host && names == o.names; }
};

// A depth-first, pre-order walk that works as the search run's: it asks the
// read-ahead for each directory's listing, reads the directory itself when
// there is none, and enters the subdirectories in the listing's order
// (those `enter` accepts). `settle`: the workers finish first, so that every
// listing the window admits is there when asked for.
void Walk(DirectoryReadAhead* ahead, const QByteArray& host, const SharedDirectory& dir, std::vector<Visit>& out,
          bool settle, const std::function<bool(const QByteArray&)>& enter = {})
{
    if (ahead && settle)
        ahead->waitUntilIdle();
    std::shared_ptr<const DirectoryListing> listing = ahead ? ahead->take(host) : nullptr;
    const bool fromAhead = listing != nullptr;
    if (!listing) {
        auto own = std::make_shared<DirectoryListing>();
        ASSERT_TRUE(ReadDirectory(*dir, *own));
        listing = own;
    }
    if (ahead)
        ahead->entered(host, dir, listing);
    out.push_back({host, Names(*listing), fromAhead});
    for (const QByteArray& name : Subdirectories(*listing)) {
        if (enter && !enter(name))
            continue;
        SharedDirectory sub = OpenDirectoryAt(dir->fd(), name.constData(), false);
        ASSERT_TRUE(sub) << name.toStdString();
        Walk(ahead, host + '/' + name, sub, out, settle, enter);
    }
}

std::vector<Visit> WalkFrom(DirectoryReadAhead* ahead, const QByteArray& root, bool settle,
                            const std::function<bool(const QByteArray&)>& enter = {})
{
    std::vector<Visit> visits;
    SharedDirectory dir = OpenDirectoryAt(AT_FDCWD, root.constData(), false);
    EXPECT_TRUE(dir);
    if (dir)
        Walk(ahead, root, dir, visits, settle, enter);
    return visits;
}

constexpr DirectoryReadAhead::Limits Roomy{4, 1000, 64u << 20, 0};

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
    const std::vector<Visit> plain = WalkFrom(nullptr, root, false);
    ASSERT_EQ(plain.size(), 1u + 4 + 16 + 64);

    {
        // Settled before each step: every directory but the first was read
        // ahead, so the workers read in the walk's order and far enough.
        DirectoryReadAhead ahead(Roomy);
        const std::vector<Visit> settled = WalkFrom(&ahead, root, true);
        EXPECT_EQ(settled, plain);
        const auto readAhead = std::count_if(settled.begin(), settled.end(), [](const Visit& v) { return v.ahead; });
        EXPECT_EQ(readAhead, qsizetype(plain.size()) - 1);
        EXPECT_FALSE(settled.front().ahead);
        EXPECT_EQ(ahead.heldListings(), 0u);
    }
    {
        // Racing the workers changes only where a listing comes from.
        DirectoryReadAhead ahead(Roomy);
        EXPECT_EQ(WalkFrom(&ahead, root, false), plain);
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
        const QList<QByteArray> order = Subdirectories(*ReadNow(top));
        ASSERT_EQ(order.size(), 3);
        const QByteArray changed = top + '/' + order[1];
        const QByteArray later = top + '/' + order[2];

        DirectoryReadAhead ahead(Roomy);
        SharedDirectory dir = OpenDirectoryAt(AT_FDCWD, top.constData(), false);
        EXPECT_EQ(ahead.take(top), nullptr);
        ahead.entered(top, dir, ReadNow(top));
        ahead.waitUntilIdle();
        ASSERT_EQ(ahead.heldListings(), 6u);
        const QList<QByteArray> before = Names(*ReadNow(changed));

        c.change(fresh, QString::fromUtf8(order[1]));
        const QList<QByteArray> now = Names(*ReadNow(changed));
        ASSERT_NE(before, now);
        std::shared_ptr<const DirectoryListing> got = ahead.take(changed);
        if (got) {
            EXPECT_EQ(Names(*got), now);
        }
        // An unchanged later directory is still served from what was read.
        got = ahead.take(later);
        ASSERT_TRUE(got);
        EXPECT_EQ(Names(*got), Names(*ReadNow(later)));
    }
}

TEST_F(DirectoryReadAheadTest, AChangeInsideADirectoryReadAheadDropsOnlyItsListing)
{
    DirectoryReadAhead ahead(Roomy);
    const QList<QByteArray> order = Subdirectories(*ReadNow(root));
    ahead.take(root);
    ahead.entered(root, OpenDirectoryAt(AT_FDCWD, root.constData(), false), ReadNow(root));
    ahead.waitUntilIdle();
    const QByteArray first = root + '/' + order[0];
    const QByteArray inner = first + '/' + Subdirectories(*ReadNow(first))[0];
    tree.file(QString::fromUtf8(inner.mid(root.size() + 1)) + QStringLiteral("/late.txt"));

    // The parent's entries did not change: its listing stays good.
    std::shared_ptr<const DirectoryListing> parent = ahead.take(first);
    ASSERT_TRUE(parent);
    ahead.entered(first, OpenDirectoryAt(AT_FDCWD, first.constData(), false), parent);
    std::shared_ptr<const DirectoryListing> got = ahead.take(inner);
    if (got) {
        EXPECT_TRUE(Names(*got).contains("late.txt"));
    }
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
        {"wide, by directories", wide, {3, 10, 64u << 20, 0}, 10},
        {"deep, by directories", deep, {3, 7, 64u << 20, 0}, 7},
        // One listing is more than the byte bound: reading stops after it.
        {"wide, by bytes", wide, {1, 1000, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray top = c.tree.rootBytes();
        const std::vector<Visit> plain = WalkFrom(nullptr, top, false);
        DirectoryReadAhead ahead(c.limits);
        ahead.take(top);
        ahead.entered(top, OpenDirectoryAt(AT_FDCWD, top.constData(), false), ReadNow(top));
        ahead.waitUntilIdle();
        EXPECT_EQ(ahead.heldListings(), c.held);
        if (c.limits.bytes == 1) {
            EXPECT_LT(ahead.heldBytes(), 4096u);
        }

        // Walked under the bound, the walk is the same and the window moves
        // along with it.
        DirectoryReadAhead walking(c.limits);
        const std::vector<Visit> visits = WalkFrom(&walking, top, true);
        EXPECT_EQ(visits, plain);
        EXPECT_EQ(std::count_if(visits.begin(), visits.end(), [](const Visit& v) { return v.ahead; }),
                  qsizetype(plain.size()) - 1);
    }
}

TEST(DirectoryReadAheadStartTest, StartedDuringAWalkItReadsAheadFromWhereTheWalkIs)
{
    // Two top-level directories of four with 25 each: the workers start
    // after 65 directories, deep in the first, with directories still to
    // come at every level above.
    TempTree tree;
    for (const char* top : {"X", "Y"})
        for (int m = 0; m < 4; ++m)
            for (int l = 0; l < 25; ++l)
                tree.dir(QStringLiteral("%1/m%2/l%3").arg(QLatin1String(top)).arg(m).arg(l));
    const QByteArray root = tree.rootBytes();
    const std::vector<Visit> plain = WalkFrom(nullptr, root, false);
    ASSERT_EQ(plain.size(), 1u + 2 * (1 + 4 + 100));

    DirectoryReadAhead ahead({4, 1000, 64u << 20, -(qint64(1) << 40)});
    const quint64 readsBefore = DirectoryReadCount();
    const std::vector<Visit> visits = WalkFrom(&ahead, root, true);
    EXPECT_EQ(visits, plain);
    for (size_t i = 0; i < visits.size(); ++i)
        EXPECT_EQ(visits[i].ahead, i >= 65) << i << ": " << visits[i].host.toStdString();
    // Nothing the walk had passed is read again.
    EXPECT_EQ(DirectoryReadCount() - readsBefore, plain.size());
}

TEST_F(DirectoryReadAheadTest, DirectoriesThatTheWalkPassesAreLetGo)
{
    DirectoryReadAhead ahead(Roomy);
    const QList<QByteArray> order = Subdirectories(*ReadNow(root));
    // Only the last top-level directory is entered, and nothing below it.
    const QByteArray last = order.last();
    const std::vector<Visit> visits = WalkFrom(&ahead, root, true, [&](const QByteArray& name) { return name == last; });
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_TRUE(visits[1].ahead);
    ahead.waitUntilIdle();
    // What is left is the part of the tree below it that comes next, no
    // listing of the three passed over.
    EXPECT_EQ(ahead.heldListings(), 4u + 16);
}

TEST_F(DirectoryReadAheadTest, TheWorkersEndWithTheReadAheadAlsoInTheMiddleOfReading)
{
    const int before = Threads();
    {
        DirectoryReadAhead ahead({4, 1000, 64u << 20, 0});
        EXPECT_EQ(Threads(), before + 4);
        ahead.take(root);
        ahead.entered(root, OpenDirectoryAt(AT_FDCWD, root.constData(), false), ReadNow(root));
    }
    EXPECT_EQ(Threads(), before);
    {
        DirectoryReadAhead ahead({4, 1000, 64u << 20, 0});
        WalkFrom(&ahead, root, false);
    }
    EXPECT_EQ(Threads(), before);
}

TEST_F(DirectoryReadAheadTest, ADirectoryThatVanishedBeforeItWasReadIsLeftToTheWalk)
{
    const QList<QByteArray> order = Subdirectories(*ReadNow(root));
    DirectoryReadAhead ahead(Roomy);
    ahead.take(root);
    auto listing = ReadNow(root);
    QDir(QString::fromUtf8(root + '/' + order[0])).removeRecursively();
    ahead.entered(root, OpenDirectoryAt(AT_FDCWD, root.constData(), false), listing);
    ahead.waitUntilIdle();
    EXPECT_EQ(ahead.take(root + '/' + order[0]), nullptr);
    std::shared_ptr<const DirectoryListing> got = ahead.take(root + '/' + order[1]);
    ASSERT_TRUE(got);
    EXPECT_EQ(Names(*got), Names(*ReadNow(root + '/' + order[1])));
}
}
