// SPDX-License-Identifier: GPL-3.0-or-later
#include "DriveSetting.h"
#include "ReadAheadWalk.h"

#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/FindFile.h"
#include "platform/dos/ListingInParts.h"
#include "platform/dos/WaitTurn.h"
#include "support/TempTree.h"

#include <QSet>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// A large directory is handed out in parts while a thread reads on: the
// parts together are exactly the directory, and a read the walk leaves
// behind neither holds the directory up nor goes on for nothing.
namespace {
using read_ahead_test::Names;

// Parts of at least 16 entries, from blocks of a few entries: a directory
// of a hundred files comes in many parts.
constexpr size_t PartEntries = 16;
constexpr size_t BlockBytes = 512;

class ListingInPartsTest : public ::testing::Test {
protected:
    void SetUp() override { SetListingPartSize(PartEntries, BlockBytes); }
    void TearDown() override
    {
        SetListingPartSize(0, 0);
        SetWaitTurnHandler({});
    }

    // A folder of `count` files, f0 ... f<count-1>.
    QByteArray folder(const QString& name, int count)
    {
        tree.dir(name);
        for (int i = 0; i < count; ++i)
            tree.file(name + QStringLiteral("/f%1").arg(i));
        return QFile::encodeName(tree.path(name));
    }

    // Every name in the listing and the parts after it, and how many parts.
    static QList<QByteArray> AllParts(std::shared_ptr<const DirectoryListing> part, int& parts)
    {
        QList<QByteArray> names;
        for (parts = 0; part; ++parts) {
            names += Names(*part);
            part = part->rest ? part->rest->next() : nullptr;
        }
        return names;
    }

    static QSet<QByteArray> AsSet(const QList<QByteArray>& names) { return QSet<QByteArray>(names.begin(), names.end()); }

    TempTree tree;
};

TEST_F(ListingInPartsTest, ThePartsTogetherAreTheWholeDirectory)
{
    const struct {
        int files;
        bool inParts;
    } cases[] = {{0, false}, {5, false}, {13, false}, {40, true}, {300, true}};
    for (const auto& c : cases) {
        const QByteArray host = folder(QStringLiteral("F%1").arg(c.files), c.files);
        const SharedDirectory directory = OpenDirectoryAt(AT_FDCWD, host.constData(), false);
        ASSERT_TRUE(directory);
        int parts = 0;
        const QList<QByteArray> names = AllParts(ReadListingInParts(directory), parts);
        const std::shared_ptr<DirectoryListing> whole = read_ahead_test::ReadNow(host);
        ASSERT_TRUE(whole);
        EXPECT_EQ(names.size(), c.files + 2) << c.files;
        EXPECT_EQ(AsSet(names), AsSet(Names(*whole))) << c.files;
        EXPECT_EQ(parts > 1, c.inParts) << c.files << " files, " << parts << " parts";
        // The directory's read is over: read again by the same descriptor,
        // from its beginning.
        DirectoryListing again;
        ASSERT_TRUE(ReadDirectory(*directory, again));
        EXPECT_EQ(AsSet(Names(again)), AsSet(Names(*whole))) << c.files;
    }
}

TEST_F(ListingInPartsTest, AReadLeftBehindEndsAndTheNextReadIsWhole)
{
    const QByteArray host = folder(QStringLiteral("Big"), 2000);
    const SharedDirectory directory = OpenDirectoryAt(AT_FDCWD, host.constData(), false);
    ASSERT_TRUE(directory);
    std::shared_ptr<const DirectoryListing> head = ReadListingInParts(directory);
    ASSERT_TRUE(head && head->rest);
    std::weak_ptr<ListingRest> rest = head->rest;
    head.reset();
    // The reader sees that no one waits for its parts: it stops and lets go
    // of the directory, which a whole read then takes from the beginning.
    DirectoryListing whole;
    ASSERT_TRUE(ReadDirectory(*directory, whole));
    EXPECT_EQ(whole.entries.size(), 2002u);
    EXPECT_TRUE(rest.expired());
}

TEST_F(ListingInPartsTest, AWholeReadOfTheSameDescriptorWaitsForThePartsToEnd)
{
    const QByteArray host = folder(QStringLiteral("Big"), 2000);
    const SharedDirectory directory = OpenDirectoryAt(AT_FDCWD, host.constData(), false);
    ASSERT_TRUE(directory);
    std::shared_ptr<const DirectoryListing> head = ReadListingInParts(directory);
    ASSERT_TRUE(head);
    DirectoryListing whole;
    std::thread other([&] { ASSERT_TRUE(ReadDirectory(*directory, whole)); });
    int parts = 0;
    const QList<QByteArray> names = AllParts(std::move(head), parts);
    other.join();
    EXPECT_EQ(names.size(), 2002);
    EXPECT_EQ(AsSet(names).size(), 2002);
    EXPECT_EQ(AsSet(Names(whole)), AsSet(names));
}

TEST_F(ListingInPartsTest, AWaitForAPartTakesWaitTurnsAndEndsWhenGivenUp)
{
    // A rest whose reader has not given the next part yet.
    ListingRest rest;
    std::atomic<int> turns{0};
    SetWaitTurnHandler([&] { return ++turns < 3; });
    errno = 0;
    EXPECT_EQ(rest.next(), nullptr);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(turns, 3);

    // A part that comes while the waiter takes its turns is handed out.
    turns = 0;
    SetWaitTurnHandler([&] { return ++turns < 1000; });
    auto part = std::make_shared<DirectoryListing>();
    std::thread reader([&] {
        while (turns < 2)
            std::this_thread::yield();
        rest.give(part);
    });
    EXPECT_EQ(rest.next(), part);
    reader.join();
}

TEST_F(ListingInPartsTest, APartTheWalkHasMovedThroughIsNotKept)
{
    const QByteArray host = folder(QStringLiteral("Big"), 300);
    DirectoryReadAhead ahead({2, 100, 16u << 20});
    std::shared_ptr<const DirectoryListing> head =
        ahead.list(host, OpenDirectoryAt(AT_FDCWD, host.constData(), false), {});
    ASSERT_TRUE(head && head->rest);
    const std::weak_ptr<const DirectoryListing> passed = head;
    std::shared_ptr<const DirectoryListing> next = head->rest->next();
    ASSERT_TRUE(next);
    head.reset();
    // Neither the read-ahead nor the reader holds on to it: a directory of
    // millions of entries is not held whole while the walk goes through it.
    EXPECT_TRUE(passed.expired());
}

TEST_F(ListingInPartsTest, ASearchOfALargeDirectoryListsEveryFileOnce)
{
    folder(QStringLiteral("Big"), 500);
    tree.file(QStringLiteral("Big/other.dat"));
    const DriveSetting setting("c=" + tree.rootBytes());
    for (const ReadAhead mode : {ReadAhead::Off, ReadAhead::Always}) {
        SetDirectoryReadAhead(mode);
        QList<QString> found;
        {
            const FileSystemOperation run(FileSystemOperation::Walk);
            TSearchRec rec;
            if (FindFirst(QStringLiteral("c:\\big\\f*"), faArchive | faReadOnly, rec) == 0) {
                do
                    found << rec.Name;
                while (FindNext(rec) == 0);
            }
        }
        EXPECT_EQ(found.size(), 500);
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()).size(), 500);
        EXPECT_TRUE(found.contains(QStringLiteral("f0")) && found.contains(QStringLiteral("f499")));
    }
    SetDirectoryReadAhead(DefaultDirectoryReadAhead());
}
}
